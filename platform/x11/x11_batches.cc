// XCB finds a reply by going through every earlier reply it still holds,
// so replies are collected in the order their requests were sent, and
// whatever must be collected out of turn waits until everything sent
// before it has been. That rule is kept here, and only here: the frame
// lookups are sent and collected when this file says.
#include "platform/x11/x11_batches.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

#include <xcb/res.h>

#include "platform/x11/x11_frames.h"
#include "platform/x11/x11_replies.h"
#include "platform/x11/x11_server.h"
#include "platform/x11/x11_text.h"

static const size_t firstBatch = 16;
static const size_t largestBatch = 1024;
// Long enough for a title's bytes and the character after them, which
// says where the cut falls; compound text may spend some on escape
// sequences.
static const uint32_t utf8NameWords = (titleBytes + 4) / 4;
static const uint32_t anyNameWords = 64;

static std::vector<xcb_window_t> stack;	// top first
static bool canAskServerForPids;
static xcb_res_query_version_cookie_t versionCookie;

// Two title requests for each window of a batch and one owner request for
// them all, collected together.
struct Batch {
	size_t start;
	std::vector<WindowFacts> facts;
	std::vector<xcb_get_property_cookie_t> titles;
	xcb_res_query_client_ids_cookie_t owners;
	bool sent;
};
// The batch the walk is in, and the one after it, sent before this one's
// replies are read so that the server is never left waiting on the walk.
static Batch batches[2];
static Batch *batch = &batches[0], *ahead = &batches[1];
static size_t nextBatchSize = firstBatch;
// The clients the walk has stood on. A window its manager reparents while
// the walk runs is at once a child of the root, as the stack was read, and
// inside its new frame: it stands for the topmost of the two alone.
static std::unordered_set<xcb_window_t> clientsWalked;

void
sendOwnerSupportQuery()
{
	const xcb_query_extension_reply_t *res =
	    xcb_get_extension_data(connection, &xcb_res_id);
	versionCookie = xcb_res_query_version_cookie_t();
	if (res != NULL && res->present)
		versionCookie = xcb_res_query_version(connection, 1, 2);
}

// The server knows the process of a local client from version 1.2 on.
void
collectOwnerSupport()
{
	xcb_res_query_version_reply_t *version =
	    replyTo<xcb_res_query_version_reply_t>(versionCookie);
	canAskServerForPids = version != NULL &&
	    (version->server_major > 1 ||
	    (version->server_major == 1 && version->server_minor >= 2));
	free(version);
}

void
setStack(std::vector<xcb_window_t> topFirst)
{
	stack = std::move(topFirst);
}

size_t
stackSize()
{
	return stack.size();
}

// A title property as 8-bit text: none where the window has no such
// property or holds something else.
static PropertyValue
titleText(const xcb_get_property_reply_t *reply)
{
	PropertyValue value = PropertyValue();
	if (reply != NULL && !readPropertyValue(reply, &value))
		distrustServer("a title runs past the end of its reply");
	if (value.format != 8)
		value.length = 0;
	return value;
}

static void
keepTitle(WindowFacts *facts, const PropertyValue &value,
    TitleEncoding encoding)
{
	facts->titleLength = titleToUtf8(encoding,
	    static_cast<const char *>(value.bytes), value.length, facts->title,
	    sizeof facts->title);
}

// _NET_WM_NAME first; WM_NAME by its type. A property that is not 8-bit
// text is no title.
static void
readTitle(WindowFacts *facts, const xcb_get_property_reply_t *netName,
    const xcb_get_property_reply_t *name)
{
	facts->titleLength = 0;
	PropertyValue netText = titleText(netName), text = titleText(name);
	if (netText.length > 0) {
		keepTitle(facts, netText, utf8Title);
	} else if (text.format == 8) {
		if (name->type == XCB_ATOM_STRING)
			keepTitle(facts, text, latin1Title);
		else if (name->type == atoms[utf8String])
			keepTitle(facts, text, utf8Title);
		else if (name->type == atoms[compoundText])
			keepTitle(facts, text, compoundTextTitle);
	}
}

