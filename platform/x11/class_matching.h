// A largest pairing of rows with clients, where alike members are folded
// into classes: each row takes a client of its own, a row of a class any
// client of a class it is joined with. Found as a flow through the
// classes, each class as wide as its members are many, so that a thousand
// alike windows cost what one does; then, from one pass over what is left
// of the flow, what every largest pairing agrees on.
#ifndef WINSEEK_PLATFORM_X11_CLASS_MATCHING_H
#define WINSEEK_PLATFORM_X11_CLASS_MATCHING_H

#include <stddef.h>

#include <utility>
#include <vector>

struct ClassGraph {
	std::vector<size_t> rowClassSize, clientClassSize;
	// (row class, client class), each pair at most once.
	std::vector<std::pair<size_t, size_t> > joined;
};

struct ClassPairing {
	// False where the steps ran out first; then nothing below is filled.
	bool finished;
	// By row class: whether every largest pairing pairs all of its rows.
	std::vector<bool> alwaysPaired;
	// By row class: the client classes some largest pairing gives one of
	// its rows, the ones taken below among them.
	std::vector<std::vector<size_t> > couldTake;
	// By row class: one largest pairing, as (client class, rows) pairs.
	std::vector<std::vector<std::pair<size_t, size_t> > > taken;
};

// Dinic's blocking flows (Hopcroft and Karp's phases, with classes for
// single rows and clients), then the strongly connected parts of the
// residual graph; without recursion, in time near linear in the joins.
// Each phase of the flow takes as many of steps as the network has
// vertices and edges.
ClassPairing pairClasses(const ClassGraph &graph, size_t *steps);

#endif
