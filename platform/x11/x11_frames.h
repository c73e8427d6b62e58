// The client window each top-level window stands for. Under a reparenting
// window manager most top-level windows are frames, and the window that
// matters is the client inside: the one in the manager's client list
// (EWMH), or the one it marked with WM_STATE (ICCCM).
#ifndef WINSEEK_PLATFORM_X11_FRAMES_H
#define WINSEEK_PLATFORM_X11_FRAMES_H

#include <stddef.h>

#include <vector>

#include <xcb/xcb.h>

// Sent with the other requests of the start, and collected in turn.
void sendClientListRequests();
void collectClientLists();

// The clients in the manager's stacking list, top first: one round trip,
// with no other reply outstanding. Empty where it keeps none.
std::vector<xcb_window_t> readClientsTopFirst();

// Learns how deep the manager puts its clients: a few round trips, to be
// made with no other reply outstanding.
void learnFrameDepth();

// Asks the next count clients in stacking order for their frames, ahead of
// a batch of count windows. Returns whether it sent anything; then
// collectFrameQueries must come once every reply sent before is collected.
bool sendFrameQueries(size_t count);
void collectFrameQueries();

// The client that the client list places at a top-level window: the
// window itself, or the client in its frame. XCB_WINDOW_NONE if none.
xcb_window_t placedClient(xcb_window_t topLevel);

// Whether a top-level window may hold a client the list does not place.
bool worthLookingInside(xcb_window_t topLevel, bool titled);

// Replaces each window by the window at or below it that carries WM_STATE,
// the topmost at the shallowest depth, and leaves it where there is none.
// Says which it replaced. Round trips, with no other reply outstanding.
std::vector<bool> findClientsInside(std::vector<xcb_window_t> &windows);

#endif
