#include "render/renderer.h"

#include "render/director.h"

jRenderer::jRenderer()
    : director(nullptr),
      renderList(nullptr),
      next(nullptr),
      prev(nullptr),
      lastTime(0),
      interval(0),
      zLevel(0),
      rect{0, 0, 0, 0},
      hitID(0),
      hitMask(0xFFFFFFFFu),
      hitRect{0, 0, 0, 0},
      hitDepth(0),
      zMax(0),
      zMin(0) {
    SetObjectID("REND");
    jRenderer::SetHitDepth(32767);
}

jRenderer::~jRenderer() {
    // Warn here, while the holders' count is still known, then let the list go.
    if (useCount != 0) WarnStillInUse();
    if (renderList) renderList->Remove(this);
    useCount = 0;
}

void jRenderer::Draw(const RECT*, int) {}

void jRenderer::Cycle(DWORD) {}

void jRenderer::Hit(jRenderer*) {}

void jRenderer::SetZLevel(int z) {
    zLevel = int16_t(z);
    SetHitDepth(hitDepth);
    if (renderList) renderList->ChangeZ(this);
    if (director) director->Invalidate(&rect, 1, 0);
}

void jRenderer::SetHitDepth(int depth) {
    hitDepth = int16_t(depth);
    int half = hitDepth / 2;
    // The range saturates instead of wrapping: 32767 at the top, 0 (not -32768) below.
    int high = zLevel + half;
    int low = zLevel - half;
    zMax = int16_t(high > 32767 || int16_t(high) < zLevel ? 32767 : high);
    zMin = int16_t(low < -32768 || int16_t(low) > zLevel ? 0 : low);
}
