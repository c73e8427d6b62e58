// Holds a name on the system bus, as GNOME Shell needs logind's to be
// held, and answers nothing, until it is stopped.
//
//   name_holder NAME
#include <stdio.h>

#include <systemd/sd-bus.h>

#include "tests/bus_service.h"

int
main(int argc, char *argv[])
{
	sd_bus *bus;
	if (argc != 2 || sd_bus_open_system(&bus) < 0 ||
	    sd_bus_request_name(bus, argv[1], 0) < 0) {
		fprintf(stderr, "name_holder: cannot hold the name\n");
		return 2;
	}
	return serveUntilStopped(bus, "holding");
}
