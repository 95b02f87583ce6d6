#!/usr/bin/env python3
# The frame scenes of bench/render_frame.cpp in pygame 2: `count` solid 64 x 64 sprites moving a
# step per frame over a background on an 8-bit surface (640 x 480, or 1920 x 1080 for hd), drawn by LayeredDirty and by
# RenderUpdates (each redrawing only what changed), bare or with every changed area converted to
# a 32-bit surface. Prints "pygame <figure> <microseconds>": the best CPU time per frame of three
# runs.
import os
import random
import time

os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
os.environ.setdefault("PYGAME_HIDE_SUPPORT_PROMPT", "1")
import pygame  # noqa: E402

SIZE = 64
# name, sprites, width, height: hd is the dense scene's density on a 1920 x 1080 window.
SCENES = (("sparse", 10, 640, 480), ("dense", 100, 640, 480), ("hd", 675, 1920, 1080))


class Tile(pygame.sprite.DirtySprite):
    def __init__(self, rng, palette, width, height):
        super().__init__()
        self.width, self.height = width, height
        self.image = pygame.Surface((SIZE, SIZE), 0, 8)
        self.image.set_palette(palette)
        self.image.fill(rng.randrange(256))
        self.rect = self.image.get_rect(topleft=(rng.randrange(width - SIZE), rng.randrange(height - SIZE)))
        self.dx, self.dy = rng.randrange(5) - 2, rng.randrange(5) - 2
        self.dirty = 1

    def step(self):
        if not 0 <= self.rect.x + self.dx <= self.width - SIZE:
            self.dx = -self.dx
        if not 0 <= self.rect.y + self.dy <= self.height - SIZE:
            self.dy = -self.dy
        self.rect.move_ip(self.dx, self.dy)
        self.dirty = 1


def run(count, width, height, group_kind, presented, frames):
    rng = random.Random(3)
    palette = [(i, 255 - i, (i * 7) & 255) for i in range(256)]
    screen = pygame.Surface((width, height), 0, 8)
    screen.set_palette(palette)
    background = pygame.Surface((width, height), 0, 8)
    background.set_palette(palette)
    background.fill(0)
    shown = pygame.Surface((width, height), 0, 32)
    tiles = [Tile(rng, palette, width, height) for _ in range(count)]
    group = group_kind(*tiles)
    screen.blit(background, (0, 0))
    group.clear(screen, background)

    def frame():
        for t in tiles:
            t.step()
        if group_kind is pygame.sprite.RenderUpdates:
            group.clear(screen, background)
        changed = group.draw(screen)
        if presented:
            for r in changed:
                shown.blit(screen, r, r)

    for _ in range(20):
        frame()
    start = time.process_time()
    for _ in range(frames):
        frame()
    return (time.process_time() - start) / frames * 1e6


def main():
    pygame.display.init()
    for scene, count, width, height in SCENES:
        frames = 2000 if count <= 10 else 500 if count <= 100 else 100
        for presented in (False, True):
            for name, kind in (("LayeredDirty", pygame.sprite.LayeredDirty),
                               ("RenderUpdates", pygame.sprite.RenderUpdates)):
                best = min(run(count, width, height, kind, presented, frames) for _ in range(3))
                how = "presented" if presented else "bare"
                print(f"pygame Frame/{scene}/pygame-{name}/{how} {best:.3f}", flush=True)


if __name__ == "__main__":
    main()
