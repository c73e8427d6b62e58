#include "platform/x11_text.h"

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

namespace {

struct Output {
	char *out;
	size_t capacity;
	size_t length;
	bool full;
};

void
put(Output *o, const char *bytes, size_t count)
{
	if (o->full)
		return;
	if (o->length + count > o->capacity) {
		o->full = true;
		return;
	}
	memcpy(o->out + o->length, bytes, count);
	o->length += count;
}

void
putLatin1(Output *o, unsigned char byte)
{
	if (byte < 0x80) {
		char c = char(byte);
		put(o, &c, 1);
	} else {
		char pair[2] = {char(0xc0 | byte >> 6), char(0x80 | (byte & 0x3f))};
		put(o, pair, 2);
	}
}

enum Charset { ascii, latin1High, utf8Segment, unknownCharset };

// Compound text as ICCCM profiles it: ASCII on the left half and Latin-1
// on the right until an escape designates something else, and UTF-8 in
// ESC % G ... ESC % @ segments. Text in other charsets is left out rather
// than shown as the wrong characters.
void
decodeCompoundText(const unsigned char *text, size_t length, Output *o)
{
	Charset left = ascii, right = latin1High;
	bool inUtf8 = false;

	for (size_t i = 0; i < length && !o->full;) {
		unsigned char byte = text[i];
		if (byte == 0x1b) {
			size_t end = i + 1;
			while (end < length && text[end] >= 0x20 && text[end] <= 0x2f)
				end++;
			if (end >= length)
				break;
			const unsigned char *seq = text + i + 1;
			size_t intermediates = end - i - 1;
			if (intermediates == 1 && seq[0] == '%')
				inUtf8 = seq[1] == 'G';
			else if (intermediates == 1 && seq[0] == '(')
				left = seq[1] == 'B' ? ascii : unknownCharset;
			else if (intermediates == 1 && (seq[0] == '-' || seq[0] == ')'))
				right = seq[0] == '-' && seq[1] == 'A' ? latin1High : unknownCharset;
			else if (intermediates >= 1 && seq[0] == '$')
				(seq[intermediates - 1] == '(' ? left : right) = unknownCharset;
			i = end + 1;
			continue;
		}
		if (inUtf8) {
			put(o, reinterpret_cast<const char *>(&byte), 1);
		} else if (byte < 0x80) {
			if (left == ascii || byte < 0x20 || byte == 0x7f)
				putLatin1(o, byte);
		} else if (byte >= 0xa0 && right == latin1High) {
			putLatin1(o, byte);
		}
		i++;
	}
}

}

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
		Output o = {decoded, sizeof decoded, 0, false};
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
	size_t kept = utf8Cut(utf8, length, limit);
	memcpy(out, utf8, kept);
	out[kept] = '\0';
	return kept;
}
