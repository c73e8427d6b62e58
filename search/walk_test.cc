/*
 * Runs reportWindows against scripted desktops and compares the text it writes and the status it
 * returns. Three tables cover the search and listing modes, a desktop seen only in part or until a
 * failure, and titles holding control characters; two further tests check which window calls are
 * made, and in what order. Each case scripts its desktop first, then walks it through walkInto,
 * which captures the output. The scripted desktop is shared state, so it has to be set before the
 * walk.
 */
#include "search/walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scripted_windows.h"

namespace {

// These strings must stay above the tables that keep their c_str() pointers: objects in one source
// file are initialised in the order they are defined. They straddle the 48-byte cut, with 60 bytes
// to be cut, 48 that just fit and 49 that are one too many.
const std::string long60(60, 'L');
const std::string first48(48, 'L');
const std::string first49(49, 'L');

// Untitled windows, one NULL and one empty, sit between the titled ones, so a walk that stopped at
// a failed title read would lose the rows below. "Report Viewer" is a prefix of the next title,
// which shows that the upper window wins.
const std::vector<ScriptedWindow> desktop = {
	{"Task List", 40, false},
	{NULL, 41, false},
	{"Report Viewer", 812, false},
	{"Report Viewer 2", 813, false},
	{"", 42, false},
	{"Terminal", 900, false},
};

const std::vector<ScriptedWindow> longTitle = {
	{long60.c_str(), 7, false},
};

const std::vector<ScriptedWindow> untitledOnly = {
	{NULL, 1, false},
	{"", 2, false},
};

// The first title is read, but the owner query then leaves the process id at 0 and no next window
// is found, so the second entry must not appear in the output.
const std::vector<ScriptedWindow> vanishing = {
	{"Going", 5, true},
	{"Never reached", 6, false},
};

// The settings are given in the order debug mode, scan rule, sought name; a NULL name means list
// mode, while an empty one is still a search.
struct WalkCase {
	const std::vector<ScriptedWindow> *windows;
	RunSettings settings;
	const char *output;
	int status;
	const char *reason;
};

// The last row relies on reportWindows clearing its static title buffer at the start; otherwise a
// title left by an earlier row would show up in the closing line.
const WalkCase walkCases[] = {
	{&desktop, {false, false, NULL},
	    "40 Task List\n812 Report Viewer\n813 Report Viewer 2\n900 Terminal\n",
	    0, "list mode skips untitled windows"},
	{&desktop, {true, false, NULL},
	    "40 Task List\n812 Report Viewer\n813 Report Viewer 2\n900 Terminal\n"
	    "Terminal not found\n",
	    0, "list mode closes with the last title read"},
	{&desktop, {false, false, "Rep"}, "==>812 Report Viewer\n", 1,
	    "the first match ends the walk"},
	{&desktop, {true, false, "Rep"}, "40 Task List\n==>812 Report Viewer\n", 1,
	    "debug lists the failures above the match, no closing line"},
	{&desktop, {false, true, "Viewer 2"}, "==>813 Report Viewer 2\n", 1,
	    "scan rule"},
	{&desktop, {false, false, "Viewer"}, "", 0, "no match writes nothing"},
	{&desktop, {true, false, "Viewer"},
	    "40 Task List\n812 Report Viewer\n813 Report Viewer 2\n900 Terminal\n"
	    "Viewer not found\n",
	    0, "debug closes with the sought name"},
	{&desktop, {false, false, ""}, "==>40 Task List\n", 1,
	    "an empty prefix passes the topmost titled window"},
	{&untitledOnly, {false, false, ""}, "", 0,
	    "untitled windows never pass, even an empty name"},
	{&desktop, {false, true, ""}, "", 0, "an empty scan name never passes"},
	{&desktop, {true, true, ""},
	    "40 Task List\n812 Report Viewer\n813 Report Viewer 2\n900 Terminal\n"
	    " not found\n",
	    0, "an empty scan name in debug mode"},
	{&longTitle, {false, false, NULL}, "7 LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL\n", 0,
	    "titles are cut to 48 bytes"},
	{&longTitle, {false, false, first48.c_str()},
	    "==>7 LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL\n", 1,
	    "a name of the 48 bytes read passes"},
	{&longTitle, {false, false, first49.c_str()}, "", 0,
	    "a 49-byte name never passes the prefix rule"},
	{&longTitle, {false, true, first49.c_str()}, "", 0,
	    "nor the scan rule"},
	{&vanishing, {false, false, NULL}, "0 Going\n", 0,
	    "a window gone before its owner query shows process 0, ends the walk"},
	{NULL, {false, false, NULL}, "", 0, "an empty desktop lists nothing"},
	{NULL, {true, false, "x"}, "x not found\n", 0,
	    "an empty desktop in a debug search"},
	{NULL, {true, false, NULL}, " not found\n", 0,
	    "an empty desktop in debug list mode: nothing was read"},
};

// Returns what the walk wrote and stores its exit status through the pointer, so callers must make
// this call before they look at status.
std::string
walkInto(const RunSettings &settings, int *status)
{
	FILE *out = tmpfile();
	*status = reportWindows(settings, out);
	std::string text;
	// A stream just written to must be repositioned before it is read.
	rewind(out);
	// An int is needed to tell EOF from a byte of 0xff.
	for (int c; (c = fgetc(out)) != EOF;)
		text += char(c);
	fclose(out);
	return text;
}

TEST(Walk, ReportsByTable)
{
	for (const WalkCase &c : walkCases) {
		SCOPED_TRACE(c.reason);
		// A NULL list stands for a desktop with no windows.
		if (c.windows != NULL)
			scriptWindows(c.windows->data(), c.windows->size());
		else
			scriptWindows(NULL, 0);
		int status;
		EXPECT_EQ(walkInto(c.settings, &status), c.output);
		EXPECT_EQ(status, c.status);
	}
}

// What the walk makes of a desktop seen in part, or of a source that
// failed where these windows end.
struct PartCase {
	DesktopSeen seen;
	RunSettings settings;
	// A std::string, unlike in WalkCase, because some rows add a closing line to seenListing.
	std::string output;
	int status;
	const char *reason;
};

// Defined before the table, whose rows copy it during initialisation.
const std::string seenListing =
    "40 Task List\n812 Report Viewer\n813 Report Viewer 2\n900 Terminal\n";

// A match returns 1 before desktopSeen is asked, so both "Rep" rows agree. After a miss, either
// kind gives 2, but a listing gives 2 only when the source failed.
const PartCase partCases[] = {
	{seenInPart, {false, false, "Rep"}, "==>812 Report Viewer\n", 1,
	    "a window found is certainly up"},
	{seenInPart, {false, false, "Absent"}, "", 2,
	    "a miss cannot say the window is not up"},
	{seenInPart, {true, true, "Absent"}, seenListing + "Absent not found\n", 2,
	    "likewise in debug mode, after its closing line"},
	{seenInPart, {false, false, NULL}, seenListing, 0,
	    "a listing lists what can be seen"},
	{seenUntilFailure, {false, false, "Rep"}, "==>812 Report Viewer\n", 1,
	    "a window found before the source failed is up"},
	{seenUntilFailure, {false, false, "Absent"}, "", 2,
	    "a miss where the source failed is no answer"},
	{seenUntilFailure, {false, false, NULL}, seenListing, 2,
	    "nor is a listing"},
	{seenUntilFailure, {true, false, NULL}, seenListing, 2,
	    "which has no closing line, as it did not reach the end"},
};

TEST(Walk, DesktopSeenInPartOrUntilTheSourceFailed)
{
	for (const PartCase &c : partCases) {
		SCOPED_TRACE(c.reason);
		scriptWindows(desktop.data(), desktop.size(), c.seen);
		int status;
		EXPECT_EQ(walkInto(c.settings, &status), c.output);
		EXPECT_EQ(status, c.status);
	}
}

// A title is what any program, web page or remote shell set: it must not
// make a line that reads as a window of its own, nor reach a terminal as
// an escape. The search still compares the title's own bytes.
struct ShownCase {
	const char *title;
	bool utf8;	// whether the platform's titles are UTF-8
	RunSettings settings;
	std::string output;
	const char *reason;
};

// With four newlines added this makes 48 bytes, exactly what a read keeps.
const std::string fortyFour(44, 'x');

// Some literals are split, as in "\x9b" "31m", because a hex escape takes in all the hex digits
// that follow it. The no-break space, c2 a0, lies just past the C1 range and so stays as it is.
const ShownCase shownCases[] = {
	{"Editor\n4242 Forged window", true, {false, false, NULL},
	    "7 Editor?4242 Forged window\n", "a newline forges no row"},
	{"Editor\r\n4242 Forged", false, {false, false, NULL},
	    "7 Editor??4242 Forged\n", "nor CR LF, on Windows"},
	{"\x1b]0;owned\x07Shell\x1b[2J", true, {false, false, NULL},
	    "7 ?]0;owned?Shell?[2J\n", "escape sequences reach no terminal"},
	{"a\tb\x7f", true, {false, false, NULL}, "7 a\tb?\n",
	    "a tab breaks no line and stays; DEL does not"},
	{"C1 \xc2\x9b" "31m \xc2\x85" "end", true, {false, false, NULL},
	    "7 C1 ?31m ?end\n", "a C1 control in UTF-8 is one ?"},
	{"C1 \xc2\x9b" "31m", false, {false, false, NULL}, "7 C1 \xc2\x9b" "31m\n",
	    "in an ANSI code page those bytes are letters"},
	{"Caf\xc3\xa9\xc2\xa0menu", true, {false, false, NULL},
	    "7 Caf\xc3\xa9\xc2\xa0menu\n", "other characters are written as they are"},
	{"Editor\n4242", true, {false, false, "Editor\n42"}, "==>7 Editor?4242\n",
	    "the search compares the title's own bytes"},
	{"Editor\n4242", true, {false, false, "Editor?"}, "", "not what is written"},
	{"Last\nline", true, {true, false, NULL}, "7 Last?line\nLast?line not found\n",
	    "the closing line of a listing names a title too"},
	{"\n\n\n\n", true, {false, false, NULL}, "7 ????\n",
	    "one byte for one"},
};

TEST(Walk, TitlesNeverMakeALineOfTheirOwn)
{
	// Must outlive the cases, since the row added below keeps only a pointer into it.
	std::string cut = fortyFour + "\n\n\n\nbeyond the cut";
	// Copied to a vector so that a row built at run time can join the constant ones.
	std::vector<ShownCase> cases(std::begin(shownCases), std::end(shownCases));
	cases.push_back({cut.c_str(), true, {false, false, NULL},
	    "7 " + fortyFour + "????\n", "the 48-byte cut is unchanged"});
	for (const ShownCase &c : cases) {
		SCOPED_TRACE(c.reason);
		ScriptedWindow window = {c.title, 7, false};
		scriptWindows(&window, 1, seenWhole, c.utf8);
		int status;
		EXPECT_EQ(walkInto(c.settings, &status), c.output);
	}
}

TEST(Walk, ReadsNothingBelowTheMatch)
{
	scriptWindows(desktop.data(), desktop.size());
	int status;
	walkInto(RunSettings{false, false, "Rep"}, &status);

	// Window 1 has no title, so its owner is not asked. Window 2 matches, so there is no next2.
	EXPECT_EQ(scriptedCalls(),
	    "top text0 owner0 next0 text1 next1 text2 owner2");
}

TEST(Walk, AsksNoOwnerOfUntitledWindows)
{
	scriptWindows(untitledOnly.data(), untitledOnly.size());
	int status;
	// Debug list mode prints the most, yet even here an untitled window is skipped before its
	// owner is queried.
	walkInto(RunSettings{true, false, NULL}, &status);

	EXPECT_EQ(scriptedCalls(), "top text0 next0 text1 next1");
}

}
