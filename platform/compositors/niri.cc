/*
 * Turns niri's two replies into one list of titled windows by giving each a StackKey and leaving
 * the sort to listInOrder. readNiriWindows passes readNiriReplies to askTwoQuestions to read the
 * replies. After parsing, one pass ranks the shown workspaces and another finds the latest focus
 * on each workspace. Both maps must be full before the last pass builds keys from them.
 */
#include "platform/compositors/niri.h"

#include <limits>
#include <map>

#include "platform/compositors/json_fields.h"
#include "platform/compositors/ordering.h"
#include "platform/compositors/two_questions.h"
#include "platform/sockets/ipc_socket.h"

// {"Ok": {"Windows": [...]}}, or {"Err": "..."}.
static const JsonValue *
answer(const JsonDocument &reply, const char *kind)
{
	const JsonValue *ok = field(reply, "Ok");
	const JsonValue *list = ok != NULL ? field(*ok, kind) : NULL;
	return list != NULL && list->IsArray() ? list : NULL;
}

// How long since the window was last focused, counted back from its
// stamp: the focused one before any.
static double
focusAge(const JsonValue &window)
{
	if (trueField(window, "is_focused"))
		return -std::numeric_limits<double>::infinity();
	const JsonValue *stamp = field(window, "focus_timestamp");
	if (stamp == NULL || !stamp->IsObject())
		return neverFocused;
	// Negated so that a later stamp is smaller: 100 s and 500000000 ns give -100.5, which sorts
	// before -90. Only comparing these values means anything.
	return -(numberField(*stamp, "secs") + numberField(*stamp, "nanos") / 1e9);
}

static double
workspaceOf(const JsonValue &window)
{
	const JsonValue *id = field(window, "workspace_id");
	// Below zero marks a window on no workspace, which the ranking tests for.
	return id != NULL && id->IsNumber() ? id->GetDouble() : -1;
}

bool
readNiriReplies(const std::string &windowsReply,
    const std::string &workspacesReply, std::vector<ListedWindow> *windows)
{
	JsonDocument windowsDocument, workspacesDocument;
	if (!parseReply(&windowsDocument, windowsReply.data(), windowsReply.size()) ||
	    !parseReply(&workspacesDocument, workspacesReply.data(),
	    workspacesReply.size()))
		return false;
	const JsonValue *windowList = answer(windowsDocument, "Windows");
	const JsonValue *workspaceList = answer(workspacesDocument, "Workspaces");
	if (windowList == NULL || workspaceList == NULL)
		return false;

	// The focused workspace, then the others shown on their outputs.
	std::map<double, double> shownRank;
	// The rank is the map's size before the insert. With 3, 7 and 9 active and 7 focused, 7 gets
	// 0, 3 gets 1 and 9 gets 2; a repeated id keeps its first rank.
	for (bool focused : {true, false}) {
		for (const JsonValue &workspace : workspaceList->GetArray()) {
			if (trueField(workspace, "is_active") &&
			    trueField(workspace, "is_focused") == focused)
				shownRank.emplace(numberField(workspace, "id"),
				    double(shownRank.size()));
		}
	}
	std::map<double, double> hiddenAge;
	// Untitled windows count here too, though they are not listed: focus on one still makes its
	// workspace recent.
	for (const JsonValue &window : windowList->GetArray()) {
		auto age = hiddenAge.emplace(workspaceOf(window), neverFocused).first;
		age->second = std::min(age->second, focusAge(window));
	}

	std::vector<KeyedWindow> keyed;
	for (const JsonValue &window : windowList->GetArray()) {
		KeyedWindow k;
		if (!titleField(window, "title", &k.window.title))
			continue;
		k.window.processId = processIdFrom(numberField(window, "pid"));
		k.window.x11Window = 0;
		k.window.id = idField(window, "id");
		double workspace = workspaceOf(window);
		// With two workspaces shown, every hidden one shares rank 2, so workspaceAge decides among
		// them, and a window on none gets 3.
		auto shown = shownRank.find(workspace);
		// A window on no workspace after every hidden one.
		k.key.workspaceRank = shown != shownRank.end() ? shown->second :
		    double(shownRank.size()) + (workspace < 0);
		// The pass above entered every window's workspace, so this lookup finds its entry.
		k.key.workspaceAge = shown != shownRank.end() ? 0 : hiddenAge[workspace];
		k.key.workspace = workspace;
		k.key.layer = trueField(window, "is_floating") ? 0 : 1;
		k.key.age = focusAge(window);
		keyed.push_back(std::move(k));
	}
	// The first write to windows: a false return above leaves the caller's list as it was.
	listInOrder(&keyed, windows);
	return true;
}

SourceFailure
readNiriWindows(PeerSocket *endpoint, std::vector<ListedWindow> *windows)
{
	static const char *const questions[2] = {"\"Windows\"\n",
	    "\"Workspaces\"\n"};
	return askTwoQuestions("niri", endpoint, questions, true, readNiriReplies,
	    windows);
}
