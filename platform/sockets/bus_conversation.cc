#include "platform/sockets/bus_conversation.h"

#include <errno.h>
#include <poll.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "platform/sockets/run_limits.h"

static const int stopSignals[3] = {SIGINT, SIGTERM, SIGHUP};

// Only a signal handler's flag can be module-level state: the handler
// has no other way to reach the conversation.
static volatile sig_atomic_t stopSignal;

static void
noteStop(int signal)
{
	stopSignal = signal;
}

static uint64_t
monotonicMicros()
{
	return uint64_t(monotonicMicroseconds());
}

// The stop signals are blocked but while the conversation waits, so a
// signal is never lost between a check and a wait. One the run already
// ignored (as nohup leaves SIGHUP) stays ignored.
static void
holdStopSignals(BusConversation *c)
{
	sigset_t held;
	sigemptyset(&held);
	for (int i = 0; i < 3; i++) {
		sigaction(stopSignals[i], NULL, &c->actionsBefore[i]);
		if (c->actionsBefore[i].sa_handler != SIG_IGN)
			sigaddset(&held, stopSignals[i]);
	}
	sigprocmask(SIG_BLOCK, &held, &c->signalsBefore);
	struct sigaction action;
	memset(&action, 0, sizeof action);
	sigemptyset(&action.sa_mask);
	action.sa_handler = noteStop;
	for (int i = 0; i < 3; i++) {
		if (c->actionsBefore[i].sa_handler != SIG_IGN)
			sigaction(stopSignals[i], &action, NULL);
	}
	c->holdsSignals = true;
}

// Opening only starts the connection; the bus's answers are waited for
// as any other.
static Reach
startBus(sd_bus *bus, int r, sd_bus **out)
{
	if (r >= 0)
		r = sdBus.sd_bus_set_bus_client(bus, 1);
	if (r >= 0)
		r = sdBus.sd_bus_start(bus);
	if (r < 0) {
		sdBus.sd_bus_unref(bus);
		return {notReached, std::string("no session bus: ") + strerror(-r)};
	}
	*out = bus;
	return {reached, ""};
}

Reach
openSessionBus(PeerSocket *socket, sd_bus **out)
{
	*out = NULL;
	if (const char *why = loadSessionBus()) {
		closePeer(socket);
		return {notReached, std::string("cannot load sd-bus: ") + why};
	}
	sd_bus *bus;
	int r = sdBus.sd_bus_new(&bus);
	if (r < 0) {
		closePeer(socket);
		return {notReached, std::string("no session bus: ") + strerror(-r)};
	}
	r = sdBus.sd_bus_set_fd(bus, socket->fd, socket->fd);
	if (r >= 0)
		socket->fd = -1;
	else
		closePeer(socket);
	return startBus(bus, r, out);
}

void
closeSessionBus(sd_bus **bus)
{
	if (*bus != NULL) {
		sdBus.sd_bus_close(*bus);
		sdBus.sd_bus_unref(*bus);
	}
	*bus = NULL;
}

void
beginConversation(BusConversation *c, sd_bus *bus, bool holdSignals)
{
	c->bus = bus;
	c->lastHeard = monotonicMicros();
	if (holdSignals)
		holdStopSignals(c);
}

static int
keepReply(sd_bus_message *reply, void *data, sd_bus_error *)
{
	BusCall *call = static_cast<BusCall *>(data);
	call->reply = sdBus.sd_bus_message_ref(reply);
	call->answered = true;
	return 1;
}

bool
sendCall(BusConversation *c, BusCall *call, const char *destination,
    const char *path, const char *interface, const char *member,
    const char *types, ...)
{
	*call = BusCall();
	sd_bus_message *message = NULL;
	if (sdBus.sd_bus_message_new_method_call(c->bus, &message, destination,
	    path, interface, member) < 0)
		return false;
	va_list arguments;
	va_start(arguments, types);
	int r = types[0] == '\0' ? 0 :
	    sdBus.sd_bus_message_appendv(message, types, arguments);
	va_end(arguments);
	// The limit is the conversation's own; sd-bus's must not come first.
	if (r >= 0)
		r = sdBus.sd_bus_call_async(c->bus, &call->slot, message, keepReply,
		    call, UINT64_MAX - 1);
	sdBus.sd_bus_message_unref(message);
	return r >= 0;
}

void
heardFromPeer(BusConversation *c)
{
	c->lastHeard = monotonicMicros();
}

