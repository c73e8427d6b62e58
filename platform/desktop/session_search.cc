#include "platform/desktop/session_search.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>

#include "platform/sockets/bus_conversation.h"

static const char x11Folder[] = "/tmp/.X11-unix";

// The runtime folder is the user's own: root's would not do.
static bool
usersFolder(const std::string &path)
{
	struct stat s;
	return lstat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode) &&
	    s.st_uid == geteuid();
}

// A socket that answers a knock, served by the user: the connection is
// kept. Where it is not, why not, always worded.
static Reach
knockAsUser(const std::string &path, PathTaken taken, PeerSocket *socket)
{
	Reach reach = connectPeer(path, 0, taken, socket);
	if (reach.kind == noAnswer)
		return {noAnswer, "takes no connection"};
	if (reach.kind != reached)
		return reach;
	if (socket->uid != geteuid()) {
		closePeer(socket);
		return {notTheUsers, "served by another user (uid " +
		    std::to_string(socket->uid) + ")"};
	}
	return reach;
}

// One of a process's files in /proc, whole, up to a size no stat line
// reaches; "" where none.
static std::string
procFile(pid_t pid, const char *file)
{
	char path[64], bytes[4096];
	snprintf(path, sizeof path, "/proc/%d/%s", int(pid), file);
	FILE *f = fopen(path, "re");
	if (f == NULL)
		return "";
	size_t n = fread(bytes, 1, sizeof bytes, f);
	fclose(f);
	return std::string(bytes, n);
}

// A process's name as the kernel keeps it, which may hold any byte but a
// NUL: the file ends in the one newline the kernel adds.
static std::string
processName(pid_t pid)
{
	std::string name = procFile(pid, "comm");
	if (!name.empty() && name.back() == '\n')
		name.pop_back();
	return name;
}

// The name in parentheses may hold anything, newlines and ')' among it:
// the parent follows the last ')' and the state.
static pid_t
parentOf(pid_t pid)
{
	std::string stat = procFile(pid, "stat");
	size_t end = stat.rfind(')');
	int parent = 0;
	if (end == std::string::npos ||
	    sscanf(stat.c_str() + end + 1, " %*c %d", &parent) != 1)
		return 0;
	return pid_t(parent);
}

// A socket found in a folder is taken as it lies there: a socket, never a
// link to one somewhere else.
static bool
socketInFolder(const std::string &path)
{
	struct stat s;
	return lstat(path.c_str(), &s) == 0 && S_ISSOCK(s.st_mode);
}

// Whether logind names the display as that of a session of the user's
// that is active or online now, as a display manager's X server, run by
// root, is the user's while the user is logged in there. A closing
// session, or a cookie left in a file from an old one, says nothing of
// whom the server on that number serves now.
static bool
loginNames(int number)
{
	if (loadSessionBus() != NULL)
		return false;
	char **sessions = NULL;
	int count = sdBus.sd_uid_get_sessions(geteuid(), 0, &sessions);
	bool named = false;
	for (int i = 0; i < count; i++) {
		char *display = NULL, *state = NULL;
		XDisplay parsed;
		if (sdBus.sd_session_get_display(sessions[i], &display) >= 0 &&
		    parseDisplay(display, &parsed) && parsed.host.empty() &&
		    parsed.number == number &&
		    sdBus.sd_session_get_state(sessions[i], &state) >= 0 &&
		    (strcmp(state, "active") == 0 || strcmp(state, "online") == 0))
			named = true;
		free(state);
		free(display);
		free(sessions[i]);
	}
	free(sessions);
	return named;
}

