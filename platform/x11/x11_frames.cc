#include "platform/x11/x11_frames.h"

#include <stdlib.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "platform/x11/x11_replies.h"
#include "platform/x11/x11_server.h"

// Deeper than any window manager puts a client in its frame.
static const int deepestClient = 8;
// Far more clients than any desktop has, read in one piece: the list is a
// property that any client of the display may grow.
static const uint32_t longestList = 262144;

static std::vector<xcb_window_t> clients;	// sorted
// The clients top of the stack first, where the manager says, and how many
// of them have been climbed from to their frames.
static std::vector<xcb_window_t> clientsTopFirst;
static size_t clientsClimbed;
static std::unordered_map<xcb_window_t, xcb_window_t> clientByFrame;
static bool clientsNestDeeper;
static bool managerRunning;

static xcb_get_property_cookie_t clientsCookie, stackingCookie, checkCookie;
static xcb_get_selection_owner_cookie_t selectionCookie;
static std::vector<xcb_query_tree_cookie_t> parentCookies;

static bool
contains(const std::vector<xcb_window_t> &sorted, xcb_window_t window)
{
	return std::binary_search(sorted.begin(), sorted.end(), window);
}

static xcb_get_property_cookie_t
requestRootWindows(AtomName name, uint32_t longest)
{
	if (atoms[name] == XCB_ATOM_NONE)
		return xcb_get_property_cookie_t();
	return xcb_get_property(connection, 0, root, atoms[name],
	    XCB_ATOM_WINDOW, 0, longest);
}

static std::vector<xcb_window_t>
readWindowList(xcb_get_property_cookie_t cookie)
{
	std::vector<xcb_window_t> windows;
	xcb_get_property_reply_t *list = replyTo<xcb_get_property_reply_t>(cookie);
	PropertyValue value;
	if (list != NULL && !readPropertyValue(list, &value))
		distrustServer("a window list runs past the end of its reply");
	else if (list != NULL && value.length == longestList * 4 &&
	    list->bytes_after != 0)
		distrustServer("a window list is longer than any desktop's "
		    "(262144 windows)");
	else if (list != NULL && value.format == 32)
		windows.assign(static_cast<const xcb_window_t *>(value.bytes),
		    static_cast<const xcb_window_t *>(value.bytes) + value.length / 4);
	free(list);
	return windows;
}

// A manager that keeps no client list still owns the WM_Sn selection
// (ICCCM) or names its check window (EWMH); twm does neither, but its
// frames have no titles.
void
sendClientListRequests()
{
	clientsCookie = requestRootWindows(netClientList, longestList);
	stackingCookie = requestRootWindows(netClientStacking, longestList);
	checkCookie = requestRootWindows(netSupportingWmCheck, 1);
	selectionCookie = xcb_get_selection_owner_cookie_t();
	if (atoms[managerSelection] != XCB_ATOM_NONE)
		selectionCookie = xcb_get_selection_owner(connection,
		    atoms[managerSelection]);
}

std::vector<xcb_window_t>
readClientsTopFirst()
{
	std::vector<xcb_window_t> stacking = readWindowList(
	    requestRootWindows(netClientStacking, longestList));
	std::reverse(stacking.begin(), stacking.end());
	return stacking;
}

void
collectClientLists()
{
	clients = readWindowList(clientsCookie);
	clientsTopFirst = readWindowList(stackingCookie);
	if (clientsTopFirst.size() != clients.size())
		clientsTopFirst = clients;
	std::reverse(clientsTopFirst.begin(), clientsTopFirst.end());
	std::sort(clients.begin(), clients.end());

	managerRunning = !clients.empty() || !readWindowList(checkCookie).empty();
	xcb_get_selection_owner_reply_t *owner =
	    replyTo<xcb_get_selection_owner_reply_t>(selectionCookie);
	managerRunning = managerRunning ||
	    (owner != NULL && owner->owner != XCB_WINDOW_NONE);
	free(owner);
}

// Climbs from each window to the root's child above it, one level per
// round for all of them at once, and records the frames on the way.
// Returns the most levels climbed.
static int
climbToFrames(const xcb_window_t *windows, size_t count)
{
	std::vector<std::pair<xcb_window_t, xcb_window_t> > climbing;
	for (size_t i = 0; i < count; i++)
		climbing.push_back({windows[i], windows[i]});

	std::vector<xcb_query_tree_cookie_t> cookies;
	int levels = 0;
	for (; levels < deepestClient && !climbing.empty(); levels++) {
		cookies.clear();
		for (const auto &step : climbing)
			cookies.push_back(xcb_query_tree(connection, step.first));
		size_t kept = 0;
		for (size_t i = 0; i < climbing.size(); i++) {
			xcb_query_tree_reply_t *tree =
			    replyTo<xcb_query_tree_reply_t>(cookies[i]);
			if (tree == NULL)
				continue;
			if (tree->parent == root) {
				if (levels > 0)
					clientByFrame[climbing[i].first] = climbing[i].second;
			} else if (tree->parent != XCB_WINDOW_NONE) {
				climbing[kept++] = {tree->parent, climbing[i].second};
			}
			free(tree);
		}
		climbing.resize(kept);
	}
	return levels;
}

