// The replies to "window-rules/list-views" and "window-rules/list-outputs"
// as a hostile or broken wayfire may send them, split at the first NUL:
// read or refused, never a crash, a leak or a title longer than the list
// keeps.
#include <stdint.h>

#include <string>

#include "fuzz/listed_windows.h"
#include "platform/compositors/wayfire.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string first, second;
	twoReplies(data, size, &first, &second);
	std::vector<ListedWindow> windows;
	if (readWayfireReplies(first, second, &windows))
		checkListedWindows(windows);
	wayfireLacksMethod(first);
	return 0;
}
