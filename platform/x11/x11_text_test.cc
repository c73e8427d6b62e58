/*
 * Runs titleToUtf8 over a table of title properties and compares the bytes it writes with the
 * UTF-8 expected. Each row gives an encoding, the raw property bytes, a buffer size and the
 * result, and one loop puts them all through the same checks. The rows cover UTF-8, Latin-1 and
 * compound text input, with stray bytes, cut sequences and very small buffers among them. A new
 * case needs only a new row, as the loop knows nothing of any single one.
 */
#include "platform/x11/x11_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TextCase {
	TitleEncoding encoding;
	// A std::string, not a char pointer, so that a property can hold a NUL; such a row must give
	// its length, as the one with "ab\0cd" and 5 does.
	std::string property;
	// Counts the terminator: 49 leaves room for 48 bytes of title, and 1 for none.
	size_t outSize;
	// Without the terminator; its size is also the length the call must return.
	std::string title;
	const char *reason;
};

// This and euro16 must stay above textCases: objects of one source file are initialized in the
// order they are defined, and the table copies from both.
const std::string ascii60(60, 'a');
const std::string euro16 = [] {
	std::string s;
	// Seventeen characters of three bytes make 51, so a limit of 48 has something to cut: 16 whole
	// ones remain. With an "a" in front, 15 fit, since 1 + 45 is 46 and one more would end at 49.
	for (int i = 0; i < 17; i++)
		s += "\xe2\x82\xac";
	return s;
}();

