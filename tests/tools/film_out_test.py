#!/usr/bin/env python3
"""quarrow-play's films, checked by other tools: ffmpeg decodes the animated GIF to exactly the
PNG snapshots taken at the same scene times (and it is smaller than ffmpeg's own GIF of those
snapshots); ffprobe reads the MP4 as H.264 and AAC of the run's length at 30 fps, its frames are
the snapshots within the codec's error and its sound is the --audio-out WAV, in step from the
first sample (a click at 2.35 s is heard at 2.35 s); the AVI plays back through quarrow-play as
the frames and the sound it was made of; the WebM is VP9 and Opus. Failures: one line naming
the film, no file left, exit 1. Usage: film_out_test.py QUARROW_PLAY"""
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import wave

import numpy as np
from PIL import Image

player = os.path.abspath(sys.argv[1])
for tool in ("ffmpeg", "ffprobe", "sox"):
    if not shutil.which(tool):
        sys.exit(f"film_out_test: {tool} is needed (./run deps installs it)")
work = tempfile.mkdtemp(prefix="quarrow-films-")
os.chdir(work)
failures = []
FPS = 30


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else f": {detail}"))
    if not ok:
        failures.append(name)


def play(*args, expect=0, file_kb=None):
    env = dict(os.environ, QUARROW_DISPLAY="headless", QUARROW_NOTICES="stderr")

    def full_disk():  # files cannot grow past file_kb: writes fail as on a full disk
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (file_kb * 1024, file_kb * 1024))

    done = subprocess.run([player, "--headless", "--quiet", *args], env=env, capture_output=True, text=True, timeout=600,
                          preexec_fn=full_disk if file_kb else None)
    if done.returncode != expect:
        sys.exit(f"quarrow-play {' '.join(args)}: exit {done.returncode}, expected {expect}\n{done.stderr}")
    return done.stderr


def frame_time(n, fps=FPS):
    """The scene time (ms) of film frame n and of snapshot n of a --fps series."""
    return (n * 1000 + fps - 1) // fps


def png(name):
    return np.asarray(Image.open(name).convert("RGB"))


