#include "platform/x11/xwayland_pairing.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <unordered_map>

#include "platform/utf8_cut.h"
#include "platform/x11/class_matching.h"

// ASCII whitespace, NEL and the no-break space, as QString::simplified
// takes them; other Unicode spaces are left as they are, and a title
// that holds one is told apart by its other facts, or not at all.
static size_t
whitespaceAt(const std::string &s, size_t i)
{
	unsigned char c = s[i];
	if (c == ' ' || (c >= '\t' && c <= '\r'))
		return 1;
	if (c == 0xc2 && i + 1 < s.size() &&
	    (s[i + 1] == char(0x85) || s[i + 1] == char(0xa0)))
		return 2;
	return 0;
}

static size_t
controlAt(const std::string &s, size_t i)
{
	unsigned char c = s[i];
	if (c < 0x20 || c == 0x7f)
		return 1;
	if (c == 0xc2 && i + 1 < s.size() && (unsigned char)s[i + 1] >= 0x80 &&
	    (unsigned char)s[i + 1] <= 0x9f)
		return 2;
	return 0;
}

// Whether the title is as KWin shows it already, as most are: no
// whitespace but single spaces between words, and no control.
static bool
alreadyShown(const std::string &title)
{
	const unsigned char *p = reinterpret_cast<const unsigned char *>(title.data());
	size_t n = title.size();
	if (n > 0 && (p[0] == ' ' || p[n - 1] == ' '))
		return false;
	for (size_t i = 0; i < n; i++) {
		unsigned char c = p[i];
		if (c < 0x20 || c == 0x7f || c == 0xc2 || (c == ' ' && p[i + 1] == ' '))
			return false;
	}
	return true;
}

std::string
asKWinShowsIt(const std::string &title)
{
	if (alreadyShown(title))
		return title;
	std::string simplified;
	simplified.reserve(title.size());
	bool space = false;
	for (size_t i = 0; i < title.size();) {
		if (size_t n = whitespaceAt(title, i)) {
			space = !simplified.empty();
			i += n;
			continue;
		}
		if (space)
			simplified += ' ';
		space = false;
		simplified += title[i++];
	}
	std::string shown;
	shown.reserve(simplified.size());
	for (size_t i = 0; i < simplified.size();) {
		if (size_t n = controlAt(simplified, i))
			i += n;
		else
			shown += simplified[i++];
	}
	return shown;
}

// KWin lowers a class as Qt lowers Latin-1: A-Z and U+00C0-U+00DE but
// U+00D7.
static std::string
lowered(const std::string &s)
{
	std::string low = s;
	for (size_t i = 0; i < low.size(); i++) {
		unsigned char c = low[i];
		if (c >= 'A' && c <= 'Z')
			low[i] = char(c + 32);
		else if (c == 0xc3 && i + 1 < low.size()) {
			unsigned char next = low[i + 1];
			if (next >= 0x80 && next <= 0x9e && next != 0x97)
				low[i + 1] = char(next + 32);
			i++;
		}
	}
	return low;
}

namespace {

// What is compared of a row or a client, made once for each. The texts
// are the window's own where comparing takes them as they are, as most
// are, and otherwise made and kept in the store, which outlives them.
struct Compared {
	std::string_view title;	// as KWin shows it; empty where not told
	bool cut;		// the title may have been cut short
	std::string_view instance, windowClass;	// lowered as KWin lowers them
	bool classTold;
	uint32_t processId;	// 0 where not known
};

typedef std::deque<std::string> TextStore;

}

static std::string_view
kept(const std::string &made, const std::string &own, TextStore *store)
{
	if (made == own)
		return own;
	store->push_back(made);
	return store->back();
}

// Both sides cut a title at keptTitleBytes, KWin after it simplified it
// and X before.
const size_t nearCut = keptTitleBytes - 3;

static Compared
comparedRow(const ListedWindow &row, TextStore *store)
{
	Compared c;
	c.title = isUtf8(row.title.data(), row.title.size()) ?
	    std::string_view(row.title) : std::string_view();
	c.cut = c.title.size() >= nearCut;
	c.classTold = row.traits.told;
	c.instance = kept(lowered(row.traits.instance), row.traits.instance, store);
	c.windowClass = kept(lowered(row.traits.windowClass),
	    row.traits.windowClass, store);
	c.processId = row.processId;
	return c;
}

