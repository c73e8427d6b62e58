// The four window-manager operations on an X display, over XCB. The
// stacking order is the root window's children, read once at the start; a
// handle is a position in it, counted from the top and starting at 1. A child that is
// a window manager's frame stands for the client window inside it
// (x11_frames.cc), and titles and owners are read ahead in batches
// (x11_batches.cc).
#include "platform/window_rooms.h"

#include "platform/utf8_cut.h"

#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "platform/x11/x11_batches.h"
#include "platform/x11/x11_frames.h"
#include "platform/x11/x11_server.h"

static bool desktopRead;

// Everything the walk needs before its first window, in two round trips
// after connecting: every request is sent, then every reply collected in
// the order sent.
static void
readDesktop()
{
	connectToDisplay();
	sendOwnerSupportQuery();
	sendClientListRequests();
	xcb_query_tree_cookie_t treeCookie = xcb_query_tree(connection, root);

	collectOwnerSupport();
	collectClientLists();
	std::vector<xcb_window_t> topFirst;
	xcb_query_tree_reply_t *tree = replyTo<xcb_query_tree_reply_t>(treeCookie);
	if (tree != NULL) {
		xcb_window_t *children = xcb_query_tree_children(tree);
		topFirst.assign(children, children + xcb_query_tree_children_length(tree));
		std::reverse(topFirst.begin(), topFirst.end());
		free(tree);
	}
	setStack(std::move(topFirst));
	learnFrameDepth();
	checkConnection();
}

static HWND
handleAt(size_t position)
{
	if (position >= stackSize())
		return NULL;
	return reinterpret_cast<HWND>(uintptr_t(position + 1));
}

static const WindowFacts &
factsOf(HWND window)
{
	size_t position = reinterpret_cast<uintptr_t>(window) - 1;
	const WindowFacts *facts = readFacts(position);
	if (facts == NULL) {
		beginServerTraffic();
		readBatch(position);
		endServerTraffic();
		facts = readFacts(position);
	}
	return *facts;
}

static HWND
topWindow()
{
	if (!desktopRead) {
		beginServerTraffic();
		readDesktop();
		endServerTraffic();
		desktopRead = true;
	}
	return handleAt(0);
}

static HWND
nextWindow(HWND window)
{
	return handleAt(reinterpret_cast<uintptr_t>(window));
}

static int
windowText(HWND window, LPSTR text, int maxCount)
{
	const WindowFacts &facts = factsOf(window);
	return copyTitle(facts.title, facts.titleLength, text, maxCount);
}

static DWORD
windowOwner(HWND window, LPDWORD processId)
{
	const WindowFacts &facts = factsOf(window);
	if (!facts.ownerKnown)
		return 0;
	if (processId != NULL)
		*processId = facts.processId;
	// There are no threads to name on X11; any non-zero result says the
	// owner is known.
	return 1;
}

const WindowRoom x11Room = {topWindow, nextWindow, windowText, windowOwner};
