// The conversation with KWin, in the order it goes: find KWin, write the
// script where only this user can read it, load it under a name of its
// own, run it, take its rows from KWin alone; and on every way out, once
// the load is sent, unload the script by name, then remove its file.
#include "platform/compositors/kwin.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <list>

#include "platform/sockets/bus_conversation.h"
#include "platform/sockets/silence_limit.h"

namespace {

const char scriptPrefix[] = "winseek-";
// How long an ending conversation waits on KWin to take the unload. KWin
// takes calls in the order sent, so an unload sent after a load that KWin
// has yet to answer still follows it.
const uint64_t unloadGrace = 500000;

struct Leftover {
	std::string path;
	BusCall unload;
};

struct KWinConversation {
	BusConversation bus;
	// The watch on KWin leaving and the object it calls back: they go
	// with the conversation, the bus stays.
	sd_bus_slot *watch, *callback;
	std::string kwin;	// KWin's unique name: only it may call back
	std::string folder, scriptName, scriptPath;
	bool loadSent;		// from then on, every way out unloads
	bool rowsTaken, rowsMalformed, kwinGone;
	bool over;		// rows taken, or KWin gone
	SourceFailure failure;	// why the conversation failed, where it did
	int stopSignal;		// a stop signal that cut it short
	// Scripts that runs killed outright, or cut off from KWin, left
	// behind; a file goes once KWin has answered its unload. A list, as
	// each call's reply is written to where it stands.
	std::list<Leftover> leftovers;
	std::vector<ListedWindow> windows;
};

void
sendUnload(KWinConversation *k, const std::string &name, BusCall *call)
{
	sendCall(&k->bus, call, k->kwin.empty() ? "org.kde.KWin" : k->kwin.c_str(),
	    "/Scripting", "org.kde.kwin.Scripting", "unloadScript", "s",
	    name.c_str());
}

// The one ending, on every path. The script's file is the only record a
// later run has of a script to unload: it stays until KWin has answered
// this run's unload, so that a run which could not reach KWin leaves the
// unload to the next. Returns the stop signal that cut the conversation
// short, if one did.
int
endKWinConversation(KWinConversation *k)
{
	BusCall unload = BusCall();
	bool unloadSent = false;
	if (k->loadSent) {
		sendUnload(k, k->scriptName, &unload);
		unloadSent = unload.slot != NULL;
	}
	// KWin answers calls in the order they came: once the last is
	// answered, so is every one before it.
	BusCall *last = unloadSent ? &unload : k->leftovers.empty() ? NULL :
	    &k->leftovers.back().unload;
	if (last != NULL)
		awaitCallWithin(&k->bus, last, unloadGrace);
	if ((!k->loadSent || unload.answered) && !k->scriptPath.empty())
		unlink(k->scriptPath.c_str());
	forgetCall(&unload);
	k->loadSent = false;
	k->scriptPath.clear();
	for (Leftover &leftover : k->leftovers) {
		if (leftover.unload.answered)
			unlink(leftover.path.c_str());
		forgetCall(&leftover.unload);
	}
	k->leftovers.clear();
	for (sd_bus_slot **slot : {&k->watch, &k->callback}) {
		if (*slot != NULL)
			sdBus.sd_bus_slot_unref(*slot);
		*slot = NULL;
	}
	return endConversation(&k->bus, unloadGrace);
}

// Keeps why the conversation failed; false, for the steps.
bool
failKWin(KWinConversation *k, FailureKind kind, const std::string &why)
{
	if (!failed(k->failure))
		k->failure = sourceFailure(kind, "KWin", why);
	return false;
}

bool
check(KWinConversation *k, BusWait wait, const std::string &silence)
{
	switch (wait) {
	case heard:
		return true;
	case silent:
		return failKWin(k, FailureKind::silent, silence);
	case stopped:
		// The ending unloads the script, then the run ends by the signal.
		return failKWin(k, FailureKind::stopped, "stopped");
	case busLost:
		break;
	}
	return failKWin(k, FailureKind::lost, "the session bus was lost");
}

// A call to KWin and its reply; false where KWin did not answer in time
// (the failure is kept), or answered with an error, which is then in why.
bool
askKWin(KWinConversation *k, BusCall *call, const char *step, std::string *why)
{
	if (!check(k, awaitCall(&k->bus, call), std::string(step) +
	    ": silent for " + silenceLimitText()))
		return false;
	*why = callError(*call);
	return !callFailed(*call);
}

int
takeRows(sd_bus_message *call, void *data, sd_bus_error *error)
{
	KWinConversation *k = static_cast<KWinConversation *>(data);
	const char *sender = sdBus.sd_bus_message_get_sender(call);
	if (sender == NULL || k->kwin != sender)
		return sdBus.sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED,
		    "only KWin gives winseek rows");
	if (!sdBus.sd_bus_message_is_method_call(call, "org.winseek.Rows", "Windows"))
		return sdBus.sd_bus_error_set(error, SD_BUS_ERROR_UNKNOWN_METHOD, NULL);
	heardFromPeer(&k->bus);
	if (!k->rowsTaken) {
		k->rowsTaken = k->over = true;
		k->rowsMalformed = !readKWinRows(call, &k->windows);
	}
	return sdBus.sd_bus_reply_method_return(call, NULL);
}

