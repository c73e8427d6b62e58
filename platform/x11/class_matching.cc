#include "platform/x11/class_matching.h"

#include <stdint.h>

namespace {

const size_t source = 0, sink = 1, none = SIZE_MAX;

// The flow network: the source feeds each row class as many as its rows,
// each join is as wide as need be, and each client class drains into the
// sink as many as its clients. An edge's reverse is the edge beside it
// (e ^ 1), and holds what flows the other way.
struct Network {
	std::vector<size_t> to, room;	// by edge
	std::vector<size_t> first;	// by vertex: where its edges begin in out
	std::vector<size_t> out;	// edges, grouped by the vertex they leave
};

void
addEdge(std::vector<size_t> *from, Network *n, size_t u, size_t v, size_t room)
{
	from->push_back(u);
	n->to.push_back(v);
	n->room.push_back(room);
	from->push_back(v);
	n->to.push_back(u);
	n->room.push_back(0);
}

Network
buildNetwork(const ClassGraph &g, size_t rowBase, size_t clientBase,
    size_t vertices)
{
	Network n;
	std::vector<size_t> from;
	size_t edges = 2 * (g.rowClassSize.size() + g.joined.size() +
	    g.clientClassSize.size());
	from.reserve(edges);
	n.to.reserve(edges);
	n.room.reserve(edges);
	size_t wide = 1;
	for (size_t size : g.rowClassSize)
		wide += size;
	for (size_t i = 0; i < g.rowClassSize.size(); i++)
		addEdge(&from, &n, source, rowBase + i, g.rowClassSize[i]);
	for (const auto &join : g.joined)
		addEdge(&from, &n, rowBase + join.first, clientBase + join.second, wide);
	for (size_t j = 0; j < g.clientClassSize.size(); j++)
		addEdge(&from, &n, clientBase + j, sink, g.clientClassSize[j]);
	n.first.assign(vertices + 1, 0);
	for (size_t u : from)
		n.first[u + 1]++;
	for (size_t v = 0; v < vertices; v++)
		n.first[v + 1] += n.first[v];
	n.out.resize(from.size());
	std::vector<size_t> next(n.first.begin(), n.first.end() - 1);
	for (size_t e = 0; e < from.size(); e++)
		n.out[next[from[e]]++] = e;
	return n;
}

// Levels by breadth from the source over edges with room; whether the
// sink was reached.
bool
level(const Network &n, std::vector<size_t> *levels)
{
	levels->assign(n.first.size() - 1, none);
	std::vector<size_t> queue = {source};
	(*levels)[source] = 0;
	for (size_t head = 0; head < queue.size(); head++) {
		size_t u = queue[head];
		for (size_t k = n.first[u]; k < n.first[u + 1]; k++) {
			size_t e = n.out[k];
			if (n.room[e] > 0 && (*levels)[n.to[e]] == none) {
				(*levels)[n.to[e]] = (*levels)[u] + 1;
				queue.push_back(n.to[e]);
			}
		}
	}
	return (*levels)[sink] != none;
}

// One blocking flow along the levels: paths walked on a stack of edges,
// each vertex resuming at the edge it last tried.
void
blockingFlow(Network *n, std::vector<size_t> *levels)
{
	std::vector<size_t> next(n->first.begin(), n->first.end() - 1);
	std::vector<size_t> path;
	size_t u = source;
	for (;;) {
		if (u == sink) {
			size_t least = SIZE_MAX;
			for (size_t e : path)
				least = n->room[e] < least ? n->room[e] : least;
			size_t back = path.size();
			for (size_t k = 0; k < path.size(); k++) {
				n->room[path[k]] -= least;
				n->room[path[k] ^ 1] += least;
				if (n->room[path[k]] == 0 && back == path.size())
					back = k;
			}
			path.resize(back);
			u = path.empty() ? source : n->to[path.back()];
			continue;
		}
		size_t &k = next[u];
		while (k < n->first[u + 1] && (n->room[n->out[k]] == 0 ||
		    (*levels)[n->to[n->out[k]]] != (*levels)[u] + 1))
			k++;
		if (k < n->first[u + 1]) {
			path.push_back(n->out[k]);
			u = n->to[n->out[k]];
			continue;
		}
		if (u == source)
			return;
		// Nothing more gets through here in this phase.
		(*levels)[u] = none;
		path.pop_back();
		u = path.empty() ? source : n->to[path.back()];
	}
}

// Tarjan's strongly connected parts of the edges with room, without
// recursion: by vertex, the number of its part.
std::vector<size_t>
residualParts(const Network &n)
{
	size_t vertices = n.first.size() - 1, counter = 0, parts = 0;
	std::vector<size_t> index(vertices, none), low(vertices, 0), part(vertices, none);
	std::vector<size_t> next(n.first.begin(), n.first.end() - 1);
	std::vector<size_t> stack, calls;
	std::vector<bool> onStack(vertices, false);
	for (size_t root = 0; root < vertices; root++) {
		if (index[root] != none)
			continue;
		calls.push_back(root);
		index[root] = low[root] = counter++;
		stack.push_back(root);
		onStack[root] = true;
		while (!calls.empty()) {
			size_t u = calls.back();
			if (next[u] < n.first[u + 1]) {
				size_t e = n.out[next[u]++];
				size_t v = n.to[e];
				if (n.room[e] == 0)
					continue;
				if (index[v] == none) {
					index[v] = low[v] = counter++;
					stack.push_back(v);
					onStack[v] = true;
					calls.push_back(v);
				} else if (onStack[v] && index[v] < low[u]) {
					low[u] = index[v];
				}
				continue;
			}
			calls.pop_back();
			if (!calls.empty() && low[u] < low[calls.back()])
				low[calls.back()] = low[u];
			if (low[u] != index[u])
				continue;
			for (size_t v = none; v != u;) {
				v = stack.back();
				stack.pop_back();
				onStack[v] = false;
				part[v] = parts;
			}
			parts++;
		}
	}
	return part;
}

// The vertices the source reaches over edges with room.
std::vector<bool>
reachedFromSource(const Network &n)
{
	std::vector<bool> reached(n.first.size() - 1, false);
	std::vector<size_t> queue = {source};
	reached[source] = true;
	for (size_t head = 0; head < queue.size(); head++) {
		size_t u = queue[head];
		for (size_t k = n.first[u]; k < n.first[u + 1]; k++) {
			size_t e = n.out[k];
			if (n.room[e] > 0 && !reached[n.to[e]]) {
				reached[n.to[e]] = true;
				queue.push_back(n.to[e]);
			}
		}
	}
	return reached;
}

}

