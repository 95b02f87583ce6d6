#!/usr/bin/env bash
# The "make a title" page's program, offscreen: it clicks its own title at 2 s, so its snapshot
# at 5 s shows the night where the one at 1 s shows the day, the one at 2.5 s the weave between
# them; its sound holds the tune and the chime of the click.
set -euo pipefail
title=$1 files=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$title" "$files" --headless
fail=0
differ() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
day_night=$(differ title-1.png title-3.png)
day_middle=$(differ title-1.png title-2.png)
middle_night=$(differ title-2.png title-3.png)
echo "pixels differing: day/night $day_night, day/middle $day_middle, middle/night $middle_night"
[ "${day_night%.*}" -gt 100000 ] || { echo "FAIL: the click did not bring the night"; fail=1; }
[ "${day_middle%.*}" -gt 1000 ] && [ "${middle_night%.*}" -gt 1000 ] ||
  { echo "FAIL: at 2.5 s the stage is not between day and night"; fail=1; }
peak=$(sox title.wav -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
echo "title.wav peak $peak"
awk -v p="$peak" 'BEGIN { exit !(p > 0.05) }' || { echo "FAIL: title.wav is silent"; fail=1; }
exit $fail
