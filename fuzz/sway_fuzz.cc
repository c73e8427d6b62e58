// GET_TREE replies as a hostile or broken sway may send them: read or
// refused, never a crash, a leak or a title longer than the list keeps.
#include <stdint.h>

#include "fuzz/listed_windows.h"
#include "platform/compositors/sway.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::vector<ListedWindow> windows;
	if (readSwayTree(reinterpret_cast<const char *>(data), size, &windows))
		checkListedWindows(windows);
	return 0;
}
