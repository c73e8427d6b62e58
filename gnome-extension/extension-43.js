// GNOME Shell 43 and 44 load an extension as a script: the core, a module,
// is imported once the extension is enabled.
const {Gio} = imports.gi;
const ExtensionUtils = imports.misc.extensionUtils;

class WinseekExtension {
    enable() {
        const core = ExtensionUtils.getCurrentExtension().dir
            .get_child('core.js').get_uri();
        const loading = import(core).then(module => {
            if (this._loading !== loading)
                return;
            this._core = module;
            this._running = module.start(Gio, global.display);
        }).catch(logError);
        this._loading = loading;
    }

    // Enabled in "unlock-dialog" too, so this runs only when the extension
    // is turned off or the session ends, not when the screen locks: the
    // windows are still there while it is locked, and the scripts that ask
    // for them (a cron job, a watcher) go on running. The extension draws
    // nothing, so nothing of it shows on the lock screen.
    disable() {
        this._loading = null;
        if (this._running)
            this._core.stop(Gio, this._running);
        this._running = null;
    }
}

function init() {
    return new WinseekExtension();
}
