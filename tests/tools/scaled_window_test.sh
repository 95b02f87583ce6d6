#!/usr/bin/env bash
# quarrow-play on a 1920 x 1080 virtual X screen. --scale 2: the 640 x 480 stage shows at
# 1280 x 960 in the middle of the screen, each stage pixel a 2 x 2 block of the player's own
# snapshot, black bars round it; a click (xdotool) at window (x, y) lands on stage pixel
# (x / 2, y / 2) and picks what is there. --fullscreen: the window covers the screen, the stage
# at the largest whole factor, centred. --snapshot-scale 2 writes the snapshot twice as large.
# (Its X servers are numbered from 140, clear of the :99 another test takes to be free.)
set -euo pipefail
player=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in xvfb-run xdotool import convert compare; do
  command -v $tool >/dev/null || { echo "$tool is not installed: ./run deps installs it"; exit 1; }
done

convert -size 640x480 gradient:'#203060'-'#60a0c0' -type palette BMP3:"$work/back.bmp"
printf 'TEXT 40, 40, 48, Click me\nTEXT 300, 380, 24, Or here\n' > "$work/title.txt"
# (The display's own libraries keep blocks a sanitized build's leak check reports at exit.)
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

xvfb-run -a -n 140 -s "-screen 0 1920x1080x24" bash -c '
  set -euo pipefail
  player=$1 work=$2
  run() {  # run <name> <options...>: the player held on its last frame; sets id
    local name=$1; shift
    "$player" --virtual-time --frames 10 --verbose --script "$work/title.txt" --snapshot "$work/$name.png" --hold "$@" \
      "$work/back.bmp" >"$work/$name.out" 2>"$work/$name.err" &
    pid=$!
    for _ in $(seq 200); do grep -q "window 0x" "$work/$name.out" && break; sleep 0.05; done
    id=$(grep -o "window 0x[0-9a-f]*" "$work/$name.out" | cut -d" " -f2)
    [ -n "$id" ] && [ "$id" != 0x0 ] || { echo "no window id"; cat "$work/$name.out" "$work/$name.err"; kill $pid; exit 1; }
    sleep 0.5
  }
  run scaled --scale 2
  xdotool getwindowgeometry "$id" >"$work/scaled.geometry"
  import -window root "$work/scaled-screen.png"
  # A pixel of a caption (white) and one of the backdrop, from the unscaled snapshot.
  white=$(convert "$work/scaled.png" -crop 300x80+30+30 +repage txt:- | grep -m1 "#FFFFFF" | cut -d: -f1 || true)
  [ -n "$white" ] || { echo "no white caption pixel in the snapshot"; exit 1; }
  wx=$(( ${white%,*} + 30 )) wy=$(( ${white#*,} + 30 ))
  xdotool mousemove --window "$id" $(( wx * 2 + 1 )) $(( wy * 2 + 1 )) click 1
  xdotool mousemove --window "$id" 1001 801 click 1
  sleep 0.5
  echo "$wx $wy" >"$work/white.txt"
  kill $pid; wait $pid 2>/dev/null || true
  run full --fullscreen
  xdotool getwindowgeometry "$id" >"$work/full.geometry"
  import -window root "$work/full-screen.png"
  kill $pid; wait $pid 2>/dev/null || true
' bash "$player" "$work"

fail=0
say() { echo "FAIL: $*"; fail=1; }
cat "$work/scaled.geometry"
grep -q "Geometry: 1280x960" "$work/scaled.geometry" || say "--scale 2 did not open a 1280 x 960 window"
grep -q "Position: 320,60" "$work/scaled.geometry" || say "the window is not in the middle of the screen"
# The screen where the window is: the snapshot with each pixel doubled.
convert "$work/scaled.png" -filter point -resize 200% "$work/doubled.png"
convert "$work/scaled-screen.png" -crop 1280x960+320+60 +repage "$work/scaled-crop.png"
differing=$(compare -metric AE "$work/doubled.png" "$work/scaled-crop.png" null: 2>&1 || true)
echo "--scale 2: pixels differing from the doubled snapshot: $differing"
[ "$differing" = 0 ] || say "the window does not show the stage doubled"

read -r wx wy <"$work/white.txt"
cat "$work/scaled.out" | grep "click" || true
grep -q "click at $wx, $wy: a sprite of kind STXT (\"Click me\")" "$work/scaled.out" || say "the click at window ($(( wx * 2 + 1 )), $(( wy * 2 + 1 ))) did not reach the caption at stage ($wx, $wy)"
grep -q "click at 500, 400: a sprite of kind SIMG$" "$work/scaled.out" || say "the click at window (1001, 801) did not reach the backdrop at stage (500, 400)"

cat "$work/full.geometry"
grep -q "Geometry: 1920x1080" "$work/full.geometry" || say "--fullscreen does not cover the screen"
convert "$work/full.png" -filter point -resize 200% "$work/full-doubled.png"
convert "$work/full-screen.png" -crop 1280x960+320+60 +repage "$work/full-crop.png"
differing=$(compare -metric AE "$work/full-doubled.png" "$work/full-crop.png" null: 2>&1 || true)
echo "--fullscreen: pixels differing from the doubled snapshot: $differing"
[ "$differing" = 0 ] || say "fullscreen does not show the stage doubled in the middle"
bars=$(convert "$work/full-screen.png" -fill white -draw "rectangle 320,60 1599,1019" -fill white +opaque black -format "%[fx:int((1-mean)*w*h+0.5)]" info:)
echo "--fullscreen: black bar pixels: $bars of $(( 1920 * 1080 - 1280 * 960 ))"
[ "$bars" = $(( 1920 * 1080 - 1280 * 960 )) ] || say "the bars round the stage are not black"

# Offscreen, --snapshot-scale 2: the same stage twice as large.
QUARROW_DISPLAY=headless "$player" --virtual-time --frames 10 --script "$work/title.txt" --snapshot "$work/one.png" "$work/back.bmp" >/dev/null
QUARROW_DISPLAY=headless "$player" --virtual-time --frames 10 --script "$work/title.txt" --snapshot "$work/two.png" --snapshot-scale 2 "$work/back.bmp" >/dev/null
convert "$work/one.png" -filter point -resize 200% "$work/one-doubled.png"
[ "$(identify -format %wx%h "$work/two.png")" = 1280x960 ] || say "--snapshot-scale 2 did not write 1280 x 960"
differing=$(compare -metric AE "$work/one-doubled.png" "$work/two.png" null: 2>&1 || true)
[ "$differing" = 0 ] || say "--snapshot-scale 2 differs from the snapshot doubled ($differing pixels)"
[ "$(identify -format %wx%h "$work/one.png")" = 640x480 ] || say "an offscreen snapshot is not at the stage's size"
exit $fail
