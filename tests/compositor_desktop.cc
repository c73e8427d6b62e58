#include "tests/compositor_desktop.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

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
	for (Compositor *c : started) {
		stopProgram(&c->process);
		runProgram("/bin/rm", {"rm", "-rf", c->runtimeFolder}, "");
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

SessionBus
startSessionBus()
{
	char folder[] = "/tmp/winseek-bus-XXXXXX";
	if (mkdtemp(folder) == NULL)
		abort();
	SessionBus bus;
	bus.runtimeFolder = folder;
	bus.process = startProgram("/usr/bin/dbus-daemon", {"dbus-daemon",
	    "--session", "--nofork", "--print-address=1",
	    "--address=unix:path=" + std::string(folder) + "/bus"}, "");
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
	runProgram("/bin/rm", {"rm", "-rf", bus->runtimeFolder}, "");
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

static Running
startInDesktop(const std::vector<std::string> &command)
{
	std::vector<std::string> argv = inDesktop(command);
	argv.insert(argv.begin(), "env");
	return startProgram("/usr/bin/env", argv, "");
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

// What a compositor starts once its XWayland takes clients, to say so.
static std::string
writeReadyScript(const std::string &folder)
{
	std::string script = folder + "/ready";
	writeFile(script, "#!/bin/sh\necho \"ready $WAYLAND_DISPLAY $DISPLAY\"\n",
	    0700);
	return script;
}

// The compositor says "ready WAYLAND_DISPLAY DISPLAY [SWAYSOCK]" on its
// standard output once its XWayland takes clients.
static Compositor *
awaitCompositor(Running process, const std::string &folder, const char *name)
{
	Compositor *c = new Compositor();
	stopAtExit();
	started.push_back(c);
	c->process = process;
	c->runtimeFolder = folder;
	std::string ready = waitForLine(process, "ready ", 60);
	if (ready.empty()) {
		fprintf(stderr, "%s did not start\n", name);
		abort();
	}
	std::istringstream words(ready.substr(6));
	words >> c->waylandDisplay >> c->display >> c->swaySocket;
	c->session = {"XDG_RUNTIME_DIR=" + folder,
	    "WAYLAND_DISPLAY=" + c->waylandDisplay, "XDG_SESSION_TYPE=wayland"};
	if (!c->swaySocket.empty())
		c->session.push_back("SWAYSOCK=" + c->swaySocket);
	return c;
}

const Compositor &
sway()
{
	static const Compositor *c = [] {
		// sway refuses to run as root: then it runs as nobody, and lets
		// root's clients onto its XWayland.
		std::vector<std::string> argv;
		std::string admitRoot = "true";
		char folder[] = "/tmp/winseek-sway-XXXXXX";
		if (mkdtemp(folder) == NULL)
			abort();
		if (getuid() == 0) {
			struct passwd *nobody = getpwnam("nobody");
			if (nobody == NULL || chown(folder, nobody->pw_uid,
			    nobody->pw_gid) != 0)
				abort();
			argv = {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
			    "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups",
			    "env"};
			admitRoot = "xhost +si:localuser:root";
		}
		// XWayland's socket folder, made as an X server run by root
		// makes it, in case none has run on this machine yet.
		mkdir("/tmp/.X11-unix", 01777);
		std::string config = std::string(folder) + "/config";
		writeFile(config, "xwayland force\n"
		    "exec sh -c 'until " + admitRoot + " >/dev/null 2>&1; "
		    "do sleep 0.1; done; "
		    "echo \"ready $WAYLAND_DISPLAY $DISPLAY $SWAYSOCK\"'\n", 0644);
		std::vector<std::string> session = {"-i",
		    "PATH=/usr/bin:/bin", std::string("HOME=") + folder,
		    std::string("XDG_RUNTIME_DIR=") + folder, "WLR_BACKENDS=headless",
		    "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
		    "sway", "-c", config};
		if (argv.empty())
			argv = {"env"};
		argv.insert(argv.end(), session.begin(), session.end());
		return awaitCompositor(startInDesktop(argv), folder, "sway");
	}();
	return *c;
}

const Compositor &
weston()
{
	static const Compositor *c = [] {
		char folder[] = "/tmp/winseek-weston-XXXXXX";
		if (mkdtemp(folder) == NULL)
			abort();
		std::string script = writeReadyScript(folder);
		std::string config = std::string(folder) + "/weston.ini";
		writeFile(config, "[core]\nxwayland=true\n[autolaunch]\npath=" +
		    script + "\n", 0600);
		Running process = startInDesktop({"env", "-i", "PATH=/usr/bin:/bin",
		    std::string("HOME=") + folder,
		    std::string("XDG_RUNTIME_DIR=") + folder, "weston",
		    "--config=" + config, "--backend=headless-backend.so",
		    "--socket=wayland-winseek"});
		return awaitCompositor(process, folder, "weston");
	}();
	return *c;
}

const Compositor &
labwc()
{
	static const Compositor *c = [] {
		char folder[] = "/tmp/winseek-labwc-XXXXXX";
		if (mkdtemp(folder) == NULL)
			abort();
		std::string script = writeReadyScript(folder);
		Running process = startInDesktop({"env", "-i", "PATH=/usr/bin:/bin",
		    std::string("HOME=") + folder,
		    std::string("XDG_RUNTIME_DIR=") + folder, "WLR_BACKENDS=headless",
		    "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1", "labwc",
		    "-s", script});
		return awaitCompositor(process, folder, "labwc");
	}();
	return *c;
}

const Compositor &
kwin()
{
	static const Compositor *c = [] {
		stopAtExit();
		buses.push_back(startSessionBus());
		const SessionBus &bus = buses.back();
		std::string folder = bus.runtimeFolder;
		// Debian's kwin_wayland carries a file capability that a
		// container's bounding set may lack; a copy carries none, as
		// does the one in a root.
		std::string copy = "kwin_wayland";
		if (desktopRoot().empty()) {
			copy = folder + "/kwin_wayland";
			Finished copied = runProgram("/bin/cp", {"cp",
			    "/usr/bin/kwin_wayland", copy}, "");
			if (copied.status != 0)
				abort();
		}
		std::string script = writeReadyScript(folder);
		// KWin starts the programs named after its options once XWayland
		// is up, their output its own.
		Running process = startInDesktop({"env", "-i",
		    "PATH=/usr/bin:/bin", "HOME=" + folder, "XDG_RUNTIME_DIR=" + folder,
		    "DBUS_SESSION_BUS_ADDRESS=" + bus.address, copy, "--virtual",
		    "--xwayland", "--socket", "wayland-winseek", script});
		Compositor *k = awaitCompositor(process, folder, "KWin");
		k->session.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address);
		k->session.push_back("XDG_CURRENT_DESKTOP=KDE");
		return k;
	}();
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
	for (const std::string &word : inDesktop({"env", "-i",
	    "PATH=/usr/bin:/bin", "HOME=" + folder, "XDG_RUNTIME_DIR=" + folder,
	    "DBUS_SESSION_BUS_ADDRESS=" + bus,
	    "DBUS_SYSTEM_BUS_ADDRESS=" + system, "GSETTINGS_BACKEND=memory",
	    "gnome-shell", "--headless", "--wayland", "--virtual-monitor",
	    "1280x720", "--wayland-display", "wayland-winseek"}))
		argv.push_back(word);
	g->process = startProgram("/bin/sh", argv, "");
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

// The build lays out each entry as its zip holds it, the one an install
// for this machine's GNOME puts in place apart.
static std::string
gnomeExtensionEntry()
{
	return gnomeShellVersion() >= 45 ? "gnome-45-and-later" : "gnome-43-44";
}

static std::string
gnomeExtensionFolder()
{
	if (desktopRoot().empty())
		return gnomeExtensionPath;
	return gnomeExtensionStages + "/" + gnomeExtensionEntry();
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
startGnomeShell(const std::string &zip)
{
	stopAtExit();
	buses.push_back(startSessionBus());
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
	std::string extensions = folder + "/.local/share/gnome-shell/extensions";
	Finished installed;
	if (zip.empty()) {
		installed = runProgram("/bin/sh", {"sh", "-c",
		    "mkdir -p \"$0\" && cp -r \"$1\" \"$0\"/winseek@winseek",
		    extensions, gnomeExtensionFolder()}, "");
	} else {
		// The root sees this machine's /tmp alone: the zip goes there
		// first.
		std::string copy = folder + "/" + zip.substr(zip.rfind('/') + 1);
		std::vector<std::string> install = inDesktop({"env", "-i",
		    "PATH=/usr/bin:/bin", "HOME=" + folder, "gnome-extensions",
		    "install", "--force", copy});
		install.insert(install.begin(), "env");
		installed = runProgram("/bin/cp", {"cp", zip, copy}, "");
		if (installed.status == 0)
			installed = runProgram("/usr/bin/env", install, "");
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
	static const Compositor *c = startGnomeShell("");
	return *c;
}

const Compositor &
gnomeShellWithExtensionFromZip(const std::string &zip)
{
	static const Compositor *c = startGnomeShell(zip);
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

Finished
runInSession(const Compositor &compositor, std::vector<std::string> command)
{
	std::vector<std::string> outer = sessionEnvironment;
	sessionEnvironment = compositor.session;
	command.insert(command.begin(), "env");
	Finished f = runProgram("/usr/bin/env", command, compositor.display);
	sessionEnvironment = outer;
	return f;
}

WaylandWindows
putWaylandWindows(const Compositor &compositor,
    std::vector<std::string> arguments)
{
	std::vector<std::string> outer = sessionEnvironment;
	sessionEnvironment = compositor.session;
	arguments.insert(arguments.begin(), "wayland_fixture");
	WaylandWindows w;
	w.fixture = startProgram(waylandFixturePath, arguments, "", true);
	sessionEnvironment = outer;
	std::string ready = waitForLine(w.fixture, "ready ", 60);
	EXPECT_FALSE(ready.empty()) << "the Wayland fixture did not put up its windows";
	w.pid = ready.size() > 6 ? ready.substr(6) : "?";
	return w;
}
