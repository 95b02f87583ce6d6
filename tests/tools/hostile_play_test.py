#!/usr/bin/env python3
"""quarrow-play against files and surroundings meant to break it: every run ends, by itself and
in time, with exit 0 or 1 (never a signal), says each problem in one line, and stays within the
decode budget. Usage: hostile_play_test.py QUARROW_PLAY [--sanitized]
(a sanitized player maps its shadow memory: no address-space limit can hold it, and its own
bookkeeping adds to every peak, so those checks are left out or widened)"""
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

player = os.path.abspath(sys.argv[1])
sanitized = "--sanitized" in sys.argv[2:]
work = tempfile.mkdtemp(prefix="quarrow-hostile-")
failures = []
BUDGET_MB = 512


def check(name, ok, detail=""):
    if not ok:
        failures.append(f"{name}: {detail}")
        print(f"FAIL {name}: {detail}")
    else:
        print(f"ok   {name}")


def run(args, env=None, limit_kb=None, timeout=30, stdin=None, wrapper=(), file_kb=None):
    """Runs the player; returns (exit status or -signal, stderr lines, peak RSS in MB, seconds);
    the status is None when it had to be killed."""
    def limits():
        if limit_kb:
            resource.setrlimit(resource.RLIMIT_AS, (limit_kb * 1024, limit_kb * 1024))
        if file_kb:  # a disk that fills: writes past it fail (EFBIG) rather than kill
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_kb * 1024, file_kb * 1024))
    full_env = dict(os.environ, QUARROW_NOTICES="stderr")
    full_env.update(env or {})
    with tempfile.TemporaryFile() as err:
        start = time.monotonic()
        proc = subprocess.Popen(list(wrapper) + [player] + args, cwd=work, env=full_env, stdin=stdin or subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=err, preexec_fn=limits)
        code, usage = None, None
        while time.monotonic() - start < timeout:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                code = os.waitstatus_to_exitcode(status)
                break
            time.sleep(0.02)
        seconds = time.monotonic() - start
        if code is None:
            proc.kill()
            os.wait4(proc.pid, 0)
        proc.returncode = code if code is not None else -9  # reaped here, not by Popen
        err.seek(0)
        lines = [l for l in err.read().decode(errors="replace").splitlines() if l.strip()]
    return code, lines, (usage.ru_maxrss / 1024 if usage else 0), seconds


def path(name):
    return os.path.join(work, name)


def write(name, data):
    with open(path(name), "wb") as f:
        f.write(data)
    return name


# Bombs: tiny files that describe huge decoded pictures.
def gif_bomb(width, height, frames):
    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff")
    for _ in range(frames):
        out += b"\x21\xf9\x04\x00\x0a\x00\x00\x00"  # 100 ms
        out += b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x44\x01\x00"
    return bytes(out + b"\x3b")


def flc_bomb(width, height, frames):
    body = b"".join(struct.pack("<IHH8x", 16, 0xF1FA, 0) for _ in range(frames))
    head = struct.pack("<IHHHHHHIH", 128 + len(body), 0xAF12, frames, width, height, 8, 0, 70, 0)
    return head.ljust(128, b"\0") + body


def rle8_bomb(width, height):
    pixels = bytes([255, 1] * 4) + b"\x00\x01"
    colours = b"\0\0\0\0" * 256
    offset = 14 + 40 + len(colours)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(pixels), 0, 0, 256, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + colours + pixels


