# Keys and the mouse: posted events (as a recorded run or a test drives a stage) and, under a
# virtual X server, real ones from xdotool, heard by on_key, on_mouse and on_click after the
# frame they came in, in order, and kept for polling.
import os
import shutil
import subprocess
import sys

import pytest

import quarrow
from conftest import make


@pytest.fixture
def half_clear(tmp_path):
    """A 16 x 16 GIF made by ImageMagick: its left half transparent, its right half red."""
    path = tmp_path / "half.gif"
    make("convert", "-size", "8x16", "xc:none", "xc:red", "+append", path)
    return path


def heard(stage):
    events = []
    stage.on_key = lambda key, down, mods: events.append(("key", key, down, tuple(sorted(mods))))
    stage.on_mouse = lambda kind, x, y, buttons: events.append((kind, x, y, buttons))
    return events


def test_every_key_name_is_heard_as_posted(stage):
    events = heard(stage)
    names = quarrow.key_names()
    assert {"a", "z", "0", "space", "return", "escape", "left", "left shift", "right alt", "f12"} <= set(names)
    for name in names:
        stage.post_key(name, True)
        stage.post_key(name, False)
    stage.frame()
    keys = [(key, down) for _, key, down, _ in events]
    assert keys == [(name, down) for name in names for down in (True, False)]


def test_modifiers_are_those_held_when_the_key_came(stage):
    events = heard(stage)
    for name, down in [("left shift", True), ("a", True), ("right ctrl", True), ("a", False), ("left shift", False),
                       ("left alt", True), ("b", True), ("right ctrl", False), ("left alt", False)]:
        stage.post_key(name, down)
    stage.frame()
    mods = {(key, down): m for _, key, down, m in events}
    assert mods[("a", True)] == ("shift",)
    assert mods[("a", False)] == ("ctrl", "shift")
    assert mods[("b", True)] == ("alt", "ctrl")
    assert stage.keys_down == {"b"}


def test_a_key_held_down_is_heard_once_and_polled_while_down(stage):
    events = heard(stage)
    stage.post_key("space")
    stage.post_key("space")  # what a held key's repeat looks like
    stage.frame()
    assert stage.keys_down == {"space"}
    stage.post_key("space", False)
    stage.frame()
    assert [e[1:3] for e in events] == [("space", True), ("space", False)]
    assert stage.keys_down == frozenset()


def test_the_pointer_is_heard_in_order_and_polled(stage):
    events = heard(stage)
    path = [(0, 0), (5, 3), (159, 119), (-4, 7), (80, 60)]
    for x, y in path:
        stage.post_mouse("move", x, y)
    stage.post_mouse("down", 80, 60, quarrow.BUTTON_RIGHT)
    stage.post_mouse("move", 81, 61)
    stage.post_mouse("wheel", 81, 61, -2)
    stage.post_mouse("up", 81, 61, quarrow.BUTTON_RIGHT)
    stage.frame()
    assert events == [("move", x, y, 0) for x, y in path] + [
        ("down", 80, 60, quarrow.BUTTON_RIGHT), ("move", 81, 61, quarrow.BUTTON_RIGHT), ("wheel", 81, 61, -2),
        ("up", 81, 61, quarrow.BUTTON_RIGHT)]
    assert stage.mouse == (81, 61, 0)


def test_events_come_after_the_frame_they_came_in(stage):
    order = []
    stage.on_frame = lambda s: order.append("frame")
    stage.on_key = lambda key, down, mods: order.append(key)
    stage.post_key("x")
    stage.frame()
    stage.frame()
    assert order == ["frame", "x", "frame"]


