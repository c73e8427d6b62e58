// What every compositor reader promises of the list it fills, whatever the
// reply: each window titled, and no title longer than the list keeps.
#ifndef WINSEEK_FUZZ_LISTED_WINDOWS_H
#define WINSEEK_FUZZ_LISTED_WINDOWS_H

#include <stdlib.h>

#include <vector>

#include "platform/compositors/window_list.h"

inline void
checkListedWindows(const std::vector<ListedWindow> &windows)
{
	for (const ListedWindow &w : windows) {
		if (w.title.empty() || w.title.size() > 52)
			abort();
	}
}

#endif
