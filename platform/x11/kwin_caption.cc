#include "platform/x11/kwin_caption.h"

#include <stdint.h>

#include "platform/utf8_cut.h"

namespace {

struct CodeRange {
	uint32_t first, last;
};

#include "platform/x11/qt_characters.inc"

template <size_t n>
bool
within(const CodeRange (&ranges)[n], uint32_t c)
{
	size_t low = 0, high = n;
	while (low < high) {
		size_t middle = low + (high - low) / 2;
		if (ranges[middle].last < c)
			low = middle + 1;
		else
			high = middle;
	}
	return low < n && ranges[low].first <= c;
}

// The character at i: how many bytes it takes, and what Qt makes of it.
struct Character {
	size_t bytes;
	bool space, printable;
};

Character
characterAt(const std::string &s, size_t i)
{
	unsigned char byte = s[i];
	if (byte < 0x80)
		return {1, byte == ' ' || (byte >= '\t' && byte <= '\r'),
		    byte >= 0x20 && byte != 0x7f};
	uint32_t c;
	size_t n = utf8Character(s.data() + i, s.size() - i, &c);
	if (n == 0)
		return {1, false, true};
	return {n, isQtSpace(c), isQtPrintable(c)};
}

}

bool
isQtSpace(uint32_t c)
{
	return within(qtSpaces, c);
}

bool
isQtPrintable(uint32_t c)
{
	return !within(qtUnprintable, c);
}

// Whether the title is as KWin shows it already, as most are: printable
// ASCII, single spaces between words.
static bool
shownAsItIs(const std::string &title)
{
	size_t n = title.size();
	if (n > 0 && (title[0] == ' ' || title[n - 1] == ' '))
		return false;
	for (size_t i = 0; i < n; i++) {
		unsigned char c = title[i];
		if (c < 0x20 || c >= 0x7f || (c == ' ' && title[i + 1] == ' '))
			return false;
	}
	return true;
}

std::string
asKWinShowsIt(const std::string &title)
{
	if (shownAsItIs(title))
		return title;
	std::string simplified;
	simplified.reserve(title.size());
	bool space = false;
	for (size_t i = 0; i < title.size();) {
		Character c = characterAt(title, i);
		if (c.space) {
			space = !simplified.empty();
		} else {
			if (space)
				simplified += ' ';
			space = false;
			simplified.append(title, i, c.bytes);
		}
		i += c.bytes;
	}
	std::string shown;
	shown.reserve(simplified.size());
	for (size_t i = 0; i < simplified.size();) {
		Character c = characterAt(simplified, i);
		if (c.printable)
			shown.append(simplified, i, c.bytes);
		i += c.bytes;
	}
	return shown;
}
