// The session bus, opened once for the run over the socket it connected
// to and checked, and a conversation on it with one peer (the user's
// service manager, KWin, GNOME Shell), under the silence limit: every call
// is sent without blocking, and every wait, for a reply or for a call the
// peer makes, goes through one loop that checks the limit on each pass,
// whatever else arrives. A conversation that must undo something before
// the run ends holds the stop signals (SIGINT, SIGTERM, SIGHUP): they are
// let in only while it waits, and a run they stop ends, once the
// conversation has, by the same signal.
#ifndef WINSEEK_PLATFORM_SOCKETS_BUS_CONVERSATION_H
#define WINSEEK_PLATFORM_SOCKETS_BUS_CONVERSATION_H

#include <signal.h>
#include <stdint.h>

#include <string>

#include "platform/sockets/peer_socket.h"
#include "platform/sockets/session_bus.h"
#include "platform/sockets/silence_limit.h"

struct BusConversation {
	sd_bus *bus;		// the run's, which outlives the conversation
	uint64_t lastHeard;	// when a reply last came, in microseconds
	bool holdsSignals;
	sigset_t signalsBefore;
	struct sigaction actionsBefore[3];
};

// A call sent, and what came back for it: the reply, or an error.
struct BusCall {
	sd_bus_slot *slot;
	sd_bus_message *reply;	// NULL until it comes
	bool answered;
};

enum BusWait { heard, silent, stopped, busLost };

// The silence limit, in microseconds.
const uint64_t busPatience = silenceLimitSeconds * 1000000ull;

// Loads sd-bus and opens a bus client on the socket, which it then holds,
// once its peer has passed the gate: reached where it did, else why not.
// The bus is closed once opened, whatever came of opening it.
Reach openSessionBus(PeerSocket *socket, sd_bus **bus);
void closeSessionBus(sd_bus **bus);

// A conversation on the bus; it is ended once begun.
void beginConversation(BusConversation *c, sd_bus *bus, bool holdSignals);

// Sends a call; types and what follows as sd_bus_message_append takes them.
// False where it could not be sent.
bool sendCall(BusConversation *c, BusCall *call, const char *destination,
    const char *path, const char *interface, const char *member,
    const char *types, ...);

// Waits until *done, the silence limit, a stop signal (where the
// conversation holds them) or the loss of the bus.
BusWait awaitBus(BusConversation *c, const bool *done);
BusWait awaitCall(BusConversation *c, BusCall *call);
// For a conversation that is ending: waits at most grace microseconds,
// and never past the run's limit, and lets no stop signal cut it short.
// Whether the reply came.
bool awaitCallWithin(BusConversation *c, BusCall *call, uint64_t grace);
// A peer that makes a call is heard.
void heardFromPeer(BusConversation *c);

// Whether a call came back as an error, and what that error says.
bool callFailed(const BusCall &call);
std::string callError(const BusCall &call);
void forgetCall(BusCall *call);

// Writes out what was sent, waiting at most grace microseconds and never
// past the run's limit, then gives back the signal handling the run had.
// Returns the stop signal that came while the conversation held them, if
// one did: it is still held, and the run is to end by it.
int endConversation(BusConversation *c, uint64_t grace);

#endif