def decode_video(name, size=(640, 480)):
    """Every frame ffmpeg decodes, as it stores them (no frame rate conversion), with its time."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", name, "-map", "0:v:0", "-fps_mode", "passthrough", "-f",
                          "rawvideo", "-pix_fmt", "rgb24", "-"], capture_output=True, check=True).stdout
    w, h = size
    frames = np.frombuffer(raw, np.uint8).reshape(-1, h, w, 3)
    times = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "frame=best_effort_timestamp_time", "-of", "csv=p=0", name],
                           capture_output=True, text=True, check=True).stdout.split()
    return frames, [float(t.split(",")[0]) for t in times]


def decode_sound(name, rate, channels):
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", name, "-map", "0:a:0", "-f", "s16le", "-ac", str(channels),
                          "-ar", str(rate), "-"], capture_output=True, check=True).stdout
    return np.frombuffer(raw, "<i2").reshape(-1, channels).astype(np.float64)


def read_wav(name):
    with wave.open(name) as w:
        data = np.frombuffer(w.readframes(w.getnframes()), "<i2").reshape(-1, w.getnchannels())
        return w.getframerate(), data.astype(np.float64)


def probe(name):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries",
                          "stream=codec_type,codec_name,r_frame_rate,pix_fmt,sample_rate:format=duration", "-of",
                          "default=nw=1", name], capture_output=True, text=True, check=True).stdout
    return out


def yuv420(args, size=(640, 480)):
    """Frames as ffmpeg gives them in yuv420p (BT.601, limited range), one row each."""
    raw = subprocess.run(["ffmpeg", "-v", "error", *args, "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"],
                         capture_output=True, check=True).stdout
    return np.frombuffer(raw, np.uint8).reshape(-1, size[0] * size[1] * 3 // 2)


def probe_size(name):
    return subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "default=nw=1", name],
                          capture_output=True, text=True, check=True).stdout


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return 99.0 if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


# One 5 s run of the demo writes the snapshots, the sound and every film.
play("--seconds", "5", "--fps", str(FPS), "--snapshot", "shot-%04d.png", "--audio-out", "mix.wav",
     "--video-out", "demo.mp4", "--gif-out", "loop.gif", "--video-out", "demo.webm")
shots = {n: png(f"shot-{n:04d}.png") for n in range(1, 151)}

# The GIF: ffmpeg shows, at every snapshot's time, the snapshot itself, pixel for pixel.
frames, times = decode_video("loop.gif")
hundredths = [round(t * 100) for t in times]
check("the GIF's frames start in order at 0", hundredths[0] == 0 and hundredths == sorted(set(hundredths)),
      f"times {hundredths[:8]}...")
wrong = []
for n in range(1, 150):
    shown = max(i for i, h in enumerate(hundredths) if h * 10 <= frame_time(n))
    if not np.array_equal(frames[shown], shots[n]):
        wrong.append(n)
check("every GIF frame equals the snapshot at its time", not wrong, f"snapshots {wrong[:10]} differ")
subprocess.run(["ffmpeg", "-v", "error", "-y", "-framerate", str(FPS), "-start_number", "1", "-i", "shot-%04d.png",
                "-vf", "split[a][b];[a]palettegen[p];[b][p]paletteuse", "peer.gif"], check=True)
ours, peer = os.path.getsize("loop.gif"), os.path.getsize("peer.gif")
print(f"     GIF: {ours} bytes, ffmpeg's palettegen/paletteuse GIF {peer} bytes ({ours / peer:.3f})")
check("the GIF is smaller than ffmpeg's of the same frames", ours < peer, f"{ours} >= {peer} bytes")

# The MP4: H.264 + AAC, 5 s at 30 fps; each frame the snapshot of its time within the codec's
# error; its sound the captured mix, in step.
info = probe("demo.mp4")
check("the MP4 is H.264 yuv420p at 30 fps with AAC",
      "codec_name=h264" in info and "pix_fmt=yuv420p" in info and "r_frame_rate=30/1" in info and "codec_name=aac" in info,
      info)
duration = float(info.split("duration=")[1].split()[0])
check("the MP4 lasts 5.0 s to a frame", abs(duration - 5.0) <= 1 / FPS, f"{duration} s")
frames, times = decode_video("demo.mp4")
check("the MP4 has a frame every 1/30 s", len(frames) == 150 and all(abs(t - k / FPS) < 1e-3 for k, t in enumerate(times)),
      f"{len(frames)} frames, times {times[:4]}")
# The codec's error is measured where it works, in yuv420p: against ffmpeg's own conversion of
# each snapshot. In RGB, 4:2:0 chroma itself costs these sharp-edged pictures about 32 dB (as
# ffmpeg's lossless yuv420p of each snapshot shows): our film must stay within 1.5 dB of that.
references = yuv420(["-framerate", str(FPS), "-start_number", "1", "-i", "shot-%04d.png"])


subprocess.run(["ffmpeg", "-v", "error", "-y", "-framerate", str(FPS), "-start_number", "1", "-i", "shot-%04d.png",
                "-pix_fmt", "yuv420p", "-c:v", "libx264", "-qp", "0", "lossless.mp4"], check=True)
lossless, _ = decode_video("lossless.mp4")
subsampled = [99.0] + [psnr(lossless[k - 1], shots[k]) for k in range(1, 150)]


def worst_frames(film, count=150):
    """The worst frame in yuv420p, and in RGB as the loss beyond 4:2:0's own."""
    decoded = yuv420(["-i", film])
    rgb, _ = decode_video(film)
    n = min(count, len(decoded), len(rgb))
    yuv = min(((psnr(decoded[k], references[k - 1]), k) for k in range(1, n)), default=(0, 0))
    colour = max(((subsampled[k] - psnr(rgb[k], shots[k]), k) for k in range(1, n)), default=(99, 0))
    return yuv, colour


yuv, colour = worst_frames("demo.mp4")
print(f"     MP4: worst frame {yuv[1]} at {yuv[0]:.1f} dB in yuv420p; in RGB at most {colour[0]:.2f} dB (frame "
      f"{colour[1]}) below ffmpeg's lossless yuv420p of the snapshot")
check("every MP4 frame is its snapshot at 38 dB or better (yuv420p)", yuv[0] >= 38, f"frame {yuv[1]}: {yuv[0]:.1f} dB")
check("every MP4 frame is within 1.5 dB of 4:2:0's own loss (RGB)", colour[0] <= 1.5,
      f"frame {colour[1]}: {colour[0]:.2f} dB more")
rate, mix = read_wav("mix.wav")
heard = decode_sound("demo.mp4", rate, mix.shape[1])


def best_offset(a, b, reach):
    """The shift of b against a (samples, b later when positive) that matches them best, and the
    correlation there."""
    a, b = a[:, 0], b[:, 0]
    n = min(len(a), len(b)) - 2 * reach
    best = (-2.0, 0)
    for shift in range(-reach, reach + 1):
        x, y = a[reach:reach + n], b[reach + shift:reach + shift + n]
        c = np.corrcoef(x, y)[0, 1] if x.std() > 0 and y.std() > 0 else -1
        best = max(best, (c, shift))
    return best[1], best[0]


shift, correlation = best_offset(mix, heard, 2048)
print(f"     MP4 sound: offset {shift} samples at {rate} Hz, correlation {correlation:.4f}")
check("the MP4's sound is the captured mix", correlation >= 0.99, f"correlation {correlation:.4f}")
check("the MP4's sound is in step to an AAC frame", abs(shift) <= 1024, f"offset {shift} samples")
check("the MP4's sound lasts as long as its picture", abs(len(heard) / rate - 5.0) <= 1024 / rate,
      f"{len(heard) / rate:.3f} s")

