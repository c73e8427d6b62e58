// Stands in for GNOME Shell with winseek's extension on a private session
// bus: it takes the names org.gnome.Shell and org.winseek.Windows on one
// connection, as the extension does inside the shell, and answers List()
// with rows written here, as GJS packs them.
//
//   fake_gnome_extension ROWS
//
// ROWS: normal, empty, hostile, controls (titles with control bytes),
// malformed (rows of the wrong type),
// silent (never answers), failing (answers with an error); impostor, the
// normal rows from a program that holds org.winseek.Windows alone. Or no
// extension on the bus, and the shell, GNOME Shell 51.0, saying why in
// GetExtensionInfo: uninstalled (an empty dictionary), disabled,
// outdated, in-error, enabled-silent; or no-info, a shell that has no
// such method.
#include <stdio.h>
#include <string.h>

#include <string>

#include <systemd/sd-bus.h>

#include "tests/bus_service.h"

namespace {

std::string rows;

// Any reply at all: sd-bus's own tables would refuse the malformed one.
int
list(sd_bus_message *m, void *, sd_bus_error *error)
{
	if (!sd_bus_message_is_method_call(m, "org.winseek.Windows", "List"))
		return 0;
	if (rows == "silent")
		return 1;
	if (rows == "failing")
		return sd_bus_error_set(error, "org.gnome.gjs.JSError.TypeError",
		    "w.get_title is not a function");
	sd_bus_message *reply = NULL;
	sd_bus_message_new_method_return(m, &reply);
	if (rows == "malformed") {
		sd_bus_message_append(reply, "a(ss)", 1, "41", "Editor");
	} else if (rows == "hostile") {
		std::string huge(1 << 20, 'x');
		sd_bus_message_append(reply, "a(us)", 5,
		    51, "x\", 999, \"Forged\"), (999, \"Forged",
		    52, huge.c_str(), 0, "No owner known",
		    4294967295u, "The largest pid a row can hold", 53, "");
	} else if (rows == "controls") {
		sd_bus_message_append(reply, "a(us)", 2, 51,
		    "Editor\n4242 Forged window", 52, "esc\x1b[31mred\x7f");
	} else if (rows == "normal" || rows == "impostor") {
		sd_bus_message_append(reply, "a(us)", 3, 41, "Editor",
		    42, "Report Viewer", 41, "Terminal");
	} else {
		sd_bus_message_append(reply, "a(us)", 0);
	}
	int r = sd_bus_send(NULL, reply, NULL);
	sd_bus_message_unref(reply);
	return r;
}

// The extension's state, as GNOME Shell's GetExtensionInfo gives it, and
// the shell's version.
int
shell(sd_bus_message *m, void *, sd_bus_error *)
{
	sd_bus_message *reply = NULL;
	if (sd_bus_message_is_method_call(m, "org.freedesktop.DBus.Properties", "Get")) {
		sd_bus_message_new_method_return(m, &reply);
		sd_bus_message_append(reply, "v", "s", "51.0");
	} else if (rows != "no-info" && sd_bus_message_is_method_call(m,
	    "org.gnome.Shell.Extensions", "GetExtensionInfo")) {
		sd_bus_message_new_method_return(m, &reply);
		double state = rows == "disabled" ? 2 : rows == "outdated" ? 4 :
		    rows == "in-error" ? 3 : 1;
		if (rows == "uninstalled")
			sd_bus_message_append(reply, "a{sv}", 0);
		else
			sd_bus_message_append(reply, "a{sv}", 4,
			    "uuid", "s", "winseek@winseek",
			    "state", "d", state,
			    "error", "s", rows == "in-error" ?
			    "TypeError: global.display is undefined\n\x1b[2J" : "",
			    "shell-version", "as", 2, "45", "50");
	} else {
		return 0;
	}
	int r = sd_bus_send(NULL, reply, NULL);
	sd_bus_message_unref(reply);
	return r;
}

bool
extensionOnTheBus()
{
	for (const char *absent : {"uninstalled", "disabled", "outdated",
	    "in-error", "enabled-silent", "no-info"}) {
		if (rows == absent)
			return false;
	}
	return true;
}

}

int
main(int argc, char *argv[])
{
	sd_bus *bus;
	if (argc != 2) {
		fprintf(stderr, "usage: fake_gnome_extension ROWS\n");
		return 2;
	}
	rows = argv[1];
	if (sd_bus_open_user(&bus) < 0 ||
	    sd_bus_add_object(bus, NULL, "/org/winseek/Windows", list, NULL) < 0 ||
	    sd_bus_add_object(bus, NULL, "/org/gnome/Shell", shell, NULL) < 0 ||
	    (rows != "impostor" &&
	    sd_bus_request_name(bus, "org.gnome.Shell", 0) < 0) ||
	    (extensionOnTheBus() &&
	    sd_bus_request_name(bus, "org.winseek.Windows", 0) < 0)) {
		fprintf(stderr, "fake_gnome_extension: no session bus\n");
		return 2;
	}
	return serveUntilStopped(bus, "ready");
}
