// Stands in for KWin's scripting interface on a private session bus, as
// KWin 5.27 serves it and as Plasma 6's source shows it: it takes the
// name org.kde.KWin and numbers the scripts it loads as KWin does, by how
// many it holds, so that an id can be taken twice; then the second
// script gets no object, as Qt refuses a path already registered. A
// script runs by its object's run, or with every other by start; it then
// calls back the service it names with rows written here, the way KWin
// hands a script's callDBus arguments to D-Bus. The stand-in says what it
// was asked on its standard output, one line each: "load NAME MODE",
// "start", "run PATH", "unload NAME".
//
//   fake_kwin --plasma 5|6 ROWS FAULT
//
// ROWS: normal, empty, hostile, malformed; controls, titles with control
// bytes; twice, one X11 window named in two rows; x11:ID, a titled Wayland row
// and an untitled one for X11 window ID, with no pid; unnamed:T1|T2...,
// a titled Wayland row and X11 rows titled T1, T2... that name no window,
// no pid and no class, as Plasma 6 before 6.7 tells them. FAULT: none;
// refuse-load; hang (never answers loadScript); late-load (answers it
// after 10.2 seconds); hang-run (never answers start or run, nor calls
// back); hang-unload (never answers unloadScript); silent (never calls
// back); silent-once (the first run only); chatty (never calls back, but
// pings the caller every 50 ms); leave (goes away on start or run);
// foreign (another peer calls back first, with rows of its own); crowded
// (another program has loaded two scripts and unloaded the older, so the
// next load takes the id the newer one holds).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <list>
#include <sstream>
#include <string>

#include <systemd/sd-bus.h>

#include "tests/bus_service.h"

