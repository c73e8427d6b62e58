// Stands in for the user's service manager (systemd --user) on a private
// session bus: it holds org.freedesktop.systemd1 and answers its Manager's
// Environment property, which systemctl --user show-environment prints,
// with the NAME=VALUE arguments, until it is stopped.
//
//   fake_service_manager NAME=VALUE ...
#include <stdio.h>

#include <systemd/sd-bus.h>

#include "tests/bus_service.h"

static char **environment;

static int
getEnvironment(sd_bus *, const char *, const char *, const char *,
    sd_bus_message *reply, void *, sd_bus_error *)
{
	return sd_bus_message_append_strv(reply, environment);
}

static const sd_bus_vtable manager[] = {
	SD_BUS_VTABLE_START(0),
	SD_BUS_PROPERTY("Environment", "as", getEnvironment, 0, 0),
	SD_BUS_VTABLE_END,
};

int
main(int, char *argv[])
{
	environment = argv + 1;
	sd_bus *bus;
	if (sd_bus_open_user(&bus) < 0 ||
	    sd_bus_add_object_vtable(bus, NULL, "/org/freedesktop/systemd1",
	    "org.freedesktop.systemd1.Manager", manager, NULL) < 0 ||
	    sd_bus_request_name(bus, "org.freedesktop.systemd1", 0) < 0) {
		fprintf(stderr, "fake_service_manager: cannot serve\n");
		return 2;
	}
	return serveUntilStopped(bus, "serving");
}
