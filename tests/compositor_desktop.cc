#include "tests/compositor_desktop.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <thread>

static const std::string waylandFixturePath = WAYLAND_FIXTURE_PATH;
static const std::string nameHolderPath = NAME_HOLDER_PATH;
static const std::string gnomeExtensionPath = GNOME_EXTENSION_PATH;
static const std::string debianRootScript = DEBIAN_ROOT_SCRIPT;
static const std::string gnomeExtensionStages = GNOME_EXTENSION_STAGES;

static std::vector<Compositor *> started;
static std::vector<SessionBus> buses;
static std::vector<Running> helpers;

static void
stopCompositors()
{
	sessionUser = 0;
	sessionEnvironment.clear();
	for (Compositor *c : started) {
		stopProgram(&c->process);
		removeTree(c->runtimeFolder);
	}
	for (SessionBus &bus : buses)
		stopSessionBus(&bus);
	for (Running &helper : helpers)
		stopProgram(&helper);
}

static void
stopAtExit()
{
	static bool registered = atexit(stopCompositors) == 0;
	(void)registered;
}

// The user a compositor serves: not root, as no desktop's user is.
static uid_t
compositorsUser()
{
	struct passwd *nobody = getpwnam("nobody");
	if (nobody == NULL)
		abort();
	return nobody->pw_uid;
}

// A runtime folder, the user's alone.
static std::string
runtimeFolderOf(uid_t user, const char *name)
{
	std::string pattern = std::string("/tmp/winseek-") + name + "-XXXXXX";
	std::vector<char> folder(pattern.begin(), pattern.end());
	folder.push_back('\0');
	if (mkdtemp(folder.data()) == NULL || chown(folder.data(), user, user) != 0)
		abort();
	return folder.data();
}

SessionBus
startSessionBus(uid_t user)
{
	SessionBus bus;
	bus.runtimeFolder = runtimeFolderOf(user, "bus");
	std::vector<std::string> daemon = {"dbus-daemon", "--session", "--nofork",
	    "--print-address=1", "--address=unix:path=" + bus.runtimeFolder + "/bus"};
	bus.process = user == 0 ? startProgram("/usr/bin/dbus-daemon", daemon, "") :
	    startProgram("/usr/bin/setpriv", asUser(user, daemon, true), "");
	bus.address = waitForLine(bus.process, "unix:");
	if (bus.address.empty()) {
		fprintf(stderr, "dbus-daemon did not start\n");
		abort();
	}
	return bus;
}

void
stopSessionBus(SessionBus *bus)
{
	stopProgram(&bus->process);
	removeTree(bus->runtimeFolder);
}

const std::string &
desktopRoot()
{
	static const std::string root = getenv("WINSEEK_DESKTOP_ROOT") != NULL ?
	    getenv("WINSEEK_DESKTOP_ROOT") : "";
	return root;
}

bool
desktopHas(const std::string &program)
{
	return access((desktopRoot() + "/usr/bin/" + program).c_str(), X_OK) == 0;
}

// The command, a program on PATH and its arguments, as the compositors'
// system runs it: here, or in the root, which shares this machine's /tmp.
static std::vector<std::string>
inDesktop(std::vector<std::string> command)
{
	if (!desktopRoot().empty())
		command.insert(command.begin(), {"sh", debianRootScript, "run",
		    desktopRoot()});
	return command;
}

// The command as the compositor's user, in the compositors' system.
static std::vector<std::string>
inDesktopAs(uid_t user, const std::vector<std::string> &command)
{
	std::vector<std::string> argv = inDesktop(asUser(user, command));
	argv.insert(argv.begin(), "env");
	return argv;
}

static Running
startInDesktop(uid_t user, const std::vector<std::string> &command)
{
	return startProgram("/usr/bin/env", inDesktopAs(user, command), "");
}

static void
writeFile(const std::string &path, const std::string &text, mode_t mode)
{
	FILE *f = fopen(path.c_str(), "w");
	if (f == NULL || fputs(text.c_str(), f) < 0 || fclose(f) != 0) {
		perror(path.c_str());
		abort();
	}
	chmod(path.c_str(), mode);
}