// A row class can go short in some largest pairing exactly where the
// source still reaches it: flow can be moved off it onto another row
// class that has room. A join is used by some largest pairing where flow
// runs over it, or where it lies on a cycle of what is left, around which
// the flow can be turned: where the two classes are in one part.
ClassPairing
pairClasses(const ClassGraph &g, size_t *steps)
{
	size_t rows = g.rowClassSize.size(), clients = g.clientClassSize.size();
	size_t rowBase = 2, clientBase = 2 + rows;
	ClassPairing p;
	p.finished = false;
	Network n = buildNetwork(g, rowBase, clientBase, clientBase + clients);
	// A phase walks each edge a bounded number of times, and the paths
	// it finds are four edges long; the last two passes walk each once.
	size_t phase = n.first.size() + n.to.size();
	std::vector<size_t> levels;
	for (;;) {
		if (*steps < phase)
			return p;
		*steps -= phase;
		if (!level(n, &levels))
			break;
		blockingFlow(&n, &levels);
	}

	std::vector<size_t> part = residualParts(n);
	std::vector<bool> reached = reachedFromSource(n);
	p.finished = true;
	p.alwaysPaired.resize(rows);
	p.couldTake.resize(rows);
	p.taken.resize(rows);
	for (size_t i = 0; i < rows; i++)
		p.alwaysPaired[i] = !reached[rowBase + i];
	// The joins' edges follow the source's, in the order given.
	for (size_t k = 0; k < g.joined.size(); k++) {
		size_t e = 2 * (rows + k);
		size_t i = g.joined[k].first, j = g.joined[k].second;
		size_t flow = n.room[e ^ 1];
		if (flow > 0)
			p.taken[i].push_back({j, flow});
		if (flow > 0 || part[rowBase + i] == part[clientBase + j])
			p.couldTake[i].push_back(j);
	}
	return p;
}
