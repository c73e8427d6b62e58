// The one thing the extension does: answer List() on the session bus with
// GNOME Shell's windows, top of its stacking order first, as (pid, title)
// rows. No actions, no state kept between calls, no polling.
const busName = 'org.winseek.Windows';
const objectPath = '/org/winseek/Windows';
const interfaceXml = `
<node>
  <interface name="org.winseek.Windows">
    <method name="List">
      <arg type="a(us)" direction="out" name="windows"/>
    </method>
  </interface>
</node>`;

// Menus, tooltips and other override-redirect windows are not windows a
// person manages; a pid the shell does not know is 0.
export function windowsTopFirst(display) {
    const windows = display.sort_windows_by_stacking(display.list_all_windows());
    const rows = [];
    for (let i = windows.length - 1; i >= 0; i--) {
        const w = windows[i];
        if (w.is_override_redirect())
            continue;
        rows.push([Math.max(w.get_pid(), 0), w.get_title() ?? '']);
    }
    return rows;
}

export function start(Gio, display) {
    const exported = Gio.DBusExportedObject.wrapJSObject(interfaceXml, {
        List: () => windowsTopFirst(display),
    });
    exported.export(Gio.DBus.session, objectPath);
    const nameId = Gio.bus_own_name_on_connection(Gio.DBus.session, busName,
        Gio.BusNameOwnerFlags.NONE, null, null);
    return {exported, nameId};
}

export function stop(Gio, running) {
    Gio.bus_unown_name(running.nameId);
    running.exported.unexport();
}
