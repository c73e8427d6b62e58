#include "tests/process.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <unistd.h>

extern char **environ;

// Seconds on the monotonic clock, so a deadline does not move when the wall clock is set; only
// differences between two readings mean anything.
static double
now()
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return t.tv_sec + t.tv_nsec / 1e9;
}

// Read anew at each start: a change reaches programs started afterwards, not those already
// running.
std::vector<std::string> sessionEnvironment;
// Zero until a test sets it, which leaves programs running as the test's own user.
uid_t sessionUser;

// The session the tests run in, X11 or Wayland, is not the one under test.
static bool
describesSession(const char *entry)
{
	// The '=' belongs to each name, so that the prefix comparison matches whole names: DISPLAY=:0
	// is dropped, DISPLAY_X=1 would be kept.
	static const char *const names[] = {"DISPLAY=", "WAYLAND_DISPLAY=",
	    "XDG_SESSION_TYPE=", "XDG_CURRENT_DESKTOP=", "SWAYSOCK=",
	    "HYPRLAND_INSTANCE_SIGNATURE=", "NIRI_SOCKET=",
	    "DBUS_SESSION_BUS_ADDRESS="};
	for (const char *name : names) {
		if (strncmp(entry, name, strlen(name)) == 0)
			return true;
	}
	return false;
}

// Whether sessionEnvironment sets the variable of entry itself.
static bool
setForSession(const char *entry)
{
	for (const std::string &own : sessionEnvironment) {
		// The length compared includes the '=': for "A=1" it is 2, the bytes "A=". Each entry must
		// hold an '='; without one, npos + 1 wraps to 0 and every inherited variable would match.
		size_t name = own.find('=') + 1;
		if (strncmp(entry, own.c_str(), name) == 0)
			return true;
	}
	return false;
}

// Inherited values that the session replaces are left out rather than followed by a second entry,
// since programs differ in which of two equal names they read.
static std::vector<std::string>
environmentWith(const std::string &display)
{
	std::vector<std::string> env;
	for (char **e = environ; *e != NULL; e++) {
		if (!describesSession(*e) && !setForSession(*e))
			env.push_back(*e);
	}
	if (!display.empty())
		env.push_back("DISPLAY=" + display);
	env.insert(env.end(), sessionEnvironment.begin(), sessionEnvironment.end());
	return env;
}

// The NULL-ended array that exec wants. It points into the strings themselves, so they must
// outlive it and stay unchanged while it is used.
static std::vector<char *>
pointers(std::vector<std::string> &strings)
{
	std::vector<char *> p;
	for (std::string &s : strings)
		p.push_back(&s[0]);
	p.push_back(NULL);
	return p;
}

// Standard input, output and error of the child are pipes; the parent's
// ends are returned in parentEnds. Without an error pipe the child's
// standard error is discarded, so that its chatter can neither fill a pipe
// nor die on a closed one.
static pid_t
spawn(const std::string &path, std::vector<std::string> argv,
    const std::string &display, int parentEnds[3], bool errorPipe)
{
	int in[2], out[2], err[2];
	// Close-on-exec keeps these descriptors out of this child and of others started later; a child
	// holding the write end of its own input would never see it end. The copies dup2 makes at 0, 1
	// and 2 stay open.
	if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 ||
	    pipe2(err, O_CLOEXEC) != 0)
		abort();
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, in[0], 0);
	posix_spawn_file_actions_adddup2(&actions, out[1], 1);
	if (errorPipe)
		posix_spawn_file_actions_adddup2(&actions, err[1], 2);
	else
		posix_spawn_file_actions_addopen(&actions, 2, "/dev/null",
		    O_WRONLY, 0);

	std::vector<std::string> env = environmentWith(display);
	std::string program = path;
	if (sessionUser != 0 && path[0] == '/') {
		// setpriv runs the word after "--", so that must be a path the user can reach, not the
		// caller's short name: "winseek" becomes the full path of the program or of its copy.
		argv[0] = reachable(path);
		argv = asUser(sessionUser, argv);
		program = "/usr/bin/setpriv";
	}
	pid_t pid;
	// posix_spawn returns the error number instead of setting errno. The temporary pointer arrays
	// live until the call is over.
	int failed = posix_spawn(&pid, program.c_str(), &actions, NULL,
	    pointers(argv).data(), pointers(env).data());
	posix_spawn_file_actions_destroy(&actions);
	// The child has its own copies now. Were the parent to keep a write end, reading the output
	// would never come to an end of file.
	close(in[0]);
	close(out[1]);
	close(err[1]);
	if (failed != 0) {
		fprintf(stderr, "cannot start %s: %s\n", path.c_str(),
		    strerror(failed));
		abort();
	}
	parentEnds[0] = in[1];
	parentEnds[1] = out[0];
	parentEnds[2] = err[0];
	return pid;
}

