/*
 * Normalizes what readers take from a compositor's reply, and holds the finished list that is read
 * through compositorWindows. keepCompositorWindows replaces that list whole; count, text and owner
 * then serve it by position, which must be below count().
 */
#include "platform/compositors/window_list.h"

#include <math.h>
#include <string.h>

#include <unordered_set>

#include "platform/source_windows.h"
#include "platform/utf8_cut.h"

static std::vector<ListedWindow> kept;

static std::string
keptUpTo(const char *text, size_t length, size_t limit)
{
	const char *nul = static_cast<const char *>(memchr(text, '\0', length));
	if (nul != NULL)
		length = size_t(nul - text);
	return std::string(text, utf8Cut(text, length, limit));
}

std::string
keptTitle(const char *text, size_t length)
{
	return keptUpTo(text, length, keptTitleBytes);
}

std::string
keptClass(const char *text, size_t length)
{
	return keptUpTo(text, length, keptClassBytes);
}

bool
placeFrom(double x, double y, double width, double height, X11Traits *traits)
{
	// X keeps a place in 16 bits and a size in 16 bits more.
	if (!(x > -65536 && x < 65536 && y > -65536 && y < 65536 &&
	    width >= 0 && width < 65536 && height >= 0 && height < 65536))
		return false;
	traits->x = int32_t(lround(x));
	traits->y = int32_t(lround(y));
	traits->width = uint32_t(lround(width));
	traits->height = uint32_t(lround(height));
	return true;
}

uint32_t
processIdFrom(double number)
{
	// Written so that NaN fails too; the range is tested before the cast, which is undefined
	// beyond it. 2.5 casts to 2, differs, and gives 0.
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
	std::unordered_set<std::string> named;
	kept.clear();
	for (ListedWindow &w : windows) {
		// Windows without an id are all kept, since no id shows one to be a repeat.
		if (!w.id.empty() && !named.insert(w.id).second)
			continue;
		if (!isUtf8(w.title.data(), w.title.size())) {
			std::string repaired = repairedUtf8(w.title.data(), w.title.size());
			// Cut again: U+FFFD takes three bytes, so a title can outgrow the limit when a single
			// bad byte is replaced.
			w.title = keptTitle(repaired.data(), repaired.size());
		}
		kept.push_back(std::move(w));
	}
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
	// For an unknown owner *processId is left as it was.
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
