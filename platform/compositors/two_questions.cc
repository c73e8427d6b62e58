#include "platform/compositors/two_questions.h"

#include "platform/sockets/ipc_socket.h"

// Both questions at once, each on a connection of its own, and the two
// replies read in turn: one round trip. A compositor that answers one
// connection after the other owes the second answer within the silence
// limit of the first coming whole.
SourceFailure
askTwoQuestions(const char *compositor, PeerSocket *endpoint,
    const char *const questions[2], bool untilNewline, TwoReplyReader read,
    std::vector<ListedWindow> *windows)
{
	CompositorSocket sockets[2];
	for (int i = 0; i < 2; i++) {
		sockets[i] = openCompositorSocket(compositor, endpoint);
		sendRequest(&sockets[i], questions[i]);
	}
	std::string first = receiveReply(&sockets[0], untilNewline);
	awaitNextAnswer(&sockets[1]);
	std::string second;
	if (!failed(sockets[0].failure))
		second = receiveReply(&sockets[1], untilNewline);
	for (CompositorSocket &socket : sockets)
		closeCompositorSocket(&socket);
	if (failed(sockets[0].failure))
		return sockets[0].failure;
	if (failed(sockets[1].failure))
		return sockets[1].failure;
	if (!read(first, second, windows))
		return sourceFailure(FailureKind::malformed, std::string(compositor) +
		    " at " + endpoint->path, "the reply is not a list of windows");
	return SourceFailure();
}
