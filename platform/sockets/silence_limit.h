// Every wait on a peer (an X server, a compositor's socket, a peer on the
// session bus) has one limit: this long without a word from it. A peer
// that answers at all, however slowly, is waited for.
#ifndef WINSEEK_PLATFORM_SOCKETS_SILENCE_LIMIT_H
#define WINSEEK_PLATFORM_SOCKETS_SILENCE_LIMIT_H

#include <string>

const int silenceLimitSeconds = 10;

// "10 seconds", as the line that ends a run says it.
inline std::string
silenceLimitText()
{
	return std::to_string(silenceLimitSeconds) + " seconds";
}

#endif
