#include "platform/x11/xwayland_windows.h"

#include "platform/utf8_cut.h"
#include "platform/x11/x11_batches.h"
#include "platform/x11/x11_frames.h"
#include "platform/x11/x11_server.h"
#include "platform/x11/x11_traits.h"
#include "platform/x11/xwayland_pairing.h"

// A title the compositor passed on as the program wrote it, in Latin-1,
// is no title it could read: XWayland reads it as any X display is read.
static bool
titleRead(const ListedWindow &w)
{
	return !w.title.empty() && isUtf8(w.title.data(), w.title.size());
}

static bool
lacksWhatXKnows(const ListedWindow &w)
{
	return w.x11Window != 0 && (!titleRead(w) || w.processId == 0);
}

// What XWayland is asked: of each row the compositor named that lacks a
// title or an owner, and of every client in the manager's stacking list
// where some row is unnamed.
struct Reading {
	std::vector<size_t> namedRows;
	std::vector<xcb_window_t> stacking;
	std::vector<WindowFacts> facts;	// the named rows', then the stack's
	std::vector<X11Traits> traits;	// the stack's
};

static WindowFacts
askedOf(xcb_window_t client)
{
	WindowFacts f = WindowFacts();
	f.topLevel = f.client = client;
	return f;
}

// All in one batch, over the run's connection to XWayland, opened the
// first time it is needed. False where the display could not be had or
// was lost.
static bool
readFromXWayland(const std::vector<ListedWindow> &windows, XDisplay *display,
    const std::string &xauthority, Reading *r)
{
	if (!openDisplay(display, xauthority, false))
		return false;
	sendOwnerSupportQuery();
	collectOwnerSupport();
	bool unnamed = false;
	for (size_t i = 0; i < windows.size(); i++) {
		unnamed = unnamed || windows[i].x11Window == x11WindowUnnamed;
		if (windows[i].x11Window != x11WindowUnnamed &&
		    lacksWhatXKnows(windows[i])) {
			r->namedRows.push_back(i);
			r->facts.push_back(askedOf(windows[i].x11Window));
		}
	}
	if (unnamed)
		r->stacking = readClientsTopFirst();
	for (xcb_window_t client : r->stacking)
		r->facts.push_back(askedOf(client));
	TraitRequests traits;
	sendTraitRequests(r->stacking, &traits);
	readClientFacts(&r->facts);
	r->traits = collectTraits(traits);
	return checkConnection();
}

// What XWayland told of a row settles it, whatever it told.
static void
settle(ListedWindow *w, const std::string &title, bool ownerKnown,
    uint32_t processId)
{
	if (!titleRead(*w) && !title.empty())
		w->title = title;
	if (w->processId == 0 && ownerKnown)
		w->processId = processId;
}

static std::string
counted(size_t n, const char *what)
{
	return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

SourceFailure
completeFromXWayland(std::vector<ListedWindow> *windows, XDisplay *display,
    const std::string &xauthority, PartSeen *partSeen, bool *readAgain)
{
	*readAgain = false;
	bool needed = false;
	for (const ListedWindow &w : *windows)
		needed = needed || lacksWhatXKnows(w);
	if (!needed) {
		for (ListedWindow &w : *windows)
			w.x11Window = w.x11Window == x11WindowUnnamed ? 0 : w.x11Window;
		return SourceFailure();
	}
	Reading r;
	beginServerTraffic();
	bool read = readFromXWayland(*windows, display, xauthority, &r);
	SourceFailure unread = displayFailure();
	endServerTraffic();
	// A display that is silent is one more peer silent too long; one that
	// cannot be had or is lost leaves the rows as the compositor gave them.
	if (!read && displayWasSilent())
		return unread;

	std::vector<bool> settled(windows->size());
	bool withinBound = true;
	if (read) {
		for (size_t k = 0; k < r.namedRows.size(); k++) {
			const WindowFacts &f = r.facts[k];
			settle(&(*windows)[r.namedRows[k]], keptTitle(f.title,
			    f.titleLength), f.ownerKnown, f.processId);
			settled[r.namedRows[k]] = true;
		}
		std::vector<X11Client> clients;
		for (size_t k = 0; k < r.stacking.size(); k++) {
			const WindowFacts &f = r.facts[r.namedRows.size() + k];
			clients.push_back({keptTitle(f.title, f.titleLength),
			    f.processId, f.ownerKnown, r.traits[k]});
		}
		UnnamedPairing paired = pairUnnamed(*windows, clients);
		withinBound = paired.withinBound;
		for (size_t i = 0; i < windows->size(); i++) {
			if (paired.clientOf[i] == pairedWithNone)
				continue;
			const X11Client &c = clients[paired.clientOf[i]];
			settle(&(*windows)[i], c.title, c.ownerKnown, c.processId);
			settled[i] = true;
		}
	}
	size_t unsettled = 0, unpaired = 0;
	for (size_t i = 0; i < windows->size(); i++) {
		ListedWindow &w = (*windows)[i];
		bool lacking = !settled[i] && lacksWhatXKnows(w);
		unsettled += lacking;
		unpaired += lacking && w.x11Window == x11WindowUnnamed;
		if (w.x11Window == x11WindowUnnamed)
			w.x11Window = 0;
	}
	// A desktop too large to pair within the bound is as large when read
	// again.
	*readAgain = read && withinBound && unpaired > 0;
	if (unsettled > 0 && !read)
		*partSeen = onlyPartSeen(counted(unsettled, "X11 window") +
		    " not read whole: " + unread.peer + ": " + unread.why);
	else if (unsettled > 0 && !withinBound)
		*partSeen = onlyPartSeen(counted(unsettled, "X11 window") +
		    " not told apart from the others: too many alike to compare "
		    "within the bound");
	else if (unsettled > 0)
		*partSeen = onlyPartSeen(counted(unsettled, "X11 window") +
		    " not told apart from the others: the compositor's list and "
		    "XWayland's did not agree on them");
	return SourceFailure();
}
