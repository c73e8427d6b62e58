// Titles and owners of the top-level windows, read in batches that grow as
// the walk goes on. Every request of a batch is sent before the first reply
// is collected, so a batch costs one round trip whatever its size, and a
// search that stops early reads little more than it needs.
#ifndef WINSEEK_PLATFORM_X11_BATCHES_H
#define WINSEEK_PLATFORM_X11_BATCHES_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include <xcb/xcb.h>

#include "platform/window_manager.h"

struct WindowFacts {
	xcb_window_t topLevel;
	xcb_window_t client;	// the window titles and owners are read from
	char title[keptTitleBytes + 1];
	size_t titleLength;
	uint32_t processId;
	bool ownerKnown;
};

// Sent with the other requests of the start, and collected in turn.
void sendOwnerSupportQuery();
void collectOwnerSupport();

// The root's children, top of the stack first.
void setStack(std::vector<xcb_window_t> topFirst);
size_t stackSize();

// The facts of the window at position, or NULL where the batch that holds
// it has yet to be read.
const WindowFacts *readFacts(size_t position);
// Reads the batch that starts at position, and sends the next. False,
// with displayFailure saying why, where the display failed.
bool readBatch(size_t position);

// The titles and owners of the clients named in facts, in one batch and
// apart from any walk of the stack: for windows that a compositor names
// without telling all of what they are.
void readClientFacts(std::vector<WindowFacts> *facts);

#endif
