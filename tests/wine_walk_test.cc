// winseek.exe as Windows users run it: the cross-built program against
// real Win32 top-level windows, under Wine on a private Xvfb.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/process.h"

namespace {

const std::string wine = "/usr/bin/wine";
const std::string winseekExe = WINSEEK_EXE;
const std::string fixtureExe = WIN32_FIXTURE_EXE;
const std::string oracleExe = WIN32_ORACLE_EXE;

// A release may have no Wine at all (Debian testing, at times).
#define NEEDS_WINE() \
	if (access(wine.c_str(), X_OK) != 0) \
		GTEST_SKIP() << wine << " is not installed (package wine)"

// wineserver lies where each release's package puts it: on the PATH
// (Debian 12, 13), or beside Wine's libraries alone (sid's 10.0).
const std::string &
wineserver()
{
	static const std::string found = [] {
		const char *const places[] = {"/usr/bin/wineserver",
		    "/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver",
		    "/usr/lib/x86_64-linux-gnu/wine/wineserver"};
		for (const char *place : places) {
			if (access(place, X_OK) == 0)
				return std::string(place);
		}
		return std::string(places[0]);
	}();
	return found;
}

XServer server;

// Each process of the prefix, the test's own or started by Wine for it,
// and what it runs: `wineserver -k` ends those of a live server, and none
// whose server died under them. The Wine tests hold the prefix one at a
// time.
std::vector<std::pair<pid_t, std::string>>
thePrefixsProcesses()
{
	std::vector<std::pair<pid_t, std::string>> found;
	const std::string mark = std::string("WINEPREFIX=") + WINE_PREFIX;
	struct stat root;
	if (stat("/proc/self/root/", &root) != 0)
		return found;
	DIR *processes = opendir("/proc");
	if (processes == NULL)
		return found;
	for (struct dirent *e; (e = readdir(processes)) != NULL;) {
		pid_t pid = pid_t(atoi(e->d_name));
		struct stat theirs;
		std::string dir = std::string("/proc/") + e->d_name;
		if (pid <= 0 || pid == getpid() || stat((dir + "/root/").c_str(),
		    &theirs) != 0 || theirs.st_dev != root.st_dev ||
		    theirs.st_ino != root.st_ino)
			continue;
		FILE *f = fopen((dir + "/environ").c_str(), "r");
		if (f == NULL)
			continue;
		std::string entry;
		bool ours = false;
		for (int c; !ours && (c = fgetc(f)) != EOF;) {
			if (c != '\0') {
				entry += char(c);
				continue;
			}
			ours = entry == mark;
			entry.clear();
		}
		fclose(f);
		char program[4096];
		ssize_t n = readlink((dir + "/exe").c_str(), program, sizeof program - 1);
		if (ours)
			found.push_back({pid, std::string(program, size_t(n > 0 ? n : 0))});
	}
	closedir(processes);
	return found;
}

// Wine's own among them (the test's X server has the prefix too).
bool
runsWine(const std::string &program, const char *name = "wine")
{
	return program.compare(program.rfind('/') + 1, strlen(name), name) == 0;
}

void
endThePrefixsProcesses()
{
	for (const auto &p : thePrefixsProcesses()) {
		if (runsWine(p.second))
			kill(p.first, SIGKILL);
	}
}

void
stopWine()
{
	runProgram(wineserver(), {"wineserver", "-k"}, "");
	endThePrefixsProcesses();
	stopXServer(&server);
}

const std::string &
wineDisplay()
{
	static const std::string display = [] {
		setenv("WINEPREFIX", WINE_PREFIX, 1);
		// Errors only: a process that Wine itself fails to start then
		// says so on standard error.
		setenv("WINEDEBUG", "-all,err+all", 1);
		// No Mono or Gecko: there is nothing to fetch them from, and
		// nothing here needs them.
		setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
		runProgram(wineserver(), {"wineserver", "-k"}, "");
		server = startXServer();
		atexit(stopWine);
		return server.display;
	}();
	return display;
}

// Once in some thousands of starts Wine's loader finds the address it
// wants for the shared user data taken, and gives up with status 1 before
// the program has run at all.
bool
wineFailedToStart(const Finished &f)
{
	return f.status == 1 && f.out.empty() &&
	    f.err.find("wine: failed to map the shared user data") !=
	    std::string::npos;
}

Finished
runWinseek(const std::vector<std::string> &args)
{
	std::vector<std::string> argv = {"wine", winseekExe};
	argv.insert(argv.end(), args.begin(), args.end());
	Finished f = runProgram(wine, argv, wineDisplay(), 60);
	for (int again = 0; again < 2 && wineFailedToStart(f); again++)
		f = runProgram(wine, argv, wineDisplay(), 60);
	return f;
}

// Wine's own hidden windows ("Default IME" and the like) are real
// top-level windows of every process, the fixture's too, and stand where
// Wine puts them: only the fixture's own windows are compared.
std::string
fixtureLines(const std::string &output, const std::string &pid)
{
	std::string kept;
	std::vector<std::string> lines = linesOf(output);
	for (size_t i = 0; i < lines.size(); i++) {
		const std::string &line = lines[i];
		bool listed = line.compare(0, pid.size() + 1, pid + " ") == 0;
		bool matched = line.compare(0, pid.size() + 4, "==>" + pid + " ") == 0;
		bool closing = line.find(" not found\r\n") != std::string::npos &&
		    line.find(' ') == line.size() - 12;
		if ((listed && line != pid + " Default IME\r\n") || matched ||
		    (closing && i + 1 == lines.size()))
			kept += line;
	}
	return kept;
}

const std::string long60(60, 'L');

struct WineCase {
	std::vector<std::string> args;
	std::string output;	// the fixture's lines, $ for its process id
	int status;
	const char *reason;
};

const std::string listing = "$ Top\r\n$ " + long60.substr(0, 48) +
    "\r\n$ Report Viewer\r\n$ Bottom\r\n";

const WineCase wineCases[] = {
	{{}, listing, 0, "every titled window, top first, with its owner"},
	{{"-p", "Rep"}, "==>$ Report Viewer\r\n", 1, "prefix rule"},
	{{"-g", "port V"}, "==>$ Report Viewer\r\n", 1, "scan rule"},
	{{"-p", "port"}, "", 0, "the prefix rule wants the start"},
	{{"-g", "zzz"}, "", 0, "no match, no output"},
	{{"-d", "-g", "zzz"}, listing + "zzz not found\r\n", 0,
	    "debug lists the failures and closes with the name"},
	{{"-d", "-p", "Report"}, "$ Top\r\n$ " + long60.substr(0, 48) +
	    "\r\n==>$ Report Viewer\r\n", 1, "debug lists the windows above a match"},
	{{"-p", long60.substr(0, 48)}, "==>$ " + long60.substr(0, 48) + "\r\n", 1,
	    "titles are read as their first 48 bytes"},
	{{"-p", long60.substr(0, 49)}, "", 0, "so 49 bytes never pass"},
};

TEST(Wine, ListsAndSearchesRealWin32Windows)
{
	NEEDS_WINE();
	Running fixture = startProgram(wine, {"wine", fixtureExe, "Bottom", "",
	    "Report Viewer", long60, "Top"}, wineDisplay());
	std::string ready = waitForLine(fixture, "ready ", 60);
	ASSERT_FALSE(ready.empty()) << "the Win32 fixture did not start";
	std::string pid = ready.substr(6, ready.find_first_of("\r\n") - 6);

	for (const WineCase &c : wineCases) {
		SCOPED_TRACE(c.reason);
		Finished f = runWinseek(c.args);
		EXPECT_EQ(fixtureLines(f.out, pid), withPid(c.output, pid));
		EXPECT_EQ(f.status, c.status);
		// A match line is always the last line.
		if (c.status == 1) {
			EXPECT_EQ(f.out.substr(f.out.rfind("==>")),
			    withPid(c.output.substr(c.output.rfind("==>")), pid));
		}
	}
	stopProgram(&fixture);
}

// A title makes no line of its own and sends a terminal nothing: its
// control bytes are written as '?', one for one; the search still
// compares the title's own bytes.
TEST(Wine, TitlesNeverMakeALineOfTheirOwn)
{
	NEEDS_WINE();
	Running fixture = startProgram(wine, {"wine", fixtureExe,
	    "Editor\n4242 Forged window", "esc\x1b[31mred\x7f\ttab"},
	    wineDisplay());
	std::string ready = waitForLine(fixture, "ready ", 60);
	ASSERT_FALSE(ready.empty()) << "the Win32 fixture did not start";
	std::string pid = ready.substr(6, ready.find_first_of("\r\n") - 6);

	Finished listed = runWinseek({});
	EXPECT_EQ(fixtureLines(listed.out, pid), withPid("$ esc?[31mred?\ttab\r\n"
	    "$ Editor?4242 Forged window\r\n", pid));
	EXPECT_EQ(listed.status, 0);
	Finished found = runWinseek({"-p", "Editor\n4242"});
	EXPECT_EQ(fixtureLines(found.out, pid),
	    withPid("==>$ Editor?4242 Forged window\r\n", pid));
	EXPECT_EQ(found.status, 1);
	stopProgram(&fixture);
}

// A locale of the given name built where no other program looks, for
// Wine to take its ANSI code page from: "" where it cannot be built.
std::string
localeFolder(const std::string &name, const std::string &source,
    const std::string &charset)
{
	static std::string folder;
	if (folder.empty()) {
		char made[] = "/tmp/winseek-locales-XXXXXX";
		if (mkdtemp(made) == NULL)
			return "";
		folder = made;
		removeAtExit(folder);
	}
	Finished f = runProgram("/usr/bin/localedef", {"localedef", "-i", source,
	    "-f", charset, folder + "/" + name}, "");
	if (f.status > 1)
		return "";
	return folder;
}

// Under Japanese, Wine's code page is 932, Shift JIS: a title's 48th byte
// may be the first of a character's two. The title is cut before that
// character, and the search compares what is written.
TEST(Wine, ATitleIsNeverCutInsideAShiftJisCharacter)
{
	NEEDS_WINE();
	std::string locales = localeFolder("ja_JP.UTF-8", "ja_JP", "UTF-8");
	if (locales.empty())
		GTEST_SKIP() << "no ja_JP locale can be built here (localedef, and "
		    "the locales package's sources)";
	sessionEnvironment = {"LANG=ja_JP.UTF-8", "LC_ALL=", "LOCPATH=" + locales};
	// "A", then two bytes a character: byte 48 is the first of "su".
	std::string title = "A\xe3\x81\x93\xe3\x82\x8c\xe3\x81\xaf\xe6\x97\xa5"
	    "\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\xa1\xe3\x83\x8b\xe3\x83"
	    "\xa5\xe3\x83\xbc\xe3\x81\xae\xe3\x82\xbf\xe3\x82\xa4\xe3\x83\x88\xe3"
	    "\x83\xab\xe3\x81\xa7\xe3\x81\xa8\xe3\x81\xa6\xe3\x82\x82\xe9\x95\xb7"
	    "\xe3\x81\x84\xe3\x81\xa7\xe3\x81\x99";
	std::string shiftJis47 = "A\x82\xb1\x82\xea\x82\xcd\x93\xfa\x96\x7b\x8c"
	    "\xea\x82\xcc\x83\x81\x83\x6a\x83\x85\x81\x5b\x82\xcc\x83\x5e\x83\x43"
	    "\x83\x67\x83\x8b\x82\xc5\x82\xc6\x82\xc4\x82\xe0\x92\xb7\x82\xa2\x82"
	    "\xc5";
	Running fixture = startProgram(wine, {"wine", fixtureExe, title},
	    wineDisplay());
	std::string ready = waitForLine(fixture, "ready ", 60);
	sessionEnvironment.clear();
	ASSERT_FALSE(ready.empty()) << "the Win32 fixture did not start";
	std::string pid = ready.substr(6, ready.find_first_of("\r\n") - 6);
	const struct {
		std::vector<std::string> args;
		std::string output;
		int status;
		const char *reason;
	} rows[] = {
		{{}, pid + " " + shiftJis47 + "\r\n", 0, "47 bytes, the last character whole"},
		{{"-p", title.substr(0, 1 + 23 * 3)}, "==>" + pid + " " + shiftJis47 +
		    "\r\n", 1, "the prefix rule passes what is written"},
		{{"-p", title}, "", 0, "but not the character cut off"},
		{{"-g", title.substr(1 + 16 * 3, 4 * 3)}, "==>" + pid + " " +
		    shiftJis47 + "\r\n", 1, "the scan rule"},
	};
	sessionEnvironment = {"LANG=ja_JP.UTF-8", "LC_ALL=", "LOCPATH=" + locales};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.reason);
		Finished f = runWinseek(row.args);
		EXPECT_EQ(fixtureLines(f.out, pid), row.output);
		EXPECT_EQ(f.status, row.status);
	}
	sessionEnvironment.clear();
	stopProgram(&fixture);
}

