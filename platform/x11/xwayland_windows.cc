#include "platform/x11/xwayland_windows.h"

#include "platform/utf8_cut.h"
#include "platform/x11/x11_batches.h"
#include "platform/x11/x11_frames.h"
#include "platform/x11/x11_server.h"

// How many times the two reads of the stack may disagree before the
// pairing is given up: a stack that moves now and then settles between
// reads, one restacked on a timer may not.
static const int pairingTries = 3;

// A title the compositor passed on as the program wrote it, in Latin-1,
// is no title it could read: XWayland reads it as any X display is read.
static bool
titleRead(const ListedWindow &w)
{
	return !w.title.empty() && isUtf8(w.title.data(), w.title.size());
}

// The X11 windows a compositor did not name are its X11 rows in its own
// order, top first; as the manager of XWayland's windows it keeps the
// same order in its stacking list. Returns the name of each row, from
// that list, or none where the two differ in length: a window came or
// went between them.
static std::vector<uint32_t>
namesFromStacking(const std::vector<ListedWindow> &windows)
{
	std::vector<uint32_t> names(windows.size());
	size_t unnamed = 0;
	for (const ListedWindow &w : windows)
		unnamed += w.x11Window == x11WindowUnnamed;
	if (unnamed == 0)
		return names;
	std::vector<xcb_window_t> stacking = readClientsTopFirst();
	if (stacking.size() != unnamed)
		return std::vector<uint32_t>(windows.size());
	size_t next = 0;
	for (size_t i = 0; i < windows.size(); i++) {
		if (windows[i].x11Window == x11WindowUnnamed)
			names[i] = stacking[next++];
	}
	return names;
}

// A row XWayland is asked about: one the compositor named, or named from
// the stack, that lacks a title in UTF-8 or an owner.
struct Asked {
	size_t row;
	bool namedFromStack;
};

// A title the compositor gave must be the one the window has: otherwise
// the stack moved between the two reads.
static bool
namesHold(const std::vector<ListedWindow> &windows,
    const std::vector<Asked> &asked, const std::vector<WindowFacts> &facts)
{
	for (size_t k = 0; k < asked.size(); k++) {
		const ListedWindow &w = windows[asked[k].row];
		if (asked[k].namedFromStack && !w.title.empty() &&
		    w.title != keptTitle(facts[k].title, facts[k].titleLength))
			return false;
	}
	return true;
}

// Reads what the rows lack, naming unnamed ones from the stack, and gives
// the names up where the stack moves however often it is read. False
// where the display could not be had or was lost.
static bool
readLacking(const std::vector<ListedWindow> &windows,
    std::vector<uint32_t> *names, std::vector<Asked> *asked,
    std::vector<WindowFacts> *facts, bool *pairingGivenUp)
{
	if (!openDisplay())
		return false;
	sendOwnerSupportQuery();
	collectOwnerSupport();
	for (int tries = 1;; tries++) {
		*names = namesFromStacking(windows);
		asked->clear();
		facts->clear();
		for (size_t i = 0; i < windows.size(); i++) {
			const ListedWindow &w = windows[i];
			uint32_t name = (*names)[i] != 0 ? (*names)[i] : w.x11Window;
			if (name == 0 || name == x11WindowUnnamed ||
			    ((*names)[i] == 0 && titleRead(w) && w.processId != 0))
				continue;
			asked->push_back({i, (*names)[i] != 0});
			WindowFacts f = WindowFacts();
			f.topLevel = f.client = name;
			facts->push_back(f);
		}
		readClientFacts(facts);
		if (!checkConnection())
			return false;
		if (namesHold(windows, *asked, *facts))
			return true;
		if (tries == pairingTries) {
			*pairingGivenUp = true;
			return true;
		}
	}
}

static bool
lacksWhatXKnows(const ListedWindow &w)
{
	return w.x11Window != 0 && (!titleRead(w) || w.processId == 0);
}

static std::string
counted(size_t n, const char *what)
{
	return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

SourceFailure
completeFromXWayland(std::vector<ListedWindow> *windows,
    std::string *inPartBecause)
{
	bool needed = false;
	for (const ListedWindow &w : *windows)
		needed = needed || w.x11Window == x11WindowUnnamed ||
		    lacksWhatXKnows(w);
	if (!needed)
		return SourceFailure();
	std::vector<uint32_t> names;
	std::vector<Asked> asked;
	std::vector<WindowFacts> facts;
	bool pairingGivenUp = false;
	beginServerTraffic();
	bool read = readLacking(*windows, &names, &asked, &facts, &pairingGivenUp);
	SourceFailure display = displayFailure();
	closeDisplay();
	endServerTraffic();
	// A display that is silent is one more peer silent too long; one that
	// cannot be had or is lost leaves the rows as the compositor gave them.
	if (!read && displayWasSilent())
		return display;

	// What XWayland told of a row settles it, whatever it told.
	std::vector<bool> settled(windows->size());
	for (size_t k = 0; read && k < asked.size(); k++) {
		ListedWindow &w = (*windows)[asked[k].row];
		if (asked[k].namedFromStack && pairingGivenUp)
			continue;
		settled[asked[k].row] = true;
		if (!titleRead(w) && facts[k].titleLength > 0)
			w.title = keptTitle(facts[k].title, facts[k].titleLength);
		if (w.processId == 0 && facts[k].ownerKnown)
			w.processId = facts[k].processId;
	}
	size_t unsettled = 0;
	for (size_t i = 0; i < windows->size(); i++) {
		ListedWindow &w = (*windows)[i];
		unsettled += !settled[i] && lacksWhatXKnows(w);
		if (w.x11Window == x11WindowUnnamed)
			w.x11Window = 0;
	}
	if (unsettled > 0 && !read)
		*inPartBecause = counted(unsettled, "X11 window") + " not read whole: " +
		    display.peer + ": " + display.why;
	else if (unsettled > 0)
		*inPartBecause = counted(unsettled, "X11 window") + " not told apart "
		    "from the others: the stack moved each time it was read";
	return SourceFailure();
}
