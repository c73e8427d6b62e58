#include "platform/x11/x11_text.h"

#include <string.h>

#include <string>

#include "platform/utf8_cut.h"
#include "platform/x11/x11_compound_text.h"

size_t
titleToUtf8(TitleEncoding encoding, const char *text, size_t length,
    char *out, size_t outSize)
{
	if (outSize == 0)
		return 0;
	const char *nul = static_cast<const char *>(memchr(text, '\0', length));
	if (nul != NULL)
		length = size_t(nul - text);

	// Decode a few bytes past the limit, so that the cut can tell whether
	// the character at the limit is whole.
	size_t limit = outSize - 1;
	char decoded[256 + 4];
	const char *utf8 = text;
	if (encoding != utf8Title) {
		Utf8Output o = {decoded, sizeof decoded, 0, false};
		if (limit + 4 < o.capacity)
			o.capacity = limit + 4;
		const unsigned char *bytes =
		    reinterpret_cast<const unsigned char *>(text);
		if (encoding == latin1Title) {
			for (size_t i = 0; i < length && !o.full; i++)
				putLatin1(&o, bytes[i]);
		} else {
			decodeCompoundText(bytes, length, &o);
		}
		utf8 = decoded;
		length = o.length;
		if (limit > sizeof decoded - 4)
			limit = sizeof decoded - 4;
	}
	// As any source's title that is not UTF-8 (a UTF-8 property's stray
	// bytes, a compound text's UTF-8 segment): each stray byte U+FFFD, so
	// that none reaches a terminal as it came. Each output byte stands
	// for at most one input byte, so the first limit + 4 hold all that is
	// kept.
	std::string repaired;
	if (!isUtf8(utf8, length)) {
		repaired = repairedUtf8(utf8, length < limit + 4 ? length : limit + 4);
		utf8 = repaired.data();
		length = repaired.size();
	}
	size_t kept = utf8Cut(utf8, length, limit);
	memcpy(out, utf8, kept);
	out[kept] = '\0';
	return kept;
}