// A titled top-level window as user32 and the process table tell it
// (tests/win32_oracle.cc), and its title as a line holds it: cut at 48
// bytes where a character ends.
struct OracleWindow {
	std::string pid, program;
	std::string title, utf8;		// in the ANSI code page, and in UTF-8
	std::vector<size_t> ends, utf8Ends;	// where each character ends
};

// How many characters of the title a line holds.
size_t
charactersKept(const OracleWindow &w)
{
	size_t kept = 0;
	while (kept < w.ends.size() && w.ends[kept] <= 48)
		kept++;
	return kept;
}

std::string
lineTitle(const OracleWindow &w)
{
	size_t kept = charactersKept(w);
	return w.title.substr(0, kept == 0 ? 0 : w.ends[kept - 1]);
}

// The same, in UTF-8, as a command line gives it to Wine.
std::string
lineTitleInUtf8(const OracleWindow &w)
{
	size_t kept = charactersKept(w);
	return w.utf8.substr(0, kept == 0 ? 0 : w.utf8Ends[kept - 1]);
}

std::string
fromHex(const std::string &hex)
{
	std::string bytes;
	for (size_t i = 0; i + 1 < hex.size(); i += 2)
		bytes += char(strtoul(hex.substr(i, 2).c_str(), NULL, 16));
	return bytes;
}