// Without WUNTRACED, waitpid reports only exits and deaths by signal, so what is not an exit has a
// signal: SIGKILL, 9, gives 137.
static int
statusOf(int waitStatus)
{
	if (WIFEXITED(waitStatus))
		return WEXITSTATUS(waitStatus);
	return 128 + WTERMSIG(waitStatus);
}

Running
startProgram(const std::string &path, const std::vector<std::string> &argv,
    const std::string &display, bool keepErrors)
{
	int fds[3];
	pid_t pid = spawn(path, argv, display, fds, keepErrors);
	// The child writes its errors to /dev/null, so this pipe has no use; -1 tells the functions
	// that finish or stop the program to pass over it.
	if (!keepErrors) {
		close(fds[2]);
		fds[2] = -1;
	}
	return Running{pid, fds[0], fds[1], fds[2]};
}

// The test's own programs still running, by pid: a child not yet waited
// for, so that no other process can have its pid.
static std::vector<pid_t> testsPrograms;

static void
reaped(pid_t pid)
{
	testsPrograms.erase(std::remove(testsPrograms.begin(), testsPrograms.end(),
	    pid), testsPrograms.end());
}

namespace {

struct StopTheTestsPrograms : ::testing::EmptyTestEventListener {
	void OnTestEnd(const ::testing::TestInfo &) override
	{
		for (pid_t pid : testsPrograms) {
			kill(pid, SIGTERM);
			waitpid(pid, NULL, 0);
		}
		testsPrograms.clear();
	}
};

}

void
stopWhenTheTestEnds(const Running &program)
{
	static bool listening = false;
	if (!listening) {
		::testing::UnitTest::GetInstance()->listeners().Append(
		    new StopTheTestsPrograms);
		listening = true;
	}
	if (program.pid > 0)
		testsPrograms.push_back(program.pid);
}

Finished
finishProgram(Running *program, double timeoutSeconds)
{
	close(program->input);
	Finished result = {0, false, "", "", 0};
	std::string *sinks[2] = {&result.out, &result.err};
	double deadline = now() + timeoutSeconds;
	struct pollfd polls[2] = {{program->output, POLLIN, 0},
	    {program->errors, POLLIN, 0}};
	int open = program->errors >= 0 ? 2 : 1;
	while (open > 0) {
		int left = int((deadline - now()) * 1000);
		if (left <= 0) {
			result.timedOut = true;
			kill(program->pid, SIGKILL);
			break;
		}
		if (poll(polls, 2, left) < 0 && errno != EINTR)
			abort();
		for (int i = 0; i < 2; i++) {
			if (polls[i].fd < 0 || polls[i].revents == 0)
				continue;
			char buffer[65536];
			ssize_t n = read(polls[i].fd, buffer, sizeof buffer);
			if (n > 0) {
				sinks[i]->append(buffer, size_t(n));
			} else {
				close(polls[i].fd);
				polls[i].fd = -1;
				open--;
			}
		}
	}
	for (struct pollfd &p : polls) {
		if (p.fd >= 0)
			close(p.fd);
	}
	int waitStatus;
	struct rusage usage;
	memset(&usage, 0, sizeof usage);
	wait4(program->pid, &waitStatus, 0, &usage);
	reaped(program->pid);
	program->pid = -1;
	result.status = statusOf(waitStatus);
	result.peakKib = usage.ru_maxrss;
	return result;
}

Finished
runProgram(const std::string &path, const std::vector<std::string> &argv,
    const std::string &display, double timeoutSeconds)
{
	Running program = startProgram(path, argv, display, true);
	return finishProgram(&program, timeoutSeconds);
}

std::string
waitForLine(const Running &program, const std::string &prefix,
    double timeoutSeconds)
{
	std::string line;
	double deadline = now() + timeoutSeconds;
	for (;;) {
		struct pollfd p = {program.output, POLLIN, 0};
		int left = int((deadline - now()) * 1000);
		if (left <= 0 || poll(&p, 1, left) <= 0)
			return "";
		// One byte at a time, so that nothing after the line is consumed and a later reader gets
		// the rest.
		char c;
		if (read(program.output, &c, 1) != 1)
			return "";
		if (c != '\n') {
			line += c;
			continue;
		}
		// An empty prefix accepts the first line whatever it says. If that line is itself empty,
		// the caller cannot tell it from a timeout.
		if (line.compare(0, prefix.size(), prefix) == 0)
			return line;
		line.clear();
	}
}

