// From cron, ssh or a systemd unit, a run's environment names no desktop.
// Then winseek looks for the user's own session, as the user would look it
// up by hand: first in the environment of the user's service manager
// (what `systemctl --user show-environment` prints), which desktops fill
// at log-in; else among the sockets that answer in the user's runtime
// folder and in /tmp/.X11-unix, where exactly one desktop must answer. It
// takes only the variables that choose and reach a source, and chooses
// the source from them as a run inside the session would.
#ifndef WINSEEK_PLATFORM_SESSION_SEARCH_H
#define WINSEEK_PLATFORM_SESSION_SEARCH_H

#include <string>
#include <vector>

#include "platform/desktop_source.h"

struct SessionVariable {
	std::string name, value;
};
typedef std::vector<SessionVariable> SessionVariables;

// Whether the environment names a desktop: then it is used as it stands,
// whatever else is running.
bool namesADesktop(EnvironmentLookup lookup);

// A desktop seen from the sockets that answer for it, named as a line
// names it ("sway, pid 812"), with the variables that reach it.
struct SeenDesktop {
	std::string name;
	SessionVariables variables;
};

// What a search saw, for the choice to be made from.
struct SessionSearch {
	bool byRoot;			// then nothing is looked for
	std::string runtimeFolder;
	std::string managerBus;		// the user's bus, where it is looked for
	bool managerAnswered;
	SessionVariables managerEnvironment;
	std::vector<SeenDesktop> desktops;	// by their sockets
};

// The variables a run takes, or why it can take none: nothing answered,
// or more than one desktop did and the service manager did not settle it.
struct SessionChoice {
	SessionVariables variables;
	std::string why;
};

// The choice alone, from what a search saw: the service manager's word
// where it names a desktop, else the one desktop that answers. Of the
// variables found, only those that choose and reach a source are taken.
SessionChoice chooseSession(const SessionSearch &search);

// Looks, at the caller's own user alone: the service manager over the
// user's bus, then the sockets. A folder counts only where the caller
// owns it, or root owns it and no one else can put in it what root did
// not; a socket or bus only where the caller or root owns it and serves
// it. Root looks for none.
SessionSearch searchForSession();

#endif
