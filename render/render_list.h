/// \file
/// The renderers of one director: a circular list in ascending z with timed cycles, hit tests,
/// palette-change broadcast and picking.
#pragma once

#include <cstdint>

#include "platform/types.h"

class jRenderer;
class jDirector;
class jSprite;

class jRenderList {
public:
    jRenderList();
    jRenderList(const jRenderList&) = delete;
    jRenderList& operator=(const jRenderList&) = delete;
    ~jRenderList();

    int Add(jRenderer* r);
    int Remove(jRenderer* r);
    void ChangeZ(jRenderer* r);
    DWORD Cycle();
    void HitCheck();
    void ColorChange();
    jRenderer* Pick(int x, int y, int w, int h);
    jSprite* PickSprite(int x, int y, int w, int h);

    /// The pick rectangle around (x, y): w and h wide, split so that Pick(x, y, 1, 1) is pixel (x-1, y-1).
    static RECT PickRect(int x, int y, int w, int h);

    jRenderer* head;
    DWORD now;
    jDirector* director;

    /// A walk over the list that stays valid while callbacks add, remove, re-order or destroy
    /// renderers: Remove and ChangeZ move every registered walk past the renderer they take out.
    class Walk {
    public:
        explicit Walk(jRenderList& list, bool backwards = false);
        ~Walk();
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;
        /// The next renderer to visit, or null at the end.
        jRenderer* Next();
        /// The renderer returned last has left the list (removed or destroyed): do not touch it.
        bool CurrentGone() const { return currentRemoved; }

    private:
        friend class jRenderList;
        void Forget(jRenderer* r, bool removed);
        jRenderList& list;
        jRenderer* upcoming = nullptr;
        jRenderer* current = nullptr;
        jRenderer* stop = nullptr;  ///< the last renderer to visit
        bool backwards;
        bool started = false;
        bool resume = false;  ///< the current one was taken out: go on with `upcoming`
        bool currentRemoved = false;
        Walk* outer;
    };

    /// What PickSprite asks of each renderer under the pick rectangle: the sprite it shows
    /// there (itself, or one of its members), or null to look further down. `pick` is the pick
    /// rectangle; (x, y, w, h) the pick as asked. The sprite layer knows the sprite kinds and
    /// installs its picker when a sprite is made (its table of sprite kinds); until then PickSprite
    /// finds nothing, as there is no sprite to find.
    using SpritePicker = jSprite* (*)(jRenderer* r, const RECT& pick, int x, int y, int w, int h);
    static void SetSpritePicker(SpritePicker picker);

private:
    void Insert(jRenderer* r);
    void Unlink(jRenderer* r, bool removed);
    Walk* walks = nullptr;
};