void
stopProgram(Running *program, int signal)
{
	if (program->pid <= 0)
		return;
	close(program->input);
	close(program->output);
	if (program->errors >= 0)
		close(program->errors);
	// Programs that do not watch their input are asked to stop by signal;
	// those that do may already be gone.
	kill(program->pid, signal);
	int waitStatus;
	waitpid(program->pid, &waitStatus, 0);
	reaped(program->pid);
	program->pid = -1;
}

std::string
cutAt48(const std::string &utf8)
{
	size_t cut = std::min<size_t>(utf8.size(), 48);
	while (cut > 0 && cut < utf8.size() && (utf8[cut] & 0xc0) == 0x80)
		cut--;
	return utf8.substr(0, cut);
}

std::vector<std::string>
linesOf(const std::string &output)
{
	std::vector<std::string> lines;
	size_t start = 0;
	for (size_t end; (end = output.find('\n', start)) != std::string::npos;
	    start = end + 1)
		lines.push_back(output.substr(start, end - start + 1));
	// A last line without its end is kept as it is: "a\nb" gives "a\n" and "b", and empty output
	// gives no lines.
	if (start < output.size())
		lines.push_back(output.substr(start));
	return lines;
}

::testing::AssertionResult
wellFormed(const std::string &out, bool debug, const std::string &lineEnd)
{
	std::vector<std::string> lines = linesOf(out);
	for (size_t i = 0; i < lines.size(); i++) {
		const std::string &whole = lines[i];
		// The size check comes first because the subtraction is unsigned: a lone "\n" against
		// "\r\n" would wrap round.
		if (whole.size() < lineEnd.size() ||
		    whole.compare(whole.size() - lineEnd.size(), lineEnd.size(),
		    lineEnd) != 0)
			return ::testing::AssertionFailure() << "unterminated: " << out;
		std::string line = whole.substr(0, whole.size() - lineEnd.size());
		bool last = i + 1 == lines.size();
		// The 10 is the length of " not found". What precedes it is the text searched for, so no
		// pid is asked of this line.
		if (debug && last && line.size() >= 10 &&
		    line.compare(line.size() - 10, 10, " not found") == 0)
			continue;
		size_t at = line.compare(0, 3, "==>") == 0 ? 3 : 0;
		if (at == 3 && !last)
			return ::testing::AssertionFailure() << "match not last: " << out;
		// In "==>123 Title" at is 3 and digits is 6, leaving 12 - 6 - 1 = 5 bytes of title. An
		// empty title passes; a missing pid makes digits equal at.
		size_t digits = line.find_first_not_of("0123456789", at);
		if (digits == at || digits == std::string::npos ||
		    line[digits] != ' ' || line.size() - digits - 1 > 48)
			return ::testing::AssertionFailure() << "bad line: " << line;
	}
	return ::testing::AssertionSuccess();
}

int
walksToMake(int count)
{
	const char *asked = getenv("WINSEEK_WALKS");
	// The variable can only lower the count: for 300, "50" gives 50, while "1000", "0" or a word
	// gives 300.
	return asked != NULL && atoi(asked) > 0 && atoi(asked) < count ?
	    atoi(asked) : count;
}

