// Putting windows in the order a person sees them, from what a compositor
// says of each: which group (shown workspace, hidden one) and how recent.
#ifndef WINSEEK_PLATFORM_COMPOSITORS_ORDERING_H
#define WINSEEK_PLATFORM_COMPOSITORS_ORDERING_H

#include <algorithm>
#include <vector>

#include "platform/compositors/window_list.h"

// Smaller keys come first; a key's parts are compared in turn, and equal
// keys keep the order the compositor gave.
struct WindowKey {
	double parts[5];
	ListedWindow window;
};

inline void
listInOrder(std::vector<WindowKey> *keyed, std::vector<ListedWindow> *windows)
{
	std::stable_sort(keyed->begin(), keyed->end(),
	    [](const WindowKey &a, const WindowKey &b) {
		return std::lexicographical_compare(a.parts, a.parts + 5,
		    b.parts, b.parts + 5);
	});
	windows->clear();
	for (WindowKey &k : *keyed)
		windows->push_back(std::move(k.window));
}

#endif
