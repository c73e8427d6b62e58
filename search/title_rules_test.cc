/*
 * Checks titleMatches alone, with no windows involved, by running one table of names and titles
 * through both rules. A single test walks the table, so a new case is a new row. The scan rows
 * also fix what the rule misses, since its callers rely on that.
 */
#include "search/title_rules.h"

#include <gtest/gtest.h>

namespace {

// The name and title are both plain strings, so a row with the two swapped still compiles.
struct RuleCase {
	bool scanRule;
	const char *name;
	const char *title;
	bool passes;
	const char *reason;
};

// "abc" in "ababc" shows the scan's limit: "ab" matches, the second "a" breaks the run and is used
// up, and the "b" and "c" left cannot start a new one.
const RuleCase ruleCases[] = {
	{false, "Rep", "Report Viewer", true, "a leading part"},
	{false, "Report Viewer", "Report Viewer", true, "the whole title"},
	{false, "", "Report Viewer", true, "an empty name passes every title"},
	{false, "", "", true, "even an empty one"},
	{false, "report", "Report Viewer", false, "case matters"},
	{false, "Viewer", "Report Viewer", false, "not at the start"},
	{false, "Report Viewer 2", "Report Viewer", false, "longer than the title"},
	{false, "Rex", "Report Viewer", false, "differs within its length"},
	{false, "R\xe9p", "R\xe9port", true, "bytes above 0x7f compare as bytes"},
	{false, "R\xc9p", "R\xe9port", false, "and are not case-folded"},
	{false, "*", "Report", false, "no wildcards"},

	{true, "Viewer", "Report Viewer", true, "at the end"},
	{true, "Rep", "Report Viewer", true, "at the start"},
	{true, "t V", "Report Viewer", true, "across a space"},
	{true, "ab", "xaby", true, "after a byte that is no start"},
	{true, "aa", "aaa", true, "a run from the start"},
	{true, "b", "ab", true, "one byte"},
	{true, "ab", "aab", false, "the byte that broke a run is not retried"},
	{true, "abc", "ababc", false, "overlap with a partial run is missed"},
	{true, "abc", "abxabc", true, "a fresh start after the breaking byte"},
	{true, "ab", "a", false, "the title ends mid-run"},
	{true, "", "Report Viewer", false, "an empty name never passes"},
	{true, "", "", false, "nor on an empty title"},
	{true, "a", "", false, "an empty title fails"},
	{true, "viewer", "Report Viewer", false, "case matters"},
	{true, "?", "Report", false, "no wildcards"},
};

TEST(TitleRules, BothRulesByTable)
{
	for (const RuleCase &c : ruleCases) {
		// Adds the row's reason to a failure, as the table shares one test.
		SCOPED_TRACE(c.reason);
		EXPECT_EQ(titleMatches(c.name, c.title, c.scanRule), c.passes)
		    << (c.scanRule ? "-g '" : "-p '") << c.name << "' in '"
		    << c.title << "'";
	}
}

}
