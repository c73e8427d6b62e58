// XCB waits inside its own calls with no limit of its own; what bounds
// them is a tick of SIGALRM while the run talks to the server (tick,
// below). The run lets that signal through for the traffic, whatever mask
// or disposition the caller handed over, and puts the mask back after:
// XCB's waits then end by the silence limit and the run's limit alike.
#include "platform/x11/x11_server.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

#include <xcb/res.h>
#include <xcb/xcbext.h>

#include "platform/sockets/run_limits.h"
#include "platform/sockets/silence_limit.h"
#include "platform/x11/x11_replies.h"

xcb_connection_t *connection;
xcb_window_t root;
uint32_t resourceIdMask;
xcb_atom_t atoms[atomCount];

static std::string displayName = "display";
static SourceFailure failure;
static bool opened, xwayland;
// Why the server cannot be believed, where it broke the protocol.
static const char *serverFault;

static const int ticksPerSecond = 4;

static volatile sig_atomic_t repliesHeard, silenceKept;
static volatile sig_atomic_t trafficSocket = -1;
static sig_atomic_t repliesHeardAtTick, silentTicks;
static struct sigaction brokenPipeBefore;
static sigset_t maskBefore;

// The first failure is the one the run reports; false, for the callers.
static bool
failDisplay(FailureKind kind, const std::string &why)
{
	if (!failed(failure))
		failure = sourceFailure(kind, displayName, why);
	return false;
}

// The one signal handler of an X11 run. XCB waits on the server inside
// its own calls (to connect, to send, to read) with no limit, and a
// server that is stopped, or grabbed by another client, never answers.
// Only a signal reaches XCB there. Shutting the connection's socket down,
// which a handler may do, makes every wait of XCB's end at once, the
// connection lost; the run then says it was the silence, or the run's
// own limit, which a server answering just within the silence can reach.
static void
tick(int)
{
	if (repliesHeard != repliesHeardAtTick) {
		repliesHeardAtTick = repliesHeard;
		silentTicks = 0;
	} else {
		silentTicks++;
	}
	if ((silentTicks >= silenceLimitSeconds * ticksPerSecond ||
	    runTimeIsUp()) && !silenceKept) {
		silenceKept = 1;
		shutdown(trafficSocket, SHUT_RDWR);
	}
}

static void
setTicking(bool on)
{
	struct itimerval timer;
	memset(&timer, 0, sizeof timer);
	if (on) {
		timer.it_interval.tv_usec = 1000000 / ticksPerSecond;
		timer.it_value = timer.it_interval;
	}
	setitimer(ITIMER_REAL, &timer, NULL);
}

void
beginServerTraffic()
{
	fflush(stdout);
	resumeRunClock();
	// XCB writes to a server that may have gone: that must end in status
	// 2, not in death by SIGPIPE. Only the X traffic is shielded, so that
	// a closed standard output still ends the program as it ends any other.
	struct sigaction action;
	memset(&action, 0, sizeof action);
	sigemptyset(&action.sa_mask);
	action.sa_handler = SIG_IGN;
	sigaction(SIGPIPE, &action, &brokenPipeBefore);
	action.sa_handler = tick;
	action.sa_flags = SA_RESTART;
	sigaction(SIGALRM, &action, NULL);
	// The caller may hand the run SIGALRM blocked, as some supervisors
	// and runtimes leave it: the tick is the only bound on XCB's waits,
	// so it is let through for the traffic, and the mask put back after.
	sigset_t alarm;
	sigemptyset(&alarm);
	sigaddset(&alarm, SIGALRM);
	sigprocmask(SIG_UNBLOCK, &alarm, &maskBefore);
	repliesHeardAtTick = repliesHeard;
	silentTicks = 0;
	setTicking(true);
}

void
endServerTraffic()
{
	setTicking(false);
	sigprocmask(SIG_SETMASK, &maskBefore, NULL);
	sigaction(SIGPIPE, &brokenPipeBefore, NULL);
}

static const char *
connectionFault(int error)
{
	switch (error) {
	case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
		return "extension not supported";
	case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
		return "out of memory";
	case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
		return "request too long";
	case XCB_CONN_CLOSED_PARSE_ERR:
		return "invalid display name";
	case XCB_CONN_CLOSED_INVALID_SCREEN:
		return "no such screen";
	default:
		return "connection refused or lost";
	}
}

bool
checkConnection()
{
	if (silenceKept)
		return failDisplay(FailureKind::silent, "silent for " + silenceLimitText());
	int error = xcb_connection_has_error(connection);
	if (error != 0)
		return failDisplay(FailureKind::lost,
		    std::string("the connection was lost: ") + connectionFault(error));
	if (serverFault != NULL)
		return failDisplay(FailureKind::malformed, serverFault);
	return true;
}

bool
connectionSound()
{
	return xcb_connection_has_error(connection) == 0 && serverFault == NULL;
}

const SourceFailure &
displayFailure()
{
	return failure;
}

bool
displayWasSilent()
{
	return silenceKept != 0;
}

void
distrustServer(const char *why)
{
	if (serverFault == NULL)
		serverFault = why;
}

// Every request the walk waits on has a reply, so nothing at all, not even
// an error, means the connection is gone or the server skipped ahead in
// its sequence numbers; XCB then takes every earlier request as answered
// and would give nothing for them either, as if every window had closed.
void *
awaitServerReply(unsigned int sequence)
{
	if (sequence == 0 || !connectionSound())
		return NULL;
	xcb_generic_error_t *error = NULL;
	void *reply = xcb_wait_for_reply(connection, sequence, &error);
	repliesHeard = repliesHeard + 1;
	if (reply == NULL && error == NULL)
		distrustServer("a reply is missing: the server skipped it or answered "
		    "out of sequence");
	free(error);
	return reply;
}

