#include "tests/compositor_desktop.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

static const std::string waylandFixturePath = WAYLAND_FIXTURE_PATH;

static std::vector<Compositor *> started;

static void
stopCompositors()
{
	for (Compositor *c : started) {
		stopProgram(&c->process);
		runProgram("/bin/rm", {"rm", "-rf", c->runtimeFolder}, "");
	}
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

// The compositor says "ready WAYLAND_DISPLAY DISPLAY [SWAYSOCK]" on its
// standard output once its XWayland takes clients.
static Compositor *
awaitCompositor(Running process, const std::string &folder, const char *name)
{
	Compositor *c = new Compositor();
	if (started.empty())
		atexit(stopCompositors);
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
			    "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"};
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
		std::vector<std::string> session = {"/usr/bin/env", "-i",
		    "PATH=/usr/bin:/bin", std::string("HOME=") + folder,
		    std::string("XDG_RUNTIME_DIR=") + folder, "WLR_BACKENDS=headless",
		    "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
		    "sway", "-c", config};
		argv.insert(argv.end(), session.begin(), session.end());
		Running process = startProgram(argv[0] == "setpriv" ?
		    "/usr/bin/setpriv" : "/usr/bin/env", argv, "");
		return awaitCompositor(process, folder, "sway");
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
		std::string script = std::string(folder) + "/ready";
		writeFile(script,
		    "#!/bin/sh\necho \"ready $WAYLAND_DISPLAY $DISPLAY\"\n", 0700);
		std::string config = std::string(folder) + "/weston.ini";
		writeFile(config, "[core]\nxwayland=true\n[autolaunch]\npath=" +
		    script + "\n", 0600);
		Running process = startProgram("/usr/bin/env",
		    {"env", "-i", "PATH=/usr/bin:/bin", std::string("HOME=") + folder,
		    std::string("XDG_RUNTIME_DIR=") + folder, "weston",
		    "--config=" + config, "--backend=headless-backend.so",
		    "--socket=wayland-winseek"}, "");
		return awaitCompositor(process, folder, "weston");
	}();
	return *c;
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
