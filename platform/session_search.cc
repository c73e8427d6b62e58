#include "platform/session_search.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <map>

#include "platform/compositors/bus_conversation.h"

// The variables that name a desktop, and those that reach its source.
static const char *const desktopVariables[] = {"DISPLAY", "WAYLAND_DISPLAY",
    "SWAYSOCK", "HYPRLAND_INSTANCE_SIGNATURE", "NIRI_SOCKET"};
static const char *const reachingVariables[] = {"XDG_CURRENT_DESKTOP",
    "XDG_SESSION_TYPE", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"};
static const char x11Folder[] = "/tmp/.X11-unix";

bool
namesADesktop(EnvironmentLookup lookup)
{
	for (const char *name : desktopVariables) {
		const char *value = lookup(name);
		if (value != NULL && value[0] != '\0')
			return true;
	}
	return false;
}

static bool
taken(const std::string &name)
{
	for (const char *n : desktopVariables)
		if (name == n)
			return true;
	for (const char *n : reachingVariables)
		if (name == n)
			return true;
	return false;
}

static bool
namesOne(const SessionVariables &variables)
{
	for (const SessionVariable &v : variables) {
		for (const char *n : desktopVariables)
			if (v.name == n && !v.value.empty())
				return true;
	}
	return false;
}

static SessionChoice
chosen(const std::string &runtimeFolder, const SessionVariables &found)
{
	SessionChoice c;
	for (const SessionVariable &v : found) {
		if (taken(v.name))
			c.variables.push_back(v);
	}
	// Where the user's runtime folder was searched, it is the session's.
	c.variables.push_back({"XDG_RUNTIME_DIR", runtimeFolder});
	return c;
}

SessionChoice
chooseSession(const SessionSearch &search)
{
	if (search.managerAnswered && namesOne(search.managerEnvironment))
		return chosen(search.runtimeFolder, search.managerEnvironment);
	if (search.desktops.size() == 1)
		return chosen(search.runtimeFolder, search.desktops[0].variables);
	std::string manager = search.managerAnswered ?
	    "the user's service manager names none" :
	    "no service manager answers at " + search.managerBus;
	SessionChoice c;
	if (search.byRoot) {
		c.why = "root looks for no one's session";
	} else if (search.desktops.empty()) {
		c.why = "none found: the environment names none, " + manager +
		    ", and no desktop answers in " + search.runtimeFolder + " or " +
		    x11Folder;
	} else {
		c.why = "more than one answers (";
		for (size_t i = 0; i < search.desktops.size(); i++)
			c.why += (i > 0 ? "; " : "") + search.desktops[i].name;
		c.why += "), and " + manager;
	}
	c.why += ": name one, as DISPLAY=:0, or WAYLAND_DISPLAY=wayland-0 with "
	    "its compositor's SWAYSOCK, HYPRLAND_INSTANCE_SIGNATURE, NIRI_SOCKET "
	    "or XDG_CURRENT_DESKTOP";
	return c;
}

// A folder is the caller's, or root's where no one else can put in it
// what root did not, as none can in /tmp/.X11-unix, which is sticky.
static bool
trustedFolder(const std::string &path)
{
	struct stat s;
	return lstat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode) &&
	    (s.st_uid == geteuid() || (s.st_uid == 0 &&
	    ((s.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (s.st_mode & S_ISVTX) != 0)));
}

// A socket is the caller's, or root's, as a system X server's is.
static bool
trustedSocket(const std::string &path)
{
	struct stat s;
	return lstat(path.c_str(), &s) == 0 && S_ISSOCK(s.st_mode) &&
	    (s.st_uid == geteuid() || s.st_uid == 0);
}

// Whether a trusted socket answers, served by the caller or root, and
// by which process.
static bool
answers(const std::string &path, pid_t *server)
{
	struct sockaddr_un address;
	if (!trustedSocket(path) || path.size() >= sizeof address.sun_path)
		return false;
	memset(&address, 0, sizeof address);
	address.sun_family = AF_UNIX;
	memcpy(address.sun_path, path.data(), path.size());
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	struct ucred peer;
	socklen_t size = sizeof peer;
	bool answered = fd >= 0 && connect(fd,
	    reinterpret_cast<const struct sockaddr *>(&address), sizeof address) == 0 &&
	    getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
	    (peer.uid == geteuid() || peer.uid == 0);
	if (fd >= 0)
		close(fd);
	if (answered)
		*server = peer.pid;
	return answered;
}

// The first line of one of a process's files in /proc; "" where none.
static std::string
procLine(pid_t pid, const char *file)
{
	char path[64], line[512] = "";
	snprintf(path, sizeof path, "/proc/%d/%s", int(pid), file);
	FILE *f = fopen(path, "r");
	if (f != NULL) {
		if (fgets(line, sizeof line, f) == NULL)
			line[0] = '\0';
		fclose(f);
	}
	line[strcspn(line, "\n")] = '\0';
	return line;
}

static std::string
processName(pid_t pid)
{
	return procLine(pid, "comm");
}

// The name in parentheses may hold anything: the parent follows the last
// ')' and the state.
static pid_t
parentOf(pid_t pid)
{
	std::string stat = procLine(pid, "stat");
	size_t end = stat.rfind(')');
	int parent = 0;
	if (end == std::string::npos ||
	    sscanf(stat.c_str() + end + 1, " %*c %d", &parent) != 1)
		return 0;
	return pid_t(parent);
}

static bool
startsWith(const std::string &s, const char *prefix)
{
	return s.compare(0, strlen(prefix), prefix) == 0;
}

static bool
endsWith(const std::string &s, const char *suffix)
{
	size_t n = strlen(suffix);
	return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

static void
addVariable(SeenDesktop *d, const char *name, const std::string &value)
{
	for (const SessionVariable &v : d->variables)
		if (v.name == name)
			return;
	d->variables.push_back({name, value});
}

// A compositor's sockets in the runtime folder, grouped by the process
// that serves them: sway's IPC, Hyprland's, niri's, and Wayland's own.
static void
seeCompositors(const std::string &runtime, std::map<pid_t, SeenDesktop> *seen)
{
	DIR *folder = opendir(runtime.c_str());
	while (struct dirent *e = folder != NULL ? readdir(folder) : NULL) {
		std::string name = e->d_name, path = runtime + "/" + name;
		const char *variable = NULL;
		std::string value = path;
		if (startsWith(name, "sway-ipc.") && endsWith(name, ".sock")) {
			variable = "SWAYSOCK";
		} else if (startsWith(name, "niri.") && endsWith(name, ".sock")) {
			variable = "NIRI_SOCKET";
		} else if (startsWith(name, "wayland-") && !endsWith(name, ".lock")) {
			variable = "WAYLAND_DISPLAY";
			value = name;
		}
		pid_t server;
		if (variable != NULL && answers(path, &server))
			addVariable(&(*seen)[server], variable, value);
	}
	if (folder != NULL)
		closedir(folder);
	std::string hypr = runtime + "/hypr";
	folder = trustedFolder(hypr) ? opendir(hypr.c_str()) : NULL;
	while (struct dirent *e = folder != NULL ? readdir(folder) : NULL) {
		std::string signature = e->d_name;
		pid_t server;
		if (signature[0] != '.' &&
		    answers(hypr + "/" + signature + "/.socket.sock", &server))
			addVariable(&(*seen)[server], "HYPRLAND_INSTANCE_SIGNATURE",
			    signature);
	}
	if (folder != NULL)
		closedir(folder);
}

// X servers that answer: each joins the compositor that serves it, or
// runs its own X session. Which compositor a desktop is comes from its
// process's name, as its session would have said it.
static std::vector<SeenDesktop>
seeDesktops(const std::string &runtime)
{
	std::map<pid_t, SeenDesktop> compositors, xSessions;
	seeCompositors(runtime, &compositors);
	DIR *folder = trustedFolder(x11Folder) ? opendir(x11Folder) : NULL;
	while (struct dirent *e = folder != NULL ? readdir(folder) : NULL) {
		std::string name = e->d_name;
		pid_t server;
		if (name.size() < 2 || name[0] != 'X' ||
		    strspn(name.c_str() + 1, "0123456789") != name.size() - 1 ||
		    !answers(std::string(x11Folder) + "/" + name, &server))
			continue;
		std::string display = ":" + name.substr(1);
		auto compositor = compositors.find(server);
		if (compositor == compositors.end())
			compositor = compositors.find(parentOf(server));
		if (compositor != compositors.end()) {
			addVariable(&compositor->second, "DISPLAY", display);
			continue;
		}
		SeenDesktop &x = xSessions[server];
		x.name = "X display " + display + " (" + processName(server) + ")";
		addVariable(&x, "DISPLAY", display);
		addVariable(&x, "XDG_SESSION_TYPE", "x11");
	}
	if (folder != NULL)
		closedir(folder);

	std::vector<SeenDesktop> desktops;
	std::string bus = runtime + "/bus";
	for (auto &entry : compositors) {
		SeenDesktop &d = entry.second;
		std::string name = processName(entry.first);
		d.name = name + ", pid " + std::to_string(entry.first);
		addVariable(&d, "XDG_SESSION_TYPE", "wayland");
		if (name == "kwin_wayland")
			addVariable(&d, "XDG_CURRENT_DESKTOP", "KDE");
		else if (name == "gnome-shell")
			addVariable(&d, "XDG_CURRENT_DESKTOP", "GNOME");
		if (trustedSocket(bus))
			addVariable(&d, "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus);
		desktops.push_back(d);
	}
	// An X server of a compositor's own is no session of its own; one
	// that runs alone is, where no compositor answers.
	if (desktops.empty()) {
		for (auto &entry : xSessions)
			desktops.push_back(entry.second);
	}
	return desktops;
}

// The environment of the user's service manager, as systemctl --user
// show-environment prints it, asked over the user's bus within the
// silence limit.
static bool
askServiceManager(const std::string &bus, SessionVariables *environment)
{
	if (!trustedSocket(bus))
		return false;
	BusConversation c = BusConversation();
	BusCall call = BusCall();
	bool answered = openConversation(&c, false, "unix:path=" + bus).empty() &&
	    sendCall(&c, &call, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
	    "org.freedesktop.DBus.Properties", "Get", "ss",
	    "org.freedesktop.systemd1.Manager", "Environment") &&
	    awaitCall(&c, &call) == heard && callError(call).empty() &&
	    sdBus.sd_bus_message_enter_container(call.reply, 'v', "as") > 0 &&
	    sdBus.sd_bus_message_enter_container(call.reply, 'a', "s") > 0;
	const char *entry;
	while (answered &&
	    sdBus.sd_bus_message_read_basic(call.reply, 's', &entry) > 0) {
		const char *equals = strchr(entry, '=');
		if (equals != NULL)
			environment->push_back({std::string(entry, equals),
			    std::string(equals + 1)});
	}
	forgetCall(&call);
	endConversation(&c, 0);
	return answered;
}

SessionSearch
searchForSession()
{
	SessionSearch search = SessionSearch();
	const char *runtime = getenv("XDG_RUNTIME_DIR");
	search.runtimeFolder = runtime != NULL && runtime[0] == '/' ? runtime :
	    "/run/user/" + std::to_string(geteuid());
	search.managerBus = search.runtimeFolder + "/bus";
	// Root's cron and services have no desktop of their own, and root
	// takes no one else's: it names the one it means.
	search.byRoot = geteuid() == 0;
	if (search.byRoot || !trustedFolder(search.runtimeFolder))
		return search;
	search.managerAnswered = askServiceManager(search.managerBus,
	    &search.managerEnvironment);
	if (!namesOne(search.managerEnvironment))
		search.desktops = seeDesktops(search.runtimeFolder);
	return search;
}
