// Titles are UTF-8 on Linux, whatever the source, and are cut where a
// character ends.
#ifndef WINSEEK_PLATFORM_UTF8_CUT_H
#define WINSEEK_PLATFORM_UTF8_CUT_H

#include <stddef.h>
#include <stdint.h>

#include <string>

// The longest leading part of text, at most limit bytes, that does not end
// inside a UTF-8 character.
size_t utf8Cut(const char *text, size_t length, size_t limit);

// Copies as much of a title as fits maxCount bytes with its terminator,
// cut as utf8Cut cuts, as GetWindowTextA copies; maxCount is above 0.
// Returns the bytes copied.
int copyTitle(const char *title, size_t length, char *out, int maxCount);

// The length of the UTF-8 character that starts text, its code point in
// codePoint; 0 where none starts there (length is above 0).
size_t utf8Character(const char *text, size_t length, uint32_t *codePoint);

// Whether text is UTF-8 throughout: no stray byte, no character cut short,
// written longer than it need be, or outside Unicode.
bool isUtf8(const char *text, size_t length);

// text with every byte that is not part of a UTF-8 character written as
// U+FFFD, as a character that cannot be decoded is shown.
std::string repairedUtf8(const char *text, size_t length);

#endif