static Compared
comparedClient(const X11Client &client, TextStore *store)
{
	Compared c;
	c.title = alreadyShown(client.title) ? std::string_view(client.title) :
	    kept(asKWinShowsIt(client.title), client.title, store);
	c.cut = client.title.size() >= nearCut;
	c.classTold = client.traits.told;
	c.instance = kept(lowered(client.traits.instance), client.traits.instance,
	    store);
	c.windowClass = kept(lowered(client.traits.windowClass),
	    client.traits.windowClass, store);
	c.processId = client.ownerKnown ? client.processId : 0;
	return c;
}

// Where either title was cut, the shorter must begin the longer.
static bool
titlesAgree(const Compared &row, const Compared &client)
{
	if (row.title.empty() || client.title.empty())
		return row.title.empty();
	if (row.title == client.title)
		return true;
	if (!row.cut && !client.cut)
		return false;
	std::string_view shorter = client.title.size() < row.title.size() ?
	    client.title : row.title;
	std::string_view longer = client.title.size() < row.title.size() ?
	    row.title : client.title;
	return longer.compare(0, shorter.size(), shorter) == 0;
}

static bool
factsAgree(const Compared &row, const Compared &client)
{
	if (row.classTold && client.classTold && (row.instance != client.instance ||
	    row.windowClass != client.windowClass))
		return false;
	if (row.processId != 0 && client.processId != 0 &&
	    client.processId != row.processId)
		return false;
	return titlesAgree(row, client);
}


namespace {

// Where a window's client area lies, as both sides tell it: each place
// met gets a number, 0 for none told.
struct Place {
	int32_t x, y;
	uint32_t width, height;
	bool operator==(const Place &o) const
	{
		return x == o.x && y == o.y && width == o.width && height == o.height;
	}
};

struct PlaceHash {
	size_t operator()(const Place &p) const
	{
		return std::hash<uint64_t>()((uint64_t(uint32_t(p.x)) << 32 |
		    uint32_t(p.y)) ^ (uint64_t(p.width) << 16) ^ p.height);
	}
};

struct Places {
	std::unordered_map<Place, uint32_t, PlaceHash> numbers;
	uint32_t of(const X11Traits &t)
	{
		if (!t.placed)
			return 0;
		Place p = {t.x, t.y, t.width, t.height};
		return numbers.emplace(p, uint32_t(numbers.size() + 1)).first->second;
	}
};

// One side's windows, rows or clients, folded into classes alike in
// every fact compared (and, for clients, in what they would give a row):
// a desktop may hold thousands of X11 windows, many of them alike. Each
// class is split further by place, into parts; the members are held in
// order of class, place and index, so that each class, and each part, is
// a run of them.
struct Side {
	std::vector<Compared> facts;	// by window
	std::vector<uint32_t> place;	// by window
	std::vector<size_t> classOf;	// by window; SIZE_MAX where left out
	size_t classes = 0;
	std::vector<size_t> example;	// by class: a window of it
	std::vector<size_t> order;	// the windows of every class
	std::vector<size_t> classParts;	// by class: where its parts begin; and the end
	std::vector<size_t> partStart;	// by part: where its windows begin in order; and the end
};

// Hashes and compares windows by their facts, or, for clients, by those
// and what they give.
struct AlikeWindows {
	const std::vector<Compared> *facts;
	const std::vector<X11Client> *gives;	// NULL for rows
	size_t operator()(size_t w) const
	{
		const Compared &c = (*facts)[w];
		std::hash<std::string_view> h;
		size_t k = h(c.title) * 31 + h(c.instance) * 7 + h(c.windowClass) +
		    c.processId;
		if (gives != NULL)
			k = k * 31 + h(std::string_view((*gives)[w].title)) +
			    (*gives)[w].processId;
		return k;
	}
	bool operator()(size_t a, size_t b) const
	{
		const Compared &x = (*facts)[a], &y = (*facts)[b];
		if (x.title != y.title || x.cut != y.cut || x.classTold != y.classTold ||
		    x.instance != y.instance || x.windowClass != y.windowClass ||
		    x.processId != y.processId)
			return false;
		if (gives == NULL)
			return true;
		const X11Client &p = (*gives)[a], &q = (*gives)[b];
		return p.title == q.title && p.ownerKnown == q.ownerKnown &&
		    p.processId == q.processId;
	}
};

// Where a title may be found among the client classes, as it is and as
// the start of others, by halving; and which lengths the titles have, so
// that only those starts of a row's title are looked up. The titles are
// the classes' own, which outlive the index.
typedef std::vector<std::pair<std::string_view, size_t> > ByTitle;
struct TitleIndex {
	ByTitle sorted, sortedCut;
	std::vector<size_t> lengths, cutLengths;
	std::unordered_map<std::string, std::vector<size_t> > byClass;
	std::vector<size_t> untold, all;
};

}

