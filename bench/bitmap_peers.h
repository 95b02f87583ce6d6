// Peers of the blitter benchmarks that cannot share a translation unit with the library's
// headers (Allegro's names collide with the display types).
#pragma once

#include <cstdint>

namespace allegro_peer {

struct Surface;  // an 8-bit memory bitmap

bool Start();
Surface* Create(int width, int height, const uint8_t* pixels);
void Destroy(Surface* surface);
void Blit(Surface* from, Surface* to, int sx, int sy, int dx, int dy, int w, int h);
void MaskedBlit(Surface* from, Surface* to, int sx, int sy, int dx, int dy, int w, int h);  // index 0 skipped
void Fill(Surface* to, int x, int y, int w, int h, int index);

}  // namespace allegro_peer

// Ratios printed after the run: each pairs one of ours with its peer and a target.
void AddRatio(const char* ours, const char* peer, double target);
