/*
 * Runs titleToUtf8 over a table of raw title properties in the three encodings and checks the
 * UTF-8 text, its length and its terminator. Most rows use a 49-byte buffer, which leaves 48 bytes
 * for text; the last ones shrink the buffer until a character, or any text, no longer fits.
 */
#include "platform/x11_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The property is a std::string so that it can hold a NUL. outSize counts the terminator and must
// not exceed the 64 bytes of the test's buffer.
struct TextCase {
	TitleEncoding encoding;
	std::string property;
	size_t outSize;
	std::string title;
	const char *reason;
};

const std::string ascii60(60, 'a');
// Seventeen characters of three bytes, 51 in all, so the last is cut at 48. With an "a" in front
// only fifteen fit: 1 + 45 = 46.
const std::string euro16 = [] {
	std::string s;
	for (int i = 0; i < 17; i++)
		s += "\xe2\x82\xac";
	return s;
}();

// Must stay below the two strings above, which are built first and used here.
const TextCase textCases[] = {
	{utf8Title, "Report Viewer", 49, "Report Viewer", "plain ASCII"},
	{utf8Title, ascii60, 49, ascii60.substr(0, 48), "ASCII is cut at 48 bytes"},
	{utf8Title, euro16, 49, euro16.substr(0, 48), "three-byte characters fit 48 exactly"},
	{utf8Title, "a" + euro16, 49, ("a" + euro16).substr(0, 46),
	    "never half a character"},
	{utf8Title, std::string("ab\0cd", 5), 49, "ab", "a NUL ends the title"},
	{utf8Title, "\xff\xfe bad", 49, "\xff\xfe bad", "invalid UTF-8 passes as it is"},
	{utf8Title, "line\nbreak", 49, "line\nbreak", "control bytes are kept"},
	{utf8Title, "", 49, "", "empty"},
	{latin1Title, "Caf\xe9", 49, "Caf\xc3\xa9", "Latin-1 becomes UTF-8"},
	{latin1Title, std::string(47, 'x') + "\xe9", 49, std::string(47, 'x'),
	    "a two-byte character that does not fit is left out"},
	{latin1Title, std::string(30, '\xe9'), 49, [] {
		// 24 of the 30 characters fit, at two bytes each.
		std::string s;
		for (int i = 0; i < 24; i++)
			s += "\xc3\xa9";
		return s;
	}(), "Latin-1 cut after conversion"},
	{compoundTextTitle, "plain", 49, "plain", "compound text starts in ASCII"},
	{compoundTextTitle, "Caf\xe9", 49, "Caf\xc3\xa9", "and Latin-1 on the right"},
	{compoundTextTitle, "a\x1b%G\xe2\x82\xac\x1b%@b", 49, "a\xe2\x82\xac" "b",
	    "UTF-8 segments"},
	{compoundTextTitle, "a\x1b$(B\x30\x21\x1b(Bz", 49, "az",
	    "other charsets are left out"},
	{compoundTextTitle, "x\x1b-F\xe1\x1b-A\xe1", 49, "x\xc3\xa1",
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
		SCOPED_TRACE(c.reason);
		char out[64];
		// Filled beforehand, so a terminator that was not written shows up as a Z.
		memset(out, 'Z', sizeof out);
		size_t length = titleToUtf8(c.encoding, c.property.data(),
		    c.property.size(), out, c.outSize);
		EXPECT_EQ(std::string(out, length), c.title);
		EXPECT_EQ(out[length], '\0');
		EXPECT_LT(length, c.outSize);
	}
}

}
