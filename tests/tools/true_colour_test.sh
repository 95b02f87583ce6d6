#!/usr/bin/env bash
# quarrow-play shows true-colour pictures that bring no palette through a palette made for
# them: a photograph-like picture alone on the stage keeps most of its colours.
set -euo pipefail
player=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
for kind in bmp pcx; do
  name=photo.$kind
  [ "$kind" = bmp ] && out=BMP3:$name || out=$name
  convert -seed 7 -size 160x120 plasma:fractal -type truecolor "$out"
  QUARROW_DISPLAY=headless "$player" --frames 2 --snapshot shown.png "$name" >/dev/null
  colours=$(identify -format %k shown.png)
  # The mean absolute error per component, 0 to 1 (measured 0.0207 for both: the 12-bit key the
  # pictures are drawn through costs most of it).
  error=$( (compare -metric MAE "$name" shown.png null: 2>&1 || true) | sed 's/.*(\(.*\))/\1/')
  # How much darker or lighter each component is drawn on average, in levels (measured 0.1 at
  # most; the key matched for the bottom of its bins made it 6 darker).
  shift=$(for c in R G B; do
    convert "$name" shown.png -channel $c -separate -format '%[fx:mean*255] ' info:; echo; done)
  echo "$name: $colours colours shown, mean error $error, mean levels (picture shown):" $shift
  [ "$colours" -ge 200 ]
  awk -v e="$error" 'BEGIN { exit !(e < 0.025) }'
  echo "$shift" | awk '{ d = $2 - $1; if (d < -1 || d > 1) bad = 1 } END { exit bad }'
done
