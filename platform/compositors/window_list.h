// A compositor tells its whole list of windows at once: each reader returns
// it, top first, and the run keeps it for the walk (compositorWindows).
#ifndef WINSEEK_PLATFORM_COMPOSITORS_WINDOW_LIST_H
#define WINSEEK_PLATFORM_COMPOSITORS_WINDOW_LIST_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/window_manager.h"

// What a compositor that does not name an X11 window still tells of it,
// and XWayland knows as well: the window's class (WM_CLASS) and where its
// client area lies on the screen. Enough to tell most windows apart
// without a name.
struct X11Traits {
	bool told = false;	// false where the compositor tells none of it
	std::string instance, windowClass;
	bool placed = false;	// false where the compositor tells no geometry
	int32_t x = 0, y = 0;
	uint32_t width = 0, height = 0;
};

struct ListedWindow {
	uint32_t processId;	// 0 where the compositor does not know it
	// Up to a NUL, keptTitleBytes at most; as the compositor gave
	// it, which may not be UTF-8 (sway and Hyprland pass an X11 program's
	// Latin-1 WM_NAME on as it is) until the list is kept.
	std::string title;
	// The X11 window behind it, for an X11 program under XWayland; 0 for
	// a Wayland one. XWayland fills in what the compositor left out.
	uint32_t x11Window;
	X11Traits traits;	// for a window x11WindowUnnamed, where told
	// The compositor's own name for the window (sway's con id, Hyprland's
	// address, niri's id, the X11 window KWin names); empty where it
	// gives none. One window is listed once, however often a reply
	// names it.
	std::string id;
};

// The x11Window of an X11 program's window that the compositor does not
// name: no X11 resource id has its top bits set.
const uint32_t x11WindowUnnamed = UINT32_MAX;

// A title as the list keeps it: up to its first NUL, and keptTitleBytes
// at most, cut on a character boundary.
std::string keptTitle(const char *text, size_t length);

// A class as the list keeps it: up to its first NUL, keptClassBytes at
// most, cut on a character boundary.
const size_t keptClassBytes = 128;
std::string keptClass(const char *text, size_t length);

// Sets the client area of traits to a compositor's numbers, rounded to
// whole pixels as X keeps them; false, and nothing set, where they are no
// area on an X screen.
bool placeFrom(double x, double y, double width, double height,
    X11Traits *traits);

// A process id as a compositor's reply gives it; 0 where it is not one.
uint32_t processIdFrom(double number);
// An X11 window id likewise; 0 where it is not one.
uint32_t x11WindowFrom(double number);

// Whether a reader keeps the window: titled, or an X11 window whose title
// XWayland may know.
bool worthListing(const ListedWindow &window);

// The list the walk reads for the rest of the run, every title in UTF-8:
// a byte that is not is written as U+FFFD. A window named twice is kept
// at the first, topmost, of its places.
void keepCompositorWindows(std::vector<ListedWindow> windows);

#endif
