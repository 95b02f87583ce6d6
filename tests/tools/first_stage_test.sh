#!/usr/bin/env bash
# The tutorial's program offscreen: the picture stands where the clock puts it halfway through the
# run, over the background, and the chime of its turn is in the captured sound at the moment of
# the turn; a picture file and an AIFF sound given to it are shown and heard the same way.
set -euo pipefail
program=$1
make_pictures=$2
match=$(cd "$(dirname "$0")" && pwd)/sound_match.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

pixel() { convert "$1" -format "%[pixel:p{$2}]" info:; }

# 4 s: the snapshot at 2 s shows the 64-pixel tile 320 pixels on from x = 20 (it turns at 396,
# 2.35 s after the start).
"$program" --headless >out.txt
cat out.txt
[ "$(identify -format %wx%h first_stage.png)" = 480x240 ]
background=$(pixel first_stage.png 10,10)
[ "$background" != "$(pixel first_stage.png 372,120)" ]   # inside the tile
[ "$(pixel first_stage.png 341,89)" = "$(pixel first_stage.png 402,150)" ]   # its light frame
[ "$(pixel first_stage.png 338,120)" = "$background" ]   # just left of it
[ "$(pixel first_stage.png 406,120)" = "$background" ]   # just right of it
# The sound file is the run's timeline: 4 s, the chime where the glider turns (its first cycle
# at or after 2.35 s, cycles coming every 20 ms).
rms=$(sox first_stage.wav -n trim 2.35 0.25 stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
length=$(sox --i -D first_stage.wav)
onset=$("$match" first_stage.wav --onset)
echo "tile as placed; sound: $length s, the chime at $onset s, RMS $rms"
awk -v r="$rms" -v l="$length" -v o="$onset" 'BEGIN { exit !(r > 0.02 && l == 4 && o >= 2.35 && o <= 2.371) }'

# 6 s with a file of each: at 3 s the ball has come 480 pixels at 160 a second, turning where its
# right edge is 20 pixels from the window's.
"$make_pictures" . >/dev/null
size=$(identify -format %w ball.pcx)
x=$(awk -v w="$size" 'BEGIN { right = 460 - w; print right - (480 - (right - 20)) }')
sox -n -r 22050 -b 16 -c 1 tone.aiff synth 0.3 sine 660 vol 0.4
rm first_stage.png first_stage.wav
"$program" --headless --seconds 6 ball.pcx tone.aiff >out.txt
convert ball.pcx ball.png
convert first_stage.png -crop "${size}x${size}+$x+88" +repage shown.png
differing=$(compare -metric AE ball.png shown.png null: 2>&1 || true)
# The tone plays where the ball turns: after (right - 20) / 160 s, at the next 20 ms cycle.
turn=$(awk -v w="$size" 'BEGIN { print (460 - w - 20) / 160 }')
rms=$(sox first_stage.wav -n trim "$turn" 0.3 stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
onset=$("$match" first_stage.wav --onset)
length=$(sox --i -D first_stage.wav)
echo "ball at $x: $differing pixels differ; sound: $length s, the tone at $onset s (the turn at $turn s), RMS $rms"
[ "$differing" = 0 ]
awk -v r="$rms" -v l="$length" -v o="$onset" -v t="$turn" 'BEGIN { exit !(r > 0.05 && l == 6 && o >= t && o <= t + 0.021) }'