# The WebM: VP9 and Opus, its frames the snapshots too.
info = probe("demo.webm")
check("the WebM is VP9 with Opus", "codec_name=vp9" in info and "codec_name=opus" in info, info)
yuv, colour = worst_frames("demo.webm")
check("every WebM frame is its snapshot at 36 dB or better (yuv420p)", yuv[0] >= 36, f"frame {yuv[1]}: {yuv[0]:.1f} dB")

# --video-size twice the window: each pixel shows as 2 x 2 (where 4:2:0 loses nothing), so the
# film is the snapshot doubled within the codec's error; an odd window gets an even picture.
play("--seconds", "1", "--video-out", "big.mp4", "--video-size", "1280x960")
big, _ = decode_video("big.mp4", (1280, 960))
doubled = min(psnr(big[n], np.repeat(np.repeat(shots[n], 2, 0), 2, 1)) for n in (1, 10, 20, 29))
check("a film at twice the size is the window doubled", len(big) == 30 and doubled >= 38,
      f"{len(big)} frames, {doubled:.1f} dB")
play("--seconds", "0.5", "--size", "65x49", "--video-out", "odd.mp4")
check("an odd window makes an even picture", "width=66" in probe_size("odd.mp4") and "height=50" in probe_size("odd.mp4"),
      probe_size("odd.mp4"))

# A click 2.35 s into the sound is heard 2.35 s into the film.
subprocess.run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "1", "click.wav", "synth", "0.01", "square", "1000",
                "pad", "2.35", "0.5"], check=True)
subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=navy:s=160x120", "-frames:v", "1",
                "still.png"], check=True)
play("--seconds", "3", "--video-out", "click.mp4", "still.png", "click.wav")
heard = decode_sound("click.mp4", 44100, 1)[:, 0]
onset = int(np.argmax(np.abs(heard) > 0.25 * np.abs(heard).max()))
check("the click is heard at 2.35 s", abs(onset / 44100 - 2.35) <= 0.002, f"at {onset / 44100:.4f} s")

# The AVI: quarrow-play plays it back as the frames and the sound it was made of (25 fps: its
# frame times are whole milliseconds).
play("--seconds", "2", "--fps", "25", "--snapshot", "a-%04d.png", "--audio-out", "a.wav", "--avi-out", "film.avi")
play("--seconds", "2", "--fps", "25", "--snapshot", "b-%04d.png", "--audio-out", "b.wav", "film.avi")
wrong = [n for n in range(1, 50) if not np.array_equal(png(f"a-{n:04d}.png"), png(f"b-{n:04d}.png"))]
check("the AVI plays back frame for frame", not wrong, f"snapshots {wrong[:10]} differ")
_, made = read_wav("a.wav")
_, back = read_wav("b.wav")
n = min(len(made), len(back))
check("the AVI plays back its sound sample for sample", n >= 0.9 * 2 * 22050 and np.array_equal(made[:n], back[:n]),
      f"{n} frames compared, {int(np.sum(made[:n] != back[:n]))} differ")
info = probe("film.avi")
check("ffprobe reads the AVI as RLE8 and PCM", "codec_name=msrle" in info and "codec_name=pcm_s16le" in info, info)
frames, _ = decode_video("film.avi")
wrong = [n for n in range(1, 50) if not np.array_equal(frames[n], png(f"a-{n:04d}.png"))]
check("ffmpeg decodes the AVI's frames as the snapshots", len(frames) == 50 and not wrong,
      f"{len(frames)} frames, {wrong[:10]} differ")

# Failures: one line naming the film, exit 1, nothing left behind.
for args, name, text in (
        (["--video-out", "film.xyz"], "film.xyz", "give a name ending in"),
        (["--gif-out", "film.mp4"], "film.mp4", "--gif-out writes GIF files"),
        (["--video-out", "missing/film.mp4"], "missing/film.mp4", "cannot create it"),
        (["--video-out", "/dev/full"], "/dev/full", "No space left on device"),
        (["--avi-out", "/dev/full"], "/dev/full", "No space left on device"),
        (["--gif-out", "/dev/full"], "/dev/full", "No space left on device"),
        (["--video-out", "full.mp4", "--quality", "0"], "full.mp4", "cannot write it"),
        (["--avi-out", "full.avi"], "full.avi", "cannot write it"),
        (["--gif-out", "full.gif"], "full.gif", "cannot write it")):
    before = set(os.listdir("."))
    # A disk that fills up: no file may grow past 400 KB (the sound of 3 s takes 265 KB, the
    # films more).
    err = play("--seconds", "3", *args, expect=1, file_kb=400 if args[1].startswith("full") else None)
    lines = [l for l in err.splitlines() if l.startswith(f"quarrow-play: {name}: ")]
    check(f"{' '.join(args)}: said once", len(lines) == 1 and text in lines[0] and len(err.splitlines()) == 1, err)
    check(f"{' '.join(args)}: nothing left", set(os.listdir(".")) == before, set(os.listdir(".")) - before)

shutil.rmtree(work)
if failures:
    sys.exit(f"{len(failures)} film checks failed: {', '.join(failures)}")
print("every film is what was shown and heard")
