#include "platform/x11/xwayland_pairing.h"
#include "platform/x11/kwin_caption.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <time.h>

#include <random>
#include <string>
#include <vector>

#include "tests/pairing_shapes.h"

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
	const std::string cut = longTitle.substr(0, keptTitleBytes - 2);
	const std::string spaced = "a" + std::string(keptTitleBytes - 2, ' ') + "b";
	ListedWindow wayland = {7, "Editor", 0, X11Traits(), ""};
	X11Traits scaled = at(0);
	scaled.width *= 2;
	X11Traits classless = at(0, "", "");
	classless.placed = false;
	const std::string home = "user@host: ~";
	const std::string deep = keptTitle(
	    "user@host: ~/src/winseek/platform/x11/compositors/and/on", 56);
	const std::string nbspRead = std::string(51, 'x');	// 52 bytes ended in U+00A0
	const std::string nbspShown = std::string(51, 'x') + " ";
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
		{"two maximized terminals, each with the one client it can be",
		    {row(home, 0), row(deep, 0)},
		    {client(deep, 12, 0), client(home, 11, 0)}, {"11 " + home, "12 " + deep}},
		{"a whole title is not the start of a longer cut one: its client gone",
		    {row(home, 0), row(deep, 0)}, {client(deep, 12, 0)}, {"-", "12 " + deep}},
		{"a whole title against a longer cut one", {row("Shell", 0)},
		    {client(cut, 11, 0)}, {"-"}},
		{"a cut title against a shorter whole one", {row(cut, 0)},
		    {client("aaa", 11, 0)}, {"-"}},
		{"a narrow no-break space, as locales put in times, is a space",
		    {row("10:30 PM", 0)}, {client("10:30\xe2\x80\xafPM", 11, 0)},
		    {"11 10:30\xe2\x80\xafPM"}},
		{"ideographic and em spaces are spaces",
		    {row("a b c", 0)}, {client("a\xe3\x80\x80" "b\xe2\x80\x83" "c", 11, 0)},
		    {"11 a\xe3\x80\x80" "b\xe2\x80\x83" "c"}},
		{"a left-to-right mark, a zero-width space, a BOM, a soft hyphen dropped",
		    {row("soft Shell", 0)},
		    {client("\xe2\x80\x8eso\xc2\xad" "ft \xef\xbb\xbfShell\xe2\x80\x8b", 11, 0)},
		    {"11 \xe2\x80\x8eso\xc2\xad" "ft \xef\xbb\xbfShell\xe2\x80\x8b"}},
		{"a private-use glyph of a shell prompt dropped, its space kept",
		    {row(" ~/src", 0)}, {client("\xee\x82\xb0 ~/src", 11, 0)},
		    {"11 \xee\x82\xb0 ~/src"}},
		{"XWayland's read of 52 bytes ended inside a no-break space",
		    {row(nbspShown, 0)}, {client(nbspRead, 11, 0)}, {"11 " + nbspRead}},
		{"a client title whose first 52 bytes are spaces begins every title",
		    {row("Title", 0)}, {client(std::string(keptTitleBytes, ' '), 11, 0)},
		    {"11 " + std::string(keptTitleBytes, ' ')}},
	};
	for (const PairingCase &c : cases) {
		SCOPED_TRACE(c.reason);
		EXPECT_EQ(taken(c.clients, pairUnnamed(c.rows, c.clients).clientOf), c.taken);
	}
}

