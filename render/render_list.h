/// \file
/// The renderers of one director: a circular list in ascending z with timed cycles, hit tests,
/// palette-change broadcast and picking.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/types.h"

class jRenderer;
class jDirector;
class jSprite;

/// Renderers in ascending z (equal levels in the order added), held by use count: a
/// director's stage, or a sprite group's members. The list's end lets go of every renderer,
/// deleting those nobody else holds.
class jRenderList {
public:
    jRenderList();
    jRenderList(const jRenderList&) = delete;
    jRenderList& operator=(const jRenderList&) = delete;
    ~jRenderList();

    /// Takes `r` (it is held from now on) at its z level; on a stage it is told (Added) and
    /// drawn. 0 when `r` is null or already in a list, else 1.
    int Add(jRenderer* r);
    /// Lets go of `r` (Removed), redrawing where it was; it is not deleted. 0 when it is not in
    /// this list, else 1.
    int Remove(jRenderer* r);
    /// Puts `r` back in order after its zLevel changed.
    void ChangeZ(jRenderer* r);
    /// Calls Cycle on every renderer whose interval has passed, in z order, with how late it
    /// comes; the milliseconds until the next one is due (Due), 0 when none is timed.
    DWORD Cycle();
    /// Calls Hit on each renderer whose hitMask meets another's hitID where their z ranges and
    /// hit rectangles overlap.
    void HitCheck();
    /// Calls every renderer's ColorChange.
    void ColorChange();
    /// The topmost renderer whose hit rectangle meets the pick rectangle (PickRect), or null.
    jRenderer* Pick(int x, int y, int w, int h);
    /// The topmost sprite under the pick rectangle whose picture is not transparent there,
    /// looking into groups; null when there is none (or no sprite was ever made).
    jSprite* PickSprite(int x, int y, int w, int h);

    /// The pick rectangle around (x, y): w and h wide, split so that Pick(x, y, 1, 1) is pixel (x-1, y-1).
    static RECT PickRect(int x, int y, int w, int h);

    jRenderer* head;  ///< the lowest renderer; null when the list is empty
    DWORD now;  ///< the clock as the last Cycle read it
    jDirector* director;  ///< the stage the renderers draw on; null for a group off stage

    /// A walk over the list that stays valid while callbacks add, remove, re-order or destroy
    /// renderers: Remove and ChangeZ move every registered walk past the renderer they take out.
    class Walk {
    public:
        /// Starts at the lowest renderer, or at the topmost one `backwards`.
        explicit Walk(jRenderList& list, bool backwards = false);
        /// Goes on forwards after `from` (a listed renderer), as if `from` had just been returned.
        Walk(jRenderList& list, jRenderer* from);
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
        jRenderer* stop = nullptr;  // the last renderer to visit
        bool backwards;
        bool started = false;
        bool resume = false;  // the current one was taken out: go on with `upcoming`
        bool currentRemoved = false;
        Walk* outer;
    };

    /// What PickSprite asks of each renderer under the pick rectangle: the sprite it shows
    /// there (itself, or one of its members), or null to look further down. `pick` is the pick
    /// rectangle; (x, y, w, h) the pick as asked. The sprite layer knows the sprite kinds and
    /// installs its picker when a sprite is made (its table of sprite kinds); until then PickSprite
    /// finds nothing, as there is no sprite to find.
    using SpritePicker = jSprite* (*)(jRenderer* r, const RECT& pick, int x, int y, int w, int h);
    /// Installs the picker PickSprite asks (one for every list).
    static void SetSpritePicker(SpritePicker picker);

private:
    void Insert(jRenderer* r);
    void Unlink(jRenderer* r, bool removed);
    Walk* walks = nullptr;
    // The renderers in list order, copied again when the list has changed since.
    const std::vector<jRenderer*>& InOrder();
    uint32_t GatherHitTargets(const std::vector<jRenderer*>& listed);
    void LiveHitCheck(Walk& hitters, Walk* targets);
    uint64_t changes = 0;  // every insertion and unlinking
    uint64_t orderSeen = ~uint64_t(0);
    std::vector<jRenderer*> order;
    bool hitChecking = false;
    std::vector<size_t> hitTargets;
    // The first and last renderer of every z level in the list, so that a renderer joins its
    // place (after the last of its level) without walking the list.
    struct Level {
        jRenderer* first;
        jRenderer* last;
    };
    std::map<int16_t, Level> levels;
};