// Classes, then parts: the windows in order of class and place.
static void
fold(Side *side, const std::vector<bool> &taken,
    const std::vector<X11Client> *gives)
{
	size_t n = side->facts.size();
	AlikeWindows alike = {&side->facts, gives};
	std::unordered_map<size_t, size_t, AlikeWindows, AlikeWindows>
	    classOfExample(n, alike, alike);
	side->classOf.assign(n, SIZE_MAX);
	side->order.reserve(n);
	for (size_t w = 0; w < n; w++) {
		if (!taken[w])
			continue;
		auto found = classOfExample.emplace(w, side->classes);
		if (found.second) {
			side->example.push_back(w);
			side->classes++;
		}
		side->classOf[w] = found.first->second;
		side->order.push_back(w);
	}
	// By class, counted out; then, in a class of more than one, by place.
	const std::vector<size_t> &classOf = side->classOf;
	const std::vector<uint32_t> &place = side->place;
	std::vector<size_t> next(side->classes + 1, 0);
	for (size_t w : side->order)
		next[classOf[w] + 1]++;
	for (size_t k = 0; k < side->classes; k++)
		next[k + 1] += next[k];
	std::vector<size_t> byClass(side->order.size());
	for (size_t w : side->order)
		byClass[next[classOf[w]]++] = w;
	side->order.swap(byClass);
	for (size_t begin = 0, end; begin < side->order.size(); begin = end) {
		size_t k = classOf[side->order[begin]];
		for (end = begin + 1; end < side->order.size() &&
		    classOf[side->order[end]] == k; end++)
			;
		if (end - begin > 1)
			std::stable_sort(side->order.begin() + begin,
			    side->order.begin() + end, [&](size_t a, size_t b) {
				return place[a] < place[b];
			    });
	}
	for (size_t i = 0; i < side->order.size(); i++) {
		size_t w = side->order[i];
		size_t before = i > 0 ? side->order[i - 1] : SIZE_MAX;
		if (i == 0 || classOf[before] != classOf[w])
			side->classParts.push_back(side->partStart.size());
		if (i == 0 || classOf[before] != classOf[w] || place[before] != place[w])
			side->partStart.push_back(i);
	}
	side->classParts.push_back(side->partStart.size());
	side->partStart.push_back(side->order.size());
}

static uint32_t
placeOfPart(const Side &side, size_t part)
{
	return side.place[side.order[side.partStart[part]]];
}

// The part of class k at place, or SIZE_MAX.
static size_t
partAt(const Side &side, size_t k, uint32_t place)
{
	size_t low = side.classParts[k], high = side.classParts[k + 1];
	while (low < high) {
		size_t middle = low + (high - low) / 2;
		if (placeOfPart(side, middle) < place)
			low = middle + 1;
		else
			high = middle;
	}
	return low < side.classParts[k + 1] && placeOfPart(side, low) == place ?
	    low : SIZE_MAX;
}

// Whether some window of row class a stands where one of client class b
// does: the places of the one with fewer looked up in the other's.
static bool
shareAPlace(const Side &rows, size_t a, const Side &clients, size_t b)
{
	size_t rowPlaces = rows.classParts[a + 1] - rows.classParts[a];
	size_t clientPlaces = clients.classParts[b + 1] - clients.classParts[b];
	const Side &few = rowPlaces <= clientPlaces ? rows : clients;
	const Side &many = &few == &rows ? clients : rows;
	size_t k = &few == &rows ? a : b, other = &few == &rows ? b : a;
	for (size_t part = few.classParts[k]; part < few.classParts[k + 1]; part++) {
		uint32_t place = placeOfPart(few, part);
		if (place != 0 && partAt(many, other, place) != SIZE_MAX)
			return true;
	}
	return false;
}

