#include "platform/x11/xwayland_pairing.h"

#include <stdio.h>

#include <algorithm>
#include <unordered_map>

#include "platform/utf8_cut.h"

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

std::string
asKWinShowsIt(const std::string &title)
{
	std::string simplified;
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

// What is compared of a row or a client, made once for each: a desktop
// may hold hundreds of X11 windows, and every row is compared with every
// client.
struct Compared {
	std::string title;	// as KWin shows it; empty where not told
	bool cut;		// the title may have been cut short
	std::string instance, windowClass;	// lowered as KWin lowers them
	bool classTold;
	uint32_t processId;	// 0 where not known
};

}

// Both sides cut a title at keptTitleBytes, KWin after it simplified it
// and X before.
const size_t nearCut = keptTitleBytes - 3;

static Compared
comparedRow(const ListedWindow &row)
{
	Compared c;
	c.title = isUtf8(row.title.data(), row.title.size()) ? row.title : "";
	c.cut = c.title.size() >= nearCut;
	c.classTold = row.traits.told;
	c.instance = lowered(row.traits.instance);
	c.windowClass = lowered(row.traits.windowClass);
	c.processId = row.processId;
	return c;
}

static Compared
comparedClient(const X11Client &client)
{
	Compared c;
	c.title = asKWinShowsIt(client.title);
	c.cut = client.title.size() >= nearCut;
	c.classTold = client.traits.told;
	c.instance = lowered(client.traits.instance);
	c.windowClass = lowered(client.traits.windowClass);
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
	const std::string &shorter = client.title.size() < row.title.size() ?
	    client.title : row.title;
	const std::string &longer = &shorter == &row.title ? client.title :
	    row.title;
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

static bool
samePlace(const X11Traits &a, const X11Traits &b)
{
	return a.placed && b.placed && a.x == b.x && a.y == b.y &&
	    a.width == b.width && a.height == b.height;
}

// Whether the clients would all give the row the same.
static bool
alike(const ListedWindow &row, const std::vector<X11Client> &clients,
    const std::vector<size_t> &among)
{
	bool needsTitle = row.title.empty() ||
	    !isUtf8(row.title.data(), row.title.size());
	const X11Client &first = clients[among[0]];
	for (size_t k : among) {
		const X11Client &c = clients[k];
		if (row.processId == 0 && (c.ownerKnown != first.ownerKnown ||
		    c.processId != first.processId))
			return false;
		if (needsTitle && c.title != first.title)
			return false;
	}
	return true;
}

namespace {

// Rows and clients, joined where the facts agree.
struct Pairing {
	std::vector<std::vector<size_t> > clientsOf;	// by row
	std::vector<size_t> rowOf;	// by client: its row in the matching
	std::vector<size_t> clientOf;	// by row: its client in the matching
};

}

// Kuhn's augmenting paths: the lists are a desktop's windows, and the
// facts leave a row few clients.
static bool
augment(Pairing *p, size_t row, std::vector<size_t> *visited, size_t turn)
{
	for (size_t c : p->clientsOf[row]) {
		if ((*visited)[c] == turn)
			continue;
		(*visited)[c] = turn;
		if (p->rowOf[c] == pairedWithNone ||
		    augment(p, p->rowOf[c], visited, turn)) {
			p->rowOf[c] = row;
			p->clientOf[row] = c;
			return true;
		}
	}
	return false;
}

// For each client, the clients whose row could move to it.
static std::vector<std::vector<size_t> >
movesInto(const Pairing &p)
{
	std::vector<std::vector<size_t> > into(p.rowOf.size());
	for (size_t c = 0; c < p.rowOf.size(); c++) {
		if (p.rowOf[c] == pairedWithNone)
			continue;
		for (size_t other : p.clientsOf[p.rowOf[c]]) {
			if (other != c)
				into[other].push_back(c);
		}
	}
	return into;
}

// The clients from which a chain of rows, each moving to another client
// it agrees with, ends at a client in ends.
static std::vector<bool>
reaching(const std::vector<std::vector<size_t> > &into,
    const std::vector<bool> &ends)
{
	std::vector<bool> reached = ends;
	std::vector<size_t> next;
	for (size_t c = 0; c < ends.size(); c++) {
		if (ends[c])
			next.push_back(c);
	}
	while (!next.empty()) {
		size_t c = next.back();
		next.pop_back();
		for (size_t from : into[c]) {
			if (!reached[from]) {
				reached[from] = true;
				next.push_back(from);
			}
		}
	}
	return reached;
}

// Rows that some largest pairing leaves out: an unpaired row, and any
// row whose client an unpaired row could take.
static std::vector<bool>
mayGoUnpaired(const Pairing &p)
{
	std::vector<bool> out(p.clientOf.size());
	std::vector<size_t> next;
	for (size_t r = 0; r < p.clientOf.size(); r++) {
		if (p.clientOf[r] == pairedWithNone) {
			out[r] = true;
			next.push_back(r);
		}
	}
	while (!next.empty()) {
		size_t r = next.back();
		next.pop_back();
		for (size_t c : p.clientsOf[r]) {
			size_t other = p.rowOf[c];
			if (other != pairedWithNone && !out[other]) {
				out[other] = true;
				next.push_back(other);
			}
		}
	}
	return out;
}

namespace {

// The clients a row need be compared with: those that show its title, or
// stand in its place, and those whose title was cut or place is unknown.
// A desktop may hold thousands of X11 windows.
struct ClientIndex {
	std::unordered_map<std::string, std::vector<size_t> > byTitle, byPlace;
	std::vector<size_t> cut, unplaced, all;
};

}

static std::string
placeKey(const X11Traits &t)
{
	char key[64];
	snprintf(key, sizeof key, "%d %d %u %u", int(t.x), int(t.y),
	    unsigned(t.width), unsigned(t.height));
	return key;
}

// The clients filed under key, and the extra ones, in the order given.
static void
candidates(const std::vector<size_t> &extra,
    const std::unordered_map<std::string, std::vector<size_t> > &map,
    const std::string &key, std::vector<size_t> *out)
{
	*out = extra;
	auto found = map.find(key);
	if (found != map.end())
		out->insert(out->end(), found->second.begin(), found->second.end());
	std::sort(out->begin(), out->end());
	out->erase(std::unique(out->begin(), out->end()), out->end());
}

std::vector<size_t>
pairUnnamed(const std::vector<ListedWindow> &rows,
    const std::vector<X11Client> &clients)
{
	std::vector<Compared> rowFacts, clientFacts;
	ClientIndex index;
	for (const ListedWindow &row : rows)
		rowFacts.push_back(comparedRow(row));
	for (size_t c = 0; c < clients.size(); c++) {
		clientFacts.push_back(comparedClient(clients[c]));
		index.byTitle[clientFacts[c].title].push_back(c);
		if (clientFacts[c].cut)
			index.cut.push_back(c);
		if (clients[c].traits.placed)
			index.byPlace[placeKey(clients[c].traits)].push_back(c);
		else
			index.unplaced.push_back(c);
		index.all.push_back(c);
	}
	auto unnamed = [&](size_t r) {
		return rows[r].x11Window == x11WindowUnnamed;
	};

	// Where the compositor's places and XWayland's are in the same units,
	// a place is one more fact; where the X screen is scaled, none is the
	// same, and places tell nothing.
	bool byPlace = false;
	for (size_t r = 0; r < rows.size() && !byPlace; r++) {
		auto found = index.byPlace.find(placeKey(rows[r].traits));
		if (!unnamed(r) || !rows[r].traits.placed || found == index.byPlace.end())
			continue;
		for (size_t c : found->second)
			byPlace = byPlace || factsAgree(rowFacts[r], clientFacts[c]);
	}

	Pairing p;
	p.clientsOf.resize(rows.size());
	p.rowOf.assign(clients.size(), pairedWithNone);
	p.clientOf.assign(rows.size(), pairedWithNone);
	std::vector<size_t> titled, placed;
	for (size_t r = 0; r < rows.size(); r++) {
		if (!unnamed(r))
			continue;
		const X11Traits &a = rows[r].traits;
		const std::vector<size_t> *among = &index.all;
		if (!rowFacts[r].title.empty() && !rowFacts[r].cut) {
			candidates(index.cut, index.byTitle, rowFacts[r].title, &titled);
			among = &titled;
		}
		if (byPlace && a.placed) {
			candidates(index.unplaced, index.byPlace, placeKey(a), &placed);
			if (placed.size() < among->size())
				among = &placed;
		}
		for (size_t c : *among) {
			const X11Traits &b = clients[c].traits;
			if (factsAgree(rowFacts[r], clientFacts[c]) &&
			    (!byPlace || !a.placed || !b.placed || samePlace(a, b)))
				p.clientsOf[r].push_back(c);
		}
	}
	std::vector<size_t> visited(clients.size(), pairedWithNone);
	for (size_t r = 0; r < rows.size(); r++)
		augment(&p, r, &visited, r);

	// A row is certain of what every largest pairing gives it: the client
	// it holds, or one it could move to while the others move along.
	std::vector<bool> free(clients.size());
	for (size_t c = 0; c < clients.size(); c++)
		free[c] = p.rowOf[c] == pairedWithNone;
	std::vector<std::vector<size_t> > into = movesInto(p);
	std::vector<bool> reachFree = reaching(into, free);
	std::vector<bool> unsure = mayGoUnpaired(p);
	std::vector<size_t> paired(rows.size(), pairedWithNone);
	for (size_t r = 0; r < rows.size(); r++) {
		if (rows[r].x11Window != x11WindowUnnamed || unsure[r])
			continue;
		size_t held = p.clientOf[r];
		std::vector<size_t> could = {held};
		if (p.clientsOf[r].size() > 1) {
			std::vector<bool> end(clients.size());
			end[held] = true;
			std::vector<bool> reachHeld = reaching(into, end);
			for (size_t c : p.clientsOf[r]) {
				if (c != held && (reachFree[c] || reachHeld[c]))
					could.push_back(c);
			}
		}
		if (alike(rows[r], clients, could))
			paired[r] = held;
	}
	return paired;
}
