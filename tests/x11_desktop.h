// The X servers, window managers and windows the X11 integration tests
// run winseek against. Each server is started on first use, on a display
// number of its own choosing, and stopped when the test program exits.
#ifndef WINSEEK_TESTS_X11_DESKTOP_H
#define WINSEEK_TESTS_X11_DESKTOP_H

#include <string>
#include <vector>

#include "tests/process.h"

const std::string &bareDisplay();
const std::string &displayWithoutXRes();
const std::string &openboxDisplay();
// Under fluxbox, which frames a window some while after it is mapped.
const std::string &fluxboxDisplay();
// A display of its own for windows framed as a window manager without
// _NET_CLIENT_LIST would frame them.
const std::string &displayWithoutClientList();

// A fresh server for a test that means to kill it.
XServer startDisposableServer();

struct Windows {
	Running fixture;
	std::string pid;
	std::vector<std::string> ids;	// in the order the specs made them
};

// Starts the window fixture with these specs (see x11_fixture.cc) and
// waits until its windows are up.
Windows putWindows(const std::string &display, std::vector<std::string> specs);

Finished runWinseek(const std::string &display, std::vector<std::string> args);

extern const std::string winseekPath;

// For the tests that run winseek as users of their own: a uid no account
// has, for the running test alone; a folder of the user's, the user's
// alone (as a runtime folder or a home is) or, open, one any user can look
// into; and winseek run as the user from an environment of these alone,
// as cron gives one, stopped after timeout seconds.
uid_t testUser();
std::string usersFolder(uid_t user, bool open = false);
Finished runAsUser(uid_t user, const std::vector<std::string> &environment,
    const std::vector<std::string> &args, double timeout = 30);

#endif
