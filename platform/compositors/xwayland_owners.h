// Owners that a compositor could not name, asked of XWayland: the X
// server knows the process behind each of its clients (X-Resource).
#ifndef WINSEEK_PLATFORM_COMPOSITORS_XWAYLAND_OWNERS_H
#define WINSEEK_PLATFORM_COMPOSITORS_XWAYLAND_OWNERS_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "platform/compositors/window_list.h"

struct UnknownOwner {
	size_t position;	// in the list of windows
	uint32_t x11Window;
};

// Fills in the owners the X display in $DISPLAY knows; the others stay 0.
void askXWaylandForOwners(std::vector<ListedWindow> *windows,
    const std::vector<UnknownOwner> &unknown);

#endif
