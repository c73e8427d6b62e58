// The four window-manager operations on Linux: the source that shows this
// desktop is opened once, at the first walk, and answers for the run. A
// handle is a position in its stacking order, counted from the top and
// starting at 1. Here, and only here, a source's failure becomes the
// run's ending: the walk ends where it failed, and the line is written.
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/compositors/gnome.h"
#include "platform/compositors/hyprland.h"
#include "platform/compositors/kwin.h"
#include "platform/compositors/niri.h"
#include "platform/compositors/sway.h"
#include "platform/desktop_source.h"
#include "platform/session_search.h"
#include "platform/source_failure.h"
#include "platform/source_windows.h"
#include "platform/x11/xwayland_windows.h"

static const SourceWindows *shown;
static size_t windowCount;
// "peer: why", where only part of the desktop can be seen, as where a
// compositor hides its windows and only those of X11 programs can be.
static std::string seenInPartBecause;
static bool sourceFailed;

static const char *
lookUp(const char *name)
{
	return getenv(name);
}

// What was written stays written and whole; a stop signal that cut a
// conversation short ends the run as it would have.
static void
endWithFailure(const SourceFailure &failure)
{
	sourceFailed = true;
	windowCount = 0;
	fflush(stdout);
	if (failure.stopSignal != 0) {
		signal(failure.stopSignal, SIG_DFL);
		raise(failure.stopSignal);
		sigset_t held;
		sigemptyset(&held);
		sigaddset(&held, failure.stopSignal);
		sigprocmask(SIG_UNBLOCK, &held, NULL);
		_exit(128 + failure.stopSignal);
	}
	fprintf(stderr, "winseek: %s: %s\n", failure.peer.c_str(),
	    failure.why.c_str());
}

static std::string
compositorName()
{
	const char *desktop = getenv("XDG_CURRENT_DESKTOP");
	return desktop != NULL && desktop[0] != '\0' ? desktop :
	    "this Wayland compositor";
}

static SourceFailure
seeOnlyX11(const std::string &compositor, const std::string &why)
{
	const char *display = lookUp("DISPLAY");
	if (display == NULL || display[0] == '\0')
		return sourceFailure(compositor, "no window can be seen: " + why +
		    ", and there is no X display (XWayland) either");
	seenInPartBecause = compositor + ": only X11 windows can be seen: " + why;
	shown = &x11Windows;
	return SourceFailure();
}

// How many times a compositor's list and XWayland's may be read before
// the X11 windows they do not agree on are said to be unseen: a stack that
// moves now and then settles between reads, one restacked on a timer may
// not.
static const int pairingReads = 3;

// A compositor's list, with what XWayland knows of its X11 windows; where
// the two do not agree on a window that only both together tell whole,
// both are read again.
static SourceFailure
showCompositorWindows(const char *compositor, std::vector<ListedWindow> *windows,
    SourceFailure (*readAgain)(std::vector<ListedWindow> *))
{
	std::string inPartBecause;
	for (int reads = 1;; reads++) {
		bool disagree = false;
		SourceFailure failure = completeFromXWayland(windows, &inPartBecause,
		    &disagree);
		if (failed(failure))
			return failure;
		if (!disagree || readAgain == NULL || reads == pairingReads)
			break;
		inPartBecause.clear();
		failure = readAgain(windows);
		if (failed(failure))
			return failure;
	}
	if (!inPartBecause.empty())
		seenInPartBecause = std::string(compositor) + ": " + inPartBecause;
	keepCompositorWindows(std::move(*windows));
	shown = &compositorWindows;
	return SourceFailure();
}

// From cron, ssh or a service: the user's own session, found as the user
// would find it, its variables taken as if the run had been started in it.
static SourceFailure
findSessionWhereNoneIsNamed()
{
	if (namesADesktop(lookUp))
		return SourceFailure();
	SessionChoice found = chooseSession(searchForSession());
	if (!found.why.empty())
		return sourceFailure("desktop session", found.why);
	for (const SessionVariable &v : found.variables)
		setenv(v.name.c_str(), v.value.c_str(), 1);
	return SourceFailure();
}

static SourceFailure
openSource()
{
	SourceFailure failure = findSessionWhereNoneIsNamed();
	if (failed(failure))
		return failure;
	std::vector<ListedWindow> windows;
	const char *compositor = NULL;
	SourceFailure (*read)(std::vector<ListedWindow> *) = NULL;
	bool extensionAbsent = false;
	switch (chooseDesktopSource(lookUp)) {
	case swaySource:
		compositor = "sway";
		read = readSwayWindows;
		break;
	case hyprlandSource:
		compositor = "Hyprland";
		read = readHyprlandWindows;
		break;
	case niriSource:
		compositor = "niri";
		read = readNiriWindows;
		break;
	case kwinSource:
		compositor = "KWin";
		read = readKWinWindows;
		break;
	case gnomeSource:
		compositor = "GNOME Shell";
		failure = readGnomeWindows(&windows, &extensionAbsent);
		if (!failed(failure) && extensionAbsent)
			return seeOnlyX11(compositor, std::string("it shows its "
			    "windows only to winseek's extension, which does not answer "
			    "(gnome-extensions enable ") + gnomeExtensionUuid +
			    ", then log out and back in)");
		break;
	case xwaylandOnlySource:
		return seeOnlyX11(compositorName(),
		    "it does not tell other programs who owns its windows");
	case x11Source:
		shown = &x11Windows;
		return SourceFailure();
	}
	if (read != NULL)
		failure = read(&windows);
	if (failed(failure))
		return failure;
	return showCompositorWindows(compositor, &windows, read);
}

// Whether the source still shows the desktop; the first failure ends the
// walk.
static bool
sourceHolds()
{
	if (sourceFailed || shown == NULL)
		return false;
	if (failed(shown->failure())) {
		endWithFailure(shown->failure());
		return false;
	}
	return true;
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
	if (hWnd != NULL || sourceFailed)
		return NULL;
	if (shown == NULL) {
		SourceFailure failure = openSource();
		if (failed(failure)) {
			endWithFailure(failure);
			return NULL;
		}
		windowCount = shown->count();
		if (!sourceHolds())
			return NULL;
		// Said once the source has answered, so that a source that
		// cannot be had is the only line.
		if (!seenInPartBecause.empty())
			fprintf(stderr, "winseek: %s\n", seenInPartBecause.c_str());
	}
	return handleAt(0);
}

HWND
GetWindow(HWND hWnd, UINT uCmd)
{
	if (hWnd == NULL || uCmd != GW_HWNDNEXT || !sourceHolds())
		return NULL;
	return handleAt(positionOf(hWnd) + 1);
}

int
GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount)
{
	if (hWnd == NULL || nMaxCount <= 0 || !sourceHolds() ||
	    positionOf(hWnd) >= windowCount)
		return 0;
	int length = shown->text(positionOf(hWnd), lpString, nMaxCount);
	return sourceHolds() ? length : 0;
}

DWORD
GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId)
{
	if (hWnd == NULL || !sourceHolds() || positionOf(hWnd) >= windowCount)
		return 0;
	return shown->owner(positionOf(hWnd), lpdwProcessId);
}

bool
titlesInUtf8()
{
	return true;
}

DesktopSeen
desktopSeen()
{
	if (sourceFailed)
		return seenUntilFailure;
	return seenInPartBecause.empty() ? seenWhole : seenInPart;
}