def bombs():
    cases = [
        ("GIF of 1000 frames of 8000 x 8000", write("frames.gif", gif_bomb(8000, 8000, 1000))),
        ("FLC of 300 empty frames of 4000 x 4000", write("empty.flc", flc_bomb(4000, 4000, 300))),
        ("RLE8 BMP of 30000 x 30000", write("huge.bmp", rle8_bomb(30000, 30000))),
    ]
    for what, name in cases:
        code, lines, rss, seconds = run(["--headless", "--snapshot", "shot.png", "--audio-out", "out.wav", name])
        detail = f"exit {code}, {len(lines)} lines {lines[:3]}, {rss:.0f} MB peak, {seconds:.1f} s"
        print(f"     {what}: {detail}")
        check(f"{what} ends with 0 or 1", code in (0, 1), detail)
        check(f"{what} says at most one line, naming the file",
              len(lines) <= 1 and (code == 0 or (lines and name in lines[0])), detail)
        check(f"{what} stays within the budget", rss < (BUDGET_MB + 100) * (2 if sanitized else 1), detail)
        check(f"{what} ends in time", seconds < (60 if sanitized else 20), detail)


def plain_bmp(width, height):
    """An uncompressed 8-bit BMP, every row a ramp of the grey table."""
    stride = (width + 3) & ~3
    row = bytes(x & 255 for x in range(width)).ljust(stride, b"\0")
    colours = b"".join(bytes([i, i, i, 0]) for i in range(256))
    offset = 14 + 40 + len(colours)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, stride * height, 0, 0, 256, 0)
    return b"BM" + struct.pack("<IHHI", offset + stride * height, 0, 0, offset) + info + colours + row * height


def address_space_limits():
    """Under every address-space limit from 150 to 400 MB: an exit status and at most one line
    (what the loader, a library or the player says when memory runs out), never a signal."""
    large = write("large.bmp", plain_bmp(4000, 4000))
    for what, args in (("a stage of 8192 x 8192", ["--size", "8192x8192"]), ("a large first picture", [large])):
        bad = []
        for mb in range(150, 401, 10):
            code, lines, _, _ = run(["--headless", "--frames", "3", "--audio-out", "limit.wav", "--snapshot", "limit.png"] + args,
                                    limit_kb=mb * 1024)
            if code is None or code < 0 or len(lines) > 1 or (code != 0 and len(lines) != 1):
                bad.append(f"{mb} MB: exit {code}, {lines[:3]}")
        check(f"{what} under 150-400 MB of address space: never a signal, one line", not bad, "; ".join(bad))


def no_hang():
    """A display that does not answer and inputs that would block end like any other run."""
    for what, env in (("DISPLAY with no server behind it", {"DISPLAY": ":99", "WAYLAND_DISPLAY": ""}),
                      ("SDL's dummy video driver", {"DISPLAY": ":99", "SDL_VIDEODRIVER": "dummy"})):
        code, lines, _, seconds = run(["--snapshot", "display.png"], env=env, timeout=60)
        detail = f"exit {code}, {lines}, {seconds:.1f} s"
        check(f"{what}: draws offscreen and ends", code == 0 and lines == ["quarrow-play: no display, drawing offscreen"],
              detail)
    fifo = path("pipe.wav")
    os.mkfifo(fifo)
    code, lines, _, seconds = run(["--headless", "pipe.wav"], timeout=60)
    check("a FIFO input is refused, not waited on",
          code == 1 and lines == ["quarrow-play: pipe.wav: not a regular file"], f"exit {code}, {lines}")


def environment_choices():
    for variable, value, accepted in (("QUARROW_AUDIO", "bogus", "sdl, capture, none"),
                                      ("QUARROW_DISPLAY", "window-please", "auto, headless")):
        code, lines, _, _ = run(["--headless"], env={variable: value})
        check(f"{variable}={value} is refused with what it takes",
              code == 2 and lines == [f"quarrow-play: {variable}={value}: takes one of {accepted}"], f"exit {code}, {lines}")


def chime():
    name = "chime.wav"
    subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", path(name), "synth", "0.5", "sine", "880",
                    "fade", "0", "0.5", "0.4"], check=True)
    return name


