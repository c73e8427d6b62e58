// The replies to "Windows" and "Workspaces" as a hostile or broken
// niri may send them, split at the first NUL: read or refused, never a
// crash, a leak or a title longer than the list keeps.
#include <stdint.h>

#include <string>

#include "fuzz/listed_windows.h"
#include "platform/compositors/niri.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string first, second;
	twoReplies(data, size, &first, &second);
	std::vector<ListedWindow> windows;
	if (readNiriReplies(first, second, &windows))
		checkListedWindows(windows);
	return 0;
}
