#include "search/walk.h"

#include <stdlib.h>
#include <string.h>

#include "platform/window_manager.h"
#include "search/title_rules.h"

// A read stores at most 48 title bytes and a terminator; the last byte is
// cleared after every read so the buffer always ends within its size.
static char titleBuffer[50];
static const int titleReadCount = 49;

static void
printWindow(FILE *out, const char *marker, DWORD processId)
{
	fprintf(out, "%s%u %s\n", marker, (unsigned)processId, titleBuffer);
}

int
reportWindows(const RunSettings &settings, FILE *out)
{
	memset(titleBuffer, 0, sizeof titleBuffer);
	for (HWND window = GetTopWindow(NULL); window != NULL;
	    window = GetWindow(window, GW_HWNDNEXT)) {
		if (GetWindowTextA(window, titleBuffer, titleReadCount) == 0)
			continue;
		// A window gone since its title was read leaves the owner unset.
		DWORD processId = 0;
		GetWindowThreadProcessId(window, &processId);
		titleBuffer[sizeof titleBuffer - 1] = '\0';

		if (settings.winName == NULL) {
			printWindow(out, "", processId);
		} else if (titleMatches(settings.winName, titleBuffer,
		    settings.scanRule)) {
			printWindow(out, "==>", processId);
			return 1;
		} else if (settings.debugMode) {
			printWindow(out, "", processId);
		}
	}
	// The last title read names a window that exists; in a search the
	// sought name is what was not found.
	if (settings.debugMode)
		fprintf(out, "%s not found\n",
		    settings.winName != NULL ? settings.winName : titleBuffer);
	// A search of part of the desktop cannot tell that the window is not
	// up: the platform has said why on standard error.
	if (settings.winName != NULL && !desktopSeenWhole())
		return 2;
	return 0;
}

void
walkWindows(const RunSettings &settings)
{
	exit(reportWindows(settings, stdout));
}
