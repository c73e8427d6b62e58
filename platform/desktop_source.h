// Which source shows the desktop on Linux, decided once at start from the
// signals a session leaves in the environment, as desktop programs decide.
#ifndef WINSEEK_PLATFORM_DESKTOP_SOURCE_H
#define WINSEEK_PLATFORM_DESKTOP_SOURCE_H

enum DesktopSource {
	x11Source,		// an X display: every window
	swaySource,		// sway's IPC
	hyprlandSource,		// Hyprland's IPC
	niriSource,		// niri's IPC
	kwinSource,		// a script run by KWin, over D-Bus
	gnomeSource,		// winseek's GNOME Shell extension, over D-Bus
	xwaylandOnlySource,	// a compositor that hides its windows: only
				// the X11 ones, through XWayland
};

typedef const char *(*EnvironmentLookup)(const char *name);

DesktopSource chooseDesktopSource(EnvironmentLookup lookup);

#endif
