/*
 * Checks three decisions made from a session's variables: which source is chosen, whether they
 * name a desktop at all, and which socket a bus address leads to. The first two build their input
 * through one path: a literal map replaces the file's fake environment, and variablesFrom reads it
 * back through lookup, so a run's real variables never reach a case. The bus address cases need no
 * environment and call busSocketPath directly.
 */
#include "platform/desktop/desktop_source.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// EnvironmentLookup is a plain function pointer and can carry no map of its own, so lookup finds
// its values here.
std::map<std::string, std::string> environment;

// An absent name gives NULL, as getenv does, and variablesFrom turns that into "". The pointer
// holds only until environment is next assigned; variablesFrom has copied each value by then.
const char *
lookup(const char *name)
{
	auto found = environment.find(name);
	return found != environment.end() ? found->second.c_str() : NULL;
}

// The assignment replaces the whole map, so nothing set for one case is left for the next.
DesktopVariables
variables(const std::map<std::string, std::string> &values)
{
	environment = values;
	return variablesFrom(lookup);
}

struct SourceCase {
	std::map<std::string, std::string> environment;
	DesktopSource source;
	const char *reason;
};

// SWAYSOCK with DISPLAY=:0 shows the order of the tests: no session type, no WAYLAND_DISPLAY, and
// a display that is set, so the socket is not asked about and X11 is chosen. Without DISPLAY the
// same socket makes it a Wayland session, and sway. I3SOCK is not among the variables read, so its
// row rests on the other two.
const SourceCase sourceCases[] = {
	{{{"DISPLAY", ":0"}}, x11Source, "an X11 session"},
	{{{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}, {"I3SOCK", "/run/i3"}},
	    x11Source, "i3 is an X11 window manager"},
	{{}, x11Source, "nothing set: X11, which then says DISPLAY is not set"},
	{{{"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", "/run/sway.sock"},
	    {"DISPLAY", ":0"}}, swaySource, "sway"},
	{{{"WAYLAND_DISPLAY", "wayland-1"}, {"HYPRLAND_INSTANCE_SIGNATURE", "abc"}},
	    hyprlandSource, "Hyprland"},
	{{{"WAYLAND_DISPLAY", "wayland-1"}, {"NIRI_SOCKET", "/run/niri.sock"}},
	    niriSource, "niri"},
	{{{"XDG_SESSION_TYPE", "wayland"}, {"SWAYSOCK", "/run/sway.sock"}},
	    swaySource, "a Wayland session named by its type alone"},
	{{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"},
	    {"XDG_CURRENT_DESKTOP", "COSMIC"}}, xwaylandOnlySource,
	    "a compositor that hides its windows"},
	{{{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}},
	    gnomeSource, "GNOME, as Ubuntu names it"},
	{{{"WAYLAND_DISPLAY", "wayland-0"}}, xwaylandOnlySource,
	    "likewise, without XWayland"},
	{{{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "KDE"}},
	    kwinSource, "Plasma on Wayland: KWin"},
	{{{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "ubuntu:KDE"}},
	    kwinSource, "KDE anywhere in the list"},
	{{{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "KDEX:XKDE"}},
	    xwaylandOnlySource, "a name that merely holds KDE"},
	{{{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"},
	    {"XDG_CURRENT_DESKTOP", "KDE"}}, x11Source, "Plasma on X11"},
	{{{"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", "wayland-1"},
	    {"SWAYSOCK", "/run/sway.sock"}, {"DISPLAY", ":99"}}, x11Source,
	    "a script points at another X server from inside a Wayland session"},
	{{{"WAYLAND_DISPLAY", ""}, {"SWAYSOCK", "/run/sway.sock"}, {"DISPLAY", ":99"}},
	    x11Source, "an empty WAYLAND_DISPLAY is no Wayland session"},
	{{{"SWAYSOCK", "/run/sway.sock"}, {"DISPLAY", ":0"}}, x11Source,
	    "a compositor socket outside a Wayland session is not believed"},
	{{{"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", ""}, {"NIRI_SOCKET", "/n"}},
	    niriSource, "an empty socket variable is not set"},
	{{{"SWAYSOCK", "/run/sway.sock"}}, swaySource,
	    "a compositor's socket alone is that compositor, as its client needs "
	    "no more"},
	{{{"NIRI_SOCKET", "/run/niri.sock"}}, niriSource, "niri's alone"},
	{{{"HYPRLAND_INSTANCE_SIGNATURE", "abc"}}, hyprlandSource, "Hyprland's alone"},
	{{{"WAYLAND_DISPLAY", "wayland-1"},
	    {"WAYFIRE_SOCKET", "/run/user/1/wayfire-wayland-1-.socket"}},
	    wayfireSource, "wayfire, as its ipc plugin names its socket"},
	{{{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_CURRENT_DESKTOP", "wayfire"}},
	    wayfireSource, "wayfire by its name: its socket lies in the runtime folder"},
	{{{"WAYFIRE_SOCKET", "/run/w.socket"}}, wayfireSource, "wayfire's alone"},
};

TEST(DesktopSource, ChosenByTable)
{
	for (const SourceCase &c : sourceCases) {
		// Names the failing row by its reason; EXPECT_EQ lets the later rows still run.
		SCOPED_TRACE(c.reason);
		EXPECT_EQ(chooseDesktopSource(variables(c.environment)), c.source);
	}
}

TEST(DesktopSource, NamedByADisplayOrASocketOnly)
{
	// chooseDesktopSource would answer kwinSource for these two, but they give no display or
	// socket to connect to.
	EXPECT_FALSE(namesADesktop(variables({{"XDG_CURRENT_DESKTOP", "KDE"},
	    {"XDG_SESSION_TYPE", "wayland"}}))) << "a desktop's name is no desktop";
	EXPECT_TRUE(namesADesktop(variables({{"DISPLAY", ":0"}})));
	EXPECT_TRUE(namesADesktop(variables({{"NIRI_SOCKET", "/run/n.sock"}})));
	EXPECT_FALSE(namesADesktop(variables({{"WAYLAND_DISPLAY", ""}})))
	    << "an empty value names nothing";
}

// The socket a bus address names first: the one winseek connects to
// itself and checks, never an address handed on for sd-bus to follow.
TEST(DesktopSource, BusSocketOfAnAddress)
{
	// In the escaped case %20 is read as hex 20, which is 32, a space; the guid after the comma
	// adds nothing to the path. "unixexec:" fails on its fifth character, where "unix:" has its
	// colon.
	const struct {
		const char *address, *socket, *reason;
	} cases[] = {
		{"unix:path=/run/user/1000/bus", "/run/user/1000/bus", "a path"},
		{"unix:path=/tmp/a%20b,guid=0123", "/tmp/a b", "escaped, with a guid"},
		{"unix:abstract=/tmp/dbus-XYZ,guid=1", "@/tmp/dbus-XYZ", "an abstract name"},
		{"unix:path=/first;unix:path=/second", "/first", "the first entry alone"},
		{"tcp:host=localhost,port=1234", "", "TCP, whose peer is not checked"},
		{"unixexec:path=/bin/sh,argv1=-c", "", "a program to run"},
		{"", "", "nothing"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(busSocketPath(c.address), c.socket) << c.reason;
}

}