std::vector<size_t>
offsets(const std::string &list)
{
	std::vector<size_t> ends;
	for (size_t start = 0; start < list.size();) {
		size_t comma = list.find(',', start);
		ends.push_back(strtoul(list.substr(start, comma - start).c_str(), NULL, 10));
		if (comma == std::string::npos)
			break;
		start = comma + 1;
	}
	return ends;
}

std::vector<OracleWindow>
oracleWindows()
{
	Finished f = runProgram(wine, {"wine", oracleExe}, wineDisplay(), 60);
	std::vector<OracleWindow> found;
	for (std::string line : linesOf(f.out)) {
		line.erase(line.find_last_not_of("\r\n") + 1);
		OracleWindow w;
		std::vector<std::string> fields;
		for (size_t start = 0;;) {
			size_t tab = line.find('\t', start);
			fields.push_back(line.substr(start, tab - start));
			if (tab == std::string::npos)
				break;
			start = tab + 1;
		}
		if (fields.size() != 6)
			continue;
		w.pid = fields[0];
		w.program = fields[1];
		w.title = fromHex(fields[2]);
		w.ends = offsets(fields[3]);
		w.utf8 = fromHex(fields[4]);
		w.utf8Ends = offsets(fields[5]);
		found.push_back(w);
	}
	return found;
}

