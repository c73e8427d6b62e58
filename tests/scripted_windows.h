// An in-memory desktop for tests. It answers the four window-manager
// operations as user32 does, and logs every call so a test can check what
// was read and, above all, what was not.
#ifndef WINSEEK_TESTS_SCRIPTED_WINDOWS_H
#define WINSEEK_TESTS_SCRIPTED_WINDOWS_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "platform/window_manager.h"

struct ScriptedWindow {
	const char *title;	// null: the window has no title
	uint32_t processId;
	// Destroyed between its title read and its owner query: the owner
	// query fails and there is no next window to step to.
	bool vanishesAfterTitleRead;
};

// Top of the stacking order first. The windows must outlive the walk.
// seen says what they are of the desktop: all of it, a part, or what a
// source showed before it failed; utf8, whether their titles are UTF-8.
void scriptWindows(const ScriptedWindow *windows, size_t count,
    DesktopSeen seen = seenWhole, bool utf8 = true);

// One token per call since scriptWindows, windows counted from the top:
// "top", "text0", "owner0", "next0" ...
const std::string &scriptedCalls();

#endif
