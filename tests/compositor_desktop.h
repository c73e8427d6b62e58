// Real Wayland compositors, run headless for the tests, each as a user
// other than root (nobody), as the user a session serves, with XWayland
// and a runtime folder of its own, stopped when the test program exits:
// this machine's own, or, where WINSEEK_DESKTOP_ROOT names a Debian root
// (tests/debian_root.sh), a newer generation's, run in that root.
#ifndef WINSEEK_TESTS_COMPOSITOR_DESKTOP_H
#define WINSEEK_TESTS_COMPOSITOR_DESKTOP_H

#include <string>
#include <vector>

#include "tests/process.h"

struct Compositor {
	Running process;		// what was started: a wrapper, maybe
	pid_t pid;			// the compositor's own process
	uid_t user;			// whom it serves, as it runs
	std::string runtimeFolder;
	std::string waylandDisplay;
	std::string display;		// its XWayland
	std::string swaySocket;		// sway's IPC; empty elsewhere
	std::string wayfireSocket;	// wayfire's IPC; empty elsewhere
	std::string hyprlandSignature;	// Hyprland's instance; empty elsewhere
	// What a program started in the compositor's session finds, NAME=VALUE,
	// DISPLAY aside.
	std::vector<std::string> session;
};

// The root the compositors run in; empty for this machine's own.
const std::string &desktopRoot();
// Whether the compositors' system has the program, in /usr/bin.
bool desktopHas(const std::string &program);

const Compositor &sway();
const Compositor &weston();
// labwc, wlroots' stacking compositor: like weston, it tells no client
// who owns its windows.
const Compositor &labwc();
// wayfire, with the IPC plugins that tell its windows' owners.
const Compositor &wayfire();
// Hyprland, on the DRM device of the machine the tests run in.
const Compositor &hyprland();
// KWin with a session bus of its own; its session names the bus and
// says the desktop is KDE, as Plasma's does.
const Compositor &kwin();
// The same, started as startplasma starts it, through
// kwin_wayland_wrapper, whose XWayland wants the cookie it makes.
const Compositor &kwinThroughItsWrapper();

// GNOME Shell, headless, with winseek's extension installed for the user,
// the entry an install for that GNOME puts in place, but not enabled; a
// system bus of its own, where stand-ins hold logind's name and answer as
// GDM, so that the shell can lock its screen.
const Compositor &gnomeShell();
// The same, but the extension installed from the zip made for the shell
// (gnomeExtensionZip) with gnome-extensions install, as a user installs
// it, before the shell starts and finds it.
const Compositor &gnomeShellWithExtensionFromZip();
// Another, with winseek's extension as it is for a shell it does not list.
const Compositor &gnomeShellWithOutdatedExtension();
// The shell's major version, and the zip made for it.
int gnomeShellVersion();
std::string gnomeExtensionZip();
// Enables or disables the extension through the shell, and waits until
// its name is on the session bus, or gone.
void enableGnomeExtension(const Compositor &shell, bool enabled);

// A dbus-daemon of the tests' own, its socket in a runtime folder, as a
// session's, both the user's; the folder stands for XDG_RUNTIME_DIR.
struct SessionBus {
	Running process;
	std::string runtimeFolder;
	std::string address;
};
SessionBus startSessionBus(uid_t user = 0);
void stopSessionBus(SessionBus *bus);

// The programs started from now on run in the compositor's session, as
// its user.
void enterSession(const Compositor &compositor);

// Runs command (argv[0] a name on PATH) as the compositor's session has it.
Finished runInSession(const Compositor &compositor,
    std::vector<std::string> command);

// Starts a program of the compositors' system (argv[0] a name on its
// PATH) in the compositor's session, as its user, with its XWayland for
// DISPLAY: the pid is the program's own. Stopped when the test ends.
Running startInSession(const Compositor &compositor,
    const std::vector<std::string> &command);
struct WaylandWindows {
	Running fixture;
	std::string pid;
};

// Starts the Wayland window fixture with these arguments (see
// wayland_fixture.cc) and waits until its windows are up.
WaylandWindows putWaylandWindows(const Compositor &compositor,
    std::vector<std::string> arguments);

#endif
