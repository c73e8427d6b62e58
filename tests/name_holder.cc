// Holds a name on the system bus, as GNOME Shell needs logind's to be
// held, and answers nothing, until it is stopped. As the display manager,
// it answers only GDM's version: GNOME Shell offers a lock screen only
// where GDM says it is recent enough to open it again.
//
//   name_holder NAME
//   name_holder --display-manager VERSION
#include <stdio.h>
#include <string.h>

#include <systemd/sd-bus.h>

#include "tests/bus_service.h"

static const char *version;

static int
getVersion(sd_bus *, const char *, const char *, const char *,
    sd_bus_message *reply, void *, sd_bus_error *)
{
	return sd_bus_message_append(reply, "s", version);
}

static const sd_bus_vtable displayManager[] = {
	SD_BUS_VTABLE_START(0),
	SD_BUS_PROPERTY("Version", "s", getVersion, 0,
	    SD_BUS_VTABLE_PROPERTY_CONST),
	SD_BUS_VTABLE_END,
};

int
main(int argc, char *argv[])
{
	bool gdm = argc == 3 && strcmp(argv[1], "--display-manager") == 0;
	if (argc != 2 && !gdm) {
		fprintf(stderr, "usage: name_holder NAME | --display-manager VERSION\n");
		return 2;
	}
	const char *name = gdm ? "org.gnome.DisplayManager" : argv[1];
	version = argv[2];
	sd_bus *bus;
	if (sd_bus_open_system(&bus) < 0 ||
	    (gdm && sd_bus_add_object_vtable(bus, NULL,
	    "/org/gnome/DisplayManager/Manager",
	    "org.gnome.DisplayManager.Manager", displayManager, NULL) < 0) ||
	    sd_bus_request_name(bus, name, 0) < 0) {
		fprintf(stderr, "name_holder: cannot hold the name\n");
		return 2;
	}
	return serveUntilStopped(bus, "holding");
}
