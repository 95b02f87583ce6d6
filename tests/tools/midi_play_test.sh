#!/usr/bin/env bash
# quarrow-play offscreen with music: a MIDI file plays with a sampled sound at once, both are in
# the capture file for as long as the music lasts, and a broken MIDI file is reported once,
# naming the file and the reason, with a failing exit.
set -euo pipefail
player=$1
make_tune=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The generator makes its folder when it is missing, and says which file it cannot write and why.
"$make_tune" music/here >/dev/null
[ -s music/here/tune.mid ]
[ -s music/here/busy.mid ]
cp music/here/tune.mid .
status=0
"$make_tune" tune.mid/inside 2>err.txt || status=$?
[ "$status" = 1 ]
grep -q "make_tune: cannot write tune.mid/inside/tune.mid: Not a directory" err.txt
sox -n -r 22050 -b 16 tone.wav synth 1.0 sine 440 vol 0.3
QUARROW_DISPLAY=headless "$player" --audio-out mix.wav --snapshot last.png tune.mid tone.wav >out.txt
cat out.txt
duration=$(sox --i -D mix.wav)
echo "music and tone: $duration s"
# The tune is three bars at 120 beats a minute and one a little slower: 8.24 s, and then its
# release rings out (a few seconds at most).
awk -v d="$duration" 'BEGIN { exit !(d >= 8.3 && d <= 12.4) }'
# The tone in the first second, the music alone later: both heard.
early=$(sox mix.wav -n trim 0 0.9 stat 2>&1 | awk '/RMS     amplitude/ {print $3}')
late=$(sox mix.wav -n trim 5 2 stat 2>&1 | awk '/RMS     amplitude/ {print $3}')
echo "RMS with the tone $early, music alone $late"
awk -v e="$early" -v l="$late" 'BEGIN { exit !(e > l && l > 0.005) }'

printf 'MThd\0\0\0\6\0\2\0\1\0\140MTrk\0\0\0\10\0\377\121\3\0\0\0\0' > broken.mid
status=0
QUARROW_DISPLAY=headless "$player" --snapshot b.png broken.mid >/dev/null 2>err.txt || status=$?
cat err.txt
[ "$status" = 1 ]
[ "$(grep -c '^quarrow-play: broken.mid: .*format 2' err.txt)" = 1 ]
[ "$(wc -l <err.txt)" = 1 ]
