// A desktop the run's environment names is reached as the desktop's own
// programs reach it: the socket a variable names, a display over TCP
// where DISPLAY names a host, and the bus at the Unix socket
// DBUS_SESSION_BUS_ADDRESS gives. Each passes the one gate: a compositor's
// socket or a bus that another user serves is refused (root may name
// anyone's), and another user's X server is reached without a cookie
// (x11_display.h).
#include "platform/desktop/desktop.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/desktop/session_search.h"
#include "platform/sockets/bus_conversation.h"
#include "platform/sockets/silence_limit.h"

static long long
limitFromNow()
{
	return monotonicMilliseconds() + silenceLimitSeconds * 1000;
}

static std::string
saidOfConnecting(const Reach &reach)
{
	if (reach.kind == noAnswer)
		return "silent for " + silenceLimitText();
	return reach.why;
}

static SourceFailure
connectNamed(const char *compositor, const std::string &path, PathTaken taken,
    Desktop *d)
{
	d->compositor = compositor;
	std::string peer = std::string(compositor) + " at " + path;
	Reach reach = connectPeer(path, limitFromNow(), taken, &d->ipc);
	if (reach.kind != reached)
		return sourceFailure(failureKindOf(reach.kind), peer,
		    saidOfConnecting(reach));
	if (!namedPeerTaken(d->ipc)) {
		std::string stranger = servedByStranger(d->ipc);
		closePeer(&d->ipc);
		return sourceFailure(FailureKind::refused, peer, stranger);
	}
	return SourceFailure();
}

// The socket is in $XDG_RUNTIME_DIR/hypr from Hyprland 0.40 on, and in
// /tmp/hypr before. A signature is a folder's name, never a path. Anyone
// can make a folder in /tmp: a socket there is used only when this user
// or root serves it.
static SourceFailure
connectHyprland(const DesktopKind &kind, Desktop *d)
{
	const std::string &signature = d->variables.*kind.socket;
	const std::string &runtime = d->variables.runtimeFolder;
	std::string peer = std::string(kind.compositor) + " " + signature;
	if (signature.find('/') != std::string::npos || signature == "." ||
	    signature == "..")
		return sourceFailure(FailureKind::unusable, peer,
		    std::string(variableName(kind.socket)) + " is not a folder's name");
	std::string inRuntime = hyprlandSocketPath(runtime, signature);
	std::string inTmp = hyprlandSocketPath("/tmp", signature);
	struct stat info;
	bool ownFolder = !runtime.empty() && runtime[0] == '/' &&
	    stat(inRuntime.c_str(), &info) == 0;
	if (!ownFolder && stat(inTmp.c_str(), &info) != 0)
		return sourceFailure(FailureKind::unreachable, peer,
		    "no socket, neither in " +
		    (!runtime.empty() && runtime[0] == '/' ? runtime :
		    std::string("$XDG_RUNTIME_DIR")) + "/hypr nor in /tmp/hypr: "
		    "is Hyprland running?");
	SourceFailure failure;
	if (ownFolder)
		failure = connectNamed(kind.compositor, inRuntime, asNamed, d);
	else
		failure = connectNamed(kind.compositor, inTmp, asFound, d);
	// A socket found in /tmp, where anyone can make the folder, was not
	// named: even root takes it only from this user or root.
	if (!failed(failure) && !ownFolder && !trustedPeer(d->ipc)) {
		failure = sourceFailure(FailureKind::refused, std::string(kind.compositor) +
		    " at " + d->ipc.path, servedByStranger(d->ipc));
		closePeer(&d->ipc);
	}
	return failure;
}

// The bus the session's programs reach: at the address named, or, as
// sd-bus takes it, $XDG_RUNTIME_DIR/bus.
static SourceFailure
openNamedBus(const char *compositor, Desktop *d)
{
	d->compositor = compositor;
	const DesktopVariables &v = d->variables;
	std::string path = v.busAddress.empty() ?
	    (v.runtimeFolder.empty() ? "" : v.runtimeFolder + "/bus") :
	    busSocketPath(v.busAddress);
	if (path.empty() && !v.busAddress.empty())
		return sourceFailure(FailureKind::unusable, compositor,
		    "no session bus at " + v.busAddress + ": winseek takes a bus "
		    "by its Unix socket alone, whose peer it can check");
	if (path.empty())
		return sourceFailure(FailureKind::unusable, compositor,
		    "no session bus: neither DBUS_SESSION_BUS_ADDRESS nor "
		    "XDG_RUNTIME_DIR is set");
	PeerSocket socket;
	Reach reach;
	if (path[0] == '@')
		reach = connectAbstractPeer(path.substr(1), limitFromNow(), &socket);
	else
		reach = connectPeer(path, limitFromNow(), asNamed, &socket);
	if (reach.kind != reached)
		return sourceFailure(failureKindOf(reach.kind), compositor,
		    "no session bus: " + saidOfConnecting(reach));
	if (!namedPeerTaken(socket)) {
		std::string stranger = servedByStranger(socket);
		closePeer(&socket);
		return sourceFailure(FailureKind::refused, compositor,
		    "the session bus at " + socket.path + " is " + stranger);
	}
	reach = openSessionBus(&socket, &d->bus);
	if (reach.kind != reached)
		return sourceFailure(FailureKind::unreachable, compositor, reach.why);
	return SourceFailure();
}

// wayfire names its socket in WAYFIRE_SOCKET, else it lies in the
// runtime folder by the Wayland display's name. Where there is none its
// ipc plugin is not loaded: the run sees XWayland alone, and says why.
static SourceFailure
connectWayfire(const DesktopKind &kind, Desktop *d)
{
	const DesktopVariables &v = d->variables;
	if (!(v.*kind.socket).empty())
		return connectNamed(kind.compositor, v.*kind.socket, asNamed, d);
	d->compositor = kind.compositor;
	if (v.runtimeFolder.empty() || v.waylandDisplay.empty() ||
	    v.waylandDisplay.find('/') != std::string::npos)
		return SourceFailure();
	std::string path = v.runtimeFolder + "/" + kind.socketPrefix +
	    v.waylandDisplay + "-" + kind.socketSuffix;
	struct stat s;
	if (lstat(path.c_str(), &s) != 0)
		return SourceFailure();
	return connectNamed(kind.compositor, path, asNamed, d);
}

static SourceFailure
openNamed(Desktop *d)
{
	const DesktopVariables &v = d->variables;
	d->source = chooseDesktopSource(v);
	d->xauthority = xauthorityOf(v);
	if (!parseDisplay(v.display, &d->display))
		d->display.name = v.display;
	const DesktopKind &kind = kindOf(d->source);
	switch (kind.reach) {
	case reachNamedSocket:
		return connectNamed(kind.compositor, v.*kind.socket, asNamed, d);
	case reachWayfire:
		return connectWayfire(kind, d);
	case reachHyprland:
		return connectHyprland(kind, d);
	case reachSessionBus:
		return openNamedBus(kind.compositor, d);
	case reachNothing:
		d->compositor = compositorFor(d->source, v);
		return SourceFailure();
	case reachDisplay:
		break;
	}
	return SourceFailure();
}

SourceFailure
findDesktop(const DesktopVariables &run, Desktop *d)
{
	SourceFailure failure;
	if (namesADesktop(run)) {
		d->variables = run;
		failure = openNamed(d);
	} else {
		failure = searchForDesktop(run, d);
	}
	if (failed(failure))
		closeDesktop(d);
	return failure;
}

void
closeDesktop(Desktop *d)
{
	closePeer(&d->ipc);
	closePeer(&d->display.socket);
	closeSessionBus(&d->bus);
}
