# What a pygame user expects of the module's objects: rectangles as (x, y, w, h) with their
# edges named, solids that move, a repr that says what and where, a version.
import re

import pytest

import quarrow


def region(shot, x, y, w, h):
    return shot[y:y + h, x:x + w].reshape(-1, 3)


@pytest.mark.parametrize("name,value", [
    ("x", 10), ("y", 20), ("w", 16), ("h", 8), ("left", 10), ("top", 20), ("right", 26), ("bottom", 28),
    ("width", 16), ("height", 8), ("size", (16, 8)), ("topleft", (10, 20)), ("center", (18, 24)),
])
def test_a_rect_is_x_y_w_h_with_its_edges_named(name, value):
    rect = quarrow.Solid(10, 20, 16, 8).rect
    assert rect == (10, 20, 16, 8)
    assert getattr(rect, name) == value


def test_a_sprites_rect_follows_its_picture_and_origin(stage, picture):
    sprite = quarrow.Sprite(picture("red.bmp", "#ff0000", (12, 10)), x=30, y=40)
    sprite.origin = (2, 3)
    stage.add(sprite)
    assert sprite.rect == (28, 37, 12, 10) and sprite.rect.right == 40


def test_a_solid_moves_and_resizes_on_the_stage(stage):
    stage.background = (0, 0, 0)
    solid = quarrow.Solid(4, 4, 10, 10, (255, 255, 255))
    stage.add(solid)
    stage.step(20)
    solid.move(50, 30)
    stage.step(20)
    shot = stage.snapshot()
    assert (region(shot, 50, 30, 10, 10) == 255).all()
    assert (region(shot, 4, 4, 10, 10) == 0).all(), "where it was is background again"
    solid.x, solid.y = 60, 40
    solid.size = (20, 5)
    stage.step(20)
    shot = stage.snapshot()
    assert solid.rect == (60, 40, 20, 5) and solid.size == (20, 5)
    assert (region(shot, 60, 40, 20, 5) == 255).all()
    assert (region(shot, 50, 30, 10, 10) == 0).all() and (shot[45, 60] == 0).all()
    with pytest.raises(OverflowError):
        solid.move(32760, 0)
    with pytest.raises(ValueError):
        solid.size = (-1, 4)


def test_a_repr_says_what_it_is_and_where(stage, picture, tone):
    path = picture("red.bmp", "#ff0000", (12, 10))
    sprite = quarrow.Sprite(path, x=30, y=40)
    group = quarrow.Group()
    group.add(quarrow.Sprite())
    shown = {
        sprite: rf"<quarrow.Sprite '{re.escape(str(path))}' at \(30, 40\) 12x10 z=1>",
        group: r"<quarrow.Group of 1 at \(0, 0\) z=0>",
        quarrow.Solid(1, 2, 3, 4, (5, 6, 7)): r"<quarrow.Solid \(1, 2, 3, 4\) color=\(5, 6, 7\) z=1>",
        quarrow.Sound(tone("t.wav", 440, 0.5)): r"<quarrow.Sound '.*t\.wav' 0\.50 s>",
        stage: r"<quarrow.Stage 160x120 offscreen frames=0 time=\d+>",
    }
    for thing, pattern in shown.items():
        assert re.fullmatch(pattern, repr(thing)), repr(thing)


def test_the_module_says_its_version():
    assert re.fullmatch(r"\d+\.\d+\.\d+", quarrow.__version__)
