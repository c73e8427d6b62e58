#include "platform/compositors/window_list.h"

#include <string.h>

#include "platform/utf8_cut.h"
#include "platform/window_rooms.h"

std::vector<ListedWindow> listedWindows;

static const size_t keptBytes = 52;

std::string
keptTitle(const char *text, size_t length)
{
	const char *nul = static_cast<const char *>(memchr(text, '\0', length));
	if (nul != NULL)
		length = size_t(nul - text);
	return std::string(text, length < keptBytes ? length : keptBytes);
}

uint32_t
processIdFrom(double number)
{
	if (!(number >= 1 && number <= double(UINT32_MAX)) ||
	    number != double(uint32_t(number)))
		return 0;
	return uint32_t(number);
}

static HWND
handleAt(size_t position)
{
	if (position >= listedWindows.size())
		return NULL;
	return reinterpret_cast<HWND>(uintptr_t(position + 1));
}

static const ListedWindow &
windowAt(HWND window)
{
	return listedWindows[reinterpret_cast<uintptr_t>(window) - 1];
}

static HWND
topWindow()
{
	return handleAt(0);
}

static HWND
nextWindow(HWND window)
{
	return handleAt(reinterpret_cast<uintptr_t>(window));
}

static int
windowText(HWND window, LPSTR text, int maxCount)
{
	const std::string &title = windowAt(window).title;
	return copyTitle(title.data(), title.size(), text, maxCount);
}

static DWORD
windowOwner(HWND window, LPDWORD processId)
{
	uint32_t owner = windowAt(window).processId;
	if (owner == 0)
		return 0;
	if (processId != NULL)
		*processId = owner;
	return 1;
}

const WindowRoom listRoom = {topWindow, nextWindow, windowText, windowOwner};
