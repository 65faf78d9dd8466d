#!/usr/bin/env bash
# Checks the Debian package as a user meets it.
#   package_test.sh PACKAGE_DIR VERSION XCLOSE
# PACKAGE_DIR holds two builds of the source and binary packages (first/
# and second/, made in different folders at different times, the second in
# a tree holding build folders, see package_build.sh) for this machine's
# architecture. The two give the same bytes. Of the first: the source
# package holds no build folder; its control fields and files; lintian
# --pedantic on the source and binary packages shows nothing at all, no
# override either; the distribution's hardening (fortify included) and no
# RUNPATH in the binary; its manual pages without a warning at 80 and 60
# columns; its desktop entry and metainfo validated; the binary unpacked into
# a scratch root and started under Xvfb, with a file on its command line. On a throwaway
# machine (CI=true, as root) it is also installed for real with apt-get,
# started from PATH and removed again.
set -euo pipefail
package_dir=$1 version=$2 xclose=$3
work=$(mktemp -d)
# lintian leaves scratch folders in TMPDIR: keep them in the test's own.
export TMPDIR=$work
fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/xvfb_lib.sh"
trap 'stop_all; rm -rf "$work"' EXIT
for tool in dpkg dpkg-deb lintian readelf desktop-file-validate appstreamcli Xvfb xdotool identify; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
arch=$(dpkg --print-architecture)
deb=$package_dir/first/brindlecap-fernquill_${version}_$arch.deb
changes=$package_dir/first/brindlecap-fernquill_${version}_$arch.changes
dsc=$package_dir/first/brindlecap-fernquill_${version}.dsc
tarball=$package_dir/first/brindlecap-fernquill_${version}.tar.xz
for f in "$deb" "$changes" "$dsc" "$tarball"; do
  [ -f "$f" ] || fail "no $(basename "$f") at $package_dir/first"
done
grep -q " brindlecap-fernquill_${version}.dsc$" "$changes" || fail "the changes do not list the source package"

# Reproducible: the same sources give the same packages wherever and whenever
# they are built, and the same source package whatever was built in the tree.
for built in brindlecap-fernquill_${version}_$arch.deb brindlecap-fernquill-dbgsym_${version}_$arch.deb \
             brindlecap-fernquill_${version}.dsc brindlecap-fernquill_${version}.tar.xz; do
  cmp "$package_dir/first/$built" "$package_dir/second/$built" || fail "two builds of $built differ"
done
sources=$(tar -tJf "$tarball")
! grep -E '/(build|build-[^/]*|obj-[^/]*|out)/|fuzz-[^/]*\.log$' <<<"$sources" \
  || fail "the source package holds what a build left: $(grep -E '/(build|build-[^/]*|obj-[^/]*|out)/' <<<"$sources" | head -n 5)"
for f in CMakeLists.txt debian/rules debian/source/options main.cpp; do
  grep -qx "brindlecap-fernquill-$version/$f" <<<"$sources" || fail "the source package lacks $f"
done

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = brindlecap-fernquill ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version)"
[ "$(field Section)" = graphics ] || fail "section $(field Section)"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "no maintainer or description"
depends=$(field Depends)
for needed in libqt6widgets6 libqt6gui6 libqt6core6 fonts-ipafont-gothic; do
  echo "$depends" | grep -q "$needed" || fail "Depends lacks $needed: $depends"
