#!/usr/bin/env bash
# The API reference builds from the headers and docs/ without a warning from doxygen (a broken
# reference, a page that cannot be read, a public declaration without a reference comment), and
# has the pages a reader starts from. The strict settings are given here as well, so that the
# check holds whatever docs/Doxyfile says.
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$source"
{
  cat docs/Doxyfile
  echo "OUTPUT_DIRECTORY = $work"
  echo "WARN_LOGFILE = $work/warnings.txt"
  echo "EXTRACT_ALL = NO"
  echo "WARN_IF_UNDOCUMENTED = YES"
  echo "DISTRIBUTE_GROUP_DOC = YES"
} | doxygen - >/dev/null 2>"$work/stderr.txt"
for log in "$work/warnings.txt" "$work/stderr.txt"; do
  if [ -s "$log" ]; then
    echo "doxygen: $(sort -u "$log" | wc -l) warnings"
    sort -u "$log" | sed "s|$PWD/||"
    exit 1
  fi
done
for page in index.html md_docs_tutorial.html md_docs_scripts.html classjDirector.html classjSpriteImage.html classjAudioWAV.html; do
  [ -s "$work/html/$page" ] || { echo "no $page"; exit 1; }
done
# The tutorial's names link to their reference pages.
grep -q 'href="classjDirector.html' "$work/html/md_docs_tutorial.html"
echo "reference: $(ls "$work/html" | wc -l) files, no warnings"
