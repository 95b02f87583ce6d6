#!/usr/bin/env bash
# Every picture in its own colours on one stage: quarrow-play gives the stage one table for all
# the pictures it shows (sprite/stage_colors.h), through every transition, with ImageMagick's
# pictures of different tables; transparent parts show the background; true colour is dithered.
# Errors are the mean difference per channel (of 255) against the pictures' own colours.
set -euo pipefail
player=$1
error=$(cd "$(dirname "$0")" && pwd)/picture_error.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
play() { QUARROW_DISPLAY=headless "$player" --virtual-time "$@" >/dev/null; }
within() {  # within LIMIT SHOWN EXPECTED [options]: the mean error is at most LIMIT
    local limit=$1; shift
    local e; e=$(/usr/bin/python3 "$error" "$@")
    echo "  $2 in $1 ${*:3}: $e"
    python3 -c "import sys; sys.exit(0 if $e <= $limit else 1)" || { echo "more than $limit"; exit 1; }
}

# Red in entry 1 of one table, blue in entry 1 of another.
convert -size 64x48 xc:red -fill black -draw 'point 0,0' -type palette BMP3:a.bmp
convert -size 64x48 xc:blue -fill white -draw 'point 0,0' -type palette BMP3:b.bmp
# Both colours of a frame: some pixels near red and some near blue.
both() { /usr/bin/python3 - "$1" <<'PY'
import sys, numpy
from PIL import Image
a = numpy.asarray(Image.open(sys.argv[1]).convert("RGB")).astype(int)
red = ((a[:, :, 0] > 200) & (a[:, :, 2] < 60)).sum()
blue = ((a[:, :, 2] > 200) & (a[:, :, 0] < 60)).sum()
sys.exit(0 if red > 0 and blue > 0 else 1)
PY
}
paths=(left right up down horizontal vertical)
n=0
for type in cut wipe slide splitblind blind weave weavewave explode sweep1 sweep2 sweep4 fade; do
    t="$type:${paths[$((n % 6))]}"
    n=$((n + 1))
    rm -f f-*.png
    play --transition "$t" --duration 1000 --snapshot 'f-%04d.png' a.bmp b.bmp
    frames=(f-*.png)
    first=${frames[0]} last=${frames[${#frames[@]}-1]}
    echo "$t: ${#frames[@]} frames"
    within 12 "$first" a.bmp
    within 12 "$last" b.bmp
    if [ "$type" = fade ]; then
        # The fade dips through black from one picture to the other: some frame is dark.
        dark=0
        for f in "${frames[@]:1:${#frames[@]}-2}"; do
            if [ "$(convert "$f" -colorspace gray -format '%[fx:mean<0.1]' info:)" = 1 ]; then dark=1; break; fi
        done
        [ $dark = 1 ] || { echo "$t: never dips"; exit 1; }
    elif [ "$type" != cut ]; then
        mixed=0
        for f in "${frames[@]:1:${#frames[@]}-2}"; do
            if both "$f"; then mixed=1; break; fi
        done
        [ $mixed = 1 ] || { echo "$t: no frame shows both pictures"; exit 1; }
    fi
done

# Two photos and two GIFs of different tables, at the start and the end of a wipe.
convert rose: -resize 96x64! a.jpg
convert -seed 7 -size 96x64 plasma:fractal b.jpg
convert -size 96x64 gradient:yellow-navy -colors 40 a.gif
convert -size 96x64 radial-gradient:lime-purple -colors 60 b.gif
for pair in "a.jpg b.jpg" "a.gif b.gif"; do
    set -- $pair
    rm -f f-*.png
    play --transition wipe:right --duration 1000 --snapshot 'f-%04d.png' "$1" "$2"
    frames=(f-*.png)
    within 12 "${frames[0]}" "$1"
    within 12 "${frames[${#frames[@]}-1]}" "$2"
done

# A BMP backdrop and two sprites from pictures of other tables.
convert -size 200x150 gradient:orange-teal -colors 100 -type palette BMP3:back.bmp
convert -size 40x30 xc:purple -fill yellow -draw 'circle 20,15 20,4' -type palette BMP3:ball.bmp
convert -size 50x20 gradient:green-white -colors 30 ball2.gif
play --snapshot stage.png back.bmp --at 20,30 ball.bmp --at 120,90 ball2.gif
convert stage.png -crop 20x30+0+0 +repage corner.png
convert back.bmp -crop 20x30+0+0 +repage corner-expected.png
within 12 corner.png corner-expected.png
within 12 stage.png ball.bmp --at 20,30
within 12 stage.png ball2.gif --at 120,90

# A transparent GIF alone: its transparent area shows the background, black unless told.
convert -size 60x40 xc:none -fill '#BF0000' -draw 'rectangle 20,10 40,30' -type palettematte clear.gif
play --snapshot clear.png clear.gif
[ "$(convert clear.png -format '%[pixel:p{2,2}]' info:)" = "srgb(0,0,0)" ]
play --background 204080 --snapshot clear2.png clear.gif
[ "$(convert clear2.png -format '%[hex:p{2,2}]' info:)" = "204080" ]
[ "$(convert clear2.png -format '%[hex:p{30,20}]' info:)" = "BF0000" ]

# True colour without banding: after a 5 x 5 box blur both are within 1.0 of the true colours.
convert -size 320x240 gradient:navy-orange \( -size 240x320 gradient:black-lime -rotate 90 \) \
    -compose plus -composite BMP3:gradient.bmp
convert rose: -resize 320x240! BMP3:photo.bmp
for picture in gradient.bmp photo.bmp; do
    play --snapshot shown.png "$picture"
    within 1.0 shown.png "$picture" --blur
    echo "  (Pillow's median cut with Floyd-Steinberg: $(/usr/bin/python3 "$error" x "$picture" --pillow --blur))"
done
echo "stage colours: ok"
