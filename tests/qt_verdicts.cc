// Asks a Qt itself, where one is installed, what it counts as a space and
// as printable (QChar::isSpace, QChar::isPrint), for every code point, and
// compares that with the table KWin's caption rule is read from: the
// table is right exactly where that Qt agrees with it.
//
//   qt_verdicts
//
// Exits 0 where every verdict agrees, 1 with the first few that do not,
// and 77 where no Qt 6 can be loaded, or where it follows another version
// of Unicode than the table (TABLE_UNICODE): a later Qt runs a KWin that
// names its X11 windows, whose captions are then never paired. Qt is
// loaded by name, so that this program, built here, runs in a root of a
// newer release with its Qt.
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "platform/x11/kwin_caption.h"

int
main()
{
	void *qt = dlopen("libQt6Core.so.6", RTLD_NOW);
	if (qt == NULL) {
		printf("no Qt 6 to ask: %s\n", dlerror());
		return 77;
	}
	// QChar's static members, by their mangled names: bool f(char32_t).
	typedef bool (*Verdict)(char32_t);
	typedef const char *(*Version)();
	Verdict isPrint = reinterpret_cast<Verdict>(dlsym(qt, "_ZN5QChar7isPrintEDi"));
	Verdict isSpace = reinterpret_cast<Verdict>(
	    dlsym(qt, "_ZN5QChar14isSpace_helperEDi"));
	Version version = reinterpret_cast<Version>(dlsym(qt, "qVersion"));
	typedef int (*UnicodeVersion)();
	UnicodeVersion unicode = reinterpret_cast<UnicodeVersion>(
	    dlsym(qt, "_ZN5QChar21currentUnicodeVersionEv"));
	if (isPrint == NULL || isSpace == NULL || version == NULL || unicode == NULL) {
		printf("Qt 6 lacks QChar::isPrint, isSpace_helper or "
		    "currentUnicodeVersion\n");
		return 1;
	}
	// QChar::UnicodeVersion counts every version from 1.1 on.
	const struct {
		int value;
		const char *name;
	} versions[] = {{25, "15.0.0"}, {26, "15.1.0"}, {27, "16.0.0"},
	    {28, "17.0.0"}};
	const char *follows = "another";
	for (const auto &v : versions) {
		if (v.value == unicode())
			follows = v.name;
	}
	if (std::string(follows) != TABLE_UNICODE) {
		printf("Qt %s follows Unicode %s, the table %s's: nothing to "
		    "compare\n", version(), follows, TABLE_UNICODE);
		return 77;
	}
	int wrong = 0;
	for (uint32_t c = 0; c < 0x110000; c++) {
		// isSpace_helper answers for all but Latin-1, which isSpace
		// itself answers inline: tab to carriage return, space, NEL, NBSP.
		bool space = c < 0x100 ? (c >= 0x09 && c <= 0x0d) || c == 0x20 ||
		    c == 0x85 || c == 0xa0 : isSpace(c);
		bool printable = isPrint(c);
		bool spaceHere = isQtSpace(c);
		bool printableHere = isQtPrintable(c);
		if (space == spaceHere && printable == printableHere)
			continue;
		if (wrong++ < 10)
			printf("U+%04X: Qt %s says %s%s, the table %s%s\n", unsigned(c),
			    version(), space ? "space, " : "", printable ? "printable" :
			    "not printable", spaceHere ? "space, " : "", printableHere ?
			    "printable" : "not printable");
	}
	printf("Qt %s: %d code points where it and the table differ\n", version(),
	    wrong);
	return wrong == 0 ? 0 : 1;
}
