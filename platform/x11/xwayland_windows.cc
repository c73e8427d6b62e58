#include "platform/x11/xwayland_windows.h"

#include "platform/utf8_cut.h"
#include "platform/x11/x11_batches.h"
#include "platform/x11/x11_frames.h"
#include "platform/x11/x11_server.h"

// The X11 windows a compositor did not name are its X11 rows in its own
// order, top first; as the manager of XWayland's windows it keeps the
// same order in its stacking list. Where the two lists differ in length,
// a window came or went between them and none is named. Says which rows
// it named.
static std::vector<bool>
nameFromStacking(std::vector<ListedWindow> *windows)
{
	std::vector<bool> named(windows->size());
	size_t unnamed = 0;
	for (const ListedWindow &w : *windows)
		unnamed += w.x11Window == x11WindowUnnamed;
	if (unnamed == 0)
		return named;
	std::vector<xcb_window_t> stacking = readClientsTopFirst();
	if (stacking.size() != unnamed)
		return named;
	size_t next = 0;
	for (size_t i = 0; i < windows->size(); i++) {
		ListedWindow &w = (*windows)[i];
		if (w.x11Window == x11WindowUnnamed) {
			w.x11Window = stacking[next++];
			named[i] = true;
		}
	}
	return named;
}

// A named window's title must be the one the compositor gave, where it
// gave one: otherwise the stack moved between the two reads, and every
// name taken from it is given up.
static bool
namesHold(const std::vector<ListedWindow> &windows,
    const std::vector<size_t> &positions, const std::vector<bool> &named,
    const std::vector<WindowFacts> &facts)
{
	for (size_t k = 0; k < positions.size(); k++) {
		const ListedWindow &w = windows[positions[k]];
		if (named[positions[k]] && !w.title.empty() &&
		    w.title != keptTitle(facts[k].title, facts[k].titleLength))
			return false;
	}
	return true;
}

// A title the compositor passed on as the program wrote it, in Latin-1,
// is no title it could read: XWayland reads it as any X display is read.
static bool
titleRead(const ListedWindow &w)
{
	return !w.title.empty() && isUtf8(w.title.data(), w.title.size());
}

void
completeFromXWayland(std::vector<ListedWindow> *windows)
{
	bool unnamed = false, lacking = false;
	for (const ListedWindow &w : *windows) {
		unnamed = unnamed || w.x11Window == x11WindowUnnamed;
		lacking = lacking || (w.x11Window != 0 &&
		    (!titleRead(w) || w.processId == 0));
	}
	if (!unnamed && !lacking)
		return;
	beginServerTraffic();
	bool read = openDisplay();
	std::vector<bool> named(windows->size());
	std::vector<size_t> positions;
	std::vector<WindowFacts> facts;
	if (read) {
		sendOwnerSupportQuery();
		collectOwnerSupport();
		named = nameFromStacking(windows);
		for (size_t i = 0; i < windows->size(); i++) {
			const ListedWindow &w = (*windows)[i];
			if (w.x11Window == 0 || w.x11Window == x11WindowUnnamed ||
			    (!named[i] && titleRead(w) && w.processId != 0))
				continue;
			positions.push_back(i);
			WindowFacts f = WindowFacts();
			f.topLevel = f.client = w.x11Window;
			facts.push_back(f);
		}
		readClientFacts(&facts);
		read = connectionSound();
	}
	closeDisplay();
	endServerTraffic();
	bool namesKept = read && namesHold(*windows, positions, named, facts);
	for (size_t k = 0; read && k < positions.size(); k++) {
		ListedWindow &w = (*windows)[positions[k]];
		if (named[positions[k]] && !namesKept)
			continue;
		if (!titleRead(w) && facts[k].titleLength > 0)
			w.title = keptTitle(facts[k].title, facts[k].titleLength);
		if (w.processId == 0 && facts[k].ownerKnown)
			w.processId = facts[k].processId;
	}
	for (size_t i = 0; i < windows->size(); i++) {
		ListedWindow &w = (*windows)[i];
		if (w.x11Window == x11WindowUnnamed || (named[i] && !namesKept))
			w.x11Window = 0;
	}
}
