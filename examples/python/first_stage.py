#!/usr/bin/env python3
"""The tutorial's first stage in Python (docs/python.md): a picture that glides across the
stage by the clock and rings at every turn, then changes into a second picture by a wipe.

    PYTHONPATH=build/python /usr/bin/python3 examples/python/first_stage.py [--headless]

Offscreen (--headless, or without a display) it runs on the virtual clock and writes what the
stage showed to first_stage.png and what was heard to first_stage.wav.
"""
import math
import os
import struct
import sys
import tempfile
import wave

import quarrow


def write_tile(path, size, colour):
    """An 8-bit BMP of size x size in `colour` (entry 1) with a light frame (entry 2), in a
    table of its own: the stage makes one table for all its pictures."""
    table = [(0, 0, 0), colour, (240, 240, 240), (20, 30, 60)] + [(0, 0, 0)] * 252
    stride = (size + 3) & ~3
    offset = 14 + 40 + 256 * 4
    rows = b"".join(bytes(2 if x < 3 or y < 3 or x >= size - 3 or y >= size - 3 else 1 for x in range(size))
                    + bytes(stride - size) for y in range(size))
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset))
        f.write(struct.pack("<IiiHHIIiiII", 40, size, size, 1, 8, 0, len(rows), 0, 0, 256, 0))
        f.write(b"".join(bytes((b, g, r, 0)) for r, g, b in table) + rows)


def write_chime(path):
    """A quarter second of a fading 880 Hz chime, 16-bit mono at 22050 Hz."""
    rate = 22050
    samples = [int(9000 * (1 - i / (rate / 4)) ** 2 * math.sin(2 * math.pi * 880 * i / rate)) for i in range(rate // 4)]
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(rate)
        f.writeframes(struct.pack(f"<{len(samples)}h", *samples))


def main():
    headless = True if "--headless" in sys.argv else None  # None: a window when there is a display
    folder = tempfile.mkdtemp()
    red, blue, chime = (os.path.join(folder, n) for n in ("red.bmp", "blue.bmp", "chime.wav"))
    write_tile(red, 64, (200, 40, 40))
    write_tile(blue, 64, (40, 60, 200))
    write_chime(chime)

    with quarrow.Stage(480, 240, headless=headless, title="a first stage") as stage:
        glider = quarrow.Sprite(red, x=20, y=88)
        glider.add_sound(quarrow.Sound(chime))
        stage.add(glider)
        stage.background = (20, 30, 60)

        # The glider works out where it is from the clock: 160 pixels a second, side to side.
        left, right, start, turns = 20, 480 - 20 - 64, stage.time, [-1]

        def glide(s):
            travelled = (s.time - start) * 160 // 1000
            lap, along = divmod(travelled, right - left)
            if lap != turns[0]:
                turns[0] = lap
                glider.play_sound(0)
            glider.move(left + along if lap % 2 == 0 else right - along, 88)

        stage.on_frame = glide
        stage.step(3000)
        stage.on_frame = None

        # Then the red tile changes into the blue one, left to right, in a second.
        ended = []
        target = quarrow.Sprite(blue, x=glider.x, y=glider.y)
        quarrow.Transition(glider, target, "wipe:right", 1000, on_done=ended.append)
        stage.run(until=lambda s: bool(ended) or s.closed)

        if stage.headless:
            stage.save_png("first_stage.png")
            samples, rate = stage.sound()
            with wave.open("first_stage.wav", "wb") as f:
                f.setnchannels(samples.shape[1])
                f.setsampwidth(2)
                f.setframerate(rate)
                f.writeframes(samples.tobytes())
            print(f"first_stage: first_stage.png and first_stage.wav ({len(samples) / rate:.1f} s heard)")
        else:
            stage.run()  # until the window is closed


if __name__ == "__main__":
    main()
