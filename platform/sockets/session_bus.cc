/*
 * Fills sdBus from libsystemd by name; its pointers may be called only after loadSessionBus
 * returns NULL.
 */
#include "platform/sockets/session_bus.h"

#include <dlfcn.h>

SessionBusLibrary sdBus;

const char *
loadSessionBus()
{
	// The static initializer runs once, so a failure is kept, not retried.
	static const char *failure = [] () -> const char * {
		void *library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
		if (library == NULL)
			return dlerror();
#define WINSEEK_SD_BUS_LOAD(name) \
		sdBus.name = reinterpret_cast<decltype(sdBus.name)>(dlsym(library, #name)); \
		if (sdBus.name == NULL) \
			return "libsystemd has no " #name;
		WINSEEK_SD_BUS_FUNCTIONS(WINSEEK_SD_BUS_LOAD)
#undef WINSEEK_SD_BUS_LOAD
		return nullptr;
	}();
	return failure;
}
