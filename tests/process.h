// Starting the programs under test, and the X servers and window managers
// they run against, from the integration tests.
#ifndef WINSEEK_TESTS_PROCESS_H
#define WINSEEK_TESTS_PROCESS_H

#include <signal.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

struct Finished {
	int status;	// exit status, or 128 + signal
	bool timedOut;
	std::string out;
	std::string err;
	long peakKib;	// the most memory it held, as the kernel counts it
};

// The session programs are started in: none of the tests' own session's
// signals (DISPLAY, WAYLAND_DISPLAY, SWAYSOCK, the session bus ...), but
// these, NAME=VALUE, which also stand in for any inherited value.
extern std::vector<std::string> sessionEnvironment;
// The user they run as, where it is not 0: the user a compositor serves.
extern uid_t sessionUser;

// Runs argv (argv[0] may differ from path) with DISPLAY set to display,
// or unset when display is empty, and collects its output.
Finished runProgram(const std::string &path,
    const std::vector<std::string> &argv, const std::string &display,
    double timeoutSeconds = 20);

struct Running {
	pid_t pid;
	int input;	// its standard input; closing it asks it to stop
	int output;	// its standard output
	int errors;	// its standard error, or -1 where that is discarded
};

Running startProgram(const std::string &path,
    const std::vector<std::string> &argv, const std::string &display,
    bool keepErrors = false);

// Closes the program's input, collects its output until it exits, and
// kills it if it has not by the timeout.
Finished finishProgram(Running *program, double timeoutSeconds = 20);

// Reads the started program's output up to the first line that begins
// with prefix, and returns that line. Empty on end of file or timeout.
std::string waitForLine(const Running &program, const std::string &prefix,
    double timeoutSeconds = 20);

// Asks the program to stop with signal, and waits until it has.
void stopProgram(Running *program, int signal = SIGTERM);

// A program the test itself puts up (its windows, a listener), stopped
// when the test ends, however it ends (an ASSERT_ that fails returns
// early), where the test has not stopped it already. Programs that serve
// every test (a compositor, a shared X server) are not the test's.
void stopWhenTheTestEnds(const Running &program);

// A UTF-8 title as a line lists it: cut at 48 bytes, where a character
// ends.
std::string cutAt48(const std::string &utf8);
// The lines of a program's output, each with its line end.
std::vector<std::string> linesOf(const std::string &output);

// Whether every line of out is a list, match or closing line: a decimal
// pid, one space, at most 48 bytes of title; a match line only last; a
// closing line only last and only in debug mode. Lines end in lineEnd.
::testing::AssertionResult wellFormed(const std::string &out, bool debug,
    const std::string &lineEnd);

struct WalkUnderChurn {
	std::vector<std::string> args;
	bool debug;
	int status;	// -1: either 0 or 1
};

// Runs winseek walks times through run, taking the argument lists in turn,
// while windows come and go: each run must end by itself with the status
// given, write nothing to standard error, write only well-formed lines,
// never the same line twice, and end with a match line exactly when the
// status says found. Stops early after five bad runs. Where seenInPart
// takes a run's standard error for the one line of a view seen in part,
// that run may write it, and a search of it that misses ends with 2.
void expectSoundWalks(const std::vector<WalkUnderChurn> &runs,
    const std::function<Finished(const std::vector<std::string> &)> &run,
    const std::string &lineEnd, int walks = 500,
    const std::function<bool(const std::string &)> &seenInPart = nullptr);

// The folder and all in it removed, by this process: now, or when the
// test program exits.
void removeTree(const std::string &folder);
void removeAtExit(const std::string &folder);

// How many walks a test that repeats one makes: its own count, or fewer
// where WINSEEK_WALKS says so, as for the brief runs and the sanitized
// build, whose walks are several times slower.
int walksToMake(int count);

// Expected output is written with $ standing for a process id.
std::string withPid(const std::string &text, const std::string &pid);

// An Xvfb on a display number it picks itself, never the user's own.
// extraArguments go to Xvfb, such as "-extension" "X-Resource".
struct XServer {
	Running process;
	std::string display;
};

XServer startXServer(const std::vector<std::string> &extraArguments = {});
void stopXServer(XServer *server);

// The command, a program's path or name and its arguments, run as user
// (by setpriv, with no groups): argv for runProgram or startProgram with
// path "/usr/bin/setpriv". A program that asks for the user's account, as
// dbus-daemon does, is given one by nss_wrapper where the user has none.
std::vector<std::string> asUser(uid_t user, std::vector<std::string> command,
    bool account = false);

// A copy of a program where any user reaches it, made once: the build's
// folders may be the builder's alone, as a clone into mktemp -d is. Given
// "", that folder, ending in '/'.
std::string reachable(const std::string &program);

// An Xvfb of user's own, as one a user starts outside a log-in.
XServer startXServerAs(uid_t user,
    const std::vector<std::string> &extraArguments = {});

// Starts openbox, a reparenting window manager, on display and waits
// until it has taken charge of the screen.
Running startOpenbox(const std::string &display);


#endif
