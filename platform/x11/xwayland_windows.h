// What a compositor could not say of an X11 program's window, asked of
// XWayland, which knows it as any X server does: the title where the
// program set it only in a form the compositor does not read (compound
// text) or passes on unconverted (Latin-1), and the owner where the
// program named none (_NET_WM_PID).
#ifndef WINSEEK_PLATFORM_X11_XWAYLAND_WINDOWS_H
#define WINSEEK_PLATFORM_X11_XWAYLAND_WINDOWS_H

#include <vector>

#include "platform/compositors/window_list.h"
#include "platform/part_seen.h"
#include "platform/source_failure.h"
#include "platform/desktop/x11_display.h"

// Every window that names an X11 window and lacks a title in UTF-8 or an
// owner is read from the compositor's XWayland, the run's display, in one
// batch, under the same silence limit as any walk of an X display; an X11 window the compositor
// does not name is paired with a client of the window manager's stacking
// list by what both tell of it (xwayland_pairing.h). Where the display
// cannot be had or is lost, or a window has no certain pair, the rows stay
// as they are, unnamed ones named 0, and partSeen says how many could
// not be read whole, and why; readAgain says whether a new read of the
// compositor's list may pair them. Fails only where the display is silent
// too long.
SourceFailure completeFromXWayland(std::vector<ListedWindow> *windows,
    XDisplay *display, const std::string &xauthority,
    PartSeen *partSeen, bool *readAgain);

#endif
