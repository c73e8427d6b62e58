// The conversation with KWin: write the script where only this user can
// read it, load it under a name of its own, run it, take its rows from
// KWin alone, and unload and remove it on every way out.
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

namespace {

const uint64_t patience = 10 * 1000000ull;	// microseconds of silence
const char scriptPrefix[] = "winseek-";

sd_bus *bus;
std::string kwinName;		// KWin's unique name on the bus
std::string scriptFolder, scriptName, scriptPath;
bool scriptLoaded, rowsTaken, kwinGone;
bool rowsMalformed;
std::vector<UnknownOwner> unknownOwners;
volatile sig_atomic_t stopSignal;

// Removes a script by its name: from KWin, then its file.
void
removeScript(const std::string &name, const std::string &path)
{
	sdBus.sd_bus_call_method(bus, "org.kde.KWin", "/Scripting",
	    "org.kde.kwin.Scripting", "unloadScript", NULL, NULL, "s", name.c_str());
	unlink(path.c_str());
}

void
cleanUp()
{
	if (scriptLoaded)
		removeScript(scriptName, scriptPath);
	else if (!scriptPath.empty())
		unlink(scriptPath.c_str());
	scriptLoaded = false;
	scriptPath.clear();
}

[[noreturn]] void
failKWin(const std::string &why)
{
	cleanUp();
	fprintf(stderr, "winseek: KWin: %s\n", why.c_str());
	exit(2);
}

uint64_t
monotonicMicros()
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return uint64_t(t.tv_sec) * 1000000 + uint64_t(t.tv_nsec) / 1000;
}

void
stopOnSignal(int signal)
{
	stopSignal = signal;
}

// A run asked to stop still unloads its script, then stops as asked.
void
honourStop()
{
	if (stopSignal == 0)
		return;
	int signal = stopSignal;
	cleanUp();
	::signal(signal, SIG_DFL);
	raise(signal);
	_exit(128 + signal);
}

std::string
errorText(const sd_bus_error *error, int r)
{
	if (sdBus.sd_bus_error_is_set(error) && error->message != NULL)
		return error->message;
	return strerror(r < 0 ? -r : r);
}

int
takeRows(sd_bus_message *call, void *, sd_bus_error *error)
{
	const char *sender = sdBus.sd_bus_message_get_sender(call);
	if (sender == NULL || kwinName != sender)
		return sdBus.sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED,
		    "only KWin gives winseek rows");
	if (!sdBus.sd_bus_message_is_method_call(call, "org.winseek.Rows", "Windows"))
		return sdBus.sd_bus_error_set(error, SD_BUS_ERROR_UNKNOWN_METHOD, NULL);
	if (rowsTaken)
		return sdBus.sd_bus_reply_method_return(call, NULL);
	rowsTaken = true;
	rowsMalformed = !readKWinRows(call, &listedWindows, &unknownOwners);
	return sdBus.sd_bus_reply_method_return(call, NULL);
}

int
watchKWin(sd_bus_message *signal, void *, sd_bus_error *)
{
	const char *name, *before, *after;
	if (sdBus.sd_bus_message_read(signal, "sss", &name, &before, &after) > 0 &&
	    strcmp(name, "org.kde.KWin") == 0 && kwinName == before)
		kwinGone = true;
	return 0;
}

bool
processAlive(pid_t pid)
{
	return kill(pid, 0) == 0 || errno == EPERM;
}

// A run killed outright leaves its script loaded and its file behind:
// the file names the run, and a later run removes both once that run has
// gone.
void
removeLeftovers()
{
	DIR *folder = opendir(scriptFolder.c_str());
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
		removeScript(file.substr(0, file.size() - 3), scriptFolder + "/" + file);
	}
	closedir(folder);
}