// Most window managers put a client right inside its frame, and a few
// clients show whether this one does. Where clients sit deeper, every
// client is climbed from once, up front.
void
learnFrameDepth()
{
	if (clients.empty())
		return;
	if (climbToFrames(clients.data(), std::min<size_t>(clients.size(), 4)) > 2) {
		climbToFrames(clients.data(), clients.size());
		clientsNestDeeper = true;
	}
}

// One level up from a client is its frame, or the root. The server looks
// a client's window up among its own few; a frame it would look up among
// the thousands the manager owns, so frames are found from their clients.
bool
sendFrameQueries(size_t count)
{
	parentCookies.clear();
	if (clientsNestDeeper)
		return false;
	size_t climbed = std::min(clientsClimbed + count, clientsTopFirst.size());
	for (size_t j = clientsClimbed; j < climbed; j++)
		parentCookies.push_back(xcb_query_tree(connection, clientsTopFirst[j]));
	return !parentCookies.empty();
}

void
collectFrameQueries()
{
	for (xcb_query_tree_cookie_t cookie : parentCookies) {
		xcb_query_tree_reply_t *tree = replyTo<xcb_query_tree_reply_t>(cookie);
		if (tree != NULL && tree->parent != root)
			clientByFrame[tree->parent] = clientsTopFirst[clientsClimbed];
		free(tree);
		clientsClimbed++;
	}
	parentCookies.clear();
}

xcb_window_t
placedClient(xcb_window_t topLevel)
{
	if (contains(clients, topLevel))
		return topLevel;
	auto found = clientByFrame.find(topLevel);
	return found != clientByFrame.end() ? found->second : xcb_window_t(XCB_WINDOW_NONE);
}

// Where no manager runs, nothing is marked and nothing need be looked for;
// an untitled window is looked inside all the same, for a manager that
// does not make itself known.
bool
worthLookingInside(xcb_window_t topLevel, bool titled)
{
	if (atoms[wmState] == XCB_ATOM_NONE && clients.empty())
		return false;
	return (!titled || managerRunning) && placedClient(topLevel) == XCB_WINDOW_NONE;
}

std::vector<bool>
findClientsInside(std::vector<xcb_window_t> &windows)
{
	std::vector<bool> found(windows.size(), false);
	// Each search's windows at the depth reached, top first.
	std::vector<std::pair<size_t, xcb_window_t> > level, below;
	for (size_t i = 0; i < windows.size(); i++)
		level.push_back({i, windows[i]});
	std::vector<xcb_get_property_cookie_t> states;
	std::vector<xcb_query_tree_cookie_t> trees;
	std::vector<xcb_window_t> children;
	for (int depth = 0; depth <= deepestClient && !level.empty(); depth++) {
		states.assign(level.size(), xcb_get_property_cookie_t());
		trees.assign(level.size(), xcb_query_tree_cookie_t());
		for (size_t k = 0; k < level.size(); k++) {
			if (atoms[wmState] != XCB_ATOM_NONE)
				states[k] = xcb_get_property(connection, 0, level[k].second,
				    atoms[wmState], atoms[wmState], 0, 0);
			if (depth < deepestClient)
				trees[k] = xcb_query_tree(connection, level[k].second);
		}
		below.clear();
		for (size_t k = 0; k < level.size(); k++) {
			auto [search, window] = level[k];
			xcb_get_property_reply_t *state =
			    replyTo<xcb_get_property_reply_t>(states[k]);
			bool marked = (state != NULL && state->type == atoms[wmState]) ||
			    contains(clients, window);
			free(state);
			if (marked && !found[search]) {
				windows[search] = window;
				found[search] = true;
			}
			xcb_query_tree_reply_t *tree = replyTo<xcb_query_tree_reply_t>(trees[k]);
			if (tree != NULL && !readChildren(tree, &children))
				distrustServer("a window's children run past the end "
				    "of their reply");
			else if (tree != NULL)
				for (size_t j = children.size(); j > 0; j--)
					below.push_back({search, children[j - 1]});
			free(tree);
		}
		level.clear();
		for (const auto &entry : below) {
			if (!found[entry.first])
				level.push_back(entry);
		}
	}
	return found;
}
