#!/bin/sh
# What the README and docs/ say that can be derived from the tree, checked
# against it, never the prose: every link and its anchor; each desktop
# the versions table says runs for real against the real-compositor tests
# that exist, and the Debian releases it names against those the tests
# run; the usage line against the program's; the scripts named; the
# version in the install lines.
#   docs_check.sh SOURCE WINSEEK VERSION
set -u
top=$1 winseek=$2 version=$3
. "$(dirname "$0")/checks.sh"
cd "$top" || exit 1
docs="README.md $(ls docs/*.md)"

# A heading's anchor, as GitHub makes it.
anchors() {
	sed -n 's/^#\{1,6\} //p' "$1" | tr 'A-Z' 'a-z' |
	    sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}
for doc in $docs; do
	folder=$(dirname "$doc")
	for link in $(grep -o '\]([^)#][^)]*)' "$doc" | sed 's/^](//; s/)$//' |
	    grep -v '^[a-z]*://'); do
		file=${link%%#*} anchor=
		case $link in *'#'*) anchor=${link#*#} ;; esac
		check "$doc: $link is a file" '[ -e "$folder/$file" ]'
		[ -n "$anchor" ] && check "$doc: $link is a heading there" \
		    'anchors "$folder/$file" | grep -qx "$anchor"'
	done
done

# The versions table: a desktop run for real has tests of its own, one
# that is not has none, and every one with tests is in the table.
table=$(sed -n '/^| desktop | versions run for real |/,/^$/p' docs/desktops.md |
    tail -n +3)
# A desktop's suite, or its row in the suite every compositor runs.
suites=$({ grep -o '^TEST([A-Za-z]*' tests/real_compositors_test.cc |
    sed 's/^TEST(//'
    sed -n '/^const CompositorRow compositorRows\[\] = {/,/^};/p' \
    tests/real_compositors_test.cc | sed -n 's/^	{"\([A-Za-z]*\)".*/\1/p'
} | sort -u | tr 'A-Z' 'a-z')
echo "$table" | while IFS='|' read -r _ desktop versions _; do
	suite=$(echo "$desktop" | sed 's/ (.*//; s/ //g' | tr 'A-Z' 'a-z')
	case $versions in
	*none*) echo "$suite none" ;;
	*) echo "$suite run" ;;
	esac
done >"${TMPDIR:-/tmp}/docs_check.$$"
while read -r suite run; do
	if [ "$run" = run ]; then
		check "$suite runs for real, as docs/desktops.md says" \
		    'echo "$suites" | grep -qx "$suite"'
	else
		check "$suite runs for real nowhere, as docs/desktops.md says" \
		    '! echo "$suites" | grep -qx "$suite"'
	fi
done <"${TMPDIR:-/tmp}/docs_check.$$"
for suite in $suites; do
	check "$suite, run for real, is in docs/desktops.md's table" \
	    'grep -qx "$suite run" "${TMPDIR:-/tmp}/docs_check.$$"'
done
rm -f "${TMPDIR:-/tmp}/docs_check.$$"
releases=$(sed -n 's/^ *foreach(release \(.*\))$/\1/p' tests/CMakeLists.txt)
for pair in trixie:13 testing:testing sid:sid; do
	release=${pair%%:*} shown=${pair#*:}
	if echo " $releases " | grep -q " $release "; then
		check "docs/desktops.md names $release's versions, which the tests run" \
		    'echo "$table" | grep -q "($shown)"'
	else
		check "docs/desktops.md names no $release versions, which no test runs" \
		    '! echo "$table" | grep -q "($shown)"'
	fi
done

# The GNOME Shells the extension's metadata lists are those the tests run
# for real and those between them: none older than the oldest run, the
# newest the newest run, no gap.
run=$(echo "$table" | sed -n 's/^| GNOME Shell | \([^|]*\)|.*/\1/p' |
    grep -o '\(^\|, \)[0-9][0-9]*' | tr -dc '0-9\n' | sort -n)
listed=$(cat gnome-extension/metadata*.json | sed -n '/"shell-version"/,/]/p' |
    grep -o '[0-9][0-9]*' | sort -n)
check "the extension's metadata lists the GNOME Shells run, $(echo $run), and those between" \
    '[ -n "$run" ] && [ "$(echo "$listed" | head -n 1)" = "$(echo "$run" | head -n 1)" ] &&
    [ "$(echo "$listed" | tail -n 1)" = "$(echo "$run" | tail -n 1)" ] &&
    [ "$(echo "$listed" | tr "\n" " ")" = "$(seq "$(echo "$run" | head -n 1)" "$(echo "$run" | tail -n 1)" | tr "\n" " ")" ]'

# The usage line, as the program prints it.
usage=$("$winseek" -x | head -n 1 | sed 's/^usage:[^ ]*/winseek/')
check "README's usage line is the program's: $usage" \
    'grep -qxF "    $usage" README.md'

# The files and folders of the tree the docs name, and the scripts they
# say to run, are there.
for path in $(cat $docs | grep -o '`\(app\|search\|platform\|scripts\|bench\|tests\|packaging\|debian\|fuzz\|man\|docs\)/[^` ]*`' |
    tr -d '`' | sort -u) $(cat $docs | grep -o '^ *\(scripts\|bench\)/[a-z_]*' | sort -u); do
	check "$path, named in the docs, is there" '[ -e "$path" ]'
done

# The packages the install lines name are this version's.
for named in $(grep -o 'winseek[-_][0-9][0-9.]*[0-9]' README.md | sort -u); do
	check "$named is version $version" '[ "${named#winseek?}" = "$version" ]'
done

# The project's address is set in one place, and every package carries
# that one.
contact=$(sed -n 's/^set(WINSEEK_CONTACT "\(.*\)")$/\1/p' packaging/CMakeLists.txt)
check "packaging/CMakeLists.txt sets WINSEEK_CONTACT" '[ -n "$contact" ]'
for file in debian/control debian/copyright debian/changelog \
    packaging/rpm/winseek.spec packaging/arch/PKGBUILD; do
	check "$file carries WINSEEK_CONTACT, and no other address" \
	    'grep -qF "$contact" "$file" &&
	    [ "$(grep -o "<[^>]*@[^>]*>" "$file" | sort -u)" = "<${contact#*<}" ]'
done

# The cross-build for Windows, as docs/windows.md gives it, where the cross
# compiler is installed: in a folder of its own.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
	scratch=$(mktemp -d)
	commands=$(sed -n '/^- Cross-built/,/^  gives/s/^      \(cmake .*\)$/\1/p' docs/windows.md |
	    sed "s| build-win| $scratch/build-win|g")
	check "docs/windows.md gives the cross-build's two commands" \
	    '[ "$(echo "$commands" | wc -l)" -eq 2 ]'
	check "docs/windows.md's cross-build gives winseek.exe" \
	    'sh -ec "$commands" >"$scratch/log" 2>&1 && [ -f "$scratch/build-win/winseek.exe" ] ||
	    { tail -n 20 "$scratch/log" >&2; false; }'
	rm -rf "$scratch"
fi

checksDone
