#include "platform/desktop/desktop_source.h"

#include <stdlib.h>
#include <string.h>
#include <sys/un.h>

const DesktopVariableName desktopVariableNames[] = {
	{"DISPLAY", &DesktopVariables::display},
	{"WAYLAND_DISPLAY", &DesktopVariables::waylandDisplay},
	{"XDG_SESSION_TYPE", &DesktopVariables::sessionType},
	{"XDG_CURRENT_DESKTOP", &DesktopVariables::currentDesktop},
	{"SWAYSOCK", &DesktopVariables::swaySocket},
	{"HYPRLAND_INSTANCE_SIGNATURE", &DesktopVariables::hyprlandSignature},
	{"NIRI_SOCKET", &DesktopVariables::niriSocket},
	{"WAYFIRE_SOCKET", &DesktopVariables::wayfireSocket},
	{"XAUTHORITY", &DesktopVariables::xauthority},
	{"DBUS_SESSION_BUS_ADDRESS", &DesktopVariables::busAddress},
	{"XDG_RUNTIME_DIR", &DesktopVariables::runtimeFolder},
	{"HOME", &DesktopVariables::home},
};
const size_t desktopVariableCount =
    sizeof desktopVariableNames / sizeof desktopVariableNames[0];

constexpr DesktopKind desktopKinds[] = {
	{swaySource, "sway", &DesktopVariables::swaySocket, NULL,
	    "sway-ipc.", ".sock", reachNamedSocket, {NULL, NULL}},
	{hyprlandSource, "Hyprland", &DesktopVariables::hyprlandSignature, NULL,
	    NULL, NULL, reachHyprland, {NULL, NULL}},
	{niriSource, "niri", &DesktopVariables::niriSocket, NULL,
	    "niri.", ".sock", reachNamedSocket, {NULL, NULL}},
	{wayfireSource, "wayfire", &DesktopVariables::wayfireSocket, "wayfire",
	    "wayfire-", ".socket", reachWayfire, {NULL, NULL}},
	// Plasma's kwin_wayland_wrapper serves KWin's sockets, under a name
	// /proc cuts to fifteen bytes.
	{kwinSource, "KWin", NULL, "KDE", NULL, NULL, reachSessionBus,
	    {"kwin_wayland", "kwin_wayland_wr"}},
	{gnomeSource, "GNOME Shell", NULL, "GNOME", NULL, NULL, reachSessionBus,
	    {"gnome-shell", NULL}},
	{xwaylandOnlySource, NULL, NULL, NULL, NULL, NULL, reachNothing,
	    {NULL, NULL}},
	{x11Source, NULL, NULL, NULL, NULL, NULL, reachDisplay, {NULL, NULL}},
};
const size_t desktopKindCount = sizeof desktopKinds / sizeof desktopKinds[0];

// A source without its row, or with two, does not build.
static constexpr bool
eachSourceHasOneRow()
{
	for (int source = 0; source < desktopSourceCount; source++) {
		if (rowsOf(desktopKinds, source) != 1)
			return false;
	}
	return true;
}
static_assert(eachSourceHasOneRow(), "each desktop source has one row");

const DesktopKind &
kindOf(DesktopSource source)
{
	for (size_t i = 0; i < desktopKindCount; i++) {
		const DesktopKind &k = desktopKinds[i];
		if (k.source == source)
			return k;
	}
	return desktopKinds[desktopKindCount - 1];
}

const char *
variableName(std::string DesktopVariables::*value)
{
	for (const DesktopVariableName &n : desktopVariableNames) {
		if (n.value == value)
			return n.name;
	}
	return "";
}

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
	for (size_t i = 0; i < desktopKindCount; i++) {
		const DesktopKind &k = desktopKinds[i];
		if (k.socket != NULL && !(v.*k.socket).empty())
			return true;
	}
	return false;
}

std::string
howToNameADesktop()
{
	std::string names;
	for (size_t i = 0; i < desktopKindCount; i++) {
		const DesktopKind &k = desktopKinds[i];
		if (k.socket != NULL)
			names += std::string(variableName(k.socket)) + ", ";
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
	for (size_t i = 0; i < desktopKindCount; i++) {
		const DesktopKind &k = desktopKinds[i];
		if (k.socket != NULL && !(v.*k.socket).empty())
			return k.source;
	}
	for (size_t i = 0; i < desktopKindCount; i++) {
		const DesktopKind &k = desktopKinds[i];
		if (k.currentDesktop != NULL && desktopIs(v, k.currentDesktop))
			return k.source;
	}
	return xwaylandOnlySource;
}

std::string
compositorNamed(const DesktopVariables &v)
{
	return v.currentDesktop.empty() ? "this Wayland compositor" :
	    v.currentDesktop;
}

std::string
compositorFor(DesktopSource source, const DesktopVariables &v)
{
	const char *name = kindOf(source).compositor;
	return name != NULL ? name : compositorNamed(v);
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
