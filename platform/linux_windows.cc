// The four window-manager operations on Linux: the source that shows this
// desktop is chosen once, at the first walk, and answers for the run. A
// handle is a position in its stacking order, counted from the top and
// starting at 1.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "platform/compositors/gnome.h"
#include "platform/compositors/hyprland.h"
#include "platform/compositors/kwin.h"
#include "platform/compositors/niri.h"
#include "platform/compositors/sway.h"
#include "platform/desktop_source.h"
#include "platform/source_failure.h"
#include "platform/source_windows.h"
#include "platform/x11/xwayland_windows.h"

static const SourceWindows *source;
static size_t windowCount;
// Where the compositor hides its windows, only those of X11 programs can
// be seen, and a search that finds nothing cannot say the window is absent.
static std::string seenInPartBecause;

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
seeOnlyX11(const std::string &compositor, const std::string &why)
{
	source = &x11Windows;
	if (lookUp("DISPLAY") == NULL || lookUp("DISPLAY")[0] == '\0')
		failSource(compositor, "no window can be seen: " + why +
		    ", and there is no X display (XWayland) either");
	seenInPartBecause = compositor + ": only X11 windows can be seen: " + why;
}

static void
useCompositorWindows(std::vector<ListedWindow> windows)
{
	completeFromXWayland(&windows);
	keepCompositorWindows(std::move(windows));
	source = &compositorWindows;
}

static void
openSource()
{
	std::vector<ListedWindow> windows;
	switch (chooseDesktopSource(lookUp)) {
	case swaySource:
		useCompositorWindows(readSwayWindows());
		break;
	case hyprlandSource:
		useCompositorWindows(readHyprlandWindows());
		break;
	case niriSource:
		useCompositorWindows(readNiriWindows());
		break;
	case kwinSource:
		useCompositorWindows(readKWinWindows());
		break;
	case gnomeSource:
		if (readGnomeWindows(&windows))
			useCompositorWindows(std::move(windows));
		else
			seeOnlyX11("GNOME Shell", std::string("it shows its windows "
			    "only to winseek's extension, which does not answer "
			    "(gnome-extensions enable ") + gnomeExtensionUuid +
			    ", then log out and back in)");
		break;
	case xwaylandOnlySource:
		seeOnlyX11(compositorName(),
		    "it does not tell other programs who owns its windows");
		break;
	case x11Source:
		source = &x11Windows;
		break;
	}
}

static HWND
handleAt(size_t position)
{
	if (position >= windowCount)
		return NULL;
	return reinterpret_cast<HWND>(uintptr_t(position + 1));
}

static size_t
positionOf(HWND window)
{
	return reinterpret_cast<uintptr_t>(window) - 1;
}

HWND
GetTopWindow(HWND hWnd)
{
	if (hWnd != NULL)
		return NULL;
	if (source == NULL) {
		openSource();
		windowCount = source->count();
		// Said once the X display has answered, so that a display that
		// cannot be had is the only line.
		if (!seenInPartBecause.empty())
			fprintf(stderr, "winseek: %s\n", seenInPartBecause.c_str());
	}
	return handleAt(0);
}

HWND
GetWindow(HWND hWnd, UINT uCmd)
{
	if (hWnd == NULL || uCmd != GW_HWNDNEXT || source == NULL)
		return NULL;
	return handleAt(positionOf(hWnd) + 1);
}

int
GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount)
{
	if (hWnd == NULL || source == NULL || nMaxCount <= 0 ||
	    positionOf(hWnd) >= windowCount)
		return 0;
	return source->text(positionOf(hWnd), lpString, nMaxCount);
}

DWORD
GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId)
{
	if (hWnd == NULL || source == NULL || positionOf(hWnd) >= windowCount)
		return 0;
	return source->owner(positionOf(hWnd), lpdwProcessId);
}

bool
desktopSeenWhole()
{
	return seenInPartBecause.empty();
}
