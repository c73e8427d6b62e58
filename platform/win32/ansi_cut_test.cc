/*
 * Checks ansiCut at a limit of 48 bytes against a table of code pages and the byte count each text
 * must keep.
 */
#include "platform/win32/ansi_cut.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CutCase {
	UINT codePage;
	std::string text;
	size_t kept;
	const char *reason;
};

// One byte short of the limit, so a two-byte character appended to it straddles the cut.
const std::string ascii47(47, 'A');

// "B" is a literal of its own because it is a hex digit and would otherwise extend the escape
// before it.
const CutCase cutCases[] = {
	{932, ascii47 + "\x94\xaa" "B", 47,
	    "Shift JIS: byte 48 is the first of \xe5\x85\xab's two"},
	{932, ascii47.substr(1) + "\x94\xaa" "B", 48,
	    "the character ends at byte 48"},
	{932, ascii47 + "\xb1" "B", 48, "half-width katakana is one byte"},
	{932, std::string(50, '\x94'), 48,
	    "counted from the start: byte 48 is a trail byte of a lead's value"},
	{932, ascii47 + "\x94", 48, "a title that fits is never cut"},
	{936, ascii47 + "\xd6\xd0", 47, "GBK"},
	{949, ascii47 + "\xc7\xd1", 47, "Korean"},
	{950, ascii47 + "\xa4\xa4", 47, "Big5"},
	{1252, ascii47 + "\x94\xaa", 48, "code page 1252 has one byte a character"},
	{CP_UTF8, ascii47 + "\xc3\xa9", 47, "UTF-8, as on Linux"},
	{CP_UTF8, ascii47.substr(2) + "\xe2\x82\xac", 48, "a whole UTF-8 character"},
};

TEST(AnsiCut, NeverInsideACharacter)
{
	for (const CutCase &c : cutCases) {
		SCOPED_TRACE(c.reason);
		EXPECT_EQ(ansiCut(c.text.data(), c.text.size(), 48, c.codePage), c.kept);
	}
}

}
