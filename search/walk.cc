#include "search/walk.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "app/standard_output.h"
#include "platform/window_manager.h"
#include "search/title_rules.h"

// A read stores at most titleBytes and a terminator; the last byte is
// cleared after every read so the buffer always ends within its size.
static char titleBuffer[titleBytes + 2];
static const int titleReadCount = titleBytes + 1;
// Why a line could not be written, where one could not.
static int writeError;

// A title is written with each control character as '?', as ls -q
// writes a name to a terminal, less the tab, which breaks no line: so no
// title makes a line of its own, or reaches the terminal as an escape.
// A C0 control or DEL is one byte for one; where titles are UTF-8, a C1
// control (U+0080 to U+009F) is a character a terminal obeys too.
static const char *
shownTitle(const char *title, char *shown)
{
	bool utf8 = titlesInUtf8();
	char *out = shown;
	for (const unsigned char *p = (const unsigned char *)title; *p != '\0'; p++) {
		if ((*p < 0x20 && *p != '\t') || *p == 0x7f) {
			*out++ = '?';
		} else if (utf8 && *p == 0xc2 && p[1] >= 0x80 && p[1] <= 0x9f) {
			*out++ = '?';
			p++;
		} else {
			*out++ = char(*p);
		}
	}
	*out = '\0';
	return shown;
}

// The first failed write is what the run ends by.
static void
keepWriteError(int written)
{
	if (written < 0 && writeError == 0)
		writeError = errno;
}

static void
printWindow(FILE *out, const char *marker, DWORD processId)
{
	char shown[sizeof titleBuffer];
	const char *title;
	int written;

	title = shownTitle(titleBuffer, shown);
	written = fprintf(out, "%s%u %s\n", marker, (unsigned)processId, title);
	keepWriteError(written);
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
	// sought name, the caller's own, is what was not found.
	if (settings.debugMode) {
		char shown[sizeof titleBuffer];
		const char *name = settings.winName;
		int written;

		if (name == NULL)
			name = shownTitle(titleBuffer, shown);
		written = fprintf(out, "%s not found\n", name);
		keepWriteError(written);
	}
	// A search of part of the desktop cannot tell that the window is not
	// up: the platform has said why on standard error.
	if (settings.winName != NULL && seen == seenInPart)
		return 2;
	return 0;
}

void
walkWindows(const RunSettings &settings)
{
	int status = reportWindows(settings, stdout);
	exit(finishStandardOutput(status, writeError));
}
