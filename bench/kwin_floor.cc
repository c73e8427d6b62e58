// The floor under KWin: hand KWin a script that does nothing, start it, and
// unload it, as winseek does around its own, and print nothing.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <systemd/sd-bus.h>

int
main()
{
	sd_bus *bus;
	const char *runtime = getenv("XDG_RUNTIME_DIR");
	if (runtime == NULL || sd_bus_open_user(&bus) < 0)
		return 2;
	std::string name = "kwin-floor-" + std::to_string(getpid());
	std::string path = std::string(runtime) + "/" + name + ".js";
	FILE *f = fopen(path.c_str(), "w");
	if (f == NULL || fclose(f) != 0)
		return 2;
	sd_bus_message *reply = NULL;
	if (sd_bus_call_method(bus, "org.kde.KWin", "/Scripting",
	    "org.kde.kwin.Scripting", "loadScript", NULL, &reply, "ss",
	    path.c_str(), name.c_str()) < 0 ||
	    sd_bus_call_method(bus, "org.kde.KWin", "/Scripting",
	    "org.kde.kwin.Scripting", "start", NULL, NULL, "") < 0)
		return 2;
	sd_bus_call_method(bus, "org.kde.KWin", "/Scripting",
	    "org.kde.kwin.Scripting", "unloadScript", NULL, NULL, "s", name.c_str());
	unlink(path.c_str());
	sd_bus_message_unref(reply);
	sd_bus_flush_close_unref(bus);
	return 0;
}
