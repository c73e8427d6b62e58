#include "platform/compositors/wayfire.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <map>

#include "platform/compositors/json_fields.h"
#include "platform/compositors/ordering.h"
#include "platform/sockets/ipc_socket.h"
#include "platform/utf8_cut.h"

namespace {

struct Output {
	double x, y, width, height;	// in the layout
	double workspaceX, workspaceY;	// the workspace it shows
};

// wayfire's layers, top first; a toplevel is in "workspace" but where a
// plugin moved it.
const char *const layers[] = {"lock", "overlay", "top", "unmanaged",
    "workspace", "bottom", "background"};

double
layerRank(const JsonValue &view)
{
	for (size_t i = 0; i < sizeof layers / sizeof layers[0]; i++) {
		if (isString(field(view, "layer"), layers[i]))
			return double(i);
	}
	return double(sizeof layers / sizeof layers[0]);
}

bool
readGeometry(const JsonValue &value, const char *name, double *x, double *y,
    double *width, double *height)
{
	const JsonValue *g = field(value, name);
	if (g == NULL || !g->IsObject())
		return false;
	*x = numberField(*g, "x");
	*y = numberField(*g, "y");
	*width = numberField(*g, "width");
	*height = numberField(*g, "height");
	return isfinite(*x) && isfinite(*y) && *width >= 0 && *height >= 0;
}

}

bool
wayfireLacksMethod(const std::string &reply)
{
	JsonDocument document;
	return parseReply(&document, reply.data(), reply.size()) &&
	    document.IsObject() && field(document, "error") != NULL;
}

bool
readWayfireReplies(const std::string &viewsReply,
    const std::string &outputsReply, std::vector<ListedWindow> *windows)
{
	JsonDocument views, outputs;
	if (!parseReply(&views, viewsReply.data(), viewsReply.size()) ||
	    !parseReply(&outputs, outputsReply.data(), outputsReply.size()) ||
	    !views.IsArray() || !outputs.IsArray())
		return false;
	std::map<double, Output> outputOf;
	for (const JsonValue &o : outputs.GetArray()) {
		Output out = Output();
		const JsonValue *workspace = field(o, "workspace");
		if (!readGeometry(o, "geometry", &out.x, &out.y, &out.width,
		    &out.height) || workspace == NULL)
			return false;
		out.workspaceX = numberField(*workspace, "x");
		out.workspaceY = numberField(*workspace, "y");
		outputOf[numberField(o, "id")] = out;
	}

	// The output of the view focused last holds the focus.
	double focusedOutput = -1, lastFocus = -1;
	for (const JsonValue &v : views.GetArray()) {
		double focus = numberField(v, "last-focus-timestamp");
		if (focus > lastFocus) {
			lastFocus = focus;
			focusedOutput = numberField(v, "output-id");
		}
	}
	std::vector<KeyedWindow> keyed;
	for (const JsonValue &v : views.GetArray()) {
		KeyedWindow k;
		if (!isString(field(v, "role"), "toplevel") || !trueField(v, "mapped"))
			continue;
		const JsonValue *title = field(v, "title");
		if (title == NULL || !title->IsString() || title->GetStringLength() == 0)
			continue;
		k.window.title = keptTitle(title->GetString(), title->GetStringLength());
		double pid = numberField(v, "pid");
		k.window.processId = processIdFrom(pid);
		k.window.id = idField(v, "id");
		k.window.x11Window = 0;
		double outputId = numberField(v, "output-id");
		auto output = outputOf.find(outputId);
		double x, y, width, height;
		bool placed = output != outputOf.end() &&
		    readGeometry(v, "base-geometry", &x, &y, &width, &height);
		// The workspace a view's middle is on, counted from the one its
		// output shows, where the view's place is the output's own.
		double column = 0, row = 0;
		if (placed && output->second.width > 0 && output->second.height > 0) {
			column = floor((x + width / 2) / output->second.width);
			row = floor((y + height / 2) / output->second.height);
		}
		bool shown = output != outputOf.end() && column == 0 && row == 0 &&
		    !trueField(v, "minimized");
		double outputRank = outputId == focusedOutput ? 0 : 1 + outputId;
		double workspace = output == outputOf.end() ? -1 :
		    outputId * 1e6 + (output->second.workspaceY + row) * 1e3 +
		    output->second.workspaceX + column;
		k.key.workspaceRank = shown ? outputRank : 1e9;
		k.key.workspaceAge = 0;
		k.key.workspace = shown ? workspace : 0;
		k.key.layer = layerRank(v) * 4 + (trueField(v, "always-on-top") ? 0 :
		    trueField(v, "always-on-bottom") ? 2 : 1);
		double focus = numberField(v, "last-focus-timestamp");
		k.key.age = focus > 0 ? -focus : neverFocused;
		// What wayfire's XWayland does not tell, XWayland itself does:
		// an owner that set no _NET_WM_PID, a Latin-1 title, a title
		// in compound text, which wlroots does not read and wayfire
		// names "nil". An owner wayfire told is kept: it tells apart
		// two such windows where they lie alike.
		bool unread = k.window.title == "nil" ||
		    !isUtf8(k.window.title.data(), k.window.title.size());
		if (pid <= 0 || unread) {
			k.window.x11Window = x11WindowUnnamed;
			if (unread)
				k.window.title.clear();
			k.window.traits.placed = placed && placeFrom(output->second.x + x,
			    output->second.y + y, width, height, &k.window.traits);
		}
		keyed.push_back(std::move(k));
	}
	listInOrder(&keyed, windows);
	return true;
}