namespace {

sd_bus *bus;
int plasma = 6;
std::string rows = "normal", fault = "none";
struct Script {
	std::string file, name;
	sd_bus_slot *object;	// NULL where the id's path was taken
	bool running;
};
std::list<Script> scripts;	// in the order loaded
int runs = 0;
std::string pinged;	// the caller a chatty KWin keeps pinging

void
say(const std::string &line)
{
	printf("%s\n", line.c_str());
	fflush(stdout);
}

void
appendRow(sd_bus_message *m, const char *pidType, const void *pid,
    const char *title, double x11Window)
{
	sd_bus_message_open_container(m, 'v', "av");
	sd_bus_message_open_container(m, 'a', "v");
	sd_bus_message_open_container(m, 'v', pidType);
	sd_bus_message_append_basic(m, pidType[0], pid);
	sd_bus_message_close_container(m);
	sd_bus_message_append(m, "v", "s", title);
	sd_bus_message_append(m, "v", "d", x11Window);
	sd_bus_message_close_container(m);
	sd_bus_message_close_container(m);
}

// An X11 window as Plasma 6 before 6.7 tells it: unnamed, with no pid,
// and of no class.
void
appendUnnamedRow(sd_bus_message *m, const char *title)
{
	sd_bus_message_open_container(m, 'v', "av");
	sd_bus_message_open_container(m, 'a', "v");
	sd_bus_message_append(m, "vvvvv", "i", 0, "s", title, "i", -1, "s", "",
	    "s", "");
	sd_bus_message_close_container(m);
	sd_bus_message_close_container(m);
}

void
appendIntRow(sd_bus_message *m, int32_t pid, const char *title)
{
	appendRow(m, "i", &pid, title, 0);
}

void
appendRows(sd_bus_message *m, const std::string &kind)
{
	sd_bus_message_open_container(m, 'a', "v");
	if (kind == "normal" || kind == "foreign") {
		appendIntRow(m, 41, "Editor");
		appendIntRow(m, 42, "Report Viewer");
		appendIntRow(m, 43, "");
		appendIntRow(m, 41, "Terminal");
	} else if (kind == "forged") {
		appendIntRow(m, 666, "Forged");
	} else if (kind == "hostile") {
		appendIntRow(m, 51, "x\", 999, \"Forged\"], [999, \"Forged");
		std::string huge(1 << 20, 'x');
		appendIntRow(m, 52, huge.c_str());
		appendIntRow(m, -7, "Negative");
		double big = 1e300;
		appendRow(m, "d", &big, "Huge", 0);
		uint64_t wide = 1ull << 40;
		appendRow(m, "t", &wide, "Wide", 0);
		appendIntRow(m, 53, "Les caf\xc3\xa9s na\xc3\xaf" "fs, r\xc3\xa9sum\xc3\xa9s "
		    "\xc3\xa0 la fa\xc3\xa7on de No\xc3\xabl, \xc3\xa9" "clair\xc3\xa9s");
	} else if (kind == "controls") {
		appendIntRow(m, 51, "Editor\n4242 Forged window");
		appendIntRow(m, 52, "esc\x1b[31mred\x7f");
	} else if (kind == "twice") {
		int32_t pid = 61;
		appendRow(m, "i", &pid, "Named twice", 4194305);
		appendIntRow(m, 41, "Editor");
		appendRow(m, "i", &pid, "Named twice", 4194305);
	} else if (kind == "malformed") {
		appendRow(m, "s", "41", "A pid that is a string", 0);
	} else if (kind.compare(0, 8, "unnamed:") == 0) {
		appendIntRow(m, 41, "Editor");
		std::stringstream titles(kind.substr(8));
		for (std::string title; std::getline(titles, title, '|');)
			appendUnnamedRow(m, title.c_str());
	} else if (kind.compare(0, 4, "x11:") == 0) {
		appendIntRow(m, 41, "Editor");
		int32_t unknown = 0;
		appendRow(m, "i", &unknown, "", atof(kind.c_str() + 4));
	}
	sd_bus_message_close_container(m);
}

void
callBack(sd_bus *from, const std::string &service, const std::string &kind)
{
	sd_bus_message *call = NULL;
	sd_bus_message_new_method_call(from, &call, service.c_str(),
	    "/org/winseek/Rows", "org.winseek.Rows", "Windows");
	appendRows(call, kind);
	sd_bus_send(from, call, NULL);
	sd_bus_message_unref(call);
	sd_bus_flush(from);
}

// The service is the first argument of the script's callDBus.
std::string
serviceNamedIn(const std::string &file)
{
	std::ifstream in(file);
	std::stringstream text;
	text << in.rdbuf();
	std::string s = text.str();
	size_t at = s.find("callDBus(\"");
	if (at == std::string::npos)
		return "";
	at += 10;
	return s.substr(at, s.find('"', at) - at);
}

// Runs a script as KWin does, once; false where the fault is to answer
// nothing.
bool
runScript(Script *script)
{
	if (script->running)
		return true;
	script->running = true;
	runs++;
	if (fault == "leave")
		exit(0);
	if (fault == "hang-run")
		return false;
	bool silent = fault == "silent" || fault == "chatty" ||
	    (fault == "silent-once" && runs == 1);
	std::string service = serviceNamedIn(script->file);
	if (fault == "chatty")
		pinged = service;
	if (fault == "foreign" && !service.empty()) {
		sd_bus *other = NULL;
		sd_bus_open_user(&other);
		callBack(other, service, "forged");
		sd_bus_flush_close_unref(other);
	}
	if (!silent && !service.empty())
		callBack(bus, service, rows);
	return true;
}

int
run(sd_bus_message *m, void *data, sd_bus_error *)
{
	say("run " + std::string(sd_bus_message_get_path(m)));
	if (!runScript(static_cast<Script *>(data)))
		return 1;
	return sd_bus_reply_method_return(m, NULL);
}

const sd_bus_vtable scriptInterface[] = {
	SD_BUS_VTABLE_START(0),
	SD_BUS_METHOD("run", "", "", run, 0),
	SD_BUS_VTABLE_END,
};

int
load(const std::string &file, const std::string &name)
{
	for (const Script &script : scripts) {
		if (script.name == name)
			return -1;
	}
	int id = int(scripts.size());
	scripts.push_back(Script{file, name, NULL, false});
	std::string path = plasma == 6 ? "/Scripting/Script" + std::to_string(id) :
	    "/" + std::to_string(id);
	if (sd_bus_add_object_vtable(bus, &scripts.back().object, path.c_str(),
	    "org.kde.kwin.Script", scriptInterface, &scripts.back()) < 0)
		scripts.back().object = NULL;
	return id;
}

bool
unload(const std::string &name)
{
	for (auto script = scripts.begin(); script != scripts.end(); ++script) {
		if (script->name == name) {
			sd_bus_slot_unref(script->object);
			scripts.erase(script);
			return true;
		}
	}
	return false;
}

int
loadScript(sd_bus_message *m, void *, sd_bus_error *)
{
	const char *file, *name;
	sd_bus_message_read(m, "ss", &file, &name);
	struct stat st;
	char mode[16] = "missing";
	if (stat(file, &st) == 0)
		snprintf(mode, sizeof mode, "%03o", unsigned(st.st_mode & 0777));
	say(std::string("load ") + name + " " + mode);
	if (fault == "hang")
		return 1;
	if (fault == "late-load")
		usleep(10200000);
	if (fault == "refuse-load")
		return sd_bus_reply_method_return(m, "i", -1);
	return sd_bus_reply_method_return(m, "i", load(file, name));
}

int
unloadScript(sd_bus_message *m, void *, sd_bus_error *)
{
	const char *name;
	sd_bus_message_read(m, "s", &name);
	say(std::string("unload ") + name);
	if (fault == "hang-unload")
		return 1;
	return sd_bus_reply_method_return(m, "b", unload(name));
}

// Every loaded script that is not running yet.
int
start(sd_bus_message *m, void *, sd_bus_error *)
{
	say("start");
	for (Script &script : scripts) {
		if (!runScript(&script))
			return 1;
	}
	return sd_bus_reply_method_return(m, NULL);
}

const sd_bus_vtable scriptingInterface[] = {
	SD_BUS_VTABLE_START(0),
	SD_BUS_METHOD("loadScript", "ss", "i", loadScript, 0),
	SD_BUS_METHOD("unloadScript", "s", "b", unloadScript, 0),
	SD_BUS_METHOD("start", "", "", start, 0),
	SD_BUS_VTABLE_END,
};

}

