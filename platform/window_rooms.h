// On Linux one room answers the four operations for the whole run, chosen
// at start: the X display, or the list a compositor gave of its windows.
#ifndef WINSEEK_PLATFORM_WINDOW_ROOMS_H
#define WINSEEK_PLATFORM_WINDOW_ROOMS_H

#include "platform/window_manager.h"

// Handles are never null when passed in, and a count for text is above 0.
struct WindowRoom {
	HWND (*topWindow)();
	HWND (*nextWindow)(HWND window);
	int (*windowText)(HWND window, LPSTR text, int maxCount);
	DWORD (*windowOwner)(HWND window, LPDWORD processId);
};

extern const WindowRoom x11Room;
extern const WindowRoom listRoom;

#endif