def real_clock_capture():
    """Offscreen on the real clock, a looping sound is captured as a sound card plays it: the WAV
    lasts as long as the run, and the run mostly sleeps."""
    name = chime()
    start = time.monotonic()
    proc = subprocess.Popen([player, "--headless", "--real-time", "--loops", "0", "--frames", "500", "--audio-out",
                             "paced.wav", "--snapshot", "paced.png", name], cwd=work, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, env=dict(os.environ, QUARROW_NOTICES="stderr"))
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    wall = time.monotonic() - start
    import wave
    with wave.open(path("paced.wav")) as w:
        heard = w.getnframes() / w.getframerate()
    cpu = (usage.ru_utime + usage.ru_stime) / wall
    detail = f"{wall:.2f} s of wall time, {heard:.2f} s of sound, {cpu * 100:.0f} % of a core"
    print(f"     real clock: {detail}")
    check("offscreen on the real clock the capture keeps the wall's time", abs(heard - wall) <= 1.0, detail)
    check("offscreen on the real clock the player sleeps between frames", cpu < 0.25, detail)


def no_sound_device():
    """In a window with no device to play on, a sound is fine all the same: said once, no failure."""
    if not shutil.which("xvfb-run"):
        print("skip no sound device: xvfb-run is needed")
        return
    name = chime()
    for what, env in (("no wave driver", {"QUARROW_AUDIO": "none"}), ("no SDL audio", {"SDL_AUDIODRIVER": "nonexistent"})):
        if sanitized:  # what D-Bus keeps when SDL's audio gives up is not the player's to free
            env = dict(env, ASAN_OPTIONS="detect_leaks=0")
        code, lines, _, _ = run(["--frames", "20", name, name], env=env, wrapper=["xvfb-run", "-a"])
        check(f"{what}: the scene plays on silently, said once",
              code == 0 and lines == ["quarrow-play: no sound device: sounds are not heard"], f"exit {code}, {lines}")


def said_once():
    """Files refused for what they are: one line each, naming the file, with a reason."""
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x24:rate=5", "-t", "1",
                    "-c:v", "rawvideo", "-pix_fmt", "bgr24", path("raw.avi")], check=True)
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x24:rate=5", "-t", "1",
                    "-c:v", "mpeg4", path("mpeg4.avi")], check=True)
    raw = open(path("raw.avi"), "rb").read()
    strf = raw.find(b"strf") + 8  # the BITMAPINFOHEADER of the video stream
    def patched(name, at, value):
        data = bytearray(raw)
        struct.pack_into("<i", data, strf + at, value)
        return write(name, bytes(data))
    cases = [
        ("mpeg4.avi", "codec 'FMP4'"),
        (write("cut.avi", raw[:150]), "cut"),
        (patched("wide.avi", 4, 65535), "frame size 65535 x"),
        (patched("upside.avi", 8, -2147483647), "out of range"),
        (write("empty.lod", b"TIME 100\nEND\n"), "gives no frames"),
    ]
    for name, reason in cases:
        code, lines, _, _ = run(["--headless", "--frames", "2", name])
        check(f"{name} is refused in one line, naming it and why",
              code == 1 and len(lines) == 1 and name in lines[0] and reason in lines[0], f"exit {code}, {lines}")


def no_partial_output():
    """A capture that cannot be finished leaves no file that looks finished; a device stays."""
    sound = write("long.wav", b"")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", path(sound), "synth", "5", "sine", "440"], check=True)
    code, lines, _, _ = run(["--headless", "--audio-out", "full.wav", "--snapshot", "full.png", sound], file_kb=200)
    check("a full disk leaves no --audio-out file behind",
          code == 1 and not os.path.exists(path("full.wav")) and any("full.wav" in l for l in lines), f"exit {code}, {lines}")
    if os.path.exists("/dev/full"):
        code, lines, _, _ = run(["--headless", "--audio-out", "/dev/full", sound])
        check("a device as --audio-out is reported and left alone",
              code == 1 and os.path.exists("/dev/full") and not os.path.isfile("/dev/full"), f"exit {code}, {lines}")


bombs()
said_once()
no_partial_output()
real_clock_capture()
no_sound_device()
no_hang()
environment_choices()
if not sanitized:
    address_space_limits()
print(f"{len(failures)} failed")
sys.exit(1 if failures else 0)
