// For the readers' tests: a list as "pid title" lines, top first; a window
// that names an X11 window says so after its title: "(X11 window N)".
#ifndef WINSEEK_TESTS_WINDOW_LINES_H
#define WINSEEK_TESTS_WINDOW_LINES_H

#include <string>
#include <vector>

#include "platform/compositors/window_list.h"

inline std::string
lines(const std::vector<ListedWindow> &windows)
{
	std::string text;
	for (const ListedWindow &w : windows)
		text += std::to_string(w.processId) + " " + w.title +
		    (w.x11Window != 0 ? "(X11 window " + std::to_string(w.x11Window) +
		    ")" : "") + "\n";
	return text;
}

#endif
