// Real Wayland compositors, run headless for the tests, each with XWayland
// and a runtime folder of its own, stopped when the test program exits.
#ifndef WINSEEK_TESTS_COMPOSITOR_DESKTOP_H
#define WINSEEK_TESTS_COMPOSITOR_DESKTOP_H

#include <string>
#include <vector>

#include "tests/process.h"

struct Compositor {
	Running process;
	std::string runtimeFolder;
	std::string waylandDisplay;
	std::string display;		// its XWayland
	std::string swaySocket;		// sway's IPC; empty elsewhere
	// What a program started in the compositor's session finds, NAME=VALUE,
	// DISPLAY aside.
	std::vector<std::string> session;
};

const Compositor &sway();
const Compositor &weston();

// Runs command (argv[0] a name on PATH) as the compositor's session has it.
Finished runInSession(const Compositor &compositor,
    std::vector<std::string> command);

struct WaylandWindows {
	Running fixture;
	std::string pid;
};

// Starts the Wayland window fixture with these arguments (see
// wayland_fixture.cc) and waits until its windows are up.
WaylandWindows putWaylandWindows(const Compositor &compositor,
    std::vector<std::string> arguments);

#endif