int
watchKWin(sd_bus_message *signal, void *data, sd_bus_error *)
{
	KWinConversation *k = static_cast<KWinConversation *>(data);
	const char *name, *before, *after;
	if (sdBus.sd_bus_message_read(signal, "sss", &name, &before, &after) > 0 &&
	    strcmp(name, "org.kde.KWin") == 0 && k->kwin == before)
		k->kwinGone = k->over = true;
	return 0;
}

// KWin's unique name, and a watch on its leaving, sent together.
bool
findKWin(KWinConversation *k)
{
	BusCall owner;
	bool sent = sendCall(&k->bus, &owner, "org.freedesktop.DBus",
	    "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner", "s",
	    "org.kde.KWin");
	if (sent)
		sent = sdBus.sd_bus_match_signal_async(k->bus.bus, &k->watch,
		    "org.freedesktop.DBus", "/org/freedesktop/DBus",
		    "org.freedesktop.DBus", "NameOwnerChanged", watchKWin, NULL, k) >= 0;
	if (!sent) {
		forgetCall(&owner);
		return failKWin(k, FailureKind::refused,
		    "the session bus refused winseek's calls");
	}
	std::string why;
	const char *name;
	bool found = askKWin(k, &owner, "the session bus", &why);
	if (!found)
		failKWin(k, FailureKind::unreachable, "not on the session bus: " + why);
	if (found && sdBus.sd_bus_message_read(owner.reply, "s", &name) <= 0)
		found = failKWin(k, FailureKind::malformed, "not on the session bus");
	if (found)
		k->kwin = name;
	forgetCall(&owner);
	if (!found)
		return false;
	if (sdBus.sd_bus_add_object(k->bus.bus, &k->callback, kwinRowsPath,
	    takeRows, k) < 0)
		return failKWin(k, FailureKind::refused,
		    "the session bus refused winseek's callback");
	return true;
}

bool
processAlive(pid_t pid)
{
	return kill(pid, 0) == 0 || errno == EPERM;
}

// A run killed outright leaves its script loaded and its file behind:
// the file names the run, and a later run unloads the script once that
// run has gone. The unloads go out before this run's load.
void
unloadLeftovers(KWinConversation *k)
{
	DIR *folder = opendir(k->folder.c_str());
	if (folder == NULL)
		return;
	while (struct dirent *entry = readdir(folder)) {
		std::string file = entry->d_name;
		size_t prefix = sizeof scriptPrefix - 1;
		if (file.compare(0, prefix, scriptPrefix) != 0 || file.size() < 4 ||
		    file.compare(file.size() - 3, 3, ".js") != 0)
			continue;
		long pid = strtol(file.c_str() + prefix, NULL, 10);
		if (pid <= 0 || processAlive(pid_t(pid)))
			continue;
		k->leftovers.push_back({k->folder + "/" + file, BusCall()});
		sendUnload(k, file.substr(0, file.size() - 3),
		    &k->leftovers.back().unload);
	}
	closedir(folder);
}

