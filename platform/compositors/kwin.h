// KWin (KDE Plasma) tells ordinary clients nothing of its windows, but it
// runs scripts handed to it over D-Bus. winseek hands it one that reads
// KWin's own stacking order and calls winseek back with a row per window,
// then unloads it.
#ifndef WINSEEK_PLATFORM_COMPOSITORS_KWIN_H
#define WINSEEK_PLATFORM_COMPOSITORS_KWIN_H

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/compositors/window_list.h"
#include "platform/sockets/session_bus.h"
#include "platform/source_failure.h"

// Asks the KWin on the run's session bus, handing it the script from
// runtimeFolder/winseek.
SourceFailure readKWinWindows(sd_bus *bus, const std::string &runtimeFolder,
    std::vector<ListedWindow> *windows);

// The script, calling back service at kwinRowsPath: Plasma 6's
// workspace.stackingOrder where there is one, else 5.27's clients sorted
// by their stackingOrder; top first, windows KWin manages alone. A title
// is the window's own, without what KWin adds to its caption (a
// shortcut, a host, "(Not Responding)"): captionNormal from Plasma 6.2;
// before, an X11 window's is left for XWayland to tell, and a Wayland
// window's is the caption.
std::string kwinScript(const std::string &service);

extern const char kwinRowsPath[];

// The rows of the script's call, top first, as typed D-Bus values, so that
// no title can break a row: an array of variants, each an array of three,
// the pid, the caption and the X11 window (0 for a Wayland one), numbers
// of whatever type Qt gave them; -1 for an X11 window KWin does not name
// (Plasma 6 before 6.7 names none). Such a row goes on with the window's
// class, as resourceName and resourceClass, and may go on with its client
// area, x, y, width and height. Rows neither titled nor naming an X11
// window are passed over. sd-bus must be loaded (loadSessionBus). False
// where the call is not such rows.
bool readKWinRows(sd_bus_message *call, std::vector<ListedWindow> *windows);

#endif
