// The extension as GNOME Shell 45 and later load it, an ES module, against
// stand-ins for what the shell gives it: its Extension class, from a
// resource of the test's own, and global.display. Enabled, it must own its
// name and answer List() with the windows top first; disabled, let go.
//
//   gjs -m gnome_extension_check.js STAND-INS.gresource EXTENSION-FOLDER
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import System from 'system';

const [resource, folder] = ARGV;
Gio.Resource.load(resource)._register();

// Bottom first, as the shell's stacking gives them, with a menu the list
// leaves out and a pid the shell does not know.
const shown = [
    {title: 'Bottom', pid: 10, stacking: 0},
    {title: 'Menu', pid: 11, stacking: 5, overrideRedirect: true},
    {title: 'Top', pid: -1, stacking: 9},
    {title: null, pid: 12, stacking: 3},
].map(w => ({
    ...w,
    get_pid: () => w.pid,
    get_title: () => w.title,
    is_override_redirect: () => w.overrideRedirect === true,
}));
globalThis.global = {
    display: {
        list_all_windows: () => [...shown],
        sort_windows_by_stacking: windows =>
            [...windows].sort((a, b) => a.stacking - b.stacking),
    },
};

function fail(why) {
    throw new Error(why);
}

function nameOwned() {
    const [owned] = Gio.DBus.session.call_sync('org.freedesktop.DBus',
        '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'NameHasOwner',
        new GLib.Variant('(s)', ['org.winseek.Windows']), null,
        Gio.DBusCallFlags.NONE, -1, null).deepUnpack();
    return owned;
}

async function untilName(owned) {
    for (let tries = 0; tries < 100 && nameOwned() !== owned; tries++)
        await new Promise(done => GLib.timeout_add(GLib.PRIORITY_DEFAULT, 50, () => done()));
    if (nameOwned() !== owned)
        fail(`the name was ${owned ? 'never taken' : 'kept'}`);
}

// Failures end the main loop, not the process, from inside a promise.
const loop = new GLib.MainLoop(null, false);
let status = 0;
(async () => {
    const entry = await import(`file://${folder}/extension.js`);
    const extension = new entry.default({uuid: 'winseek@winseek', path: folder});
    extension.enable();
    await untilName(true);
    const reply = await new Promise((done, failed) => Gio.DBus.session.call(
        'org.winseek.Windows', '/org/winseek/Windows', 'org.winseek.Windows',
        'List', null, new GLib.VariantType('(a(us))'), Gio.DBusCallFlags.NONE,
        -1, null, (bus, result) => {
            try {
                done(bus.call_finish(result));
            } catch (e) {
                failed(e);
            }
        }));
    const rows = JSON.stringify(reply.deepUnpack()[0]);
    if (rows !== '[[0,"Top"],[12,""],[10,"Bottom"]]')
        fail(`List() gave ${rows}`);
    extension.disable();
    await untilName(false);
    print('ok');
})().catch(e => {
    printerr(`gnome_extension_check: ${e.message}`);
    status = 1;
}).finally(() => loop.quit());
loop.run();
System.exit(status);