// The lines winseek would write for these windows, in their order.
std::string
linesFor(const std::vector<OracleWindow> &windows, const std::vector<std::string> &pids)
{
	std::string lines;
	for (const OracleWindow &w : windows) {
		if (std::find(pids.begin(), pids.end(), w.pid) != pids.end())
			lines += w.pid + " " + lineTitle(w) + "\r\n";
	}
	return lines;
}

std::string
linesOfPids(const std::string &output, const std::vector<std::string> &pids)
{
	std::string kept;
	for (const std::string &line : linesOf(output)) {
		std::string pid = line.substr(0, line.find(' '));
		if (std::find(pids.begin(), pids.end(), pid) != pids.end())
			kept += line;
	}
	return kept;
}

// The prefix's wineserver, watched so that the test sees it die. Wine
// 8's dies now and then of a segmentation fault in its own walk over
// every process's handles, which taskmgr's refresh asks for: with no
// winseek.exe running at all, and never without taskmgr (three minutes of
// programs starting and ending beside the others, on a loaded machine).
// The test pauses taskmgr's refresh once its window is up.
pid_t
prefixServer()
{
	for (const auto &p : thePrefixsProcesses()) {
		if (runsWine(p.second, "wineserver"))
			return p.first;
	}
	return 0;
}

bool
serverLives(pid_t server)
{
	char path[64];
	snprintf(path, sizeof path, "/proc/%d/stat", int(server));
	FILE *f = fopen(path, "r");
	if (server <= 0 || f == NULL)
		return false;
	char state = 'X';
	int read = fscanf(f, "%*d (%*[^)]) %c", &state);
	fclose(f);
	return read == 1 && state != 'Z' && state != 'X';
}

