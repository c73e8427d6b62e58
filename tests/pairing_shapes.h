// Desktops of many X11 windows that a compositor lists without naming
// them, in shapes hard for the pairing: each row's true owner is known,
// so that a test can tell a right pair from a wrong one and a bench can
// time them. Shared by xwayland_pairing_test.cc and bench/pairing.cc.
#ifndef WINSEEK_TESTS_PAIRING_SHAPES_H
#define WINSEEK_TESTS_PAIRING_SHAPES_H

#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/x11/xwayland_pairing.h"

struct PairingShape {
	std::vector<ListedWindow> rows;
	std::vector<X11Client> clients;
	std::vector<uint32_t> owner;	// by row: its window's owner
};

// What each shape is, and how many of its rows a pairing can be certain of.
struct PairingShapeKind {
	const char *name, *what;
	bool allCertain;
};

const PairingShapeKind pairingShapeKinds[] = {
	{"alike", "windows alike in title, class, place and owner", true},
	{"cut", "distinct long titles, each cut at the same place by both", true},
	{"distinct", "distinct short titles, the stack read in another order", true},
	{"own", "every window an xterm of its own process, KWin knowing the owner",
	    true},
	{"untitled", "no titles from KWin (Plasma 6.0, 6.1), one class, told "
	    "apart by place", true},
	{"terminals", "short and long terminal titles, the short at places of "
	    "their own", true},
	{"half", "half the facts missing: every other row without a title, the "
	    "rest without a class", true},
	{"fit", "every row fitting every client: KWin knows owners, XWayland "
	    "titles", false},
	{"chains", "cut titles that begin each other, XWayland's cut shorter "
	    "by spaces", false},
};

inline X11Traits
pairingTraits(int x, bool told = true)
{
	X11Traits t = X11Traits();
	t.told = told;
	t.instance = told ? "xterm" : "";
	t.windowClass = told ? "XTerm" : "";
	t.placed = true;
	t.x = x;
	t.width = 640;
	t.height = 480;
	return t;
}

// A row as KWin tells it (the title as it shows it, the class lowered),
// and the client XWayland tells of the same window.
inline void
addPairingWindow(PairingShape *s, const std::string &shown,
    const std::string &xTitle, uint32_t owner, bool kwinKnowsOwner,
    bool xKnowsOwner, X11Traits traits, bool kwinTellsClass = true)
{
	ListedWindow row = ListedWindow();
	row.title = keptTitle(shown.data(), shown.size());
	row.processId = kwinKnowsOwner ? owner : 0;
	row.x11Window = x11WindowUnnamed;
	row.traits = traits;
	row.traits.windowClass = traits.told ? "xterm" : "";
	row.traits.told = traits.told && kwinTellsClass;
	if (!row.traits.told)
		row.traits.instance = row.traits.windowClass = "";
	s->rows.push_back(row);
	s->clients.push_back({keptTitle(xTitle.data(), xTitle.size()),
	    xKnowsOwner ? owner : 0, xKnowsOwner, traits});
	s->owner.push_back(owner);
}

inline std::string
numbered(const char *format, size_t i)
{
	char text[64];
	snprintf(text, sizeof text, format, i);
	return text;
}

inline PairingShape
pairingShape(const std::string &kind, size_t n)
{
	PairingShape s;
	for (size_t i = 0; i < n; i++) {
		uint32_t owner = uint32_t(1000 + i);
		int x = int(i);
		if (kind == "alike") {
			addPairingWindow(&s, "Shell", "Shell", 11, false, true,
			    pairingTraits(0));
		} else if (kind == "cut") {
			std::string t = std::string(40, 'd') + numbered("%08zu", i) +
			    std::string(20, 'x');
			addPairingWindow(&s, t, t, owner, false, true, pairingTraits(0));
		} else if (kind == "distinct") {
			std::string t = numbered("Window %08zu", i);
			addPairingWindow(&s, t, t, owner, false, true,
			    pairingTraits(int(i % 7)));
		} else if (kind == "own") {
			addPairingWindow(&s, "xterm", "xterm", owner, true, true,
			    pairingTraits(0));
		} else if (kind == "untitled") {
			addPairingWindow(&s, "", numbered("Window %zu", i), owner, false,
			    true, pairingTraits(x));
		} else if (kind == "terminals") {
			if (i % 2 == 0)
				addPairingWindow(&s, "user@host: ~", "user@host: ~", owner,
				    false, true, pairingTraits(x));
			else {
				std::string t = numbered("user@host: ~/src/%06zu/", i) +
				    std::string(40, 'p');
				addPairingWindow(&s, t, t, owner, false, true,
				    pairingTraits(0));
			}
		} else if (kind == "half") {
			std::string t = numbered("Window %zu", i);
			addPairingWindow(&s, i % 2 ? t : "", t, owner, false, true,
			    pairingTraits(x), i % 2 == 0);
		} else if (kind == "fit") {
			addPairingWindow(&s, "", numbered("Window %zu", i), owner, true,
			    false, pairingTraits(0));
		} else if (kind == "chains") {
			std::string t = std::string(40, 'c') + numbered("%06zu", i) +
			    std::string(20, 'x');
			// Every other window's title has spaces where the other's
			// digits end: XWayland's cut shows less of it than KWin's.
			std::string x11 = i % 2 ? t : t.substr(0, 43) +
			    std::string(12, ' ') + t.substr(43);
			std::string shown = i % 2 ? t : t.substr(0, 43) + " " +
			    t.substr(43);
			addPairingWindow(&s, shown, x11, owner, false, true,
			    pairingTraits(0));
		}
	}
	// The stack moved between the two reads.
	for (size_t i = 0; i + 1 < n; i += 2)
		std::swap(s.clients[i], s.clients[i + 1]);
	return s;
}

#endif
