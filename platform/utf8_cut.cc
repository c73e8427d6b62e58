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

int
copyTitle(const char *title, size_t length, char *out, int maxCount)
{
	size_t kept = utf8Cut(title, length, size_t(maxCount - 1));
	memcpy(out, title, kept);
	out[kept] = '\0';
	return int(kept);
}
