#!/usr/bin/env python3
"""An interactive stage (docs/python.md, "Keys and the mouse"): three round tiles made in
memory, each ringing its own note when clicked; keys change the tile last clicked by a
transition (w: wipe, b: blind, e: explode, f: fade to black and back); Escape quits.

    PYTHONPATH=build/python /usr/bin/python3 examples/python/click_stage.py [--record events.txt]
    PYTHONPATH=build/python /usr/bin/python3 examples/python/click_stage.py --headless --events events.txt

In a window --record writes the keys and clicks with their stage times; offscreen --events plays
such a file back on the virtual clock (each line: TIME key NAME, or TIME click X Y), then writes
what the stage showed to click_stage.png and what was heard to click_stage.wav. Each thing that
happens is printed as it happens.
"""
import sys
import wave

import numpy as np

import quarrow

RATE = 22050
TILES = [("red", (220, 40, 40), 523.25), ("green", (40, 180, 60), 659.25), ("blue", (50, 80, 230), 783.99)]
KINDS = {"w": "wipe:right", "b": "blind:down", "e": "explode:right", "f": "fade"}


def round_tile(colour, size=48):
    """A disc of `colour` with a light rim on a transparent square: palette indices and colours."""
    y, x = np.mgrid[0:size, 0:size] - (size - 1) / 2
    r = np.hypot(x, y)
    indices = np.where(r < size / 2 - 4, 1, np.where(r < size / 2, 2, 0)).astype(np.uint8)
    return indices, [(0, 0, 0), colour, (240, 240, 240)]


def note(frequency, seconds=0.3):
    """A fading sine tone as 16-bit samples."""
    t = np.arange(int(RATE * seconds)) / RATE
    return (9000 * (1 - t / seconds) ** 2 * np.sin(2 * np.pi * frequency * t)).astype(np.int16)


def read_events(path):
    events = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if parts and not parts[0].startswith("#"):
                events.append((int(parts[0]), parts[1], parts[2:]))
    return sorted(events, key=lambda e: e[0])


def main(argv):
    headless = "--headless" in argv
    replay = argv[argv.index("--events") + 1] if "--events" in argv else None
    record = open(argv[argv.index("--record") + 1], "w") if "--record" in argv else None
    if headless and not replay:
        sys.exit("click_stage: offscreen it plays recorded events (--events FILE)")
    with quarrow.Stage(320, 160, headless=True if headless else None, title="click a tile") as stage:
        stage.background = (20, 30, 60)
        start = stage.time
        tiles = {}
        names = {}  # sprite -> its name
        for i, (name, colour, frequency) in enumerate(TILES):
            indices, palette = round_tile(colour)
            tile = quarrow.Sprite.from_array(indices, palette, transparent=0, x=40 + i * 96, y=56)
            tile.add_sound(quarrow.Sound.from_array(note(frequency), RATE))
            names[tile] = name
            tiles[name] = tile
            stage.add(tile)
        state = {"last": None, "quit": False, "changing": None}

        def clicked(tile, x, y):
            print(f"{stage.time - start} ms: clicked {names[tile]} at ({x}, {y})")
            tile.play_sound(0)
            state["last"] = tile

        def changed(change):
            print(f"{stage.time - start} ms: the {state['changing']} ended")
            state["changing"] = None

        def key(name, down, mods):
            if record and down:
                print(stage.time - start, "key", name, file=record)
            if not down:
                return
            if name == "escape":
                state["quit"] = True
            elif name in KINDS and state["last"] and not state["changing"]:
                tile = state["last"]
                kind = KINDS[name]
                if kind == "fade":
                    quarrow.Transition(tile, None, "fade:right", 400, color=(0, 0, 0), on_done=lambda t: fade_back(tile))
                else:
                    indices, palette = round_tile((240, 200, 40))
                    gold = quarrow.Sprite.from_array(indices, palette, transparent=0, x=tile.x, y=tile.y)
                    names[gold] = "gold"
                    gold.add_sound(quarrow.Sound.from_array(note(1046.5), RATE))
                    gold.on_click = clicked
                    quarrow.Transition(tile, gold, kind, 500, seed=1, on_done=changed)
                    state["last"] = gold
                state["changing"] = kind
                print(f"{stage.time - start} ms: {kind} of {names[tile]}")

        def fade_back(tile):
            quarrow.Transition(tile, None, "fade:left", 400, color=(0, 0, 0), on_done=changed)

        def mouse(kind, x, y, buttons):
            if record and kind == "down" and buttons == quarrow.BUTTON_LEFT:
                print(stage.time - start, "click", x, y, file=record)

        for tile in tiles.values():
            tile.on_click = clicked
        stage.on_key = key
        stage.on_mouse = mouse
        if replay:
            events = read_events(replay)
            for at, kind, args in events:
                stage.step(max(0, start + at - stage.time))
                if kind == "key":
                    stage.post_key(args[0], True)
                    stage.post_key(args[0], False)
                elif kind == "click":
                    stage.post_mouse("down", int(args[0]), int(args[1]))
                    stage.post_mouse("up", int(args[0]), int(args[1]))
            stage.step(1500)  # what the last event began plays out
        else:
            stage.run(until=lambda s: state["quit"])
        if headless:
            stage.save_png("click_stage.png")
            samples, rate = stage.sound()
            with wave.open("click_stage.wav", "wb") as out:
                out.setnchannels(samples.shape[1])
                out.setsampwidth(2)
                out.setframerate(rate)
                out.writeframes(samples.astype("<i2").tobytes())
            print("wrote click_stage.png and click_stage.wav")
    if record:
        record.close()


if __name__ == "__main__":
    main(sys.argv[1:])
