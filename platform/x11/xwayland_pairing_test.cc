/*
 * Checks which title and owner each unnamed row takes from the clients, how a raw title is
 * simplified, and that pairing stays fast with ten thousand windows. Small builders make rows as
 * KWin lists them and clients as XWayland tells them. pairUnnamed answers with one client index
 * per row, and the indexes are turned into text before they are compared with what is expected. No
 * X display is needed, since both lists are made up in memory.
 */
#include "platform/x11/xwayland_pairing.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <time.h>

#include <string>
#include <vector>

namespace {

const uint32_t unnamed = x11WindowUnnamed;

// A window of class "xterm"/"XTerm" at x, 0, 100 by 50; KWin lowers the
// class it tells.
X11Traits
at(int32_t x, const char *instance = "xterm", const char *windowClass = "XTerm")
{
	X11Traits t = X11Traits();
	t.told = true;
	t.instance = instance;
	t.windowClass = windowClass;
	t.placed = true;
	t.x = x;
	t.width = 100;
	t.height = 50;
	return t;
}

// A pid of 0 leaves the owner for the client to tell. Any other pid is a fact that has to agree: a
// row with 12 rules out the client of 11 and takes the one of 12.
ListedWindow
row(const std::string &title, int32_t x, uint32_t pid = 0)
{
	// Lower case here against the client's "XTerm", so rows and clients from these builders pair
	// only if classes are compared without regard to case.
	X11Traits t = at(x, "xterm", "xterm");
	return {pid, title, unnamed, t, ""};
}

X11Client
client(const std::string &title, uint32_t pid, int32_t x)
{
	return {title, pid, pid != 0, at(x)};
}

// What each row takes from its pair, as "pid title", or "-" for none.
std::vector<std::string>
taken(const std::vector<X11Client> &clients, const std::vector<size_t> &paired)
{
	std::vector<std::string> what;
	// Text rather than indexes, because two clients alike in title and owner are equally good
	// answers and a test on the index would reject one of them.
	for (size_t k : paired)
		what.push_back(k == pairedWithNone ? "-" :
		    std::to_string(clients[k].processId) + " " + clients[k].title);
	return what;
}

// The expected list holds one entry per row, in the order of the rows, whatever order the clients
// come in.
struct PairingCase {
	const char *reason;
	std::vector<ListedWindow> rows;
	std::vector<X11Client> clients;
	std::vector<std::string> taken;
};

TEST(XWaylandPairing, ByTable)
{
	const std::string longTitle(60, 'a');
	// Two bytes short of the kept length, so that two more fill it. The row adds " b" and the
	// client two spaces; once trimmed the client's title is shorter, yet it must match, since a
	// title that fills the kept length may have been cut.
	const std::string cut = longTitle.substr(0, keptTitleBytes - 2);
	// Exactly keptTitleBytes long: one letter, the spaces, one letter. Simplified it is only "a
	// b", and it still has to match a row titled "a b c".
	const std::string spaced = "a" + std::string(keptTitleBytes - 2, ' ') + "b";
	ListedWindow wayland = {7, "Editor", 0, X11Traits(), ""};
	X11Traits scaled = at(0);
	// 200 wide against a row's 100, so the places do not agree and the titles have to decide.
	scaled.width *= 2;
	// Still marked as told, but not placed: the title and an empty class are what is left to
	// compare.
	X11Traits classless = at(0, "", "");
	classless.placed = false;
	// In the chain case the row "B" can take only client 12. The untitled row at 200 could take 12
	// or 13 and is left with 13, while the one at 0 has only 11. A pairing that settled rows one
	// by one in list order would find the second row still open.
	const std::vector<PairingCase> cases = {
		{"the stack moved between the reads: titles tell",
		    {row("One", 0), row("Two", 0)},
		    {client("Two", 12, 0), client("One", 11, 0)}, {"11 One", "12 Two"}},
		{"a Wayland window and a named X11 one are not paired",
		    {wayland, {0, "Named", 99, X11Traits(), ""}},
		    {client("Named", 11, 0)}, {"-", "-"}},
		{"one program's two windows alike: either gives the same",
		    {row("Shell", 0), row("Shell", 0)},
		    {client("Shell", 11, 0), client("Shell", 11, 0)},
		    {"11 Shell", "11 Shell"}},
		{"two programs' windows alike but for their place",
		    {row("Shell", 200), row("Shell", 0)},
		    {client("Shell", 11, 0), client("Shell", 12, 200)},
		    {"12 Shell", "11 Shell"}},
		{"two programs' windows alike in every fact",
		    {row("Shell", 0), row("Shell", 0)},
		    {client("Shell", 11, 0), client("Shell", 12, 0)}, {"-", "-"}},
		{"of two alike windows one closed: its place tells which",
		    {row("Shell", 0), row("Shell", 200)},
		    {client("Shell", 12, 200)}, {"-", "12 Shell"}},
		{"of two windows alike in all, one closed: neither is paired",
		    {row("Shell", 0), row("Shell", 0)},
		    {client("Shell", 12, 0)}, {"-", "-"}},
		{"a window that opened after KWin's read takes no row",
		    {row("Shell", 0)},
		    {client("Shell", 11, 0), client("Shell", 12, 0)}, {"-"}},
		{"a row that could be either of two, where the other can be one",
		    {row("", 0), row("Latin", 0)},
		    {client("Compound", 11, 0), client("Latin", 12, 0)},
		    {"11 Compound", "12 Latin"}},
		{"a chain of rows: each certain once the one before is",
		    {row("", 0), row("", 200), row("B", 200)},
		    {client("A", 11, 0), client("B", 12, 200), client("C", 13, 200)},
		    {"11 A", "13 C", "12 B"}},
		{"the window is gone from XWayland",
		    {row("Gone", 0)}, {client("Other", 11, 0)}, {"-"}},
		{"KWin simplifies whitespace and drops control characters",
		    {row("Tab and two spaces", 0)},
		    {client(" Tab\tand  two\x01 spaces ", 11, 0)},
		    {"11  Tab\tand  two\x01 spaces "}},
		{"both sides cut a long title at the same length",
		    {row(cut + " b", 0)}, {client(cut + "  ", 11, 0)},
		    {"11 " + cut + "  "}},
		{"a title KWin's simplifying made short, where X's was cut",
		    {row("a b c", 0)}, {client(spaced, 11, 0)}, {"11 " + spaced}},
		{"a title that only begins another's is another",
		    {row("Shell", 0)}, {client("Shell 2", 11, 0)}, {"-"}},
		{"no title from KWin (Plasma 6.0, 6.1): class and place tell",
		    {row("", 0), row("", 200)},
		    {client("Left", 11, 0), client("Right", 12, 200)},
		    {"11 Left", "12 Right"}},
		{"no title from KWin, and the clients differ in title at one place",
		    {row("", 0)},
		    {client("Left", 11, 0), client("Other", 11, 0)}, {"-"}},
		{"a class that differs is another window",
		    {row("Shell", 0)},
		    {{"Shell", 11, true, at(0, "urxvt", "URxvt")}}, {"-"}},
		{"a window with no class against KWin's empty one",
		    {{0, "Bare", unnamed, classless, ""}},
		    {{"Bare", 11, true, classless}}, {"11 Bare"}},
		{"the owner KWin knows is a fact too",
		    {row("Shell", 0, 12)},
		    {client("Shell", 11, 0), client("Shell", 12, 0)}, {"12 Shell"}},
		{"places on a scaled screen tell nothing; titles still do",
		    {row("One", 0), row("Two", 100)},
		    {{"Two", 12, true, scaled}, {"One", 11, true, scaled}},
		    {"11 One", "12 Two"}},
	};
	for (const PairingCase &c : cases) {
		SCOPED_TRACE(c.reason);
		EXPECT_EQ(taken(c.clients, pairUnnamed(c.rows, c.clients)), c.taken);
	}
}

TEST(XWaylandPairing, TitleAsKWinShowsIt)
{
	// Literals are split after some escapes because a hex escape would swallow a following letter
	// such as b or e. In the last case the byte 9f is the second half of a letter, so dropping
	// control characters must go by character, not by byte.
	const struct {
		const char *title, *shown;
	} cases[] = {
		{"  a \t\n b  ", "a b"},
		{"a \x01 b", "a  b"},	// whitespace first, then the controls
		{"no\xc2\xa0" "break", "no break"},
		{"C1\xc2\x85" "next\xc2\x9f", "C1 next"},
		{"Gr\xc3\xbc\xc3\x9f" "e", "Gr\xc3\xbc\xc3\x9f" "e"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(asKWinShowsIt(c.title), c.shown) << c.title;
}

double
seconds()
{
	struct timespec t;
	// Monotonic, so that setting the system clock during the run cannot distort the measured time.
	clock_gettime(CLOCK_MONOTONIC, &t);
	return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Thousands of X11 windows a compositor does not name, alike in every
// fact, or told apart only by long titles both sides cut at one place:
// paired in time and memory near linear in the windows. Comparing every
// pair, let alone every chain of pairs, would take minutes here; the
// bound is for that, not for speed, which the side-by-side bench holds.
TEST(XWaylandPairing, TenThousandWindowsAlikeOrCutAtOnePlace)
{
	const size_t n = 10000;
	// Alike, each row could take any client; otherwise the titles differ only in their number.
	for (bool alike : {true, false}) {
		SCOPED_TRACE(alike ? "alike in every fact" : "titles cut at one place");
		std::vector<ListedWindow> rows;
		std::vector<X11Client> clients;
		std::vector<std::string> expected;
		for (size_t i = 0; i < n; i++) {
			char number[16];
			// Padded to six digits, so each long title is 40 + 6 + 20 = 66 bytes and the cut falls
			// at the same offset in all of them.
			snprintf(number, sizeof number, "%06zu", i);
			std::string title = alike ? "Shell" :
			    std::string(40, 'd') + number + std::string(20, 'x');
			std::string kept = keptTitle(title.data(), title.size());
			rows.push_back(row(kept, 0));
			// One owner for all: with different owners, rows alike in every fact would have to
			// stay unpaired.
			clients.push_back(client(kept, 11, 0));
			expected.push_back("11 " + kept);
		}
		double before = seconds();
		std::vector<size_t> paired = pairUnnamed(rows, clients);
		// Only the pairing is timed; building the lists and comparing the results fall outside.
		EXPECT_LT(seconds() - before, 10.0);
		EXPECT_EQ(taken(clients, paired), expected);
	}
}

}