// What one pass over the programs saw: the desktop before the listing,
// the listing, and each search with the desktop read on either side.
struct ProgramSearch {
	std::string program, title, rule;
	Finished hit;
	std::string before, after;
};

struct ProgramsSeen {
	std::vector<std::string> pids;
	std::vector<OracleWindow> windows;
	Finished listed;
	std::vector<ProgramSearch> searches;
	bool serverDied;	// and so the pass saw a desktop that is gone
	bool diedUnderWinseek;	// while a winseek.exe ran, which may be its doing
};

// winseek.exe on the held server, marked where the server was alive as it
// started and is not once it ended.
Finished
runWinseekWatched(const std::vector<std::string> &args, pid_t server,
    ProgramsSeen *seen)
{
	if (!serverLives(server))
		return Finished{-1, false, "", "", 0};
	Finished f = runWinseek(args);
	if (!serverLives(server))
		seen->diedUnderWinseek = true;
	return f;
}

const std::string consoleTitle(63, 'C');
const std::vector<std::string> programNames = {"notepad.exe", "notepad.exe",
    "regedit.exe", "winemine.exe", "taskmgr.exe", "wordpad.exe",
    "winecfg.exe", "conhost.exe"};

ProgramsSeen
seeThePrograms(const std::vector<std::vector<std::string>> &programs)
{
	ProgramsSeen seen = {{}, {}, {}, {}, false, false};
	runProgram(wineserver(), {"wineserver", "-k"}, "");
	std::vector<Running> started;
	for (const std::vector<std::string> &p : programs) {
		std::vector<std::string> argv = {"wine"};
		argv.insert(argv.end(), p.begin(), p.end());
		started.push_back(startProgram(wine, argv, wineDisplay()));
	}
	// Each program's windows, once every one has a titled window of its
	// own beside Wine's hidden ones, and the desktop reads the same twice
	// running.
	std::vector<std::string> all = programNames;
	std::sort(all.begin(), all.end());
	pid_t server = 0;
	for (int tries = 0; tries < 120; tries++, usleep(500000)) {
		seen.windows = oracleWindows();
		if (server == 0)
			server = prefixServer();
		if (!serverLives(server))
			break;
		std::vector<std::string> programsSeen, pids;
		for (const OracleWindow &w : seen.windows) {
			if (w.title == "Default IME" || std::find(pids.begin(),
			    pids.end(), w.pid) != pids.end())
				continue;
			if (std::find(all.begin(), all.end(), w.program) != all.end()) {
				programsSeen.push_back(w.program);
				pids.push_back(w.pid);
			}
		}
		std::sort(programsSeen.begin(), programsSeen.end());
		bool settled = linesFor(seen.windows, pids) ==
		    linesFor(oracleWindows(), pids);
		seen.pids = pids;
		if (programsSeen == all && settled)
			break;
	}
	runProgram(wine, {"wine", oracleExe, "--pause-task-manager"}, wineDisplay(), 60);
	// The desktop read on either side of the walk: where it moved, the
	// walk is made again.
	for (int tries = 0; tries < 5 && seen.pids.size() == all.size(); tries++) {
		seen.windows = oracleWindows();
		seen.listed = runWinseekWatched({}, server, &seen);
		if (linesFor(seen.windows, seen.pids) ==
		    linesFor(oracleWindows(), seen.pids))
			break;
	}
	for (const OracleWindow &w : seen.windows) {
		std::string title = lineTitle(w);
		bool main = std::find(seen.pids.begin(), seen.pids.end(), w.pid) !=
		    seen.pids.end() && w.title != "Default IME";
		bool alone = true;
		for (const OracleWindow &other : seen.windows) {
			if (&other != &w && lineTitle(other).find(title) != std::string::npos)
				alone = false;
		}
		if (!main || !alone)
			continue;
		for (const char *rule : {"-p", "-g"}) {
			// A program may still be moving its windows: a search is
			// made again only where the desktop read on either side of
			// it differs.
			ProgramSearch search = {w.program, w.pid + " " + title, rule,
			    {}, "", ""};
			for (int tries = 0; tries < 5; tries++) {
				search.before = linesFor(oracleWindows(), seen.pids);
				search.hit = runWinseekWatched({rule, lineTitleInUtf8(w)},
				    server, &seen);
				search.after = linesFor(oracleWindows(), seen.pids);
				if (search.after == search.before)
					break;
			}
			seen.searches.push_back(search);
		}
	}
	seen.serverDied = !serverLives(server);
	for (Running &r : started)
		stopProgram(&r, SIGKILL);
	runProgram(wineserver(), {"wineserver", "-k"}, "");
	endThePrefixsProcesses();
	return seen;
}

