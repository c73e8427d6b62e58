#include "platform/x11/x11_compound_text.h"

#include <errno.h>
#include <iconv.h>
#include <string.h>

#include <algorithm>
#include <string>

static const char replacementMark[] = "\xef\xbf\xbd";

void
putBytes(Utf8Output *o, const char *bytes, size_t count)
{
	if (o->full)
		return;
	if (o->length + count > o->capacity) {
		o->full = true;
		return;
	}
	memcpy(o->bytes + o->length, bytes, count);
	o->length += count;
}

void
putLatin1(Utf8Output *o, unsigned char byte)
{
	if (byte < 0x80) {
		char c = char(byte);
		putBytes(o, &c, 1);
	} else {
		char pair[2] = {char(0xc0 | byte >> 6), char(0x80 | (byte & 0x3f))};
		putBytes(o, pair, 2);
	}
}

static void
putMarks(Utf8Output *o, size_t count)
{
	for (size_t i = 0; i < count; i++)
		putBytes(o, replacementMark, sizeof replacementMark - 1);
}

namespace {

enum CharsetKind { asciiSet, latin1RightSet, convertedSet, unknownSet };
// How the converter wants the bytes: as they came, or moved to the half
// its encoding keeps them in.
enum ByteForm { asIs, leftForm, rightForm };

struct Charset {
	CharsetKind kind;
	const char *encoding;	// the converter's name for it
	unsigned char prefix;	// the single shift EUC puts first, or 0
	unsigned char width;	// bytes to a character; 0 where they vary
	ByteForm form;
};

const Charset ascii = {asciiSet, NULL, 0, 1, asIs};
const Charset latin1Right = {latin1RightSet, NULL, 0, 1, asIs};

Charset
unknown(unsigned char width)
{
	return {unknownSet, NULL, 0, width, asIs};
}

// The sets of 94 characters X registers, by the final byte of the escape
// that designates them.
Charset
single94(unsigned char final)
{
	switch (final) {
	case 'B':
		return ascii;
	case 'J':	// JIS X 0201, Roman half
		return {convertedSet, "JIS_C6220-1969-RO", 0, 1, leftForm};
	case 'I':	// JIS X 0201, Katakana half
		return {convertedSet, "EUC-JP", 0x8e, 1, rightForm};
	}
	return unknown(1);
}

Charset
double94(unsigned char final)
{
	switch (final) {
	case 'A':
		return {convertedSet, "EUC-CN", 0, 2, rightForm};	// GB 2312
	case 'B':
		return {convertedSet, "EUC-JP", 0, 2, rightForm};	// JIS X 0208
	case 'C':
		return {convertedSet, "EUC-KR", 0, 2, rightForm};	// KS C 5601
	case 'D':
		return {convertedSet, "EUC-JP", 0x8f, 2, rightForm};	// JIS X 0212
	}
	return unknown(2);
}

// The right halves of ISO 8859, parts 1 to 16 (there is no part 12).
Charset
single96(unsigned char final)
{
	static const struct {
		unsigned char final;
		const char *encoding;
	} parts[] = {
		{'B', "ISO-8859-2"}, {'C', "ISO-8859-3"}, {'D', "ISO-8859-4"},
		{'L', "ISO-8859-5"}, {'G', "ISO-8859-6"}, {'F', "ISO-8859-7"},
		{'H', "ISO-8859-8"}, {'M', "ISO-8859-9"}, {'V', "ISO-8859-10"},
		{'T', "ISO-8859-11"}, {'Y', "ISO-8859-13"}, {'_', "ISO-8859-14"},
		{'b', "ISO-8859-15"}, {'f', "ISO-8859-16"},
	};
	if (final == 'A')
		return latin1Right;
	for (const auto &part : parts) {
		if (part.final == final)
			return {convertedSet, part.encoding, 0, 1, rightForm};
	}
	return unknown(1);
}

// Opening a converter loads its tables, so each is opened once a run.
iconv_t
converterFor(const char *encoding)
{
	static struct {
		const char *encoding;
		iconv_t converter;
	} opened[32];	// more than there are sets
	static size_t openedCount;
	for (size_t i = 0; i < openedCount; i++) {
		if (opened[i].encoding == encoding)
			return opened[i].converter;
	}
	iconv_t converter = iconv_open("UTF-8", encoding);
	if (openedCount < sizeof opened / sizeof opened[0])
		opened[openedCount++] = {encoding, converter};
	return converter;
}

bool
usable(iconv_t converter)
{
	return converter != iconv_t(-1);
}

// Converts whole characters of set and marks those the converter refuses.
void
convert(iconv_t converter, const Charset &set, const unsigned char *run,
    size_t count, Utf8Output *o)
{
	size_t width = std::max<size_t>(set.width, 1);
	size_t stride = width + (set.prefix != 0);
	std::string input;
	input.reserve(count / width * stride);
	for (size_t i = 0; i + width <= count; i += width) {
		if (set.prefix != 0)
			input += char(set.prefix);
		for (size_t j = i; j < i + width; j++) {
			unsigned char byte = run[j];
			if (set.form == rightForm)
				byte |= 0x80;
			else if (set.form == leftForm)
				byte &= 0x7f;
			input += char(byte);
		}
	}

	iconv(converter, NULL, NULL, NULL, NULL);
	size_t done = 0;
	while (done < input.size() && !o->full) {
		char *in = &input[done];
		size_t inLeft = input.size() - done;
		char *out = o->bytes + o->length;
		size_t outLeft = o->capacity - o->length;
		size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
		o->length = size_t(out - o->bytes);
		done = input.size() - inLeft;
		if (result != size_t(-1))
			break;
		if (errno == E2BIG) {
			o->full = true;
			break;
		}
		putMarks(o, 1);
		done = (done / stride + 1) * stride;
	}
	if (count % width != 0)
		putMarks(o, 1);
}

void
decodeRun(const Charset &set, const unsigned char *run, size_t count,
    Utf8Output *o)
{
	switch (set.kind) {
	case asciiSet:
		// ASCII may be designated to the right half too, as its bytes
		// with the high bit set.
		for (size_t i = 0; i < count; i++) {
			char c = char(run[i] & 0x7f);
			putBytes(o, &c, 1);
		}
		return;
	case latin1RightSet:
		for (size_t i = 0; i < count; i++)
			putLatin1(o, run[i] | 0x80);
		return;
	case convertedSet:
		if (usable(converterFor(set.encoding))) {
			convert(converterFor(set.encoding), set, run, count, o);
			return;
		}
		break;
	case unknownSet:
		break;
	}
	size_t width = std::max<size_t>(set.width, 1);
	putMarks(o, (count + width - 1) / width);
}

// An extended segment names its encoding the way X names a font's
// (big5-0); the converter may know it with or without that last part.
// Only a plain name is handed on.
iconv_t
openNamedEncoding(const unsigned char *name, size_t length)
{
	if (length == 0 || length > 40)
		return iconv_t(-1);
	for (size_t i = 0; i < length; i++) {
		unsigned char c = name[i];
		bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
		    (c >= '0' && c <= '9') || (c != 0 && strchr("-_.+", c) != NULL);
		if (!plain)
			return iconv_t(-1);
	}
	std::string encoding(reinterpret_cast<const char *>(name), length);
	iconv_t converter = iconv_open("UTF-8", encoding.c_str());
	if (!usable(converter) && encoding.size() > 2 &&
	    encoding.compare(encoding.size() - 2, 2, "-0") == 0) {
		encoding.resize(encoding.size() - 2);
		converter = iconv_open("UTF-8", encoding.c_str());
	}
	return converter;
}

// ESC % / F M L, then the encoding's name and STX, then its text: M and L
// give the length of name and text together, seven bits each.
size_t
takeExtendedSegment(const unsigned char *text, size_t length, size_t at,
    unsigned char width, Utf8Output *o)
{
	if (at + 2 > length || text[at] < 0x80 || text[at + 1] < 0x80) {
		putMarks(o, 1);
		return length;
	}
	size_t size = size_t(text[at] - 0x80) * 0x80 + (text[at + 1] - 0x80);
	size_t begin = at + 2;
	size_t end = std::min(length, begin + size);
	const unsigned char *stx = static_cast<const unsigned char *>(
	    memchr(text + begin, 0x02, end - begin));
	if (stx == NULL) {
		putMarks(o, end > begin);
		return end;
	}
	const unsigned char *data = stx + 1;
	size_t count = size_t(text + end - data);
	Charset set = {convertedSet, NULL, 0, width, asIs};
	iconv_t converter = openNamedEncoding(text + begin, size_t(stx - text - begin));
	if (usable(converter)) {
		convert(converter, set, data, count, o);
		iconv_close(converter);
	} else {
		set.kind = unknownSet;
		decodeRun(set, data, count, o);
	}
	return end;
}

struct Designations {
	Charset left, right;
	bool inUtf8;
};

// Takes the escape sequence at text[at]; returns where the text goes on.
size_t
takeEscape(const unsigned char *text, size_t length, size_t at,
    Designations *d, Utf8Output *o)
{
	size_t end = at + 1;
	while (end < length && text[end] >= 0x20 && text[end] <= 0x2f)
		end++;
	if (end >= length)
		return length;
	std::string intermediates(reinterpret_cast<const char *>(text + at + 1),
	    end - at - 1);
	unsigned char final = text[end];
	if (intermediates == "%/") {
		if (final >= '0' && final <= '4')
			return takeExtendedSegment(text, length, end + 1,
			    (unsigned char)(final - '0'), o);
	} else if (intermediates == "%") {
		d->inUtf8 = final == 'G';
	} else if (intermediates == "(") {
		d->left = single94(final);
	} else if (intermediates == ")") {
		d->right = single94(final);
	} else if (intermediates == "-") {
		d->right = single96(final);
	} else if (intermediates == "$(" || intermediates == "$") {
		d->left = double94(final);
	} else if (intermediates == "$)") {
		d->right = double94(final);
	}
	return end + 1;
}

bool
inLeftHalf(unsigned char byte)
{
	return byte >= 0x21 && byte <= 0x7e;
}

bool
inRightHalf(unsigned char byte)
{
	return byte >= 0xa0;
}

}

