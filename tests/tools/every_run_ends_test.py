#!/usr/bin/env python3
"""quarrow-play against files and faults that once made a run hang, outgrow its memory or pass
damage unsaid. One table: each case is rebuilt from tools' output (ffmpeg, sox, ImageMagick,
Pillow, Xvfb) and a few byte edits, played, and must end by itself (the timeout is only a guard
against a hang, never a measure of speed) with the exit status the README gives, at most one
line per file on stderr naming it, and what the case checks besides.
Usage: every_run_ends_test.py QUARROW_PLAY [--sanitized]"""
import os
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave

player = os.path.abspath(sys.argv[1])
sanitized = "--sanitized" in sys.argv[2:]
work = tempfile.mkdtemp(prefix="quarrow-ends-")
HANG_GUARD = 120  # seconds: a run still going then has hung
failures = []


def path(name):
    return os.path.join(work, name)


def tool(*args):
    subprocess.run(list(args), check=True, cwd=work, stdout=subprocess.DEVNULL)


def need(program):
    if not shutil.which(program):
        print(f"FAIL: {program} is needed to make this test's files (./run deps installs it)")
        sys.exit(1)


for program in ("ffmpeg", "sox", "convert", "Xvfb"):
    need(program)


class Run:
    def __init__(self, code, out, err, rss_mb):
        self.code, self.out, self.err, self.rss_mb = code, out, err, rss_mb


def play(args, env=None, stdout=None, after_start=None, preexec=None):
    """Runs the player in the work folder; the exit status (None when the guard had to kill it,
    -N for a signal), stdout, the stderr lines and the peak resident size."""
    full_env = dict(os.environ, QUARROW_NOTICES="stderr")
    full_env.update(env or {})
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.Popen([player] + args, cwd=work, env=full_env, stdin=subprocess.DEVNULL,
                                stdout=stdout if stdout is not None else out, stderr=err, preexec_fn=preexec)
        if stdout == subprocess.PIPE:  # a reader that takes 1000 bytes and goes, as head -c 1000 does
            proc.stdout.read(1000)
            proc.stdout.close()
        if after_start:
            after_start(proc, out)
        start = time.monotonic()
        code, usage = None, None
        while time.monotonic() - start < HANG_GUARD:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                code = os.waitstatus_to_exitcode(status)
                break
            time.sleep(0.02)
        if code is None:
            proc.kill()
            os.wait4(proc.pid, 0)
        proc.returncode = code if code is not None else -9
        out.seek(0)
        err.seek(0)
        lines = [l for l in err.read().decode(errors="replace").splitlines() if l.strip()]
        return Run(code, out.read().decode(errors="replace"), lines, usage.ru_maxrss / 1024 if usage else 0)


# The files, made by the tools and edited where a case says so.
def avi_with_sound(name, seconds=10):
    tool("ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x24:rate=10", "-f", "lavfi", "-i",
         "sine=f=440:r=22050", "-t", str(seconds), "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le", name)
    return name


def silent_avi(name):
    tool("ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x24:rate=5", "-t", "2.4", "-c:v",
         "rawvideo", "-pix_fmt", "bgr24", name)
    return name


def edited(source, name, edit):
    data = bytearray(open(path(source), "rb").read())
    edit(data)
    open(path(name), "wb").write(bytes(data))
    return name


def main_header(data):
    return data.find(b"avih") + 8


def zero_time_avi():
    return edited(silent_avi("base.avi"), "zero-time.avi", lambda d: struct.pack_into("<I", d, main_header(d), 0))


def many_frames_avi():
    return edited(silent_avi("base.avi"), "many-frames.avi",
                  lambda d: struct.pack_into("<I", d, main_header(d) + 16, 0xFFFFFFFF))


def cut_avi():
    avi_with_sound("long.avi")
    return edited("long.avi", "cut.avi", lambda d: d.__delitem__(slice(300000, None)))


