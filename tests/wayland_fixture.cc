// Puts windows with chosen titles on a Wayland compositor for the tests,
// as xdg-shell toplevels, then keeps them there until its standard input
// closes.
//
//   wayland_fixture [--churn | --shown] TITLE ...
//
// Each TITLE makes one window, mapped in order. It prints "ready PID" once
// the compositor has taken every window on; with --shown, once it has also
// drawn the last on the screen, which may come a frame or more after the
// map. --churn then goes on opening
// and closing titled windows as fast as the compositor lets it, until its
// standard input closes.
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

static wl_display *display;
static wl_compositor *compositor;
static wl_shm *shm;
static xdg_wm_base *wmBase;

struct Toplevel {
	wl_surface *surface;
	xdg_surface *shellSurface;
	xdg_toplevel *toplevel;
	wl_buffer *buffer;
	bool configured, drawn;
};

static void
bindGlobal(void *, wl_registry *registry, uint32_t name,
    const char *interface, uint32_t)
{
	if (strcmp(interface, wl_compositor_interface.name) == 0)
		compositor = static_cast<wl_compositor *>(wl_registry_bind(registry,
		    name, &wl_compositor_interface, 1));
	else if (strcmp(interface, wl_shm_interface.name) == 0)
		shm = static_cast<wl_shm *>(wl_registry_bind(registry, name,
		    &wl_shm_interface, 1));
	else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
		wmBase = static_cast<xdg_wm_base *>(wl_registry_bind(registry,
		    name, &xdg_wm_base_interface, 1));
}

static void
dropGlobal(void *, wl_registry *, uint32_t)
{
}

static const wl_registry_listener registryListener = {bindGlobal, dropGlobal};

// A compositor takes a client that misses its pings for hung.
static void
answerPing(void *, xdg_wm_base *base, uint32_t serial)
{
	xdg_wm_base_pong(base, serial);
}

static const xdg_wm_base_listener wmBaseListener = {answerPing};

static void
configureSurface(void *data, xdg_surface *shellSurface, uint32_t serial)
{
	xdg_surface_ack_configure(shellSurface, serial);
	static_cast<Toplevel *>(data)->configured = true;
}

static const xdg_surface_listener surfaceListener = {configureSurface};

// The windows keep the size they have: nothing here is looked at.
static void
ignoreConfigure(void *, xdg_toplevel *, int32_t, int32_t, wl_array *)
{
}

// The compositor answers a frame callback once it has drawn the frame.
static void
frameDrawn(void *data, wl_callback *callback, uint32_t)
{
	static_cast<Toplevel *>(data)->drawn = true;
	wl_callback_destroy(callback);
}

static const wl_callback_listener frameListener = {frameDrawn};

static void
ignoreClose(void *, xdg_toplevel *)
{
}

// Newer versions of xdg-shell add events, which version 1, bound here,
// never sends.
static xdg_toplevel_listener toplevelListener;

static wl_buffer *
whiteBuffer(int side)
{
	int stride = side * 4, size = stride * side;
	int fd = memfd_create("wayland_fixture", MFD_CLOEXEC);
	if (fd < 0 || ftruncate(fd, size) != 0) {
		perror("wayland_fixture: memfd");
		exit(1);
	}
	void *pixels = mmap(NULL, size_t(size), PROT_READ | PROT_WRITE,
	    MAP_SHARED, fd, 0);
	memset(pixels, 0xff, size_t(size));
	munmap(pixels, size_t(size));
	wl_shm_pool *pool = wl_shm_create_pool(shm, fd, size);
	wl_buffer *buffer = wl_shm_pool_create_buffer(pool, 0, side, side,
	    stride, WL_SHM_FORMAT_XRGB8888);
	wl_shm_pool_destroy(pool);
	close(fd);
	return buffer;
}

// A toplevel is mapped by its first buffer, which may only come after the
// compositor's first configure has been acknowledged.
static Toplevel *
openToplevel(const std::string &title)
{
	Toplevel *t = new Toplevel();
	t->surface = wl_compositor_create_surface(compositor);
	t->shellSurface = xdg_wm_base_get_xdg_surface(wmBase, t->surface);
	xdg_surface_add_listener(t->shellSurface, &surfaceListener, t);
	t->toplevel = xdg_surface_get_toplevel(t->shellSurface);
	xdg_toplevel_add_listener(t->toplevel, &toplevelListener, t);
	xdg_toplevel_set_title(t->toplevel, title.c_str());
	wl_surface_commit(t->surface);
	while (!t->configured)
		if (wl_display_dispatch(display) < 0) {
			fprintf(stderr, "wayland_fixture: compositor went away\n");
			exit(1);
		}
	// Drawn as every client draws, so that the compositor has a frame to
	// show it in.
	t->buffer = whiteBuffer(32);
	wl_surface_attach(t->surface, t->buffer, 0, 0);
	wl_surface_damage(t->surface, 0, 0, 32, 32);
	wl_callback_add_listener(wl_surface_frame(t->surface), &frameListener, t);
	wl_surface_commit(t->surface);
	return t;
}

static void
closeToplevel(Toplevel *t)
{
	xdg_toplevel_destroy(t->toplevel);
	xdg_surface_destroy(t->shellSurface);
	wl_surface_destroy(t->surface);
	wl_buffer_destroy(t->buffer);
	delete t;
}

static bool
inputOpen(bool wait)
{
	struct pollfd p[2] = {{0, POLLIN, 0},
	    {wl_display_get_fd(display), POLLIN, 0}};
	wl_display_flush(display);
	if (poll(p, wait ? 2 : 1, wait ? -1 : 0) < 0)
		return false;
	if (p[0].revents != 0) {
		char buffer[256];
		if (read(0, buffer, sizeof buffer) <= 0)
			return false;
	}
	if (p[1].revents != 0 && wl_display_dispatch(display) < 0)
		return false;
	return wl_display_dispatch_pending(display) >= 0;
}

int
main(int argc, char *argv[])
{
	display = wl_display_connect(NULL);
	if (display == NULL) {
		fprintf(stderr, "wayland_fixture: cannot connect to the compositor\n");
		return 2;
	}
	wl_registry_add_listener(wl_display_get_registry(display),
	    &registryListener, NULL);
	wl_display_roundtrip(display);
	if (compositor == NULL || shm == NULL || wmBase == NULL) {
		fprintf(stderr, "wayland_fixture: no xdg-shell here\n");
		return 2;
	}
	xdg_wm_base_add_listener(wmBase, &wmBaseListener, NULL);
	toplevelListener.configure = ignoreConfigure;
	toplevelListener.close = ignoreClose;

	bool churning = false, shown = false;
	Toplevel *last = NULL;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--churn") == 0)
			churning = true;
		else if (strcmp(argv[i], "--shown") == 0)
			shown = true;
		else
			last = openToplevel(argv[i]);
	}
	wl_display_roundtrip(display);
	while (shown && last != NULL && !last->drawn)
		if (wl_display_dispatch(display) < 0) {
			fprintf(stderr, "wayland_fixture: compositor went away\n");
			return 1;
		}
	printf("ready %u\n", unsigned(getpid()));
	fflush(stdout);

	std::vector<Toplevel *> alive;
	for (long n = 0; churning && inputOpen(false); n++) {
		alive.push_back(openToplevel("Churn " + std::to_string(n)));
		if (alive.size() > 20) {
			closeToplevel(alive.front());
			alive.erase(alive.begin());
		}
	}
	while (!churning && inputOpen(true))
		continue;
	wl_display_disconnect(display);
	return 0;
}
