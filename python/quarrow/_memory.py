"""Pictures and sounds held in memory, written as the files the module reads: a PNG file for
an array of pixels or a PIL image, a WAV file for an array of samples."""

import importlib
import io
import struct
import wave
import zlib

import numpy


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def _levels(array, what):
    """array as uint8, refusing what is no whole number from 0 to 255."""
    array = numpy.asarray(array)
    if array.dtype == bool or not numpy.issubdtype(array.dtype, numpy.integer):
        raise TypeError(f"{what} are whole numbers from 0 to 255, not {array.dtype}")
    if array.size and (array.min() < 0 or array.max() > 255):
        raise ValueError(f"{what} are 0 to 255 (found {array.min()} to {array.max()})")
    return array.astype(numpy.uint8)


def png_of_array(array, palette=None, transparent=None):
    """A PNG file of `array`: height x width palette indices (with `palette`, rows of (r, g, b);
    None: the library's default colours), height x width x 3 RGB or x 4 RGBA bytes.
    `transparent`: the index (or RGB colour) that shows through."""
    array = numpy.asarray(array)
    if array.ndim == 2:
        kind, pixels = 3, _levels(array, "indices")
        if palette is None:
            palette = importlib.import_module("quarrow._quarrow")._default_colors()
        palette = _levels(palette, "palette colours")
        if palette.ndim != 2 or palette.shape[1] != 3 or not 1 <= len(palette) <= 256:
            raise ValueError("palette is 1 to 256 rows of (r, g, b)")
        if pixels.size and pixels.max() >= len(palette):
            raise ValueError(f"index {pixels.max()} is beyond the palette's {len(palette)} colours")
    elif array.ndim == 3 and array.shape[2] in (3, 4):
        kind, pixels = (2 if array.shape[2] == 3 else 6), _levels(array, "colour values")
        if palette is not None:
            raise ValueError("a palette goes with an array of indices, not of colours")
    else:
        raise ValueError(f"a picture is height x width indices, or height x width x 3 (RGB) or x 4 (RGBA), not shape {array.shape}")
    height, width = pixels.shape[:2]
    if not (1 <= width <= 32767 and 1 <= height <= 32767):
        raise ValueError(f"a picture is 1 to 32767 pixels wide and high, not {width} x {height}")
    rows = pixels.reshape(height, -1)
    raw = numpy.hstack([numpy.zeros((height, 1), numpy.uint8), rows]).tobytes()
    out = [b"\x89PNG\r\n\x1a\n", _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, kind, 0, 0, 0))]
    if kind == 3:
        out.append(_chunk(b"PLTE", palette.tobytes()))
        if transparent is not None:
            index = int(transparent)
            if not 0 <= index < len(palette):
                raise ValueError(f"transparent is an index of the palette, 0 to {len(palette) - 1}")
            out.append(_chunk(b"tRNS", b"\xff" * index + b"\x00"))
    elif transparent is not None:
        if kind == 6:
            raise ValueError("an RGBA picture says its transparency in its alpha")
        r, g, b = (int(v) for v in transparent)
        out.append(_chunk(b"tRNS", struct.pack(">HHH", r, g, b)))
    out += [_chunk(b"IDAT", zlib.compress(raw, 6)), _chunk(b"IEND", b"")]
    return b"".join(out)


def png_of_image(image):
    """A PIL image as PNG bytes (palette images keep their palette and transparency)."""
    if image.mode not in ("1", "L", "P", "RGB", "RGBA", "LA", "PA"):
        image = image.convert("RGBA" if "A" in image.mode else "RGB")
    buffer = io.BytesIO()
    image.save(buffer, "PNG")
    return buffer.getvalue()


def wav_of_array(samples, rate):
    """A WAV file of `samples`: frames (mono) or frames x channels (1 or 2) of int16, of uint8
    or int8 (written as 8-bit), or of floats from -1.0 to 1.0 (written as 16-bit)."""
    samples = numpy.asarray(samples)
    rate = int(rate)
    if not 1000 <= rate <= 192000:
        raise ValueError(f"rate is 1000 to 192000 samples a second, not {rate}")
    if samples.ndim == 1:
        samples = samples[:, None]
    if samples.ndim != 2 or samples.shape[1] not in (1, 2):
        raise ValueError(f"samples are frames, or frames x 1 or 2 channels, not shape {samples.shape}")
    if samples.dtype == numpy.uint8:
        width, data = 1, samples
    elif samples.dtype == numpy.int8:
        width, data = 1, (samples.astype(numpy.int16) + 128).astype(numpy.uint8)
    elif numpy.issubdtype(samples.dtype, numpy.floating):
        width, data = 2, (numpy.clip(samples, -1.0, 1.0) * 32767).round().astype("<i2")
    elif numpy.issubdtype(samples.dtype, numpy.integer) and samples.dtype != bool:
        if samples.size and (samples.min() < -32768 or samples.max() > 32767):
            raise ValueError("16-bit samples are -32768 to 32767")
        width, data = 2, samples.astype("<i2")
    else:
        raise TypeError(f"samples are integers or floats, not {samples.dtype}")
    buffer = io.BytesIO()
    with wave.open(buffer, "wb") as out:
        out.setnchannels(samples.shape[1])
        out.setsampwidth(width)
        out.setframerate(rate)
        out.writeframes(numpy.ascontiguousarray(data).tobytes())
    return buffer.getvalue()
