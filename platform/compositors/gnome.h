// GNOME Shell tells ordinary clients nothing of its windows; winseek's
// extension, running inside the shell, answers List() on the session bus
// with them, top of the shell's stacking order first.
#ifndef WINSEEK_PLATFORM_COMPOSITORS_GNOME_H
#define WINSEEK_PLATFORM_COMPOSITORS_GNOME_H

#include <vector>

#include "platform/compositors/session_bus.h"
#include "platform/compositors/window_list.h"
#include "platform/source_failure.h"

extern const char gnomeExtensionUuid[];

// Asks the extension for windows over the run's session bus;
// extensionAbsent where it is not on the bus (not installed, not enabled,
// or the shell not yet restarted since).
SourceFailure readGnomeWindows(sd_bus *bus, std::vector<ListedWindow> *windows,
    bool *extensionAbsent);

// The rows of List()'s reply, typed (pid, title) pairs, untitled ones
// passed over; false where the reply is not such rows. sd-bus must be
// loaded (loadSessionBus).
bool readGnomeRows(sd_bus_message *reply, std::vector<ListedWindow> *windows);

#endif
