#!/usr/bin/env bash
# The tutorial's program offscreen: the picture stands where the clock puts it halfway through the
# run, over the background, and the chime of its turn is in the captured sound; a picture file
# and an AIFF sound given to it are shown and heard the same way.
set -euo pipefail
program=$1
make_pictures=$2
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
rms=$(sox first_stage.wav -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
length=$(sox --i -D first_stage.wav)
echo "tile as placed; chime: $length s, RMS $rms"
awk -v r="$rms" -v l="$length" 'BEGIN { exit !(r > 0.02 && l >= 0.24) }'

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
rms=$(sox first_stage.wav -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
echo "ball at $x: $differing pixels differ; tone: RMS $rms"
[ "$differing" = 0 ]
awk -v r="$rms" 'BEGIN { exit !(r > 0.05) }'
