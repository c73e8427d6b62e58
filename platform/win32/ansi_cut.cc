/*
 * Cuts with utf8Cut for UTF-8, otherwise by stepping over characters from the start.
 */
#include "platform/win32/ansi_cut.h"

#include "platform/utf8_cut.h"

size_t
ansiCut(const char *text, size_t length, size_t limit, UINT codePage)
{
	if (length <= limit)
		return length;
	if (codePage == CP_UTF8)
		return utf8Cut(text, length, limit);
	for (size_t i = 0; i < limit; i++) {
		// With limit 48, a lead byte at index 47 returns 47.
		if (!IsDBCSLeadByteEx(codePage, BYTE(text[i])))
			continue;
		// Its trail byte lies past the limit.
		if (i + 2 > limit)
			return i;
		i++;
	}
	return limit;
}
