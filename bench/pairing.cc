// Times the pairing of a compositor's unnamed X11 windows with XWayland's
// clients on desktops made to be hard for it, and says how long it took
// and how many rows it paired, as "CASE WINDOWS MILLISECONDS PAIRED":
//
//   pairing CASE WINDOWS
//
//   alike     windows alike in title, class, place and owner
//   cut       distinct long titles, each cut at the same place by both
//   distinct  distinct short titles, the stack read in another order
//
// bench/pairing builds it against this tree's pairing and an earlier
// one's, and runs them side by side.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "platform/x11/xwayland_pairing.h"

static X11Traits
at(int x)
{
	X11Traits t = X11Traits();
	t.told = true;
	t.instance = "xterm";
	t.windowClass = "XTerm";
	t.placed = true;
	t.x = x;
	t.width = 640;
	t.height = 480;
	return t;
}

static void
add(const std::string &title, int x, std::vector<ListedWindow> *rows,
    std::vector<X11Client> *clients)
{
	X11Traits shown = at(x);
	shown.instance = "xterm";
	shown.windowClass = "xterm";
	ListedWindow row = ListedWindow();
	row.title = keptTitle(title.data(), title.size());
	row.x11Window = x11WindowUnnamed;
	row.traits = shown;
	rows->push_back(row);
	clients->push_back({keptTitle(title.data(), title.size()), 11, true, at(x)});
}

int
main(int argc, char *argv[])
{
	if (argc != 3) {
		fprintf(stderr, "usage: pairing alike|cut|distinct WINDOWS\n");
		return 2;
	}
	std::string kind = argv[1];
	long n = atol(argv[2]);
	std::vector<ListedWindow> rows;
	std::vector<X11Client> clients;
	for (long i = 0; i < n; i++) {
		char number[32];
		snprintf(number, sizeof number, "%08ld", i);
		if (kind == "alike")
			add("Shell", 0, &rows, &clients);
		else if (kind == "cut")
			add(std::string(40, 'd') + number + std::string(20, 'x'), 0,
			    &rows, &clients);
		else
			add(std::string("Window ") + number, int(i % 7), &rows, &clients);
	}
	if (kind == "distinct") {
		for (long i = 0; i + 1 < n; i += 2)
			std::swap(clients[size_t(i)], clients[size_t(i + 1)]);
	}
	struct timespec before, after;
	clock_gettime(CLOCK_MONOTONIC, &before);
	std::vector<size_t> paired = pairUnnamed(rows, clients);
	clock_gettime(CLOCK_MONOTONIC, &after);
	size_t found = 0;
	for (size_t k : paired)
		found += k != pairedWithNone;
	printf("%s %ld %.3f %zu\n", kind.c_str(), n,
	    double(after.tv_sec - before.tv_sec) * 1e3 +
	    double(after.tv_nsec - before.tv_nsec) / 1e6, found);
	return 0;
}
