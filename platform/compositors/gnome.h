// GNOME Shell tells ordinary clients nothing of its windows; winseek's
// extension, running inside the shell, answers List() on the session bus
// with them, top of the shell's stacking order first.
#ifndef WINSEEK_PLATFORM_COMPOSITORS_GNOME_H
#define WINSEEK_PLATFORM_COMPOSITORS_GNOME_H

#include <string>
#include <vector>

#include "platform/compositors/window_list.h"
#include "platform/sockets/session_bus.h"
#include "platform/source_failure.h"

extern const char gnomeExtensionUuid[];

// Where the extension is not on the bus, what GNOME Shell says of it.
enum ExtensionStanding {
	extensionAnswers,	// on the bus: its windows are read
	extensionUnknown,	// GNOME Shell did not say
	extensionNotInstalled,	// unknown to the shell that runs
	extensionNotEnabled,
	extensionOutOfDate,	// its metadata does not list this shell
	extensionInError,
	extensionSilent,	// enabled and running, yet not on the bus
};
struct ExtensionState {
	ExtensionStanding standing = extensionAnswers;
	std::string shellVersion;	// as GNOME Shell gives it: "51.0"
	std::string error;		// the shell's own words, where in error
};

// What GNOME Shell said of winseek's extension, where it is not on the
// bus, and the step that would help: the words after "shows its windows
// only to winseek's extension, ".
std::string extensionWords(const ExtensionState &extension);

// Asks the extension for windows over the run's session bus; where it is
// not on the bus (not installed, not enabled, out of date, in error, or
// the shell not restarted since), asks GNOME Shell why, in extension.
SourceFailure readGnomeWindows(sd_bus *bus, std::vector<ListedWindow> *windows,
    ExtensionState *extension);

// The standing and error that GetExtensionInfo's reply, an a{sv}, gives:
// an empty one is an extension the shell does not know. False where the
// reply is no such dictionary. sd-bus must be loaded (loadSessionBus).
bool readExtensionInfo(sd_bus_message *reply, ExtensionState *extension);

// The rows of List()'s reply, typed (pid, title) pairs, untitled ones
// passed over; false where the reply is not such rows. sd-bus must be
// loaded (loadSessionBus).
bool readGnomeRows(sd_bus_message *reply, std::vector<ListedWindow> *windows);

#endif