// The server answers for the client that created a window, named by the
// client part of the window's id.
static xcb_res_query_client_ids_cookie_t
requestOwnersFromServer(const std::vector<WindowFacts> &facts)
{
	std::vector<xcb_res_client_id_spec_t> specs(facts.size());
	for (size_t i = 0; i < facts.size(); i++)
		specs[i] = {facts[i].client, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
	return xcb_res_query_client_ids(connection, uint32_t(specs.size()),
	    specs.data());
}

static void
readOwnersFromServer(xcb_res_query_client_ids_cookie_t cookie,
    std::vector<WindowFacts> &facts)
{
	xcb_res_query_client_ids_reply_t *reply =
	    replyTo<xcb_res_query_client_ids_reply_t>(cookie);
	if (reply == NULL)
		return;

	// The client asked about, and its process.
	std::vector<std::pair<uint32_t, uint32_t> > pidByOwner;
	if (!readClientPids(reply, resourceIdMask, &pidByOwner))
		distrustServer("a client's ids run past the end of their reply");
	free(reply);
	std::sort(pidByOwner.begin(), pidByOwner.end());
	for (WindowFacts &window : facts) {
		uint32_t owner = window.client & ~resourceIdMask;
		auto found = std::lower_bound(pidByOwner.begin(), pidByOwner.end(),
		    std::make_pair(owner, uint32_t(0)));
		if (found != pidByOwner.end() && found->first == owner) {
			window.processId = found->second;
			window.ownerKnown = true;
		}
	}
}

// Sends the two title requests of every window of b, and one owner
// request for them all.
static void
requestTitlesAndOwners(Batch *b)
{
	b->titles.assign(2 * b->facts.size(), xcb_get_property_cookie_t());
	for (size_t i = 0; i < b->facts.size(); i++) {
		xcb_window_t window = b->facts[i].client;
		// Without both atoms no window can have a UTF-8 _NET_WM_NAME.
		if (atoms[netWmName] != XCB_ATOM_NONE &&
		    atoms[utf8String] != XCB_ATOM_NONE)
			b->titles[2 * i] = xcb_get_property(connection, 0, window,
			    atoms[netWmName], atoms[utf8String], 0, utf8NameWords);
		b->titles[2 * i + 1] = xcb_get_property(connection, 0, window,
		    XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, anyNameWords);
	}
	b->owners = xcb_res_query_client_ids_cookie_t();
	if (canAskServerForPids)
		b->owners = requestOwnersFromServer(b->facts);
	b->sent = true;
}

static void
collectTitlesAndOwners(Batch *b)
{
	if (!b->sent)
		return;
	b->sent = false;
	for (size_t i = 0; i < b->facts.size(); i++) {
		xcb_get_property_reply_t *netName =
		    replyTo<xcb_get_property_reply_t>(b->titles[2 * i]);
		xcb_get_property_reply_t *name =
		    replyTo<xcb_get_property_reply_t>(b->titles[2 * i + 1]);
		readTitle(&b->facts[i], netName, name);
		free(netName);
		free(name);
	}
	readOwnersFromServer(b->owners, b->facts);
}

// What a client says of itself, for titled windows the server could not
// place: remote clients, or servers without X-Resource 1.2.
static void
readOwnersFromProperty(std::vector<WindowFacts> &facts)
{
	if (atoms[netWmPid] == XCB_ATOM_NONE)
		return;
	std::vector<xcb_get_property_cookie_t> cookies(facts.size());
	for (size_t i = 0; i < facts.size(); i++) {
		if (facts[i].titleLength > 0 && !facts[i].ownerKnown)
			cookies[i] = xcb_get_property(connection, 0, facts[i].client,
			    atoms[netWmPid], XCB_ATOM_CARDINAL, 0, 1);
	}
	for (size_t i = 0; i < facts.size(); i++) {
		xcb_get_property_reply_t *reply =
		    replyTo<xcb_get_property_reply_t>(cookies[i]);
		PropertyValue pid = PropertyValue();
		if (reply != NULL && !readPropertyValue(reply, &pid))
			distrustServer("a process id runs past the end of its reply");
		if (pid.format == 32 && pid.length == 4) {
			memcpy(&facts[i].processId, pid.bytes, 4);
			facts[i].ownerKnown = true;
		}
		free(reply);
	}
}

// A window that the client list does not place, and that holds a client
// marked with WM_STATE, stands for that client: its title and owner are
// read again, from the client.
static void
lookInsideFrames(std::vector<WindowFacts> &facts)
{
	std::vector<size_t> looked;
	std::vector<xcb_window_t> inside;
	for (size_t i = 0; i < facts.size(); i++) {
		if (worthLookingInside(facts[i].topLevel, facts[i].titleLength > 0)) {
			looked.push_back(i);
			inside.push_back(facts[i].topLevel);
		}
	}
	if (looked.empty())
		return;
	findClientsInside(inside);
	Batch clients = Batch();
	std::vector<size_t> found;
	for (size_t k = 0; k < looked.size(); k++) {
		if (inside[k] == facts[looked[k]].client)
			continue;
		found.push_back(looked[k]);
		WindowFacts client = WindowFacts();
		client.topLevel = facts[looked[k]].topLevel;
		client.client = inside[k];
		clients.facts.push_back(client);
	}
	if (found.empty())
		return;
	requestTitlesAndOwners(&clients);
	collectTitlesAndOwners(&clients);
	for (size_t k = 0; k < found.size(); k++)
		facts[found[k]] = clients.facts[k];
}

static bool
needsOwnerProperty(const std::vector<WindowFacts> &facts)
{
	if (atoms[netWmPid] == XCB_ATOM_NONE)
		return false;
	for (const WindowFacts &window : facts) {
		if (window.titleLength > 0 && !window.ownerKnown)
			return true;
	}
	return false;
}

static size_t
takeBatchSize(size_t start)
{
	size_t count = std::min(nextBatchSize, stack.size() - start);
	nextBatchSize = std::min(nextBatchSize * 4, largestBatch);
	return count;
}

// Frames asked about for this batch must have been collected.
static void
sendBatch(Batch *b, size_t start, size_t count)
{
	b->start = start;
	b->facts.assign(count, WindowFacts());
	for (size_t i = 0; i < count; i++) {
		WindowFacts &window = b->facts[i];
		window.topLevel = stack[start + i];
		xcb_window_t client = placedClient(window.topLevel);
		window.client = client != XCB_WINDOW_NONE ? client : window.topLevel;
	}
	requestTitlesAndOwners(b);
}

// Sends the batch at start, with what it takes to place its frames. The
// frame lookups are answered after whatever was sent before them, which is
// collected first.
static void
sendBatchAt(size_t start)
{
	size_t count = takeBatchSize(start);
	if (sendFrameQueries(count)) {
		collectTitlesAndOwners(batch);
		collectFrameQueries();
	}
	sendBatch(ahead, start, count);
}

const WindowFacts *
readFacts(size_t position)
{
	if (batch->facts.empty() || position < batch->start ||
	    position >= batch->start + batch->facts.size())
		return NULL;
	return &batch->facts[position - batch->start];
}

bool
readBatch(size_t position)
{
	if (ahead->facts.empty() || ahead->start != position) {
		collectTitlesAndOwners(batch);
		collectTitlesAndOwners(ahead);
		sendBatchAt(position);
	}
	std::swap(batch, ahead);
	ahead->facts.clear();
	size_t next = position + batch->facts.size();
	if (next < stack.size())
		sendBatchAt(next);
	collectTitlesAndOwners(batch);

	// What is still to be asked of this batch's windows is answered after
	// the batch ahead, which is collected first.
	bool lookInside = false;
	for (const WindowFacts &window : batch->facts)
		lookInside = lookInside ||
		    worthLookingInside(window.topLevel, window.titleLength > 0);
	if (lookInside || needsOwnerProperty(batch->facts))
		collectTitlesAndOwners(ahead);
	if (lookInside)
		lookInsideFrames(batch->facts);
	readOwnersFromProperty(batch->facts);
	for (WindowFacts &window : batch->facts) {
		if (!clientsWalked.insert(window.client).second)
			window.titleLength = 0;
	}
	return checkConnection();
}

void
readClientFacts(std::vector<WindowFacts> *facts)
{
	Batch clients = Batch();
	clients.facts = std::move(*facts);
	requestTitlesAndOwners(&clients);
	collectTitlesAndOwners(&clients);
	readOwnersFromProperty(clients.facts);
	*facts = std::move(clients.facts);
}
