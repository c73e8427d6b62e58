// The windows of an X display, over XCB. The stacking order is the root
// window's children, read once at the start. A child that is a window
// manager's frame stands for the client window inside it
// (x11_frames.cc), and titles and owners are read ahead in batches
// (x11_batches.cc). Between two batches the walk writes its lines, which
// a reader may hold up: that time is the run's own, not the display's.
#include "platform/source_windows.h"

#include "platform/utf8_cut.h"

#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "platform/sockets/run_limits.h"
#include "platform/x11/x11_batches.h"
#include "platform/x11/x11_frames.h"
#include "platform/x11/x11_replies.h"
#include "platform/x11/x11_server.h"

static bool desktopRead;

// Everything the walk needs before its first window, in two round trips
// on the display the run opened: every request is sent, then every reply
// collected in the order sent.
static bool
readDesktop()
{
	if (!displayOpen())
		return false;
	sendOwnerSupportQuery();
	sendClientListRequests();
	xcb_query_tree_cookie_t treeCookie = xcb_query_tree(connection, root);

	collectOwnerSupport();
	collectClientLists();
	std::vector<xcb_window_t> topFirst;
	xcb_query_tree_reply_t *tree = replyTo<xcb_query_tree_reply_t>(treeCookie);
	if (tree != NULL && !readChildren(tree, &topFirst))
		distrustServer("the root's children run past the end of their reply");
	free(tree);
	std::reverse(topFirst.begin(), topFirst.end());
	setStack(std::move(topFirst));
	learnFrameDepth();
	return checkConnection();
}

// NULL where the display failed.
static const WindowFacts *
factsAt(size_t position)
{
	const WindowFacts *facts = readFacts(position);
	if (facts == NULL && !failed(displayFailure())) {
		beginServerTraffic();
		bool read = readBatch(position);
		endServerTraffic();
		holdRunClock();
		if (read)
			facts = readFacts(position);
	}
	return facts;
}

// A display that cannot be had shows no windows, and says why.
static size_t
count()
{
	if (!desktopRead) {
		beginServerTraffic();
		desktopRead = true;
		if (!readDesktop())
			setStack({});
		endServerTraffic();
		holdRunClock();
	}
	return stackSize();
}

static int
text(size_t position, LPSTR text, int maxCount)
{
	const WindowFacts *facts = factsAt(position);
	if (facts == NULL)
		return 0;
	return copyTitle(facts->title, facts->titleLength, text, maxCount);
}

static DWORD
owner(size_t position, LPDWORD processId)
{
	const WindowFacts *facts = factsAt(position);
	if (facts == NULL || !facts->ownerKnown)
		return 0;
	if (processId != NULL)
		*processId = facts->processId;
	// There are no threads to name on X11; any non-zero result says the
	// owner is known.
	return 1;
}

const SourceWindows x11Windows = {count, text, owner, displayFailure};
