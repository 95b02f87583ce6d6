#!/usr/bin/env bash
# Every quarrow-play and example command of the README's and docs/' shell blocks runs as written
# (offscreen) and succeeds, in a folder holding the files they name, made here by other tools.
# The ./run, install and Python lines are run by ./run itself, check_install and the Python tests.
# usage: doc_commands_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
ln -s "$build" build
export QUARROW_DISPLAY=headless

# The files the commands name.
build/examples/make_pictures . >/dev/null
cp build/demo/gull.lod build/demo/gull.bmp build/demo/gull.wav build/demo/tune.mid .
cp tune.mid song.mid
convert -size 320x240 gradient:navy-teal -type palette BMP3:back.bmp
convert -seed 5 -size 120x80 plasma: photo.jpg
ffmpeg -v error -y -f lavfi -i testsrc=size=80x60:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 \
  -t 1 -c:v msvideo1 -c:a pcm_s16le film.avi
sox -n -r 22050 -b 16 a.wav synth 0.4 sine 440 vol 0.3
sox -n -r 22050 -b 16 b.aiff synth 0.3 sine 550 vol 0.3
sox -n -r 8000 -e mu-law c.au synth 0.3 sine 660 vol 0.3
sox -n -r 44100 -c 2 c.flac synth 0.3 sine 660 vol 0.3
sox -n -r 22050 -b 16 tone.aiff synth 0.3 sine 770 vol 0.3
printf 'WAVEFILE a.wav\nPOSX 10\nPOSY 10\n:1\nMOVEX 4\nSOUND 0\nDELAY 100\nLOOP 1\n' > walk.txt

count=0
while IFS= read -r line; do
  command=${line%%  #*}
  command=${command%"${command##*[![:space:]]}"}
  [[ $command == build/* ]] || continue
  status=0
  timeout 120 bash -c "$command" >out.txt 2>err.txt || status=$?
  if [ "$status" != 0 ]; then
    echo "as written, it failed ($status): $command"; cat out.txt err.txt; exit 1
  fi
  count=$((count + 1))
done < <(for doc in "$source"/README.md "$source"/docs/*.md; do awk '/^```sh$/ { f = 1; next } /^```/ { f = 0 } f' "$doc"; done)
echo "$count commands of the README and docs/ ran as written"
[ "$count" -ge 20 ]