// A process's name and its parent's pid, from /proc/pid/stat.
static bool
readStat(pid_t pid, std::string *name, pid_t *parent)
{
	char path[64], line[512] = "";
	snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
	FILE *f = fopen(path, "r");
	if (f == NULL)
		return false;
	if (fgets(line, sizeof line, f) == NULL)
		line[0] = '\0';
	fclose(f);
	std::string stat = line;
	size_t open = stat.find('('), close = stat.rfind(')');
	int up = 0;
	if (open == std::string::npos || close == std::string::npos ||
	    sscanf(stat.c_str() + close + 1, " %*c %d", &up) != 1)
		return false;
	*name = stat.substr(open + 1, close - open - 1);
	*parent = up;
	return true;
}

// pid, where its name is name, or else the first process below it, at any
// depth, whose name is; pid itself where there is none. Level by level,
// so that a process is found before its own children: one it has forked
// and not yet run another program in bears its name.
static pid_t
descendantNamed(pid_t pid, const std::string &name)
{
	std::string own;
	pid_t parent = 0;
	if (readStat(pid, &own, &parent) && own == name)
		return pid;
	std::vector<pid_t> below = {pid};
	for (size_t i = 0; i < below.size(); i++) {
		DIR *proc = opendir("/proc");
		while (struct dirent *e = proc != NULL ? readdir(proc) : NULL) {
			int child = atoi(e->d_name);
			std::string called;
			if (child <= 0 || !readStat(child, &called, &parent) ||
			    parent != below[i])
				continue;
			if (called == name) {
				closedir(proc);
				return child;
			}
			below.push_back(child);
		}
		if (proc != NULL)
			closedir(proc);
	}
	return pid;
}

// What a compositor starts once its XWayland takes clients, to say so.
static std::string
writeReadyScript(const std::string &folder)
{
	std::string script = folder + "/ready";
	writeFile(script, "#!/bin/sh\necho \"ready $WAYLAND_DISPLAY $DISPLAY "
	    "- $XAUTHORITY\"\n", 0755);
	return script;
}

// The compositor says "ready WAYLAND_DISPLAY DISPLAY SWAYSOCK|-
// [XAUTHORITY]" on its standard output once its XWayland takes clients.
// Its own process, program, is what was started or below it: a wrapper,
// a root's, or KWin's, runs it.
static Compositor *
awaitCompositor(Running process, uid_t user, const std::string &folder,
    const char *name, const char *program, double startWithin = 60)
{
	Compositor *c = new Compositor();
	stopAtExit();
	started.push_back(c);
	c->process = process;
	c->user = user;
	c->runtimeFolder = folder;
	std::string ready = waitForLine(process, "ready ", startWithin);
	if (ready.empty()) {
		fprintf(stderr, "%s did not start\n", name);
		abort();
	}
	// What the compositor and the programs it starts write from now on is
	// read and dropped: a pipe no one reads fills, and its writer then
	// waits for ever, as wayfire did in the middle of a walk.
	std::thread([output = dup(process.output)] {
		char chunk[4096];
		while (read(output, chunk, sizeof chunk) > 0)
			continue;
		close(output);
	}).detach();
	std::istringstream words(ready.substr(6));
	std::string xauthority;
	words >> c->waylandDisplay >> c->display >> c->swaySocket >> xauthority;
	if (c->swaySocket == "-")
		c->swaySocket.clear();
	c->pid = descendantNamed(process.pid, program);
	c->session = {"XDG_RUNTIME_DIR=" + folder,
	    "WAYLAND_DISPLAY=" + c->waylandDisplay, "XDG_SESSION_TYPE=wayland"};
	if (!c->swaySocket.empty())
		c->session.push_back("SWAYSOCK=" + c->swaySocket);
	if (!xauthority.empty())
		c->session.push_back("XAUTHORITY=" + xauthority);
	return c;
}

// A compositor is started by the test program itself, whatever session a
// test entered before: its bus, its copies and the root it runs in are
// the runner's to make.
static const Compositor *
startedOutsideASession(const std::function<Compositor *()> &start)
{
	std::vector<std::string> outer = sessionEnvironment;
	uid_t outerUser = sessionUser;
	sessionEnvironment.clear();
	sessionUser = 0;
	Compositor *c = start();
	sessionEnvironment = outer;
	sessionUser = outerUser;
	return c;
}

