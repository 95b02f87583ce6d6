# Ownership from Python: what a stage holds stays alive, a stage closed or dropped lets go of
# everything, and objects dropped in any order leave nothing dangling (run under the sanitizers
# by ./run test --sanitize).
import gc
import itertools

import pytest

import quarrow


def scene(picture, tone):
    stage = quarrow.Stage(96, 64, headless=True)
    a = quarrow.Sprite(picture("a.bmp", "#ff0000"), x=4, y=4, script=":1\nMOVEX 1\nDELAY 20\nLOOP 1\n")
    b = quarrow.Sprite(picture("b.bmp", "#0000ff"), x=4, y=4)
    group = quarrow.Group()
    member = quarrow.Sprite(picture("c.bmp", "#00ff00"), x=40, y=30)
    sound = quarrow.Sound(tone("t.wav", 440, 0.2))
    a.add_sound(sound)
    group.add(member)
    stage.add(a)
    stage.add(group)
    a.on_done = lambda s: None
    a.hit_mask = member.hit_id = 1
    a.on_hit = lambda me, other: None
    change = quarrow.Transition(a, b, "wipe:right", 200, on_done=lambda t: None)
    sound.play()
    stage.step(60)
    return {"stage": stage, "a": a, "b": b, "group": group, "member": member, "sound": sound, "change": change}


ORDERS = list(itertools.permutations(["stage", "a", "b", "group", "change", "sound"]))[::37]


@pytest.mark.parametrize("order", ORDERS, ids=lambda o: ",".join(o))
def test_objects_dropped_in_any_order_leave_nothing_behind(picture, tone, reports, order):
    objects = scene(picture, tone)
    for name in order:
        del objects[name]
        gc.collect()
        if "stage" in objects:
            objects["stage"].step(40)  # the scene goes on without what was dropped
    objects.clear()
    gc.collect()
    assert [r.text for r in reports] == []  # no "Still in use", nothing else


def test_what_the_stage_holds_stays_alive_and_keeps_its_callbacks(stage, picture):
    done = []
    sprite = quarrow.Sprite(picture("a.bmp", "#ff0000"), x=4, y=4)
    sprite.on_hit = lambda me, other: done.append(other)
    sprite.hit_mask = 1
    wall = quarrow.Solid(0, 0, 30, 30, (0, 0, 255), z=2)
    wall.hit_id = 1
    stage.add(sprite)
    stage.add(wall)
    del sprite, wall
    gc.collect()
    stage.step(20)
    assert len(done) >= 1 and isinstance(done[0], quarrow.Solid)
    assert [type(r).__name__ for r in stage.renderers] == ["Sprite", "Solid"]


def test_a_closed_stage_lets_go_and_its_sprites_stay_usable(picture):
    stage = quarrow.Stage(64, 64, headless=True)
    sprite = quarrow.Sprite(picture("a.bmp", "#ff0000"), x=4, y=4)
    stage.add(sprite)
    assert sprite.on_stage
    stage.close()
    assert not sprite.on_stage and stage.closed
    sprite.move(10, 10)
    assert sprite.position == (10, 10)
    with pytest.raises(ValueError):
        stage.step(10)
    other = quarrow.Stage(64, 64, headless=True)
    other.add(sprite)  # free again: another stage may show it
    other.step(20)
    assert (other.snapshot()[12, 12] == [255, 0, 0]).all()
    other.close()


def test_a_renderer_is_held_by_one_list_at_a_time(stage, picture):
    sprite = quarrow.Sprite(picture("a.bmp", "#ff0000"))
    group = quarrow.Group()
    stage.add(sprite)
    with pytest.raises(ValueError):
        stage.add(sprite)
    with pytest.raises(ValueError):
        group.add(sprite)
    stage.remove(sprite)
    group.add(sprite)
    assert group.members == [sprite]
    with pytest.raises(ValueError):
        stage.remove(sprite)
