/// \file
/// Anything that draws itself into a director's back buffer, and the z-ordered list of them.
#pragma once

#include <cstdint>

#include "core/object.h"
#include "platform/types.h"
#include "render/render_list.h"

class jDirector;

/// Anything shown on a director's stage. The director's render list (jDirector::Add) keeps it
/// in z order, calls Cycle whenever `interval` milliseconds have passed, Hit when another
/// renderer collides with it and Draw for the dirty parts of `rect`. A renderer that changes
/// what it shows says where with jDirector::Invalidate. Derive from it for shapes of your own
/// (jRenderSolid, jSprite).
class jRenderer : public virtual jObject {
public:
    jRenderer();
    jRenderer(const jRenderer&) = delete;
    jRenderer& operator=(const jRenderer&) = delete;
    ~jRenderer() override;

    /// Called when a director's list takes the renderer; `director` is set by then.
    virtual void Added() {}
    /// Called when the list lets it go (Remove, or the director's end).
    virtual void Removed() {}
    /// Draws into the director's back buffer, only inside the given rectangles (each inside rect).
    virtual void Draw(const RECT* rects, int count);
    /// Timed step; `late` is how many milliseconds after its due time the call comes.
    virtual void Cycle(DWORD late);
    /// Milliseconds until it next has work, `elapsed` after its last Cycle; what the director's
    /// Frame waits for. By default what is left of `interval`; a renderer cycled more often
    /// than it has work (a group polls its members at every pass) says when that work is due.
    virtual DWORD Due(DWORD elapsed) const { return interval - elapsed; }
    /// Another renderer collided with this one: this one's hitMask shares a bit with the other's
    /// hitID, their z ranges (hitDepth round zLevel) overlap and their hit rectangles meet.
    virtual void Hit(jRenderer* other);
    /// The director's colours changed: find your colours again.
    virtual void ColorChange() {}
    /// Moves the renderer to z level `z` in the drawing order (higher is nearer) and redraws it.
    virtual void SetZLevel(int z);
    /// The z range of hit tests: `depth` / 2 either side of zLevel.
    virtual void SetHitDepth(int depth);

    jDirector* director;      ///< the stage, while in a director's list; else null
    jRenderList* renderList;  ///< the list that holds it, or null
    ///@{
    /// The neighbours in the render list (it is circular); null outside one.
    jRenderer* next;
    jRenderer* prev;
    ///@}
    DWORD lastTime;  ///< the clock at the last Cycle (or at Add)
    /// Milliseconds between two Cycle calls; 0: never cycled.
    DWORD interval;
    int16_t zLevel;  ///< drawing order: lower first, equal ones in the order added
    RECT rect;       ///< what it draws and invalidates, in back-buffer pixels
    uint32_t hitID;    ///< what it is to others' hit masks
    uint32_t hitMask;  ///< the hit IDs it reacts to (all bits by default)
    RECT hitRect;      ///< the area of hit tests and picking
    ///@{
    /// The z range of hit tests (SetHitDepth): its depth, and the highest and lowest z level
    /// it covers, kept within the 16-bit range.
    int16_t hitDepth;
    int16_t zMax;
    int16_t zMin;
    ///@}
    /// True when Draw paints every pixel of every rectangle it is given (nothing shows through):
    /// where it covers a dirty rectangle whole and is among the first few renderers drawn after
    /// the background (a backdrop), the director does not fill the background there first.
    /// jRenderSolid sets it; a renderer that can be see-through leaves it false.
    bool opaque = false;

private:
    friend class jRenderList;
    // The z level it was put in its list's order with: a new zLevel takes its place in the
    // order through SetZLevel (or the list's ChangeZ).
    int16_t listedZ = 0;
};
