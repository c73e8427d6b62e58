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

#include <new>
#include <string>

#include "platform/compositors/gnome.h"
#include "platform/compositors/hyprland.h"
#include "platform/compositors/kwin.h"
#include "platform/compositors/niri.h"
#include "platform/compositors/sway.h"
#include "platform/compositors/wayfire.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/session_search.h"
#include "platform/part_seen.h"
#include "platform/sockets/run_limits.h"
#include "platform/source_failure.h"
#include "platform/source_windows.h"
#include "platform/utf8_cut.h"
#include "platform/x11/x11_server.h"
#include "platform/x11/xwayland_windows.h"

static const SourceWindows *shown;
static size_t windowCount;
// Where only part of the desktop can be seen, as where a compositor hides
// its windows and only those of X11 programs can be: its why is "peer:
// why".
static PartSeen partSeen;
static bool sourceFailed;
// The desktop and its connections, for the whole run.
static Desktop desktop;

// A peer's words (a reason, an error) as a line of winseek's may hold
// them: each control character, and each byte of no character, written
// as ?, so that nothing a peer says makes a line of its own or reaches a
// terminal as an escape.
static std::string
shownInALine(const std::string &words)
{
	std::string shown;
	for (size_t i = 0; i < words.size();) {
		uint32_t c;
		size_t n = utf8Character(words.data() + i, words.size() - i, &c);
		if (n == 0 || c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
			shown += '?';
			i += n == 0 ? 1 : n;
		} else {
			shown.append(words, i, n);
			i += n;
		}
	}
	return shown;
}

// The peer the run is reading, for the line that memory running out ends
// the run with: kept where the handler need allocate nothing.
static char peerBeingRead[256] = "desktop session";

static void
namePeerBeingRead(const std::string &peer)
{
	snprintf(peerBeingRead, sizeof peerBeingRead, "%s",
	    shownInALine(peer).c_str());
}

// Memory that runs out while a peer is read, at the run's cap or not,
// ends the run as a source's failure does: what was written stays, one
// line names the peer, status 2. No caller could be handed it.
static void
memoryRanOutReading()
{
	fflush(stdout);
	fprintf(stderr, "winseek: %s: out of memory (the run takes at most %lld "
	    "MiB more than it started with)\n", peerBeingRead, runMemoryCap >> 20);
	_Exit(2);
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
	// Past the run's limit every wait fails at once, whatever it waited
	// for: the peer it waited on is the one that was slow.
	std::string why = runTimeIsUp() ? runLimitWords() : failure.why;
	fprintf(stderr, "winseek: %s: %s\n", shownInALine(failure.peer).c_str(),
	    shownInALine(why).c_str());
}

static const char *
environment(const char *name)
{
	return getenv(name);
}

// The run's X display, opened once: asked, in a session that did not
// say it is X11, whether it is XWayland.
static bool
openRunsDisplay()
{
	beginServerTraffic();
	bool opened = openDisplay(&desktop.display, desktop.xauthority,
	    desktop.variables.sessionType != "x11");
	endServerTraffic();
	return opened;
}

static SourceFailure
seeOnlyX11(const std::string &compositor, const std::string &why)
{
	if (desktop.display.name.empty())
		return sourceFailure(FailureKind::unusable, compositor,
		    "no window can be seen: " + why +
		    ", and there is no X display (XWayland) either");
	if (!openRunsDisplay())
		return displayFailure();
	partSeen = onlyPartSeen(compositor + ": only X11 windows can be seen: " +
	    why);
	shown = &x11Windows;
	return SourceFailure();
}

// How many times a compositor's list and XWayland's may be read before
// the X11 windows they do not agree on are said to be unseen: a stack that
// moves now and then settles between reads, one restacked on a timer may
// not.
static const int pairingReads = 3;

typedef SourceFailure (*ListReader)(std::vector<ListedWindow> *);

static SourceFailure
readSway(std::vector<ListedWindow> *windows)
{
	return readSwayWindows(&desktop.ipc, windows);
}

static SourceFailure
readHyprland(std::vector<ListedWindow> *windows)
{
	return readHyprlandWindows(&desktop.ipc, windows);
}

static SourceFailure
readNiri(std::vector<ListedWindow> *windows)
{
	return readNiriWindows(&desktop.ipc, windows);
}

// Read again, wayfire must list its views as it did the first time.
static SourceFailure
readWayfireAgain(std::vector<ListedWindow> *windows)
{
	WayfireAnswer answer;
	SourceFailure failure = readWayfireWindows(&desktop.ipc, windows, &answer);
	if (!failed(failure) && answer != wayfireListed)
		return sourceFailure(FailureKind::malformed, desktop.compositor,
		    "it stopped listing its views between two reads");
	return failure;
}

static SourceFailure
readKWin(std::vector<ListedWindow> *windows)
{
	return readKWinWindows(desktop.bus, desktop.variables.runtimeFolder,
	    windows);
}

