#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a user of the installed programs meets:
# the programs run there on their installed data, the desktop files validate, the icons have their
# sizes, and the Debian package carries the same tree with its runtime dependencies.
#   install-test.sh BUILD_DIR VERSION
# $CMAKE and $CPACK name the tools of the build (default: those on the PATH). Exit 77 (skipped)
# when a tool the check needs is missing.
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
cmake=${CMAKE:-cmake}
cpack=${CPACK:-cpack}

source "$(dirname "$0")/common.sh"
require_tools ffmpeg desktop-file-validate dpkg-deb dpkg "$cpack"

# Pixel width and height of a PNG file, from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $3*256+$4 "x" $7*256+$8 }'; }

# The checks every installed tree must pass, whether from cmake --install or from the package.
check_tree() {
  local root=$1 what=$2
  local share=$root/share
  [ -x "$root/bin/marten-convert" ] || fail "$what: no bin/marten-convert"
  [ -x "$root/bin/marten-video-converter" ] || fail "$what: no bin/marten-video-converter"
  [ -f "$share/marten-video-converter/martenvideoformat.ini" ] || fail "$what: no catalogue"
  [ -f "$share/marten-video-converter/martenridadidudavodi.ini" ] || fail "$what: no settings"
  [ -f "$share/marten-video-converter/skin/lvBack.bmp" ] || fail "$what: no skin"
  [ ! -e "$share/marten-video-converter/desktop" ] || fail "$what: desktop sources among the data"

  local desktop=$share/applications/marten-video-converter.desktop
  desktop-file-validate "$desktop" || fail "$what: desktop-file-validate"
  grep -qx 'Exec=marten-video-converter %F' "$desktop" || fail "$what: Exec line"
  grep -q '^Categories=AudioVideo;Video;AudioVideoEditing;' "$desktop" || fail "$what: categories"
  grep -q '^MimeType=.*video/mp4;.*audio/mpeg;' "$desktop" || fail "$what: MIME types"

  local metainfo=$share/metainfo/org.marten_video_converter.converter.metainfo.xml
  [ -f "$metainfo" ] || fail "$what: no metainfo"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "$what: metainfo release"
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" || fail "$what: appstreamcli validate"
  else
    echo "note: appstreamcli is not installed; metainfo not validated"
  fi

  local icons=$share/icons/hicolor
  grep -q '<svg' "$icons/scalable/apps/marten-video-converter.svg" || fail "$what: no SVG icon"
  for size in 48 256; do
    local png=$icons/${size}x${size}/apps/marten-video-converter.png
    [ -f "$png" ] || fail "$what: no $size px icon"
    [ "$(png_size "$png")" = "${size}x${size}" ] || fail "$what: $png is $(png_size "$png")"
  done

  local page=$share/man/man1/marten-convert.1.gz
  [ -f "$page" ] || fail "$what: no manual page"
  if command -v man >/dev/null; then
    local rendered warnings
    warnings=$(MANWIDTH=100 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || true
    [ -z "$warnings" ] || fail "$what: the manual page has roff warnings: $warnings"
    rendered=$(MANWIDTH=100 man -E UTF-8 -l "$page" 2>/dev/null | col -b)
    # Every option of --help is in the manual.
    for option in $("$root/bin/marten-convert" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
      grep -qF -- "$option" <<<"$rendered" || fail "$what: $option is missing in the manual page"
    done
  else
    echo "note: man is not installed; the manual page is not rendered"
  fi

  local out
  out=$("$root/bin/marten-convert" --version) || fail "$what: --version failed"
  [[ $out == *"$version"* ]] || fail "$what: --version says '$out', not $version"
}

# A short conversion by the installed program, with nothing of the build tree to lean on.
check_conversion() {
  local root=$1 what=$2 work
  work=$(mktemp -d "$scratch/run.XXXX")
  ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc=duration=0.5:size=160x120:rate=10 \
    -f lavfi -i sine=duration=0.5 -shortest "$work/clip.avi"
  env -u MARTEN_DATA_DIR HOME="$work/home" MARTEN_CONFIG_DIR="$work/config" \
    "$root/bin/marten-convert" -q -p 2602 -d "$work/out" "$work/clip.avi" ||
    fail "$what: the conversion failed"
  [ -f "$work/config/martenvideoformat.ini" ] || fail "$what: the catalogue was not set up"
  local made=("$work"/out/*)
  [ ${#made[@]} -eq 1 ] && [ -s "${made[0]}" ] || fail "$what: expected one output, got ${made[*]}"
  ffmpeg -hide_banner -loglevel error -i "${made[0]}" -f null - || fail "$what: output not decodable"
}

# The application starts from the installed tree, sets up its settings folder and keeps running.
check_application() {
  local root=$1 what=$2 work pid
  work=$(mktemp -d "$scratch/app.XXXX")
  env -u MARTEN_DATA_DIR HOME="$work/home" MARTEN_CONFIG_DIR="$work/config" \
    QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
    "$root/bin/marten-video-converter" >"$work/log" 2>&1 &
  pid=$!
  for _ in $(seq 300); do
    [ -f "$work/config/martenvideoformat.ini" ] || ! kill -0 "$pid" 2>/dev/null && break
    sleep 0.1
  done
  sleep 1
  if ! kill "$pid" 2>/dev/null; then
    cat "$work/log"
    fail "$what: the application ended at start"
  fi
  wait "$pid" || true
  [ -f "$work/config/martenvideoformat.ini" ] || fail "$what: the application set up no settings"
}

echo "== cmake --install into a scratch prefix"
prefix=$scratch/prefix
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
check_tree "$prefix" "install"
check_conversion "$prefix" "install"
check_application "$prefix" "install"

echo "== the Debian package"
"$cpack" --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }
debs=("$scratch"/package/marten-video-converter_"$version"-*_*.deb)
[ -f "${debs[0]}" ] || fail "no package named marten-video-converter_${version}-*"
deb=${debs[0]}
info=$(dpkg-deb --info "$deb")
echo "$info" | grep '^ Depends:'
for dependency in libavcodec59 libavformat59 libswscale6 libswresample4 libsdl2-2.0-0 \
    libqt6widgets6 libsimpleini1 libopencore-amrnb0; do
  grep -q "^ Depends:.*\b$dependency\b" <<<"$info" || fail "the package does not depend on $dependency"
done

# dpkg's own installation into a scratch root, with its database there.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-not-root --force-depends --log=/dev/null -i "$deb" >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log"; fail "dpkg -i failed"; }
status=$(dpkg --root="$root" -s marten-video-converter)
grep -q '^Status: install ok installed' <<<"$status" ||
  fail "dpkg did not install the package"
check_tree "$root/usr" "package"
check_conversion "$root/usr" "package"
check_application "$root/usr" "package"

# Every dependency names a package this system can install (they are all here already, because
# the build linked them).
if command -v apt-get >/dev/null; then
  apt-get install --simulate --no-install-recommends "$deb" >"$scratch/apt.log" 2>&1 ||
    { cat "$scratch/apt.log"; fail "apt-get cannot install the package"; }
  grep -q '^Inst marten-video-converter ' "$scratch/apt.log" || fail "apt-get would not install it"
fi
echo "ok"