static std::string
classKey(const Compared &c)
{
	std::string key(c.instance);
	key += '\0';
	key += c.windowClass;
	return key;
}

static void
sortedLengths(std::vector<size_t> *lengths)
{
	std::sort(lengths->begin(), lengths->end());
	lengths->erase(std::unique(lengths->begin(), lengths->end()), lengths->end());
}

static TitleIndex
indexTitles(const Side &clients, bool byClass)
{
	TitleIndex index;
	for (size_t k = 0; k < clients.classes; k++) {
		const Compared &c = clients.facts[clients.example[k]];
		index.all.push_back(k);
		if (byClass && c.classTold)
			index.byClass[classKey(c)].push_back(k);
		else if (byClass)
			index.untold.push_back(k);
		if (c.title.empty())
			continue;
		index.sorted.push_back({c.title, k});
		index.lengths.push_back(c.title.size());
	}
	std::sort(index.sorted.begin(), index.sorted.end());
	for (const auto &entry : index.sorted) {
		const Compared &c = clients.facts[clients.example[entry.second]];
		if (c.cut) {
			index.sortedCut.push_back(entry);
			index.cutLengths.push_back(c.title.size());
		}
	}
	sortedLengths(&index.lengths);
	sortedLengths(&index.cutLengths);
	return index;
}

// Every client class whose title could agree with the row's, and more:
// factsAgree has the last word. Where either title may have been cut,
// the shorter need only start the longer.
static void
candidates(const Compared &row, const TitleIndex &index,
    std::vector<size_t> *seen, size_t turn, std::vector<size_t> *out)
{
	out->clear();
	auto take = [&](size_t k) {
		if ((*seen)[k] != turn) {
			(*seen)[k] = turn;
			out->push_back(k);
		}
	};
	// Those titled title, or, with starting, whose title starts with it.
	auto takeTitled = [&](const ByTitle &sorted, std::string_view title,
	    bool starting) {
		for (auto i = std::lower_bound(sorted.begin(), sorted.end(),
		    std::make_pair(title, size_t(0)));
		    i != sorted.end() && (starting ?
		    i->first.compare(0, title.size(), title) == 0 : i->first == title);
		    ++i)
			take(i->second);
	};
	std::string_view t = row.title;
	if (t.empty()) {
		if (!row.classTold) {
			for (size_t k : index.all)
				take(k);
			return;
		}
		auto found = index.byClass.find(classKey(row));
		if (found != index.byClass.end())
			for (size_t k : found->second)
				take(k);
		for (size_t k : index.untold)
			take(k);
		return;
	}
	takeTitled(index.sorted, t, false);
	// Where the row's title was not cut, only a cut client's may differ.
	const ByTitle &sorted = row.cut ? index.sorted : index.sortedCut;
	const auto &lengths = row.cut ? index.lengths : index.cutLengths;
	takeTitled(sorted, t, true);
	for (size_t n : lengths) {
		if (n >= t.size())
			break;
		takeTitled(sorted, t.substr(0, n), false);
	}
}

// Whether every client class a row class could take gives it the same:
// the title where it lacks one, the owner where it lacks one.
static bool
alike(const Compared &row, const Side &clients, bool byPlace,
    const std::vector<X11Client> &given, const std::vector<size_t> &could)
{
	auto example = [&](size_t v) -> const X11Client & {
		size_t start = byPlace ? clients.partStart[v] :
		    clients.partStart[clients.classParts[v]];
		return given[clients.order[start]];
	};
	const X11Client &first = example(could[0]);
	for (size_t v : could) {
		const X11Client &c = example(v);
		if (row.processId == 0 && (c.ownerKnown != first.ownerKnown ||
		    c.processId != first.processId))
			return false;
		if (row.title.empty() && c.title != first.title)
			return false;
	}
	return true;
}

// The windows of a vertex of the pairing: a part where places tell, else
// a whole class.
static void
windowsOf(const Side &side, bool byPlace, size_t v, size_t *begin, size_t *end)
{
	size_t first = byPlace ? v : side.classParts[v];
	size_t last = byPlace ? v + 1 : side.classParts[v + 1];
	*begin = side.partStart[first];
	*end = side.partStart[last];
}

static size_t
vertices(const Side &side, bool byPlace)
{
	return byPlace ? side.partStart.size() - 1 : side.classes;
}

