// The four window-manager operations on Linux: the room that shows this
// desktop is chosen once, at the first walk, and answers for the run.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/compositors/gnome.h"
#include "platform/compositors/hyprland.h"
#include "platform/compositors/kwin.h"
#include "platform/compositors/niri.h"
#include "platform/compositors/sway.h"
#include "platform/desktop_source.h"
#include "platform/window_rooms.h"

static const WindowRoom *room;
// Where the compositor hides its windows, only those of X11 programs can
// be seen, and a search that finds nothing cannot say the window is absent.
static bool seenInPart;
static std::string hiddenBecause;

static const char *
lookUp(const char *name)
{
	return getenv(name);
}

static std::string
compositorName()
{
	const char *desktop = getenv("XDG_CURRENT_DESKTOP");
	return desktop != NULL && desktop[0] != '\0' ? desktop :
	    "this Wayland compositor";
}

static void
seeOnlyX11(const std::string &why)
{
	seenInPart = true;
	hiddenBecause = why;
	room = &x11Room;
	if (lookUp("DISPLAY") == NULL || lookUp("DISPLAY")[0] == '\0') {
		fprintf(stderr, "winseek: no window can be seen: %s, and there is "
		    "no X display (XWayland) either\n", why.c_str());
		exit(2);
	}
}

static void
openRoom()
{
	room = &listRoom;
	switch (chooseDesktopSource(lookUp)) {
	case swaySource:
		readSwayWindows();
		break;
	case hyprlandSource:
		readHyprlandWindows();
		break;
	case niriSource:
		readNiriWindows();
		break;
	case kwinSource:
		readKWinWindows();
		break;
	case gnomeSource:
		if (!readGnomeWindows())
			seeOnlyX11(std::string("GNOME Shell shows its windows only to "
			    "winseek's extension, which does not answer (gnome-extensions "
			    "enable ") + gnomeExtensionUuid + ", then log out and back in)");
		break;
	case xwaylandOnlySource:
		seeOnlyX11(compositorName() +
		    " does not tell other programs who owns its windows");
		break;
	case x11Source:
		room = &x11Room;
		break;
	}
}

HWND
GetTopWindow(HWND hWnd)
{
	if (hWnd != NULL)
		return NULL;
	bool opening = room == NULL;
	if (opening)
		openRoom();
	HWND top = room->topWindow();
	// Said once the X display has answered, so that a display that cannot
	// be had is the only line.
	if (opening && seenInPart)
		fprintf(stderr, "winseek: only X11 windows can be seen: %s\n",
		    hiddenBecause.c_str());
	return top;
}

HWND
GetWindow(HWND hWnd, UINT uCmd)
{
	if (hWnd == NULL || uCmd != GW_HWNDNEXT || room == NULL)
		return NULL;
	return room->nextWindow(hWnd);
}

int
GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount)
{
	if (hWnd == NULL || room == NULL || nMaxCount <= 0)
		return 0;
	return room->windowText(hWnd, lpString, nMaxCount);
}

DWORD
GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId)
{
	if (hWnd == NULL || room == NULL)
		return 0;
	return room->windowOwner(hWnd, lpdwProcessId);
}

bool
desktopSeenWhole()
{
	return !seenInPart;
}
