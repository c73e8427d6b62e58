// GNOME Shell 45 and later load an extension as an ES module.
import Gio from 'gi://Gio';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

import * as core from './core.js';

export default class WinseekExtension extends Extension {
    enable() {
        this._running = core.start(Gio, global.display);
    }

    // Enabled in "unlock-dialog" too, so this runs only when the extension
    // is turned off or the session ends, not when the screen locks: the
    // windows are still there while it is locked, and the scripts that ask
    // for them (a cron job, a watcher) go on running. The extension draws
    // nothing, so nothing of it shows on the lock screen.
    disable() {
        core.stop(Gio, this._running);
        this._running = null;
    }
}
