#!/bin/sh
# Builds winseek from the source tree given with the compiler of the root
# in WINSEEK_DESKTOP_ROOT, warnings as errors, and runs its unit tests
# there: the toolchain of newer distributions.
#
#   tests/build_in_root.sh SOURCE
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/winseek-newer-build-XXXXXX)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM
# The root sees this machine's /tmp alone; the builds beside the source
# stay behind.
tar -C "$source" --exclude='./build*' --exclude=./.git -cf - . |
    tar -C "$work" -xf -
sh "$here/debian_root.sh" run "$WINSEEK_DESKTOP_ROOT" sh -c '
    cd "$1" && gcc --version | head -n 1 &&
    cmake -S . -B out -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null &&
    cmake --build out -j "$(nproc)" &&
    ctest --test-dir out -L unit --output-on-failure' sh "$work"
