/*
 * Sorts windows by their keys, then moves them, top first, into the caller's list, whose old
 * contents go.
 */
#include "platform/compositors/ordering.h"

#include <algorithm>
#include <utility>

static bool
before(const KeyedWindow &a, const KeyedWindow &b)
{
	const StackKey &x = a.key, &y = b.key;
	if (x.workspaceRank != y.workspaceRank)
		return x.workspaceRank < y.workspaceRank;
	if (x.workspaceAge != y.workspaceAge)
		return x.workspaceAge < y.workspaceAge;
	if (x.workspace != y.workspace)
		return x.workspace < y.workspace;
	if (x.layer != y.layer)
		return x.layer < y.layer;
	// Strict, as std::stable_sort needs: two infinite ages compare false both ways, so they tie
	// and keep their order.
	return x.age < y.age;
}

void
listInOrder(std::vector<KeyedWindow> *keyed, std::vector<ListedWindow> *windows)
{
	std::stable_sort(keyed->begin(), keyed->end(), before);
	windows->clear();
	for (KeyedWindow &k : *keyed)
		windows->push_back(std::move(k.window));
}
