/*
 * Defines the window-manager calls over a caller-owned array, so a walk from GetTopWindow through
 * GetWindow visits scripted entries. The state is shared by the whole file, so scriptWindows must
 * run before a walk; it also empties the log. Each window call logs itself before doing anything
 * else, so failed calls are recorded too.
 */
#include "tests/scripted_windows.h"

#include <string.h>

#include "platform/window_manager.h"

static const ScriptedWindow *script;
static size_t scriptLength;
static DesktopSeen scriptSeen = seenWhole;
static std::string calls;
static bool scriptUtf8 = true;

void
scriptWindows(const ScriptedWindow *windows, size_t count, DesktopSeen seen,
    bool utf8)
{
	script = windows;
	scriptLength = count;
	scriptSeen = seen;
	scriptUtf8 = utf8;
	calls.clear();
}

bool
titlesInUtf8()
{
	return scriptUtf8;
}

DesktopSeen
desktopSeen()
{
	return scriptSeen;
}

const std::string &
scriptedCalls()
{
	return calls;
}

static HWND
handleAt(size_t index)
{
	// Handles are index plus one: window 0 becomes 1, leaving NULL free to mean the end of the
	// stack.
	return index < scriptLength ? reinterpret_cast<HWND>(index + 1) : NULL;
}

static size_t
indexOf(HWND window)
{
	return reinterpret_cast<size_t>(window) - 1;
}

static void
logCall(const char *operation, HWND window)
{
	if (!calls.empty())
		calls += ' ';
	calls += operation;
	if (window != NULL)
		calls += std::to_string(indexOf(window));
}

HWND
GetTopWindow(HWND hWnd)
{
	logCall("top", hWnd);
	return handleAt(0);
}

HWND
GetWindow(HWND hWnd, UINT uCmd)
{
	logCall("next", hWnd);
	const ScriptedWindow &window = script[indexOf(hWnd)];
	if (uCmd != GW_HWNDNEXT || window.vanishesAfterTitleRead)
		return NULL;
	return handleAt(indexOf(hWnd) + 1);
}

int
GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount)
{
	logCall("text", hWnd);
	const char *title = script[indexOf(hWnd)].title;
	if (nMaxCount <= 0)
		return 0;
	size_t length = title != NULL ? strlen(title) : 0;
	// One byte is kept for the terminator: with nMaxCount 5, a 10-byte title is cut to 4.
	if (length > size_t(nMaxCount - 1))
		length = size_t(nMaxCount - 1);
	memcpy(lpString, title != NULL ? title : "", length);
	lpString[length] = '\0';
	return int(length);
}

DWORD
GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId)
{
	logCall("owner", hWnd);
	const ScriptedWindow &window = script[indexOf(hWnd)];
	// Failure leaves the caller's process id unwritten.
	if (window.vanishesAfterTitleRead)
		return 0;
	*lpdwProcessId = window.processId;
	return 1;
}
