// Pairs the X11 windows a compositor lists without naming them (Plasma 6
// before 6.7) with XWayland's clients, by what both sides know of a
// window: its title, its class, its owner where the compositor knows it,
// and where it lies. Never by position: the two lists are read at
// different moments, and a stack that moves between them would hand one
// window's owner to another.
#ifndef WINSEEK_PLATFORM_X11_XWAYLAND_PAIRING_H
#define WINSEEK_PLATFORM_X11_XWAYLAND_PAIRING_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/compositors/window_list.h"

// What XWayland tells of one of the clients in its manager's list.
struct X11Client {
	std::string title;	// UTF-8, keptTitle; empty where it has none
	uint32_t processId;
	bool ownerKnown;
	X11Traits traits;
};

const size_t pairedWithNone = SIZE_MAX;

struct UnnamedPairing {
	// By row, the client whose title and owner it may take, or
	// pairedWithNone: for a row that is not x11WindowUnnamed, and for one
	// whose pair is not certain.
	std::vector<size_t> clientOf;
	// False where the windows' shape would take the pairing past its
	// bound, in joins or in steps, a number of each for every window:
	// then no row is paired.
	bool withinBound;
};

// Rows and clients are joined where every fact both tell agrees, the
// place among them where the two tell places alike; each row then takes
// a client of its own. A row is certain where every largest such pairing
// pairs it, and every client it could take gives it the same title (where
// it lacks one) and owner (where it lacks one): so of two alike windows,
// one of them gone, neither is paired, and a row that could be either of
// two clients is paired by the rows that can be only one of them.
// Windows alike in every fact are paired as a class (class_matching.h),
// and a row's candidates are looked up by all its facts at once, so that
// time and memory are linear in the windows and the joins.
//
// Titles agree as KWin shows them (kwin_caption.h): a title of fewer than
// keptTitleBytes - 3 bytes, on either side, is whole and must be the
// other side's, or begin it where the other was cut; of two that may have
// been cut, the shorter begins the longer.
UnnamedPairing pairUnnamed(const std::vector<ListedWindow> &rows,
    const std::vector<X11Client> &clients);

#endif