// Some literals are split, as in "\x9b" "2J", because a hex escape takes in every hex digit after
// it: unsplit, the 2 would become part of the escape.
const TextCase textCases[] = {
	{utf8Title, "Report Viewer", 49, "Report Viewer", "plain ASCII"},
	{utf8Title, ascii60, 49, ascii60.substr(0, 48), "ASCII is cut at 48 bytes"},
	{utf8Title, euro16, 49, euro16.substr(0, 48), "three-byte characters fit 48 exactly"},
	{utf8Title, "a" + euro16, 49, ("a" + euro16).substr(0, 46),
	    "never half a character"},
	{utf8Title, std::string("ab\0cd", 5), 49, "ab", "a NUL ends the title"},
	{utf8Title, "\xff\xfe bad", 49, "\xef\xbf\xbd\xef\xbf\xbd bad",
	    "a byte of no character is U+FFFD, as in every source"},
	{utf8Title, "\x9b" "2J\x9b" "31m", 49, "\xef\xbf\xbd" "2J\xef\xbf\xbd" "31m",
	    "raw C1 bytes, which an 8-bit terminal obeys, are no characters"},
	{utf8Title, std::string(47, 'x') + "\xff", 49, std::string(47, 'x'),
	    "a repaired byte that does not fit is cut whole"},
	{utf8Title, std::string(60, '\xff'), 49, [] {
		std::string s;
		// Each stray byte grows to three, so 48 / 3 = 16 marks fit, though 60 bytes came in.
		for (int i = 0; i < 16; i++)
			s += "\xef\xbf\xbd";
		return s;
	}(), "a title of stray bytes fills the 48 bytes with whole U+FFFDs"},
	{utf8Title, "line\nbreak", 49, "line\nbreak", "control bytes are kept"},
	{utf8Title, "", 49, "", "empty"},
	{latin1Title, "Caf\xe9", 49, "Caf\xc3\xa9", "Latin-1 becomes UTF-8"},
	{latin1Title, std::string(47, 'x') + "\xe9", 49, std::string(47, 'x'),
	    "a two-byte character that does not fit is left out"},
	{latin1Title, std::string(30, '\xe9'), 49, [] {
		std::string s;
		// Thirty characters would take 60 bytes in UTF-8; 48 / 2 = 24 of them fit.
		for (int i = 0; i < 24; i++)
			s += "\xc3\xa9";
		return s;
	}(), "Latin-1 cut after conversion"},
	{compoundTextTitle, "plain", 49, "plain", "compound text starts in ASCII"},
	{compoundTextTitle, "Caf\xe9", 49, "Caf\xc3\xa9", "and Latin-1 on the right"},
	{compoundTextTitle, "a\x1b%G\xe2\x82\xac\x1b%@b", 49, "a\xe2\x82\xac" "b",
	    "UTF-8 segments"},
	{compoundTextTitle, "a\x1b$(B\x30\x21\x1b(Bz", 49, "a\xe4\xba\x9c" "z",
	    "JIS X 0208 on the left"},
	{compoundTextTitle, "\x1b$)B\xb0\xa1 \xb0\xa1", 49,
	    "\xe4\xba\x9c \xe4\xba\x9c", "JIS X 0208 on the right, a space between"},
	{compoundTextTitle, "\x1b$(D\x30\x21\x1b$)D\xb0\xa1", 49,
	    "\xe4\xb8\x82\xe4\xb8\x82", "JIS X 0212 on both halves"},
	{compoundTextTitle, "\x1b(J\x5c\x1b)I\xb1\x1b(I\x31", 49,
	    "\xc2\xa5\xef\xbd\xb1\xef\xbd\xb1", "JIS X 0201: Roman, and Katakana on both halves"},
	{compoundTextTitle, "\x1b$)A\xb0\xa1\x1b$(A\x30\x21", 49,
	    "\xe5\x95\x8a\xe5\x95\x8a", "GB 2312 on both halves"},
	{compoundTextTitle, "\x1b$)C\xb0\xa1\x1b$(C\x30\x21", 49,
	    "\xea\xb0\x80\xea\xb0\x80", "KS C 5601 on both halves"},
	{compoundTextTitle, "\x1b-L\xbf\xe0\xd8\xd2\xd5\xe2", 49,
	    "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "ISO 8859-5, Cyrillic"},
	{compoundTextTitle, "Xmessage \x1b-F\xd9mega", 49, "Xmessage \xce\xa9mega",
	    "ISO 8859-7, Greek, amid ASCII"},
	{compoundTextTitle, "\x1b-H\xf9\xec\xe5\xed", 49,
	    "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "ISO 8859-8, Hebrew"},
	{compoundTextTitle, "\x1b-f\xaa\x1b-_\xa1", 49, "\xc8\x98\xe1\xb8\x82",
	    "ISO 8859-16 and 8859-14"},
	{compoundTextTitle, "\x1b%/2\x80\x89" "big5-0\x02\xa4\xa4", 49,
	    "\xe4\xb8\xad", "an extended segment in Big5"},
	{compoundTextTitle, "a\x1b%/2\x80\x89" "nosuch\x02\xa4\xa4z", 49,
	    "a\xef\xbf\xbd" "z", "an encoding nobody knows: one mark a character"},
	{compoundTextTitle, "\x1b%/1\x80\x87../x/\x02\xa4", 49, "\xef\xbf\xbd",
	    "an encoding named like a path is not looked for"},
	{compoundTextTitle, "\x1b%/2\x81", 49, "\xef\xbf\xbd",
	    "an extended segment cut in its length"},
	{compoundTextTitle, "\x1b$)B\xb0\xa1\xb0", 49, "\xe4\xba\x9c\xef\xbf\xbd",
	    "a two-byte character cut short"},
	{compoundTextTitle, "\x1b$)Z\xb0\xa1\xb0\xa1!", 49, "\xef\xbf\xbd\xef\xbf\xbd!",
	    "a set X does not register: one mark a character"},
	{compoundTextTitle, "\x1b$)C\xff\xff\xb0\xa1", 49, "\xef\xbf\xbd\xea\xb0\x80",
	    "a character the set does not hold"},
	{compoundTextTitle, "a\x9b" "1]b\x9b]", 49, "ab", "direction marks are not text"},
	{compoundTextTitle, "\x1b)B\xb0k", 49, "0k", "ASCII on the right half"},
	{compoundTextTitle, "x\x1b-F\xe1\x1b-A\xe1", 49, "x\xce\xb1\xc3\xa1",
	    "the right half follows its designation"},
	{compoundTextTitle, "tail\x1b", 49, "tail", "a cut escape"},
	{compoundTextTitle, "\x1b%G" + euro16, 49, euro16.substr(0, 48),
	    "UTF-8 segments are cut on a character boundary"},
	{utf8Title, "abcdef", 4, "abc", "a small buffer"},
	{utf8Title, "abcdef", 1, "", "a buffer with room for the terminator only"},
	{latin1Title, "\xac", 2, "", "a character wider than the whole buffer"},
	{utf8Title, "\xe2\x82\xac", 3, "", "likewise in UTF-8"},
};

TEST(X11Text, TitlesByTable)
{
	for (const TextCase &c : textCases) {
		// Names the row in a failure's message; the EXPECT checks below do not stop the loop, so
		// later rows still run.
		SCOPED_TRACE(c.reason);
		char out[64];
		// Filled with a byte other than zero, so that the terminator found below must have been
		// written by the call and not left there from before.
		memset(out, 'Z', sizeof out);
		size_t length = titleToUtf8(c.encoding, c.property.data(),
		    c.property.size(), out, c.outSize);
		// Built from the returned length, not up to the first NUL, so a wrong count fails even
		// where the text is right.
		EXPECT_EQ(std::string(out, length), c.title);
		EXPECT_EQ(out[length], '\0');
		// Strictly less, as the terminator at out[length] must lie within outSize too.
		EXPECT_LT(length, c.outSize);
	}
}

}
