// The four window-manager operations on X11, over XCB.
//
// The stacking order is the root window's children, read once. A child that
// is a window manager's frame stands for the client window inside it. Titles
// and owners are read ahead in batches that grow as the walk goes on: every
// request of a batch is sent before the first reply is collected, and the
// replies are collected in the order sent, so a batch costs one round trip
// whatever its size, and a search that stops early reads little more than
// it needs. The next batch is sent before the replies to this one are
// read, so that the server is never left waiting on the walk.
#include "platform/window_manager.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include <xcb/res.h>
#include <xcb/xcb.h>

#include "platform/x11_text.h"

namespace {

const size_t firstBatch = 16;
const size_t largestBatch = 1024;
// Long enough for 48 bytes of text and the start of the next character;
// compound text may spend some on escape sequences.
const uint32_t utf8NameWords = 16;
const uint32_t anyNameWords = 64;

struct WindowFacts {
	xcb_window_t client;
	char title[64];
	size_t titleLength;
	DWORD processId;
	bool ownerKnown;
};

enum AtomName {
	netWmName, utf8String, compoundText, netClientList, netClientStacking,
	netWmPid, wmState, atomCount
};
const char *const atomNames[atomCount] = {
	"_NET_WM_NAME", "UTF8_STRING", "COMPOUND_TEXT", "_NET_CLIENT_LIST",
	"_NET_CLIENT_LIST_STACKING", "_NET_WM_PID", "WM_STATE",
};

xcb_connection_t *connection;
const char *displayName;
xcb_window_t root;
xcb_atom_t atoms[atomCount];
uint32_t resourceIdMask;
bool canAskServerForPids;

std::vector<xcb_window_t> stack;	// the root's children, bottom first
std::vector<xcb_window_t> clients;	// sorted
// The clients top of the stack first, where the window manager says, and
// how many of them have been climbed from to their frames.
std::vector<xcb_window_t> clientsTopFirst;
size_t clientsClimbed;
// The client inside each root window found to be a frame so far.
std::unordered_map<xcb_window_t, xcb_window_t> clientByFrame;
bool clientsNestDeeper;

// Two title requests for each window of a batch and one owner request for
// them all, collected together.
struct Batch {
	size_t start;
	std::vector<WindowFacts> facts;
	std::vector<xcb_get_property_cookie_t> titles;
	xcb_res_query_client_ids_cookie_t owners;
	bool sent;
};
// The batch the walk is in, and the one after it. XCB finds a reply by
// going through every earlier reply it still holds, so replies must be
// collected in the order their requests were sent: anything else first
// collects the titles still outstanding, the walk's batch before the one
// ahead.
Batch batches[2];
Batch *batch = &batches[0], *ahead = &batches[1];
size_t nextBatchSize = firstBatch;

void collectSentTitles(Batch *b);

void
collectEveryTitleSent()
{
	collectSentTitles(batch);
	collectSentTitles(ahead);
}

// XCB writes to a server that may have gone: that must end in status 2,
// not in death by SIGPIPE. Only the X traffic is shielded, so that a
// closed standard output still ends the program as it ends any other.
struct sigaction
ignoreBrokenPipe()
{
	struct sigaction ignore, previous;
	memset(&ignore, 0, sizeof ignore);
	ignore.sa_handler = SIG_IGN;
	sigemptyset(&ignore.sa_mask);
	sigaction(SIGPIPE, &ignore, &previous);
	return previous;
}

void
restoreBrokenPipe(const struct sigaction &previous)
{
	sigaction(SIGPIPE, &previous, NULL);
}

[[noreturn]] void
failDisplay(const char *what, const char *cause)
{
	fflush(stdout);
	if (displayName == NULL || displayName[0] == '\0')
		fprintf(stderr, "winseek: %s: DISPLAY is not set\n", what);
	else
		fprintf(stderr, "winseek: %s %s: %s\n", what, displayName, cause);
	exit(2);
}

const char *
connectionFault(int error)
{
	switch (error) {
	case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
		return "extension not supported";
	case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
		return "out of memory";
	case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
		return "request too long";
	case XCB_CONN_CLOSED_PARSE_ERR:
		return "invalid display name";
	case XCB_CONN_CLOSED_INVALID_SCREEN:
		return "no such screen";
	default:
		return "connection refused or lost";
	}
}

// A window that is gone answers with an error, which is the same to the
// walk as an empty answer; a connection that is gone is not.
void
checkConnection()
{
	int error = xcb_connection_has_error(connection);
	if (error != 0)
		failDisplay("lost connection to display", connectionFault(error));
}

bool
contains(const std::vector<xcb_window_t> &sorted, xcb_window_t window)
{
	return std::binary_search(sorted.begin(), sorted.end(), window);
}

void
connectToDisplay()
{
	int screenNumber = 0;
	displayName = getenv("DISPLAY");
	connection = xcb_connect(NULL, &screenNumber);
	int error = xcb_connection_has_error(connection);
	if (error != 0)
		failDisplay("cannot open display", connectionFault(error));

	const xcb_setup_t *setup = xcb_get_setup(connection);
	resourceIdMask = setup->resource_id_mask;
	xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
	for (int i = 0; i < screenNumber && screens.rem > 0; i++)
		xcb_screen_next(&screens);
	if (screens.rem == 0)
		failDisplay("cannot open display", "no such screen");
	root = screens.data->root;
}

std::vector<xcb_window_t>
readWindowList(xcb_get_property_cookie_t cookie)
{
	std::vector<xcb_window_t> windows;
	if (cookie.sequence == 0)
		return windows;
	xcb_get_property_reply_t *list =
	    xcb_get_property_reply(connection, cookie, NULL);
	if (list != NULL && list->format == 32) {
		xcb_window_t *values =
		    static_cast<xcb_window_t *>(xcb_get_property_value(list));
		windows.assign(values, values + xcb_get_property_value_length(list) / 4);
	}
	free(list);
	return windows;
}

void
readDesktop()
{
	xcb_prefetch_extension_data(connection, &xcb_res_id);
	xcb_intern_atom_cookie_t atomCookies[atomCount];
	for (int i = 0; i < atomCount; i++)
		atomCookies[i] = xcb_intern_atom(connection, 1,
		    uint16_t(strlen(atomNames[i])), atomNames[i]);
	xcb_query_tree_cookie_t treeCookie = xcb_query_tree(connection, root);

	for (int i = 0; i < atomCount; i++) {
		xcb_intern_atom_reply_t *reply =
		    xcb_intern_atom_reply(connection, atomCookies[i], NULL);
		atoms[i] = reply != NULL ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
		free(reply);
	}
	xcb_query_tree_reply_t *tree =
	    xcb_query_tree_reply(connection, treeCookie, NULL);
	if (tree != NULL) {
		xcb_window_t *children = xcb_query_tree_children(tree);
		stack.assign(children,
		    children + xcb_query_tree_children_length(tree));
		free(tree);
	}

	const xcb_query_extension_reply_t *res =
	    xcb_get_extension_data(connection, &xcb_res_id);
	xcb_res_query_version_cookie_t versionCookie = {0};
	if (res != NULL && res->present)
		versionCookie = xcb_res_query_version(connection, 1, 2);
	xcb_get_property_cookie_t clientsCookie = {0}, stackingCookie = {0};
	if (atoms[netClientList] != XCB_ATOM_NONE)
		clientsCookie = xcb_get_property(connection, 0, root,
		    atoms[netClientList], XCB_ATOM_WINDOW, 0, UINT32_MAX / 4);
	if (atoms[netClientStacking] != XCB_ATOM_NONE)
		stackingCookie = xcb_get_property(connection, 0, root,
		    atoms[netClientStacking], XCB_ATOM_WINDOW, 0, UINT32_MAX / 4);

	if (versionCookie.sequence != 0) {
		xcb_res_query_version_reply_t *version =
		    xcb_res_query_version_reply(connection, versionCookie, NULL);
		canAskServerForPids = version != NULL &&
		    (version->server_major > 1 ||
		    (version->server_major == 1 && version->server_minor >= 2));
		free(version);
	}
	clients = readWindowList(clientsCookie);
	clientsTopFirst = readWindowList(stackingCookie);
	if (clientsTopFirst.size() != clients.size())
		clientsTopFirst = clients;
	std::reverse(clientsTopFirst.begin(), clientsTopFirst.end());
	std::sort(clients.begin(), clients.end());
	checkConnection();
}

// Climbs from each window to the root's child above it, one level per
// round for all of them at once, and records the frames on the way.
// Returns the most levels climbed.
int
climbToFrames(const xcb_window_t *windows, size_t count)
{
	std::vector<std::pair<xcb_window_t, xcb_window_t> > climbing;
	for (size_t i = 0; i < count; i++)
		climbing.push_back({windows[i], windows[i]});

	std::vector<xcb_query_tree_cookie_t> cookies;
	int levels = 0;
	for (; levels < 8 && !climbing.empty(); levels++) {
		cookies.clear();
		for (const auto &step : climbing)
			cookies.push_back(xcb_query_tree(connection, step.first));
		size_t kept = 0;
		for (size_t i = 0; i < climbing.size(); i++) {
			xcb_query_tree_reply_t *tree =
			    xcb_query_tree_reply(connection, cookies[i], NULL);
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
	checkConnection();
	return levels;
}

// Most window managers put a client right inside its frame; a root window
// with children but no client among them is then the manager's own. A
// few clients show which kind of manager this is. Where clients sit
// deeper, every client is climbed from once, up front.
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

// Under a manager that puts clients right inside their frames, the
// frames of a batch are found from their clients: as many clients as the
// batch holds windows, next in the stacking order, are asked for their
// parents. The server looks a client's window up among its own few; a
// frame it would look up among the thousands the manager owns. A window
// of the batch that is still not placed, the manager's own or a frame
// out of order, is asked for its children.
std::vector<xcb_query_tree_cookie_t>
requestFrameChildren(std::vector<WindowFacts> &facts)
{
	std::vector<xcb_query_tree_cookie_t> cookies(facts.size());
	if (clients.empty())
		return cookies;
	bool asked = false;
	if (!clientsNestDeeper) {
		// One level up from a client is its frame, or the root.
		size_t climbed = std::min(clientsClimbed + facts.size(),
		    clientsTopFirst.size());
		std::vector<xcb_query_tree_cookie_t> parents;
		for (size_t j = clientsClimbed; j < climbed; j++)
			parents.push_back(xcb_query_tree(connection, clientsTopFirst[j]));
		if (!parents.empty())
			collectEveryTitleSent();
		for (size_t j = clientsClimbed; j < climbed; j++) {
			xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection,
			    parents[j - clientsClimbed], NULL);
			if (tree != NULL && tree->parent != root)
				clientByFrame[tree->parent] = clientsTopFirst[j];
			free(tree);
		}
		clientsClimbed = climbed;
	}
	for (size_t i = 0; i < facts.size(); i++) {
		xcb_window_t window = facts[i].client;
		if (contains(clients, window))
			continue;
		auto found = clientByFrame.find(window);
		if (found != clientByFrame.end())
			facts[i].client = found->second;
		else if (!clientsNestDeeper) {
			cookies[i] = xcb_query_tree(connection, window);
			asked = true;
		}
	}
	if (asked)
		collectEveryTitleSent();
	return cookies;
}

void
findClient(WindowFacts *facts, xcb_query_tree_cookie_t frameChildren)
{
	if (frameChildren.sequence == 0)
		return;
	xcb_query_tree_reply_t *tree =
	    xcb_query_tree_reply(connection, frameChildren, NULL);
	if (tree == NULL)
		return;
	// Children come bottom first, and a frame's decorations are mostly
	// below the client: look from the top.
	xcb_window_t *children = xcb_query_tree_children(tree);
	for (int j = xcb_query_tree_children_length(tree) - 1; j >= 0; j--) {
		if (contains(clients, children[j])) {
			facts->client = children[j];
			break;
		}
	}
	free(tree);
}

void
keepTitle(WindowFacts *facts, xcb_get_property_reply_t *reply,
    TitleEncoding encoding)
{
	facts->titleLength = titleToUtf8(encoding,
	    static_cast<const char *>(xcb_get_property_value(reply)),
	    size_t(xcb_get_property_value_length(reply)), facts->title,
	    sizeof facts->title);
}

// _NET_WM_NAME first; WM_NAME by its type. A property that is not 8-bit
// text is no title.
void
readTitle(WindowFacts *facts, xcb_get_property_reply_t *netName,
    xcb_get_property_reply_t *name)
{
	if (netName != NULL && netName->format == 8 &&
	    xcb_get_property_value_length(netName) > 0) {
		keepTitle(facts, netName, utf8Title);
	} else if (name != NULL && name->format == 8) {
		if (name->type == XCB_ATOM_STRING)
			keepTitle(facts, name, latin1Title);
		else if (name->type == atoms[utf8String])
			keepTitle(facts, name, utf8Title);
		else if (name->type == atoms[compoundText])
			keepTitle(facts, name, compoundTextTitle);
	}
}

// The server knows which process each local client runs in. It answers
// for the client that created a window, named by the client part of the
// window's id.
xcb_res_query_client_ids_cookie_t
requestOwnersFromServer(const std::vector<WindowFacts> &facts)
{
	std::vector<xcb_res_client_id_spec_t> specs(facts.size());
	for (size_t i = 0; i < facts.size(); i++)
		specs[i] = {facts[i].client,
		    XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
	return xcb_res_query_client_ids(connection, uint32_t(specs.size()),
	    specs.data());
}

void
readOwnersFromServer(xcb_res_query_client_ids_cookie_t cookie,
    std::vector<WindowFacts> &facts)
{
	xcb_res_query_client_ids_reply_t *reply =
	    xcb_res_query_client_ids_reply(connection, cookie, NULL);
	if (reply == NULL)
		return;

	std::vector<std::pair<uint32_t, DWORD> > pidByOwner;
	xcb_res_client_id_value_iterator_t ids =
	    xcb_res_query_client_ids_ids_iterator(reply);
	for (; ids.rem > 0; xcb_res_client_id_value_next(&ids)) {
		// The client asked about, and how long the answer is.
		const auto &[asked, length] = *ids.data;
		if (asked.mask == XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID &&
		    length == 4)
			pidByOwner.push_back({asked.client & ~resourceIdMask,
			    *xcb_res_client_id_value_value(ids.data)});
	}
	std::sort(pidByOwner.begin(), pidByOwner.end());
	for (WindowFacts &window : facts) {
		uint32_t owner = window.client & ~resourceIdMask;
		auto found = std::lower_bound(pidByOwner.begin(), pidByOwner.end(),
		    std::make_pair(owner, DWORD(0)));
		if (found != pidByOwner.end() && found->first == owner) {
			window.processId = found->second;
			window.ownerKnown = true;
		}
	}
	free(reply);
}

// What a client says of itself, for titled windows the server could not
// place: remote clients, or servers without X-Resource 1.2.
void
readOwnersFromProperty(std::vector<WindowFacts> &facts)
{
	if (atoms[netWmPid] == XCB_ATOM_NONE)
		return;
	std::vector<xcb_get_property_cookie_t> cookies(facts.size());
	bool asked = false;
	for (size_t i = 0; i < facts.size(); i++) {
		if (facts[i].titleLength > 0 && !facts[i].ownerKnown) {
			cookies[i] = xcb_get_property(connection, 0,
			    facts[i].client, atoms[netWmPid], XCB_ATOM_CARDINAL, 0, 1);
			asked = true;
		}
	}
	if (!asked)
		return;
	collectEveryTitleSent();
	for (size_t i = 0; i < facts.size(); i++) {
		if (cookies[i].sequence == 0)
			continue;
		xcb_get_property_reply_t *reply =
		    xcb_get_property_reply(connection, cookies[i], NULL);
		if (reply != NULL && reply->format == 32 &&
		    xcb_get_property_value_length(reply) == 4) {
			facts[i].processId =
			    *static_cast<uint32_t *>(xcb_get_property_value(reply));
			facts[i].ownerKnown = true;
		}
		free(reply);
	}
}

// Sends the two title requests for window into cookies[0] and [1].
void
requestTitle(xcb_window_t window, xcb_get_property_cookie_t cookies[2])
{
	// Without both atoms no window can have a UTF-8 _NET_WM_NAME.
	if (atoms[netWmName] != XCB_ATOM_NONE && atoms[utf8String] != XCB_ATOM_NONE)
		cookies[0] = xcb_get_property(connection, 0, window,
		    atoms[netWmName], atoms[utf8String], 0, utf8NameWords);
	cookies[1] = xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME,
	    XCB_GET_PROPERTY_TYPE_ANY, 0, anyNameWords);
}

void
collectTitle(WindowFacts *facts, const xcb_get_property_cookie_t cookies[2])
{
	xcb_get_property_reply_t *netName = cookies[0].sequence == 0 ? NULL :
	    xcb_get_property_reply(connection, cookies[0], NULL);
	xcb_get_property_reply_t *name =
	    xcb_get_property_reply(connection, cookies[1], NULL);
	readTitle(facts, netName, name);
	free(netName);
	free(name);
}

// Sends the two title requests of every window of b, and one owner
// request for them all.
void
requestTitlesAndOwners(Batch *b)
{
	b->titles.assign(2 * b->facts.size(), xcb_get_property_cookie_t());
	for (size_t i = 0; i < b->facts.size(); i++)
		requestTitle(b->facts[i].client, &b->titles[2 * i]);
	b->owners = xcb_res_query_client_ids_cookie_t();
	if (canAskServerForPids)
		b->owners = requestOwnersFromServer(b->facts);
	b->sent = true;
}

// A window manager that keeps no _NET_CLIENT_LIST still marks its clients
// with WM_STATE, as ICCCM asks. Its frames seldom have titles, so only an
// untitled window is looked inside: the child that carries WM_STATE is the
// client it stands for.
void
lookInsideUntitledFrames(std::vector<WindowFacts> &facts)
{
	std::vector<size_t> untitled;
	std::vector<xcb_query_tree_cookie_t> trees;
	for (size_t i = 0; i < facts.size(); i++) {
		if (facts[i].titleLength == 0) {
			untitled.push_back(i);
			trees.push_back(xcb_query_tree(connection, facts[i].client));
		}
	}
	if (untitled.empty())
		return;
	collectEveryTitleSent();
	std::vector<std::pair<size_t, xcb_window_t> > children;
	std::vector<xcb_get_property_cookie_t> states;
	for (size_t k = 0; k < untitled.size(); k++) {
		xcb_query_tree_reply_t *tree =
		    xcb_query_tree_reply(connection, trees[k], NULL);
		if (tree == NULL)
			continue;
		xcb_window_t *child = xcb_query_tree_children(tree);
		for (int j = xcb_query_tree_children_length(tree) - 1; j >= 0; j--) {
			children.push_back({untitled[k], child[j]});
			states.push_back(xcb_get_property(connection, 0, child[j],
			    atoms[wmState], atoms[wmState], 0, 0));
		}
		free(tree);
	}
	std::vector<size_t> found;
	for (size_t k = 0; k < states.size(); k++) {
		xcb_get_property_reply_t *state =
		    xcb_get_property_reply(connection, states[k], NULL);
		size_t i = children[k].first;
		if (state != NULL && state->type == atoms[wmState] &&
		    (found.empty() || found.back() != i)) {
			facts[i].client = children[k].second;
			facts[i].ownerKnown = false;
			found.push_back(i);
		}
		free(state);
	}
	if (found.empty())
		return;
	Batch inside = Batch();
	for (size_t i : found)
		inside.facts.push_back(facts[i]);
	requestTitlesAndOwners(&inside);
	collectSentTitles(&inside);
	for (size_t k = 0; k < found.size(); k++)
		facts[found[k]] = inside.facts[k];
}

void
sendBatch(Batch *b, size_t start)
{
	size_t count = std::min(nextBatchSize, stack.size() - start);
	nextBatchSize = std::min(nextBatchSize * 4, largestBatch);
	b->start = start;
	b->facts.assign(count, WindowFacts());
	for (size_t i = 0; i < count; i++)
		b->facts[i].client = stack[stack.size() - 1 - start - i];

	std::vector<xcb_query_tree_cookie_t> frameChildren =
	    requestFrameChildren(b->facts);
	for (size_t i = 0; i < count; i++)
		findClient(&b->facts[i], frameChildren[i]);
	requestTitlesAndOwners(b);
}

void
collectSentTitles(Batch *b)
{
	if (!b->sent)
		return;
	b->sent = false;
	for (size_t i = 0; i < b->facts.size(); i++)
		collectTitle(&b->facts[i], &b->titles[2 * i]);
	if (b->owners.sequence != 0)
		readOwnersFromServer(b->owners, b->facts);
}

// The next batch goes out before this one's replies are read, so the
// server answers it while the walk goes through this one.
void
readBatch(size_t start)
{
	if (ahead->facts.empty() || ahead->start != start) {
		collectEveryTitleSent();
		sendBatch(ahead, start);
	}
	std::swap(batch, ahead);
	ahead->facts.clear();
	size_t next = start + batch->facts.size();
	if (next < stack.size())
		sendBatch(ahead, next);

	collectSentTitles(batch);
	if (clients.empty() && atoms[wmState] != XCB_ATOM_NONE)
		lookInsideUntitledFrames(batch->facts);
	readOwnersFromProperty(batch->facts);
	checkConnection();
}

HWND
handleAt(size_t position)
{
	if (position >= stack.size())
		return NULL;
	return reinterpret_cast<HWND>(uintptr_t(position + 1));
}

// Handles count from the top of the stacking order, starting at 1.
const WindowFacts &
factsOf(HWND window)
{
	size_t position = reinterpret_cast<uintptr_t>(window) - 1;
	if (batch->facts.empty() || position < batch->start ||
	    position >= batch->start + batch->facts.size()) {
		struct sigaction previous = ignoreBrokenPipe();
		readBatch(position);
		restoreBrokenPipe(previous);
	}
	return batch->facts[position - batch->start];
}

}

HWND
GetTopWindow(HWND hWnd)
{
	if (hWnd != NULL)
		return NULL;
	if (connection == NULL) {
		struct sigaction previous = ignoreBrokenPipe();
		connectToDisplay();
		readDesktop();
		learnFrameDepth();
		restoreBrokenPipe(previous);
	}
	return handleAt(0);
}

HWND
GetWindow(HWND hWnd, UINT uCmd)
{
	if (hWnd == NULL || uCmd != GW_HWNDNEXT)
		return NULL;
	return handleAt(reinterpret_cast<uintptr_t>(hWnd));
}

int
GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount)
{
	if (hWnd == NULL || nMaxCount <= 0)
		return 0;
	const WindowFacts &facts = factsOf(hWnd);
	size_t length = utf8Cut(facts.title, facts.titleLength,
	    size_t(nMaxCount - 1));
	memcpy(lpString, facts.title, length);
	lpString[length] = '\0';
	return int(length);
}

DWORD
GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId)
{
	if (hWnd == NULL)
		return 0;
	const WindowFacts &facts = factsOf(hWnd);
	if (!facts.ownerKnown)
		return 0;
	if (lpdwProcessId != NULL)
		*lpdwProcessId = facts.processId;
	// There are no threads to name on X11; any non-zero result says the
	// owner is known.
	return 1;
}
