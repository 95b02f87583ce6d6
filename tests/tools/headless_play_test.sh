#!/usr/bin/env bash
# quarrow-play offscreen: sound files play through the mixer into the capture file for as long
# as they last (loops included), and the last frame is written as a PNG.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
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
# Each input that fails is said once with its reason; the scene runs with the rest and the run
# ends with 1.
printf 'not a picture' > broken.bmp
mkdir folder.pcx
: > empty.wav
printf 'not a sound' > noise.au
status=0
QUARROW_DISPLAY=headless "$player" --frames 1 --snapshot broken.png broken.bmp ball.pcx missing.wav folder.pcx notes.txt \
  empty.wav noise.au >out.txt 2>err.txt || status=$?
cat err.txt
[ "$status" = 1 ]
# An empty file says so; a sound without a header at all is refused by its reader without a
# report: the player says it.
[ "$(grep -c 'empty.wav' err.txt)" = 1 ]
grep -q 'empty.wav: empty file' err.txt
[ "$(grep -c 'noise.au' err.txt)" = 1 ]
grep -q 'noise.au: not an AU file' err.txt
[ "$(grep -c 'broken.bmp' err.txt)" = 1 ]
grep -q 'quarrow-play: broken.bmp: File type error: not a BMP file' err.txt
[ "$(grep -c 'missing.wav' err.txt)" = 1 ]
grep -q 'missing.wav: no such file' err.txt
[ "$(grep -c 'folder.pcx' err.txt)" = 1 ]
grep -q 'folder.pcx: is a directory' err.txt
[ "$(grep -c 'notes.txt' err.txt)" = 1 ]
[ -s broken.png ]  # the ball was shown all the same
[ "$(grep -c "sound " out.txt)" = 0 ]  # nothing was played, so no sound file is announced

# --verbose says what each file is; an option error points to --help without the whole usage.
QUARROW_DISPLAY=headless "$player" --verbose --frames 1 --snapshot v.png landscape.bmp >out.txt
grep -q 'landscape.bmp: BMP, 8 bits, palette; picture 640 x 480, 1 frame' out.txt
status=0
"$player" --frames 0 2>err.txt || status=$?
[ "$status" = 2 ]
grep -q -- "--frames needs" err.txt
grep -q "(try 'quarrow-play --help')" err.txt
[ "$(wc -l <err.txt)" = 1 ]

# A JPEG picture is shown as djpeg quantizes it, but for the pixels of its least used colours
# (its 256 colours leave no room for black and white, which every stage keeps: at most 1 % of
# the pixels); an AVI video plays with its sound, as many passes as asked.
convert -seed 3 -size 120x80 plasma: photo.jpg
QUARROW_DISPLAY=headless "$player" --frames 2 --snapshot photo.png photo.jpg >/dev/null
djpeg -colors 256 -dither fs -dct int -bmp -outfile photo-ref.bmp photo.jpg
differ=$(compare -metric AE photo-ref.bmp photo.png null: 2>&1 || true)
[ "$differ" -le 96 ] || { echo "the JPEG differs from djpeg's in $differ of 9600 pixels" >&2; exit 1; }
ffmpeg -v error -y -f lavfi -i testsrc=size=80x60:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 \
  -t 1 -c:v msvideo1 -c:a pcm_s16le film.avi