// Wine's own programs, as people run them: two notepads (one with a file
// named in Latin-1's reach), regedit, winemine, taskmgr, wordpad, winecfg
// and a console with a title past the cut, in code page 1252 and in 932.
// Each is listed once, in EnumWindows' order, with the pid user32 gives
// (conhost's, for the console), its title cut as a line holds it; and
// each is found by -p and -g. Wine's titles are read from user32, never
// written here. A pass whose server died while no winseek.exe ran saw
// Wine fail, not winseek: that pass is made again, on a fresh server.
TEST(Wine, TheProgramsPeopleRun)
{
	NEEDS_WINE();
	std::string locales = localeFolder("ja_JP.UTF-8", "ja_JP", "UTF-8");
	const std::string file = std::string(WINE_PREFIX) + "/drive_c/Caf\xc3\xa9 menu.txt";
	FILE *f = fopen(file.c_str(), "w");
	ASSERT_NE(f, nullptr);
	fputs("soup\n", f);
	fclose(f);
	const std::vector<std::vector<std::string>> programs = {
		{"notepad"}, {"notepad", "C:\\Caf\xc3\xa9 menu.txt"}, {"regedit"},
		{"winemine"}, {"taskmgr"},
		{"C:\\Program Files\\Windows NT\\Accessories\\wordpad.exe"},
		{"winecfg"}, {"wineconsole", "cmd", "/k", "title", consoleTitle},
	};
	const struct {
		const char *codePage;
		bool japanese;
		std::vector<std::string> environment;
	} rows[] = {
		{"1252", false, {"LANG=C.UTF-8", "LC_ALL="}},
		{"932", true, {"LANG=ja_JP.UTF-8", "LC_ALL=", "LOCPATH=" + locales}},
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(std::string("code page ") + row.codePage);
		if (row.japanese && locales.empty())
			continue;
		sessionEnvironment = row.environment;
		ProgramsSeen seen = seeThePrograms(programs);
		for (int again = 0; again < 2 && seen.serverDied &&
		    !seen.diedUnderWinseek; again++) {
			printf("the wineserver died while no winseek.exe ran: the "
			    "pass is made again\n");
			seen = seeThePrograms(programs);
		}
		sessionEnvironment.clear();
		EXPECT_FALSE(seen.diedUnderWinseek) << "the wineserver died while "
		    "winseek.exe ran";
		ASSERT_FALSE(seen.serverDied) << "the wineserver died in three passes";
		ASSERT_EQ(seen.pids.size(), programNames.size()) <<
		    "not every program put up a window";
		EXPECT_EQ(seen.listed.status, 0);
		EXPECT_EQ(linesOfPids(seen.listed.out, seen.pids),
		    linesFor(seen.windows, seen.pids));
		std::vector<std::string> searched;
		for (const ProgramSearch &s : seen.searches) {
			SCOPED_TRACE(s.program + " " + s.rule + ": " + s.title);
			EXPECT_EQ(s.hit.status, 1) << "stderr: " << s.hit.err <<
			    "\nthe desktop before:\n" << s.before << "after:\n" << s.after;
			EXPECT_EQ(s.hit.out, "==>" + s.title + "\r\n");
			searched.push_back(s.program);
		}
		// Every program's own window, each found by both rules; the
		// console's with conhost's pid and its title cut.
		std::vector<std::string> twice;
		for (const std::string &name : programNames) {
			twice.push_back(name);
			twice.push_back(name);
		}
		std::sort(searched.begin(), searched.end());
		std::sort(twice.begin(), twice.end());
		EXPECT_EQ(searched, twice);
		bool console = false;
		for (const ProgramSearch &s : seen.searches) {
			if (s.program == "conhost.exe" && s.title.substr(s.title.find(' ') + 1) ==
			    consoleTitle.substr(0, 48))
				console = true;
		}
		EXPECT_TRUE(console) << linesFor(seen.windows, seen.pids);
	}
	unlink(file.c_str());
	if (locales.empty())
		GTEST_SKIP() << "code page 932: no ja_JP locale can be built here "
		    "(localedef, and the locales package's sources)";
}

