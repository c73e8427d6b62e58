// sd-bus, loaded on first use: libsystemd and the libraries it pulls in
// cost every run a few milliseconds to load, and only the runs that talk
// to KWin or GNOME Shell over the session bus need it.
#ifndef WINSEEK_PLATFORM_SOCKETS_SESSION_BUS_H
#define WINSEEK_PLATFORM_SOCKETS_SESSION_BUS_H

#include <systemd/sd-bus.h>
#include <systemd/sd-login.h>

#define WINSEEK_SD_BUS_FUNCTIONS(F) \
	F(sd_bus_add_object) F(sd_bus_call_async) F(sd_bus_close) \
	F(sd_bus_error_has_name) F(sd_bus_error_is_set) F(sd_bus_error_set) \
	F(sd_bus_get_events) F(sd_bus_get_fd) F(sd_bus_get_n_queued_write) \
	F(sd_bus_get_unique_name) F(sd_bus_is_open) F(sd_bus_match_signal_async) \
	F(sd_bus_message_appendv) F(sd_bus_message_at_end) \
	F(sd_bus_message_enter_container) F(sd_bus_message_exit_container) \
	F(sd_bus_message_get_error) F(sd_bus_message_get_sender) \
	F(sd_bus_message_is_method_call) F(sd_bus_message_new_method_call) \
	F(sd_bus_message_peek_type) F(sd_bus_message_read) \
	F(sd_bus_message_read_basic) F(sd_bus_message_ref) F(sd_bus_message_skip) \
	F(sd_bus_message_unref) F(sd_bus_new) \
	F(sd_bus_process) F(sd_bus_reply_method_return) \
	F(sd_bus_set_bus_client) F(sd_bus_set_fd) F(sd_bus_slot_unref) \
	F(sd_bus_start) F(sd_bus_unref) \
	F(sd_session_get_display) F(sd_session_get_state) F(sd_uid_get_sessions)

// The functions, each under its own name: sdBus.sd_bus_new(...).
struct SessionBusLibrary {
#define WINSEEK_SD_BUS_POINTER(name) decltype(&::name) name;
	WINSEEK_SD_BUS_FUNCTIONS(WINSEEK_SD_BUS_POINTER)
#undef WINSEEK_SD_BUS_POINTER
};

extern SessionBusLibrary sdBus;

// Loads libsystemd once; NULL where it loaded, else why not.
const char *loadSessionBus();

#endif
