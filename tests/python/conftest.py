# Fixtures for the Python module's tests: pictures and sounds made by other tools (ImageMagick,
# sox), a MIDI file written here (no Debian tool writes one), and a report recorder.
import shutil
import struct
import subprocess

import pytest

import quarrow


def make(tool, *args):
    if not shutil.which(tool):
        pytest.fail(f"{tool} is not installed: ./run deps installs it")
    subprocess.run([tool, *map(str, args)], check=True, capture_output=True)


# The pictures share one colour table (black, red, green, blue) unless a test asks for
# pictures of tables of their own.
TABLE = ["#000000", "#ff0000", "#00ff00", "#0000ff"]


@pytest.fixture
def picture(tmp_path):
    """picture(name, color, size, own_table=False): a palette BMP of one colour, made by
    ImageMagick, in TABLE's colours, or in a table of its own (its one colour at entry 0)."""
    table = tmp_path / "table.png"

    def made(name, color, size=(16, 16), own_table=False):
        if not table.exists():
            make("convert", "-size", "1x1", *[f"xc:{c}" for c in TABLE], "+append", table)
        path = tmp_path / name
        remap = [] if own_table else ["+dither", "-remap", table]
        make("convert", "-size", f"{size[0]}x{size[1]}", f"xc:{color}", *remap, "-type", "Palette", f"BMP3:{path}")
        return path
    return made


@pytest.fixture
def tone(tmp_path):
    """tone(name, frequency, seconds): a 16-bit mono 22050 Hz WAV made by sox."""
    def made(name, frequency, seconds):
        path = tmp_path / name
        make("sox", "-n", "-r", "22050", "-b", "16", "-c", "1", path, "synth", seconds, "sine", frequency, "vol", "0.5")
        return path
    return made


def midi_bytes(note=81, seconds=1.0):
    """A Standard MIDI File of one note on channel 0, at 500000 us a beat and 480 ticks a beat."""
    ticks = int(seconds * 960)

    def delta(n):
        out = [n & 0x7F]
        n >>= 7
        while n:
            out.insert(0, 0x80 | (n & 0x7F))
            n >>= 7
        return bytes(out)

    track = (delta(0) + bytes([0xC0, 0]) + delta(0) + bytes([0x90, note, 110]) + delta(ticks) + bytes([0x80, note, 0])
             + delta(0) + bytes([0xFF, 0x2F, 0]))
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + track


@pytest.fixture
def music(tmp_path):
    path = tmp_path / "note.mid"
    path.write_bytes(midi_bytes())
    return path


@pytest.fixture
def reports():
    """Every report the library makes while the test runs, as a list (no warnings)."""
    heard = []
    previous = quarrow.set_report_handler(heard.append)
    yield heard
    quarrow.set_report_handler(previous)


@pytest.fixture
def stage():
    with quarrow.Stage(160, 120, headless=True) as s:
        yield s


def run_python(code, env=None, timeout=120):
    """Runs `code` in a fresh interpreter with this one's module path; returns the finished process."""
    import os
    import sys
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=timeout,
                          env={**os.environ, **(env or {})})


@pytest.fixture(scope="session")
def xvfb():
    """A virtual X server for real windows: its DISPLAY value. Fails when Xvfb is missing."""
    import os
    assert shutil.which("Xvfb"), "Xvfb is needed for the real-window tests (./run deps installs xvfb)"
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "640x480x24", "-nolisten", "tcp"],
                              pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    assert number, "Xvfb did not say which display it opened"
    yield f":{number}"
    server.terminate()
    server.wait(timeout=30)
