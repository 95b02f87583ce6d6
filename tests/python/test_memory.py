# Pictures and sounds from memory and from files read by what they hold: a numpy array, a PIL
# image, bytes and file objects show and sound like the same picture or sound from a file
# (made by ImageMagick, Pillow or sox), palette data exactly; refusals are the exceptions Python
# programs expect, in the module's words.
import io

import numpy as np
import pytest
from PIL import Image

import quarrow
from conftest import make


def shown(source, **kwargs):
    """What a stage shows of a sprite made from `source` at (8, 6), and the stage's colours."""
    with quarrow.Stage(64, 48, headless=True) as stage:
        stage.background = (10, 20, 30)
        sprite = source(**kwargs) if callable(source) else quarrow.Sprite(source, x=8, y=6, **kwargs)
        stage.add(sprite)
        stage.step(20)
        return stage.snapshot()


@pytest.fixture
def swatch(tmp_path):
    """A 20 x 12 palette PNG of four colour bands, made by ImageMagick, with Pillow's decode of
    it: (path, indices, palette)."""
    path = tmp_path / "swatch.png"
    make("convert", "-size", "5x12", "xc:#c01020", "xc:#20c040", "xc:#3050e0", "xc:#f0f0a0", "+append", "-type", "Palette",
         f"PNG8:{path}")
    with Image.open(path) as image:
        assert image.mode == "P"
        indices = np.array(image)
        palette = np.array(image.getpalette()[:3 * (indices.max() + 1)]).reshape(-1, 3)
    return path, indices, palette


SOURCES = {
    "path": lambda path: path,
    "str": lambda path: str(path),
    "bytes": lambda path: path.read_bytes(),
    "bytearray": lambda path: bytearray(path.read_bytes()),
    "memoryview": lambda path: memoryview(path.read_bytes()),
    "BytesIO": lambda path: io.BytesIO(path.read_bytes()),
    "open file": lambda path: open(path, "rb"),
    "PIL image": lambda path: Image.open(path),
}


@pytest.mark.parametrize("kind", SOURCES)
def test_a_picture_from_any_source_shows_as_from_its_file(swatch, kind):
    path, indices, palette = swatch
    shot = shown(SOURCES[kind](path))
    assert (shot == shown(path)).all(), f"{kind} shows otherwise than the file"
    # Palette data exactly: each pixel is its index's colour.
    assert (shot[6:18, 8:28] == palette[indices]).all()


def test_indices_with_a_palette_show_exactly(swatch):
    path, indices, palette = swatch
    shot = shown(lambda: quarrow.Sprite.from_array(indices, palette, x=8, y=6))
    assert (shot == shown(path)).all()
    assert (shot[6:18, 8:28] == palette[indices]).all()


def test_indices_without_a_palette_show_the_default_colours():
    indices = np.arange(32, dtype=np.uint8).reshape(4, 8)
    shot = shown(lambda: quarrow.Sprite.from_array(indices, x=8, y=6))
    defaults = quarrow._quarrow._default_colors()
    assert (shot[6:10, 8:16] == defaults[indices]).all()


def test_a_transparent_index_shows_what_is_below(swatch):
    _, indices, palette = swatch
    shot = shown(lambda: quarrow.Sprite.from_array(indices, palette, transparent=int(indices[0, 0]), x=8, y=6))
    assert (shot[6:18, 8:13] == [10, 20, 30]).all(), "the first band shows the background"
    assert (shot[6:18, 13:28] == palette[indices[:, 5:]]).all()


def test_rgb_and_rgba_arrays_show_as_the_png_files_pillow_writes(tmp_path):
    rng = np.random.default_rng(7)
    rgb = rng.integers(0, 256, (16, 24, 3), dtype=np.uint8)
    rgb[:, :12] = [200, 40, 40]
    Image.fromarray(rgb).save(tmp_path / "rgb.png")
    assert (shown(lambda: quarrow.Sprite.from_array(rgb, x=8, y=6)) == shown(tmp_path / "rgb.png")).all()
    rgba = np.dstack([rgb, np.full((16, 24), 255, np.uint8)])
    rgba[:8, :, 3] = 0
    Image.fromarray(rgba).save(tmp_path / "rgba.png")
    shot = shown(lambda: quarrow.Sprite.from_array(rgba, x=8, y=6))
    assert (shot == shown(tmp_path / "rgba.png")).all()
    assert (shot[6:14, 8:32] == [10, 20, 30]).all(), "clear pixels show the background"
    assert (shot[14:22, 8:20] == [200, 40, 40]).all()


def test_a_file_is_read_by_what_it_holds_not_its_name(tmp_path, swatch, tone):
    path, indices, palette = swatch
    misnamed = tmp_path / "swatch.bmp"
    misnamed.write_bytes(path.read_bytes())
    assert (shown(misnamed) == shown(path)).all()
    sound = tmp_path / "tone.aiff"
    sound.write_bytes(tone("t.wav", 440, 0.1).read_bytes())
    assert quarrow.Sound(sound).rate == 22050