// A compositor's list, with what XWayland knows of its X11 windows; where
// the two do not agree on a window that only both together tell whole,
// both are read again.
static SourceFailure
showCompositorWindows(std::vector<ListedWindow> *windows, ListReader readAgain)
{
	PartSeen unpaired;
	for (int reads = 1;; reads++) {
		bool disagree = false;
		SourceFailure failure = completeFromXWayland(windows, &desktop.display,
		    desktop.xauthority, &unpaired, &disagree);
		if (failed(failure))
			return failure;
		if (!disagree || readAgain == NULL || reads == pairingReads)
			break;
		unpaired = PartSeen();
		failure = readAgain(windows);
		if (failed(failure))
			return failure;
	}
	if (unpaired.inPart)
		partSeen = onlyPartSeen(desktop.compositor + ": " + unpaired.why);
	keepCompositorWindows(std::move(*windows));
	shown = &compositorWindows;
	return SourceFailure();
}

// Each source's windows: read, completed from XWayland and kept; or why
// only XWayland's can be seen. One row a source.
static SourceFailure
readAndShow(ListReader read)
{
	std::vector<ListedWindow> windows;
	SourceFailure failure = read(&windows);
	if (failed(failure))
		return failure;
	return showCompositorWindows(&windows, read);
}

static SourceFailure
showWayfire()
{
	std::vector<ListedWindow> windows;
	// Unconnected where no socket lay where its ipc plugin would make one.
	WayfireAnswer answer = wayfireRulesAbsent;
	if (desktop.ipc.fd >= 0) {
		SourceFailure failure = readWayfireWindows(&desktop.ipc, &windows,
		    &answer);
		if (failed(failure))
			return failure;
	}
	if (answer == wayfireRulesAbsent)
		return seeOnlyX11(desktop.compositor, "it shows its windows only "
		    "through its IPC plugins, which are not loaded (add ipc and "
		    "ipc-rules to plugins in the [core] section of wayfire.ini)");
	if (answer == wayfireSaidNothing)
		return seeOnlyX11(desktop.compositor, "its IPC answered "
		    "list-views with no bytes at all, as it does while a "
		    "window's title is not UTF-8");
	return showCompositorWindows(&windows, readWayfireAgain);
}

static SourceFailure
showGnome()
{
	std::vector<ListedWindow> windows;
	ExtensionState extension;
	SourceFailure failure = readGnomeWindows(desktop.bus, &windows, &extension);
	if (failed(failure))
		return failure;
	if (extension.standing != extensionAnswers)
		return seeOnlyX11(desktop.compositor, "it shows its windows "
		    "only to winseek's extension, " + extensionWords(extension));
	return showCompositorWindows(&windows, NULL);
}

static SourceFailure
showXWaylandOnly()
{
	return seeOnlyX11(desktop.compositor,
	    "it does not tell other programs who owns its windows");
}

// A source whose list is all it has to say is read and shown; one that may
// say why it shows nothing has its own steps.
struct SourceReader {
	DesktopSource source;
	ListReader read;
	SourceFailure (*show)();
};

static constexpr SourceReader sourceReaders[] = {
	{swaySource, readSway, NULL},
	{hyprlandSource, readHyprland, NULL},
	{niriSource, readNiri, NULL},
	{wayfireSource, NULL, showWayfire},
	{kwinSource, readKWin, NULL},
	{gnomeSource, NULL, showGnome},
	{xwaylandOnlySource, NULL, showXWaylandOnly},
};

// Every source but X11's (openSource's own) is read by one row here: a
// source without its row, or with two, does not build.
static constexpr bool
eachCompositorSourceHasOneReader()
{
	for (int source = 0; source < desktopSourceCount; source++) {
		if (rowsOf(sourceReaders, source) != (source == x11Source ? 0 : 1))
			return false;
	}
	return true;
}
static_assert(eachCompositorSourceHasOneReader(),
    "each compositor's source has one reader");

// The desktop, found from the environment (read here, once, and nowhere
// else) or by a search for the user's own session; then its source.
static SourceFailure
openSource()
{
	startRunLimits();
	std::set_new_handler(memoryRanOutReading);
	SourceFailure failure = findDesktop(variablesFrom(environment), &desktop);
	if (failed(failure))
		return failure;
	if (desktop.source == x11Source) {
		namePeerBeingRead("display " + desktop.display.name);
		if (!openRunsDisplay())
			return displayFailure();
		// DISPLAY alone, as crontabs set it, may name a Wayland
		// desktop's XWayland: then the desktop is its compositor's.
		bool takenOver = false;
		if (desktop.variables.sessionType != "x11")
			takenOver = findXWaylandsCompositor(&desktop,
			    displayIsXWayland());
		if (!takenOver) {
			partSeen = desktop.partSeen;
			shown = &x11Windows;
			return SourceFailure();
		}
	}
	namePeerBeingRead(desktop.compositor);
	for (const SourceReader &r : sourceReaders) {
		if (r.source != desktop.source)
			continue;
		if (r.show != NULL)
			return r.show();
		return readAndShow(r.read);
	}
	std::vector<ListedWindow> none;
	return showCompositorWindows(&none, NULL);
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
		// A compositor's list is read whole by now: nothing more is
		// asked of its sockets, its bus or its XWayland.
		closeDesktop(&desktop);
		if (shown != &x11Windows)
			closeDisplay();
		if (failed(failure)) {
			endWithFailure(failure);
			return NULL;
		}
		windowCount = shown->count();
		if (!sourceHolds())
			return NULL;
		// Said once the source has answered, so that a source that
		// cannot be had is the only line.
		if (partSeen.inPart)
			fprintf(stderr, "winseek: %s\n",
			    shownInALine(partSeen.why).c_str());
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
	if (partSeen.inPart)
		return seenInPart;
	return seenWhole;
}
