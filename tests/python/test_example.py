# examples/python/click_stage.py played offscreen from its recorded events: the clicks ring the
# notes of the tiles they fall on (none on a transparent corner or the background), the keys
# change the tiles by transitions, and the picture and sound it writes show and sound so.
import os
import subprocess
import sys
from pathlib import Path

import numpy as np

import quarrow

EXAMPLES = Path(__file__).resolve().parents[2] / "examples" / "python"


def peak(samples, rate, start, seconds=0.2):
    part = samples[int(start * rate):int((start + seconds) * rate)]
    spectrum = np.abs(np.fft.rfft(part))
    return np.argmax(spectrum) * rate / len(part), np.sqrt((part.astype(float) ** 2).mean())


def test_the_interactive_example_plays_its_recorded_events(tmp_path):
    done = subprocess.run([sys.executable, str(EXAMPLES / "click_stage.py"), "--headless", "--events",
                           str(EXAMPLES / "click_stage.events")], cwd=tmp_path, capture_output=True, text=True, timeout=120,
                          env={**os.environ, "PYTHONPATH": str(Path(quarrow.__file__).parents[1])})
    assert done.returncode == 0, done.stderr[-2000:]
    heard = [line.split(": ", 1)[1] for line in done.stdout.splitlines() if ": " in line]
    assert heard == ["clicked red at (64, 80)", "wipe:right of red", "the wipe:right ended",
                     "clicked green at (160, 80)", "explode:right of green", "the explode:right ended",
                     "clicked gold at (64, 80)", "clicked blue at (256, 80)", "fade of blue", "the fade ended"], done.stdout
    with quarrow.Stage(320, 160, headless=True) as stage:
        shown = quarrow.Sprite(tmp_path / "click_stage.png")
        stage.add(shown)
        stage.step(10)
        shot = stage.snapshot()
    assert tuple(shot[80, 64]) == (240, 200, 40) and tuple(shot[80, 160]) == (240, 200, 40), "red and green became gold"
    assert tuple(shot[80, 256]) == (50, 80, 230), "blue faded out and back"
    samples, rate = quarrow.read_wav(tmp_path / "click_stage.wav")
    mono = samples.mean(axis=1)
    for at, frequency in [(0.42, 523.25), (2.42, 659.25), (4.32, 1046.5), (4.62, 783.99)]:
        found, loudness = peak(mono, rate, at)
        assert loudness > 1000 and abs(found - frequency) < 15, f"at {at} s: {found:.0f} Hz, loudness {loudness:.0f}"
    # The clicks on the background (0.9 s) and a transparent corner (2.7 s) ring nothing.
    for at in (0.95, 2.75):
        assert peak(mono, rate, at, 0.1)[1] < 100, f"something rang at {at} s"
