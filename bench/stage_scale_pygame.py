#!/usr/bin/env python3
# The stage-scale figures of bench/stage_scale.cpp in pygame 2: N sprites of a 16 x 16 8-bit
# surface added one by one to a LayeredDirty group on a 640 x 480 8-bit screen and drawn once,
# and then removed one by one and the emptied screen drawn. Prints
# "pygame pygame-LayeredDirty/<AddAndShow|RemoveAndShow>/<N> <milliseconds>": the median CPU
# time of three runs.
import os
import random
import statistics
import time

os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
os.environ.setdefault("PYGAME_HIDE_SUPPORT_PROMPT", "1")
import pygame  # noqa: E402

W, H, SIZE = 640, 480, 16


def run(count):
    rng = random.Random(3)
    palette = [(i, 255 - i, (i * 7) & 255) for i in range(256)]
    screen = pygame.Surface((W, H), 0, 8)
    screen.set_palette(palette)
    background = pygame.Surface((W, H), 0, 8)
    background.set_palette(palette)
    picture = pygame.Surface((SIZE, SIZE), 0, 8)
    picture.set_palette(palette)
    picture.fill(rng.randrange(256))
    sprites = []
    for i in range(count):
        s = pygame.sprite.DirtySprite()
        s.image = picture
        s.rect = picture.get_rect(topleft=(rng.randrange(W - SIZE), rng.randrange(H - SIZE)))
        s.layer = i % 50 + 1
        sprites.append(s)
    group = pygame.sprite.LayeredDirty()
    group.clear(screen, background)
    screen.blit(background, (0, 0))
    group.draw(screen)
    start = time.process_time()
    for s in sprites:
        group.add(s)
    group.draw(screen)
    added = time.process_time() - start
    start = time.process_time()
    for s in sprites:
        group.remove(s)
    group.draw(screen)
    removed = time.process_time() - start
    return added * 1e3, removed * 1e3


def main():
    pygame.display.init()
    for count in (1000, 10000, 100000):
        runs = [run(count) for _ in range(3)]
        print(f"pygame pygame-LayeredDirty/AddAndShow/{count} {statistics.median(r[0] for r in runs):.3f}", flush=True)
        print(f"pygame pygame-LayeredDirty/RemoveAndShow/{count} {statistics.median(r[1] for r in runs):.3f}", flush=True)


if __name__ == "__main__":
    main()
