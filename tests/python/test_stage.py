# The stage headless on the virtual clock: pictures where the clock puts them, scripts,
# transitions, sound, errors and callbacks.
import numpy as np
import pytest

import quarrow
from conftest import make


def region(shot, x, y, w, h):
    return shot[y:y + h, x:x + w].reshape(-1, 3)


def test_a_picture_sprite_is_drawn_where_the_clock_puts_it(stage, picture, reports):
    # The tutorial's glider: moved by Python from the clock, 100 pixels a second.
    glider = quarrow.Sprite(picture("red.bmp", "#ff0000"), x=10, y=40)
    stage.add(glider)
    stage.set_colors([[0, 0, 0]] + [[255, 0, 0]] * 255)
    stage.background = (0, 0, 0)
    start = stage.time
    stage.on_frame = lambda s: glider.move(10 + (s.time - start) * 100 // 1000, 40)
    stage.step(500)
    assert stage.time - start == 500
    shot = stage.snapshot()
    assert glider.position == (60, 40)
    assert (region(shot, 60, 40, 16, 16) == [255, 0, 0]).all()
    assert (region(shot, 10, 40, 16, 16) == [0, 0, 0]).all()  # where it was is background again
    assert (shot[39, 60] == [0, 0, 0]).all() and (shot[40, 59] == [0, 0, 0]).all()
    assert reports == []


def test_a_script_moves_a_sprite(stage, picture):
    sprite = quarrow.Sprite(picture("red.bmp", "#ff0000"), x=0, y=0, script=":1\nMOVEX 2\nDELAY 40\nLOOP 1\n")
    stage.add(sprite)
    stage.step(400)
    # The first slice runs as the sprite is first cycled, then one every 40 ms.
    assert sprite.x in (20, 22)
    indices, palette = stage.snapshot_indices()
    assert indices.shape == (120, 160) and palette.shape == (256, 3)
    assert (palette[indices[5, sprite.x + 4]] == [255, 0, 0]).all()
    assert not (palette[indices[5, 0]] == [255, 0, 0]).all()


def test_a_script_error_raises_with_the_compilers_text(picture):
    with pytest.raises(quarrow.Error) as caught:
        quarrow.Sprite(picture("red.bmp", "#ff0000"), script=":1\nMOVEX 2\nGOTO 7\n")
    assert caught.value.code is not None and caught.value.text


@pytest.mark.parametrize("kind", ["wipe:right", "cut", "blind:down", "explode:right"])
def test_red_changes_to_blue_and_the_done_callback_comes_once(stage, picture, kind):
    red = quarrow.Sprite(picture("red.bmp", "#ff0000", (64, 48)), x=40, y=30)
    blue = quarrow.Sprite(picture("blue.bmp", "#0000ff", (64, 48)), x=40, y=30)
    stage.add(red)
    stage.step(20)
    assert (region(stage.snapshot(), 40, 30, 64, 48) == [255, 0, 0]).all()
    done = []
    shots = []
    change = quarrow.Transition(red, blue, kind, 600, on_done=done.append)
    del red, blue  # the stage and the transition hold them
    stage.on_frame = lambda s: shots.append(region(s.snapshot(), 40, 30, 64, 48).copy())
    start = stage.time
    stage.run(until=lambda s: bool(done) or s.time - start > 3000)
    assert 550 <= stage.time - start <= 700
    stage.step(100)
    assert done == [change]
    assert (shots[0] == [255, 0, 0]).all(), "the first frame shows the from-picture"
    assert (shots[-1] == [0, 0, 255]).all(), "the last frame shows the to-picture"
    assert not change.running and not change.on_stage
    assert [r.rect for r in stage.renderers] == [(40, 30, 64, 48)]


def test_transition_names_are_checked():
    assert "weavewave" in quarrow.transition_types() and "left" in quarrow.transition_paths()
    with pytest.raises(ValueError, match="swirl"):
        quarrow.Transition(None, None, "swirl", 100)
    with pytest.raises(ValueError, match="sideways"):
        quarrow.Transition(None, None, "wipe:sideways", 100)


def loudness(samples, rate, start, end):
    part = samples[int(start * rate):int(end * rate)].astype(float)
    return np.sqrt((part ** 2).mean()) if len(part) else 0.0


def peak_frequency(samples, rate):
    spectrum = np.abs(np.fft.rfft(samples))
    return np.argmax(spectrum) * rate / len(samples)


def test_a_wav_and_a_midi_file_are_heard_in_the_captured_sound(stage, tone, music, reports):
    sound = quarrow.Sound(tone("tone.wav", 440, 0.5))
    ended = []
    sound.on_done = ended.append
    sound.play()  # raises when it cannot play
    stage.step(1500)
    tune = quarrow.Sound(music)  # an A an octave higher, 880 Hz, for a second
    assert tune.is_music
    tune.play()
    stage.step(2000)
    samples, rate = stage.sound()
    assert ended == [sound]
    assert rate >= 22050
    mono = samples.mean(axis=1)
    assert loudness(mono, rate, 0.05, 0.45) > 1000
    assert abs(peak_frequency(mono[int(0.05 * rate):int(0.45 * rate)], rate) - 440) < 10
    # The music comes in another format, so in another capture file; the silence between the
    # two is kept: the note starts 1.5 s in, as late after its play() as fluidsynth's own
    # rendering of the file starts it.
    after = mono[int(0.55 * rate):]
    loud = np.flatnonzero(np.abs(after) > 100)
    assert len(loud) > 0.2 * rate
    note = after[loud[0]:loud[0] + int(0.4 * rate)]
    peer = music.with_name("peer.wav")
    make("fluidsynth", "-ni", "-g", "1", "-r", str(rate), "-F", peer, "/usr/share/sounds/sf2/TimGM6mb.sf2", music)
    theirs, _ = quarrow.read_wav(peer)
    theirs = theirs.mean(axis=1)
    start = np.flatnonzero(np.abs(theirs) > 100)[0]
    assert abs((0.55 * rate + loud[0]) / rate - (1.5 + start / rate)) < 0.03
    assert abs(len(mono) / rate - 3.5) < 0.1, "the capture lasts the run, the tune's release at most"
    # The same note as fluidsynth's, heard as long (down to 2 % of each one's own peak: its gain
    # is not ours).
    assert abs(peak_frequency(note, rate) - peak_frequency(theirs[start:start + len(note)], rate)) < 10

    def span(x):
        heard = np.flatnonzero(np.abs(x) > 0.02 * np.abs(x).max())
        return (heard[-1] - heard[0]) / rate
    assert 1.0 < span(after) and abs(span(after) - span(theirs)) < 0.05
    assert not [r for r in reports if r.error]


@pytest.mark.parametrize("make", [
    lambda d: quarrow.Sprite(d / "missing.bmp"),
    lambda d: quarrow.Sprite(d / "broken.gif"),
    lambda d: quarrow.Sound(d / "missing.wav"),
    lambda d: quarrow.Sound(d / "broken.wav"),
    lambda d: quarrow.Sprite(script_file=d / "missing.txt"),
])
def test_a_file_that_cannot_be_read_raises_error_with_its_name(tmp_path, make):
    (tmp_path / "broken.gif").write_bytes(b"GIF89a\x10\x00")
    (tmp_path / "broken.wav").write_bytes(b"RIFF\x04\x00\x00\x00WAVE")
    with pytest.raises(quarrow.Error) as caught:
        make(tmp_path)
    assert str(tmp_path) in caught.value.text or "broken" in caught.value.text or "missing" in caught.value.text
    assert str(caught.value) == caught.value.text


def test_an_exception_in_a_callback_stops_the_run(stage, picture):
    sprite = quarrow.Sprite(picture("red.bmp", "#ff0000"), x=0, y=0)
    wall = quarrow.Solid(0, 0, 40, 40, (0, 0, 255), z=2)
    wall.hit_id = 1
    sprite.hit_mask = 1
    stage.add(sprite)
    stage.add(wall)
    hits = []

    def hit(me, other):
        hits.append(other)
        raise KeyError("stop")

    sprite.on_hit = hit
    with pytest.raises(KeyError):
        stage.run(frames=10)
    assert hits == [wall]
    assert stage.frames == 1


def test_offscreen_run_needs_an_end(stage):
    with pytest.raises(ValueError):
        stage.run()
    assert stage.run(frames=3) == 3


# What ImageMagick writes of the picture table's kinds.
MADE_BY_CONVERT = {"BMP": "BMP3", "DIB": "BMP3", "PCX": "PCX", "DCX": "DCX", "GIF": "GIF", "JPG": "JPG", "JPEG": "JPG",
                   "JPE": "JPG", "PNG": "PNG"}


def test_pictures_of_every_kind_convert_writes_show(stage, tmp_path):
    import shutil
    import subprocess
    if not shutil.which("convert"):
        pytest.fail("convert is not installed: ./run deps installs it")
    kinds = [k for k in quarrow.picture_formats() if k in MADE_BY_CONVERT]
    assert {"BMP", "PCX", "GIF", "JPG"} <= set(kinds)
    for x, kind in enumerate(kinds):
        path = tmp_path / f"p.{kind.lower()}"
        subprocess.run(["convert", "-size", "8x8", "xc:#00ff00", f"{MADE_BY_CONVERT[kind]}:{path}"], check=True)
        sprite = quarrow.Sprite(path, x=x * 10, y=10)
        assert sprite.size == (8, 8), kind
        stage.add(sprite)
        stage.step(20)
        green = stage.snapshot()[12, x * 10 + 3]
        assert green[1] > 200 and green[0] < 60 and green[2] < 60, kind


def test_the_silence_before_the_first_sound_is_kept(stage, tone):
    stage.step(300)
    quarrow.Sound(tone("tone.wav", 440, 0.2)).play()
    stage.step(500)
    samples, rate = stage.sound()
    mono = np.abs(samples.mean(axis=1))
    assert stage.sound_lead == 0  # the file holds the silence itself
    assert abs(np.flatnonzero(mono > 1000)[0] / rate - 0.3) < 0.005
    assert abs(len(mono) / rate - 0.8) < 0.02
    # The next capture starts at the sound() before it, and its file is its whole timeline.
    stage.step(100)
    quarrow.Sound(tone("tone.wav", 440, 0.2)).play()
    stage.step(300)
    files = stage.finish_sound()
    samples, rate = quarrow.read_wav(files[0])
    assert abs(np.flatnonzero(np.abs(samples.mean(axis=1)) > 1000)[0] / rate - 0.1) < 0.005
    assert abs(len(samples) / rate - 0.4) < 0.002


def test_a_batch_moves_every_sprite_in_one_call(stage, picture):
    sprites = [quarrow.Sprite(picture("red.bmp", "#ff0000", (8, 8))) for _ in range(3)]
    for sprite in sprites:
        stage.add(sprite)
    stage.set_colors([[0, 0, 0]] + [[255, 0, 0]] * 255)
    stage.background = (0, 0, 0)
    batch = quarrow.SpriteBatch(sprites)
    del sprites
    assert len(batch) == 3
    places = np.array([[10, 20], [50, 60], [100, 30]], dtype=np.int64)
    batch.move(places)
    stage.frame()
    assert (batch.positions == places).all()
    shot = stage.snapshot()
    for x, y in places:
        assert (region(shot, x, y, 8, 8) == [255, 0, 0]).all()
    assert (shot[0:8, 0:8] == [0, 0, 0]).all(), "where they were is background again"
    batch.move([(1, 2), (3, 4), (5, 6)])
    assert batch.positions.tolist() == [[1, 2], [3, 4], [5, 6]]
    with pytest.raises(ValueError):
        batch.move(places[:2])
    with pytest.raises(TypeError):
        quarrow.SpriteBatch([quarrow.Solid(0, 0, 4, 4)])
    stage.close()
    batch.move(places)  # still held by the batch after the stage let go of them
    assert batch.sprites[2].position == (100, 30)


def bmp_table(path):
    """The colour table of an 8-bit BMP file: (r, g, b) rows."""
    data = path.read_bytes()
    header = int.from_bytes(data[14:18], "little")
    used = int.from_bytes(data[46:50], "little") or 256
    start = 14 + header
    return [tuple(data[start + 4 * i + 2:start + 4 * i - 1 if i else None:-1][:3]) for i in range(used)]


@pytest.mark.parametrize("auto", [True, False])
def test_pictures_of_different_tables_show_in_their_own_colours(picture, auto):
    files = [picture(f"{name}.bmp", color, own_table=True) for name, color in
             [("red", "#ff0000"), ("blue", "#0000ff"), ("gold", "#e0c040")]]
    assert len({tuple(bmp_table(f)) for f in files}) == 3, "the tables differ"
    with quarrow.Stage(160, 120, headless=True, auto_colors=auto) as stage:
        sprites = [quarrow.Sprite(f, x=10 + 40 * i, y=10) for i, f in enumerate(files)]
        if not auto:
            assert stage.share_colors(sprites) >= 3  # before they are added, as the library asks
        for sprite in sprites:
            stage.add(sprite)
        stage.step(20)
        shot = stage.snapshot()
        for i, want in enumerate([(255, 0, 0), (0, 0, 255), (0xe0, 0xc0, 0x40)]):
            assert (region(shot, 10 + 40 * i, 10, 16, 16) == want).all(), want
        if auto:  # a background colour none of them has joins the table
            stage.background = (20, 130, 60)
            stage.step(20)
            assert (stage.snapshot()[100, 100] == [20, 130, 60]).all()
            assert (region(stage.snapshot(), 50, 10, 16, 16) == [0, 0, 255]).all()


def test_a_transition_between_pictures_of_different_tables(stage, picture):
    red = quarrow.Sprite(picture("red.bmp", "#ff0000", (64, 48), own_table=True), x=40, y=30)
    blue = quarrow.Sprite(picture("blue.bmp", "#0000ff", (64, 48), own_table=True), x=40, y=30)
    stage.add(red)
    stage.step(20)
    done, shots = [], []
    quarrow.Transition(red, blue, "wipe:right", 400, on_done=done.append)
    stage.on_frame = lambda s: shots.append(region(s.snapshot(), 40, 30, 64, 48).copy())
    stage.run(until=lambda s: bool(done) or s.frames > 200)
    stage.step(40)
    assert done
    assert (shots[0] == [255, 0, 0]).all(), "the first frame shows the from-picture"
    mid = shots[len(shots) // 2]
    assert ((mid == [255, 0, 0]).all(axis=1).any() and (mid == [0, 0, 255]).all(axis=1).any()), "both in between"
    assert (region(stage.snapshot(), 40, 30, 64, 48) == [0, 0, 255]).all()
    # The from-picture gone, the stage's table is the to-picture's alone again.
    assert [0, 0, 255] in stage.colors.tolist() and [255, 0, 0] not in stage.colors.tolist()


def test_pictures_of_one_table_keep_it_as_it_is(tmp_path):
    # Pillow's 8-bit BMPs of one full table that holds black and white: the stage takes the
    # table as it is, so each picture shows its own indices (drawn untranslated).
    from PIL import Image
    table = [(i, 255 - i, (i * 7) & 255) for i in range(256)]
    table[1], table[2] = (0, 0, 0), (255, 255, 255)
    files = []
    for k, index in enumerate((30, 200)):
        picture = Image.new("P", (16, 16), index)
        picture.putpalette([c for rgb in table for c in rgb])
        files.append(tmp_path / f"t{k}.bmp")
        picture.save(files[-1])
    with quarrow.Stage(96, 64, headless=True) as stage:
        stage.background = table[5]
        for k, name in enumerate(files):
            stage.add(quarrow.Sprite(name, x=10 + 40 * k, y=10))
        stage.step(20)
        assert stage.colors.tolist() == [list(c) for c in table]
        indices, _ = stage.snapshot_indices()
        assert indices[15, 15] == 30 and indices[15, 55] == 200 and indices[50, 50] == 5
        # A background colour the table lacks: a table is made with it.
        stage.background = (1, 2, 3)
        stage.step(20)
        assert stage.colors.tolist() != [list(c) for c in table]
        shot = stage.snapshot()
        assert (shot[50, 50] == [1, 2, 3]).all()
        assert (shot[15, 15] == table[30]).all() and (shot[15, 55] == table[200]).all()


@pytest.mark.parametrize("pictures, solids, why", [
    # (colour, x) of 16 x 16 pictures; (colour, x) of 8 x 8 solids drawn over the stage.
    ([((255, 0, 0), 0), ((0, 0, 255), 20)], [((255, 255, 255), 40)], "white stays beside a red and a blue picture"),
    ([((255, 0, 0), 0)], [((0, 0, 255), 4)], "a blue solid over a red picture joins the table"),
    ([((0, 200, 0), 0)], [((0, 0, 0), 40), ((255, 255, 255), 50), ((90, 10, 200), 60)], "black, white and a third solid"),
])
def test_black_white_and_solids_keep_their_colours(tmp_path, pictures, solids, why):
    # Pillow's RGB PNGs of one colour each: frame lists whose tables hold only their colours (and
    # the black and white a true-colour picture keeps); the stage's table must serve the solids too.
    from PIL import Image
    with quarrow.Stage(80, 32, headless=True) as stage:
        for k, (color, x) in enumerate(pictures):
            name = tmp_path / f"p{k}.png"
            Image.new("RGB", (16, 16), color).save(name)
            stage.add(quarrow.Sprite(name, x=x, y=0))
        for color, x in solids:
            stage.add(quarrow.Solid(x, 4, 8, 8, color, z=5))
        stage.step(20)
        shot = stage.snapshot()
        palette = stage.colors.tolist()
        assert [0, 0, 0] in palette and [255, 255, 255] in palette, why
        for color, x in pictures:
            assert (region(shot, x, 13, 3, 3) == color).all(), f"{why}: picture {color} shows {shot[14, x + 1]}"
        for color, x in solids:
            assert (region(shot, x, 4, 8, 8) == color).all(), f"{why}: solid {color} shows {shot[6, x + 1]}"