int
main(int argc, char *argv[])
{
	if (argc != 5 || strcmp(argv[1], "--plasma") != 0) {
		fprintf(stderr, "usage: fake_kwin --plasma 5|6 ROWS FAULT\n");
		return 2;
	}
	plasma = atoi(argv[2]);
	rows = argv[3];
	fault = argv[4];
	if (sd_bus_open_user(&bus) < 0 ||
	    sd_bus_add_object_vtable(bus, NULL, "/Scripting",
	    "org.kde.kwin.Scripting", scriptingInterface, NULL) < 0 ||
	    sd_bus_request_name(bus, "org.kde.KWin", 0) < 0) {
		fprintf(stderr, "fake_kwin: no session bus\n");
		return 2;
	}
	if (fault == "crowded") {
		load("/dev/null", "other-older");
		load("/dev/null", "other-newer");
		unload("other-older");
	}
	if (fault != "chatty")
		return serveUntilStopped(bus, "ready");
	printf("ready\n");
	fflush(stdout);
	for (;;) {
		int r = sd_bus_process(bus, NULL);
		if (r < 0)
			return 1;
		if (r > 0)
			continue;
		sd_bus_wait(bus, 50000);
		if (!pinged.empty())
			sd_bus_call_method_async(bus, NULL, pinged.c_str(), "/",
			    "org.freedesktop.DBus.Peer", "Ping", NULL, NULL, "");
	}
}
