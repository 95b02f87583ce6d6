# Calls a careless or hostile program makes: out-of-range coordinates and counts, wrong types,
# rings of groups and groups nested deeper than the stack. Each is refused with the exception
# Python programs expect and the module's own words, or works; none crashes.
import numpy as np
import pytest

import quarrow
from conftest import run_python


@pytest.fixture
def sprite():
    return quarrow.Sprite()


CASES = [
    # (what is tried, exception, words the message holds)
    ("sprite.origin = (0, -2**31)", OverflowError, "-32768 to 32767"),
    ("sprite.move(10**10, 0)", OverflowError, "10000000000"),
    ("sprite.move(0, 40000)", OverflowError, "40000"),
    ("sprite.x = 2**15", OverflowError, "32768"),
    ("sprite.move_by(30000, 0); sprite.move_by(30000, 0)", OverflowError, "60000"),
    ("sprite.move('a', 0)", TypeError, "not str"),
    ("sprite.move(1.5, 0)", TypeError, "not float"),
    ("sprite.z = -40000", OverflowError, "-40000"),
    ("sprite.interval = -1", ValueError, "interval"),
    ("sprite.hit_mask = 2**32", ValueError, "hit_mask"),
    ("stage.pick(2**31 - 1, 0)", OverflowError, "2147483647"),
    ("stage.run(frames=-5)", ValueError, "frames is 0 or more"),
    ("stage.run(frames='many')", TypeError, "not str"),
    ("stage.run(until=5)", TypeError, "until"),
    ("stage.step(-1)", ValueError, "ms is 0 to"),
    ("stage.step(2**40)", ValueError, "ms is 0 to"),
    ("stage.add(5)", TypeError, "a Renderer is needed, not int"),
    ("quarrow.Group().add('x')", TypeError, "a sprite is needed, not str"),
    ("quarrow.SpriteBatch([1, 2])", TypeError, "a sprite is needed, not int"),
    ("quarrow.SpriteBatch([sprite]).move(np.array([[10**10, 0]], dtype=np.int64))", OverflowError, "10000000000"),
    ("quarrow.Solid(30000, 0, 5000, 10)", OverflowError, "x + width"),
]


@pytest.mark.parametrize("call,error,words", CASES, ids=[c[0] for c in CASES])
def test_a_bad_argument_is_refused_in_the_modules_words(stage, sprite, call, error, words):
    with pytest.raises(error) as caught:
        exec(call, {"quarrow": quarrow, "np": np, "stage": stage, "sprite": sprite})
    text = str(caught.value)
    assert words in text, f"{call}: {text!r}"
    assert "pybind11" not in text and "incompatible function arguments" not in text, text


def test_a_refused_batch_move_leaves_every_sprite_where_it_was(sprite):
    other = quarrow.Sprite(x=3, y=4)
    batch = quarrow.SpriteBatch([other, sprite])
    with pytest.raises(OverflowError):
        batch.move([[7, 7], [0, 10**10]])
    assert batch.positions.tolist() == [[3, 4], [0, 0]]
    batch.move(np.array([[-32768, 32767], [5, 6]], dtype=np.int64))
    assert batch.positions.tolist() == [[-32768, 32767], [5, 6]]


def test_run_with_zero_frames_runs_none(stage):
    assert stage.run(frames=0) == 0 and stage.frames == 0
    assert stage.run(frames=3) == 3 and stage.frames == 3


@pytest.mark.parametrize("length", [1, 2, 3, 5])
def test_a_ring_of_groups_is_refused(length):
    groups = [quarrow.Group() for _ in range(length)]
    for outer, inner in zip(groups, groups[1:]):
        outer.add(inner)
    with pytest.raises(ValueError, match="cannot hold"):
        groups[-1].add(groups[0])
    assert groups[0].members == ([groups[1]] if length > 1 else [])
    # Refused, the groups still work and go with no crash.
    groups[-1].add(quarrow.Sprite())
    del groups


@pytest.mark.parametrize("build", ["inward", "outward"])
def test_groups_nested_twenty_thousand_deep_live_and_go(build):
    # inward: each new group goes into the last one; outward: each new group holds the last.
    # The process must show the nest and then end (and be torn down) with no crash.
    code = f"""
import quarrow
build = {build!r}
outer = last = quarrow.Group()
for _ in range(20000):
    g = quarrow.Group()
    if build == "inward":
        last.add(g)
    else:
        g.add(last)
        outer = g
    last = g
stage = quarrow.Stage(32, 32, headless=True)
stage.add(outer)
stage.step(50)
del stage, g
print("shown")
"""
    done = run_python(code)
    assert done.returncode == 0 and "shown" in done.stdout, f"exit {done.returncode}: {done.stderr[-2000:]}"
