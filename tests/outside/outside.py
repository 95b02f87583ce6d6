#!/usr/bin/env python3
"""What a user sees and hears: files made by other tools, shown and played through quarrow-play
and the Python module, compared with the tools' own decodes.

Each row of the tables below is one file: its kind, its maker, how it is made (at test time, from
the tools ./run deps installs) and how it is judged. Every file is played through the player
(offscreen, on the virtual clock, with snapshots and --audio-out) and through the module (a
headless Stage), alone and beside a picture of another colour table, and one line per file and
way is printed: kind, maker, file, way, measure, verdict. The run fails when any line is out of
its bound, saying which and why.

Bounds, by kind:
  picture    mean error per channel over the frame (0 to 255) against the maker's decode (Pillow
             or ffmpeg), transparent pixels over the stage's background: at most 8; files whose
             colours are a palette: 0 (the picture beside has few colours, so both fit a table).
  animation  every frame, in order, the same bound (the frames shown are the distinct pictures
             the stage showed in turn).
  video      the first frames, each within 10 of ffmpeg's decode.
  sound      the sounding length within one output buffer (125 ms) of the decode's, the tone's
             pitch within 0.5 %, the correlation after alignment at least 0.999 (lossy codings
             0.99), both mixed to one channel and brought to the decode's rate.
  music      MIDI files from mido rendered by fluidsynth's own command with the same SoundFont:
             the loudness envelopes (10 ms windows) correlate by at least 0.9 after alignment, and
             the first note sounds within one output buffer of where the file puts it.

A new case is one row. Rows for sound tracks of AVI files sit in VIDEO_SOUND_ROWS.
usage: outside.py --player PATH [--keep DIR] [--only TEXT]
"""
import argparse
import concurrent.futures
import importlib.util
import math
import shlex
import os
import shutil
import subprocess
import sys
import tempfile
import wave

import numpy as np
from PIL import Image, ImageDraw, ImageOps

BACKGROUND = (0, 96, 48)  # the stage's colour, where pictures are transparent
BESIDE_AT = 80            # the picture of another table stands this far right
BUFFER_S = 0.125          # one output buffer of the mixer
SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2"
TOOLS = ["ffmpeg", "ffprobe", "convert", "sox", "soxi", "fluidsynth", "exiftool"]


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def must(args, what):
    r = run(args)
    if r.returncode != 0:
        raise RuntimeError(f"{what} failed: {' '.join(args)}\n{r.stderr.strip()}")
    return r


# ---------------------------------------------------------------- makers

def pil(code):
    """A file Pillow makes: `code` runs with Image, ImageDraw, SRC (the plasma, RGB) and OUT."""
    def make(out, src):
        exec(code, {"Image": Image, "ImageDraw": ImageDraw, "SRC": Image.open(src).convert("RGB"), "OUT": out})
    return make


def magick(args):
    """A file ImageMagick makes from the plasma: IN and OUT in `args`."""
    def make(out, src):
        must(["convert", *[a.replace("IN", src).replace("OUT", out) for a in shlex.split(args)]], "ImageMagick")
    return make


def exif_rotated(orientation):
    """A JPEG ImageMagick writes, then tagged by exiftool to be shown turned (EXIF orientation)."""
    def make(out, src):
        must(["convert", src, "-quality", "92", out], "ImageMagick")
        must(["exiftool", "-q", "-overwrite_original", "-n", f"-Orientation={orientation}", out], "exiftool")
    return make


def ffmpeg_video(args):
    """A film ffmpeg writes of its test picture: 1.5 s at 10 frames a second, 64 x 48."""
    def make(out, src):
        must(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "1.5",
              *args.split(), out], "ffmpeg")
    return make


def ffmpeg_from_frames(args):
    """An animation ffmpeg makes from three frames ImageMagick drew."""
    def make(out, src):
        d = os.path.dirname(out)
        for i, colour in enumerate(["red", "gold", "navy"]):
            must(["convert", "-size", "48x32", "xc:white", "-fill", colour, "-draw",
                  f"rectangle {4 + 10 * i},4 {20 + 10 * i},28", os.path.join(d, f"frame{i}.png")], "ImageMagick")
        must(["ffmpeg", "-v", "error", "-y", "-framerate", "5", "-i", os.path.join(d, "frame%d.png"), *args.split(), out],
             "ffmpeg")
    return make


def gif_frames(disposals, delays, local=False, transparent=None, loop=None):
    """An animated GIF Pillow makes: a moving block per frame, each with its disposal and delay
    (ms); `local`: each frame its own colour table; `transparent`: that index is see-through."""
    def make(out, src):
        frames = []
        for i, _ in enumerate(disposals):
            im = Image.new("P", (40, 30), 0)
            colours = [(250, 250, 250), (200, 30, 30), (30, 30, 200), (30, 180, 30)]
            if local:
                colours = [(250, 250, 250), (40 * i + 40, 200 - 30 * i, 90), (20, 20, 20 + 50 * i), (90, 90, 90)]
            im.putpalette([c for rgb in colours for c in rgb] + [0] * (768 - 12))
            d = ImageDraw.Draw(im)
            d.rectangle((6 * i, 4, 6 * i + 14, 20), fill=1 + i % 3)
            d.rectangle((2, 24, 38, 28), fill=3)
            frames.append(im)
        kw = dict(save_all=True, append_images=frames[1:], duration=delays, disposal=disposals, optimize=False)
        if transparent is not None:
            kw["transparency"] = transparent
        if loop is not None:
            kw["loop"] = loop
        frames[0].save(out, **kw)
    return make


