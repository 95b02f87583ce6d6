// Anything that draws itself into a director's back buffer, and the z-ordered list of them.
#pragma once

#include <cstdint>

#include "core/object.h"
#include "platform/types.h"
#include "render/render_list.h"

class jDirector;

class jRenderer : public virtual jObject {
public:
    jRenderer();
    jRenderer(const jRenderer&) = delete;
    jRenderer& operator=(const jRenderer&) = delete;
    ~jRenderer() override;

    virtual void Added() {}
    virtual void Removed() {}
    // Draws into the director's back buffer, only inside the given rectangles (each inside rect).
    virtual void Draw(const RECT* rects, int count);
    // Timed step; `late` is how many milliseconds after its due time the call comes.
    virtual void Cycle(DWORD late);
    virtual void Hit(jRenderer* other);
    virtual void ColorChange() {}
    virtual void SetZLevel(int z);
    virtual void SetHitDepth(int depth);

    jDirector* director;
    jRenderList* renderList;
    jRenderer* next;
    jRenderer* prev;
    DWORD lastTime;
    DWORD interval;  // 0: never cycled
    int16_t zLevel;
    RECT rect;
    uint32_t hitID;
    uint32_t hitMask;
    RECT hitRect;
    int16_t hitDepth;
    int16_t zMax;
    int16_t zMin;
};
