// The four window-manager operations the walk needs, in the Win32 API's own
// names and signatures. On Windows they are user32's; elsewhere the build
// links one of the project's own implementations (X11, or a scripted list).
#ifndef WINSEEK_PLATFORM_WINDOW_MANAGER_H
#define WINSEEK_PLATFORM_WINDOW_MANAGER_H

#if defined(_WIN32) && !defined(WINSEEK_SCRIPTED_WINDOWS)
#include <windows.h>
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

#endif
