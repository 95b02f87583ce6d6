#!/usr/bin/env bash
# The layer check refuses each kind of break planted in a copy of the tree, naming the file and
# the rule, and passes the tree as it is.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'echo "layer_check_test: line $LINENO failed: $BASH_COMMAND" >&2' ERR
copy() {
  rm -rf "$work/tree"; mkdir "$work/tree"
  (cd "$source_dir" && tar -cf - cmake docs quarrow.h platform core bitmap render audio image sprite effect $(ls -d text 2>/dev/null)) |
    (cd "$work/tree" && tar -xf -)
}
check() { cmake -DSOURCE_DIR="$work/tree" -P "$work/tree/cmake/CheckLayers.cmake" >"$work/out.txt" 2>&1; }

copy
check || { cat "$work/out.txt"; echo "layer_check_test: the tree as it is fails the check" >&2; exit 1; }

# file | planted line | what the one line must say
while IFS='|' read -r file line says; do
  [ -n "$file" ] || continue
  copy
  printf '%s\n' "$line" >>"$work/tree/$file"
  if check; then
    echo "layer_check_test: planted '$line' in $file, and the check passed" >&2; exit 1
  fi
  if ! grep -q -- "$file: .*$says" "$work/out.txt"; then
    cat "$work/out.txt"; echo "layer_check_test: no line names $file with '$says'" >&2; exit 1
  fi
done <<'ROWS'
core/object.cpp|#include "../sprite/sprite.h"|includes sprite/sprite.h of sprite/, but core/ may include only
render/renderer.cpp|#include "quarrow.h"|which is no folder's header
sprite/sprite.cpp|#include <zlib.h>|<zlib.h>, which no folder may use
image/image.cpp|#include <fcntl.h>|<fcntl.h>, which only platform/
bitmap/bitmap.cpp|#include WHAT|an include by macro
platform/sdl/display_sdl.cpp|#include "platform/avcodec/video_codec_avcodec.cpp"|but platform/sdl/ may include only
bitmap/bitmap.h|#include "platform/internal/rows.h"|a public header includes the private
audio/wave_mix.cpp|#include <SDL2/SDL.h>|which only platform/sdl/ may use
ROWS

copy
printf 'another line\n' >>"$work/tree/docs/conventions.md"
sed -i 's/| `core\/` | objects/| `core\/` | things/' "$work/tree/docs/conventions.md"
if check || ! grep -q "docs/conventions.md: the layer table differs" "$work/out.txt"; then
  echo "layer_check_test: a docs table that differs from the rows passed" >&2; exit 1
fi
echo "layer_check_test: every planted break refused with its one line"
