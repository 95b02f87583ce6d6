#!/usr/bin/env bash
# A signal during a long run on the virtual clock: the run stops between two frames, every
# snapshot left is a whole PNG, the sound file is a whole WAV that ends where the snapshots do,
# stderr has one line, and the exit status is 128 + the signal. How many frames were drawn
# before the signal depends on the machine; what is checked does not.
set -euo pipefail
player=$(realpath "$1")
for tool in sox /usr/bin/python3 timeout; do
  command -v "$tool" >/dev/null || { echo "signal_test: $tool is needed (./run deps installs it)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'echo "signal_test: line $LINENO failed: $BASH_COMMAND" >&2' ERR
cd "$work"
export QUARROW_DISPLAY=headless

# Starts a run in the background and sends `signal` once `file` exists.
signal_when() {
  local signal=$1 file=$2; shift 2
  timeout -s KILL 120 "$player" "$@" >out.txt 2>err.txt &
  local pid=$!
  for _ in $(seq 600); do [ -e "$file" ] && break; sleep 0.05; done
  [ -e "$file" ] || { echo "signal_test: $file never came"; cat err.txt; kill -KILL $pid; return 1; }
  kill -"$signal" $pid
  status=0
  wait $pid || status=$?
}

while read -r signal status_wanted word; do
  rm -rf run && mkdir run && cd run
  signal_when "$signal" f-00030.png --seconds 3600 --size 64x48 --fps 25 --snapshot 'f-%05d.png' --audio-out x.wav
  shots=$(ls f-*.png | wc -l)
  sound=$(sox --i -D x.wav)
  echo "SIG$signal: exit $status, $shots snapshots, $sound s of sound; stderr: $(cat err.txt)"
  [ "$status" = "$status_wanted" ]
  [ "$(wc -l <err.txt)" = 1 ] && [ "$(cat err.txt)" = "quarrow-play: $word" ]
  # Numbered from 1 with no gap, each one whole.
  [ -e "f-$(printf %05d "$shots").png" ]
  /usr/bin/python3 -c '
import glob, sys
from PIL import Image
for name in sorted(glob.glob("f-*.png")):
    with Image.open(name) as picture:
        picture.load()
        if picture.size != (64, 48):
            sys.exit(f"{name}: {picture.size}")
'
  sox x.wav -n stat 2>/dev/null
  # The sound ends where the run stopped: after the last snapshot, before the next one was due.
  awk -v s="$sound" -v n="$shots" 'BEGIN { exit !(s >= n / 25 - 0.0005 && s < (n + 1) / 25) }'
  cd ..
done <<'SIGNALS'
INT 130 interrupted
TERM 143 terminated
SIGNALS

# One snapshot of the last frame: written whole when the run is stopped.
rm -rf run && mkdir run && cd run
signal_when INT x.wav --seconds 3600 --size 64x48 --snapshot last.png --audio-out x.wav
echo "one snapshot: exit $status; stderr: $(cat err.txt)"
[ "$status" = 130 ]
/usr/bin/python3 -c 'from PIL import Image; Image.open("last.png").load()'
sox x.wav -n stat 2>/dev/null
