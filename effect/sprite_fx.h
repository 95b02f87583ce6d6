/// \file
/// The transition sprite: takes two sprites into its own group, stands in their place in the
/// render list and draws each of them where its effect says, until the effect has finished;
/// then the to-sprite takes its place and the done notification is posted.
#pragma once

#include <cstdint>

#include "effect/effect.h"
#include "sprite/sprite_group.h"

/// Both paths' bits: a diagonal (jFXLeft | jFXUp) or a combined path.
constexpr jFXPath operator|(jFXPath a, jFXPath b) { return jFXPath(int16_t(a) | int16_t(b)); }

/// The transition sprite: changes one sprite into another. It takes both into its own group,
/// stands in their place in the render list (at the from-sprite's place and z level) and draws
/// each where its effect says at every step; when the effect has finished, the to-sprite takes
/// its place in the list and the done notification (NotifyDone) is posted. It holds its effect
/// by use count.
class jSpriteFX : public jSpriteGroup {
public:
    /// A transition sprite with nothing to do yet; random types and paths are drawn from the
    /// default choice tables.
    jSpriteFX();
    /// A transition sprite asked for a transition at once (Transition).
    jSpriteFX(jSprite* from, jSprite* to, jFXType type, jFXPath path, int duration);
    ///@{
    /// Copies the sprite's state and the choice tables; not the members, effect or parameters.
    jSpriteFX(const jSpriteFX& source);
    jSpriteFX& operator=(const jSpriteFX& source);
    ~jSpriteFX() override;
    ///@}

    void Added() override;
    void Draw(const RECT* rects, int count) override;
    void Cycle(DWORD late) override;
    /// The group's next due time, or the effect's next step when that comes first.
    DWORD Due(DWORD elapsed) const override;
    /// Lets go of a member; a sprite of the running transition is no longer drawn by it.
    void RemoveSprite(jSprite* sprite) override;

    /// Starts a transition from `from` to `to` (either may be null) over `duration`
    /// milliseconds (0 to 32767; a negative one counts as 0); it begins at once when this sprite
    /// is (or by this call gets) in a render list, else when it is added to one.
    virtual void Transition(jSprite* from, jSprite* to, jFXType type, jFXPath path, int duration);
    ///@{
    /// The director's colours fade to (red, green, blue), or from it back to the real colours,
    /// over `duration` milliseconds; the sprites of the last Transition stay as they are.
    virtual void FadeTo(unsigned char red, unsigned char green, unsigned char blue, int duration);
    virtual void FadeFrom(unsigned char red, unsigned char green, unsigned char blue, int duration);
    ///@}
    /// Size of the effects' pieces (slats, strips, bands) in pixels from the next transition
    /// on; 0 or less: the effect's default.
    virtual void SetGrainSize(int pixels);
    /// How many pieces an effect divides into when no grain size is set; 0 or less: its default.
    virtual void SetIntervals(int count);
    /// Milliseconds per step from the next transition on; 0 or less: 33.
    virtual void SetFrameRate(int milliseconds);
    /// Installs an effect (held by use count; null lets go of the present one).
    virtual void SetEffect(jEffect* newEffect);
    /// Ends the transition: the to-sprite takes this sprite's place, which leaves its list, and
    /// the done notification is posted (once per transition).
    virtual void Done();

    /// Seeds the generator that random types and paths are drawn from (the constructor seeds it
    /// with the time of day, or on the virtual clock with its time, so that a run repeats).
    void SeedRandom(uint32_t seed) { randomState = seed; }
    /// The next number of the generator, 0 to 32767.
    int Random();

    static constexpr int ChoiceEntries = 15;  ///< room of each choice table

    const jFXParams* const params;  ///< the record, read-only
    ///@{
    /// The types and paths a jFXRandom type or a 0 path is drawn from, each with the same
    /// chance; a 0 entry ends a table early. The application may change them.
    int16_t typeChoices[ChoiceEntries];
    int16_t pathChoices[ChoiceEntries];
    ///@}
    jFXParams record;  ///< the transition asked for last (type and path drawn by then)
    jEffect* effect;  ///< the effect that runs it, held by use count; null: none
    int16_t pending;  ///< 1 from a Transition or fade until its Done

protected:
    /// Places the sprite over the two sprites and initialises the effect: the start of a
    /// transition, once the sprite is in a render list.
    void BeginTransition();

private:
    // What the lists were before a step, so that a step invalidates only what it changed.
    static constexpr int trackedPieces = 256;
    static constexpr int rowCost = 96;         // a drawn row's set-up, in pixels
    void RememberLists();
    void InvalidateChanges();
    RECT shownFrom[trackedPieces];
    RECT shownTo[trackedPieces];
    int16_t shownFromCount = -1;  // -1: not tracked (too many pieces, or none yet)
    int16_t shownToCount = -1;
    int16_t Choose(const int16_t* choices);
    void ReleaseEffect();
    void StartFade(unsigned char red, unsigned char green, unsigned char blue, int duration, jFXPath path);
    uint32_t randomState;
};
