#include "platform/x11/xwayland_pairing.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <unordered_map>

#include "platform/utf8_cut.h"
#include "platform/x11/class_matching.h"
#include "platform/x11/kwin_caption.h"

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
	c.title = kept(asKWinShowsIt(client.title), client.title, store);
	c.cut = client.title.size() >= nearCut;
	c.classTold = client.traits.told;
	c.instance = kept(lowered(client.traits.instance), client.traits.instance,
	    store);
	c.windowClass = kept(lowered(client.traits.windowClass),
	    client.traits.windowClass, store);
	c.processId = client.ownerKnown ? client.processId : 0;
	return c;
}

// A title that was not cut is whole: the other side must be it, or,
// where the other side was cut, begin with it. Of two cut titles the
// shorter begins the longer. Both are UTF-8, so one that begins the other
// ends where a character of the other ends. A row that tells no title
// (Plasma 6.0 and 6.1) agrees with every client.
static bool
titlesAgree(const Compared &row, const Compared &client)
{
	if (row.title.empty() || row.title == client.title)
		return true;
	auto begins = [](std::string_view part, std::string_view whole) {
		return part.size() < whole.size() &&
		    whole.compare(0, part.size(), part) == 0;
	};
	if (row.cut && begins(row.title, client.title))
		return true;
	return client.cut && begins(client.title, row.title);
}

// The rule, as the index of candidates applies it: it lists none this
// refuses, and this has the last word on what it lists.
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

// What the pairing may spend: joins kept, and steps taken, each a number
// of the windows' own, so that a desktop of any shape is paired, or given
// up on, in time and memory linear in its windows.
struct Budget {
	size_t joins, steps;
	bool spent = false;
	bool take(size_t n)
	{
		spent = spent || n > steps;
		steps = spent ? 0 : steps - n;
		return !spent;
	}
};

// The client classes in cells of the facts a row may know, and by title
// within a cell: where the row knows its class, by class (those that tell
// none in a cell of their own); where it knows its owner, by owner
// (those whose owner is not known in a cell of their own); and whether
// the title may have been cut. Every class a row's facts agree with is
// then a run of a cell, found by halving, and none it refuses is listed.
struct CellKey {
	uint32_t windowClass;	// 0: told none, or not looked at
	uint32_t processId;	// 0: not known, or not looked at
	bool cut;
	std::string_view title;
	bool operator<(const CellKey &o) const
	{
		if (windowClass != o.windowClass)
			return windowClass < o.windowClass;
		if (processId != o.processId)
			return processId < o.processId;
		if (cut != o.cut)
			return cut < o.cut;
		return title < o.title;
	}
};

struct Cells {
	bool built = false;
	std::vector<std::pair<CellKey, size_t> > sorted;
};