void
expectSoundWalks(const std::vector<WalkUnderChurn> &runs,
    const std::function<Finished(const std::vector<std::string> &)> &run,
    const std::string &lineEnd, int walks,
    const std::function<bool(const std::string &)> &seenInPart)
{
	int failures = 0;
	walks = walksToMake(walks);
	for (int i = 0; i < walks && failures < 5; i++) {
		// The argument lists must not be empty: their number is the divisor.
		const WalkUnderChurn &r = runs[size_t(i) % runs.size()];
		Finished f = run(r.args);
		bool inPart = !f.err.empty() && seenInPart && seenInPart(f.err);
		bool search = std::find_if(r.args.begin(), r.args.end(),
		    [](const std::string &a) { return a == "-p" || a == "-g"; }) !=
		    r.args.end();
		// A miss in a partial view is not certain, so an expected 0 becomes 2 for -p and -g. A
		// plain listing keeps 0, and an expected hit keeps 1.
		int status = inPart && search && r.status == 0 ? 2 : r.status;
		bool good = !f.timedOut && (f.err.empty() || inPart) &&
		    (status < 0 ? f.status == 0 || f.status == 1 : f.status == status);
		EXPECT_TRUE(good) << "run " << i << ": status " << f.status
		    << (f.timedOut ? " (hung)" : "") << ", stderr: " << f.err
		    << ", stdout: " << f.out;
		EXPECT_TRUE(wellFormed(f.out, r.debug, lineEnd)) << "run " << i;
		// The status says what the last line says: found, or not.
		std::vector<std::string> lines = linesOf(f.out);
		bool matchLine = !lines.empty() && lines.back().compare(0, 3, "==>") == 0;
		// Every window the fixtures make has a title of its own.
		std::vector<std::string> sorted = lines;
		// Sorting brings equal lines together, where adjacent_find sees them. The copy leaves the
		// printed order in lines untouched.
		std::sort(sorted.begin(), sorted.end());
		auto twice = std::adjacent_find(sorted.begin(), sorted.end());
		// The message is built only on failure, so twice is not dereferenced when it is the end.
		EXPECT_TRUE(twice == sorted.end()) << "run " << i << " lists twice: "
		    << *twice << "in: " << f.out;
		good = good && twice == sorted.end();
		// Status 2 claims neither a hit nor a certain miss, so it is not held against the last
		// line.
		if (f.status == 0 || f.status == 1) {
			EXPECT_EQ(f.status == 1, matchLine) << "run " << i << ": " << f.out;
			if (r.debug && !matchLine) {
				EXPECT_NE(f.out.find(" not found" + lineEnd), std::string::npos)
				    << "run " << i << ": " << f.out;
			}
		}
		failures += !good;
	}
}

std::string
withPid(const std::string &text, const std::string &pid)
{
	std::string out;
	for (char c : text)
		out += c == '$' ? pid : std::string(1, c);
	return out;
}

// A user of a test's own has no account: where a program asks for one,
// as dbus-daemon does, nss_wrapper gives it one, from files of its own.
static std::vector<std::string>
withAccount(uid_t user)
{
	// A user with an account needs no wrapper: the empty list leaves the command as it was.
	if (getpwuid(user) != NULL)
		return {};
	std::string name = "u" + std::to_string(user);
	std::string passwd = reachable("") + "passwd-" + name;
	std::string group = reachable("") + "group-" + name;
	FILE *f = fopen(passwd.c_str(), "w");
	FILE *g = fopen(group.c_str(), "w");
	if (f == NULL || g == NULL)
		abort();
	fprintf(f, "%s:x:%u:%u:winseek test:/nonexistent:/bin/sh\n", name.c_str(),
	    unsigned(user), unsigned(user));
	fprintf(g, "%s:x:%u:\n", name.c_str(), unsigned(user));
	fclose(f);
	fclose(g);
	// The files are read by the other user, whom this process's umask might otherwise shut out.
	chmod(passwd.c_str(), 0644);
	chmod(group.c_str(), 0644);
	return {"env", "LD_PRELOAD=libnss_wrapper.so", "NSS_WRAPPER_PASSWD=" + passwd,
	    "NSS_WRAPPER_GROUP=" + group};
}

std::vector<std::string>
asUser(uid_t user, std::vector<std::string> command, bool account)
{
	if (account) {
		std::vector<std::string> given = withAccount(user);
		command.insert(command.begin(), given.begin(), given.end());
	}
	// Put in front last, so the whole reads setpriv ... -- env LD_PRELOAD=... command: the user is
	// switched first, and the wrapper is loaded only into the command.
	command.insert(command.begin(), {"setpriv", "--reuid=" + std::to_string(user),
	    "--regid=" + std::to_string(user), "--clear-groups", "--"});
	return command;
}

// Whether any user reaches the program where it is.
static bool
reachedByAll(const std::string &path)
{
	struct stat s;
	// Checks the program, then each folder above it: for "/a/b" that is "/a/b" and "/a". The
	// execute bit for others means running a file and passing through a folder.
	for (size_t at = path.size(); at != std::string::npos && at > 0;
	    at = path.rfind('/', at - 1)) {
		if (stat(path.substr(0, at).c_str(), &s) != 0 || (s.st_mode & S_IXOTH) == 0)
			return false;
	}
	return path[0] == '/';
}

// The copies are made and removed by this process itself: a program run
// from here while a session is entered runs as the session's user, who
// may not reach the tree the program is copied from.
static bool
copyFile(const std::string &from, const std::string &to)
{
	std::ifstream in(from, std::ios::binary);
	std::ofstream out(to, std::ios::binary);
	out << in.rdbuf();
	// Closed before the check, so that a failed last write shows in good(), and so that the copy
	// is not open for writing when it is run.
	out.close();
	return in.good() && out.good() && chmod(to.c_str(), 0755) == 0;
}

