#!/usr/bin/env bash
# quarrow-play --transition offscreen: the run ends at the done notification, so the last
# snapshot shows the second picture whole; halfway a wipe shows both, split where it should be.
set -euo pipefail
player=$1
make_pictures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$make_pictures" . >/dev/null
for t in cut wipe:left+up wipe:horizontal+left slide:down splitblind:vertical+right blind:down weave:right \
    weavewave:left explode:right sweep1:left sweep2:right sweep4:right fade; do
    QUARROW_DISPLAY=headless "$player" --transition "$t" --duration 300 --snapshot end.png landscape.bmp mountains.bmp >out.txt
    differing=$(compare -metric AE end.png mountains.bmp null: 2>&1 || true)
    echo "$t: $(head -1 out.txt); $differing pixels differ from the second picture"
    [ "$differing" = 0 ]
done
# A wipe to the right over 660 ms: 20 steps of 32 pixels (33 ms each). A frame is drawn only
# when something is due: after 11 frames (the first at time 0, then one for each step) 10 steps
# have run: the left 320 columns show the second picture, the rest the first. (Below the sun,
# whose brightest entry the palette display keeps white.)
QUARROW_DISPLAY=headless "$player" --virtual-time --transition wipe:right --duration 660 --frames 11 --snapshot mid.png \
    landscape.bmp mountains.bmp >/dev/null
convert mid.png -crop 320x480+0+0 +repage left.png
convert mountains.bmp -crop 320x480+0+0 +repage left-expected.png
convert mid.png -crop 320x300+320+180 +repage right.png
convert landscape.bmp -crop 320x300+320+180 +repage right-expected.png
[ "$(compare -metric AE left.png left-expected.png null: 2>&1 || true)" = 0 ]
[ "$(compare -metric AE right.png right-expected.png null: 2>&1 || true)" = 0 ]
# Frames only when something is due: a 1 s wipe on the virtual clock draws one for each of its
# 30 steps (and the first), not one every millisecond.
QUARROW_DISPLAY=headless "$player" --virtual-time --transition wipe:right --duration 1000 --snapshot end.png \
    landscape.bmp mountains.bmp >out.txt
frames=$(sed -n 's/^quarrow-play: \([0-9]*\) frames.*/\1/p' out.txt)
echo "1 s wipe: $frames frames"
[ "$frames" -le 100 ]
# On the virtual clock a transition repeats to the pixel: every type without a path (so that its
# path is drawn at random) run twice, the second round over a second of the time of day later,
# gives the same snapshots byte for byte.
types="cut wipe slide splitblind blind weave weavewave explode sweep1 sweep2 sweep4 fade"
for round in 1 2; do
    for t in $types; do
        mkdir -p "round$round/$t"
        QUARROW_DISPLAY=headless "$player" --virtual-time --transition "$t" --duration 400 --fps 20 \
            --snapshot "round$round/$t/%03d.png" landscape.bmp mountains.bmp >/dev/null
    done
    [ "$round" = 2 ] || sleep 1.1
done
for t in $types; do
    shots=$(ls "round1/$t" | wc -l)
    if ! diff -r -q "round1/$t" "round2/$t" >/dev/null || [ "$shots" -lt 4 ]; then
        echo "$t: the two runs differ ($shots snapshots)"; diff -r -q "round1/$t" "round2/$t" | head -3; exit 1
    fi
done
echo "each of the $(echo $types | wc -w) types gave the same snapshots twice"
# Fewer than two pictures: said once, and the run fails.
if QUARROW_DISPLAY=headless "$player" --transition wipe --snapshot x.png landscape.bmp >/dev/null 2>err.txt; then
    echo "a transition with one picture succeeded"; exit 1
fi
grep -q "two pictures" err.txt
# Pictures of different colours: the second brings its own as the transition begins, so it ends
# shown in them exactly (drawn in the first's colours it would come out in the wrong ones).
convert -size 120x90 gradient:yellow-green -colors 90 -type palette BMP3:yellow.bmp
convert -size 120x90 gradient:red-purple -colors 90 -type palette BMP3:red.bmp
QUARROW_DISPLAY=headless "$player" --virtual-time --transition wipe:left --duration 300 --snapshot own.png \
  yellow.bmp red.bmp >/dev/null
[ "$(compare -metric AE own.png red.bmp null: 2>&1 || true)" = 0 ]
echo "transitions: ok"