std::vector<size_t>
pairUnnamed(const std::vector<ListedWindow> &rowList,
    const std::vector<X11Client> &clientList)
{
	Side rows, clients;
	Places places;
	TextStore store;
	std::vector<bool> unnamed(rowList.size());
	rows.facts.reserve(rowList.size());
	rows.place.reserve(rowList.size());
	clients.facts.reserve(clientList.size());
	clients.place.reserve(clientList.size());
	for (size_t r = 0; r < rowList.size(); r++) {
		rows.facts.push_back(comparedRow(rowList[r], &store));
		rows.place.push_back(places.of(rowList[r].traits));
		unnamed[r] = rowList[r].x11Window == x11WindowUnnamed;
	}
	for (const X11Client &c : clientList) {
		clients.facts.push_back(comparedClient(c, &store));
		clients.place.push_back(places.of(c.traits));
	}
	fold(&rows, unnamed, NULL);
	fold(&clients, std::vector<bool>(clientList.size(), true), &clientList);

	// The classes whose facts agree. Where the compositor's places and
	// XWayland's are in the same units, a place is one more fact; where
	// the X screen is scaled, none is the same, and places tell nothing.
	bool untitledRows = false;
	for (size_t a = 0; a < rows.classes; a++)
		untitledRows = untitledRows || rows.facts[rows.example[a]].title.empty();
	TitleIndex index = indexTitles(clients, untitledRows);
	std::vector<std::pair<size_t, size_t> > factJoins;
	std::vector<size_t> seen(clients.classes, SIZE_MAX), among;
	bool byPlace = false;
	for (size_t a = 0; a < rows.classes; a++) {
		const Compared &row = rows.facts[rows.example[a]];
		candidates(row, index, &seen, a, &among);
		for (size_t b : among) {
			if (!factsAgree(row, clients.facts[clients.example[b]]))
				continue;
			factJoins.push_back({a, b});
			byPlace = byPlace || shareAPlace(rows, a, clients, b);
		}
	}

	ClassGraph graph;
	for (const Side *side : {&rows, &clients}) {
		std::vector<size_t> &sizes = side == &rows ? graph.rowClassSize :
		    graph.clientClassSize;
		for (size_t v = 0; v < vertices(*side, byPlace); v++) {
			size_t begin, end;
			windowsOf(*side, byPlace, v, &begin, &end);
			sizes.push_back(end - begin);
		}
	}
	// A window that tells no place may be anywhere.
	for (const auto &join : factJoins) {
		size_t a = join.first, b = join.second;
		if (!byPlace) {
			graph.joined.push_back(join);
			continue;
		}
		size_t unplaced = partAt(clients, b, 0);
		for (size_t p = rows.classParts[a]; p < rows.classParts[a + 1]; p++) {
			uint32_t place = placeOfPart(rows, p);
			if (place == 0) {
				for (size_t q = clients.classParts[b];
				    q < clients.classParts[b + 1]; q++)
					graph.joined.push_back({p, q});
				continue;
			}
			size_t same = partAt(clients, b, place);
			if (same != SIZE_MAX)
				graph.joined.push_back({p, same});
			if (unplaced != SIZE_MAX)
				graph.joined.push_back({p, unplaced});
		}
	}

	// A row is certain of what every largest pairing gives it.
	ClassPairing pairing = pairClasses(graph);
	std::vector<size_t> handedOut(graph.clientClassSize.size(), 0);
	std::vector<size_t> paired(rowList.size(), pairedWithNone);
	for (size_t v = 0; v < graph.rowClassSize.size(); v++) {
		size_t begin, end;
		windowsOf(rows, byPlace, v, &begin, &end);
		const Compared &row = rows.facts[rows.order[begin]];
		if (!pairing.alwaysPaired[v] || pairing.couldTake[v].empty() ||
		    !alike(row, clients, byPlace, clientList, pairing.couldTake[v]))
			continue;
		for (const auto &taken : pairing.taken[v]) {
			size_t from, to;
			windowsOf(clients, byPlace, taken.first, &from, &to);
			for (size_t n = 0; n < taken.second && begin < end; n++)
				paired[rows.order[begin++]] =
				    clients.order[from + handedOut[taken.first]++];
		}
	}
	return paired;
}
