#!/usr/bin/env bash
# quarrow-play offscreen: sound files play through the mixer into the capture file for as long
# as they last (loops included), and the last frame is written as a PNG.
set -euo pipefail
player=$1
make_pictures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
sox -n -r 22050 -b 16 tone.wav synth 1.0 sine 440 vol 0.3
sox -n -r 11025 -b 8 -e mu-law buzz.au synth 0.5 square 220 vol 0.2
QUARROW_DISPLAY=headless "$player" --loops 2 --audio-out mix.wav --snapshot last.png tone.wav buzz.au >out.txt
cat out.txt
grep -q "snapshot $work/last.png" out.txt
grep -q "sound $work/mix.wav" out.txt
duration=$(sox --i -D mix.wav)
peak=$(sox mix.wav -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
echo "mixed sound: $duration s, peak $peak"
# Two passes of the one-second tone, the longest sound; something was heard.
awk -v d="$duration" -v p="$peak" 'BEGIN { exit !(d >= 1.95 && d <= 2.2 && p > 0.2) }'
[ "$(identify -format %wx%h last.png)" = 640x480 ]

# Pictures become sprites, the first at the back and setting the window's size; --at places
# the next one.
"$make_pictures" . >/dev/null
QUARROW_DISPLAY=headless "$player" --frames 2 --snapshot pictures.png landscape.bmp --at 300,200 ball.pcx >out.txt
[ "$(identify -format %wx%h pictures.png)" = 640x480 ]
convert landscape.bmp -crop 200x200+20+260 +repage expected.png
convert pictures.png -crop 200x200+20+260 +repage shown.png
[ "$(compare -metric AE expected.png shown.png null: 2>&1)" = 0 ]
convert ball.pcx ball.png
convert pictures.png -crop 40x40+300+200 +repage ball-shown.png
convert ball.png -crop 40x40+0+0 +repage ball-expected.png
differing=$(compare -metric AE ball-expected.png ball-shown.png null: 2>&1 || true)
echo "picture sprites: background and ball as drawn, $differing pixels of the ball differ"
[ "$differing" = 0 ]

# A picture that cannot be read is reported once, naming the file, also when it comes first and
# would size the window.
printf 'not a picture' > broken.bmp
QUARROW_DISPLAY=headless "$player" --frames 1 --snapshot broken.png broken.bmp ball.pcx >/dev/null 2>err.txt || true
cat err.txt
[ "$(grep -c 'broken.bmp' err.txt)" = 1 ]