def huge_sound_chunk_avi():
    avi_with_sound("long.avi")
    # The first sound chunk of the movi list claims almost 2 GB.
    return edited("long.avi", "huge-chunk.avi",
                  lambda d: struct.pack_into("<I", d, d.find(b"01wb", d.find(b"movi")) + 4, 0x7FFFFFF0))


def two_page_dcx():
    tool("convert", "-size", "32x24", "xc:red", "-size", "32x24", "xc:blue", "two.dcx")
    return "two.dcx"


def chime(name="chime.wav", seconds=3):
    tool("sox", "-n", "-r", "22050", "-c", "1", "-b", "16", name, "synth", str(seconds), "sine", "660")
    return name


def ten_seconds(kind):
    name = f"ten.{kind}"
    if not os.path.exists(path(name)):
        tool("sox", "-n", "-r", "22050", "-c", "1", "-b", "16", "ten.wav", "synth", "10", "sine", "440")
        if kind == "aiff":
            tool("sox", "ten.wav", name)
        elif kind != "wav":
            tool("ffmpeg", "-loglevel", "error", "-y", "-i", "ten.wav", name)
    return name


def half(kind):
    source = ten_seconds(kind)
    return edited(source, f"half.{kind}", lambda d: d.__delitem__(slice(len(d) // 2, None)))


def garbled(kind, seed, start=1000):
    """One bit flipped in every 301st byte from `start` on (past the headers), by a seeded draw."""
    import random
    draw = random.Random(seed)

    def flip(data):
        for at in range(start, len(data), 301):
            data[at] ^= 1 << draw.randrange(8)
    return edited(ten_seconds(kind), f"garbled.{kind}", flip)


def fifo(name):
    if not os.path.exists(path(name)):
        os.mkfifo(path(name))
    return name


def no_file(name):
    def check(run):
        return not os.path.exists(path(name)), f"{name} was left behind"
    return check


def png_bomb():
    """About 240 KB of PNG that decodes to a 15650 x 15650 picture of 8 bits (234 MB), by Pillow."""
    if not os.path.exists(path("bomb.png")):
        subprocess.run(["/usr/bin/python3", "-c", "from PIL import Image\n"
                        "im = Image.new('P', (15650, 15650), 0)\n"
                        "im.putpalette([0, 0, 0, 255, 255, 255] + [0] * 762)\n"
                        "im.save('bomb.png', optimize=True)\n"], check=True, cwd=work)
    return "bomb.png"


def lod_naming(picture, times):
    open(path("bombs.lod"), "w").write("".join(f"FILE {picture}\n" for _ in range(times)) + "END\n")
    return "bombs.lod"


BUDGET_MB = 512


def peak_under(mb):
    def check(run):
        limit = mb * (2 if sanitized else 1)  # the sanitizers' own bookkeeping adds to every peak
        return run.rss_mb < limit, f"peak resident size {run.rss_mb:.0f} MB, not under {limit} MB"
    return check


# What a case expects of its run besides the exit status and the lines.
def sound_lasts(name, low, high):
    def check(run):
        with wave.open(path(name)) as w:
            seconds = w.getnframes() / w.getframerate()
        return low <= seconds <= high, f"{name} holds {seconds:.2f} s, not {low} to {high}"
    return check


def says_on_stdout(pattern):
    def check(run):
        return re.search(pattern, run.out) is not None, f"stdout lacks /{pattern}/: {run.out.strip()[:300]}"
    return check


def windowed_run_losing_its_display():
    """A windowed run whose X server is killed once the window is shown."""
    chime("window.wav", 30)
    reader, writer = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(writer), "-screen", "0", "640x480x24", "-nolisten", "tcp"],
                              pass_fds=(writer,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(writer)
    number = os.read(reader, 16).decode().strip()
    os.close(reader)

    def kill_when_shown(proc, out):
        # --hold says the window's id once its frames are drawn: then the server goes.
        for _ in range(HANG_GUARD * 20):
            out.seek(0)
            ended = os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)  # not reaped here
            if b"window 0x" in out.read() or ended is not None:
                break
            time.sleep(0.05)
        server.kill()
        server.wait()

    env = {"DISPLAY": f":{number}", "WAYLAND_DISPLAY": ""}
    if sanitized:  # the display's libraries keep what they keep when the process ends at once
        env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    run = play(["--frames", "5", "--hold", "--audio-out", "window-out.wav", "window.wav"], env=env,
               after_start=kill_when_shown)
    return run, number


CASES = [
    # (what, files and options, exit status, the lines on stderr (one pattern each), checks)
    ("a DCX of two pages plays each 100 ms", lambda: ["--verbose", two_page_dcx()], 0, [],
     [says_on_stdout(r"two\.dcx: .*2 frames, once, 0\.20 s a pass")]),
    ("an AVI of 0 microseconds a frame plays at 100 ms a frame", lambda: ["--verbose", zero_time_avi()], 0, [],
     [says_on_stdout(r"zero-time\.avi: .*12 frames at 10\.00 a second, 1\.20 s")]),
    ("an AVI whose header gives 4294967295 frames plays the 12 it holds",
     lambda: ["--verbose", many_frames_avi()], 0, [], [says_on_stdout(r"many-frames\.avi: .*12 frames at 5\.00 a second, 2\.40 s")]),
    ("an AVI cut short plays what it holds and says so",
     lambda: ["--audio-out", "cut-out.wav", cut_avi()], 1,
     [r"^quarrow-play: cut\.avi: .*cut short: holds 43 of the 100 frames its header gives and 4\.3 s of its 10\.0 s sound track$"],
     [sound_lasts("cut-out.wav", 4.2, 4.6)]),
    ("an AVI whose sound chunk claims 0x7FFFFFF0 bytes",
     lambda: ["--audio-out", "huge-out.wav", huge_sound_chunk_avi()], 1,
     [r"^quarrow-play: huge-chunk\.avi: .*cut short: holds 1 of the 100 frames its header gives"],
     [sound_lasts("huge-out.wav", 0, 10.1)]),
    ("the first half of an Ogg Vorbis file", lambda: [half("ogg")], 1,
     [r"^quarrow-play: half\.ogg: .*the sound data is cut short$"], []),
    ("the first half of an MP3 file", lambda: [half("mp3")], 1,
     [r"^quarrow-play: half\.mp3: .*the sound data is damaged \(the stream ends at 4\.\d s of the 10\.0 s it gives\)$"], []),
    ("the first half of an AIFF file", lambda: [half("aiff")], 1,
     [r"^quarrow-play: half\.aiff: .*the sound data is cut short$"], []),
    # The MP3 decoder's own complaint is said in our line, and nothing of its own reaches stderr.
    # Which complaint comes first is the decoder's affair (a bad header or a bad frame length
    # have both been seen for the same file), so any of them in parentheses will do.
    ("a garbled MP3 file", lambda: [garbled("mp3", 1)], 1,
     [r"^quarrow-play: garbled\.mp3: .*the sound data is damaged \(.+\)$"], []),
    ("a garbled Ogg Vorbis file", lambda: [garbled("ogg", 1, 4000)], 1,
     [r"^quarrow-play: garbled\.ogg: .*the sound data is damaged \(Ogg page \d+ at byte \d+ fails its checksum\)$"], []),
    # One budget for the process: the first picture fits, the next ones are refused with what
    # they need and what is held, said once; the run stays within the budget.
    ("a PNG bomb six times on the command line", lambda: ["--frames", "2"] + [png_bomb()] * 6, 1,
     [r"^quarrow-play: bomb\.png: 15650 x 15650 is larger than the largest window",
      r"^quarrow-play: bomb\.png: Out of memory: needs 234 MB of decoded memory, and with the \d+ MB held that is \d+ MB, "
      r"more than the budget of 512 MB$"], [peak_under(BUDGET_MB + 100)]),
    ("a LOD file naming a PNG bomb twenty times", lambda: ["--frames", "2", lod_naming(png_bomb(), 20)], 1,
     [r"^quarrow-play: bombs\.lod: Out of memory: bomb\.png: needs 234 MB of decoded memory, and with the \d+ MB held"],
     [peak_under(BUDGET_MB + 100)]),
    ("QUARROW_DECODE_BUDGET=abc is refused", lambda: (["--frames", "1"], {"QUARROW_DECODE_BUDGET": "abc"}), 2,
     [r"^quarrow-play: QUARROW_DECODE_BUDGET=abc: takes megabytes from 1 to \d+$"], []),
    ("QUARROW_DECODE_BUDGET=0 is refused", lambda: (["--frames", "1"], {"QUARROW_DECODE_BUDGET": "0"}), 2,
     [r"^quarrow-play: QUARROW_DECODE_BUDGET=0: takes megabytes from 1 to \d+$"], []),
    ("QUARROW_DECODE_BUDGET=-5 is refused", lambda: (["--frames", "1"], {"QUARROW_DECODE_BUDGET": "-5"}), 2,
     [r"^quarrow-play: QUARROW_DECODE_BUDGET=-5: takes megabytes from 1 to \d+$"], []),
    # Outputs that cannot be written are refused at once, never waited on.
    ("--audio-out naming a FIFO nobody reads", lambda: ["--audio-out", fifo("nobody.wav"), chime()], 1,
     [r"^quarrow-play: nobody\.wav: cannot write it: nobody reads it"], []),
    ("--snapshot naming a FIFO nobody reads", lambda: ["--frames", "2", "--snapshot", fifo("nobody.png")], 1,
     [r"^quarrow-play: nobody\.png: cannot write it: nobody reads it"], []),
    ("--script naming a missing file", lambda: ["--script", "missing.txt"], 1,
     [r"missing\.txt: No such file or directory$"], [no_file("quarrow-play.wav")]),
    ("a whole Ogg Vorbis, MP3 and AIFF file play in full, unsaid",
     lambda: ["--audio-out", "whole.wav", ten_seconds("ogg"), ten_seconds("mp3"), ten_seconds("aiff")], 0, [],
     [sound_lasts("whole.wav", 9.9, 10.4)]),
]


def verdict(what, run, code, patterns, checks):
    problems = []
    if run.code is None:
        problems.append(f"still running after {HANG_GUARD} s (hung)")
    elif run.code != code:
        problems.append(f"exit {run.code}, not {code}")
    if len(run.err) != len(patterns) or not all(re.search(p, l) for p, l in zip(patterns, run.err)):
        problems.append(f"stderr {run.err[:6]}, not lines matching {patterns}")
    for check in checks:
        try:
            ok, detail = check(run)
        except (OSError, EOFError, wave.Error) as error:
            ok, detail = False, str(error)
        if not ok:
            problems.append(detail)
    print(("ok   " if not problems else "FAIL ") + what + f" (exit {run.code}, peak {run.rss_mb:.0f} MB)" +
          (": " + "; ".join(problems) if problems else ""))
    if problems:
        failures.append(what)


for what, make, code, patterns, checks in CASES:
    made = make()
    args, env = made if isinstance(made, tuple) else (made, None)
    verdict(what, play(args, env=env), code, patterns, checks)

verdict("--audio-out /dev/stdout into a reader that takes 1000 bytes and goes",
        play(["--quiet", "--audio-out", "/dev/stdout", chime("long.wav", 30)], stdout=subprocess.PIPE), 1,
        [r"^quarrow-play: /dev/stdout: cannot write it: Broken pipe$"], [])

# Other virtual servers come and go on this machine: a server that lost its display number to
# one of them (the player found no display) is started again.
for attempt in range(3):
    run, number = windowed_run_losing_its_display()
    if run.err != ["quarrow-play: no display, drawing offscreen"]:
        break
verdict("a windowed run whose X server is killed ends, its sound file finished", run, 1,
        [rf"^quarrow-play: the connection to display :{number} was lost; the run is ended$"],
        [sound_lasts("window-out.wav", 0.0, 30.0)])

print(f"{len(failures)} failed")
shutil.rmtree(work, ignore_errors=True)
sys.exit(1 if failures else 0)
