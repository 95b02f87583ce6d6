#!/usr/bin/env bash
# quarrow-play in a real window on a virtual X server: a screenshot of the window must equal
# the player's own snapshot of it.
set -euo pipefail
player=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  player=$1 work=$2
  "$player" --virtual-time --frames 40 --size 320x240 --snapshot "$work/snapshot.png" --hold >"$work/out.txt" 2>"$work/err.txt" &
  pid=$!
  for _ in $(seq 200); do grep -q "window 0x" "$work/out.txt" && break; sleep 0.05; done
  id=$(grep -o "window 0x[0-9a-f]*" "$work/out.txt" | cut -d" " -f2)
  [ -n "$id" ] && [ "$id" != 0x0 ] || { echo "no window id"; cat "$work/out.txt" "$work/err.txt"; kill $pid; exit 1; }
  sleep 0.5
  import -window "$id" "$work/screen.png"
  kill $pid
  wait $pid 2>/dev/null || true
' bash "$player" "$work"

differing=$(compare -metric AE "$work/snapshot.png" "$work/screen.png" null: 2>&1 || true)
size=$(identify -format "%wx%h" "$work/screen.png")
echo "screenshot $size, pixels differing from the snapshot: $differing"
[ "$size" = 320x240 ]
[ "$differing" = 0 ]

# --frames counts frames in a window too, also of a still picture on the real clock: 100 frames
# take about two seconds, not one second each.
convert -size 64x48 gradient:red-blue -type palette BMP3:"$work/still.bmp"
start=$(date +%s)
# (The display's own libraries, D-Bus and the drivers SDL loads, keep blocks that a sanitized
# build's leak check reports at exit; the library's leaks are checked by the offscreen runs.)
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
  xvfb-run -a -s "-screen 0 1024x768x24" timeout 30 "$player" --frames 100 --snapshot "$work/still.png" "$work/still.bmp" >/dev/null
took=$(( $(date +%s) - start ))
echo "100 frames of a still picture in a window: $took s"
[ "$took" -le 15 ]
[ -s "$work/still.png" ]

# With no sound device a sound still tells its own rate, channels and length (--verbose), and
# the run says once that it is not heard.
sox -n -r 22050 -b 16 -c 1 "$work/tone.wav" synth 0.5 sine 440 vol 0.3
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 QUARROW_AUDIO=none \
  xvfb-run -a -s "-screen 0 1024x768x24" timeout 30 "$player" --verbose --seconds 1 "$work/tone.wav" \
  >"$work/verbose.txt" 2>"$work/quiet.txt"
cat "$work/verbose.txt" "$work/quiet.txt"
grep -q "tone.wav: WAV, 16 bits, PCM; sound 22050 Hz, 1 channel, 0.50 s" "$work/verbose.txt"
[ "$(grep -c "no sound device: sounds are not heard" "$work/quiet.txt")" = 1 ]
