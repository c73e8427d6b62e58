// Compound text, ISO 2022 as the X Consortium profiles it for titles that
// Xt and Motif programs set: escape sequences switch the left (GL) and
// right (GR) halves between the character sets X registers, and extended
// segments carry text in an encoding they name.
#ifndef WINSEEK_PLATFORM_X11_COMPOUND_TEXT_H
#define WINSEEK_PLATFORM_X11_COMPOUND_TEXT_H

#include <stddef.h>

// UTF-8 written into a fixed buffer; full once a character did not fit,
// so nothing after a character left out is written either.
struct Utf8Output {
	char *bytes;
	size_t capacity;
	size_t length;
	bool full;
};

void putBytes(Utf8Output *o, const char *bytes, size_t count);
void putLatin1(Utf8Output *o, unsigned char byte);

// Decodes text to UTF-8. A character that cannot be decoded (a set with
// no converter, a sequence the set does not hold, or one cut short)
// becomes U+FFFD, one for each character, so no title is lost whole.
void decodeCompoundText(const unsigned char *text, size_t length,
    Utf8Output *o);

#endif
