#!/usr/bin/env bash
# The package installs with pip as a user installs it: a copy of the sources, a fresh venv of the
# system's Python (with its numpy), `pip install --no-build-isolation` with Debian's setuptools;
# the module then imports from the venv with the library beside it, runs a stage, and mypy reads
# its types.
set -euo pipefail
export QUARROW_JOBS=${QUARROW_JOBS:-2}
top=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
(cd "$top" && find . -mindepth 1 -maxdepth 1 ! -name 'build*' ! -name '.git' -exec cp -r {} "$work/src/" \;)
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --no-build-isolation --no-index --no-deps -q "$work/src" > "$work/pip.txt" 2>&1 || {
  tail -40 "$work/pip.txt"; echo "pip install failed"; exit 1; }
cd "$work"
"$work/venv/bin/python" - "$work/venv" <<'PY'
import sys
import quarrow
venv = sys.argv[1]
assert quarrow.__file__.startswith(venv), f"imported from {quarrow.__file__}, not the venv"
maps = open("/proc/self/maps").read()
library = [line.split()[-1] for line in maps.splitlines() if "libQRW31VD" in line]
assert library and all(path.startswith(venv) for path in library), f"the library came from {library}"
with quarrow.Stage(32, 24, headless=True) as stage:
    stage.add(quarrow.Solid(2, 2, 8, 8, (255, 0, 0)))
    stage.step(40)
    assert tuple(stage.snapshot()[5, 5]) == (255, 0, 0)
print("installed", quarrow.__version__, "from", quarrow.__file__)
PY
printf 'import quarrow\nstage = quarrow.Stage(8, 8, headless=True)\nstage.snapshott()\n' > typo.py
if "$work/venv/bin/python" -m mypy typo.py > mypy.txt 2>&1; then cat mypy.txt; echo "mypy let stage.snapshott() pass"; exit 1; fi
grep -q 'has no attribute "snapshott"' mypy.txt || { cat mypy.txt; exit 1; }
echo "mypy over the installed package catches stage.snapshott()"