TEST(XWaylandPairing, TitleAsKWinShowsIt)
{
	const struct {
		const char *title, *shown;
	} cases[] = {
		{"  a \t\n b  ", "a b"},
		{"a \x01 b", "a  b"},	// whitespace first, then the controls
		{"no\xc2\xa0" "break", "no break"},
		{"C1\xc2\x85" "next\xc2\x9f", "C1 next"},
		{"Gr\xc3\xbc\xc3\x9f" "e", "Gr\xc3\xbc\xc3\x9f" "e"},
		{"10:30\xe2\x80\xafPM", "10:30 PM"},	// narrow no-break space
		{"a\xe3\x80\x80" "b\xe2\x80\x83" "c", "a b c"},	// ideographic, em space
		{"line\xe2\x80\xa8" "break", "line break"},	// line separator
		{"\xe2\x80\x8eShell\xe2\x80\x8b", "Shell"},	// LRM, zero-width space
		{"\xef\xbb\xbfso\xc2\xad" "ft", "soft"},	// BOM, soft hyphen
		{"\xee\x82\xb0 main", " main"},	// private use, dropped after simplifying
		{"a\xcd\xb8" "b", "ab"},	// U+0378, not assigned
		// Assigned in Unicode 15.1, which Qt 6.8 follows, and not in 15.0.
		{"a\xe2\xbf\xbc" "b", "a\xe2\xbf\xbc" "b"},	// U+2FFC
		// Assigned in Unicode 16.0 alone: Qt 6.8 drops it.
		{"a\xf0\x9e\x97\x90" "b", "ab"},	// U+1E5D0
		{"a\x1c b", "a b"},	// a control Qt does not count as a space
		{"stray\xff" "byte", "stray\xff" "byte"},	// no character: itself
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
	for (bool alike : {true, false}) {
		SCOPED_TRACE(alike ? "alike in every fact" : "titles cut at one place");
		std::vector<ListedWindow> rows;
		std::vector<X11Client> clients;
		std::vector<std::string> expected;
		for (size_t i = 0; i < n; i++) {
			char number[16];
			snprintf(number, sizeof number, "%06zu", i);
			std::string title = alike ? "Shell" :
			    std::string(40, 'd') + number + std::string(20, 'x');
			std::string kept = keptTitle(title.data(), title.size());
			rows.push_back(row(kept, 0));
			clients.push_back(client(kept, 11, 0));
			expected.push_back("11 " + kept);
		}
		double before = seconds();
		std::vector<size_t> paired = pairUnnamed(rows, clients).clientOf;
		EXPECT_LT(seconds() - before, 10.0);
		EXPECT_EQ(taken(clients, paired), expected);
	}
}

// What KWin's and XWayland's accounts of a window are, to the pairing
// that enumerates every pairing: the texts as compared, and what a row
// ends with once it has taken a client.
struct Account {
	std::string title;	// as KWin shows it
	bool whole;		// shorter than any cut leaves a title
	std::string windowClass;	// empty where not told
	uint32_t processId;	// 0 where not known
	bool placed;
	int32_t x;
};

Account
accountOfRow(const ListedWindow &r)
{
	return {r.title, r.title.size() < keptTitleBytes - 3,
	    r.traits.told ? r.traits.instance + "/" + r.traits.windowClass : "",
	    r.processId, r.traits.placed, r.traits.x};
}

Account
accountOfClient(const X11Client &c)
{
	std::string low = c.traits.windowClass;
	for (char &ch : low)
		ch = char(tolower((unsigned char)ch));
	return {asKWinShowsIt(c.title), c.title.size() < keptTitleBytes - 3,
	    c.traits.told ? c.traits.instance + "/" + low : "",
	    c.ownerKnown ? c.processId : 0, c.traits.placed, c.traits.x};
}

// Both sides are the window's one true caption, or the start of it where
// they were cut: where the longer of the two can be that caption, and the
// other is it or, cut, begins it.
bool
couldBeOneCaption(const Account &row, const Account &client)
{
	if (row.title.empty())
		return true;
	const std::string &longer = row.title.size() >= client.title.size() ?
	    row.title : client.title;
	for (const Account *side : {&row, &client}) {
		if (side->whole ? side->title != longer :
		    longer.compare(0, side->title.size(), side->title) != 0)
			return false;
	}
	return true;
}

bool
couldBeOne(const Account &row, const Account &client, bool byPlace)
{
	return (row.windowClass.empty() || client.windowClass.empty() ||
	    row.windowClass == client.windowClass) &&
	    (row.processId == 0 || client.processId == 0 ||
	    row.processId == client.processId) &&
	    (!byPlace || !row.placed || !client.placed || row.x == client.x) &&
	    couldBeOneCaption(row, client);
}

// "pid title" as a row ends once it takes client, the row's own facts
// kept where it has them.
std::string
settled(const ListedWindow &row, const X11Client &client)
{
	uint32_t pid = row.processId != 0 ? row.processId :
	    client.ownerKnown ? client.processId : 0;
	return std::to_string(pid) + " " + (row.title.empty() ? client.title : row.title);
}

// Every pairing of rows with clients, each row taking a client it could
// be or none: a row is paired where every largest one pairs it and all of
// them leave it the same.
std::vector<std::string>
byEveryPairing(const std::vector<ListedWindow> &rows,
    const std::vector<X11Client> &clients)
{
	std::vector<Account> r, c;
	for (const ListedWindow &w : rows)
		r.push_back(accountOfRow(w));
	for (const X11Client &w : clients)
		c.push_back(accountOfClient(w));
	bool byPlace = false;
	for (const Account &a : r)
		for (const Account &b : c)
			byPlace = byPlace || (couldBeOne(a, b, false) && a.placed &&
			    b.placed && a.x == b.x);
	size_t best = 0;
	std::vector<std::vector<size_t> > largest;
	std::vector<size_t> taking(rows.size(), pairedWithNone);
	std::vector<bool> used(clients.size(), false);
	// Row i on, with so many paired before it.
	auto walk = [&](auto &self, size_t i, size_t paired) -> void {
		if (i == rows.size()) {
			if (paired > best)
				largest.clear();
			if (paired >= best) {
				best = paired;
				largest.push_back(taking);
			}
			return;
		}
		taking[i] = pairedWithNone;
		self(self, i + 1, paired);
		for (size_t k = 0; k < clients.size(); k++) {
			if (used[k] || !couldBeOne(r[i], c[k], byPlace))
				continue;
			used[k] = true;
			taking[i] = k;
			self(self, i + 1, paired + 1);
			used[k] = false;
		}
		taking[i] = pairedWithNone;
	};
	walk(walk, 0, 0);
	std::vector<std::string> what;
	for (size_t i = 0; i < rows.size(); i++) {
		std::string same;
		for (const std::vector<size_t> &p : largest) {
			std::string s = p[i] == pairedWithNone ? "-" :
			    settled(rows[i], clients[p[i]]);
			if (s == "-" || (!same.empty() && s != same)) {
				same = "-";
				break;
			}
			same = s;
		}
		what.push_back(same.empty() ? "-" : same);
	}
	return what;
}

// Small desktops drawn from a few titles (whole, cut, cut short by
// spaces, begun by others), classes, owners and places, so that most
// rows could be several clients: the pairing agrees with every pairing
// enumerated.
TEST(XWaylandPairing, AgreesWithEveryPairingEnumerated)
{
	const std::string a49(49, 'a'), a52(keptTitleBytes, 'a');
	const std::vector<std::string> rowTitles = {"", "Shell", "Shell 2",
	    "a b", a49, a52, a49 + "bc", std::string(30, 'a')};
	const std::vector<std::string> clientTitles = {"", "Shell", "Shell  2",
	    "a\t b", a49, a52, a49 + "bcd", std::string(30, 'a') +
	    std::string(22, ' '), std::string(keptTitleBytes, ' ')};
	std::mt19937 random(20270102);
	auto pick = [&](size_t n) { return size_t(random() % n); };
	auto traits = [&](bool lowered) {
		X11Traits t = X11Traits();
		t.told = pick(4) != 0;
		if (t.told) {
			bool xterm = pick(3) != 0;
			t.instance = xterm ? "xterm" : "urxvt";
			t.windowClass = xterm ? (lowered ? "xterm" : "XTerm") :
			    (lowered ? "urxvt" : "URxvt");
		}
		t.placed = pick(3) != 0;
		if (t.placed) {
			t.x = int32_t(200 * pick(2));
			t.width = 100;
			t.height = 50;
		}
		return t;
	};
	for (int instance = 0; instance < 4000; instance++) {
		std::vector<ListedWindow> rows;
		std::vector<X11Client> clients;
		for (size_t n = 1 + pick(4); n > 0; n--)
			rows.push_back({uint32_t(pick(3) == 0 ? 11 + pick(2) : 0),
			    rowTitles[pick(rowTitles.size())], unnamed, traits(true), ""});
		for (size_t n = pick(5); n > 0; n--) {
			bool known = pick(4) != 0;
			clients.push_back({clientTitles[pick(clientTitles.size())],
			    known ? uint32_t(11 + pick(3)) : 0, known, traits(false)});
		}
		UnnamedPairing paired = pairUnnamed(rows, clients);
		ASSERT_TRUE(paired.withinBound);
		std::vector<std::string> what;
		for (size_t i = 0; i < rows.size(); i++)
			what.push_back(paired.clientOf[i] == pairedWithNone ? "-" :
			    settled(rows[i], clients[paired.clientOf[i]]));
		ASSERT_EQ(what, byEveryPairing(rows, clients)) << "instance " << instance;
	}
}

// Ten thousand windows in each shape hard for the pairing: paired well
// within the limit, or given up on within it, and never with another
// window's owner. The bound is for time quadratic in the windows, which
// takes seconds here; the bench holds the speed.
TEST(XWaylandPairing, TenThousandWindowsOfEveryShape)
{
	for (const PairingShapeKind &kind : pairingShapeKinds) {
		SCOPED_TRACE(kind.what);
		PairingShape s = pairingShape(kind.name, 10000);
		double before = seconds();
		UnnamedPairing paired = pairUnnamed(s.rows, s.clients);
		EXPECT_LT(seconds() - before, 2.0);
		size_t certain = 0, wrong = 0;
		for (size_t i = 0; i < s.rows.size(); i++) {
			size_t k = paired.clientOf[i];
			if (k == pairedWithNone)
				continue;
			certain++;
			wrong += s.clients[k].processId != s.owner[i];
		}
		EXPECT_EQ(wrong, 0u);
		if (kind.allCertain) {
			EXPECT_TRUE(paired.withinBound);
			EXPECT_EQ(certain, s.rows.size());
		} else {
			EXPECT_EQ(paired.withinBound, certain > 0);
		}
	}
}

}