QUARROW_DISPLAY=headless "$player" --loops 2 --audio-out film.wav --snapshot film.png film.avi >/dev/null
film=$(sox --i -D film.wav)
filmpeak=$(sox film.wav -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
echo "video: two passes of its sound in $film s, peak $filmpeak"
awk -v d="$film" -v p="$filmpeak" 'BEGIN { exit !(d >= 1.95 && d <= 2.3 && p > 0.1) }'
[ "$(identify -format %wx%h film.png)" = 80x60 ]

# Animations: a GIF plays as often as its loop count says and ends on its last frame; the demo's
# GIF and FLC loop for ever.
convert -delay 10 -size 40x30 xc:red xc:lime xc:blue -loop 1 anim.gif
QUARROW_DISPLAY=headless "$player" --virtual-time --frames 200 --snapshot anim.png anim.gif >/dev/null
[ "$(convert anim.png -format '%[pixel:p{5,5}]' info:)" = "srgb(0,0,255)" ]
QUARROW_DISPLAY=headless "$player" --verbose --frames 1 --snapshot v.png anim.gif pinwheel.gif lantern.flc >out.txt
grep -q 'anim.gif: GIF89a, [0-9] bits\?, LZW; picture 40 x 30, 3 frames, once, 0.30 s a pass' out.txt
grep -q 'pinwheel.gif: GIF89a, 8 bits, LZW; picture 56 x 56, 8 frames, for ever' out.txt
grep -q 'lantern.flc: FLC, 8 bits, delta frames; picture 44 x 44, 12 frames, for ever' out.txt

# A LOD scene: the pinwheel's frames cut by its image script, moved by its sprite script.
printf 'FILE pinwheel.gif\nEND\nPOSX 100\nPOSY 50\n:1\nMOVEX 2\nADVANCEFRAME\nLOOP 1\n' > walk.lod
QUARROW_DISPLAY=headless "$player" --verbose --virtual-time --frames 10 --snapshot walk.png landscape.bmp walk.lod >out.txt
grep -q 'walk.lod: picture 56 x 56, 8 frames, a scene' out.txt

# An animation or a video alone on the stage gives it its colours from the first frame on,
# though drawing that frame has already cleared the reader's "colours changed" flag.
QUARROW_DISPLAY=headless "$player" --virtual-time --frames 1 --snapshot first.png anim.gif >/dev/null
[ "$(convert first.png -format '%[pixel:p{5,5}]' info:)" = "srgb(255,0,0)" ]
QUARROW_DISPLAY=headless "$player" --virtual-time --frames 1 --snapshot first.png pinwheel.gif >/dev/null
convert 'pinwheel.gif[0]' -background black -flatten pinwheel-expected.png
[ "$(compare -metric AE pinwheel-expected.png first.png null: 2>&1)" = 0 ]
QUARROW_DISPLAY=headless "$player" --virtual-time --frames 1 --snapshot first.png windmill.avi >/dev/null
ffmpeg -v error -y -i windmill.avi -frames:v 1 windmill-expected.png
[ "$(compare -metric AE windmill-expected.png first.png null: 2>&1)" = 0 ]

# A file that is found damaged only while it plays (a FLIC cut short) is said once, and the run
# ends with 1 all the same.
head -c 3000 lantern.flc > cut.flc
status=0
QUARROW_DISPLAY=headless "$player" --virtual-time --frames 100 --snapshot cut.png cut.flc >/dev/null 2>err.txt || status=$?
cat err.txt
[ "$status" = 1 ]
[ "$(grep -c 'cut.flc' err.txt)" = 1 ]

# Every picture is drawn in the stage's one table: a GIF whose frames bring colour tables of
# their own leaves the landscape behind it as it was, frame after frame, near its own colours.
convert -delay 10 -size 30x30 xc:red xc:lime xc:blue -loop 0 flags.gif
QUARROW_DISPLAY=headless "$player" --virtual-time --frames 4 --snapshot 'over-%d.png' landscape.bmp --at 10,10 flags.gif \
  --at 300,100 photo.jpg >/dev/null
convert landscape.bmp -crop 200x200+300+250 +repage back.png
convert over-1.png -crop 200x200+300+250 +repage first.png
/usr/bin/python3 "$here/picture_error.py" first.png back.png |
  awk '{ print "landscape behind the sprites: mean error " $1; exit !($1 <= 12) }'
for n in 2 3 4; do
  convert over-$n.png -crop 200x200+300+250 +repage shown.png
  [ "$(compare -metric AE first.png shown.png null: 2>&1)" = 0 ]
done
[ "$(convert over-1.png -format '%[fx:p{20,20}.r > 0.7 && p{20,20}.g < 0.4 ? 1 : 0]' info:)" = 1 ]
[ "$(convert over-2.png -format '%[fx:p{20,20}.g > 0.6 && p{20,20}.r < 0.4 ? 1 : 0]' info:)" = 1 ]
convert over-4.png -crop 120x80+300+100 +repage photo-shown.png
photoerror=$( (compare -metric MAE photo.jpg photo-shown.png null: 2>&1 || true) | sed 's/.*(\(.*\))/\1/')
echo "a JPEG over the landscape, in its colours: mean error $photoerror"
awk -v e="$photoerror" 'BEGIN { exit !(e < 0.2) }'
