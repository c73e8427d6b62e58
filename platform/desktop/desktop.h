// The desktop a run reads, found once, at start: from the run's own
// environment where it names one, else by a search for the user's own
// session (session_search.h). Each connection its source needs is opened
// once, its peer checked, and handed down, open, to the source's reader:
// no reader looks a socket up by name again, and none reads the
// environment.
#ifndef WINSEEK_PLATFORM_DESKTOP_DESKTOP_H
#define WINSEEK_PLATFORM_DESKTOP_DESKTOP_H

#include <string>

#include "platform/desktop/desktop_source.h"
#include "platform/desktop/x11_display.h"
#include "platform/part_seen.h"
#include "platform/sockets/peer_socket.h"
#include "platform/sockets/session_bus.h"
#include "platform/source_failure.h"

struct Desktop {
	DesktopSource source = x11Source;
	// As the lines name the compositor: "sway", "KWin", "weston" ...
	std::string compositor;
	DesktopVariables variables;	// as they were taken
	PeerSocket ipc;			// sway's, Hyprland's or niri's socket
	// Parsed where there is one; connected where the search found it,
	// else when the source first needs it.
	XDisplay display;
	std::string xauthority;		// where the display's cookie is read
	sd_bus *bus = NULL;		// KWin's and GNOME Shell's session bus
	// Said before the walk, where only part of the desktop can be seen.
	PartSeen partSeen;
};

// Finds the desktop the run's variables name, or else the user's own;
// where it fails, nothing is left open.
SourceFailure findDesktop(const DesktopVariables &run, Desktop *desktop);

// Closes what is open, on every way out.
void closeDesktop(Desktop *desktop);

#endif
