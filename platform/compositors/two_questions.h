// What Hyprland and niri answer, each question on a connection of its
// own: the two replies, read together into windows.
#ifndef WINSEEK_PLATFORM_COMPOSITORS_TWO_QUESTIONS_H
#define WINSEEK_PLATFORM_COMPOSITORS_TWO_QUESTIONS_H

#include <string>
#include <vector>

#include "platform/compositors/window_list.h"
#include "platform/sockets/peer_socket.h"
#include "platform/source_failure.h"

typedef bool (*TwoReplyReader)(const std::string &first,
    const std::string &second, std::vector<ListedWindow> *windows);
SourceFailure askTwoQuestions(const char *compositor, PeerSocket *endpoint,
    const char *const questions[2], bool untilNewline, TwoReplyReader read,
    std::vector<ListedWindow> *windows);

#endif
