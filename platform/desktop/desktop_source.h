// Which source shows the desktop on Linux, decided once at start from the
// signals a session leaves in the environment, as desktop programs decide.
#ifndef WINSEEK_PLATFORM_DESKTOP_DESKTOP_SOURCE_H
#define WINSEEK_PLATFORM_DESKTOP_DESKTOP_SOURCE_H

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
};

// The variables that choose a desktop's source and reach it, as the run's
// environment gives them, or the user's service manager: "" for one that
// is not set. home is the run's own, for the default Xauthority.
struct DesktopVariables {
	std::string display, waylandDisplay, sessionType, currentDesktop,
	    swaySocket, hyprlandSignature, niriSocket, wayfireSocket, xauthority,
	    busAddress,
	    runtimeFolder, home;
};

// Each variable by the name the environment gives it; a compositor's
// socket alone, set, names that compositor.
struct DesktopVariableName {
	const char *name;
	std::string DesktopVariables::*value;
	bool namesACompositor;
};
extern const DesktopVariableName desktopVariableNames[];
extern const size_t desktopVariableCount;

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
