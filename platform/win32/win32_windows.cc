// The two walking operations on Windows, answered from a snapshot of the
// stacking order taken when the walk begins. Followed live, GetWindow can
// meet a restacked window twice, and ends the walk early at a window that
// closed under it, since user32 has no next window for one that is gone.
// Titles and owners are still read live through user32: a window closed
// since the snapshot gives no title, and the walk passes over it.
#include "platform/window_manager.h"

#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/win32/ansi_cut.h"

// This file calls user32's own.
#undef GetTopWindow
#undef GetWindow
#undef GetWindowTextA

static std::vector<HWND> stack;	// top first
static std::unordered_map<HWND, size_t> positionOf;

static BOOL CALLBACK
holdWindow(HWND window, LPARAM)
{
	if (positionOf.emplace(window, stack.size()).second)
		stack.push_back(window);
	return TRUE;
}

// EnumWindows gathers the whole list in one call, so windows restacked
// while it runs are neither met twice nor passed over; it hands them over
// top first, as GetWindow would. Since Windows 8 it leaves out the
// top-level windows of Store apps, though, which GetWindow still yields:
// a pass with GetWindow, handles only, puts each window it alone met just
// below the window it met before it. That pass ends at a window that is
// gone, and a session's 65,536 user handles bound it, should restacking
// ever send it round in a circle.
static void
takeSnapshot()
{
	const size_t stepLimit = 4 * 65536;

	stack.clear();
	positionOf.clear();
	EnumWindows(holdWindow, 0);

	std::vector<std::pair<size_t, HWND> > missed;	// (held above it, window)
	std::unordered_set<HWND> seen;
	size_t above = 0;
	HWND window = GetTopWindow(NULL);
	for (size_t steps = 0; window != NULL && steps < stepLimit; steps++) {
		auto found = positionOf.find(window);
		if (found != positionOf.end())
			above = found->second + 1;
		else if (seen.insert(window).second)
			missed.push_back({above, window});
		window = GetWindow(window, GW_HWNDNEXT);
	}
	if (missed.empty())
		return;

	std::stable_sort(missed.begin(), missed.end(),
	    [](const std::pair<size_t, HWND> &a, const std::pair<size_t, HWND> &b) {
		return a.first < b.first;
	});
	std::vector<HWND> held;
	held.swap(stack);
	positionOf.clear();
	auto next = missed.begin();
	for (size_t i = 0; i <= held.size(); i++) {
		for (; next != missed.end() && next->first == i; ++next)
			holdWindow(next->second, 0);
		if (i < held.size())
			holdWindow(held[i], 0);
	}
}

HWND
snapshotTopWindow(HWND hWnd)
{
	if (hWnd != NULL)
		return GetTopWindow(hWnd);
	takeSnapshot();
	return stack.empty() ? NULL : stack[0];
}

HWND
snapshotWindow(HWND hWnd, UINT uCmd)
{
	auto found = positionOf.find(hWnd);
	if (uCmd != GW_HWNDNEXT || found == positionOf.end())
		return GetWindow(hWnd, uCmd);
	size_t next = found->second + 1;
	return next < stack.size() ? stack[next] : NULL;
}

// user32 cuts a title at the count it is given, inside a character of a
// two-byte code page or of UTF-8 as readily as anywhere: read a few bytes
// more, which say where the character at the cut ends, and cut there.
int
cutWindowText(HWND hWnd, LPSTR lpString, int nMaxCount)
{
	static char read[keptTitleBytes + 1];
	if (nMaxCount <= 0 || nMaxCount > titleBytes + 1)
		return GetWindowTextA(hWnd, lpString, nMaxCount);
	int copied = GetWindowTextA(hWnd, read, int(sizeof read));
	if (copied <= 0)
		return copied;
	size_t kept = ansiCut(read, size_t(copied), size_t(nMaxCount - 1), GetACP());
	memcpy(lpString, read, kept);
	lpString[kept] = '\0';
	return int(kept);
}

DesktopSeen
desktopSeen()
{
	return seenWhole;
}

// GetWindowTextA writes in the ANSI code page, which a program's manifest
// may make UTF-8.
bool
titlesInUtf8()
{
	return GetACP() == CP_UTF8;
}
