#!/usr/bin/env bash
# What quarrow-play writes with --audio-out: a video's sound track in each encoding ffmpeg puts
# into AVI files, heard as ffmpeg decodes it (its length within one output buffer, its samples
# by correlation); the file is the run's timeline, from scene time 0 to the end of --seconds.
set -euo pipefail
player=$(realpath "$1")
match=$(cd "$(dirname "$0")" && pwd)/sound_match.py
for tool in ffmpeg sox /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "sound_outputs_test: $tool is needed (./run deps installs it)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'echo "sound_outputs_test: line $LINENO failed: $BASH_COMMAND" >&2' ERR
cd "$work"
export QUARROW_DISPLAY=headless

# Sound tracks: codec (none: ffmpeg's default for .avi, MP3), the least correlation with
# ffmpeg's decode, and the encoding --verbose names.
failed=0
while read -r codec least named; do
  options=()
  [ "$codec" = default ] || options=(-c:a "$codec")
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i sine=f=440 -t 2 -c:v cinepak \
    "${options[@]}" "$codec.avi"
  "$player" --verbose --audio-out "$codec.wav" "$codec.avi" >out.txt 2>err.txt || { cat err.txt; failed=1; continue; }
  grep -q "sound track $named" out.txt || { echo "$codec.avi: not described as $named:"; cat out.txt; failed=1; }
  [ ! -s err.txt ] || { echo "$codec.avi:"; cat err.txt; failed=1; }
  # ffmpeg's own decode, at the rate and channels of the capture.
  ffmpeg -nostdin -v error -y -i "$codec.avi" -vn -ar "$(sox --i -r "$codec.wav")" -ac "$(sox --i -c "$codec.wav")" \
    -c:a pcm_s16le "$codec-ffmpeg.wav"
  "$match" "$codec.wav" "$codec-ffmpeg.wav" "$least" 0.13 || failed=1
done <<'TRACKS'
default 0.99 MP3
libmp3lame 0.99 MP3
adpcm_ima_wav 0.999 IMA ADPCM
adpcm_ms 0.999 MS ADPCM
pcm_u8 0.999 PCM, 8 bits
pcm_s16le 0.999 PCM, 16 bits
pcm_alaw 0.999 A-law
TRACKS
[ "$failed" = 0 ]

# --seconds S is S seconds of sound, to the sample: the demo (sound all through), a short sound
# that ends early (silence after it, to the end).
sox -n -r 22050 -b 16 -c 1 tone.wav synth 0.5 sine 440 vol 0.3
while read -r seconds files; do
  # shellcheck disable=SC2086
  "$player" --seconds "$seconds" --audio-out run.wav $files >/dev/null
  frames=$(sox --i -s run.wav)
  rate=$(sox --i -r run.wav)
  want=$(awk -v s="$seconds" -v r="$rate" 'BEGIN { printf "%d", s * r + 0.5 }')
  echo "--seconds $seconds ${files:-(the demo)}: $frames frames at $rate Hz, $want wanted"
  [ "$frames" = "$want" ]
done <<'RUNS'
1
3
2.5 tone.wav
RUNS
