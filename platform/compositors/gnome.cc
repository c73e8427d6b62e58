#include "platform/compositors/gnome.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/compositors/bus_conversation.h"
#include "platform/source_failure.h"

const char gnomeExtensionUuid[] = "winseek@winseek";

namespace {

const char extensionName[] = "org.winseek.Windows";
const char extensionPath[] = "/org/winseek/Windows";

// "" where the reply came, else why not.
std::string
awaited(BusConversation *c, BusCall *call, const char *step)
{
	switch (awaitReply(c, call)) {
	case heard:
		return "";
	case silent:
		return std::string(step) + " in 10 seconds";
	case stopped:
	case busLost:
		break;
	}
	return "the session bus was lost";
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
		ListedWindow w = {pid, keptTitle(title, strlen(title)), 0};
		if (!w.title.empty())
			windows->push_back(w);
	}
	return r == 0 && sdBus.sd_bus_message_exit_container(reply) > 0;
}

// The extension runs inside GNOME Shell, on the shell's own connection:
// the name it holds and the shell's have one owner. A name held by any
// other program is not the shell's word, and nothing it says is listed.
// Both owners are asked at once, and List() goes to that owner alone.
bool
readGnomeWindows(std::vector<ListedWindow> *windows)
{
	BusConversation c = BusConversation();
	std::string why = openConversation(&c, "GNOME Shell", false);
	BusCall shell, extension, list;
	const char *shellOwner = NULL, *extensionOwner = NULL;
	if (why.empty() && (!sendCall(&c, &shell, "org.freedesktop.DBus",
	    "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner", "s",
	    "org.gnome.Shell") ||
	    !sendCall(&c, &extension, "org.freedesktop.DBus", "/org/freedesktop/DBus",
	    "org.freedesktop.DBus", "GetNameOwner", "s", extensionName)))
		why = "the session bus refused winseek's calls";
	if (why.empty())
		why = awaited(&c, &shell, "the session bus");
	if (why.empty())
		why = awaited(&c, &extension, "the session bus");
	if (why.empty() && callError(extension) != "") {
		// Not installed, not enabled, or the shell not restarted since.
		endConversation(&c, 0);
		return false;
	}
	if (why.empty() && (callError(shell) != "" ||
	    sdBus.sd_bus_message_read(shell.reply, "s", &shellOwner) <= 0 ||
	    sdBus.sd_bus_message_read(extension.reply, "s", &extensionOwner) <= 0 ||
	    strcmp(shellOwner, extensionOwner) != 0))
		why = std::string(extensionName) + " is held by another program, "
		    "not by GNOME Shell";
	if (why.empty() && !sendCall(&c, &list, extensionOwner, extensionPath,
	    extensionName, "List", ""))
		why = "the session bus refused winseek's calls";
	if (why.empty())
		why = awaited(&c, &list, "the winseek extension did not answer");
	if (why.empty() && callError(list) != "")
		why = "the winseek extension failed: " + callError(list);
	if (why.empty() && !readGnomeRows(list.reply, windows))
		why = "the winseek extension's reply is not a list of windows";
	forgetCall(&shell);
	forgetCall(&extension);
	forgetCall(&list);
	endConversation(&c, 0);
	if (!why.empty())
		failSource("GNOME Shell", why);
	return true;
}