static void
internAtoms(int screenNumber)
{
	char selection[32];
	snprintf(selection, sizeof selection, "WM_S%d", screenNumber);
	const char *const names[atomCount] = {
		"_NET_WM_NAME", "UTF8_STRING", "COMPOUND_TEXT", "_NET_CLIENT_LIST",
		"_NET_CLIENT_LIST_STACKING", "_NET_WM_PID", "WM_STATE",
		"_NET_SUPPORTING_WM_CHECK", selection,
	};
	xcb_intern_atom_cookie_t cookies[atomCount];
	for (int i = 0; i < atomCount; i++)
		cookies[i] = xcb_intern_atom(connection, 1,
		    uint16_t(strlen(names[i])), names[i]);
	for (int i = 0; i < atomCount; i++) {
		xcb_intern_atom_reply_t *reply =
		    replyTo<xcb_intern_atom_reply_t>(cookies[i]);
		atoms[i] = reply != NULL ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
		free(reply);
	}
}

// XCB writes a server's refusal to standard error itself, as the server
// worded it, before the run could say a word: heard from it instead, on
// a pipe that takes what fits and never holds XCB up, so that the
// reason goes on winseek's own line.
static xcb_connection_t *
connectHearingRefusal(int fd, xcb_auth_info_t *auth, std::string *refusal)
{
	int ends[2];
	if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
		return xcb_connect_to_fd(fd, auth);
	fflush(stderr);
	int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
	dup2(ends[1], 2);
	xcb_connection_t *c = xcb_connect_to_fd(fd, auth);
	if (saved >= 0) {
		dup2(saved, 2);
		close(saved);
	} else {
		close(2);
	}
	close(ends[1]);
	char heard[512];
	for (ssize_t n; refusal->size() < 4096 &&
	    (n = read(ends[0], heard, sizeof heard)) > 0;)
		refusal->append(heard, size_t(n));
	close(ends[0]);
	return c;
}

bool
openDisplay(XDisplay *display, const std::string &xauthority, bool askXWayland)
{
	if (opened)
		return displayOpen();
	opened = true;
	displayName = "display" + (display->name.empty() ? "" : " " + display->name);
	failure = SourceFailure();
	serverFault = NULL;
	silenceKept = 0;
	xwayland = false;
	if (display->name.empty())
		return failDisplay(FailureKind::unusable,
		    "cannot be opened: DISPLAY is not set");
	if (display->number < 0)
		return failDisplay(FailureKind::unusable,
		    "cannot be opened: invalid display name");
	Reach reach = connectDisplay(display, monotonicMilliseconds() +
	    silenceLimitSeconds * 1000, asNamed);
	if (reach.kind == noAnswer)
		return failDisplay(FailureKind::silent, "silent for " + silenceLimitText());
	if (reach.kind != reached)
		return failDisplay(failureKindOf(reach.kind), "cannot be opened: " +
		    display->socket.path + ": " + reach.why);
	XCookie cookie = cookieFor(*display, xauthority, false);
	bool withheld = !cookieMayGo(*display, cookie);
	std::string data = withheld ? "" : cookie.data;
	// XCB now holds the socket, and closes it with the connection.
	trafficSocket = display->socket.fd;
	display->socket.fd = -1;
	static char cookieName[] = "MIT-MAGIC-COOKIE-1";
	xcb_auth_info_t auth = {int(sizeof cookieName - 1), cookieName,
	    int(data.size()), &data[0]};
	std::string refusal;
	connection = connectHearingRefusal(trafficSocket,
	    data.empty() ? NULL : &auth, &refusal);
	if (silenceKept)
		return failDisplay(FailureKind::silent, "silent for " + silenceLimitText());
	int error = xcb_connection_has_error(connection);
	if (error != 0) {
		// Why it refused, and why it had no cookie where it had none.
		// A refusal that says nothing is worded as XCB's own.
		refusal.erase(refusal.find_last_not_of("\n") + 1);
		std::string why = !refusal.empty() ? "the server refused: " +
		    refusal : connectionFault(error);
		if (withheld)
			why = whyCookieWithheld(*display) + ", and " + why;
		else if (data.empty() && cookie.fileUnread)
			why = "no cookie taken from " + cookie.why + ", and " + why;
		return failDisplay(FailureKind::refused, "cannot be opened: " + why);
	}

	const xcb_setup_t *setup = xcb_get_setup(connection);
	resourceIdMask = setup->resource_id_mask;
	switch (readSetupRoot(setup, display->screen, &root)) {
	case rootRead:
		break;
	case noSuchScreen:
		return failDisplay(FailureKind::unusable,
		    "cannot be opened: no such screen");
	case setupRunsPast:
		distrustServer("the connection setup runs past its end");
		return checkConnection();
	}
	// Their answers come back with the atoms'.
	xcb_prefetch_extension_data(connection, &xcb_res_id);
	xcb_query_extension_cookie_t xwaylandCookie = {0};
	if (askXWayland)
		xwaylandCookie = xcb_query_extension(connection, 8, "XWAYLAND");
	internAtoms(display->screen);
	xcb_query_extension_reply_t *present =
	    replyTo<xcb_query_extension_reply_t>(xwaylandCookie);
	xwayland = present != NULL && present->present;
	free(present);
	return checkConnection();
}

bool
displayOpen()
{
	return connection != NULL && connectionSound() && !silenceKept;
}

bool
displayIsXWayland()
{
	return xwayland;
}

void
closeDisplay()
{
	if (connection != NULL)
		xcb_disconnect(connection);
	connection = NULL;
	trafficSocket = -1;
}
