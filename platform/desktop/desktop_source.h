// Which source shows the desktop on Linux, decided once at start from the
// signals a session leaves in the environment, as desktop programs decide.
#ifndef WINSEEK_PLATFORM_DESKTOP_DESKTOP_SOURCE_H
#define WINSEEK_PLATFORM_DESKTOP_DESKTOP_SOURCE_H

#include <stddef.h>

#include <string>

enum DesktopSource {
	x11Source,		// an X display: every window
	swaySource,		// sway's IPC
	hyprlandSource,		// Hyprland's IPC
	niriSource,		// niri's IPC
	wayfireSource,		// wayfire's IPC
	kwinSource,		// a script run by KWin, over D-Bus
	gnomeSource,		// winseek's GNOME Shell extension, over D-Bus
	xwaylandOnlySource,	// a compositor that hides its windows: only
				// the X11 ones, through XWayland
	desktopSourceCount
};

// How many of a table's rows are the source's: each table of desktops
// checks, as it builds, that every source has its row.
template <typename Row, size_t count>
constexpr int
rowsOf(const Row (&rows)[count], int source)
{
	int found = 0;
	for (const Row &r : rows) {
		if (r.source == source)
			found++;
	}
	return found;
}

// The variables that choose a desktop's source and reach it, as the run's
// environment gives them, or the user's service manager: "" for one that
// is not set. home is the run's own, for the default Xauthority.
struct DesktopVariables {
	std::string display, waylandDisplay, sessionType, currentDesktop,
	    swaySocket, hyprlandSignature, niriSocket, wayfireSocket, xauthority,
	    busAddress,
	    runtimeFolder, home;
};

// Each variable by the name the environment gives it.
struct DesktopVariableName {
	const char *name;
	std::string DesktopVariables::*value;
};
extern const DesktopVariableName desktopVariableNames[];
extern const size_t desktopVariableCount;

// How a desktop's compositor is reached, once the desktop is chosen.
enum DesktopReach {
	reachDisplay,		// the X display alone
	reachNothing,		// a compositor that tells nothing: its XWayland
	reachNamedSocket,	// the socket its variable names
	reachHyprland,		// the instance its signature names
	reachWayfire,		// its variable's socket, or one by the display's
				// name in the runtime folder
	reachSessionBus,	// over the session bus
};

// One row a desktop: what chooses it, how the lines name it, how its
// socket is named and found, and how it is reached. The choice, the named
// connect and the search read these rows; linux_windows.cc reads each
// source's windows. A new desktop is a row here, a row there, and its
// reader.
struct DesktopKind {
	DesktopSource source;
	// As the lines name it; NULL for the name XDG_CURRENT_DESKTOP
	// gives (compositorNamed).
	const char *compositor;
	// The variable that names its socket, whose being set alone chooses
	// it; NULL where none does.
	std::string DesktopVariables::*socket;
	// The word of XDG_CURRENT_DESKTOP that chooses it; NULL for none.
	const char *currentDesktop;
	// Its socket in the runtime folder, as the search finds it: a name
	// that begins and ends so; NULL where it lies elsewhere.
	const char *socketPrefix, *socketSuffix;
	DesktopReach reach;
	// For one found over the bus by its sockets alone: the names its
	// process has in /proc, which choose it as currentDesktop does.
	const char *processes[2];
};
// In the order the sources are chosen.
extern const DesktopKind desktopKinds[];
extern const size_t desktopKindCount;
const DesktopKind &kindOf(DesktopSource source);
// The name the environment gives a variable: "SWAYSOCK".
const char *variableName(std::string DesktopVariables::*value);

typedef const char *(*EnvironmentLookup)(const char *name);

// Reads each variable once.
DesktopVariables variablesFrom(EnvironmentLookup lookup);

// Whether the variables name a desktop: a display or a compositor's
// socket. Then the run uses them as they stand.
bool namesADesktop(const DesktopVariables &variables);

// How a caller names a desktop where none could be chosen: "name one, as
// DISPLAY=:0, or ..." with every variable that names a compositor.
std::string howToNameADesktop();

// Whether XDG_CURRENT_DESKTOP, a list, holds name.
bool desktopIs(const DesktopVariables &variables, const char *name);

DesktopSource chooseDesktopSource(const DesktopVariables &variables);

// The compositor's name in lines, where its session names none.
std::string compositorNamed(const DesktopVariables &variables);
// How the lines name the source's compositor: its row's name, else
// compositorNamed.
std::string compositorFor(DesktopSource source, const DesktopVariables &variables);
// The Xauthority file the variables point to: XAUTHORITY, else
// ~/.Xauthority.
std::string xauthorityOf(const DesktopVariables &variables);
// The socket a D-Bus address names first, where it names one: the path
// of unix:path=..., "@" and the name of unix:abstract=...; "" where it
// names none.
std::string busSocketPath(const std::string &address);
// Hyprland's socket for an instance, under folder/hypr: the path Hyprland
// binds and hyprctl connects to, both cut to what an address holds.
std::string hyprlandSocketPath(const std::string &folder,
    const std::string &signature);

#endif
