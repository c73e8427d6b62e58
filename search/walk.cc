#include "search/walk.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "platform/window_manager.h"
#include "search/title_rules.h"

// A read stores at most titleBytes and a terminator; the last byte is
// cleared after every read so the buffer always ends within its size.
static char titleBuffer[titleBytes + 2];
static const int titleReadCount = titleBytes + 1;
// Why a line could not be written, where one could not.
static int writeError;

static void
printWindow(FILE *out, const char *marker, DWORD processId)
{
	if (fprintf(out, "%s%u %s\n", marker, (unsigned)processId, titleBuffer) < 0 &&
	    writeError == 0)
		writeError = errno;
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
	// Where the source failed, the walk did not reach the end: there is
	// nothing to close, and no answer. The platform has said why.
	DesktopSeen seen = desktopSeen();
	if (seen == seenUntilFailure)
		return 2;
	// The last title read names a window that exists; in a search the
	// sought name is what was not found.
	if (settings.debugMode &&
	    fprintf(out, "%s not found\n",
	    settings.winName != NULL ? settings.winName : titleBuffer) < 0 &&
	    writeError == 0)
		writeError = errno;
	// A search of part of the desktop cannot tell that the window is not
	// up: the platform has said why on standard error.
	if (settings.winName != NULL && seen == seenInPart)
		return 2;
	return 0;
}

// Standard output is checked once, at the end, as cat checks it: lines
// that were not all written are no answer, whatever the walk found.
void
walkWindows(const RunSettings &settings)
{
	int status = reportWindows(settings, stdout);
	if (fflush(stdout) != 0 && writeError == 0)
		writeError = errno;
	if (writeError != 0 || ferror(stdout)) {
		fprintf(stderr, "winseek: standard output: %s\n",
		    writeError != 0 ? strerror(writeError) : "a write failed");
		status = 2;
	}
	exit(status);
}
