// The four window-manager operations the walk needs, in the Win32 API's own
// names and signatures. On Windows, titles and owners are user32's own and
// the two walking operations answer from a snapshot of the stacking order
// (win32/win32_windows.cc); elsewhere the build links one of the
// project's own implementations (on Linux the desktop's own source, X11
// or a compositor's list, chosen at start; in the unit tests, a scripted
// list, tests/scripted_windows.cc).
#ifndef WINSEEK_PLATFORM_WINDOW_MANAGER_H
#define WINSEEK_PLATFORM_WINDOW_MANAGER_H

#if defined(_WIN32) && !defined(WINSEEK_SCRIPTED_WINDOWS)
#include <windows.h>

HWND snapshotTopWindow(HWND hWnd);
HWND snapshotWindow(HWND hWnd, UINT uCmd);
// GetWindowTextA, cut where a character of the ANSI code page ends.
int cutWindowText(HWND hWnd, LPSTR lpString, int nMaxCount);
// Bound the way <windows.h> binds GetWindowText to GetWindowTextA.
#define GetTopWindow snapshotTopWindow
#define GetWindow snapshotWindow
#define GetWindowTextA cutWindowText
#else
#include <stdint.h>

typedef struct HWND__ *HWND;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef char *LPSTR;
typedef DWORD *LPDWORD;

#define GW_HWNDNEXT 2

HWND GetTopWindow(HWND hWnd);
HWND GetWindow(HWND hWnd, UINT uCmd);
int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);
#endif

// A title is read, tested and written as its first 48 bytes at most. A
// reader keeps the character after them too, which says where a cut on a
// character boundary falls.
const int titleBytes = 48;
const int keptTitleBytes = titleBytes + 4;

// Whether titles are UTF-8, where a control character may take two
// bytes: always on Linux, and on Windows where the ANSI code page is.
bool titlesInUtf8();

// How much of the desktop the walk saw, asked once it has ended.
enum DesktopSeen {
	seenWhole,
	// Part of it, as the platform has said on standard error: a search
	// that finds nothing cannot say the window is absent.
	seenInPart,
	// What it saw until the source failed, where the walk ended, as the
	// platform has said on standard error: no answer at all.
	seenUntilFailure,
};
DesktopSeen desktopSeen();

#endif
