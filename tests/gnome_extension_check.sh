#!/bin/sh
# Loads the GNOME Shell 45+ entry of the extension with gjs, on a session
# bus of its own, against stand-ins of the shell's imports.
#   gnome_extension_check.sh SOURCE-FOLDER
set -eu
source=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
bus=
trap 'kill $bus 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/extension" "$work/stand-ins/org/gnome/shell/extensions"
cp "$source/extension.js" "$source/core.js" "$work/extension/"
cat >"$work/stand-ins/org/gnome/shell/extensions/extension.js" <<'JS'
export class Extension {
    constructor(metadata) {
        this.metadata = metadata;
    }
}
JS
cat >"$work/stand-ins.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<gresources>
  <gresource prefix="/org/gnome/shell/extensions">
    <file>extension.js</file>
  </gresource>
</gresources>
XML
glib-compile-resources --sourcedir="$work/stand-ins/org/gnome/shell/extensions" \
    --target="$work/stand-ins.gresource" "$work/stand-ins.xml"
mkfifo "$work/address"
dbus-daemon --session --nofork --print-address=1 \
    --address="unix:path=$work/bus" >"$work/address" 2>/dev/null &
bus=$!
read -r address <"$work/address"
DBUS_SESSION_BUS_ADDRESS=$address gjs -m "$here/gnome_extension_check.js" \
    "$work/stand-ins.gresource" "$work/extension"
