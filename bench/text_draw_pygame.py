#!/usr/bin/env python3
# The peer of bench/text_draw.cpp in pygame 2: the same 40-character line in DejaVu Sans at 16
# pixels, rendered anti-aliased by font.render and blitted onto a 640 x 480 8-bit surface; and
# the blit alone of a line rendered once. Prints "pygame <figure> <microseconds>": the best CPU
# time per line of three runs.
import os
import time

os.environ.setdefault("SDL_VIDEODRIVER", "dummy")
os.environ.setdefault("SDL_AUDIODRIVER", "dummy")
os.environ.setdefault("PYGAME_HIDE_SUPPORT_PROMPT", "1")
import pygame  # noqa: E402
import pygame.font  # noqa: E402

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
LINE = "The quick brown fox jumps over a lazy do"
COUNT = 2000


def best(run):
    times = []
    for _ in range(3):
        start = time.process_time()
        run()
        times.append((time.process_time() - start) / COUNT * 1e6)
    return min(times)


def main():

    pygame.display.init()
    pygame.font.init()
    font = pygame.font.Font(FONT, 16)
    screen = pygame.Surface((640, 480), 0, 8)
    screen.set_palette([(i, i // 2, 255 - i) for i in range(256)])
    screen.fill(40)

    def render_and_blit():
        for _ in range(COUNT):
            screen.blit(font.render(LINE, True, (255, 255, 255)), (10, 10))

    rendered = font.render(LINE, True, (255, 255, 255))

    def blit():
        for _ in range(COUNT):
            screen.blit(rendered, (10, 10))

    print(f"pygame pygame-render+blit {best(render_and_blit):.3f}")
    print(f"pygame pygame-blit {best(blit):.3f}")


main()
