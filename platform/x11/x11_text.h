// Window titles on X11 come as UTF-8, Latin-1 or ISO 2022 compound text.
// winseek writes UTF-8, the narrow character set of a Linux desktop.
#ifndef WINSEEK_PLATFORM_X11_TEXT_H
#define WINSEEK_PLATFORM_X11_TEXT_H

#include <stddef.h>

#include "platform/utf8_cut.h"

enum TitleEncoding { utf8Title, latin1Title, compoundTextTitle };

// Converts a title property to UTF-8 in out, never more than outSize - 1
// bytes and never part of a character, and terminates it. A NUL ends the
// title. Returns the number of bytes written before the terminator.
size_t titleToUtf8(TitleEncoding encoding, const char *text, size_t length,
    char *out, size_t outSize);

#endif
