#!/usr/bin/env python3
# The same scene driven from Python in Quarrow and in pygame 2: 100 sprites of 64 x 64 (8-bit
# pictures of one colour table, made and saved by pygame) on a 640 x 480 8-bit stage, each moved
# by Python code every frame, bouncing off the edges. Quarrow: the quarrow module, headless on
# the virtual clock, one stage.frame() per frame (cycle, draw and copy of the changed areas to the
# window). pygame: LayeredDirty.draw onto an 8-bit screen (the changed areas redrawn).
#
# Two ways of moving: each sprite's place worked out and handed over one at a time
# (Sprite.move; pygame's rect), and every place worked out at once with numpy and handed over
# in one call (SpriteBatch.move; pygame has no such call, so its sprites' rects are set one by
# one from the same array). Prints the best CPU time per frame of three runs of each and the
# ratios; the target is 2 x.
#
#   PYTHONPATH=build-bench/python python3 bench/python_scene.py [frames]
import os
import random
import sys
import tempfile
import time

import numpy as np

os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
os.environ.setdefault("PYGAME_HIDE_SUPPORT_PROMPT", "1")
import pygame  # noqa: E402

import quarrow  # noqa: E402

WIDTH, HEIGHT, SIZE, COUNT, KINDS = 640, 480, 64, 100, 8
PALETTE = [(i, 255 - i, (i * 7) & 255) for i in range(256)]


def paths(rng):
    """Starting places and steps of every sprite, the same for both."""
    return [(rng.randrange(WIDTH - SIZE), rng.randrange(HEIGHT - SIZE), rng.randrange(5) - 2, rng.randrange(5) - 2, i % KINDS)
            for i in range(COUNT)]


def advance(state, i):
    """Moves sprite i's place one step, bouncing off the edges; returns the new place."""
    x, y, dx, dy, kind = state[i]
    if not 0 <= x + dx <= WIDTH - SIZE:
        dx = -dx
    if not 0 <= y + dy <= HEIGHT - SIZE:
        dy = -dy
    state[i] = (x + dx, y + dy, dx, dy, kind)
    return x + dx, y + dy


def make_tiles(folder):
    names = []
    for k in range(KINDS):
        tile = pygame.Surface((SIZE, SIZE), 0, 8)
        tile.set_palette(PALETTE)
        tile.fill(20 + k * 29)
        name = os.path.join(folder, f"tile{k}.bmp")
        pygame.image.save(tile, name)
        names.append(name)
    return names


class Places:
    """The sprites' places and steps as arrays, moved one step for all at once."""

    def __init__(self):
        state = paths(random.Random(3))
        self.xy = np.array([(x, y) for x, y, _, _, _ in state], dtype=np.int32)
        self.step = np.array([(dx, dy) for _, _, dx, dy, _ in state], dtype=np.int32)
        self.high = np.array([WIDTH - SIZE, HEIGHT - SIZE], dtype=np.int32)

    def advance(self):
        ahead = self.xy + self.step
        out = (ahead < 0) | (ahead > self.high)
        self.step[out] = -self.step[out]
        self.xy += self.step
        return self.xy


def quarrow_stage(tiles, state):
    stage = quarrow.Stage(WIDTH, HEIGHT, headless=True)
    stage.background = PALETTE[0]  # pygame's background: entry 0
    sprites = []
    for x, y, _, _, kind in state:
        sprite = quarrow.Sprite(tiles[kind], x=x, y=y)
        stage.add(sprite)
        sprites.append(sprite)
    stage.frame()
    return stage, sprites


def run_quarrow(tiles, frames):
    state = paths(random.Random(3))
    stage, sprites = quarrow_stage(tiles, state)
    with stage:
        start = time.process_time()
        for _ in range(frames):
            for i, sprite in enumerate(sprites):
                sprite.move(*advance(state, i))
            stage.frame()
        return (time.process_time() - start) / frames


def run_quarrow_batch(tiles, frames):
    places = Places()
    stage, sprites = quarrow_stage(tiles, paths(random.Random(3)))
    with stage:
        batch = quarrow.SpriteBatch(sprites)
        start = time.process_time()
        for _ in range(frames):
            batch.move(places.advance())
            stage.frame()
        return (time.process_time() - start) / frames


class Tile(pygame.sprite.DirtySprite):
    def __init__(self, image, x, y):
        super().__init__()
        self.image = image
        self.rect = image.get_rect(topleft=(x, y))
        self.dirty = 1


def pygame_scene(tiles, state):
    screen = pygame.Surface((WIDTH, HEIGHT), 0, 8)
    screen.set_palette(PALETTE)
    background = pygame.Surface((WIDTH, HEIGHT), 0, 8)
    background.set_palette(PALETTE)
    background.fill(0)
    images = [pygame.image.load(name) for name in tiles]
    sprites = [Tile(images[kind], x, y) for x, y, _, _, kind in state]
    group = pygame.sprite.LayeredDirty(*sprites)
    group.clear(screen, background)
    screen.blit(background, (0, 0))
    group.draw(screen)
    return screen, sprites, group


def run_pygame(tiles, frames):
    state = paths(random.Random(3))
    screen, sprites, group = pygame_scene(tiles, state)
    start = time.process_time()
    for _ in range(frames):
        for i, sprite in enumerate(sprites):
            sprite.rect.topleft = advance(state, i)
            sprite.dirty = 1
        group.draw(screen)
    return (time.process_time() - start) / frames


def run_pygame_batch(tiles, frames):
    places = Places()
    screen, sprites, group = pygame_scene(tiles, paths(random.Random(3)))
    start = time.process_time()
    for _ in range(frames):
        for sprite, place in zip(sprites, places.advance().tolist()):
            sprite.rect.topleft = place
            sprite.dirty = 1
        group.draw(screen)
    return (time.process_time() - start) / frames


def main():
    frames = int(sys.argv[1]) if len(sys.argv) > 1 else 300
    pygame.display.init()
    with tempfile.TemporaryDirectory() as folder:
        tiles = make_tiles(folder)
        times = {run: min(run(tiles, frames) for _ in range(3))
                 for run in (run_quarrow, run_pygame, run_quarrow_batch, run_pygame_batch)}
    print(f"python scene, {COUNT} sprites moved by Python every frame, {WIDTH} x {HEIGHT} 8-bit:")
    print(f"  one place at a time: quarrow Sprite.move + Stage.frame  {times[run_quarrow] * 1e6:9.1f} us a frame")
    print(f"                       pygame rect + LayeredDirty.draw    {times[run_pygame] * 1e6:9.1f} us a frame")
    print(f"                       ratio (pygame / quarrow)           {times[run_pygame] / times[run_quarrow]:9.2f} x")
    print(f"  places from numpy:   quarrow SpriteBatch.move + frame   {times[run_quarrow_batch] * 1e6:9.1f} us a frame")
    print(f"                       pygame rects + LayeredDirty.draw   {times[run_pygame_batch] * 1e6:9.1f} us a frame")
    print(f"                       ratio (pygame / quarrow)           "
          f"{times[run_pygame_batch] / times[run_quarrow_batch]:9.2f} x (target 2 x)")


if __name__ == "__main__":
    main()
