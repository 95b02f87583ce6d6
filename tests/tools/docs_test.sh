#!/usr/bin/env bash
# The API reference builds from the headers and docs/ without a warning from doxygen (a broken
# reference, a page that cannot be read), and has the pages a reader starts from.
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$source"
{ cat docs/Doxyfile; echo "OUTPUT_DIRECTORY = $work"; echo "WARN_LOGFILE = $work/warnings.txt"; } | doxygen - >/dev/null
if [ -s "$work/warnings.txt" ]; then cat "$work/warnings.txt"; exit 1; fi
for page in index.html md_docs_tutorial.html md_docs_scripts.html classjDirector.html classjSpriteImage.html classjAudioWAV.html; do
  [ -s "$work/html/$page" ] || { echo "no $page"; exit 1; }
done
# The tutorial's names link to their reference pages.
grep -q 'href="classjDirector.html' "$work/html/md_docs_tutorial.html"
echo "reference: $(ls "$work/html" | wc -l) files, no warnings"