// Windows keep moving down past those a walk has yet to read, to just
// above one that stays below them all.
TEST(Wine, WindowsRestackedUnderAWalkAreListedOnceEach)
{
	NEEDS_WINE();
	Running fixture = startProgram(wine, {"wine", fixtureExe, "--restack",
	    "Stable Below"}, wineDisplay());
	std::string ready = waitForLine(fixture, "ready ", 60);
	ASSERT_FALSE(ready.empty()) << "the Win32 fixture did not start";
	std::string pid = ready.substr(6, ready.find_first_of("\r\n") - 6);
	std::vector<std::string> restacked;
	for (int n = 0; n < 20; n++)
		restacked.push_back(pid + " Restack " + std::to_string(n) + "\r\n");
	std::sort(restacked.begin(), restacked.end());

	int bad = 0, walks = walksToMake(200);
	for (int i = 0; i < walks && bad < 5; i++) {
		Finished f = runWinseek({"-d", "-p", "Stable Below"});
		std::vector<std::string> lines = linesOf(fixtureLines(f.out, pid));
		bool found = f.status == 1 && !lines.empty() &&
		    lines.back() == "==>" + pid + " Stable Below\r\n";
		if (found)
			lines.pop_back();
		std::sort(lines.begin(), lines.end());
		EXPECT_TRUE(found) << "walk " << i << ": status " << f.status
		    << ", stdout: " << f.out << ", stderr: " << f.err;
		EXPECT_EQ(lines, restacked) << "walk " << i << ": " << f.out;
		bad += !found || lines != restacked;
	}
	stopProgram(&fixture);
}

TEST(Wine, UsageWithTheProgramNameAsInvoked)
{
	NEEDS_WINE();
	Finished f = runWinseek({"-x"});
	EXPECT_EQ(f.status, 0);
	std::string first = f.out.substr(0, f.out.find('\n') + 1);
	EXPECT_EQ(first.substr(0, 6), "usage:");
	EXPECT_NE(first.find("winseek.exe [-d] [-p|g winName]\r\n"), std::string::npos);
	EXPECT_EQ(f.out.substr(first.size()),
	    "-p to looking for a specified window Name\r\n"
	    "-g to looking for a window Name matching with winName\r\n"
	    "-d for debug mode\r\n");
}

}

TEST(Wine, WindowsComingAndGoingNeverBreakAWalk)
{
	NEEDS_WINE();
	Running stable = startProgram(wine, {"wine", fixtureExe, "Stable Window"},
	    wineDisplay());
	ASSERT_FALSE(waitForLine(stable, "ready ", 60).empty());
	Running churning = startProgram(wine, {"wine", fixtureExe, "--churn"},
	    wineDisplay());
	ASSERT_FALSE(waitForLine(churning, "ready ", 60).empty());
	const std::vector<WalkUnderChurn> runs = {
		{{}, false, 0},
		{{"-d", "-p", "Stable"}, true, 1},
		{{"-g", "urn 1"}, false, -1},
		{{"-d", "-g", "zzz"}, true, 0},
	};
	expectSoundWalks(runs, runWinseek, "\r\n");
	stopProgram(&churning);
	stopProgram(&stable);
}
