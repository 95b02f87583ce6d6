#!/usr/bin/env bash
# The tutorial's C++ blocks are one program as they stand: the blocks that declare at file level
# (includes, classes, functions, variables) first, the others in order as main's body. It must
# compile against the headers in INCLUDE_DIR (the installed library's) without a warning.
# usage: tutorial_compiles.sh TUTORIAL.md INCLUDE_DIR
set -euo pipefail
tutorial=$1
include=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk -v top="$work/top.cpp" -v body="$work/body.cpp" '
  /^```cpp$/ { inside = 1; first = 1; next }
  /^```/ && inside { inside = 0; n++; next }
  inside {
    if (first) { file = ($0 ~ /^(#include|class |struct |LRESULT |jDirector\* |std::vector|namespace|static |constexpr )/) ? top : body; first = 0 }
    print > file
  }
  END { if (n < 8) { print "only " n " C++ blocks" > "/dev/stderr"; exit 1 } }' "$tutorial"
{ cat "$work/top.cpp"; echo "int main(int argc, char** argv) {"; cat "$work/body.cpp"; echo "return 0;"; echo "}"; } > "$work/tutorial.cpp"
if ! c++ -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$include" "$work/tutorial.cpp"; then
  cat -n "$work/tutorial.cpp"
  exit 1
fi
echo "tutorial: $(grep -c '^```cpp$' "$tutorial") C++ blocks compile as one program"
