#!/usr/bin/env bash
# quarrow-play as a command-line tool: runs measured in scene time, snapshots at a rate, runs
# that last as long as what they play, progress on a terminal only, outputs only as asked,
# files read by what they are, one line per problem and --verbose telling each file's own format.
set -euo pipefail
player=$1
make_pictures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'echo "play_runs_test: line $LINENO failed: $BASH_COMMAND" >&2' ERR
cd "$work"
export QUARROW_DISPLAY=headless

# --seconds and --fps: 2 s at 25 a second are 50 files, whatever the director draws between.
"$player" --seconds 2 --fps 25 --snapshot 'f-%04d.png' >out.txt
[ "$(ls f-*.png | wc -l)" = 50 ]
[ -s f-0050.png ] && [ ! -e f-0051.png ]
# Three seconds of the demo's sound are three seconds of WAV (within one output buffer).
"$player" --seconds 3 --audio-out demo.wav >/dev/null
demo=$(sox --i -D demo.wav)
# A 2 s video's sound track is heard to its end: the run lasts as long as the track.
ffmpeg -v error -y -f lavfi -i testsrc=size=80x60:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 \
  -t 2 -c:v msvideo1 -c:a pcm_s16le film.avi
"$player" --audio-out film.wav film.avi >/dev/null
film=$(sox --i -D film.wav)
echo "demo --seconds 3: $demo s of sound; a 2 s video: $film s"
awk -v d="$demo" -v f="$film" 'BEGIN { exit !(d >= 2.95 && d <= 3.05 && f >= 1.99 && f <= 2.03) }'
[ ! -e quarrow-play.png ]  # --audio-out asked for sound only

# Outputs as asked: a MIDI file alone writes its sound and no picture; a picture alone its
# snapshot; --audio-out to /dev/null (not a regular file) is taken.
cp "$(dirname "$make_pictures")/../demo/tune.mid" . 2>/dev/null || "$player" --help >/dev/null
if [ -s tune.mid ]; then
  "$player" tune.mid >out.txt
  [ -s quarrow-play.wav ] && [ ! -e quarrow-play.png ]
  rm quarrow-play.wav
fi
"$make_pictures" . >/dev/null
"$player" ball.pcx >out.txt
[ -s quarrow-play.png ] && grep -q "snapshot $work/quarrow-play.png" out.txt
rm -f quarrow-play.png quarrow-play.wav
sox -n -r 22050 -b 16 tone.wav synth 0.5 sine 440 vol 0.3
"$player" --audio-out /dev/null tone.wav >out.txt
[ ! -e quarrow-play.png ] && [ ! -e quarrow-play.wav ]
status=0
"$player" --snapshot x.jpg ball.pcx >out.txt 2>err.txt || status=$?
[ "$status" = 2 ] && [ "$(wc -l <err.txt)" = 1 ] && grep -q -- "--snapshot writes PNG files" err.txt
[ ! -e x.jpg ]

# Progress: shown on a terminal, not with --quiet and not in a file. The quiet start is forced to
# 0 so the verdict does not depend on how fast the machine renders the scene.
export QUARROW_PROGRESS_AFTER_MS=0
script -qec "$player --seconds 40 --audio-out /dev/null --quiet" /dev/null >quiet.txt
script -qec "$player --seconds 40 --audio-out /dev/null" /dev/null >terminal.txt
"$player" --seconds 40 --audio-out /dev/null 2>file.txt >/dev/null
unset QUARROW_PROGRESS_AFTER_MS
grep -q "s of scene time played" terminal.txt
! grep -q "scene time" quiet.txt
[ ! -s file.txt ]

# Read by content: an AIFF named .wav plays as AIFF; a PNG named .gif is said to be one (or, read,
# shown).
sox -n -r 22050 -b 16 -c 1 aiff.aiff synth 0.6 sine 660 vol 0.4
cp aiff.aiff tone-aiff.wav
"$player" --audio-out named.wav tone-aiff.wav >out.txt 2>err.txt
grep -q "quarrow-play: tone-aiff.wav is an AIFF file; played as AIFF" err.txt
awk -v d="$(sox --i -D named.wav)" 'BEGIN { exit !(d >= 0.59 && d <= 0.65) }'
convert -size 30x20 xc:red png:red.gif
status=0
"$player" --snapshot red.png red.gif >out.txt 2>err.txt || status=$?
if [ "$status" = 0 ]; then
  [ "$(convert red.png -format '%[pixel:p{5,5}]' info:)" = "srgb(255,0,0)" ]