def sox_sound(args):
    """A sound sox writes from its own tone: 0.4 s of 440 Hz, then a 0.4 s sweep."""
    def make(out, src):
        base = out + ".base.wav"
        must(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", base + "1.wav", "synth", "0.4", "sine", "440", "gain", "-3"], "sox")
        must(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", base + "2.wav", "synth", "0.4", "sine", "300-1500", "gain", "-3"], "sox")
        must(["sox", base + "1.wav", base + "2.wav", base], "sox")
        must(["sox", base, *args.split(), out], "sox")
    return make


def ffmpeg_sound(args):
    def make(out, src):
        must(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=0.4",
              "-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*(300*t+750*t*t)):s=44100:d=0.4",
              "-filter_complex", "[0][1]concat=n=2:v=0:a=1", *args.split(), out], "ffmpeg")
    return make


def ffmpeg_film(audio):
    """An AVI ffmpeg writes: a small video and the two-part tone as its sound track."""
    def make(out, src):
        must(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x24:rate=10:duration=0.8",
              "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=0.4",
              "-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*(300*t+750*t*t)):s=22050:d=0.4",
              "-filter_complex", "[1][2]concat=n=2:v=0:a=1[a]", "-map", "0:v", "-map", "[a]",
              "-c:v", "rawvideo", "-pix_fmt", "pal8", *audio.split(), out], "ffmpeg")
    return make


