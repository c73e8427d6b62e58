#include "platform/compositors/niri.h"

#include <stdlib.h>

#include <limits>
#include <map>

#include "platform/compositors/ipc_socket.h"
#include "platform/compositors/json_fields.h"
#include "platform/compositors/ordering.h"

static const double never = -std::numeric_limits<double>::infinity();

// {"Ok": {"Windows": [...]}}, or {"Err": "..."}.
static const JsonValue *
answer(const rapidjson::Document &reply, const char *kind)
{
	const JsonValue *ok = field(reply, "Ok");
	const JsonValue *list = ok != NULL ? field(*ok, kind) : NULL;
	return list != NULL && list->IsArray() ? list : NULL;
}

static double
recency(const JsonValue &window)
{
	if (trueField(window, "is_focused"))
		return std::numeric_limits<double>::infinity();
	const JsonValue *stamp = field(window, "focus_timestamp");
	if (stamp == NULL || !stamp->IsObject())
		return never;
	return numberField(*stamp, "secs") + numberField(*stamp, "nanos") / 1e9;
}

static double
workspaceOf(const JsonValue &window)
{
	const JsonValue *id = field(window, "workspace_id");
	return id != NULL && id->IsNumber() ? id->GetDouble() : -1;
}

bool
readNiriReplies(const std::string &windowsReply,
    const std::string &workspacesReply, std::vector<ListedWindow> *windows)
{
	rapidjson::Document windowsDocument, workspacesDocument;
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
	for (bool focused : {true, false}) {
		for (const JsonValue &workspace : workspaceList->GetArray()) {
			if (trueField(workspace, "is_active") &&
			    trueField(workspace, "is_focused") == focused)
				shownRank.emplace(numberField(workspace, "id"),
				    double(shownRank.size()));
		}
	}
	std::map<double, double> hiddenRecency;
	for (const JsonValue &window : windowList->GetArray()) {
		auto latest = hiddenRecency.emplace(workspaceOf(window), never).first;
		latest->second = std::max(latest->second, recency(window));
	}

	std::vector<WindowKey> keyed;
	for (const JsonValue &window : windowList->GetArray()) {
		WindowKey k;
		if (!titleField(window, "title", &k.window.title))
			continue;
		k.window.processId = processIdFrom(numberField(window, "pid"));
		k.window.x11Window = 0;
		double workspace = workspaceOf(window);
		auto shown = shownRank.find(workspace);
		k.parts[0] = shown != shownRank.end() ? shown->second :
		    double(shownRank.size()) + (workspace < 0);
		k.parts[1] = shown != shownRank.end() ? 0 : -hiddenRecency[workspace];
		k.parts[2] = workspace;
		k.parts[3] = trueField(window, "is_floating") ? 0 : 1;
		k.parts[4] = -recency(window);
		keyed.push_back(std::move(k));
	}
	listInOrder(&keyed, windows);
	return true;
}

SourceFailure
readNiriWindows(std::vector<ListedWindow> *windows)
{
	static const char *const questions[2] = {"\"Windows\"\n",
	    "\"Workspaces\"\n"};
	return askTwoQuestions("niri", getenv("NIRI_SOCKET"), questions, true,
	    anyOwner, readNiriReplies, windows);
}