done
[ "$(field Recommends)" = qt6-translations-l10n ] || fail "Recommends $(field Recommends)"

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/brindlecap-fernquill \
         ./usr/share/applications/brindlecap-fernquill.desktop \
         ./usr/share/icons/hicolor/32x32/apps/brindlecap-fernquill.png \
         ./usr/share/icons/hicolor/16x16/apps/brindlecap-fernquill.png \
         ./usr/share/icons/hicolor/48x48/apps/brindlecap-fernquill.png \
         ./usr/share/icons/hicolor/256x256/apps/brindlecap-fernquill.png \
         ./usr/share/icons/hicolor/scalable/apps/brindlecap-fernquill.svg \
         ./usr/share/metainfo/io.github.brindlecap_fernquill.brindlecap_fernquill.metainfo.xml \
         ./usr/share/doc/brindlecap-fernquill/copyright \
         ./usr/share/doc/brindlecap-fernquill/changelog.gz \
         ./usr/share/man/man1/brindlecap-fernquill.1.gz \
         ./usr/share/man/ja/man1/brindlecap-fernquill.1.gz; do
  echo "$files" | grep -qx "$f" || fail "the package lacks $f"
done

# Every tag lintian has, pedantic, information and experimental ones too, and
# any override, on the .dsc and the .debs the .changes lists: nothing at all
# (but its remark that it runs as root, which says nothing of the package).
said=$(lintian --pedantic -I -E --show-overrides --tag-display-limit 0 "$changes" 2>&1 \
  | grep -vx 'running with root privileges is not recommended!' || true)
[ -z "$said" ] || fail "lintian: $said"

root=$work/root
dpkg -x "$deb" "$root"
binary=$root/usr/bin/brindlecap-fernquill
# Read whole first: grep -q would end the pipe early, and pipefail see readelf fail.
dynamic=$(readelf -d "$binary") segments=$(readelf -l "$binary") symbols=$(readelf -W --dyn-syms "$binary")
grep -q 'FLAGS.*BIND_NOW' <<<"$dynamic" || fail "not linked with -z now"
grep -q GNU_RELRO <<<"$segments" || fail "no RELRO segment"
grep -q __stack_chk_fail <<<"$symbols" || fail "built without the stack protector"
grep -qE '__(memcpy|memmove|memset|read|pread64)_chk' <<<"$symbols" || fail "built without fortified calls"
! grep -qE 'RPATH|RUNPATH' <<<"$dynamic" || fail "the binary has a RUNPATH: $(grep -E 'RPATH|RUNPATH' <<<"$dynamic")"
grep -q '^Exec=brindlecap-fernquill %f$' "$root/usr/share/applications/brindlecap-fernquill.desktop" \
  || fail "the desktop entry does not pass a file"
desktop-file-validate "$root/usr/share/applications/brindlecap-fernquill.desktop"
for page in man/man1 man/ja/man1; do
  for width in 80 60; do
    warned=$(MANWIDTH=$width man --warnings -E UTF-8 -l "$root/usr/share/$page/brindlecap-fernquill.1.gz" 2>&1 >/dev/null)
    [ -z "$warned" ] || fail "$page at $width columns: $warned"
  done
done
appstreamcli validate --pedantic --no-net "$root"/usr/share/metainfo/*.metainfo.xml
[ "$(identify -format '%w %h' "$root/usr/share/icons/hicolor/32x32/apps/brindlecap-fernquill.png")" = "32 32" ] \
  || fail "the 32x32 icon is not 32 x 32"

start_xvfb
convert -size 40x30 xc:'#3070ff' -type TrueColor BMP3:"$work/blue.bmp"
start_window "$binary" "$work/blue.bmp"
wait_for '[ "$(title)" = "Brindlecap-Fernquill[$work/blue]" ]' 10 || fail "title '$(title)'"
close_window "$xclose"
echo "the unpacked program opens the file it is given and closes"

if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$(realpath "$deb")" >"$work/apt.log" 2>&1 \
    || { cat "$work/apt.log"; fail "apt-get install"; }
  [ "$(command -v brindlecap-fernquill)" = /usr/bin/brindlecap-fernquill ] || fail "not on PATH"
  start_window brindlecap-fernquill
  close_window "$xclose"
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq brindlecap-fernquill >"$work/apt.log" 2>&1
  [ ! -e /usr/bin/brindlecap-fernquill ] || fail "apt-get remove left the binary"
  echo "installed with apt-get, started from PATH, removed"
fi
echo "PASS: package"
