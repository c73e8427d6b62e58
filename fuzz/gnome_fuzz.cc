// Replies to List() as a broken or hostile extension may give them, and
// to GetExtensionInfo as a shell may: the input spells out a D-Bus value
// of any shape, mostly the (pid, title) rows the extension sends or the
// dictionary the shell does, which the readers take or refuse, never
// crashing, leaking or listing a title longer than the list keeps.
#include "fuzz/dbus_values.h"
#include "fuzz/listed_windows.h"
#include "platform/compositors/gnome.h"

using namespace dbusValues;

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	sd_bus_message *reply = messageOf(data, size, "a(us)");
	std::vector<ListedWindow> windows;
	if (reply != NULL && readGnomeRows(reply, &windows))
		checkListedWindows(windows);
	sd_bus_message_unref(reply);
	sd_bus_message *info = messageOf(data, size, "a{sv}");
	ExtensionState extension;
	if (info != NULL && readExtensionInfo(info, &extension) &&
	    extension.standing == extensionAnswers)
		abort();
	sd_bus_message_unref(info);
	return 0;
}
