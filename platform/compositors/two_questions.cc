#include "platform/compositors/two_questions.h"

#include "platform/sockets/ipc_socket.h"

// One question on a connection of its own, and the one reply.
static std::string
askOnce(const char *compositor, PeerSocket *endpoint, const std::string &request,
    bool untilNewline, SourceFailure *failure)
{
	CompositorSocket socket = openCompositorSocket(compositor, endpoint);
	sendRequest(&socket, request);
	std::string reply = receiveReply(&socket, untilNewline);
	closeCompositorSocket(&socket);
	*failure = socket.failure;
	return reply;
}

SourceFailure
askTwoQuestions(const char *compositor, PeerSocket *endpoint,
    const char *const questions[2], bool untilNewline, TwoReplyReader read,
    std::vector<ListedWindow> *windows)
{
	SourceFailure failure;
	std::string first = askOnce(compositor, endpoint, questions[0],
	    untilNewline, &failure);
	if (failed(failure))
		return failure;
	std::string second = askOnce(compositor, endpoint, questions[1],
	    untilNewline, &failure);
	if (failed(failure))
		return failure;
	if (!read(first, second, windows))
		return sourceFailure(FailureKind::malformed, std::string(compositor) +
		    " at " + endpoint->path, "the reply is not a list of windows");
	return SourceFailure();
}
