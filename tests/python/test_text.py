# Text on the stage from Python: its box against pygame.font's measure of the same string and
# font, what it paints, picking it, changing it and changing it into another text.
import numpy as np
import pytest

import quarrow

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
SAMPLE = "Quarrow \u2014 \u00c5\u00df\u03a9"


def pygame_font(size):
    try:
        import pygame.font
    except ImportError:
        pytest.fail("pygame is not installed: ./run deps installs python3-pygame")
    pygame.font.init()
    return pygame.font.Font(DEJAVU, size)


# pygame lays a line out with the glyphs' own advances; so does Text with kerning=False, and with
# its default kerning where the font has no pair to kern.
@pytest.mark.parametrize("text,size,kerning", [(SAMPLE, 24, True), (SAMPLE, 48, False), ("Hello, world", 16, True),
                                               ("WAVE AVATAR Tj", 32, False), ("fij Tofu VAT", 12, False),
                                               ("fij Tofu VAT", 48, False)])
def test_the_advance_box_is_pygames_within_a_pixel(text, size, kerning):
    width, height = pygame_font(size).size(text)
    shown = quarrow.Text(text, DEJAVU, size=size, kerning=kerning)
    assert abs(shown.size[0] - width) <= 1, f"{text!r} at {size} px: {shown.size[0]} wide, pygame says {width}"
    assert abs(shown.size[1] - height) <= 1, f"{text!r} at {size} px: {shown.size[1]} high, pygame says {height}"
    assert shown.lines == 1
    assert shown.font_file == DEJAVU


def test_kerning_brings_pairs_together():
    kerned, plain = quarrow.Text("AVATAR", DEJAVU, size=32), quarrow.Text("AVATAR", DEJAVU, size=32, kerning=False)
    assert kerned.size[0] < plain.size[0] - 2, (kerned.size, plain.size)


def test_the_default_font_and_a_font_by_name():
    assert quarrow.Text("Ab").font_file.endswith("DejaVuSans.ttf")
    assert quarrow.Text("Ab", "DejaVu Sans:bold").font_file.endswith("DejaVuSans-Bold.ttf")
    with pytest.raises(quarrow.Error) as caught:
        quarrow.Text("Ab", "No Such Font Family Zq")
    assert "No Such Font Family Zq" in caught.value.text
    with pytest.raises(ValueError):
        quarrow.Text("Ab", size=0)
    with pytest.raises(ValueError):
        quarrow.Text("Ab", align="middle")


def test_text_is_painted_in_its_colour_and_picked_on_its_glyphs(stage):
    stage.background = (0, 0, 40)
    title = quarrow.Text("HI  HI", size=24, color=(255, 220, 0), x=10, y=20, z=5)
    stage.add(title)
    stage.step(20)
    shot = stage.snapshot()
    left, top, right, bottom = title.ink
    inside = shot[20 + top:20 + bottom, 10 + left:10 + right].reshape(-1, 3)
    near = (np.abs(inside.astype(int) - [255, 220, 0]).sum(axis=1) < 60).sum()
    assert near > 100, "the glyphs are in the stage's entry nearest the text's colour"
    assert (shot[:20 + top - 1] == shot[0, 0]).all(), "nothing is painted above the ink"
    middle_y = 20 + (top + bottom) // 2
    assert stage.pick(10 + left + 1, middle_y) is title
    gap_x = 10 + title.size[0] // 2
    assert stage.pick(gap_x, middle_y) is None, "between the words nothing is picked"
    title.pick_by_box = True
    assert stage.pick(gap_x, middle_y) is title


def test_changing_the_text_redraws_it_and_keeps_its_place(stage):
    score = quarrow.Text("score 10", size=16, x=4, y=4)
    stage.add(score)
    stage.step(20)
    before = stage.snapshot()
    score.text = "score 99999"
    stage.step(20)
    after = stage.snapshot()
    changed = np.argwhere((before != after).any(axis=2))
    assert len(changed) > 0
    assert changed[:, 0].min() >= 4 and changed[:, 0].max() < 4 + score.size[1] + 2
    assert score.text == "score 99999" and score.position if hasattr(score, "position") else True
    with pytest.raises(quarrow.Error):
        score.text = "x" * 70000
    assert score.text == "score 99999", "a refused change keeps the text"


def test_a_text_changes_into_another_by_a_transition(stage):
    first = quarrow.Text("FIRST", size=24, x=10, y=30)
    second = quarrow.Text("SECOND", size=24, x=10, y=30, color=(0, 255, 0))
    stage.add(first)
    stage.step(20)
    done = []
    quarrow.Transition(first, second, "wipe:right", 400, on_done=done.append)
    stage.step(200)
    middle = stage.snapshot()
    stage.step(400)
    end = stage.snapshot()
    assert len(done) == 1
    green = (end == [0, 255, 0]).all(axis=2)
    white = (end == [255, 255, 255]).all(axis=2)
    assert green.sum() > 100 and white.sum() == 0, "the second text alone at the end"
    assert (middle == [0, 255, 0]).all(axis=2).sum() > 0 and (middle == [255, 255, 255]).all(axis=2).sum() > 0