@pytest.mark.parametrize("make_it,error,words", [
    (lambda d: quarrow.Sprite(d / "missing.png"), FileNotFoundError, "missing.png"),
    (lambda d: quarrow.Sound(d / "missing.wav"), FileNotFoundError, "missing.wav"),
    (lambda d: quarrow.Sprite(d), IsADirectoryError, "is a directory"),
    (lambda d: quarrow.Sound(d), IsADirectoryError, "is a directory"),
    (lambda d: quarrow.Sound(d / "text.wav"), quarrow.Error, "not a sound it knows"),
    (lambda d: quarrow.Sprite(d / "text.wav"), quarrow.Error, "not a picture it knows"),
    (lambda d: quarrow.Sprite(d / "tone.wav"), quarrow.Error, "WAV data, which is no picture"),
    (lambda d: quarrow.Sprite(b""), quarrow.Error, "empty"),
    (lambda d: quarrow.Sprite(io.StringIO("GIF89a")), TypeError, "binary mode"),
    (lambda d: quarrow.Sprite(12), TypeError, "not int"),
    (lambda d: quarrow.Sprite(np.zeros((4, 4, 2), np.uint8)), ValueError, "shape (4, 4, 2)"),
    (lambda d: quarrow.Sprite(np.zeros((4, 4))), TypeError, "whole numbers"),
    (lambda d: quarrow.Sprite.from_array(np.full((2, 2), 9), [[0, 0, 0]]), ValueError, "beyond the palette"),
    (lambda d: quarrow.Sound.from_array(np.zeros((10, 3), np.int16), 22050), ValueError, "channels"),
    (lambda d: quarrow.Sound.from_array(np.zeros(10, np.int16), 5), ValueError, "rate"),
])
def test_what_cannot_be_read_is_refused_as_python_expects(tmp_path, tone, make_it, error, words):
    (tmp_path / "text.wav").write_text("this is no sound at all, but a line of text\n")
    tone("tone.wav", 440, 0.1)
    with pytest.raises(error) as caught:
        make_it(tmp_path)
    text = str(caught.value)
    assert words in text, text
    assert "array(" not in text and "object at 0x" not in text, text
    if isinstance(caught.value, OSError):
        assert isinstance(caught.value, quarrow.Error) and caught.value.errno and caught.value.filename


def heard(make_sound, seconds, loops=None):
    with quarrow.Stage(32, 32, headless=True) as stage:
        sound = make_sound()
        done = []
        sound.on_done = done.append
        sound.play() if loops is None else sound.play(loops=loops)
        stage.step(int(seconds * 1000))
        samples, rate = stage.sound()
        return samples.mean(axis=1), rate, len(done)


@pytest.mark.parametrize("kind", ["array", "bytes", "BytesIO"])
def test_a_sound_from_memory_is_heard_as_the_same_file(tone, kind):
    path = tone("tone.wav", 660, 0.3)
    samples, rate = quarrow.read_wav(path)
    sources = {"array": lambda: quarrow.Sound.from_array(samples[:, 0], rate),
               "bytes": lambda: quarrow.Sound(path.read_bytes()),
               "BytesIO": lambda: quarrow.Sound(io.BytesIO(path.read_bytes()))}
    theirs, their_rate, _ = heard(lambda: quarrow.Sound(path), 0.5)
    ours, our_rate, done = heard(sources[kind], 0.5)
    assert our_rate == their_rate and done == 1
    assert len(ours) == len(theirs) and np.array_equal(ours, theirs), f"{kind} sounds otherwise than the file"
    assert np.abs(ours).max() > 5000


def loud_seconds(mono, rate):
    loud = np.flatnonzero(np.abs(mono) > 1000)
    return (loud[-1] - loud[0]) / rate if len(loud) else 0.0


@pytest.mark.parametrize("loops,passes", [(None, 1), (0, 1), (1, 2), (3, 4)])
def test_loops_count_as_pygame_counts_them(tone, loops, passes):
    path = tone("tone.wav", 440, 0.25)
    mono, rate, done = heard(lambda: quarrow.Sound(path), 1.5, loops)
    assert abs(loud_seconds(mono, rate) - 0.25 * passes) < 0.03, f"loops={loops}: heard {loud_seconds(mono, rate):.2f} s"
    assert done == 1


def test_loops_minus_one_plays_until_stopped(tone, stage):
    sound = quarrow.Sound(tone("tone.wav", 440, 0.25))
    sound.play(loops=-1)
    stage.step(2000)
    assert sound.playing
    sound.stop()
    stage.step(100)
    mono, rate = stage.sound()
    mono = mono.mean(axis=1)
    assert loud_seconds(mono, rate) > 1.8, "it played on through eight passes"
    with pytest.raises(ValueError, match="loops"):
        sound.play(loops=-2)
