// The floor under GNOME: one call of the extension's List(), its reply
// left unread, and nothing printed.
#include <systemd/sd-bus.h>

int
main()
{
	sd_bus *bus;
	sd_bus_message *reply = NULL;
	if (sd_bus_open_user(&bus) < 0 ||
	    sd_bus_call_method(bus, "org.winseek.Windows", "/org/winseek/Windows",
	    "org.winseek.Windows", "List", NULL, &reply, "") < 0)
		return 2;
	sd_bus_message_unref(reply);
	sd_bus_flush_close_unref(bus);
	return 0;
}
