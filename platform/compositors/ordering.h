// How a compositor that keeps no stack of its own for others to read
// (sway, Hyprland, niri) is put in the order a person sees it, top first:
// each window gets a key from what the compositor says of it, and the
// keys are sorted.
#ifndef WINSEEK_PLATFORM_COMPOSITORS_ORDERING_H
#define WINSEEK_PLATFORM_COMPOSITORS_ORDERING_H

#include <limits>
#include <vector>

#include "platform/compositors/window_list.h"

// An age for what was never focused or raised: older than any.
const double neverFocused = std::numeric_limits<double>::infinity();

// Where a window stands. Keys are compared part by part, the smaller
// first; equal keys keep the order the compositor gave.
struct StackKey {
	// The shown workspaces in turn, the focused one's first; then the
	// hidden ones.
	double workspaceRank;
	// Among the hidden: how long since a window on the workspace was last
	// focused, or the rank of that focus where the compositor tells no
	// time (sway); 0 for a shown one.
	double workspaceAge;
	// Keeps each workspace's windows together.
	double workspace;
	// Within the workspace, as the compositor draws it, top first: a
	// fullscreen window, the floating ones, the tiled ones.
	double layer;
	// Within the layer: how long since the window was last focused or
	// raised, the most recent 0; or the rank of that focus, where the
	// compositor tells no time (sway).
	double age;
};

struct KeyedWindow {
	StackKey key;
	ListedWindow window;
};

void listInOrder(std::vector<KeyedWindow> *keyed,
    std::vector<ListedWindow> *windows);

#endif
