#include "platform/compositors/hyprland.h"

#include <map>

#include "platform/compositors/json_fields.h"
#include "platform/compositors/ordering.h"
#include "platform/compositors/two_questions.h"
#include "platform/sockets/ipc_socket.h"
#include "platform/utf8_cut.h"

static double
workspaceOf(const JsonValue &client)
{
	const JsonValue *workspace = field(client, "workspace");
	return workspace != NULL ? numberField(*workspace, "id") : 0;
}

// Two numbers as Hyprland gives a place or a size: [x, y].
static bool
pairField(const JsonValue &client, const char *name, double *a, double *b)
{
	const JsonValue *pair = field(client, name);
	if (pair == NULL || !pair->IsArray() || pair->Size() != 2 ||
	    !(*pair)[0].IsNumber() || !(*pair)[1].IsNumber())
		return false;
	*a = (*pair)[0].GetDouble();
	*b = (*pair)[1].GetDouble();
	return true;
}

// Hyprland holds an X11 title it cannot decode as it came: compound text
// as empty, Latin-1 as its bytes. Such a window is XWayland's to name,
// found among its clients by its owner and place.
static bool
titleFromXWayland(const JsonValue &client, ListedWindow *w)
{
	if (!trueField(client, "xwayland"))
		return false;
	std::string title = titleOf(client, "title");
	if (!title.empty() && isUtf8(title.data(), title.size()))
		return false;
	w->title.clear();
	w->x11Window = x11WindowUnnamed;
	double x, y, width, height;
	w->traits.placed = pairField(client, "at", &x, &y) &&
	    pairField(client, "size", &width, &height) &&
	    placeFrom(x, y, width, height, &w->traits);
	return true;
}

// Its place in the focus history, the most recent 0.
static double
focusAge(const JsonValue &client)
{
	const JsonValue *id = field(client, "focusHistoryID");
	return id != NULL && id->IsNumber() && id->GetDouble() >= 0 ?
	    id->GetDouble() : neverFocused;
}

bool
readHyprlandClients(const std::string &clients, const std::string &monitors,
    std::vector<ListedWindow> *windows)
{
	JsonDocument clientList, monitorList;
	if (!parseReply(&clientList, clients.data(), clients.size()) ||
	    !clientList.IsArray() ||
	    !parseReply(&monitorList, monitors.data(), monitors.size()) ||
	    !monitorList.IsArray())
		return false;

	// Shown workspaces, the focused monitor's first, a special workspace
	// over the one it covers; with each, the rank of its monitor's top.
	std::map<double, double> shownRank, monitorTop;
	for (bool focused : {true, false}) {
		for (const JsonValue &monitor : monitorList.GetArray()) {
			if (trueField(monitor, "focused") != focused)
				continue;
			double top = double(shownRank.size());
			for (const char *shown : {"specialWorkspace", "activeWorkspace"}) {
				const JsonValue *workspace = field(monitor, shown);
				double id = workspace != NULL ? numberField(*workspace, "id") : 0;
				if (id != 0 &&
				    shownRank.emplace(id, double(shownRank.size())).second)
					monitorTop.emplace(id, top);
			}
		}
	}
	// Hidden workspaces by the most recent focus of any window on them; a
	// fullscreen or maximized window covers the floating ones on its own
	// but those raised over it since.
	std::map<double, double> hiddenAge;
	std::map<double, bool> covered;
	for (const JsonValue &client : clientList.GetArray()) {
		double workspace = workspaceOf(client);
		auto age = hiddenAge.emplace(workspace, neverFocused).first;
		age->second = std::min(age->second, focusAge(client));
		covered[workspace] = covered[workspace] || trueField(client, "fullscreen");
	}

	// Hyprland lists its windows bottom first: a floating window is raised
	// to the end of the list, and drawn in that order. Tiled windows seldom
	// overlap; the focused one is drawn last. Pinned ones are drawn over
	// everything on their monitor, special workspace included.
	std::vector<KeyedWindow> keyed;
	double listed = 0;
	for (const JsonValue &client : clientList.GetArray()) {
		listed++;
		KeyedWindow k;
		k.window.x11Window = 0;
		if (!titleFromXWayland(client, &k.window) &&
		    !titleField(client, "title", &k.window.title))
			continue;
		k.window.processId = processIdFrom(numberField(client, "pid"));
		k.window.id = idField(client, "address");
		double workspace = workspaceOf(client);
		bool floating = trueField(client, "floating");
		bool pinned = floating && trueField(client, "pinned");
		auto shown = shownRank.find(workspace);
		if (shown == shownRank.end()) {
			k.key.workspaceRank = double(shownRank.size()) + 1;
			k.key.workspaceAge = hiddenAge[workspace];
		} else {
			k.key.workspaceRank = pinned ? monitorTop[workspace] - 0.5 :
			    shown->second;
			k.key.workspaceAge = 0;
		}
		k.key.workspace = workspace;
		if (trueField(client, "fullscreen"))
			k.key.layer = 1;
		else if (floating && covered[workspace] &&
		    (pinned || trueField(client, "allowedOverFullscreen")))
			k.key.layer = 0;
		else
			k.key.layer = floating ? 2 : 3;
		// The later in the list, the more recently raised.
		k.key.age = floating ? -listed : focusAge(client);
		keyed.push_back(std::move(k));
	}
	listInOrder(&keyed, windows);
	return true;
}

SourceFailure
readHyprlandWindows(PeerSocket *endpoint, std::vector<ListedWindow> *windows)
{
	static const char *const questions[2] = {"j/clients", "j/monitors"};
	return askTwoQuestions("Hyprland", endpoint, questions, false,
	    readHyprlandClients, windows);
}