// An X display of this machine's, connected by its socket's path: the
// user's where the user serves it, or where root does and a live session
// of the user's is on it; notTheUsers where an X server answers there
// but is not the user's.
static Reach
usersDisplay(int number, PathTaken taken, XDisplay *display)
{
	*display = XDisplay();
	display->name = ":" + std::to_string(number);
	display->number = number;
	Reach reach = connectDisplay(display, 0, taken);
	if (reach.kind != reached)
		return {reach.kind, "no X server answers at " +
		    displaySocketPath(number) + " (" + (reach.kind == noAnswer ?
		    std::string("it takes no connection") : reach.why) + ")"};
	// An X server binds its display's own path: a socket found there
	// that was bound elsewhere was linked in, perhaps by another user.
	if (taken == asFound && !boundWhereReached(display->socket)) {
		closePeer(&display->socket);
		return {notReached, "a link to a socket bound elsewhere"};
	}
	uid_t server = display->socket.uid;
	if (server == geteuid())
		return reach;
	if (server == 0 && loginNames(number))
		return reach;
	closePeer(&display->socket);
	if (server != 0)
		return {notTheUsers, "served by another user (uid " +
		    std::to_string(server) + ")"};
	return {notTheUsers, "served by root, and no session of this user's that "
	    "is active or online is on it"};
}

static bool
taken(const std::string &value)
{
	return !value.empty();
}

// The values the service manager gave, each taken only where it reaches
// a socket of the user's own, in the runtime folder (or an X display's
// in /tmp/.X11-unix) that answers.
static void
vetManagerValues(const DesktopVariables &m, const std::string &runtime,
    SessionSearch *search)
{
	SeenDesktop &kept = search->manager;
	DesktopVariables &v = kept.variables;
	auto passOver = [&](const char *name, const std::string &value,
	    const std::string &why) {
		search->passedOver.push_back(std::string(name) + "=" + value + ": " + why);
	};
	v.sessionType = m.sessionType;
	v.currentDesktop = m.currentDesktop;
	if (taken(m.xauthority)) {
		XauthFile file = readXauthority(m.xauthority);
		if (file.state == XauthFile::found)
			v.xauthority = m.xauthority;
		else
			passOver("XAUTHORITY", m.xauthority, file.why);
	}
	if (taken(m.display)) {
		XDisplay parsed;
		Reach r;
		if (!parseDisplay(m.display, &parsed))
			r = {notReached, "not a display's name"};
		else if (!parsed.host.empty())
			r = {notReached, "not a display of this machine's"};
		else
			r = usersDisplay(parsed.number, asNamed, &kept.display);
		if (r.kind == reached) {
			kept.display.screen = parsed.screen;
			kept.display.name = m.display;
			v.display = m.display;
		} else {
			passOver("DISPLAY", m.display, r.why);
		}
	}
	if (taken(m.waylandDisplay)) {
		std::string path = m.waylandDisplay[0] == '/' ? m.waylandDisplay :
		    runtime + "/" + m.waylandDisplay;
		PeerSocket knocked;
		Reach r = {notReached, "not in " + runtime};
		if (inside(path, runtime))
			r = knockAsUser(path, asNamed, &knocked);
		closePeer(&knocked);
		if (r.kind == reached)
			v.waylandDisplay = m.waylandDisplay;
		else
			passOver("WAYLAND_DISPLAY", m.waylandDisplay, r.why);
	}
	// The compositors' sockets, in the order their sources are chosen:
	// the first that answers is the one taken.
	for (size_t i = 0; i < desktopKindCount; i++) {
		const DesktopKind &k = desktopKinds[i];
		if (k.socket == NULL)
			continue;
		const std::string &value = m.*k.socket;
		if (!taken(value) || kept.ipc.fd >= 0)
			continue;
		bool signature = k.reach == reachHyprland;
		std::string path = signature ? hyprlandSocketPath(runtime, value) :
		    value;
		Reach r = {notReached, "not in " + runtime};
		if (inside(path, runtime) &&
		    !(signature && value.find('/') != std::string::npos))
			r = knockAsUser(path, asNamed, &kept.ipc);
		if (r.kind == reached)
			v.*k.socket = value;
		else
			passOver(variableName(k.socket), value, r.why);
	}
	if (taken(m.busAddress)) {
		std::string path = busSocketPath(m.busAddress);
		Reach r = {reached, ""};
		if (path.empty() || !inside(path, runtime))
			r = {notReached, "not a socket in " + runtime};
		else if (path != search->managerBus)
			r = knockAsUser(path, asNamed, &kept.bus);
		if (r.kind == reached)
			v.busAddress = "unix:path=" + path;
		else
			passOver("DBUS_SESSION_BUS_ADDRESS", m.busAddress, r.why);
	}
}

