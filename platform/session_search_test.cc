/*
 * Checks how a run settles on a session, touching no bus, no socket and not the process's own
 * environment. Hand-built searches go through chooseSession in one table-driven test, which
 * compares both the variables taken and the wording of a refusal. A second test gives
 * namesADesktop small lookup functions that play the environment.
 */
#include "platform/session_search.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace {

// One string for the whole list, so a comparison also checks the order of the variables;
// {"DISPLAY", ":5"} gives "DISPLAY=:5\n", and an empty list gives "", as the refusals expect.
std::string
lines(const SessionVariables &variables)
{
	std::string text;
	for (const SessionVariable &v : variables)
		text += v.name + "=" + v.value + "\n";
	return text;
}

// Holds no XDG_RUNTIME_DIR, nor do the desktops below: where a row expects one, it has to come
// from the search's runtimeFolder. PATH and LD_PRELOAD are here to be dropped.
const SessionVariables plasma = {{"PATH", "/usr/bin"}, {"DISPLAY", ":1"},
    {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "KDE"},
    {"XAUTHORITY", "/run/user/1000/xauth_x"}, {"LD_PRELOAD", "/tmp/evil.so"},
    {"XDG_SESSION_TYPE", "wayland"},
    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"}};
// Its displays differ from plasma's (:0 against :1, wayland-1 against wayland-0), so a choice that
// took or mixed in the wrong source shows.
const SeenDesktop sway = {"sway, pid 812", {{"SWAYSOCK",
    "/run/user/1000/sway-ipc.1000.812.sock"}, {"WAYLAND_DISPLAY", "wayland-1"},
    {"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "wayland"}}};
const SeenDesktop xvfb = {"X display :5 (Xvfb)", {{"DISPLAY", ":5"},
    {"XDG_SESSION_TYPE", "x11"}}};
// Ends every refusal in the table, which is compared whole: a change to this advice in
// chooseSession must be made here too.
const std::string nameOne = ": name one, as DISPLAY=:0, or "
    "WAYLAND_DISPLAY=wayland-0 with its compositor's SWAYSOCK, "
    "HYPRLAND_INSTANCE_SIGNATURE, NIRI_SOCKET or XDG_CURRENT_DESKTOP";

// Rows fill this and the SessionSearch in it by position, so a field moved in either struct shifts
// what the rows mean.
struct ChoiceCase {
	SessionSearch search;
	std::string variables;	// NAME=VALUE lines
	// Empty where a session is chosen; then variables is not.
	std::string why;
	const char *reason;
};

// Copies the constants above as it is built, so they must stay defined before it: within a file,
// such objects are initialised in order of definition.
const ChoiceCase choiceCases[] = {
	{{false, "/run/user/1000", "/run/user/1000/bus", true, plasma, {sway}},
	    "DISPLAY=:1\nWAYLAND_DISPLAY=wayland-0\nXDG_CURRENT_DESKTOP=KDE\n"
	    "XAUTHORITY=/run/user/1000/xauth_x\nXDG_SESSION_TYPE=wayland\n"
	    "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus\n"
	    "XDG_RUNTIME_DIR=/run/user/1000\n", "",
	    "the service manager's word, and only what chooses and reaches a "
	    "source: no PATH, no LD_PRELOAD"},
	{{false, "/run/user/1000", "/run/user/1000/bus", true,
	    {{"PATH", "/usr/bin"}}, {sway}},
	    "SWAYSOCK=/run/user/1000/sway-ipc.1000.812.sock\n"
	    "WAYLAND_DISPLAY=wayland-1\nDISPLAY=:0\nXDG_SESSION_TYPE=wayland\n"
	    "XDG_RUNTIME_DIR=/run/user/1000\n", "",
	    "a service manager that names no desktop: the one that answers"},
	{{false, "/run/user/1000", "/run/user/1000/bus", false, {}, {xvfb}},
	    "DISPLAY=:5\nXDG_SESSION_TYPE=x11\nXDG_RUNTIME_DIR=/run/user/1000\n", "",
	    "no service manager: the one that answers"},
	{{false, "/run/user/1000", "/run/user/1000/bus", true, plasma, {sway, xvfb}},
	    "DISPLAY=:1\nWAYLAND_DISPLAY=wayland-0\nXDG_CURRENT_DESKTOP=KDE\n"
	    "XAUTHORITY=/run/user/1000/xauth_x\nXDG_SESSION_TYPE=wayland\n"
	    "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus\n"
	    "XDG_RUNTIME_DIR=/run/user/1000\n", "",
	    "the service manager settles which of two"},
	{{false, "/run/user/1000", "/run/user/1000/bus", false, {}, {sway, xvfb}},
	    "", "more than one answers (sway, pid 812; X display :5 (Xvfb)), and no "
	    "service manager answers at /run/user/1000/bus" + nameOne,
	    "two desktops and no word from the service manager: never a guess"},
	{{false, "/run/user/1000", "/run/user/1000/bus", true, {}, {}}, "",
	    "none found: the environment names none, the user's service manager "
	    "names none, and no desktop answers in /run/user/1000 or "
	    "/tmp/.X11-unix" + nameOne, "nothing found says where it looked"},
	{{true, "/run/user/0", "/run/user/0/bus", false, {}, {}}, "",
	    "root looks for no one's session" + nameOne, "root names its session"},
};

TEST(SessionSearch, ChoiceByTable)
{
	for (const ChoiceCase &c : choiceCases) {
		// Names the row in a failure; as the checks are EXPECT, the rows after it still run.
		SCOPED_TRACE(c.reason);
		SessionChoice choice = chooseSession(c.search);
		EXPECT_EQ(lines(choice.variables), c.variables);
		EXPECT_EQ(choice.why, c.why);
	}
}

const char *
namedNowhere(const char *name)
{
	return strcmp(name, "XDG_CURRENT_DESKTOP") == 0 ? "KDE" :
	    strcmp(name, "XDG_SESSION_TYPE") == 0 ? "wayland" : NULL;
}

const char *
namedByDisplay(const char *name)
{
	return strcmp(name, "DISPLAY") == 0 ? ":0" : NULL;
}

// Set but empty, which a lookup tells apart from unset (NULL).
const char *
namedEmpty(const char *name)
{
	return strcmp(name, "WAYLAND_DISPLAY") == 0 ? "" : NULL;
}

TEST(SessionSearch, OnlyWhereTheEnvironmentNamesNoDesktop)
{
	EXPECT_FALSE(namesADesktop(namedNowhere)) << "a desktop's name is no desktop";
	EXPECT_TRUE(namesADesktop(namedByDisplay));
	EXPECT_FALSE(namesADesktop(namedEmpty)) << "an empty value names nothing";
}

}