// As rm -rf: what cannot be removed is passed over.
static int
removeOne(const char *path, const struct stat *, int, struct FTW *)
{
	remove(path);
	// Any other value would end the walk at the first entry that stays.
	return 0;
}

void
removeTree(const std::string &folder)
{
	// FTW_DEPTH visits contents before their folder, which remove needs empty; FTW_PHYS keeps the
	// walk from following symbolic links out of the tree.
	nftw(folder.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}

void
removeAtExit(const std::string &folder)
{
	// Kept past the static destructors, for the exit handler.
	static std::vector<std::string> &folders = *new std::vector<std::string>();
	// One handler, registered with the first folder, serves those added later too. Exit handlers
	// run last registered first, so one registered after this still finds the folders.
	if (folders.empty())
		atexit([] {
			for (const std::string &f : folders)
				removeTree(f);
		});
	folders.push_back(folder);
}

std::string
reachable(const std::string &program)
{
	if (!program.empty() && reachedByAll(program))
		return program;
	// Kept past the static destructors, for the exit handlers that run
	// programs.
	static const std::string &folder = *[] {
		char name[] = "/tmp/winseek-programs-XXXXXX";
		// mkdtemp makes the folder for its owner alone; the chmod lets other users in.
		if (mkdtemp(name) == NULL || chmod(name, 0755) != 0)
			abort();
		removeAtExit(name);
		return new std::string(name);
	}();
	if (program.empty())
		return folder + "/";
	// Copies are told apart by file name only, so programs passed here need distinct names: a
	// second "/x/tool" after "/y/tool" would get the first one's copy.
	std::string copy = folder + "/" + program.substr(program.rfind('/') + 1);
	if (access(copy.c_str(), X_OK) != 0 && !copyFile(program, copy)) {
		fprintf(stderr, "cannot copy %s to %s\n", program.c_str(),
		    copy.c_str());
		abort();
	}
	return copy;
}

// Whether an X server holds the number, or one that died left it taken.
static bool
displayTaken(int n)
{
	struct stat s;
	return stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &s) == 0 ||
	    stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &s) == 0;
}

static XServer
startXvfb(uid_t user, const std::vector<std::string> &extraArguments)
{
	// Xvfb writes the display number it chose to the descriptor named by
	// -displayfd, which is the child's standard output here.
	std::vector<std::string> argv = {"Xvfb", "-displayfd", "1", "-screen",
	    "0", "1024x768x24", "-nolisten", "tcp", "-noreset"};
	argv.insert(argv.end(), extraArguments.begin(), extraArguments.end());
	bool numbered = false;
	for (const std::string &a : extraArguments)
		numbered = numbered || (!a.empty() && a[0] == ':');
	// A compositor's XWayland looks for its number among the first few
	// dozen (wlroots' among 0 to 32): the tests' own servers take theirs
	// above, where two started at once may reach for one number, and the
	// second then takes the next.
	int n = 100 + int(getpid() % 400);
	for (int tries = 0; tries < 100; tries++, n++) {
		std::vector<std::string> args = argv;
		if (!numbered) {
			while (displayTaken(n))
				n++;
			args.push_back(":" + std::to_string(n));
		}
		XServer server;
		server.process = user == 0 ? startProgram("/usr/bin/Xvfb", args, "") :
		    startProgram("/usr/bin/setpriv", asUser(user, args), "");
		std::string number = waitForLine(server.process, "");
		if (!number.empty()) {
			server.display = ":" + number;
			return server;
		}
		finishProgram(&server.process, 5);
		if (numbered)
			break;
	}
	fprintf(stderr, "Xvfb did not start\n");
	abort();
}

XServer
startXServer(const std::vector<std::string> &extraArguments)
{
	return startXvfb(0, extraArguments);
}

XServer
startXServerAs(uid_t user, const std::vector<std::string> &extraArguments)
{
	return startXvfb(user, extraArguments);
}

void
stopXServer(XServer *server)
{
	stopProgram(&server->process);
}

Running
startOpenbox(const std::string &display)
{
	// Openbox runs the startup command once it has taken charge of the
	// screen and adopted the windows already there; its output is ours.
	Running openbox = startProgram("/usr/bin/openbox",
	    {"openbox", "--startup", "echo openbox-ready"}, display);
	if (waitForLine(openbox, "openbox-ready").empty()) {
		fprintf(stderr, "openbox did not start\n");
		abort();
	}
	// Still running: the caller must end it with stopProgram.
	return openbox;
}
