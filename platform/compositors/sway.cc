#include "platform/compositors/sway.h"

#include <string.h>

#include <algorithm>
#include <unordered_map>

#include "platform/compositors/json_fields.h"
#include "platform/compositors/ordering.h"
#include "platform/sockets/ipc_socket.h"

namespace {

const uint32_t getTree = 4;
const char magic[] = "i3-ipc";
const size_t headerSize = sizeof magic - 1 + 8;

// A node's children as a person sees them: floating ones first, the last
// of them on top, then the tiled ones by most recent focus, and any that
// the focus list leaves out in their own order. Returns how many float.
size_t
orderedChildren(const JsonValue &node, std::vector<const JsonValue *> *out)
{
	out->clear();
	const JsonValue *floating = field(node, "floating_nodes");
	if (floating != NULL && floating->IsArray()) {
		for (rapidjson::SizeType i = floating->Size(); i > 0; i--)
			out->push_back(&(*floating)[i - 1]);
	}
	size_t floatingCount = out->size();
	const JsonValue *tiled = field(node, "nodes");
	if (tiled == NULL || !tiled->IsArray())
		return floatingCount;
	std::unordered_map<double, size_t> focusRank;
	const JsonValue *focus = field(node, "focus");
	if (focus != NULL && focus->IsArray()) {
		for (rapidjson::SizeType i = 0; i < focus->Size(); i++) {
			if ((*focus)[i].IsNumber())
				focusRank.emplace((*focus)[i].GetDouble(), i);
		}
	}
	std::vector<std::pair<size_t, const JsonValue *> > ranked;
	for (rapidjson::SizeType i = 0; i < tiled->Size(); i++) {
		auto rank = focusRank.find(numberField((*tiled)[i], "id"));
		ranked.push_back({rank != focusRank.end() ? rank->second :
		    focusRank.size() + i, &(*tiled)[i]});
	}
	std::stable_sort(ranked.begin(), ranked.end(),
	    [](const auto &a, const auto &b) { return a.first < b.first; });
	for (const auto &child : ranked)
		out->push_back(child.second);
	return floatingCount;
}

bool
hasChildren(const JsonValue &node)
{
	const JsonValue *tiled = field(node, "nodes");
	const JsonValue *floating = field(node, "floating_nodes");
	return (tiled != NULL && tiled->IsArray() && !tiled->Empty()) ||
	    (floating != NULL && floating->IsArray() && !floating->Empty());
}

// A workspace met in the walk of the tree, or a window met outside any.
struct Place {
	const JsonValue *node;
	bool visible;
};

// The windows at and below a workspace, each keyed where it stands in it:
// its layer, and its place in the walk of the workspace's tree, which
// goes by focus.
void
keyWorkspace(const JsonValue &workspace, const StackKey &where,
    std::vector<KeyedWindow> *keyed)
{
	struct Step {
		const JsonValue *node;
		bool floating;
	};
	std::vector<Step> stack = {{&workspace, false}};
	std::vector<const JsonValue *> children;
	double walked = 0;
	while (!stack.empty()) {
		Step step = stack.back();
		stack.pop_back();
		const JsonValue &node = *step.node;
		if (&node != &workspace && !hasChildren(node)) {
			// An X11 window that XWayland titled only in compound text
			// has no name here: sway names its X11 window instead.
			KeyedWindow k = {where, {processIdFrom(numberField(node, "pid")),
			    titleOf(node, "name"), x11WindowFrom(numberField(node, "window")),
			    X11Traits(), idField(node, "id")}};
			if (!worthListing(k.window))
				continue;
			k.key.layer = numberField(node, "fullscreen_mode") != 0 ? 0 :
			    step.floating ? 1 : 2;
			k.key.age = walked++;
			keyed->push_back(std::move(k));
			continue;
		}
		size_t floating = orderedChildren(node, &children);
		for (size_t i = children.size(); i > 0; i--)
			stack.push_back({children[i - 1], step.floating ||
			    (&node == &workspace && i - 1 < floating)});
	}
}
}

bool
readSwayTree(const char *json, size_t length, std::vector<ListedWindow> *windows)
{
	JsonDocument tree;
	if (!parseReply(&tree, json, length) || !tree.IsObject())
		return false;

	// Workspaces in the order of their outputs' focus; a workspace is
	// visible where it is its output's current one.
	std::vector<Place> workspaces;
	struct Step {
		const JsonValue *node;
		const JsonValue *currentWorkspace;
	};
	std::vector<Step> stack = {{&tree, NULL}};
	std::vector<const JsonValue *> children;
	while (!stack.empty()) {
		Step step = stack.back();
		stack.pop_back();
		const JsonValue &node = *step.node;
		const JsonValue *type = field(node, "type");
		if (isString(type, "workspace")) {
			workspaces.push_back({&node, sameString(field(node, "name"),
			    step.currentWorkspace)});
			continue;
		}
		if (isString(type, "output"))
			step.currentWorkspace = field(node, "current_workspace");
		orderedChildren(node, &children);
		for (auto child = children.rbegin(); child != children.rend(); ++child)
			stack.push_back({*child, step.currentWorkspace});
	}
	// The shown workspaces in the order of their outputs' focus, then the
	// hidden ones likewise.
	size_t shown = 0;
	for (const Place &workspace : workspaces)
		shown += workspace.visible;
	std::vector<KeyedWindow> keyed;
	double shownRank = 0, hiddenAge = 0;
	for (size_t i = 0; i < workspaces.size(); i++) {
		StackKey where = StackKey();
		where.workspaceRank = workspaces[i].visible ? shownRank++ : double(shown);
		where.workspaceAge = workspaces[i].visible ? 0 : hiddenAge++;
		where.workspace = double(i);
		keyWorkspace(*workspaces[i].node, where, &keyed);
	}
	listInOrder(&keyed, windows);
	return true;
}

SourceFailure
readSwayWindows(PeerSocket *endpoint, std::vector<ListedWindow> *windows)
{
	CompositorSocket socket = openCompositorSocket("sway", endpoint);
	std::string request(magic, sizeof magic - 1);
	uint32_t header[2] = {0, getTree};
	request.append(reinterpret_cast<const char *>(header), sizeof header);
	sendRequest(&socket, request);

	std::string reply = receiveBytes(&socket, headerSize);
	uint32_t length = 0, type = 0;
	if (!failed(socket.failure)) {
		memcpy(&length, &reply[sizeof magic - 1], 4);
		memcpy(&type, &reply[sizeof magic + 3], 4);
		if (reply.compare(0, sizeof magic - 1, magic) != 0 || type != getTree)
			failCompositor(&socket, FailureKind::malformed,
			    "the reply is not sway's");
		else if (length > largestReply)
			failCompositor(&socket, FailureKind::malformed,
			    "the reply is too large to be a window tree");
	}
	std::string tree = receiveBytes(&socket, length);
	if (!failed(socket.failure) &&
	    !readSwayTree(tree.data(), tree.size(), windows))
		failCompositor(&socket, FailureKind::malformed,
		    "the reply is not a window tree");
	closeCompositorSocket(&socket);
	return socket.failure;
}