// A question as wayfire frames it: its length, then its JSON.
static std::string
question(const char *method)
{
	std::string json = std::string("{\"method\":\"") + method + "\",\"data\":{}}";
	uint32_t length = uint32_t(json.size());
	unsigned char header[4] = {uint8_t(length), uint8_t(length >> 8),
	    uint8_t(length >> 16), uint8_t(length >> 24)};
	return std::string(reinterpret_cast<char *>(header), 4) + json;
}

// The next answer's bytes.
static std::string
receiveAnswer(CompositorSocket *socket)
{
	std::string size = receiveBytes(socket, 4);
	if (failed(socket->failure))
		return "";
	const unsigned char *b = reinterpret_cast<const unsigned char *>(size.data());
	uint32_t replyLength = uint32_t(b[0]) | uint32_t(b[1]) << 8 |
	    uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
	if (replyLength > largestReply) {
		failCompositor(socket, FailureKind::malformed,
		    "the reply is too large to be a list of views");
		return "";
	}
	return receiveBytes(socket, replyLength);
}

// Both questions in one write, as wayfire takes any number on a
// connection and answers them in order: one round trip.
SourceFailure
readWayfireWindows(PeerSocket *endpoint, std::vector<ListedWindow> *windows,
    WayfireAnswer *answer)
{
	*answer = wayfireListed;
	CompositorSocket socket = openCompositorSocket("wayfire", endpoint);
	sendRequest(&socket, question("window-rules/list-views") +
	    question("window-rules/list-outputs"));
	std::string views = receiveAnswer(&socket);
	if (!failed(socket.failure) && views.empty())
		*answer = wayfireSaidNothing;
	else if (!failed(socket.failure) && wayfireLacksMethod(views))
		*answer = wayfireRulesAbsent;
	if (!failed(socket.failure) && *answer == wayfireListed) {
		awaitNextAnswer(&socket);
		std::string outputs = receiveAnswer(&socket);
		if (!failed(socket.failure) &&
		    !readWayfireReplies(views, outputs, windows))
			failCompositor(&socket, FailureKind::malformed,
			    "the replies are not a list of views");
	}
	closeCompositorSocket(&socket);
	return socket.failure;
}
