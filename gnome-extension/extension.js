// GNOME Shell 45 and later load an extension as an ES module.
import Gio from 'gi://Gio';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

import * as core from './core.js';

export default class WinseekExtension extends Extension {
    enable() {
        this._running = core.start(Gio, global.display);
    }

    disable() {
        core.stop(Gio, this._running);
        this._running = null;
    }
}
