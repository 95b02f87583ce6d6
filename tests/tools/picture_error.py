#!/usr/bin/python3
"""Mean error (of 255, per channel) between a shown picture and what it should show.

picture_error.py SHOWN EXPECTED [--at X,Y] [--blur] [--pillow]
  --at X,Y   EXPECTED lies at X,Y in SHOWN: that part of SHOWN is compared
  --blur     both are blurred with a 5 x 5 box first (what the eye sees of dithering)
  --pillow   SHOWN is ignored: EXPECTED reduced by Pillow's median cut to 256 colours with
             Floyd-Steinberg dithering is measured instead, as the peer's figure
Transparent pixels of EXPECTED (alpha below one half) are left out.
"""
import sys

import numpy
from PIL import Image


def box_blur(a):
    # 5 x 5 mean, edges repeated.
    p = numpy.pad(a, ((2, 2), (2, 2), (0, 0)), mode="edge")
    s = numpy.zeros_like(a)
    h, w = a.shape[:2]
    for dy in range(5):
        for dx in range(5):
            s += p[dy:dy + h, dx:dx + w]
    return s / 25.0


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    opts = [a for a in argv if a.startswith("--")]
    at = (0, 0)
    for i, a in enumerate(argv):
        if a == "--at":
            at = tuple(int(v) for v in argv[i + 1].split(","))
            args.remove(argv[i + 1])
    expected_image = Image.open(args[1])
    expected_rgba = numpy.asarray(expected_image.convert("RGBA"), dtype=numpy.float64)
    expected = expected_rgba[:, :, :3]
    mask = expected_rgba[:, :, 3] >= 128
    h, w = expected.shape[:2]
    if "--pillow" in opts:
        reduced = expected_image.convert("RGB").quantize(256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.FLOYDSTEINBERG)
        shown = numpy.asarray(reduced.convert("RGB"), dtype=numpy.float64)
    else:
        full = numpy.asarray(Image.open(args[0]).convert("RGB"), dtype=numpy.float64)
        shown = full[at[1]:at[1] + h, at[0]:at[0] + w]
        if shown.shape[:2] != (h, w):
            print("the shown picture does not hold the expected one at", at, file=sys.stderr)
            return 2
    if "--blur" in opts:
        shown, expected = box_blur(shown), box_blur(expected)
    print("%.3f" % numpy.abs(shown - expected)[mask].mean())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
