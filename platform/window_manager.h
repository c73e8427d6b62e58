// The four window-manager operations the walk needs, in the Win32 API's own
// names and signatures. On Windows, titles and owners are user32's own and
// the two walking operations answer from a snapshot of the stacking order
// (win32/win32_windows.cc); elsewhere the build links one of the
// project's own implementations (on Linux the desktop's own source, X11
// or a compositor's list, chosen at start; or a scripted list).
#ifndef WINSEEK_PLATFORM_WINDOW_MANAGER_H
#define WINSEEK_PLATFORM_WINDOW_MANAGER_H

#if defined(_WIN32) && !defined(WINSEEK_SCRIPTED_WINDOWS)
#include <windows.h>

HWND snapshotTopWindow(HWND hWnd);
HWND snapshotWindow(HWND hWnd, UINT uCmd);
// Bound the way <windows.h> binds GetWindowText to GetWindowTextA.
#define GetTopWindow snapshotTopWindow
#define GetWindow snapshotWindow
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

// Whether the walk could see every window of the desktop. Where it could
// not, a search that finds nothing cannot say the window is absent.
bool desktopSeenWhole();

#endif
