#include "platform/compositors/gnome.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

const char gnomeExtensionUuid[] = "winseek@winseek";

namespace {

const uint64_t patience = 10 * 1000000ull;	// microseconds of silence

[[noreturn]] void
failGnome(const std::string &why)
{
	fprintf(stderr, "winseek: GNOME Shell: %s\n", why.c_str());
	exit(2);
}

}

bool
readGnomeRows(sd_bus_message *reply, std::vector<ListedWindow> *windows)
{
	windows->clear();
	if (sdBus.sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(us)") <= 0)
		return false;
	uint32_t pid;
	const char *title;
	int r;
	while ((r = sdBus.sd_bus_message_read(reply, "(us)", &pid, &title)) > 0) {
		ListedWindow w = {pid, keptTitle(title, strlen(title))};
		if (!w.title.empty())
			windows->push_back(w);
	}
	return r == 0 && sdBus.sd_bus_message_exit_container(reply) > 0;
}

bool
readGnomeWindows()
{
	if (const char *why = loadSessionBus())
		failGnome(std::string("cannot load sd-bus: ") + why);
	sd_bus *bus = NULL;
	int r = sdBus.sd_bus_open_user(&bus);
	if (r < 0)
		failGnome(std::string("no session bus: ") + strerror(-r));
	sdBus.sd_bus_set_method_call_timeout(bus, patience);
	sd_bus_error error = {};
	sd_bus_message *reply = NULL;
	r = sdBus.sd_bus_call_method(bus, "org.winseek.Windows", "/org/winseek/Windows",
	    "org.winseek.Windows", "List", &error, &reply, "");
	if (r < 0) {
		if (sdBus.sd_bus_error_has_name(&error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
		    sdBus.sd_bus_error_has_name(&error, SD_BUS_ERROR_NAME_HAS_NO_OWNER)) {
			sdBus.sd_bus_error_free(&error);
			sdBus.sd_bus_flush_close_unref(bus);
			return false;
		}
		if (r == -ETIMEDOUT)
			failGnome("the winseek extension did not answer in 10 seconds");
		failGnome("the winseek extension failed: " +
		    std::string(sdBus.sd_bus_error_is_set(&error) && error.message != NULL ?
		    error.message : strerror(-r)));
	}
	if (!readGnomeRows(reply, &listedWindows))
		failGnome("the winseek extension's reply is not a list of windows");
	sdBus.sd_bus_message_unref(reply);
	sdBus.sd_bus_flush_close_unref(bus);
	return true;
}