const Compositor &
sway()
{
	static const Compositor *c = startedOutsideASession([] {
		uid_t user = compositorsUser();
		std::string folder = runtimeFolderOf(user, "sway");
		// XWayland's socket folder, made as an X server run by root
		// makes it, in case none has run on this machine yet.
		mkdir("/tmp/.X11-unix", 01777);
		std::string config = folder + "/config";
		writeFile(config, "xwayland force\n"
		    "exec sh -c 'until xhost >/dev/null 2>&1; do sleep 0.1; done; "
		    "echo \"ready $WAYLAND_DISPLAY $DISPLAY $SWAYSOCK\"'\n",
		    0644);
		return awaitCompositor(startInDesktop(user, {"env", "-i",
		    "PATH=/usr/bin:/bin", "HOME=" + folder, "XDG_RUNTIME_DIR=" + folder,
		    "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
		    "WLR_LIBINPUT_NO_DEVICES=1", "sway", "-c", config}), user, folder,
		    "sway", "sway");
	});
	return *c;
}

const Compositor &
weston()
{
	static const Compositor *c = startedOutsideASession([] {
		uid_t user = compositorsUser();
		std::string folder = runtimeFolderOf(user, "weston");
		std::string script = writeReadyScript(folder);
		std::string config = folder + "/weston.ini";
		writeFile(config, "[core]\nxwayland=true\n[autolaunch]\npath=" +
		    script + "\n", 0644);
		Running process = startInDesktop(user, {"env", "-i",
		    "PATH=/usr/bin:/bin", "HOME=" + folder,
		    "XDG_RUNTIME_DIR=" + folder, "weston", "--config=" + config,
		    "--backend=headless-backend.so", "--socket=wayland-winseek"});
		return awaitCompositor(process, user, folder, "weston", "weston");
	});
	return *c;
}

const Compositor &
labwc()
{
	static const Compositor *c = startedOutsideASession([] {
		uid_t user = compositorsUser();
		std::string folder = runtimeFolderOf(user, "labwc");
		std::string script = writeReadyScript(folder);
		Running process = startInDesktop(user, {"env", "-i",
		    "PATH=/usr/bin:/bin", "HOME=" + folder,
		    "XDG_RUNTIME_DIR=" + folder, "WLR_BACKENDS=headless",
		    "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1", "labwc",
		    "-s", script});
		return awaitCompositor(process, user, folder, "labwc", "labwc");
	});
	return *c;
}

// wayfire with its ipc and ipc-rules plugins, which make the socket its
// session names in WAYFIRE_SOCKET; autostart says it is ready once its
// XWayland takes clients.
const Compositor &
wayfire()
{
	static const Compositor *c = startedOutsideASession([] {
		uid_t user = compositorsUser();
		std::string folder = runtimeFolderOf(user, "wayfire");
		mkdir("/tmp/.X11-unix", 01777);
		std::string config = folder + "/wayfire.ini";
		writeFile(config, "[core]\nplugins = ipc ipc-rules autostart\n"
		    "xwayland = true\n[workarounds]\ndiscard_command_output = false\n"
		    "[autostart]\nautostart_wf_shell = false\n"
		    "ready = sh -c 'until xhost >/dev/null 2>&1; do sleep 0.1; done; "
		    "echo \"ready $WAYLAND_DISPLAY $DISPLAY $WAYFIRE_SOCKET\"'\n", 0644);
		Compositor *started = awaitCompositor(startInDesktop(user, {"env", "-i",
		    "PATH=/usr/bin:/bin", "HOME=" + folder, "XDG_RUNTIME_DIR=" + folder,
		    "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
		    "WLR_LIBINPUT_NO_DEVICES=1", "wayfire", "-c", config}), user,
		    folder, "wayfire", "wayfire");
		// The ready line's third word is wayfire's socket.
		started->session.erase(std::remove(started->session.begin(),
		    started->session.end(), "SWAYSOCK=" + started->swaySocket),
		    started->session.end());
		started->session.push_back("WAYFIRE_SOCKET=" + started->swaySocket);
		started->wayfireSocket = started->swaySocket;
		started->swaySocket.clear();
		return started;
	});
	return *c;
}

