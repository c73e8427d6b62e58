#include "platform/compositors/window_list.h"

#include <string.h>

#include "platform/source_windows.h"
#include "platform/utf8_cut.h"

static std::vector<ListedWindow> kept;


std::string
keptTitle(const char *text, size_t length)
{
	const char *nul = static_cast<const char *>(memchr(text, '\0', length));
	if (nul != NULL)
		length = size_t(nul - text);
	return std::string(text, utf8Cut(text, length, keptTitleBytes));
}

uint32_t
processIdFrom(double number)
{
	if (!(number >= 1 && number <= double(UINT32_MAX)) ||
	    number != double(uint32_t(number)))
		return 0;
	return uint32_t(number);
}

uint32_t
x11WindowFrom(double number)
{
	return processIdFrom(number);
}

bool
worthListing(const ListedWindow &window)
{
	return !window.title.empty() || window.x11Window != 0;
}

void
keepCompositorWindows(std::vector<ListedWindow> windows)
{
	for (ListedWindow &w : windows) {
		if (!isUtf8(w.title.data(), w.title.size())) {
			std::string repaired = repairedUtf8(w.title.data(), w.title.size());
			w.title = keptTitle(repaired.data(), repaired.size());
		}
	}
	kept = std::move(windows);
}

static size_t
count()
{
	return kept.size();
}

static int
text(size_t position, LPSTR text, int maxCount)
{
	const std::string &title = kept[position].title;
	return copyTitle(title.data(), title.size(), text, maxCount);
}

static DWORD
owner(size_t position, LPDWORD processId)
{
	uint32_t owner = kept[position].processId;
	if (owner == 0)
		return 0;
	if (processId != NULL)
		*processId = owner;
	return 1;
}

// The list was read whole before it was kept.
static const SourceFailure &
failure()
{
	static const SourceFailure none = SourceFailure();
	return none;
}

const SourceWindows compositorWindows = {count, text, owner, failure};
