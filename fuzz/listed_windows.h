// What every compositor reader promises of the list it fills, whatever the
// reply: each window titled or naming an X11 window, and no title longer
// than the list keeps; and, once the list is kept, each window once, and
// every title the walk reads in UTF-8.
#ifndef WINSEEK_FUZZ_LISTED_WINDOWS_H
#define WINSEEK_FUZZ_LISTED_WINDOWS_H

#include <stdint.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include "platform/compositors/window_list.h"
#include "platform/source_windows.h"
#include "platform/utf8_cut.h"

inline void
checkListedWindows(const std::vector<ListedWindow> &windows)
{
	std::set<std::string> ids;
	size_t withoutId = 0;
	for (const ListedWindow &w : windows) {
		if (!worthListing(w) || w.title.size() > size_t(keptTitleBytes))
			abort();
		if (w.id.empty())
			withoutId++;
		else
			ids.insert(w.id);
	}
	keepCompositorWindows(windows);
	if (compositorWindows.count() != ids.size() + withoutId)
		abort();
	for (size_t i = 0; i < compositorWindows.count(); i++) {
		char title[titleBytes + 1];
		int length = compositorWindows.text(i, title, sizeof title);
		if (!isUtf8(title, size_t(length)))
			abort();
	}
}

// Two replies in one input, split at its first NUL.
inline void
twoReplies(const uint8_t *data, size_t size, std::string *first,
    std::string *second)
{
	std::string input(reinterpret_cast<const char *>(data), size);
	size_t split = input.find('\0');
	*first = input.substr(0, split);
	*second = split == std::string::npos ? "" : input.substr(split + 1);
}

#endif
