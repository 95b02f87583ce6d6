#!/usr/bin/env bash
# quarrow-play tells each output it could not write (a missing directory, a full device) once,
# naming the file and the reason, announces none of them as written and exits with 1; a
# --script file that gives no script ends the run the same way, with everything released.
set -euo pipefail
player=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
sox -n -r 22050 -b 16 tone.wav synth 0.3 sine 440 vol 0.3

# expect <status> <stderr text>... -- <player arguments>
expect() {
  local status=$1; shift
  local texts=()
  while [ "$1" != -- ]; do texts+=("$1"); shift; done
  shift
  local got=0
  QUARROW_DISPLAY=headless "$player" --frames 3 "$@" >out.txt 2>err.txt || got=$?
  if [ "$got" != "$status" ]; then
    echo "quarrow-play $*: exit $got, expected $status"; cat out.txt err.txt; exit 1
  fi
  for text in "${texts[@]}"; do
    [ "$(grep -cF -- "$text" err.txt)" = 1 ] || { echo "quarrow-play $*: not once: $text"; cat err.txt; exit 1; }
  done
}

expect 1 "missing/shot.png: cannot create it: No such file or directory" \
         "/dev/full: cannot write it: No space left on device" -- \
       --snapshot missing/shot.png --audio-out /dev/full tone.wav
[ "$(grep -c "snapshot\|sound" out.txt)" = 0 ]
expect 1 "/dev/full: cannot write it: No space left on device" -- --snapshot /dev/full --audio-out mix.wav tone.wav
grep -q "sound $work/mix.wav" out.txt
[ "$(grep -c snapshot out.txt)" = 0 ]
# A series of snapshots stops at the first that cannot be written.
expect 1 "missing/f1.png: cannot create it" -- --snapshot 'missing/f%d.png' tone.wav
[ "$(grep -c "f2.png" err.txt)" = 0 ]
expect 1 "missing/mix.wav: cannot create it" -- --snapshot ok.png --audio-out missing/mix.wav tone.wav
grep -q "snapshot $work/ok.png" out.txt
[ "$(grep -c "sound" out.txt)" = 0 ]

printf '// only a comment\n' > empty.txt
expect 1 "empty.txt gives no script" -- --script empty.txt
expect 1 "missing.txt" -- --script missing.txt  # said by the file that cannot open, and only there
expect 0 -- --snapshot ok.png --audio-out mix.wav tone.wav
echo "every failed output reported once, with exit status 1"
