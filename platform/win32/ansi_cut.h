// Titles on Windows are bytes of the ANSI code page, which may be a
// two-byte one (932, 936, 949, 950) or UTF-8: a read cut at a byte count
// must not end inside a character.
#ifndef WINSEEK_PLATFORM_WIN32_ANSI_CUT_H
#define WINSEEK_PLATFORM_WIN32_ANSI_CUT_H

#include <windows.h>

#include <stddef.h>

// The longest leading part of text, at most limit bytes, that does not
// end inside a character of the code page. Lead bytes are counted from
// the start: a trail byte may have a lead byte's value.
size_t ansiCut(const char *text, size_t length, size_t limit, UINT codePage);

#endif
