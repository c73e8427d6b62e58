// From cron, ssh or a systemd unit, a run's environment names no desktop.
// Then winseek looks for the user's own session, as the user would look it
// up by hand: first in the environment of the user's service manager
// (what `systemctl --user show-environment` prints), which desktops fill
// at log-in; else among the sockets that answer in the user's runtime
// folder and in /tmp/.X11-unix, where exactly one desktop must answer.
// Whatever it takes must reach a socket that the user serves (or, for an
// X display, root, where it is tied to the user) and that answers; a
// value that does not is passed over, as if it were not set. The
// connection each check made is the one the run goes on to use.
#ifndef WINSEEK_PLATFORM_DESKTOP_SESSION_SEARCH_H
#define WINSEEK_PLATFORM_DESKTOP_SESSION_SEARCH_H

#include <string>
#include <vector>

#include "platform/desktop/desktop.h"

// A desktop seen from the sockets that answer for it, named as a line
// names it ("sway, pid 812"), with the variables a run inside it would
// have, and the connections made to it.
struct SeenDesktop {
	std::string name;
	DesktopVariables variables;
	PeerSocket ipc;		// its compositor's socket
	XDisplay display;	// connected, where it has one
	PeerSocket bus;		// another bus than the user's, where named
};

// What a search saw, for the choice to be made from.
struct SessionSearch {
	bool byRoot;			// then nothing is looked for
	std::string runtimeFolder;
	std::string managerBus;		// the user's bus, where it is looked for
	bool managerAnswered;
	SeenDesktop manager;		// what the manager gave that passed
	std::vector<std::string> passedOver;	// "DISPLAY=:1: why", ...
	std::vector<SeenDesktop> desktops;	// by their sockets
};

const int chosenManager = -1, chosenNone = -2;

// The manager's, a desktop's index, or none and why.
struct SessionChoice {
	int chosen;
	std::string why;
};

// The choice alone, from what a search saw: the service manager's word
// where what passed of it names a desktop, else the one desktop that
// answers.
SessionChoice chooseSession(const SessionSearch &search);

// Looks, at the caller's own user alone, and hands the desktop chosen
// over with its connections; closes the rest. Root looks for none.
SourceFailure searchForDesktop(const DesktopVariables &run, Desktop *desktop);

// The desktop whose XWayland is the X display the run opened, where the
// environment named no Wayland session: the compositor whose process
// serves the display's socket, or is its server's parent, found by its
// sockets in the user's runtime folder. (The XWAYLAND extension says an
// X server is XWayland from Xwayland 23.1 on; the process says it for
// every one.) False where there is none to be had; then, where the
// display is XWayland, partSeen says so.
bool findXWaylandsCompositor(Desktop *desktop, bool saysXWayland);

#endif
