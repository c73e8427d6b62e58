// A compositor tells its whole list of windows at once: each reader returns
// it, top first, and the run keeps it for the walk (compositorWindows).
#ifndef WINSEEK_PLATFORM_COMPOSITORS_WINDOW_LIST_H
#define WINSEEK_PLATFORM_COMPOSITORS_WINDOW_LIST_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/window_manager.h"

struct ListedWindow {
	uint32_t processId;	// 0 where the compositor does not know it
	// Up to a NUL, keptTitleBytes at most; as the compositor gave
	// it, which may not be UTF-8 (sway and Hyprland pass an X11 program's
	// Latin-1 WM_NAME on as it is) until the list is kept.
	std::string title;
	// The X11 window behind it, for an X11 program under XWayland; 0 for
	// a Wayland one. XWayland fills in what the compositor left out.
	uint32_t x11Window;
};

// The x11Window of an X11 program's window that the compositor does not
// name: no X11 resource id has its top bits set.
const uint32_t x11WindowUnnamed = UINT32_MAX;

// A title as the list keeps it: up to its first NUL, and keptTitleBytes
// at most, cut on a character boundary.
std::string keptTitle(const char *text, size_t length);

// A process id as a compositor's reply gives it; 0 where it is not one.
uint32_t processIdFrom(double number);
// An X11 window id likewise; 0 where it is not one.
uint32_t x11WindowFrom(double number);

// Whether a reader keeps the window: titled, or an X11 window whose title
// XWayland may know.
bool worthListing(const ListedWindow &window);

// The list the walk reads for the rest of the run, every title in UTF-8:
// a byte that is not is written as U+FFFD.
void keepCompositorWindows(std::vector<ListedWindow> windows);

#endif
