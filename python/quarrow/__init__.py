"""Quarrow from Python: a stage (window and director), picture sprites, solids, groups,
sprite scripts, transitions and sounds, stepped by a real or a virtual clock.

The guide is docs/python.md. Every failure of a call raises quarrow.Error (its text and code are
the library's report); reports made while a scene plays go to set_report_handler's handler, by
default Python warnings (quarrow.ReportWarning).
"""

import wave as _wave

import numpy as _numpy

from . import _memory

from ._quarrow import (  # noqa: F401
    BUTTON_LEFT,
    BUTTON_MIDDLE,
    BUTTON_RIGHT,
    DirectoryError,
    Error,
    FileError,
    Group,
    NotFoundError,
    Recording,
    Renderer,
    ReportWarning,
    Solid,
    Sound,
    Sprite,
    SpriteBatch,
    Text,
    key_names,
    picture_formats,
    set_report_handler,
    sound_formats,
    transition_paths,
    transition_types,
)
from ._quarrow import __version__  # noqa: F401
from ._rect import Rect  # noqa: F401
from ._quarrow import Stage as _Stage
from ._quarrow import Transition as _Transition

__all__ = [
    "BUTTON_LEFT", "BUTTON_MIDDLE", "BUTTON_RIGHT", "DirectoryError", "Error", "FileError", "Group", "NotFoundError",
    "Recording", "Rect", "Renderer", "ReportWarning", "Solid", "Sound", "Sprite", "SpriteBatch", "Stage", "Text", "Transition", "key_names",
    "picture_formats", "read_wav", "set_report_handler", "sound_formats", "transition_paths", "transition_types",
]


def read_wav(path):
    """A 16-bit WAV file as (samples, rate): samples is frames x channels of int16."""
    with _wave.open(str(path), "rb") as f:
        if f.getsampwidth() != 2:
            raise Error(f"{path}: not 16-bit")
        data = _numpy.frombuffer(f.readframes(f.getnframes()), dtype="<i2")
        return data.reshape(-1, f.getnchannels()).copy(), f.getframerate()


def _sprite_from_array(cls, array, palette=None, *, transparent=None, x=0, y=0, z=1, script=None, script_file=None):
    """A picture sprite from memory: `array` is height x width palette indices (`palette`: rows of
    (r, g, b), None: the library's default colours; `transparent`: the index that shows
    through), or height x width x 3 RGB or x 4 RGBA bytes (alpha below 128 shows through; for
    RGB, `transparent` may name a colour). It shows as the same picture from a PNG file would:
    palette data exactly."""
    return cls(_memory.png_of_array(array, palette, transparent), x=x, y=y, z=z, script=script, script_file=script_file)


def _sound_from_array(cls, samples, rate, *, on_done=None):
    """A sound from memory: `samples` are frames (mono) or frames x 1 or 2 channels, int16 (or
    uint8/int8 for 8-bit sound, or floats from -1.0 to 1.0), `rate` samples a second. It plays
    as the same samples in a WAV file would."""
    return cls(_memory.wav_of_array(samples, rate), on_done=on_done)


Sprite.from_array = classmethod(_sprite_from_array)
Sound.from_array = classmethod(_sound_from_array)


class Stage(_Stage):
    __doc__ = _Stage.__doc__

    def sound(self):
        """Finishes the capture and returns what was heard as (samples, rate): frames x channels
        of int16, from the stage's start (or the sound() before) on, so that sample n was heard
        n / rate seconds after it. The capture goes on in a new file whenever the sound device
        reopens in another format, each file beginning where the one before ends; they are
        joined here, each brought to the highest rate among them by linear interpolation (and
        mono ones to both channels), between the silence before the first sound and the silence
        after the last. None when the sound went to the device."""
        files = self.finish_sound()
        if files is None:
            return None
        parts = [read_wav(name) for name in files]
        if not parts:
            return _numpy.zeros((0, 2), dtype=_numpy.int16), 0
        rate = max(r for _, r in parts)
        width = max(p.shape[1] for p, _ in parts)
        joined = []
        for samples, r in parts:
            if samples.shape[1] != width:
                samples = _numpy.repeat(samples, width // samples.shape[1], axis=1)
            if r != rate and len(samples):
                frames = int(round(len(samples) * rate / r))
                at = _numpy.arange(frames) * (r / rate)
                samples = _numpy.stack([_numpy.interp(at, _numpy.arange(len(samples)), samples[:, c])
                                        for c in range(width)], axis=1).round().astype(_numpy.int16)
            joined.append(samples)
        heard = _numpy.concatenate([_numpy.zeros((self.sound_lead * rate // 1000, width), dtype=_numpy.int16)] + joined)
        rest = self.sound_length * rate // 1000 - len(heard)
        if rest > 0:
            heard = _numpy.concatenate([heard, _numpy.zeros((rest, width), dtype=_numpy.int16)])
        return heard, rate


class Transition(_Transition):
    __doc__ = _Transition.__doc__

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self._adopt()