else
  [ "$(wc -l <err.txt)" -ge 1 ] && grep -q "red.gif is a PNG file\|red.gif: a PNG file" err.txt
fi

# One line per problem, each with a reason; a warning alone leaves the exit status 0.
: >empty.avi
mkdir folder
convert -size 40x30 plasma: -colorspace CMYK cmyk.jpg
head -c 2000 lantern.flc >cut.flc
status=0
"$player" --snapshot p.png empty.avi folder cmyk.jpg cut.flc ball.pcx >out.txt 2>err.txt || status=$?
cat err.txt
[ "$status" = 1 ]
grep -q "^quarrow-play: empty.avi: empty file$" err.txt
grep -q "^quarrow-play: folder: is a directory$" err.txt
for name in empty.avi folder cut.flc; do
  [ "$(grep -c "^quarrow-play: $name: [a-zA-Z]" err.txt)" = 1 ] || { echo "$name: not one line with a reason"; exit 1; }
done
# A CMYK JPEG is shown (converted), or says in one line why not.
[ "$(grep -c "cmyk.jpg" err.txt)" = "$(grep -c "^quarrow-play: cmyk.jpg: [a-zA-Z]" err.txt)" ]
[ "$(grep -c "cmyk.jpg" err.txt)" -le 1 ]
convert -size 50x50 plasma: stray.jpg
python3 -c "
d = open('stray.jpg', 'rb').read(); i = d.find(b'\xff\xda')
open('stray.jpg', 'wb').write(d[:i] + b'\x12\x34\x56' + d[i:])"
"$player" --snapshot stray.png stray.jpg >out.txt 2>err.txt
[ "$(wc -l <err.txt)" = 1 ] && grep -q "^quarrow-play: stray.jpg: warning: .*extraneous bytes" err.txt
# A picture larger than a window may be is shown clipped, and says so once.
convert -size 5000x40 gradient:red-blue -type palette BMP3:wide.bmp
"$player" --snapshot wide.png wide.bmp >out.txt 2>err.txt
[ "$(grep -c "wide.bmp: 5000 x 40 is larger than the largest window (4096 x 4096): shown clipped" err.txt)" = 1 ]

# --verbose: each file's own depth and coding; a video's rate, length and sound track.
convert -size 64x48 gradient:red-blue -monochrome BMP3:one.bmp
convert -size 64x48 gradient:red-blue -colors 16 -type palette -compress RLE BMP3:rle8.bmp
convert -size 64x48 gradient:red-blue -type truecolor BMP3:true.bmp
convert -size 64x48 plasma: -interlace JPEG progressive.jpg
sox -n -r 11025 -b 8 -e mu-law buzz.au synth 0.5 square 220 vol 0.2
"$player" --verbose --snapshot v.png one.bmp rle8.bmp true.bmp progressive.jpg film.avi buzz.au >out.txt
cat out.txt
grep -q "one.bmp: BMP, 1 bit, palette; picture 64 x 48" out.txt
grep -q "rle8.bmp: BMP, 8 bits, RLE8; picture 64 x 48" out.txt
grep -q "true.bmp: BMP, 24 bits, RGB; picture 64 x 48" out.txt
grep -q "progressive.jpg: JPEG, 24 bits, progressive; picture 64 x 48" out.txt
grep -q "film.avi: AVI, 16 bits, Microsoft Video 1 ([A-Z]*); video 80 x 60, 20 frames at 10.00 a second, 2.00 s; sound track PCM, 16 bits, 22050 Hz, 1 channel, 2.00 s" out.txt
grep -q "buzz.au: AU, 8 bits, mu-law; sound 11025 Hz, 1 channel, 0.50 s" out.txt
echo "runs, outputs, reports and --verbose: ok"
