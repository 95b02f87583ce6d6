# Ctrl-C stops every call that runs frames, with or without callbacks, offscreen and in a
# real window: the program gets KeyboardInterrupt, as Python programs expect. Offscreen a
# sprite is due every millisecond (the virtual clock would reach 10**9 ms too soon otherwise);
# in a window nothing is due for five seconds, so the wait itself must hear the signal.
import os
import signal
import subprocess
import sys
import time

import pytest

PROGRAM = """
import sys, quarrow
stage = quarrow.Stage(64, 48, headless={headless})
stage.add(quarrow.Solid(4, 4, 8, 8, (255, 0, 0)))
sprite = quarrow.Sprite(script=":1\\nMOVEX 1\\nDELAY {delay}\\nLOOP 1\\n")
stage.add(sprite)
print("ready", flush=True)
try:
    {call}
except KeyboardInterrupt:
    print("interrupted", flush=True)
    sys.exit(3)
print("returned", flush=True)
"""

CALLS = [
    ("stage.step(10**9)", True),
    ("stage.run(frames=10**9)", True),
    ("stage.run(until=lambda s: False)", True),
    ("stage.run()", False),
    ("stage.step(10**9)", False),
]


@pytest.mark.parametrize("call,headless", CALLS, ids=[f"{c}-{'offscreen' if h else 'window'}" for c, h in CALLS])
def test_sigint_stops_a_blocking_call_with_keyboard_interrupt(call, headless, request):
    env = dict(os.environ)
    if not headless:
        env["DISPLAY"] = request.getfixturevalue("xvfb")
        env["SDL_AUDIODRIVER"] = "dummy"
    child = subprocess.Popen([sys.executable, "-c", PROGRAM.format(headless=headless, call=call, delay=1 if headless else 5000)], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline().strip() == "ready", child.stderr.read()
        time.sleep(0.5)  # well inside the call (a signal before it would prove nothing)
        assert child.poll() is None, "the call returned before it was interrupted"
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=30)  # a hang guard, not a measure of speed
    finally:
        if child.poll() is None:
            child.kill()
    assert child.returncode == 3 and "interrupted" in out, f"exit {child.returncode}: {out!r} {err[-2000:]!r}"
