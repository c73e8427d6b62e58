/*
 * Runs one table through both isUtf8 and repairedUtf8, which holds them to the same idea of valid
 * text.
 */
#include "platform/utf8_cut.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RepairCase {
	std::string text;
	std::string repaired;	// where it is not UTF-8; else the same
	const char *reason;
};

const std::string replacement = "\xef\xbf\xbd";

// Each bad byte costs one replacement: after ed the second byte may be at most 9f, so ed a0 80
// fails at ed, then a0 and 80 start no character, which makes three. Literals are split before an
// e that a hex escape would otherwise swallow as a digit.
const RepairCase repairCases[] = {
	{"Report Viewer", "Report Viewer", "ASCII"},
	{"Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x98\x80",
	    "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x98\x80",
	    "two, three and four bytes"},
	{"Gr\xfc\xdf" "e", "Gr" + replacement + replacement + "e",
	    "Latin-1, as sway and Hyprland pass on an X11 title"},
	{"cut \xe2\x82", "cut " + replacement + replacement,
	    "a character cut short"},
	{"\xc0\xaf \xe0\x80\xaf", replacement + replacement + " " + replacement +
	    replacement + replacement, "overlong forms"},
	{"\xed\xa0\x80", replacement + replacement + replacement,
	    "a UTF-16 surrogate"},
	{"\xf4\x90\x80\x80 \xf5", replacement + replacement + replacement +
	    replacement + " " + replacement, "past U+10FFFF"},
	{"\x80 lone", replacement + " lone", "a continuation byte alone"},
};

TEST(Utf8, RepairedByTable)
{
	for (const RepairCase &c : repairCases) {
		SCOPED_TRACE(c.reason);
		EXPECT_EQ(isUtf8(c.text.data(), c.text.size()), c.text == c.repaired);
		EXPECT_EQ(repairedUtf8(c.text.data(), c.text.size()), c.repaired);
	}
}

}