// Hyprland on the machine's DRM device, as a session's user runs it: seatd
// hands it the device, as logind would. It sends what it starts to
// /dev/null, so the ready line goes through a file its wrapper prints.
// Under emulation, on a loaded machine, it may take minutes to start.
const Compositor &
hyprland()
{
	static const Compositor *c = startedOutsideASession([] {
		stopAtExit();
		uid_t user = compositorsUser();
		helpers.push_back(startProgram("/usr/bin/env", {"env",
		    "SEATD_VTBOUND=0", "seatd", "-g", "nogroup"}, ""));
		for (int tries = 0; tries < 600 &&
		    access("/run/seatd.sock", F_OK) != 0; tries++)
			usleep(50000);
		// A short folder, as /run/user/UID is: where the socket's path
		// is longer than an address holds, 0.56 binds it cut (as the
		// stand-ins' tests have it) and 0.57 makes no socket at all.
		std::string folder = runtimeFolderOf(user, "hypr");
		mkdir("/tmp/.X11-unix", 01777);
		std::string config = folder + "/hyprland.lua";
		writeFile(config, "hl.config({\n"
		    "  animations = { enabled = false },\n"
		    "  misc = { disable_hyprland_logo = true, "
		    "disable_splash_rendering = true },\n"
		    "  ecosystem = { no_update_news = true, no_donation_nag = true },\n"
		    "})\n"
		    "hl.on(\"hyprland.start\", function()\n"
		    "  hl.dispatch(hl.dsp.exec_cmd(\"until xhost >/dev/null 2>&1; "
		    "do sleep 0.1; done; echo ready $WAYLAND_DISPLAY $DISPLAY - "
		    ">" + folder + "/ready.partial && mv " + folder + "/ready.partial " +
		    folder + "/ready\"))\n"
		    "end)\n", 0644);
		// Stopped, the wrapper stops Hyprland too.
		std::string wrapper = "Hyprland --config \"$1\" & hyprland=$!; "
		    "trap 'kill $hyprland; wait $hyprland; exit' TERM; "
		    "until [ -f \"$2\" ]; do sleep 0.1; done; cat \"$2\"; wait";
		Compositor *h = awaitCompositor(startInDesktop(user, {"env", "-i",
		    "PATH=/usr/bin:/bin", "HOME=" + folder, "XDG_RUNTIME_DIR=" + folder,
		    "LIBSEAT_BACKEND=seatd", "AQ_DRM_DEVICES=/dev/dri/card0", "sh",
		    "-c", wrapper, "sh", config, folder + "/ready"}), user, folder,
		    "Hyprland", "Hyprland", 600);
		// Its instance's folder, the one in hypr/, names it.
		Finished signature = runProgram("/bin/ls", {"ls", folder + "/hypr"}, "");
		h->hyprlandSignature = signature.out.substr(0, signature.out.find('\n'));
		h->session.push_back("HYPRLAND_INSTANCE_SIGNATURE=" +
		    h->hyprlandSignature);
		return h;
	});
	return *c;
}

// KWin with a session bus of its own, as the user's: started directly,
// or, as startplasma starts it, through kwin_wayland_wrapper, which makes
// the Wayland and X sockets and XWayland's cookie, and runs KWin on them.
static Compositor *
startKWin(bool wrapped)
{
	stopAtExit();
	uid_t user = compositorsUser();
	buses.push_back(startSessionBus(user));
	const SessionBus &bus = buses.back();
	std::string folder = bus.runtimeFolder;
	// Debian's kwin_wayland carries a file capability that a container's
	// bounding set may lack; a copy carries none, as does the one in a
	// root. The wrapper finds it on the PATH.
	std::string path = "/usr/bin:/bin", program = "kwin_wayland";
	if (desktopRoot().empty()) {
		std::string tools = folder + "/bin";
		Finished copied = runProgram("/bin/sh", {"sh", "-c",
		    "mkdir \"$0\" && cp /usr/bin/kwin_wayland \"$0\"/", tools}, "");
		if (copied.status != 0)
			abort();
		path = tools + ":" + path;
		program = tools + "/kwin_wayland";
	}
	std::string script = writeReadyScript(folder);
	// KWin starts the programs named after its options once XWayland is
	// up, their output its own.
	std::vector<std::string> command = {"env", "-i", "PATH=" + path,
	    "HOME=" + folder, "XDG_RUNTIME_DIR=" + folder,
	    "DBUS_SESSION_BUS_ADDRESS=" + bus.address};
	if (wrapped)
		command.insert(command.end(), {"kwin_wayland_wrapper", "--virtual",
		    "--xwayland", script});
	else
		command.insert(command.end(), {program, "--virtual", "--xwayland",
		    "--socket", "wayland-winseek", script});
	Running process = startInDesktop(user, command);
	Compositor *k = awaitCompositor(process, user, folder, "KWin",
	    "kwin_wayland");
	k->session.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address);
	k->session.push_back("XDG_CURRENT_DESKTOP=KDE");
	return k;
}