def mido_music(kind):
    """A MIDI file mido writes: format 0 or 1, a tempo map, programs and drums."""
    def make(out, src):
        import mido
        ticks = 480
        if kind == "format0":
            f = mido.MidiFile(type=0, ticks_per_beat=ticks)
            t = mido.MidiTrack()
            f.tracks.append(t)
            t.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
            t.append(mido.Message("program_change", program=0, channel=0, time=0))
            for n, note in enumerate([60, 64, 67, 72]):
                t.append(mido.Message("note_on", note=note, velocity=100, channel=0, time=120 if n else 240))
                t.append(mido.Message("note_off", note=note, velocity=0, channel=0, time=240))
        else:
            f = mido.MidiFile(type=1, ticks_per_beat=ticks)
            tempo, melody, drums = mido.MidiTrack(), mido.MidiTrack(), mido.MidiTrack()
            f.tracks += [tempo, melody, drums]
            tempo.append(mido.MetaMessage("set_tempo", tempo=600000, time=0))
            tempo.append(mido.MetaMessage("set_tempo", tempo=400000, time=ticks * 2))
            melody.append(mido.Message("program_change", program=40, channel=1, time=0))
            for n, note in enumerate([62, 65, 69, 74, 69, 65]):
                melody.append(mido.Message("note_on", note=note, velocity=90, channel=1, time=ticks // 2 if n else 240))
                melody.append(mido.Message("note_off", note=note, velocity=0, channel=1, time=ticks // 2))
            for n in range(6):
                drums.append(mido.Message("note_on", note=36 if n % 2 == 0 else 38, velocity=110, channel=9,
                                          time=ticks if n else 240))
                drums.append(mido.Message("note_off", note=36 if n % 2 == 0 else 38, velocity=0, channel=9, time=0))
        f.save(out)
    return make


# ---------------------------------------------------------------- the cases

PICTURE_ROWS = [
    # name, maker, make, palette (exact)
    ("png-palette-1bit.png", "Pillow", pil("SRC.quantize(2).save(OUT)"), True),
    ("png-palette-4bit.png", "Pillow", pil("SRC.quantize(16).save(OUT)"), True),
    ("png-palette-8bit.png", "Pillow", pil("SRC.quantize(200).save(OUT)"), True),
    ("png-palette-trns.png", "Pillow", pil("SRC.quantize(64).save(OUT, transparency=5)"), True),
    ("png-palette-alphas.png", "Pillow",
     pil("SRC.quantize(64).save(OUT, transparency=bytes([255, 0, 255, 0, 100, 200, 10] + [255] * 57))"), True),
    ("png-palette-interlaced.png", "ImageMagick", magick("IN -colors 100 -interlace PNG PNG8:OUT"), True),
    ("png-grey-1bit.png", "ImageMagick", magick("IN -colorspace gray -define png:bit-depth=1 -define png:color-type=0 OUT"), False),
    ("png-grey-2bit.png", "ImageMagick", magick("IN -colorspace gray -define png:bit-depth=2 -define png:color-type=0 OUT"), False),
    ("png-grey-4bit.png", "ImageMagick", magick("IN -colorspace gray -define png:bit-depth=4 -define png:color-type=0 OUT"), False),
    ("png-grey-8bit.png", "ImageMagick", magick("IN -colorspace gray -depth 8 -define png:color-type=0 OUT"), False),
    ("png-grey-16bit.png", "ImageMagick", magick("IN -colorspace gray -depth 16 -define png:color-type=0 OUT"), False),
    ("png-grey-alpha.png", "ImageMagick",
     magick("IN -colorspace gray ( -size 64x48 radial-gradient: ) -compose CopyOpacity -composite -define png:color-type=4 OUT"), False),
    ("png-grey-trns.png", "Pillow", pil("SRC.convert('L').save(OUT, transparency=SRC.convert('L').getpixel((5, 5)))"), False),
    ("png-grey1-key255.png", "Pillow", pil("i = SRC.convert('1'); i.save(OUT, transparency=255)"), False),
    ("png-rgb-8bit.png", "ImageMagick", magick("IN -depth 8 -define png:color-type=2 OUT"), False),
    ("png-rgb-16bit.png", "ImageMagick", magick("IN -depth 16 -define png:color-type=2 OUT"), False),
    ("png-rgb-interlaced.png", "ImageMagick", magick("IN -depth 8 -interlace PNG -define png:color-type=2 OUT"), False),
    ("png-rgb-trns.png", "Pillow", pil("SRC.save(OUT, transparency=SRC.getpixel((5, 5)))"), False),
    ("png-rgba-opaque.png", "Pillow",
     pil("i = Image.new('RGBA', (64, 48), (255, 255, 255, 255)); ImageDraw.Draw(i).ellipse((8, 6, 40, 38), fill=(0, 0, 255, 255)); i.save(OUT)"), False),
    ("png32-opaque.png", "ImageMagick", magick("-size 64x48 xc:red -fill blue -draw 'circle 24,24 36,24' PNG32:OUT"), False),
    ("png-rgba-alpha.png", "ImageMagick",
     magick("IN ( -size 64x48 radial-gradient: ) -compose CopyOpacity -composite -define png:color-type=6 OUT"), False),
    ("png-rgba-16bit.png", "ImageMagick",
     magick("IN ( -size 64x48 radial-gradient: ) -compose CopyOpacity -composite -depth 16 -define png:color-type=6 OUT"), False),
    ("bmp-1bit.bmp", "ImageMagick", magick("IN -colors 2 -type Palette BMP3:OUT"), True),
    ("bmp-4bit.bmp", "ImageMagick", magick("IN -colors 16 -type Palette BMP3:OUT"), True),
    ("bmp-8bit.bmp", "Pillow", pil("SRC.quantize(180).save(OUT)"), True),
    ("bmp-24bit.bmp", "ImageMagick", magick("IN -type TrueColor BMP3:OUT"), False),
    ("bmp-v4.bmp", "ImageMagick", magick("IN -type TrueColor -define bmp:format=bmp4 BMP:OUT"), False),
    ("bmp-v5.bmp", "ImageMagick", magick("IN -type TrueColor BMP:OUT"), False),
    ("bmp-v5-alpha32.bmp", "ImageMagick", magick("IN -alpha set -type TrueColorAlpha BMP:OUT"), False),
    ("bmp-os2.bmp", "ImageMagick", magick("IN -colors 16 -type Palette BMP2:OUT"), True),
    ("bmp-rle8.bmp", "ImageMagick", magick("IN -colors 60 -type Palette -compress RLE BMP3:OUT"), True),
    ("jpeg-baseline.jpg", "ImageMagick", magick("IN -quality 90 OUT"), False),
    ("jpeg-progressive.jpg", "ImageMagick", magick("IN -quality 90 -interlace JPEG OUT"), False),
    ("jpeg-grey.jpg", "ImageMagick", magick("IN -colorspace gray -quality 90 OUT"), False),
    ("jpeg-cmyk.jpg", "ImageMagick", magick("IN -colorspace CMYK -quality 95 OUT"), False),
    ("jpeg-pillow.jpg", "Pillow", pil("SRC.save(OUT, quality=92, subsampling=2)"), False),
    ("jpeg-exif-rotated.jpg", "exiftool", exif_rotated(6), False),
    ("jpeg-exif-mirrored.jpg", "exiftool", exif_rotated(7), False),
    ("pcx-8bit.pcx", "ImageMagick", magick("IN -colors 100 -type Palette OUT"), True),
    ("pcx-24bit.pcx", "ImageMagick", magick("IN -type TrueColor OUT"), False),
    ("pcx-pillow.pcx", "Pillow", pil("SRC.quantize(50).save(OUT)"), True),
    ("gif-still.gif", "ImageMagick", magick("IN -colors 128 OUT"), True),
    ("gif-still-transparent.gif", "Pillow", pil("SRC.quantize(32).save(OUT, transparency=3)"), True),
]

ANIMATION_ROWS = [
    # name, maker, make
    ("gif-disposal-none.gif", "Pillow", gif_frames([0, 0, 0], [100, 100, 100])),
    ("gif-disposal-keep.gif", "Pillow", gif_frames([1, 1, 1], [100, 100, 100])),
    ("gif-disposal-background.gif", "Pillow", gif_frames([2, 2, 2], [100, 100, 100], transparent=0)),
    ("gif-disposal-previous.gif", "Pillow", gif_frames([1, 3, 1], [100, 100, 100])),
    ("gif-local-tables.gif", "Pillow", gif_frames([1, 1, 1], [100, 100, 100], local=True)),
    ("gif-delays-0-1-2.gif", "Pillow", gif_frames([1, 1, 1, 1], [0, 10, 20, 100])),
    ("gif-ffmpeg.gif", "ffmpeg", ffmpeg_from_frames("-loop -1")),
    ("gif-imagemagick.gif", "ImageMagick",
     lambda out, src: must(["convert", "-delay", "20", "-size", "40x30", "xc:white", "xc:red", "xc:blue", "-loop", "1", out],
                           "ImageMagick")),
    ("gif-frame-past-screen.gif", "ImageMagick",
     lambda out, src: must(["convert", "-size", "40x30", "xc:red", "-fill", "blue", "-draw", "rectangle 4,4 30,20",
                            "-repage", "40x30+10+10", out], "ImageMagick")),
    ("gif-disposals-imagemagick.gif", "ImageMagick",
     lambda out, src: must(["convert", "-delay", "20", "-size", "40x30", "xc:white", "-dispose", "Background",
                            "(", "-size", "12x10", "xc:red", "-repage", "+4+4", ")", "-dispose", "Previous",
                            "(", "-size", "12x10", "xc:blue", "-repage", "+16+12", ")", "-dispose", "None",
                            "(", "-size", "12x10", "xc:green", "-repage", "+24+16", ")", "-loop", "1", out], "ImageMagick")),
    ("apng-ffmpeg.png", "ffmpeg", ffmpeg_from_frames("-plays 1 -pix_fmt rgb24 -f apng"),
     "only its first frame is shown"),
]

VIDEO_ROWS = [
    ("avi-cinepak.avi", "ffmpeg", ffmpeg_video("-c:v cinepak")),
    ("avi-msvideo1-rgb555.avi", "ffmpeg", ffmpeg_video("-c:v msvideo1 -pix_fmt rgb555le")),
    ("avi-raw-bgr24.avi", "ffmpeg", ffmpeg_video("-c:v rawvideo -pix_fmt bgr24")),
    ("avi-raw-pal8.avi", "ffmpeg", ffmpeg_video("-c:v rawvideo -pix_fmt pal8")),
    ("avi-raw-rgb555.avi", "ffmpeg", ffmpeg_video("-c:v rawvideo -pix_fmt rgb555le")),
    ("avi-mjpeg.avi", "ffmpeg", ffmpeg_video("-c:v mjpeg -q:v 2")),
]

SOUND_ROWS = [
    # name, maker, make, lossy
    ("wav-u8-22050-mono.wav", "sox", sox_sound("-r 22050 -c 1 -e unsigned -b 8"), False),
    ("wav-s16-44100-stereo.wav", "sox", sox_sound("-r 44100 -c 2 -e signed -b 16"), False),
    ("wav-s24-48000-mono.wav", "sox", sox_sound("-r 48000 -c 1 -e signed -b 24"), False),
    ("wav-s32-11025-stereo.wav", "sox", sox_sound("-r 11025 -c 2 -e signed -b 32"), False),
    ("wav-float32-22050.wav", "sox", sox_sound("-r 22050 -c 1 -e floating-point -b 32"), False),
    ("wav-float64-44100.wav", "sox", sox_sound("-r 44100 -c 2 -e floating-point -b 64"), False),
    ("wav-mulaw-8000.wav", "sox", sox_sound("-r 8000 -c 1 -e mu-law"), False),
    ("wav-alaw-8000.wav", "sox", sox_sound("-r 8000 -c 1 -e a-law"), False),
    ("wav-ima-adpcm-22050.wav", "sox", sox_sound("-r 22050 -c 1 -e ima-adpcm"), False),
    ("wav-ms-adpcm-22050.wav", "sox", sox_sound("-r 22050 -c 2 -e ms-adpcm"), False),
    ("aiff-s8-22050.aiff", "sox", sox_sound("-r 22050 -c 1 -e signed -b 8"), False),
    ("aiff-s16-44100.aiff", "sox", sox_sound("-r 44100 -c 2 -e signed -b 16"), False),
    ("aiff-s24-48000.aiff", "sox", sox_sound("-r 48000 -c 1 -e signed -b 24"), False),
    ("aiff-s32-32000.aiff", "sox", sox_sound("-r 32000 -c 2 -e signed -b 32"), False),
    ("aifc-float-22050.aifc", "sox", sox_sound("-r 22050 -c 1 -e floating-point -b 32"), False),
    ("au-mulaw-8000.au", "sox", sox_sound("-r 8000 -c 1 -e mu-law"), False),
    ("au-alaw-8000.au", "sox", sox_sound("-r 8000 -c 1 -e a-law"), False),
    ("au-s8-11025.au", "sox", sox_sound("-r 11025 -c 1 -e signed -b 8"), False),
    ("au-s16-22050.au", "sox", sox_sound("-r 22050 -c 2 -e signed -b 16"), False),
    ("au-s24-44100.au", "sox", sox_sound("-r 44100 -c 1 -e signed -b 24"), False),
    ("au-s32-44100.au", "sox", sox_sound("-r 44100 -c 1 -e signed -b 32"), False),
    ("au-float-22050.au", "sox", sox_sound("-r 22050 -c 1 -e floating-point -b 32"), False),
    ("flac-16-44100.flac", "sox", sox_sound("-r 44100 -c 2 -b 16"), False),
    ("flac-24-48000.flac", "sox", sox_sound("-r 48000 -c 1 -b 24"), False),
    ("ogg-vorbis-44100.ogg", "sox", sox_sound("-r 44100 -c 2 -C 6"), True),
    ("opus-48000.opus", "ffmpeg", ffmpeg_sound("-c:a libopus -b:a 128k"), True),
    ("mp3-44100.mp3", "ffmpeg", ffmpeg_sound("-c:a libmp3lame -b:a 192k"), True),
]

# AVI sound tracks: name, maker, make, lossy. The rows of every encoding the WAV path reads join
# here (pcm_u8, pcm_s16le, adpcm_ima_wav, mp3) once the reader decodes them from AVI chunks.
VIDEO_SOUND_ROWS = [
    ("avi-sound-u8.avi", "ffmpeg", ffmpeg_film("-c:a pcm_u8"), False),
    ("avi-sound-s16.avi", "ffmpeg", ffmpeg_film("-c:a pcm_s16le -ac 2"), False),
    ("avi-sound-ima-adpcm.avi", "ffmpeg", ffmpeg_film("-c:a adpcm_ima_wav"), False),
    ("avi-sound-mp3.avi", "ffmpeg", ffmpeg_film("-c:a libmp3lame -b:a 128k"), True),
]

MUSIC_ROWS = [
    ("midi-format0.mid", "mido", mido_music("format0")),
    ("midi-format1-tempo-drums.mid", "mido", mido_music("format1")),
]


# ---------------------------------------------------------------- references and measures

def composite(im):
    """A picture as Pillow decodes it, over the stage's background: height x width x 3."""
    rgba = im.convert("RGBA")
    back = Image.new("RGBA", rgba.size, BACKGROUND + (255,))
    # Alpha below one half is transparent, above it opaque: the stage has no partial alpha.
    a = np.asarray(rgba).copy()
    a[..., 3] = np.where(a[..., 3] >= 128, 255, 0)
    return np.asarray(Image.alpha_composite(back, Image.fromarray(a, "RGBA")).convert("RGB")).astype(int)


def picture_reference(path):
    # Shown upright, as its EXIF orientation says (a camera's picture).
    im = ImageOps.exif_transpose(Image.open(path))
    if path.endswith("key255.png"):
        # libpng's rule, and the library's: a key beyond the depth matches no pixel (Pillow
        # applies it to white).
        im.info.pop("transparency", None)
        return np.asarray(im.convert("RGB")).astype(int)
    if im.mode == "CMYK":
        return np.asarray(im.convert("RGB")).astype(int)
    if im.mode.startswith("I"):
        # Pillow keeps 16-bit grey as integers that its RGB conversion clips: scaled to 8 bits.
        grey = (np.asarray(im).astype(int) + 128) // 257
        return np.repeat(grey[..., None], 3, axis=2)
    return composite(im)


def animation_reference(path):
    if path.endswith(".png"):  # an animated PNG shows its first picture
        return [composite(Image.open(path))]
    # GIFs as libavcodec composes them, which disposes of frames as browsers do (Pillow restores
    # a frame disposed to the background only where the next frame draws), on the logical
    # screen, a frame past it clipped.
    with open(path, "rb") as f:
        head = f.read(10)
    w, h = int.from_bytes(head[6:8], "little"), int.from_bytes(head[8:10], "little")
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgba", "-"],
                         capture_output=True, check=True).stdout
    frames = np.frombuffer(raw, np.uint8).reshape(-1, h, w, 4)
    return distinct([composite(Image.fromarray(f, "RGBA")) for f in frames])


def video_frames(path, count):
    w, h = 64, 48
    r = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-frames:v", str(count), "-f", "rawvideo", "-pix_fmt", "rgb24",
                        "-"], capture_output=True, check=True)
    data = np.frombuffer(r.stdout, np.uint8).astype(int)
    return [f.reshape(h, w, 3) for f in np.split(data, len(data) // (w * h * 3))]


def distinct(frames):
    out = []
    for f in frames:
        if not out or f.shape != out[-1].shape or (f != out[-1]).any():
            out.append(f)
    return out


def mean_error(a, b):
    if a.shape != b.shape:
        return math.inf
    return float(np.abs(a - b).mean())


def read_wav(path):
    with wave.open(path) as w:
        n, ch, rate, width = w.getnframes(), w.getnchannels(), w.getframerate(), w.getsampwidth()
        data = np.frombuffer(w.readframes(n), np.int16 if width == 2 else np.uint8).astype(float)
    if width == 1:
        data = (data - 128) * 256
    return data.reshape(-1, ch).mean(axis=1) / 32768, rate


def sound_reference(path):
    """The maker's decode: sox for what sox reads, ffmpeg for the rest, 16-bit at its own rate."""
    if path.endswith((".opus", ".mp3", ".avi")):
        info = must(["ffprobe", "-v", "error", "-select_streams", "a", "-show_entries", "stream=sample_rate,channels",
                     "-of", "csv=p=0", path], "ffprobe").stdout.strip().split(",")
        rate, ch = int(info[0]), int(info[1])
        raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-"], capture_output=True, check=True).stdout
    else:
        rate = int(must(["soxi", "-r", path], "soxi").stdout)
        ch = int(must(["soxi", "-c", path], "soxi").stdout)
        raw = subprocess.run(["sox", path, "-t", "raw", "-e", "signed", "-b", "16", "-"], capture_output=True, check=True).stdout
    data = np.frombuffer(raw, "<i2").astype(float).reshape(-1, ch).mean(axis=1) / 32768
    return data, rate


def to_rate(x, rate, target):
    if rate == target:
        return x
    t = np.arange(int(len(x) * target / rate)) / target
    return np.interp(t, np.arange(len(x)) / rate, x)


def sounding(x, rate):
    """Where the sound is: first and last sample above 2 % of its peak, in seconds."""
    peak = np.abs(x).max() if len(x) else 0
    if peak == 0:
        return 0.0, 0.0
    loud = np.nonzero(np.abs(x) > 0.02 * peak)[0]
    return loud[0] / rate, (loud[-1] + 1) / rate


def pitch(x, rate):
    """The strongest frequency of a piece (Hann window, parabolic peak)."""
    n = len(x)
    spectrum = np.abs(np.fft.rfft(x * np.hanning(n), 8 * n))
    k = int(np.argmax(spectrum[1:])) + 1
    if 1 <= k < len(spectrum) - 1:
        a, b, c = spectrum[k - 1], spectrum[k], spectrum[k + 1]
        k += 0.5 * (a - c) / (a - 2 * b + c)
    return k * rate / (8 * n)


def aligned_correlation(ours, theirs):
    """Pearson correlation after the lag that matches them best (cross-correlation)."""
    n = 1 << int(math.ceil(math.log2(len(ours) + len(theirs))))
    cross = np.fft.irfft(np.fft.rfft(ours, n) * np.conj(np.fft.rfft(theirs, n)), n)
    lag = int(np.argmax(cross))
    if lag > n // 2:
        lag -= n
    a, b = (ours[lag:], theirs) if lag >= 0 else (ours, theirs[-lag:])
    m = min(len(a), len(b))
    if m < 100:
        return 0.0, lag
    return float(np.corrcoef(a[:m], b[:m])[0, 1]), lag


def judge_sound(ours, our_rate, theirs, rate, lossy):
    """(measure text, within bound, why not)."""
    ours = to_rate(ours, our_rate, rate)
    s0, s1 = sounding(ours, rate)
    r0, r1 = sounding(theirs, rate)
    length_error = abs((s1 - s0) - (r1 - r0))
    ours_cut, theirs_cut = ours[int(s0 * rate):], theirs[int(r0 * rate):]
    tone = int(0.1 * rate), int(0.35 * rate)
    p_ours, p_theirs = pitch(ours_cut[tone[0]:tone[1]], rate), pitch(theirs_cut[tone[0]:tone[1]], rate)
    pitch_error = abs(p_ours / p_theirs - 1) if p_theirs else math.inf
    corr, _ = aligned_correlation(ours_cut[:int(1.0 * rate)], theirs_cut[:int(1.0 * rate)])
    need = 0.99 if lossy else 0.999
    text = f"length {length_error * 1000:5.1f} ms, pitch {pitch_error * 100:5.3f} %, corr {corr:.5f}"
    problems = []
    if length_error > BUFFER_S:
        problems.append(f"sounds {s1 - s0:.3f} s, the decode {r1 - r0:.3f} s")
    if pitch_error > 0.005:
        problems.append(f"pitch {p_ours:.1f} Hz, the decode's {p_theirs:.1f} Hz")
    if not corr >= need:
        problems.append(f"correlation {corr:.4f} below {need}")
    return text, not problems, "; ".join(problems)


def envelope(x, rate):
    win = int(0.01 * rate)
    n = len(x) // win
    return np.sqrt((x[:n * win].reshape(n, win) ** 2).mean(axis=1))


def judge_music(ours, our_rate, theirs, rate, first_note_s):
    e_ours, e_theirs = envelope(ours, our_rate), envelope(theirs, rate)
    corr, lag = aligned_correlation(e_ours - e_ours.mean(), e_theirs - e_theirs.mean())
    corr = float(np.corrcoef(*(lambda a, b: (a[:min(len(a), len(b))], b[:min(len(a), len(b))]))(
        e_ours[max(lag, 0):], e_theirs[max(-lag, 0):]))[0, 1])
    start, _ = sounding(ours, our_rate)
    start_error = abs(start - first_note_s)
    text = f"envelope corr {corr:.3f}, first note {start_error * 1000:5.1f} ms off"
    problems = []
    if not corr >= 0.9:
        problems.append(f"envelope correlation {corr:.3f} below 0.9")
    if start_error > BUFFER_S:
        problems.append(f"first note at {start:.3f} s, the file's at {first_note_s:.3f} s")
    return text, not problems, "; ".join(problems)


# ---------------------------------------------------------------- the two ways of showing

class Player:
    def __init__(self, path):
        self.path = path

    def show(self, work, path, beside, seconds, frames):
        """The player's snapshots, one per director frame: a list of height x width x 3 arrays of
        the file's sprite (at 0, 0)."""
        shots = os.path.join(work, "shot-%05d.png")
        args = [self.path, "--headless", "--virtual-time", "--quiet", "--background", "%02X%02X%02X" % BACKGROUND,
                "--size", "160x64"]
        if frames:
            args += ["--snapshot", shots, "--seconds", str(seconds)]
        else:
            args += ["--snapshot", os.path.join(work, "shot-00000.png")]
        args += [path]
        if beside:
            args += ["--at", f"{BESIDE_AT},0", beside]
        r = run(args, env=dict(os.environ, QUARROW_NOTICES="stderr"))
        names = sorted(n for n in os.listdir(work) if n.startswith("shot-"))
        shown = [np.asarray(Image.open(os.path.join(work, n)).convert("RGB")).astype(int) for n in names]
        return shown, r.returncode, r.stderr.strip()

    def hear(self, work, path):
        out = os.path.join(work, "heard.wav")
        r = run([self.path, "--headless", "--virtual-time", "--quiet", "--audio-out", out, path],
                env=dict(os.environ, QUARROW_NOTICES="stderr"))
        if r.returncode != 0 or not os.path.exists(out):
            return None, None, r.returncode, r.stderr.strip()
        x, rate = read_wav(out)
        return x, rate, r.returncode, r.stderr.strip()


class Module:
    def __init__(self):
        import quarrow
        self.q = quarrow
        self.reports = []
        quarrow.set_report_handler(lambda report: self.reports.append(("" if report.error else "warning: ") + report.text))

    def show(self, work, path, beside, seconds, frames):
        q = self.q
        self.reports.clear()
        shown = []
        with q.Stage(160, 64, headless=True) as stage:
            stage.background = BACKGROUND
            try:
                stage.add(q.Sprite(path, x=0, y=0))
                if beside:
                    stage.add(q.Sprite(beside, x=BESIDE_AT, y=0))
            except q.Error as e:
                return [], 1, str(e)
            steps = int(seconds * 1000 / 5) if frames else 1
            for _ in range(max(steps, 1)):
                stage.step(5)
                shown.append(stage.snapshot().astype(int))
        errors = [r for r in self.reports if not r.startswith("warning: ")]
        return distinct(shown), 1 if errors else 0, "; ".join(self.reports)

    def hear(self, work, path, seconds):
        q = self.q
        self.reports.clear()
        with q.Stage(32, 32, headless=True) as stage:
            try:
                if path.endswith(".avi"):  # a video's sound track plays with its sprite, once
                    film = q.Sprite(path, x=0, y=0)
                    film.loop = False
                    stage.add(film)
                else:
                    q.Sound(path).play()
            except q.Error as e:
                return None, None, 1, str(e)
            stage.step(int(seconds * 1000))
            samples, rate = stage.sound()
        x = np.asarray(samples, float)
        x = (x.reshape(len(x), -1).mean(axis=1) if x.ndim > 1 else x) / 32768
        return x, rate, 0, "; ".join(self.reports)


# ---------------------------------------------------------------- running the rows

class Row:
    def __init__(self, kind, maker, name, way, context, measure, ok, why):
        self.kind, self.maker, self.name, self.way, self.context = kind, maker, name, way, context
        self.measure, self.ok, self.why = measure, ok, why


def sprite_of(shot, reference):
    h, w = reference.shape[:2]
    return shot[:h, :w]


def judge_frames(shown, reference, bound):
    """Every reference frame against the distinct frames shown, in order."""
    crops = distinct([sprite_of(s, reference[0]) for s in shown])
    if len(crops) < len(reference):
        # Frames shown for no director frame are missing: compare what there is, and say so.
        errors = [mean_error(c, r) for c, r in zip(crops, reference)]
        return (f"{len(crops)} of {len(reference)} frames shown, worst {max(errors, default=math.inf):6.2f}", False,
                f"only {len(crops)} distinct frames shown of {len(reference)}")
    errors = [mean_error(c, r) for c, r in zip(crops, reference)]
    worst = max(errors)
    where = int(np.argmax(errors))
    text = f"{len(reference)} frame{'s' if len(reference) > 1 else ''}, worst {worst:6.2f}"
    return text, worst <= bound, "" if worst <= bound else f"frame {where} off by {worst:.2f} (bound {bound})"


def check_picture(way, kind, maker, name, path, work, beside, bound, frames, reference, seconds=0.0, says=None):
    rows = []
    for context, other in (("alone", None), ("beside", beside)):
        sub = tempfile.mkdtemp(dir=work)
        shown, code, said = way.show(sub, path, other, seconds, frames)
        label = type(way).__name__.lower()
        if not shown:
            rows.append(Row(kind, maker, name, label, context, "nothing shown", False, said or f"exit {code}"))
            continue
        if code != 0:
            rows.append(Row(kind, maker, name, label, context, "", False, f"exit {code}: {said}"))
            continue
        text, ok, why = judge_frames(shown, reference, bound)
        if says and says not in said:
            ok, why = False, f"did not say \"{says}\" (said: {said or 'nothing'})"
        if other is not None and ok:
            # The picture beside shows in its own colours too.
            b = picture_reference(other)
            err = mean_error(shown[-1][:b.shape[0], BESIDE_AT:BESIDE_AT + b.shape[1]], b)
            if err > 8:
                ok, why = False, f"the picture beside is off by {err:.2f}"
        rows.append(Row(kind, maker, name, label, context, text, ok, why))
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--player", required=True)
    ap.add_argument("--keep", help="make the corpus in this folder and leave it there")
    ap.add_argument("--only", help="only the files whose names hold this text")
    ap.add_argument("--jobs", type=int, default=int(os.environ.get("QUARROW_JOBS", "4")))
    args = ap.parse_args()
    missing = [t for t in TOOLS if not shutil.which(t)]
    if importlib.util.find_spec("mido") is None:
        missing.append("python3-mido")
    if not os.path.exists(SOUNDFONT):
        missing.append(SOUNDFONT)
    if missing:
        print(f"outside: needed and missing (./run deps installs them): {', '.join(missing)}", file=sys.stderr)
        return 1

    work = args.keep or tempfile.mkdtemp(prefix="quarrow-outside-")
    os.makedirs(work, exist_ok=True)
    src = os.path.join(work, "plasma.png")
    must(["convert", "-seed", "3", "-size", "64x48", "plasma:", src], "ImageMagick")
    beside = os.path.join(work, "beside.png")
    must(["convert", "-size", "48x48", "gradient:navy-gold", "-colors", "8", "PNG8:" + beside], "ImageMagick")

    wanted = lambda name: not args.only or args.only in name
    cases = []  # (kind, maker, name, make, extra)
    cases += [("picture", m, n, f, exact) for n, m, f, exact in PICTURE_ROWS if wanted(n)]
    cases += [("animation", r[1], r[0], r[2], r[3] if len(r) > 3 else None) for r in ANIMATION_ROWS if wanted(r[0])]
    cases += [("video", m, n, f, None) for n, m, f in VIDEO_ROWS if wanted(n)]
    cases += [("sound", m, n, f, lossy) for n, m, f, lossy in SOUND_ROWS if wanted(n)]
    cases += [("video sound", m, n, f, lossy) for n, m, f, lossy in VIDEO_SOUND_ROWS if wanted(n)]
    cases += [("music", m, n, f, None) for n, m, f in MUSIC_ROWS if wanted(n)]

    def make(case):
        kind, maker, name, f, extra = case
        folder = os.path.join(work, name + ".d")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name)
        f(path, src)
        return path

    rows = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        made = dict(zip((c[2] for c in cases), pool.map(lambda c: _safe(make, c), cases)))
        player = Player(args.player)
        player_jobs = {}
        for case in cases:
            kind, maker, name, f, extra = case
            path = made[name]
            if isinstance(path, Exception):
                rows.append(Row(kind, maker, name, "maker", "", "", False, str(path)))
                continue
            player_jobs[name] = pool.submit(_safe, check_one, player, case, path, work, beside)
        module = Module()
        for case in cases:
            kind, maker, name, f, extra = case
            if name not in player_jobs:
                continue
            got = player_jobs[name].result()
            rows += got if not isinstance(got, Exception) else [Row(kind, maker, name, "player", "", "", False, repr(got))]
            got = _safe(check_one, module, case, made[name], work, beside)
            rows += got if not isinstance(got, Exception) else [Row(kind, maker, name, "module", "", "", False, repr(got))]

    print(f"{'kind':<12} {'maker':<12} {'file':<32} {'way':<7} {'with':<7} {'measure':<52} verdict")
    for r in rows:
        verdict = "ok" if r.ok else f"OUT OF BOUND: {r.why}"
        print(f"{r.kind:<12} {r.maker:<12} {r.name:<32} {r.way:<7} {r.context:<7} {r.measure:<52} {verdict}")
    bad = [r for r in rows if not r.ok]
    print(f"outside: {len(rows)} rows, {len(bad)} out of bound")
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if bad else 0


def _safe(f, *a):
    try:
        return f(*a)
    except Exception as e:  # a row that cannot be made or run is a failing row, not a crash
        return e


def check_one(way, case, path, work, beside):
    kind, maker, name, f, extra = case
    label = type(way).__name__.lower()
    folder = tempfile.mkdtemp(dir=work)
    if kind == "picture":
        return check_picture(way, kind, maker, name, path, folder, beside, 0 if extra else 8, False,
                             [picture_reference(path)])
    if kind == "animation":
        return check_picture(way, kind, maker, name, path, folder, beside, 8, True, animation_reference(path), 2.0, extra)
    if kind == "video":
        reference = video_frames(path, 6)
        return check_picture(way, kind, maker, name, path, folder, beside, 10, True, reference, 0.55)
    if kind in ("sound", "video sound"):
        theirs, rate = sound_reference(path)
        if isinstance(way, Player):
            ours, our_rate, code, said = way.hear(folder, path)
        else:
            ours, our_rate, code, said = way.hear(folder, path, len(theirs) / rate + 0.5)
        if ours is None or code != 0:
            return [Row(kind, maker, name, label, "alone", "", False, f"exit {code}: {said}")]
        text, ok, why = judge_sound(ours, our_rate, theirs, rate, extra)
        return [Row(kind, maker, name, label, "alone", text, ok, why)]
    if kind == "music":
        ref = os.path.join(folder, "fluidsynth.wav")
        must(["fluidsynth", "-ni", "-q", "-r", "44100", "-F", ref, SOUNDFONT, path], "fluidsynth")
        theirs, rate = read_wav(ref)
        import mido
        first = None
        t = 0.0
        for message in mido.MidiFile(path):
            t += message.time
            if message.type == "note_on" and message.velocity > 0:
                first = t
                break
        if isinstance(way, Player):
            ours, our_rate, code, said = way.hear(folder, path)
        else:
            ours, our_rate, code, said = way.hear(folder, path, mido.MidiFile(path).length + 1.0)
        if ours is None or code != 0:
            return [Row(kind, maker, name, label, "alone", "", False, f"exit {code}: {said}")]
        text, ok, why = judge_music(ours, our_rate, theirs, rate, first or 0.0)
        return [Row(kind, maker, name, label, "alone", text, ok, why)]
    raise ValueError(kind)


if __name__ == "__main__":
    sys.exit(main())