// The next entry of a folder that may not have opened.
static struct dirent *
nextEntry(DIR *folder)
{
	if (folder == NULL)
		return NULL;
	return readdir(folder);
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

// A compositor's sockets in the runtime folder, grouped by the process
// that serves them: sway's IPC, Hyprland's, niri's, and Wayland's own.
// The first IPC socket of each is kept connected.
static void
seeCompositors(const std::string &runtime, std::map<pid_t, SeenDesktop> *seen)
{
	struct Found {
		std::string path;
		std::string DesktopVariables::*value;
		std::string name;
	};
	std::vector<Found> found;
	DIR *folder = opendir(runtime.c_str());
	while (struct dirent *e = nextEntry(folder)) {
		std::string name = e->d_name, path = runtime + "/" + name;
		bool compositors = false;
		for (size_t i = 0; i < desktopKindCount; i++) {
			const DesktopKind &k = desktopKinds[i];
			if (!compositors && k.socketPrefix != NULL &&
			    startsWith(name, k.socketPrefix) &&
			    endsWith(name, k.socketSuffix)) {
				found.push_back({path, k.socket, path});
				compositors = true;
			}
		}
		if (!compositors && startsWith(name, "wayland-") &&
		    !endsWith(name, ".lock"))
			found.push_back({path, &DesktopVariables::waylandDisplay, name});
	}
	if (folder != NULL)
		closedir(folder);
	// Hyprland's sockets lie in a folder of each instance's own, named by
	// its signature.
	for (size_t i = 0; i < desktopKindCount; i++) {
		const DesktopKind &k = desktopKinds[i];
		if (k.reach != reachHyprland)
			continue;
		std::string hypr = runtime + "/hypr";
		folder = NULL;
		if (usersFolder(hypr))
			folder = opendir(hypr.c_str());
		while (struct dirent *e = nextEntry(folder)) {
			std::string signature = e->d_name;
			if (signature[0] != '.' && usersFolder(hypr + "/" + signature))
				found.push_back({hyprlandSocketPath(runtime, signature),
				    k.socket, signature});
		}
		if (folder != NULL)
			closedir(folder);
	}
	for (const Found &f : found) {
		PeerSocket socket;
		if (!socketInFolder(f.path))
			continue;
		if (knockAsUser(f.path, asFound, &socket).kind != reached)
			continue;
		SeenDesktop &d = (*seen)[socket.pid];
		bool ipc = f.value != &DesktopVariables::waylandDisplay;
		if ((d.variables.*f.value).empty() && (!ipc || d.ipc.fd < 0)) {
			d.variables.*f.value = f.name;
			if (ipc) {
				d.ipc = socket;
				continue;
			}
		}
		closePeer(&socket);
	}
}

// What a compositor's process says its desktop is, as its session would.
static void
nameCompositor(pid_t pid, const std::string &runtime, SeenDesktop *d)
{
	std::string name = processName(pid);
	d->name = name + ", pid " + std::to_string(pid);
	d->variables.sessionType = "wayland";
	for (size_t i = 0; i < desktopKindCount; i++) {
		const DesktopKind &k = desktopKinds[i];
		for (const char *process : k.processes) {
			if (process != NULL && name == process &&
			    d->variables.currentDesktop.empty())
				d->variables.currentDesktop = k.currentDesktop;
		}
	}
	d->variables.runtimeFolder = runtime;
}

static bool
xDisplayName(const std::string &name, int *number)
{
	if (name.size() < 2 || name.size() > 6 || name[0] != 'X' ||
	    strspn(name.c_str() + 1, "0123456789") != name.size() - 1)
		return false;
	*number = atoi(name.c_str() + 1);
	return true;
}

// The X displays of this machine: the sockets in /tmp/.X11-unix, where it
// is root's and sticky or the user's; where it holds none (a private
// /tmp, a container), the abstract names beside them that listen, from
// /proc/net/unix.
static std::vector<int>
xDisplaysSeen(SessionSearch *search)
{
	std::vector<int> numbers;
	std::set<int> taken;
	bool trusted = trustedFolder(x11Folder);
	DIR *folder = NULL;
	if (trusted)
		folder = opendir(x11Folder);
	while (struct dirent *e = nextEntry(folder)) {
		int number;
		if (xDisplayName(e->d_name, &number) &&
		    socketInFolder(std::string(x11Folder) + "/" + e->d_name))
			numbers.push_back(number);
	}
	if (folder != NULL)
		closedir(folder);
	struct stat s;
	if (!trusted && lstat(x11Folder, &s) == 0)
		search->passedOver.push_back(std::string(x11Folder) + ": neither "
		    "this user's nor root's and closed to others");
	if (!numbers.empty())
		return numbers;
	FILE *table = fopen("/proc/net/unix", "re");
	char line[512];
	const std::string abstract = std::string("@") + x11Folder + "/";
	// Num RefCount Protocol Flags Type St Inode Path; 00010000: listening.
	while (table != NULL && fgets(line, sizeof line, table) != NULL) {
		unsigned flags;
		char path[256];
		int number;
		if (sscanf(line, "%*s %*s %*s %x %*s %*s %*s %255s", &flags, path) == 2 &&
		    (flags & 0x10000) != 0 && abstract.compare(0, std::string::npos,
		    path, abstract.size()) == 0 &&
		    xDisplayName(path + abstract.size(), &number) &&
		    taken.insert(number).second)
			numbers.push_back(number);
	}
	if (table != NULL)
		fclose(table);
	return numbers;
}

// X servers that answer, and are the user's: each joins the compositor
// that serves it, or whose child serves it, or runs an X session of its
// own. Which compositor a desktop is comes from its process's name.
static void
seeDesktops(bool runtimeTrusted, const std::string &runtime,
    SessionSearch *search)
{
	std::map<pid_t, SeenDesktop> compositors, xSessions;
	if (runtimeTrusted)
		seeCompositors(runtime, &compositors);
	else if (struct stat s; lstat(runtime.c_str(), &s) == 0)
		search->passedOver.push_back(runtime + ": not a folder of this user's");
	for (int number : xDisplaysSeen(search)) {
		XDisplay display;
		Reach reach = usersDisplay(number, asFound, &display);
		if (reach.kind == notTheUsers)
			search->passedOver.push_back("X display :" +
			    std::to_string(number) + ": " + reach.why);
		if (reach.kind != reached)
			continue;
		pid_t server = display.socket.pid;
		auto compositor = compositors.find(server);
		if (compositor == compositors.end())
			compositor = compositors.find(parentOf(server));
		SeenDesktop &d = compositor != compositors.end() ?
		    compositor->second : xSessions[server];
		if (d.display.socket.fd >= 0) {
			closePeer(&display.socket);
			continue;
		}
		d.display = display;
		d.variables.display = display.name;
		if (compositor == compositors.end())
			d.name = "X display " + display.name + " (" +
			    processName(server) + ")";
	}
	for (auto &entry : compositors) {
		nameCompositor(entry.first, runtime, &entry.second);
		search->desktops.push_back(entry.second);
	}
	// An X server of a compositor's own is no session of its own; one
	// that runs alone is, where no compositor answers.
	for (auto &entry : xSessions) {
		if (compositors.empty())
			search->desktops.push_back(entry.second);
		else
			closePeer(&entry.second.display.socket);
	}
}

// The environment of the user's service manager, as systemctl --user
// show-environment prints it, asked over the user's bus within the
// silence limit.
static bool
askServiceManager(sd_bus *bus, DesktopVariables *environment)
{
	BusConversation c = BusConversation();
	BusCall call = BusCall();
	beginConversation(&c, bus, false);
	bool answered = sendCall(&c, &call, "org.freedesktop.systemd1",
	    "/org/freedesktop/systemd1", "org.freedesktop.DBus.Properties", "Get",
	    "ss", "org.freedesktop.systemd1.Manager", "Environment") &&
	    awaitCall(&c, &call) == heard && !callFailed(call) &&
	    sdBus.sd_bus_message_enter_container(call.reply, 'v', "as") > 0 &&
	    sdBus.sd_bus_message_enter_container(call.reply, 'a', "s") > 0;
	const char *entry;
	while (answered &&
	    sdBus.sd_bus_message_read_basic(call.reply, 's', &entry) > 0) {
		const char *equals = strchr(entry, '=');
		if (equals == NULL)
			continue;
		std::string name(entry, equals);
		for (size_t i = 0; i < desktopVariableCount; i++) {
			if (name == desktopVariableNames[i].name)
				environment->*desktopVariableNames[i].value = equals + 1;
		}
	}
	forgetCall(&call);
	endConversation(&c, 0);
	return answered;
}

// Parts joined for a line, the first few of them: anyone may put sockets
// where the search looks, and the line stays one a person reads.
static std::string
joined(const std::vector<std::string> &parts)
{
	const size_t shown = 64;
	std::string text;
	for (size_t i = 0; i < parts.size() && i < shown; i++)
		text += (i > 0 ? "; " : "") + parts[i];
	if (parts.size() > shown)
		text += "; and " + std::to_string(parts.size() - shown) + " more";
	return text;
}

SessionChoice
chooseSession(const SessionSearch &search)
{
	if (search.byRoot)
		return {chosenNone, "root looks for no one's session: " +
		    howToNameADesktop()};
	if (search.managerAnswered && namesADesktop(search.manager.variables))
		return {chosenManager, ""};
	if (search.desktops.size() == 1)
		return {0, ""};
	std::string manager = search.managerAnswered ?
	    "the user's service manager names none" :
	    "no service manager answers at " + search.managerBus;
	std::string why;
	if (search.desktops.empty()) {
		why = "none found: the environment names none, " + manager +
		    ", and no desktop of this user's answers in " +
		    search.runtimeFolder + " or " + x11Folder;
	} else {
		std::vector<std::string> names;
		for (const SeenDesktop &d : search.desktops)
			names.push_back(d.name);
		why = "more than one answers (" + joined(names) + "), and " + manager;
	}
	if (!search.passedOver.empty())
		why += "; passed over: " + joined(search.passedOver);
	return {chosenNone, why + ": " + howToNameADesktop()};
}

static void
closeSeen(SeenDesktop *d)
{
	closePeer(&d->ipc);
	closePeer(&d->display.socket);
	closePeer(&d->bus);
}

// The compositor as the lines name it, for the source its variables give.
// The desktop chosen, with its connections; the user's bus where its
// source talks over the bus, else closed.
static SourceFailure
takeDesktop(SeenDesktop *seen, sd_bus **userBus, Desktop *d)
{
	std::string runtime = d->variables.runtimeFolder, home = d->variables.home;
	std::string runXauthority = d->xauthority;
	d->variables = seen->variables;
	d->variables.runtimeFolder = runtime;
	d->variables.home = home;
	d->xauthority = seen->variables.xauthority.empty() ? runXauthority :
	    seen->variables.xauthority;
	d->source = chooseDesktopSource(d->variables);
	d->compositor = compositorFor(d->source, d->variables);
	d->ipc = seen->ipc;
	seen->ipc = PeerSocket();
	d->display = seen->display;
	seen->display = XDisplay();
	if (kindOf(d->source).reach != reachSessionBus) {
		closeSessionBus(userBus);
		return SourceFailure();
	}
	Reach r = {reached, ""};
	if (seen->bus.fd >= 0) {
		closeSessionBus(userBus);
		r = openSessionBus(&seen->bus, &d->bus);
	} else if (*userBus != NULL) {
		d->bus = *userBus;
		*userBus = NULL;
	} else {
		PeerSocket socket;
		r = knockAsUser(runtime + "/bus", asNamed, &socket);
		if (r.kind == reached)
			r = openSessionBus(&socket, &d->bus);
		else
			r.why = "no session bus at " + runtime + "/bus: " + r.why;
	}
	if (r.kind != reached)
		return sourceFailure(failureKindOf(r.kind), d->compositor, r.why);
	return SourceFailure();
}

static std::string
runtimeFolderOf(const DesktopVariables &run)
{
	return !run.runtimeFolder.empty() && run.runtimeFolder[0] == '/' ?
	    run.runtimeFolder : "/run/user/" + std::to_string(geteuid());
}

SourceFailure
searchForDesktop(const DesktopVariables &run, Desktop *d)
{
	SessionSearch search = SessionSearch();
	search.runtimeFolder = runtimeFolderOf(run);
	search.managerBus = search.runtimeFolder + "/bus";
	// Root's cron and services have no desktop of their own, and root
	// takes no one else's: it names the one it means.
	search.byRoot = geteuid() == 0;
	std::string xauthority = xauthorityOf(run);
	sd_bus *userBus = NULL;
	bool runtimeTrusted = !search.byRoot && usersFolder(search.runtimeFolder);
	PeerSocket busSocket;
	bool managerBus = false;
	if (runtimeTrusted)
		managerBus = knockAsUser(search.managerBus, asNamed, &busSocket).kind == reached;
	if (managerBus)
		managerBus = openSessionBus(&busSocket, &userBus).kind == reached;
	if (managerBus) {
		DesktopVariables environment;
		search.managerAnswered = askServiceManager(userBus, &environment);
		if (search.managerAnswered)
			vetManagerValues(environment, search.runtimeFolder,
			    &search);
	}
	if (!search.byRoot && !namesADesktop(search.manager.variables))
		seeDesktops(runtimeTrusted, search.runtimeFolder, &search);

	SessionChoice choice = chooseSession(search);
	SourceFailure failure;
	d->variables = DesktopVariables();
	d->variables.runtimeFolder = search.runtimeFolder;
	d->variables.home = run.home;
	d->xauthority = xauthority;
	if (choice.chosen == chosenNone)
		failure = sourceFailure(FailureKind::unreachable, "desktop session",
		    choice.why);
	else
		failure = takeDesktop(choice.chosen == chosenManager ? &search.manager :
		    &search.desktops[size_t(choice.chosen)], &userBus, d);
	closeSeen(&search.manager);
	for (SeenDesktop &seen : search.desktops)
		closeSeen(&seen);
	closeSessionBus(&userBus);
	return failure;
}

bool
findXWaylandsCompositor(Desktop *d, bool saysXWayland)
{
	std::string runtime = runtimeFolderOf(d->variables);
	pid_t server = d->display.socket.pid;
	std::map<pid_t, SeenDesktop> compositors;
	if (server > 0 && usersFolder(runtime))
		seeCompositors(runtime, &compositors);
	auto found = compositors.find(server);
	if (found == compositors.end())
		found = compositors.find(parentOf(server));
	SourceFailure failure;
	bool served = found != compositors.end();
	if (served) {
		nameCompositor(found->first, runtime, &found->second);
		XDisplay display = d->display;
		DesktopVariables run = d->variables;
		d->variables.runtimeFolder = runtime;
		sd_bus *none = NULL;
		found->second.variables.display = display.name;
		failure = takeDesktop(&found->second, &none, d);
		d->display = display;
		if (!run.xauthority.empty())
			d->xauthority = xauthorityOf(run);
	}
	for (auto &entry : compositors)
		closeSeen(&entry.second);
	if (served && !failed(failure))
		return true;
	d->source = x11Source;
	if (served || saysXWayland)
		d->partSeen = onlyPartSeen("display " + d->display.name + ": only "
		    "X11 windows can be seen: it is XWayland, and " + (served ?
		    "its compositor, " + found->second.name + ", cannot be "
		    "reached: " + failure.why : "no compositor of this user's "
		    "that serves it answers in " + runtime));
	return false;
}
