#include "platform/desktop/session_search.h"

#include <gtest/gtest.h>

#include <string>

namespace {

SeenDesktop
seen(const std::string &name, const std::string &display,
    const std::string &swaySocket = "")
{
	SeenDesktop d;
	d.name = name;
	d.variables.display = display;
	d.variables.swaySocket = swaySocket;
	return d;
}

SessionSearch
search(bool managerAnswered, const SeenDesktop &manager,
    std::vector<SeenDesktop> desktops, std::vector<std::string> passedOver = {},
    bool byRoot = false)
{
	SessionSearch s = SessionSearch();
	s.byRoot = byRoot;
	s.runtimeFolder = byRoot ? "/run/user/0" : "/run/user/1000";
	s.managerBus = s.runtimeFolder + "/bus";
	s.managerAnswered = managerAnswered;
	s.manager = manager;
	s.desktops = desktops;
	s.passedOver = passedOver;
	return s;
}

const SeenDesktop plasma = seen("", ":1");
const SeenDesktop nothing = seen("", "");
const SeenDesktop sway = seen("sway, pid 812", ":0",
    "/run/user/1000/sway-ipc.1000.812.sock");
const SeenDesktop xvfb = seen("X display :5 (Xvfb)", ":5");
const std::string nameOne = ": name one, as DISPLAY=:0, or "
    "WAYLAND_DISPLAY=wayland-0 with its compositor's SWAYSOCK, "
    "HYPRLAND_INSTANCE_SIGNATURE, NIRI_SOCKET, WAYFIRE_SOCKET, or "
    "XDG_CURRENT_DESKTOP";

struct ChoiceCase {
	SessionSearch search;
	int chosen;
	std::string why;
	const char *reason;
};

TEST(SessionSearch, ChoiceByTable)
{
	const ChoiceCase cases[] = {
		{search(true, plasma, {sway}), chosenManager, "",
		    "the service manager's word, where what passed of it names a desktop"},
		{search(true, nothing, {sway}), 0, "",
		    "a service manager that names none: the one that answers"},
		{search(false, nothing, {xvfb}), 0, "",
		    "no service manager: the one that answers"},
		{search(true, plasma, {sway, xvfb}), chosenManager, "",
		    "the service manager settles which of two"},
		{search(false, nothing, {sway, xvfb}), chosenNone,
		    "more than one answers (sway, pid 812; X display :5 (Xvfb)), and no "
		    "service manager answers at /run/user/1000/bus" + nameOne,
		    "two desktops and no word from the service manager: never a guess"},
		{search(true, nothing, {}), chosenNone, "none found: the environment "
		    "names none, the user's service manager names none, and no desktop "
		    "of this user's answers in /run/user/1000 or /tmp/.X11-unix" + nameOne,
		    "nothing found says where it looked"},
		{search(true, nothing, {}, {"DISPLAY=:1: no X server answers at "
		    "/tmp/.X11-unix/X1 (No such file or directory)",
		    "X display :0: served by root, and neither a session of this "
		    "user's nor this user's Xauthority names it"}), chosenNone,
		    "none found: the environment names none, the user's service "
		    "manager names none, and no desktop of this user's answers in "
		    "/run/user/1000 or /tmp/.X11-unix; passed over: DISPLAY=:1: no X "
		    "server answers at /tmp/.X11-unix/X1 (No such file or directory); "
		    "X display :0: served by root, and neither a session of this "
		    "user's nor this user's Xauthority names it" + nameOne,
		    "what was passed over, and why"},
		{search(true, nothing, {}, std::vector<std::string>(67,
		    "X display :7: served by another user (uid 4242)")), chosenNone,
		    "none found: the environment names none, the user's service "
		    "manager names none, and no desktop of this user's answers in "
		    "/run/user/1000 or /tmp/.X11-unix; passed over: " + [] {
			std::string shown;
			for (int i = 0; i < 64; i++)
				shown += "X display :7: served by another user (uid 4242); ";
			return shown;
		    }() + "and 3 more" + nameOne,
		    "sockets anyone may make pass over into a line of bounded length"},
		{search(false, nothing, {}, {}, true), chosenNone,
		    "root looks for no one's session" + nameOne, "root names its session"},
	};
	for (const ChoiceCase &c : cases) {
		SCOPED_TRACE(c.reason);
		SessionChoice choice = chooseSession(c.search);
		EXPECT_EQ(choice.chosen, c.chosen);
		EXPECT_EQ(choice.why, c.why);
	}
}

}
