// For the readers' tests: a list as "pid title" lines, top first.
#ifndef WINSEEK_PLATFORM_COMPOSITORS_WINDOW_LINES_H
#define WINSEEK_PLATFORM_COMPOSITORS_WINDOW_LINES_H

#include <string>
#include <vector>

#include "platform/compositors/window_list.h"

inline std::string
lines(const std::vector<ListedWindow> &windows)
{
	std::string text;
	for (const ListedWindow &w : windows)
		text += std::to_string(w.processId) + " " + w.title + "\n";
	return text;
}

#endif
