// Replies to List() as a broken or hostile extension may give them: the
// input spells out a D-Bus value of any shape, mostly the (pid, title) rows
// the extension sends, which the reader takes or refuses, never crashing,
// leaking or listing a title longer than the list keeps.
#include "fuzz/dbus_values.h"
#include "fuzz/listed_windows.h"
#include "platform/compositors/gnome.h"

using namespace dbusValues;

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (loadSessionBus() != NULL)
		abort();
	Input in = {data, size};
	std::string top = in.next() < 224 ? "a(us)" : signature(&in, 6);
	sd_bus_message *reply = NULL;
	if (sd_bus_message_new_method_call(messageMaker(), &reply, ":1.1",
	    "/org/winseek/Windows", "org.winseek.Windows", "List") < 0)
		abort();
	if (appendValue(reply, &in, top.c_str(), 0) &&
	    sd_bus_message_seal(reply, 1, 0) >= 0 &&
	    sd_bus_message_rewind(reply, true) >= 0) {
		std::vector<ListedWindow> windows;
		if (readGnomeRows(reply, &windows))
			checkListedWindows(windows);
	}
	sd_bus_message_unref(reply);
	return 0;
}
