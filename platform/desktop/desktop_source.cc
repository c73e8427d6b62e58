#include "platform/desktop/desktop_source.h"

#include <stdlib.h>
#include <string.h>
#include <sys/un.h>

const DesktopVariableName desktopVariableNames[] = {
	{"DISPLAY", &DesktopVariables::display, false},
	{"WAYLAND_DISPLAY", &DesktopVariables::waylandDisplay, false},
	{"XDG_SESSION_TYPE", &DesktopVariables::sessionType, false},
	{"XDG_CURRENT_DESKTOP", &DesktopVariables::currentDesktop, false},
	{"SWAYSOCK", &DesktopVariables::swaySocket, true},
	{"HYPRLAND_INSTANCE_SIGNATURE", &DesktopVariables::hyprlandSignature, true},
	{"NIRI_SOCKET", &DesktopVariables::niriSocket, true},
	{"WAYFIRE_SOCKET", &DesktopVariables::wayfireSocket, true},
	{"XAUTHORITY", &DesktopVariables::xauthority, false},
	{"DBUS_SESSION_BUS_ADDRESS", &DesktopVariables::busAddress, false},
	{"XDG_RUNTIME_DIR", &DesktopVariables::runtimeFolder, false},
	{"HOME", &DesktopVariables::home, false},
};
const size_t desktopVariableCount =
    sizeof desktopVariableNames / sizeof desktopVariableNames[0];

DesktopVariables
variablesFrom(EnvironmentLookup lookup)
{
	DesktopVariables v;
	for (const DesktopVariableName &n : desktopVariableNames) {
		const char *value = lookup(n.name);
		v.*n.value = value != NULL ? value : "";
	}
	return v;
}

static bool
namesACompositor(const DesktopVariables &v)
{
	for (const DesktopVariableName &n : desktopVariableNames) {
		if (n.namesACompositor && !(v.*n.value).empty())
			return true;
	}
	return false;
}

std::string
howToNameADesktop()
{
	std::string names;
	for (const DesktopVariableName &n : desktopVariableNames) {
		if (n.namesACompositor)
			names += std::string(n.name) + ", ";
	}
	return "name one, as DISPLAY=:0, or WAYLAND_DISPLAY=wayland-0 with its "
	    "compositor's " + names + "or XDG_CURRENT_DESKTOP";
}

bool
namesADesktop(const DesktopVariables &v)
{
	return !v.display.empty() || !v.waylandDisplay.empty() ||
	    namesACompositor(v);
}

// XDG_CURRENT_DESKTOP is a list: "KDE", or "KDE:something".
bool
desktopIs(const DesktopVariables &v, const char *name)
{
	size_t length = strlen(name);
	for (size_t at = 0; at < v.currentDesktop.size();) {
		size_t end = v.currentDesktop.find(':', at);
		if (end == std::string::npos)
			end = v.currentDesktop.size();
		if (end - at == length &&
		    v.currentDesktop.compare(at, length, name) == 0)
			return true;
		at = end + 1;
	}
	return false;
}

// A session says it is X11 (which is also how a script points winseek at
// another X server from inside a Wayland session), or that it is Wayland;
// then the compositor's own socket says which compositor it is, or the
// desktop's name says it is Plasma, whose compositor is KWin, or GNOME.
// A compositor's socket named with no display at all is that compositor,
// as its own client needs no more.
DesktopSource
chooseDesktopSource(const DesktopVariables &v)
{
	if (v.sessionType == "x11")
		return x11Source;
	bool wayland = !v.waylandDisplay.empty() || v.sessionType == "wayland" ||
	    (v.display.empty() && namesACompositor(v));
	if (!wayland)
		return x11Source;
	if (!v.swaySocket.empty())
		return swaySource;
	if (!v.hyprlandSignature.empty())
		return hyprlandSource;
	if (!v.niriSocket.empty())
		return niriSource;
	if (!v.wayfireSocket.empty() || desktopIs(v, "wayfire"))
		return wayfireSource;
	if (desktopIs(v, "KDE"))
		return kwinSource;
	if (desktopIs(v, "GNOME"))
		return gnomeSource;
	return xwaylandOnlySource;
}

std::string
compositorNamed(const DesktopVariables &v)
{
	return v.currentDesktop.empty() ? "this Wayland compositor" :
	    v.currentDesktop;
}

std::string
xauthorityOf(const DesktopVariables &v)
{
	if (!v.xauthority.empty())
		return v.xauthority;
	return v.home.empty() ? "" : v.home + "/.Xauthority";
}

// The first entry of a D-Bus address, where it is a Unix socket's:
// unix:path=... as its path, unix:abstract=... as "@" and its name, their
// values %-escaped.
std::string
busSocketPath(const std::string &address)
{
	std::string entry = address.substr(0, address.find(';'));
	const std::string start = "unix:";
	if (entry.compare(0, start.size(), start) != 0)
		return "";
	std::string path;
	for (size_t at = start.size(); at < entry.size();) {
		size_t end = entry.find(',', at);
		if (end == std::string::npos)
			end = entry.size();
		std::string pair = entry.substr(at, end - at);
		size_t value = pair.compare(0, 5, "path=") == 0 ? 5 :
		    pair.compare(0, 9, "abstract=") == 0 ? 9 : 0;
		if (value == 9)
			path = "@";
		for (size_t i = value; value > 0 && i < pair.size(); i++) {
			if (pair[i] == '%' && i + 2 < pair.size()) {
				path += char(strtol(pair.substr(i + 1, 2).c_str(), NULL, 16));
				i += 2;
			} else {
				path += pair[i];
			}
		}
		at = end + 1;
	}
	return path;
}

std::string
hyprlandSocketPath(const std::string &folder, const std::string &signature)
{
	struct sockaddr_un address;
	std::string path = folder + "/hypr/" + signature + "/.socket.sock";
	return path.substr(0, sizeof address.sun_path - 1);
}