const Compositor &
kwin()
{
	static const Compositor *c = startedOutsideASession([] {
		return startKWin(false);
	});
	return *c;
}

const Compositor &
kwinThroughItsWrapper()
{
	static const Compositor *c = startedOutsideASession([] {
		return startKWin(true);
	});
	return *c;
}

static std::string
readFile(const std::string &path)
{
	std::string text;
	FILE *f = fopen(path.c_str(), "r");
	char chunk[4096];
	for (size_t n; f != NULL && (n = fread(chunk, 1, sizeof chunk, f)) > 0;)
		text.append(chunk, n);
	if (f != NULL)
		fclose(f);
	return text;
}

// What GNOME Shell has written to its log once it says it has started:
// a shell rendering in software on a loaded machine may take minutes.
static std::string
awaitShellStart(const std::string &log)
{
	for (int tries = 0; tries < 3600; tries++) {
		std::string text = readFile(log);
		if (text.find("GNOME Shell started") != std::string::npos)
			return text;
		usleep(50000);
	}
	fprintf(stderr, "GNOME Shell did not start:\n%s\n", readFile(log).c_str());
	abort();
}

// The shell in its session's folder, with the buses given; settings live
// in its memory, so the extension is enabled through the shell itself.
static void
startShell(Compositor *g, const std::string &bus, const std::string &system)
{
	std::string folder = g->runtimeFolder;
	std::string log = folder + "/gnome-shell.log";
	unlink(log.c_str());
	std::vector<std::string> argv = {"sh", "-c", "exec \"$@\" >" + log + " 2>&1",
	    "sh"};
	for (const std::string &word : inDesktopAs(g->user, {"env", "-i",
	    "PATH=/usr/bin:/bin", "HOME=" + folder, "XDG_RUNTIME_DIR=" + folder,
	    "DBUS_SESSION_BUS_ADDRESS=" + bus,
	    "DBUS_SYSTEM_BUS_ADDRESS=" + system, "GSETTINGS_BACKEND=memory",
	    "gnome-shell", "--headless", "--wayland", "--virtual-monitor",
	    "1280x720", "--wayland-display", "wayland-winseek"}))
		argv.push_back(word);
	g->process = startProgram("/bin/sh", argv, "");
	g->pid = g->process.pid;
	std::string text = awaitShellStart(log);
	g->waylandDisplay = "wayland-winseek";
	const std::string said = "Using public X11 display ";
	size_t display = text.find(said);
	if (display == std::string::npos)
		abort();
	g->display = text.substr(display + said.size(),
	    text.find_first_of(", \n", display + said.size()) -
	    display - said.size());
	Finished auth = runProgram("/bin/sh", {"sh", "-c",
	    "ls -t \"$0\"/.mutter-Xwaylandauth.*", folder}, "");
	g->session = {"XDG_RUNTIME_DIR=" + folder, "HOME=" + folder,
	    "WAYLAND_DISPLAY=wayland-winseek", "XDG_SESSION_TYPE=wayland",
	    "XDG_CURRENT_DESKTOP=GNOME", "DBUS_SESSION_BUS_ADDRESS=" + bus,
	    "XAUTHORITY=" + auth.out.substr(0, auth.out.find('\n'))};
}

int
gnomeShellVersion()
{
	static int version = [] {
		std::vector<std::string> argv = inDesktop({"gnome-shell", "--version"});
		argv.insert(argv.begin(), "env");
		Finished f = runProgram("/usr/bin/env", argv, "");
		size_t at = f.out.find("GNOME Shell ");
		return at == std::string::npos ? 0 : atoi(f.out.c_str() + at + 12);
	}();
	return version;
}

