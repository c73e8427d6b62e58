// Titles are UTF-8 on Linux, whatever the source, and are cut where a
// character ends.
#ifndef WINSEEK_PLATFORM_UTF8_CUT_H
#define WINSEEK_PLATFORM_UTF8_CUT_H

#include <stddef.h>

// The longest leading part of text, at most limit bytes, that does not end
// inside a UTF-8 character.
size_t utf8Cut(const char *text, size_t length, size_t limit);

// Copies as much of a title as fits maxCount bytes with its terminator,
// cut as utf8Cut cuts, as GetWindowTextA copies; maxCount is above 0.
// Returns the bytes copied.
int copyTitle(const char *title, size_t length, char *out, int maxCount);

#endif
