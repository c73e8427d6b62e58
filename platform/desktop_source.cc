#include "platform/desktop_source.h"

#include <string.h>

static bool
isSet(EnvironmentLookup lookup, const char *name)
{
	const char *value = lookup(name);
	return value != NULL && value[0] != '\0';
}

static bool
equals(EnvironmentLookup lookup, const char *name, const char *expected)
{
	const char *value = lookup(name);
	return value != NULL && strcmp(value, expected) == 0;
}

// XDG_CURRENT_DESKTOP is a list: "KDE", or "KDE:something".
static bool
desktopIs(EnvironmentLookup lookup, const char *name)
{
	const char *list = lookup("XDG_CURRENT_DESKTOP");
	size_t length = strlen(name);
	for (const char *p = list; p != NULL && *p != '\0';) {
		const char *end = strchr(p, ':');
		size_t n = end != NULL ? size_t(end - p) : strlen(p);
		if (n == length && strncmp(p, name, n) == 0)
			return true;
		p = end != NULL ? end + 1 : NULL;
	}
	return false;
}

// A session says it is X11 (which is also how a script points winseek at
// another X server from inside a Wayland session), or that it is Wayland;
// then the compositor's own socket says which compositor it is, or the
// desktop's name says it is Plasma, whose compositor is KWin, or GNOME.
DesktopSource
chooseDesktopSource(EnvironmentLookup lookup)
{
	if (equals(lookup, "XDG_SESSION_TYPE", "x11"))
		return x11Source;
	if (!isSet(lookup, "WAYLAND_DISPLAY") &&
	    !equals(lookup, "XDG_SESSION_TYPE", "wayland"))
		return x11Source;
	if (isSet(lookup, "SWAYSOCK"))
		return swaySource;
	if (isSet(lookup, "HYPRLAND_INSTANCE_SIGNATURE"))
		return hyprlandSource;
	if (isSet(lookup, "NIRI_SOCKET"))
		return niriSource;
	if (desktopIs(lookup, "KDE"))
		return kwinSource;
	if (desktopIs(lookup, "GNOME"))
		return gnomeSource;
	return xwaylandOnlySource;
}