// The build lays out each entry as its zip holds it, named for the
// shells its metadata lists (gnome-45-51), the one an install for this
// machine's GNOME puts in place apart. A shell newer than any lists takes
// the newest entry, which it then holds out of date.
static std::string
gnomeExtensionEntry()
{
	std::string chosen, newest;
	int newestLast = 0;
	DIR *stages = opendir(gnomeExtensionStages.c_str());
	while (struct dirent *e = stages != NULL ? readdir(stages) : NULL) {
		int first, last;
		if (sscanf(e->d_name, "gnome-%d-%d", &first, &last) != 2)
			continue;
		if (first <= gnomeShellVersion() && gnomeShellVersion() <= last)
			chosen = e->d_name;
		if (last > newestLast) {
			newestLast = last;
			newest = e->d_name;
		}
	}
	if (stages != NULL)
		closedir(stages);
	return chosen.empty() ? newest : chosen;
}

static std::string
gnomeExtensionFolder()
{
	if (desktopRoot().empty())
		return gnomeExtensionPath;
	return gnomeExtensionStages + "/" + gnomeExtensionEntry();
}

// A copy of a folder the compositor's user reaches, made once.
static std::string
reachableFolder(const std::string &folder)
{
	std::string copy = reachable("") + "extension";
	if (access(copy.c_str(), F_OK) != 0 && runProgram("/bin/sh", {"sh", "-c",
	    "cp -r \"$0\" \"$1\" && chmod -R a+rX \"$1\"", folder, copy},
	    "").status != 0)
		abort();
	return copy;
}

std::string
gnomeExtensionZip()
{
	return gnomeExtensionStages + "/winseek@winseek." + gnomeExtensionEntry() +
	    ".shell-extension.zip";
}

// A GNOME Shell session of the tests' own, with winseek's extension for
// the user: copied from the build, or, given a zip, installed from it as
// a user does, with gnome-extensions install. The shell finds extensions
// when it starts, so it is started after.
static Compositor *
startGnomeShell(const std::string &zip, bool outdated = false)
{
	stopAtExit();
	uid_t user = compositorsUser();
	buses.push_back(startSessionBus(user));
	const SessionBus &bus = buses.back();
	std::string folder = bus.runtimeFolder;
	std::string system = "unix:path=" + folder + "/system_bus";
	writeFile(folder + "/system.conf",
	    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
	    "Configuration 1.0//EN\"\n \"http://www.freedesktop.org/standards/"
	    "dbus/1.0/busconfig.dtd\">\n<busconfig>\n<type>system</type>\n"
	    "<listen>" + system + "</listen>\n<auth>EXTERNAL</auth>\n"
	    "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
	    "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
	    "</policy>\n</busconfig>\n", 0600);
	helpers.push_back(startProgram("/usr/bin/dbus-daemon", {"dbus-daemon",
	    "--config-file=" + folder + "/system.conf", "--nofork",
	    "--print-address=1"}, ""));
	if (waitForLine(helpers.back(), "unix:").empty())
		abort();
	std::vector<std::string> outer = sessionEnvironment;
	sessionEnvironment = {"DBUS_SYSTEM_BUS_ADDRESS=" + system};
	// GDM ships with the shell, and the shell locks the screen only
	// where GDM answers.
	for (std::vector<std::string> holder : {
	    std::vector<std::string>{"org.freedesktop.login1"},
	    {"--display-manager", std::to_string(gnomeShellVersion()) + ".0"}}) {
		holder.insert(holder.begin(), "name_holder");
		helpers.push_back(startProgram(nameHolderPath, holder, ""));
		if (waitForLine(helpers.back(), "holding").empty())
			abort();
	}
	sessionEnvironment = outer;

	Compositor *g = new Compositor();
	started.push_back(g);
	g->runtimeFolder = folder;
	g->user = user;
	std::string extensions = folder + "/.local/share/gnome-shell/extensions";
	Finished installed;
	if (zip.empty()) {
		// Out of date: the metadata lists only a shell long gone.
		installed = runProgram("/usr/bin/setpriv", asUser(user, {"sh", "-c",
		    "mkdir -p \"$0\" && cp -r \"$1\" \"$0\"/winseek@winseek && "
		    "{ [ \"$2\" = no ] || sed -i '/\"shell-version\"/,/]/"
		    "s/\"[0-9][0-9]*\"/\"40\"/' \"$0\"/winseek@winseek/metadata.json; }",
		    extensions, reachableFolder(gnomeExtensionFolder()),
		    outdated ? "yes" : "no"}), "");
	} else {
		// The root sees this machine's /tmp alone: the zip goes there
		// first.
		std::string copy = folder + "/" + zip.substr(zip.rfind('/') + 1);
		installed = runProgram("/bin/cp", {"cp", zip, copy}, "");
		chown(copy.c_str(), user, user);
		if (installed.status == 0)
			installed = runProgram("/usr/bin/env", inDesktopAs(user, {"env",
			    "-i", "PATH=/usr/bin:/bin", "HOME=" + folder,
			    "gnome-extensions", "install", "--force", copy}), "");
	}
	if (installed.status != 0) {
		fprintf(stderr, "the extension was not installed: %s%s\n",
		    installed.out.c_str(), installed.err.c_str());
		abort();
	}
	startShell(g, bus.address, system);
	return g;
}

