#include "platform/compositors/gnome.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/sockets/bus_conversation.h"
#include "platform/sockets/silence_limit.h"

const char gnomeExtensionUuid[] = "winseek@winseek";

namespace {

const char extensionName[] = "org.winseek.Windows";
const char extensionPath[] = "/org/winseek/Windows";

const char shellPeer[] = "GNOME Shell";

SourceFailure
shellFailure(FailureKind kind, const std::string &why)
{
	return sourceFailure(kind, shellPeer, why);
}

// Whether the reply came, and why not where it did not.
SourceFailure
awaited(BusConversation *c, BusCall *call, const char *step)
{
	switch (awaitCall(c, call)) {
	case heard:
		return SourceFailure();
	case silent:
		return shellFailure(FailureKind::silent,
		    std::string(step) + " in " + silenceLimitText());
	case stopped:
	case busLost:
		break;
	}
	return shellFailure(FailureKind::lost, "the session bus was lost");
}

}

bool
readGnomeRows(sd_bus_message *reply, std::vector<ListedWindow> *windows)
{
	windows->clear();
	if (sdBus.sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(us)") <= 0)
		return false;
	uint32_t pid;
	const char *title;
	int r;
	while ((r = sdBus.sd_bus_message_read(reply, "(us)", &pid, &title)) > 0) {
		ListedWindow w = {pid, keptTitle(title, strlen(title)), 0, X11Traits(), ""};
		if (!w.title.empty())
			windows->push_back(w);
	}
	return r == 0 && sdBus.sd_bus_message_exit_container(reply) > 0;
}

// GNOME Shell's numbers for an extension's state (ExtensionUtils): the
// names changed at 45, the numbers did not.
static ExtensionStanding
standingOf(double state)
{
	switch (int(state)) {
	case 1:		// enabled; active from 45
	case 8:		// enabling; activating
		return extensionSilent;
	case 2:		// disabled; inactive
	case 6:		// initialized, never enabled
	case 7:		// disabling; deactivating
		return extensionNotEnabled;
	case 3:
		return extensionInError;
	case 4:
		return extensionOutOfDate;
	default:
		return extensionUnknown;
	}
}

bool
readExtensionInfo(sd_bus_message *reply, ExtensionState *extension)
{
	extension->standing = extensionNotInstalled;
	extension->error.clear();
	if (sdBus.sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "{sv}") <= 0)
		return false;
	bool any = false;
	int r;
	while ((r = sdBus.sd_bus_message_enter_container(reply,
	    SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
		const char *key;
		char type;
		const char *contents;
		if (sdBus.sd_bus_message_read(reply, "s", &key) <= 0 ||
		    sdBus.sd_bus_message_peek_type(reply, &type, &contents) <= 0)
			return false;
		double state;
		const char *error;
		if (strcmp(key, "state") == 0 && strcmp(contents, "d") == 0) {
			if (sdBus.sd_bus_message_read(reply, "v", "d", &state) <= 0)
				return false;
			any = true;
			extension->standing = standingOf(state);
		} else if (strcmp(key, "error") == 0 && strcmp(contents, "s") == 0) {
			if (sdBus.sd_bus_message_read(reply, "v", "s", &error) <= 0)
				return false;
			extension->error = error;
		} else if (sdBus.sd_bus_message_skip(reply, "v") < 0) {
			return false;
		}
		if (sdBus.sd_bus_message_exit_container(reply) <= 0)
			return false;
	}
	// A dictionary that names no state is an extension the shell knows
	// nothing of, as an empty one is.
	if (!any)
		extension->standing = extensionNotInstalled;
	return r == 0 && sdBus.sd_bus_message_exit_container(reply) > 0;
}

// The calls of one run, forgotten together when it ends.
struct GnomeCalls {
	BusCall shell, extension, list, info, version;
};

// Why the extension is not on the bus, as GNOME Shell, the owner of its
// name, says: the extension's state, and the shell's version. Where the
// shell cannot say, the standing stays unknown.
static void
askShellAboutExtension(BusConversation *c, GnomeCalls *calls,
    ExtensionState *extension)
{
	extension->standing = extensionUnknown;
	const char *shellOwner;
	if (callFailed(calls->shell))
		return;
	if (sdBus.sd_bus_message_read(calls->shell.reply, "s", &shellOwner) <= 0)
		return;
	std::string owner = shellOwner;
	bool sent = sendCall(c, &calls->info, owner.c_str(), "/org/gnome/Shell",
	    "org.gnome.Shell.Extensions", "GetExtensionInfo", "s",
	    gnomeExtensionUuid);
	if (sent)
		sent = sendCall(c, &calls->version, owner.c_str(), "/org/gnome/Shell",
		    "org.freedesktop.DBus.Properties", "Get", "ss",
		    "org.gnome.Shell.Extensions", "ShellVersion");
	if (!sent)
		return;
	SourceFailure unheard = awaited(c, &calls->info, shellPeer);
	if (!failed(unheard))
		unheard = awaited(c, &calls->version, shellPeer);
	if (failed(unheard) || callFailed(calls->info))
		return;
	ExtensionState told;
	if (!readExtensionInfo(calls->info.reply, &told))
		return;
	const char *version;
	if (!callFailed(calls->version) && sdBus.sd_bus_message_read(
	    calls->version.reply, "v", "s", &version) > 0)
		told.shellVersion = version;
	*extension = told;
}

// The extension runs inside GNOME Shell, on the shell's own connection:
// the name it holds and the shell's have one owner. A name held by any
// other program is not the shell's word, and nothing it says is listed.
// Both owners are asked, and List() sent to the extension's name, all at
// once: one round trip. The rows are taken only from a reply whose
// sender, as the bus stamps it, is the shell's own connection.
// Not failed where the rows were read, or where the extension is not on
// the bus (what the shell says of it is then in extension).
static SourceFailure
askExtension(BusConversation *c, GnomeCalls *calls,
    std::vector<ListedWindow> *windows, ExtensionState *extension)
{
	bool sent = sendCall(c, &calls->shell, "org.freedesktop.DBus",
	    "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner", "s",
	    "org.gnome.Shell");
	if (sent)
		sent = sendCall(c, &calls->extension, "org.freedesktop.DBus",
		    "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
		    "s", extensionName);
	if (sent)
		sent = sendCall(c, &calls->list, extensionName, extensionPath,
		    extensionName, "List", "");
	if (!sent)
		return shellFailure(FailureKind::refused,
		    "the session bus refused winseek's calls");
	SourceFailure unheard = awaited(c, &calls->shell, "the session bus");
	if (!failed(unheard))
		unheard = awaited(c, &calls->extension, "the session bus");
	if (failed(unheard))
		return unheard;
	// Not installed, not enabled, or the shell not restarted since: the
	// bus says no one holds the name. Any other error is no such word.
	bool absent = calls->extension.reply != NULL && sdBus.sd_bus_error_has_name(
	    sdBus.sd_bus_message_get_error(calls->extension.reply),
	    "org.freedesktop.DBus.Error.NameHasNoOwner") > 0;
	if (absent) {
		askShellAboutExtension(c, calls, extension);
		return SourceFailure();
	}
	if (callFailed(calls->extension))
		return shellFailure(FailureKind::refused,
		    std::string("the session bus would not say who holds ") +
		    extensionName + ": " + callError(calls->extension));
	const char *shellOwner = NULL, *extensionOwner = NULL;
	bool owners = !callFailed(calls->shell);
	if (owners)
		owners = sdBus.sd_bus_message_read(calls->shell.reply, "s",
		    &shellOwner) > 0;
	if (owners)
		owners = sdBus.sd_bus_message_read(calls->extension.reply, "s",
		    &extensionOwner) > 0;
	std::string heldByAnother = std::string(extensionName) +
	    " is held by another program, not by GNOME Shell";
	if (!owners || strcmp(shellOwner, extensionOwner) != 0)
		return shellFailure(FailureKind::refused, heldByAnother);
	std::string shellConnection = shellOwner;
	unheard = awaited(c, &calls->list, "the winseek extension did not answer");
	if (failed(unheard))
		return unheard;
	// The name may have moved on between the bus's answer and List().
	const char *sender = sdBus.sd_bus_message_get_sender(calls->list.reply);
	if (sender == NULL || shellConnection != sender)
		return shellFailure(FailureKind::refused, heldByAnother);
	if (callFailed(calls->list))
		return shellFailure(FailureKind::refused,
		    "the winseek extension failed: " + callError(calls->list));
	if (!readGnomeRows(calls->list.reply, windows))
		return shellFailure(FailureKind::malformed,
		    "the winseek extension's reply is not a list of windows");
	return SourceFailure();
}

SourceFailure
readGnomeWindows(sd_bus *bus, std::vector<ListedWindow> *windows,
    ExtensionState *extension)
{
	BusConversation c = BusConversation();
	GnomeCalls calls = GnomeCalls();
	*extension = ExtensionState();
	beginConversation(&c, bus, false);
	SourceFailure failure = askExtension(&c, &calls, windows, extension);
	for (BusCall *call : {&calls.shell, &calls.extension, &calls.list,
	    &calls.info, &calls.version})
		forgetCall(call);
	endConversation(&c, 0);
	return failure;
}

// What GNOME Shell said of winseek's extension, where it is not on the
// bus, and the step that would help.
std::string
extensionWords(const ExtensionState &e)
{
	std::string uuid = gnomeExtensionUuid;
	std::string shell = e.shellVersion.empty() ? "this GNOME Shell" :
	    "GNOME Shell " + e.shellVersion;
	switch (e.standing) {
	case extensionNotInstalled:
		return "which " + shell + " does not know: not installed, or "
		    "installed since it started (install winseek's package, or "
		    "cmake --install, then log out and back in)";
	case extensionNotEnabled:
		return "which is installed but not enabled (gnome-extensions "
		    "enable " + uuid + ")";
	case extensionOutOfDate:
		return "which is out of date for " + shell + ": its metadata does "
		    "not list " + (e.shellVersion.empty() ? std::string("it") :
		    e.shellVersion.substr(0, e.shellVersion.find('.'))) +
		    " (a winseek whose extension lists it is needed: a newer "
		    "release, or one built from a newer source)";
	case extensionInError:
		return "which " + shell + " holds in error: " + (e.error.empty() ?
		    std::string("it gave no reason") : e.error) +
		    " (gnome-extensions info " + uuid + ")";
	case extensionSilent:
		return "which is enabled and running but does not answer (log out "
		    "and back in)";
	case extensionAnswers:
	case extensionUnknown:
		break;
	}
	return "which does not answer (gnome-extensions enable " + uuid +
	    ", then log out and back in)";
}
