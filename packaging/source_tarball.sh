#!/bin/sh
# The source tarball, winseek-VERSION.tar.gz, on standard output: the
# tracked files and the new ones not ignored, as they stand, in a tarball
# whose bytes depend on nothing else but the commit, whose time every file
# takes.
#   source_tarball.sh SOURCE VERSION
set -eu
top=$1 name=winseek-$2
cd "$top"
time=$(git log -1 --format=%ct 2>/dev/null || echo 0)
git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
    tar --null -T - --sort=name --mtime=@"$time" --owner=0 --group=0 \
    --numeric-owner --transform "s,^,$name/," -cf - | gzip -9n
