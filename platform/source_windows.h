// On Linux one source shows the desktop for the whole run, chosen at start
// (desktop_source.h): the X display, read as the walk goes, or the list a
// compositor gave of its windows. The walk asks it by position in the
// stacking order, top first; linux_windows.cc turns positions into handles.
#ifndef WINSEEK_PLATFORM_SOURCE_WINDOWS_H
#define WINSEEK_PLATFORM_SOURCE_WINDOWS_H

#include <stddef.h>

#include "platform/source_failure.h"
#include "platform/window_manager.h"

// A position is below the count; a count for text is above 0. A source
// that fails shows no more, and failure says why; it fails in count or
// text alone, as the owner is read with the title.
struct SourceWindows {
	size_t (*count)();	// reads the desktop the first time
	int (*text)(size_t position, LPSTR text, int maxCount);
	DWORD (*owner)(size_t position, LPDWORD processId);
	const SourceFailure &(*failure)();
};

extern const SourceWindows x11Windows;
extern const SourceWindows compositorWindows;

#endif
