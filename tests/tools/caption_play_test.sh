#!/usr/bin/env bash
# quarrow-play --script with TEXT lines over a picture ImageMagick made: each caption's ink on
# the snapshot is as large as ImageMagick's own rendering of the same words in the same font
# and size (within a pixel), in the caption's colour although the picture's table lacks it; a
# malformed TEXT line ends the run with one line naming the file and the line.
set -euo pipefail
player=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
[ -f "$font" ] || { echo "DejaVu Sans is missing: ./run deps installs fonts-dejavu-core"; exit 1; }

convert -size 480x160 xc:'#102040' -type palette BMP3:"$work/back.bmp"
words1='Quarrow — ÅßΩ'
words2='The river, the gull and the windmill'
printf 'TEXT 20, 20, 24, %s\nTEXT 20, 110, 16, %s\n' "$words1" "$words2" > "$work/title.txt"
"$player" --headless --virtual-time --frames 4 --script "$work/title.txt" --snapshot "$work/shot.png" "$work/back.bmp" >/dev/null

fail=0
check() {  # check <crop geometry> <size> <words>
  local ours theirs
  # Where the glyphs are brighter than a third of white: the dark shadow and the edges' faintest
  # blends are left out of both.
  ours=$(convert "$work/shot.png" -crop "$1" +repage -colorspace gray -threshold 33% -trim -format "%w %h" info:)
  theirs=$(convert -font "$font" -pointsize "$2" -background black -fill white label:"$3" -colorspace gray -threshold 33% -trim -format "%w %h" info:)
  read -r ow oh <<<"$ours"
  read -r tw th <<<"$theirs"
  echo "'$3' at $2 px: ink $ow x $oh, ImageMagick's $tw x $th"
  if [ $(( ow - tw )) -gt 1 ] || [ $(( tw - ow )) -gt 1 ] || [ $(( oh - th )) -gt 1 ] || [ $(( th - oh )) -gt 1 ]; then
    echo "FAIL: the ink box differs by more than a pixel"; fail=1
  fi
}
check 440x50+5+10 24 "$words1"
check 440x40+5+100 16 "$words2"
# The glyphs show in white, which the picture's one colour table did not have.
white=$(convert "$work/shot.png" -fill black +opaque white -fill white -opaque white -format "%[fx:int(mean*w*h+0.5)]" info:)
echo "white pixels: $white"
[ "$white" -gt 300 ] || { echo "FAIL: the captions are not drawn in their colour"; fail=1; }

printf 'POSX 3\nTEXT 10, 20, Hello\n' > "$work/bad.txt"
set +e
"$player" --headless --virtual-time --frames 2 --script "$work/bad.txt" "$work/back.bmp" >"$work/out.txt" 2>"$work/err.txt"
status=$?
set -e
cat "$work/err.txt"
[ "$status" -ne 0 ] || { echo "FAIL: a malformed TEXT line exited 0"; fail=1; }
[ "$(wc -l <"$work/err.txt")" -eq 1 ] && grep -q "bad.txt: line 2: TEXT needs x, y, size and the words" "$work/err.txt" ||
  { echo "FAIL: not one line naming the file and the line"; fail=1; }
exit $fail