@pytest.mark.parametrize("x,clicked", [(12, "below"), (20, "half"), (40, None)])
def test_a_click_reaches_the_topmost_sprite_opaque_under_the_pointer(stage, half_clear, picture, x, clicked):
    below = quarrow.Sprite(picture("green.bmp", "#00ff00", (16, 16)), x=4, y=10, z=1)
    half = quarrow.Sprite(half_clear, x=10, y=10, z=2)
    stage.add(below)
    stage.add(half)
    calls = []
    below.on_click = lambda s, x, y: calls.append(("below", x, y))
    half.on_click = lambda s, x, y: calls.append(("half", x, y))
    stage.post_mouse("down", x, 14)
    stage.post_mouse("up", x, 14)
    stage.post_mouse("move", x, 14, quarrow.BUTTON_LEFT)  # no click without a press
    stage.frame()
    stage.frame()
    assert calls == ([(clicked, x, 14)] if clicked else [])


def test_a_click_on_a_member_goes_to_its_group_without_one_of_its_own(stage, picture):
    group = quarrow.Group()
    member = quarrow.Sprite(picture("red.bmp", "#ff0000"), x=30, y=30)
    group.add(member)
    stage.add(group)
    calls = []
    group.on_click = lambda s, x, y: calls.append(s)
    stage.post_mouse("down", 35, 35)
    stage.frame()
    member.on_click = lambda s, x, y: calls.append(s)
    stage.post_mouse("down", 35, 35)
    stage.frame()
    assert calls == [group, member]


@pytest.mark.parametrize("listening", [False, True])
def test_escape_closes_a_stage_that_does_not_hear_keys(listening):
    with quarrow.Stage(32, 32, headless=True) as stage:
        if listening:
            stage.on_key = lambda key, down, mods: None
        stage.post_key("escape")
        stage.frame()
        assert stage.closed is not listening


@pytest.mark.parametrize("call,words", [
    ("stage.post_key('hyper')", 'no key is named "hyper"'),
    ("stage.post_mouse('drag', 1, 1)", 'kind is "move", "down", "up" or "wheel"'),
    ("stage.post_mouse('down', 1, 1, 3)", "one button"),
    ("stage.post_mouse('move', 1, 40000)", "-32768 to 32767"),
])
def test_a_bad_posted_event_is_refused(stage, call, words):
    with pytest.raises((ValueError, OverflowError)) as caught:
        exec(call, {"stage": stage})
    assert words in str(caught.value)


REAL = """
import sys, quarrow
stage = quarrow.Stage(120, 90, headless=False, title="quarrow-input-test")
sprite = quarrow.Sprite(sys.argv[1], x=40, y=30)
stage.add(sprite)
heard = []
sprite.on_click = lambda s, x, y: heard.append(("click", x, y))
stage.on_key = lambda key, down, mods: heard.append(("key", key, down))
stage.step(200)
print("ready", flush=True)
stage.run(until=lambda s: len(heard) >= 3)
print(heard, flush=True)
"""


def test_a_real_click_and_key_in_a_window_reach_the_program(xvfb, half_clear, tmp_path):
    assert shutil.which("xdotool"), "xdotool is needed for the real-window input test (./run deps installs it)"
    env = {**os.environ, "DISPLAY": xvfb, "SDL_AUDIODRIVER": "dummy"}
    child = subprocess.Popen([sys.executable, "-c", REAL, str(half_clear)], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline().strip() == "ready", child.stderr.read()
        window = subprocess.run(["xdotool", "search", "--sync", "--pid", str(child.pid)], env=env,
                                capture_output=True, text=True, timeout=30).stdout.split()[0]
        # No window manager runs: the keyboard goes to the window under the pointer.
        for args in (["mousemove", "--window", window, "52", "38"],
                     ["click", "1"], ["mousemove", "--window", window, "42", "38"], ["click", "1"], ["key", "q"]):
            subprocess.run(["xdotool", *args], env=env, check=True, timeout=30)
        out, err = child.communicate(timeout=60)  # a hang guard
    finally:
        if child.poll() is None:
            child.kill()
    assert child.returncode == 0, err[-2000:]
    # The second click fell on the transparent half: nothing heard of it.
    assert out.strip() == str([("click", 52, 38), ("key", "q", True), ("key", "q", False)]), out + err[-2000:]
