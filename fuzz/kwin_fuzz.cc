// Calls back as a broken or hostile peer may make them: the input spells
// out a D-Bus value of any shape, mostly an array of variants as KWin's
// script sends, which the row reader takes or refuses, never crashing,
// leaking or listing a title longer than the list keeps.
#include "fuzz/dbus_values.h"
#include "fuzz/listed_windows.h"
#include "platform/compositors/kwin.h"

using namespace dbusValues;

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	sd_bus_message *call = messageOf(data, size, "av");
	std::vector<ListedWindow> windows;
	if (call != NULL && readKWinRows(call, &windows))
		checkListedWindows(windows);
	sd_bus_message_unref(call);
	return 0;
}