void
decodeCompoundText(const unsigned char *text, size_t length, Utf8Output *o)
{
	Designations d = {ascii, latin1Right, false};
	for (size_t i = 0; i < length && !o->full;) {
		unsigned char byte = text[i];
		if (byte == 0x1b) {
			i = takeEscape(text, length, i, &d, o);
		} else if (d.inUtf8) {
			const unsigned char *escape = static_cast<const unsigned char *>(
			    memchr(text + i, 0x1b, length - i));
			size_t end = escape != NULL ? size_t(escape - text) : length;
			putBytes(o, reinterpret_cast<const char *>(text + i), end - i);
			i = end;
		} else if (byte == 0x9b) {
			// CSI ... ]: which way the text runs, nothing to show.
			for (i++; i < length && (text[i] < 0x40 || text[i] > 0x7e); i++)
				continue;
			i++;
		} else if (inLeftHalf(byte) || inRightHalf(byte)) {
			bool (*sameHalf)(unsigned char) =
			    inLeftHalf(byte) ? inLeftHalf : inRightHalf;
			size_t end = i + 1;
			while (end < length && sameHalf(text[end]))
				end++;
			decodeRun(sameHalf == inLeftHalf ? d.left : d.right, text + i,
			    end - i, o);
			i = end;
		} else {
			// Space, tab, newline and the other C0 bytes stand for
			// themselves; C1 bytes are not text.
			if (byte < 0x80)
				putLatin1(o, byte);
			i++;
		}
	}
}