const Compositor &
gnomeShell()
{
	static const Compositor *c = startedOutsideASession([] {
		return startGnomeShell("");
	});
	return *c;
}

const Compositor &
gnomeShellWithOutdatedExtension()
{
	static const Compositor *c = startedOutsideASession([] {
		return startGnomeShell("", true);
	});
	return *c;
}

const Compositor &
gnomeShellWithExtensionFromZip()
{
	static const Compositor *c = startedOutsideASession([] {
		return startGnomeShell(gnomeExtensionZip());
	});
	return *c;
}

void
enableGnomeExtension(const Compositor &shell, bool enabled)
{
	Finished f = runInSession(shell, {"gdbus", "call", "--session",
	    "--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell",
	    "--method", enabled ? "org.gnome.Shell.Extensions.EnableExtension" :
	    "org.gnome.Shell.Extensions.DisableExtension", "winseek@winseek"});
	EXPECT_EQ(f.out, "(true,)\n") << f.err;
	for (int tries = 0; tries < 200; tries++) {
		Finished owned = runInSession(shell, {"gdbus", "call",
		    "--session", "--dest", "org.freedesktop.DBus", "--object-path",
		    "/org/freedesktop/DBus", "--method",
		    "org.freedesktop.DBus.NameHasOwner", "org.winseek.Windows"});
		if (owned.out == (enabled ? "(true,)\n" : "(false,)\n"))
			return;
		usleep(50000);
	}
	ADD_FAILURE() << "the extension's name did not " << (enabled ? "come" : "go");
}

void
enterSession(const Compositor &compositor)
{
	sessionEnvironment = compositor.session;
	sessionUser = compositor.user;
}

Finished
runInSession(const Compositor &compositor, std::vector<std::string> command)
{
	std::vector<std::string> outer = sessionEnvironment;
	uid_t outerUser = sessionUser;
	enterSession(compositor);
	command.insert(command.begin(), "env");
	Finished f = runProgram("/usr/bin/env", command, compositor.display);
	sessionEnvironment = outer;
	sessionUser = outerUser;
	return f;
}

Running
startInSession(const Compositor &compositor,
    const std::vector<std::string> &command)
{
	std::vector<std::string> outer = sessionEnvironment;
	uid_t outerUser = sessionUser;
	// The user is taken inside the root, which only root may enter.
	sessionEnvironment = compositor.session;
	sessionEnvironment.push_back("HOME=" + compositor.runtimeFolder);
	sessionUser = 0;
	Running started = startProgram("/usr/bin/env",
	    inDesktopAs(compositor.user, command), compositor.display);
	stopWhenTheTestEnds(started);
	sessionEnvironment = outer;
	sessionUser = outerUser;
	return started;
}

WaylandWindows
putWaylandWindows(const Compositor &compositor,
    std::vector<std::string> arguments)
{
	std::vector<std::string> outer = sessionEnvironment;
	uid_t outerUser = sessionUser;
	enterSession(compositor);
	arguments.insert(arguments.begin(), "wayland_fixture");
	WaylandWindows w;
	w.fixture = startProgram(waylandFixturePath, arguments, "", true);
	stopWhenTheTestEnds(w.fixture);
	sessionEnvironment = outer;
	sessionUser = outerUser;
	std::string ready = waitForLine(w.fixture, "ready ", 60);
	EXPECT_FALSE(ready.empty()) << "the Wayland fixture did not put up its windows";
	w.pid = ready.size() > 6 ? ready.substr(6) : "?";
	return w;
}