// The folder is the user's own, under $XDG_RUNTIME_DIR, and the file is
// made afresh, readable by the user alone.
void
writeScript(const std::string &service)
{
	const char *runtime = getenv("XDG_RUNTIME_DIR");
	if (runtime == NULL || runtime[0] != '/')
		failKWin("no XDG_RUNTIME_DIR to hand KWin the script from");
	scriptFolder = std::string(runtime) + "/winseek";
	struct stat folder;
	if (mkdir(scriptFolder.c_str(), 0700) != 0 && errno != EEXIST)
		failKWin(scriptFolder + ": " + strerror(errno));
	if (lstat(scriptFolder.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
	    folder.st_uid != geteuid() || (folder.st_mode & 077) != 0)
		failKWin(scriptFolder + " is not a folder of this user's alone");
	removeLeftovers();

	struct timespec now;
	clock_gettime(CLOCK_REALTIME, &now);
	char name[64];
	snprintf(name, sizeof name, "%s%ld-%lx", scriptPrefix, long(getpid()),
	    (unsigned long)(now.tv_nsec ^ now.tv_sec));
	scriptName = name;
	scriptPath = scriptFolder + "/" + scriptName + ".js";
	int fd = open(scriptPath.c_str(),
	    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0) {
		std::string why = scriptPath + ": " + strerror(errno);
		scriptPath.clear();
		failKWin(why);
	}
	std::string text = kwinScript(service);
	bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
	if (close(fd) != 0 || !written)
		failKWin(scriptPath + ": cannot be written");
}

void
connectToBus()
{
	int r = sdBus.sd_bus_open_user(&bus);
	if (r < 0) {
		fprintf(stderr, "winseek: KWin: no session bus: %s\n", strerror(-r));
		exit(2);
	}
	sdBus.sd_bus_set_method_call_timeout(bus, patience);
	sd_bus_error error = {};
	sd_bus_message *reply = NULL;
	r = sdBus.sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
	    "org.freedesktop.DBus", "GetNameOwner", &error, &reply, "s",
	    "org.kde.KWin");
	const char *owner;
	if (r < 0 || sdBus.sd_bus_message_read(reply, "s", &owner) <= 0)
		failKWin("not on the session bus: " + errorText(&error, r));
	kwinName = owner;
	sdBus.sd_bus_message_unref(reply);
	sdBus.sd_bus_error_free(&error);
	if (sdBus.sd_bus_match_signal(bus, NULL, "org.freedesktop.DBus",
	    "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged",
	    watchKWin, NULL) < 0 ||
	    sdBus.sd_bus_add_object(bus, NULL, kwinRowsPath, takeRows, NULL) < 0)
		failKWin("the session bus refused winseek's callback");
}

// Plasma 6 puts a script at /Scripting/Script<id>, Plasma 5 at /<id>.
void
runScript(int id)
{
	const std::string paths[] = {"/Scripting/Script" + std::to_string(id),
	    "/" + std::to_string(id)};
	for (const std::string &path : paths) {
		sd_bus_error error = {};
		int r = sdBus.sd_bus_call_method(bus, "org.kde.KWin", path.c_str(),
		    "org.kde.kwin.Script", "run", &error, NULL, "");
		honourStop();
		if (r >= 0)
			return;
		bool elsewhere = sdBus.sd_bus_error_has_name(&error, SD_BUS_ERROR_UNKNOWN_OBJECT) ||
		    sdBus.sd_bus_error_has_name(&error, SD_BUS_ERROR_UNKNOWN_METHOD) ||
		    sdBus.sd_bus_error_has_name(&error, SD_BUS_ERROR_UNKNOWN_INTERFACE);
		std::string why = errorText(&error, r);
		sdBus.sd_bus_error_free(&error);
		if (!elsewhere)
			failKWin("the script would not run: " + why);
	}
	failKWin("the script loaded, but KWin shows no way to run it");
}

}

void
readKWinWindows()
{
	struct sigaction stop;
	memset(&stop, 0, sizeof stop);
	stop.sa_handler = stopOnSignal;
	for (int signal : {SIGINT, SIGTERM, SIGHUP})
		sigaction(signal, &stop, NULL);

	if (const char *why = loadSessionBus()) {
		fprintf(stderr, "winseek: KWin: cannot load sd-bus: %s\n", why);
		exit(2);
	}
	connectToBus();
	const char *self;
	if (sdBus.sd_bus_get_unique_name(bus, &self) < 0)
		failKWin("the session bus gave winseek no name");
	writeScript(self);

	sd_bus_error error = {};
	sd_bus_message *reply = NULL;
	int r = sdBus.sd_bus_call_method(bus, "org.kde.KWin", "/Scripting",
	    "org.kde.kwin.Scripting", "loadScript", &error, &reply, "ss",
	    scriptPath.c_str(), scriptName.c_str());
	honourStop();
	int id = -1;
	if (r < 0 || sdBus.sd_bus_message_read(reply, "i", &id) <= 0 || id < 0)
		failKWin("the script would not load: " + (r < 0 ?
		    errorText(&error, r) : std::string("KWin refused it")));
	scriptLoaded = true;
	sdBus.sd_bus_message_unref(reply);
	sdBus.sd_bus_error_free(&error);
	runScript(id);

	uint64_t start = monotonicMicros();
	while (!rowsTaken) {
		r = sdBus.sd_bus_process(bus, NULL);
		honourStop();
		if (kwinGone)
			failKWin("KWin left the session bus");
		if (r < 0)
			failKWin(std::string("the session bus was lost: ") + strerror(-r));
		if (r > 0 || rowsTaken)
			continue;
		uint64_t now = monotonicMicros();
		if (now - start >= patience)
			failKWin("the script never called back in 10 seconds");
		r = sdBus.sd_bus_wait(bus, patience - (now - start));
		if (r < 0 && r != -EINTR)
			failKWin(std::string("the session bus was lost: ") + strerror(-r));
	}
	cleanUp();
	if (rowsMalformed)
		failKWin("the script's rows are not rows of windows");
	askXWaylandForOwners(&listedWindows, unknownOwners);
	sdBus.sd_bus_flush_close_unref(bus);
}
