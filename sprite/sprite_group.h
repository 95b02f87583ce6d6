/// \file
/// The sprite group: sprites held in a render list of their own that the director sees as one
/// sprite, moved, timed, shown and picked together, optionally driven by a script of its own.
#pragma once

#include "render/render_list.h"
#include "sprite/sprite.h"

/// Sprites moved, timed, shown and picked as one: the group holds its members in a render list
/// of its own (by use count), draws them in their z order inside its bounding box, and runs its
/// own script at its own interval while every member keeps its own timing. Moving the group
/// moves every member by the same difference.
class jSpriteGroup : public jSprite {
public:
    jSpriteGroup();
    /// A group whose script is read from `fileName` (nothing is said when it cannot be opened).
    explicit jSpriteGroup(const char* fileName);
    ~jSpriteGroup() override;

    void Added() override;
    void Removed() override;
    void Draw(const RECT* rects, int count) override;
    void Cycle(DWORD late) override;
    /// The earliest of its members' next steps and its own next script slice: it is cycled at
    /// every director cycle, but the director need not draw a frame before one of those.
    DWORD Due(DWORD elapsed) const override;
    void Hit(jRenderer* other) override;
    void ColorChange() override;
    void Move(int x, int y, int z) override;
    void ViewSize(int width, int height) override;
    void Speed(int percent) override;
    void DropFrames(int on) override;
    void Loop(int on) override;
    int LoadFromScript(jFile* file) override;

    /// Makes `sprite` a member, held by use count; a sprite already in a list is refused.
    virtual void AddSprite(jSprite* sprite);
    /// Lets go of a member (deleted when nothing else holds it).
    virtual void RemoveSprite(jSprite* sprite);
    /// The topmost member whose hit rectangle meets the pick rectangle around (x, y)
    /// (jRenderList::PickRect), or null.
    virtual jRenderer* Pick(int x, int y, int width, int height);
    /// The topmost member sprite that shows a pixel that is not transparent under the pick
    /// rectangle, looking into members that hold sprites themselves; or null.
    virtual jSprite* PickSprite(int x, int y, int width, int height);

    /// rect = the union of the members' rectangles, unless a view window fixes it.
    void ComputeBoundBox();

    jRenderList* sprites;  ///< the members, owned by the group; null when it could not be had
    DWORD scriptInterval;  ///< milliseconds between the group's own script slices
    DWORD lastScriptTime;  ///< the clock at the last script slice

protected:
    /// Milliseconds from `now` (the clock `elapsed` after the last Cycle) until the clock
    /// reaches `at`: at least 1, as what is due already is stepped at the next cycle.
    static DWORD Until(DWORD at, DWORD now);

private:
    DWORD membersDueAt = 0;  // when the next member is due, by the clock
    bool membersTimed = false;  // some member has an interval
};
