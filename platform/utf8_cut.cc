#include "platform/utf8_cut.h"

#include <string.h>

static bool
isContinuation(unsigned char byte)
{
	return (byte & 0xc0) == 0x80;
}

size_t
utf8Cut(const char *text, size_t length, size_t limit)
{
	if (length <= limit)
		return length;
	// Back over at most three continuation bytes to the start of the
	// character that straddles the limit. Longer runs are not UTF-8 at
	// all and are cut where they fall.
	for (size_t back = 0; back <= 3 && back <= limit; back++) {
		size_t cut = limit - back;
		if (cut == 0 || !isContinuation(text[cut]))
			return cut;
	}
	return limit;
}

// The length of the UTF-8 character at text, or 0 where none starts there.
static size_t
characterLength(const unsigned char *text, size_t length)
{
	unsigned char c = text[0];
	size_t n;
	unsigned char low = 0x80, high = 0xbf;	// the second byte's range
	if (c < 0x80)
		return 1;
	else if (c >= 0xc2 && c <= 0xdf)
		n = 2;
	else if (c >= 0xe0 && c <= 0xef)
		n = 3;
	else if (c >= 0xf0 && c <= 0xf4)
		n = 4;
	else
		return 0;
	if (c == 0xe0)
		low = 0xa0;		// overlong
	else if (c == 0xed)
		high = 0x9f;		// UTF-16 surrogates
	else if (c == 0xf0)
		low = 0x90;		// overlong
	else if (c == 0xf4)
		high = 0x8f;		// past U+10FFFF
	if (length < n || text[1] < low || text[1] > high)
		return 0;
	for (size_t i = 2; i < n; i++) {
		if (!isContinuation(text[i]))
			return 0;
	}
	return n;
}

size_t
utf8Character(const char *text, size_t length, uint32_t *codePoint)
{
	const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
	size_t n = characterLength(bytes, length);
	static const unsigned char firstBits[5] = {0, 0x7f, 0x1f, 0x0f, 0x07};
	uint32_t c = n > 0 ? bytes[0] & firstBits[n] : 0;
	for (size_t i = 1; i < n; i++)
		c = c << 6 | (bytes[i] & 0x3f);
	*codePoint = c;
	return n;
}

bool
isUtf8(const char *text, size_t length)
{
	const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
	for (size_t i = 0, n; i < length; i += n) {
		n = characterLength(bytes + i, length - i);
		if (n == 0)
			return false;
	}
	return true;
}

std::string
repairedUtf8(const char *text, size_t length)
{
	const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
	std::string repaired;
	for (size_t i = 0; i < length;) {
		size_t n = characterLength(bytes + i, length - i);
		if (n == 0) {
			repaired += "\xef\xbf\xbd";
			i++;
		} else {
			repaired.append(text + i, n);
			i += n;
		}
	}
	return repaired;
}

int
copyTitle(const char *title, size_t length, char *out, int maxCount)
{
	size_t kept = utf8Cut(title, length, size_t(maxCount - 1));
	memcpy(out, title, kept);
	out[kept] = '\0';
	return int(kept);
}
