// A compositor tells its whole list of windows in one reply: each room
// that asks one fills this list, top first, and the four operations read
// it (listRoom).
#ifndef WINSEEK_PLATFORM_COMPOSITORS_WINDOW_LIST_H
#define WINSEEK_PLATFORM_COMPOSITORS_WINDOW_LIST_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct ListedWindow {
	uint32_t processId;
	std::string title;	// UTF-8, up to a NUL, a little over 48 bytes at most
};

// A title as the list keeps it: up to its first NUL, and no more than it
// takes to cut it at 48 bytes on a character boundary.
std::string keptTitle(const char *text, size_t length);

// A process id as a compositor's reply gives it; 0 where it is not one.
uint32_t processIdFrom(double number);

extern std::vector<ListedWindow> listedWindows;

#endif
