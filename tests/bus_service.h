// The stand-ins on a test's buses: say they are ready, then answer what
// the bus brings until they are stopped.
#ifndef WINSEEK_TESTS_BUS_SERVICE_H
#define WINSEEK_TESTS_BUS_SERVICE_H

#include <stdint.h>
#include <stdio.h>

#include <systemd/sd-bus.h>

inline int
serveUntilStopped(sd_bus *bus, const char *ready)
{
	printf("%s\n", ready);
	fflush(stdout);
	for (;;) {
		int r = sd_bus_process(bus, NULL);
		if (r < 0)
			return 1;
		if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0)
			return 1;
	}
}

#endif