// The folder is the user's own, under $XDG_RUNTIME_DIR, and the file is
// made afresh, readable by the user alone.
bool
writeScript(KWinConversation *k, const std::string &runtime)
{
	if (runtime.empty() || runtime[0] != '/')
		return failKWin(k, FailureKind::unusable,
		    "no XDG_RUNTIME_DIR to hand KWin the script from");
	k->folder = runtime + "/winseek";
	struct stat folder;
	if (mkdir(k->folder.c_str(), 0700) != 0 && errno != EEXIST)
		return failKWin(k, FailureKind::unusable, k->folder + ": " + strerror(errno));
	if (lstat(k->folder.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
	    folder.st_uid != geteuid() || (folder.st_mode & 077) != 0)
		return failKWin(k, FailureKind::unusable,
		    k->folder + " is not a folder of this user's alone");
	unloadLeftovers(k);

	// Asked of sd-bus only once KWin has answered: the bus has named this
	// connection by then, and sd-bus would wait on it with no limit.
	const char *self;
	if (sdBus.sd_bus_get_unique_name(k->bus.bus, &self) < 0)
		return failKWin(k, FailureKind::malformed,
		    "the session bus gave winseek no name");
	struct timespec now;
	clock_gettime(CLOCK_REALTIME, &now);
	char name[64];
	snprintf(name, sizeof name, "%s%ld-%lx", scriptPrefix, long(getpid()),
	    (unsigned long)(now.tv_nsec ^ now.tv_sec));
	k->scriptName = name;
	std::string path = k->folder + "/" + k->scriptName + ".js";
	int fd = open(path.c_str(),
	    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0)
		return failKWin(k, FailureKind::unusable, path + ": " + strerror(errno));
	k->scriptPath = path;
	std::string text = kwinScript(self);
	bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
	if (close(fd) != 0 || !written)
		return failKWin(k, FailureKind::unusable, path + ": cannot be written");
	return true;
}

bool
loadScript(KWinConversation *k)
{
	BusCall load;
	if (!sendCall(&k->bus, &load, k->kwin.c_str(), "/Scripting",
	    "org.kde.kwin.Scripting", "loadScript", "ss", k->scriptPath.c_str(),
	    k->scriptName.c_str())) {
		forgetCall(&load);
		return failKWin(k, FailureKind::refused,
		    "the script would not load: the session bus refused the call");
	}
	k->loadSent = true;
	std::string why;
	int id = -1;
	bool loaded = askKWin(k, &load, "the script would not load", &why);
	if (!loaded)
		failKWin(k, FailureKind::refused, "the script would not load: " + why);
	if (loaded && (sdBus.sd_bus_message_read(load.reply, "i", &id) <= 0 ||
	    id < 0))
		loaded = failKWin(k, FailureKind::refused,
		    "the script would not load: KWin refused it");
	forgetCall(&load);
	return loaded;
}

// KWin numbers a script by how many it holds, so once another program
// unloads any but its newest, the next load takes an id still in use and
// the script's own object is never made: the id names another's script.
// start runs every loaded script not yet running, ours among them, and
// leaves a running one alone. It also loads and unloads the scripts the
// user's settings enable and disable, as KWin's settings page does when
// they are saved.
bool
runScript(KWinConversation *k)
{
	BusCall run;
	bool ran = sendCall(&k->bus, &run, k->kwin.c_str(), "/Scripting",
	    "org.kde.kwin.Scripting", "start", "");
	if (!ran)
		failKWin(k, FailureKind::refused,
		    "the script would not run: the session bus refused the call");
	std::string why;
	if (ran && !askKWin(k, &run, "the script would not run", &why))
		ran = failKWin(k, FailureKind::refused,
		    "the script would not run: " + why);
	forgetCall(&run);
	return ran;
}

bool
awaitRows(KWinConversation *k)
{
	BusWait wait = awaitBus(&k->bus, &k->over);
	if (!check(k, wait, "the script never called back in " + silenceLimitText()))
		return false;
	if (!k->rowsTaken)
		return failKWin(k, FailureKind::lost, "KWin left the session bus");
	if (k->rowsMalformed)
		return failKWin(k, FailureKind::malformed,
		    "the script's rows are not rows of windows");
	return true;
}

}

SourceFailure
readKWinWindows(sd_bus *bus, const std::string &runtimeFolder,
    std::vector<ListedWindow> *windows)
{
	KWinConversation k = KWinConversation();
	bool going;
	int signal;

	// The steps in their order; the first to fail keeps its failure in k,
	// and no later step is taken.
	beginConversation(&k.bus, bus, true);
	going = findKWin(&k);
	if (going)
		going = writeScript(&k, runtimeFolder);
	if (going)
		going = loadScript(&k);
	if (going)
		going = runScript(&k);
	if (going)
		going = awaitRows(&k);
	if (going)
		*windows = std::move(k.windows);
	signal = endKWinConversation(&k);
	if (signal != 0)
		return stoppedBy(signal);
	return k.failure;
}