// Every wait, a grace included, ends by the run's own limit too.
static uint64_t
withinRunMicros(uint64_t until)
{
	uint64_t runEnds = uint64_t(runDeadline()) * 1000;
	if (runEnds < until)
		return runEnds;
	return until;
}

// One pass: dispatch what has come, then check every way the wait can
// end before waiting on.
static BusWait
pump(BusConversation *c, const bool *done, uint64_t until, bool stoppable)
{
	for (;;) {
		int r = sdBus.sd_bus_process(c->bus, NULL);
		if (r < 0)
			return busLost;
		if (*done)
			return heard;
		if (stoppable && stopSignal != 0)
			return stopped;
		uint64_t now = monotonicMicros();
		if (now >= until)
			return silent;
		if (r > 0)
			continue;
		int events = sdBus.sd_bus_get_events(c->bus);
		if (events < 0)
			return busLost;
		struct pollfd waiting = {sdBus.sd_bus_get_fd(c->bus), short(events), 0};
		uint64_t left = until - now;
		struct timespec timeout = {time_t(left / 1000000),
		    long(left % 1000000) * 1000};
		if (ppoll(&waiting, 1, &timeout,
		    c->holdsSignals ? &c->signalsBefore : NULL) < 0 && errno != EINTR)
			return busLost;
	}
}

BusWait
awaitBus(BusConversation *c, const bool *done)
{
	for (;;) {
		uint64_t heardBefore = c->lastHeard;
		BusWait w = pump(c, done, withinRunMicros(c->lastHeard + busPatience),
		    true);
		// A reply or a call from the peer during the wait starts the
		// limit afresh; nothing else does.
		if (w != silent || c->lastHeard == heardBefore)
			return w;
	}
}

// sd-bus answers every call still waiting when the bus goes with an
// error of its own making, "Connection terminated": that is the bus lost,
// not the peer's word.
BusWait
awaitCall(BusConversation *c, BusCall *call)
{
	BusWait w = awaitBus(c, &call->answered);
	if (!call->answered)
		return w;
	if (sdBus.sd_bus_message_get_error(call->reply) != NULL &&
	    sdBus.sd_bus_is_open(c->bus) <= 0)
		return busLost;
	heardFromPeer(c);
	return w;
}

bool
callFailed(const BusCall &call)
{
	return call.reply != NULL &&
	    sdBus.sd_bus_message_get_error(call.reply) != NULL;
}

std::string
callError(const BusCall &call)
{
	if (call.reply == NULL)
		return "";
	const sd_bus_error *error = sdBus.sd_bus_message_get_error(call.reply);
	if (error == NULL)
		return "";
	// An error however little it says is worded.
	if (error->message != NULL && error->message[0] != '\0')
		return error->message;
	if (error->name != NULL && error->name[0] != '\0')
		return error->name;
	return "an error";
}

void
forgetCall(BusCall *call)
{
	if (call->slot != NULL)
		sdBus.sd_bus_slot_unref(call->slot);
	if (call->reply != NULL)
		sdBus.sd_bus_message_unref(call->reply);
	*call = BusCall();
}

bool
awaitCallWithin(BusConversation *c, BusCall *call, uint64_t grace)
{
	pump(c, &call->answered, withinRunMicros(monotonicMicros() + grace), false);
	return call->answered;
}

static void
flushWithin(BusConversation *c, uint64_t grace)
{
	uint64_t until = withinRunMicros(monotonicMicros() + grace);
	uint64_t queued = 0;
	while (sdBus.sd_bus_get_n_queued_write(c->bus, &queued) >= 0 && queued > 0) {
		if (sdBus.sd_bus_process(c->bus, NULL) < 0)
			return;
		uint64_t now = monotonicMicros();
		int events = sdBus.sd_bus_get_events(c->bus);
		if (now >= until || events < 0)
			return;
		struct pollfd waiting = {sdBus.sd_bus_get_fd(c->bus), short(events), 0};
		poll(&waiting, 1, int((until - now + 999) / 1000));
	}
}

int
endConversation(BusConversation *c, uint64_t grace)
{
	if (c->bus != NULL)
		flushWithin(c, grace);
	c->bus = NULL;
	if (!c->holdsSignals)
		return 0;
	c->holdsSignals = false;
	for (int i = 0; i < 3; i++)
		sigaction(stopSignals[i], &c->actionsBefore[i], NULL);
	int signal = stopSignal;
	stopSignal = 0;
	// A signal that came while it was held stays pending, and takes its
	// course once the run lets it in.
	if (signal == 0)
		sigprocmask(SIG_SETMASK, &c->signalsBefore, NULL);
	return signal;
}
