/*
 * Wraps Allegro 4's 8-bit memory bitmaps as a peer for the blit benchmarks. Start must succeed
 * before Create, which copies tightly packed rows into a bitmap that Destroy frees. Destroy
 * accepts null, but the drawing functions need real surfaces.
 */
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <cstring>

#include "bitmap_peers.h"

namespace allegro_peer {

struct Surface {
    BITMAP* bitmap;
};

bool Start() {
    static bool started = install_allegro(SYSTEM_NONE, &errno, nullptr) == 0;
    if (started) set_color_depth(8);
    return started;
}

Surface* Create(int width, int height, const uint8_t* pixels) {
    BITMAP* b = create_bitmap_ex(8, width, height);
    if (!b) return nullptr;
    for (int y = 0; y < height; ++y) std::memcpy(b->line[y], pixels + size_t(y) * size_t(width), size_t(width));
    return new Surface{b};
}

void Destroy(Surface* surface) {
    if (!surface) return;
    destroy_bitmap(surface->bitmap);
    delete surface;
}

void Blit(Surface* from, Surface* to, int sx, int sy, int dx, int dy, int w, int h) {
    blit(from->bitmap, to->bitmap, sx, sy, dx, dy, w, h);
}

void MaskedBlit(Surface* from, Surface* to, int sx, int sy, int dx, int dy, int w, int h) {
    masked_blit(from->bitmap, to->bitmap, sx, sy, dx, dy, w, h);
}

void Fill(Surface* to, int x, int y, int w, int h, int index) {
    // rectfill includes both corners, hence the - 1: x 10 with w 64 ends at column 73.
    rectfill(to->bitmap, x, y, x + w - 1, y + h - 1, index);
}

}  // namespace allegro_peer
