#!/usr/bin/env bash
# Installs the build into a temporary folder and checks that the pieces a desktop joins up fit:
# the menu entry starts an installed program under the window class it names, its icon exists in
# every hicolor size, the metainfo launches that entry and names the binaries that are there, both
# manual pages are there, and the installed tsccalc answers --help and --version without a display.
#   check_installed_tree.sh BUILD_DIR APP_ID VERSION
set -euo pipefail
build=$1 id=$2 version=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr > /dev/null
usr="$root/usr"
fail() { echo "FAIL: $*" >&2; exit 1; }

desktop="$usr/share/applications/$id.desktop"
metainfo="$usr/share/metainfo/$id.metainfo.xml"
[ -f "$desktop" ] || fail "no menu entry $desktop"
[ -f "$metainfo" ] || fail "no metainfo $metainfo"
key() { sed -n "s/^$1=//p" "$desktop"; }

exec_program=$(key Exec | cut -d ' ' -f 1)
[ -x "$usr/bin/$exec_program" ] || fail "Exec=$exec_program is not installed in /usr/bin"
[ "$(key StartupWMClass)" = "$exec_program" ] || fail "StartupWMClass is not the program's name"
[ "$(key Icon)" = "$id" ] || fail "Icon is not the application ID"
for size in 16 22 24 32 48 64 128 256; do
  png="$usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  # Width and height are the big-endian 32-bit words at bytes 16 and 20 of a PNG.
  [ "$(od --endian=big -An -tu4 -j16 -N8 "$png" | xargs)" = "$size $size" ] ||
    fail "the ${size}x${size} icon has another size"
done
[ -f "$usr/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "no scalable icon"

grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $id.desktop"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
for binary in $(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo"); do
  [ -x "$usr/bin/$binary" ] || fail "the metainfo names $binary, which is not installed"
done

for page in tsccalc tsccurve; do
  [ -f "$usr/share/man/man1/$page.1.gz" ] || fail "no manual page $page(1)"
done
[ -f "$usr/share/doc/tsccalc/copyright" ] || fail "no licence"

[ "$("$usr/bin/tsccalc" --version)" = "tsccalc $version" ] || fail "tsccalc --version"
"$usr/bin/tsccalc" --help | head -n 1 | grep -q '^Usage: tsccalc' || fail "tsccalc --help"
echo "installed tree fits"