struct ClientIndex {
	// By whether the class is looked at, then the owner.
	Cells cells[2][2];
	std::vector<uint32_t> classOf;	// by client class: its class's number
	std::vector<size_t> cutLengths;	// of the cut titles, each once, rising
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
shareAPlace(const Side &rows, size_t a, const Side &clients, size_t b,
    Budget *budget)
{
	size_t rowPlaces = rows.classParts[a + 1] - rows.classParts[a];
	size_t clientPlaces = clients.classParts[b + 1] - clients.classParts[b];
	if (!budget->take(std::min(rowPlaces, clientPlaces)))
		return false;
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

// The number of a window's class, alike on both sides; 0 where it tells
// none.
static uint32_t
classNumber(const Compared &c,
    std::unordered_map<std::string, uint32_t> *numbers)
{
	if (!c.classTold)
		return 0;
	std::string key(c.instance);
	key += '\0';
	key += c.windowClass;
	return numbers->emplace(key, uint32_t(numbers->size() + 1)).first->second;
}

static CellKey
cellKey(const Compared &c, uint32_t windowClass, bool byClass, bool byOwner)
{
	return {byClass ? windowClass : 0, byOwner ? c.processId : 0, c.cut, c.title};
}

static const Cells &
cellsFor(ClientIndex *index, const Side &clients, bool byClass, bool byOwner)
{
	Cells &cells = index->cells[byClass][byOwner];
	if (!cells.built) {
		cells.built = true;
		cells.sorted.reserve(clients.classes);
		for (size_t k = 0; k < clients.classes; k++)
			cells.sorted.push_back({cellKey(clients.facts[clients.example[k]],
			    index->classOf[k], byClass, byOwner), k});
		std::sort(cells.sorted.begin(), cells.sorted.end());
	}
	return cells;
}

// Every client class whose facts agree with the row's, each once: in
// each cell the row's class and owner agree with, those titled as the
// row is, or, where the row's title may have been cut, beginning with it;
// and the cut ones that begin it. False where the budget ran out first.
static bool
candidates(const Compared &row, uint32_t rowClass, const Side &clients,
    ClientIndex *index, Budget *budget, std::vector<size_t> *out)
{
	out->clear();
	bool byClass = row.classTold, byOwner = row.processId != 0;
	const Cells &cells = cellsFor(index, clients, byClass, byOwner);
	const auto &sorted = cells.sorted;
	auto from = [&](const CellKey &key) {
		return std::lower_bound(sorted.begin(), sorted.end(),
		    std::make_pair(key, size_t(0)));
	};
	// Those of the cell from key on while within holds.
	auto takeWhile = [&](const CellKey &key, auto within) {
		if (!budget->take(1))
			return false;
		for (auto i = from(key); i != sorted.end() && within(i->first); ++i) {
			if (!budget->take(1))
				return false;
			out->push_back(i->second);
		}
		return true;
	};
	std::string_view t = row.title;
	const uint32_t classes[2] = {byClass ? rowClass : 0, 0};
	const uint32_t owners[2] = {row.processId, 0};
	for (int c = 0; c < (byClass ? 2 : 1); c++) {
		for (int o = 0; o < (byOwner ? 2 : 1); o++) {
			auto inCell = [&](const CellKey &k) {
				return k.windowClass == classes[c] && k.processId == owners[o];
			};
			for (bool cut : {false, true}) {
				auto inPart = [&](const CellKey &k) {
					return inCell(k) && k.cut == cut;
				};
				bool taken = t.empty() ?
				    takeWhile({classes[c], owners[o], cut, ""}, inPart) :
				    takeWhile({classes[c], owners[o], cut, t},
				    [&](const CellKey &k) {
					    return inPart(k) && (row.cut ?
						k.title.compare(0, t.size(), t) == 0 :
						k.title == t);
				    });
				if (!taken)
					return false;
			}
			for (size_t n : index->cutLengths) {
				if (t.empty() || n >= t.size())
					break;
				std::string_view start = t.substr(0, n);
				if (!takeWhile({classes[c], owners[o], true, start},
				    [&](const CellKey &k) {
					    return inCell(k) && k.cut && k.title == start;
				    }))
					return false;
			}
		}
	}
	return true;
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

// The parts of row class a and client class b that may be one window:
// those at one place, and those where either side tells none, which may
// be anywhere. The places of the side with fewer are looked up in the
// other's.
static bool
joinParts(const Side &rows, size_t a, const Side &clients, size_t b,
    Budget *budget, std::vector<std::pair<size_t, size_t> > *joined)
{
	size_t rowsFrom = rows.classParts[a], rowsTo = rows.classParts[a + 1];
	size_t clientsFrom = clients.classParts[b], clientsTo = clients.classParts[b + 1];
	size_t rowUnplaced = partAt(rows, a, 0), clientUnplaced = partAt(clients, b, 0);
	if (!budget->take(std::min(rowsTo - rowsFrom, clientsTo - clientsFrom) +
	    (rowUnplaced != SIZE_MAX ? clientsTo - clientsFrom : 0) +
	    (clientUnplaced != SIZE_MAX ? rowsTo - rowsFrom : 0)))
		return false;
	if (rowUnplaced != SIZE_MAX) {
		for (size_t q = clientsFrom; q < clientsTo; q++)
			joined->push_back({rowUnplaced, q});
	}
	if (clientUnplaced != SIZE_MAX) {
		for (size_t p = rowsFrom; p < rowsTo; p++) {
			if (p != rowUnplaced)
				joined->push_back({p, clientUnplaced});
		}
	}
	bool fewerRows = rowsTo - rowsFrom <= clientsTo - clientsFrom;
	const Side &few = fewerRows ? rows : clients;
	const Side &many = fewerRows ? clients : rows;
	size_t from = fewerRows ? rowsFrom : clientsFrom;
	size_t to = fewerRows ? rowsTo : clientsTo;
	for (size_t part = from; part < to; part++) {
		uint32_t place = placeOfPart(few, part);
		size_t same = place == 0 ? SIZE_MAX :
		    partAt(many, fewerRows ? b : a, place);
		if (same != SIZE_MAX)
			joined->push_back(fewerRows ? std::make_pair(part, same) :
			    std::make_pair(same, part));
	}
	return joined->size() <= budget->joins;
}

// A desktop's windows may be compared this much, joins and steps, for
// each window and over all.
const size_t joinsPerWindow = 8, spareJoins = 1 << 14;
const size_t stepsPerWindow = 1024, spareSteps = 1 << 20;

UnnamedPairing
pairUnnamed(const std::vector<ListedWindow> &rowList,
    const std::vector<X11Client> &clientList)
{
	UnnamedPairing result;
	result.clientOf.assign(rowList.size(), pairedWithNone);
	result.withinBound = false;
	size_t windows = rowList.size() + clientList.size();
	Budget budget = {joinsPerWindow * windows + spareJoins,
	    stepsPerWindow * windows + spareSteps};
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
	ClientIndex index;
	std::unordered_map<std::string, uint32_t> classNumbers;
	index.classOf.reserve(clients.classes);
	for (size_t k = 0; k < clients.classes; k++) {
		const Compared &c = clients.facts[clients.example[k]];
		index.classOf.push_back(classNumber(c, &classNumbers));
		if (c.cut)
			index.cutLengths.push_back(c.title.size());
	}
	std::sort(index.cutLengths.begin(), index.cutLengths.end());
	index.cutLengths.erase(std::unique(index.cutLengths.begin(),
	    index.cutLengths.end()), index.cutLengths.end());
	std::vector<std::pair<size_t, size_t> > factJoins;
	std::vector<size_t> among;
	bool byPlace = false;
	for (size_t a = 0; a < rows.classes; a++) {
		const Compared &row = rows.facts[rows.example[a]];
		if (!candidates(row, classNumber(row, &classNumbers), clients, &index,
		    &budget, &among))
			return result;
		for (size_t b : among) {
			if (!factsAgree(row, clients.facts[clients.example[b]]))
				continue;
			factJoins.push_back({a, b});
			if (factJoins.size() > budget.joins)
				return result;
			if (!byPlace)
				byPlace = shareAPlace(rows, a, clients, b, &budget);
		}
		if (budget.spent)
			return result;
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
	if (byPlace) {
		for (const auto &join : factJoins) {
			if (!joinParts(rows, join.first, clients, join.second, &budget,
			    &graph.joined))
				return result;
		}
		std::vector<std::pair<size_t, size_t> >().swap(factJoins);
	} else {
		graph.joined.swap(factJoins);
	}

	// A row is certain of what every largest pairing gives it.
	ClassPairing pairing = pairClasses(graph, &budget.steps);
	if (!pairing.finished)
		return result;
	result.withinBound = true;
	std::vector<size_t> handedOut(graph.clientClassSize.size(), 0);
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
				result.clientOf[rows.order[begin++]] =
				    clients.order[from + handedOut[taken.first]++];
		}
	}
	return result;
}
