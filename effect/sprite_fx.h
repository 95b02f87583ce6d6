/// \file
/// The transition sprite: takes two sprites into its own group, stands in their place in the
/// render list and draws each of them where its effect says, until the effect has finished;
/// then the to-sprite takes its place and the done notification is posted.
#pragma once

#include <cstdint>

#include "effect/effect.h"
#include "sprite/sprite_group.h"

constexpr jFXPath operator|(jFXPath a, jFXPath b) { return jFXPath(int16_t(a) | int16_t(b)); }

class jSpriteFX : public jSpriteGroup {
public:
    jSpriteFX();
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
    void RemoveSprite(jSprite* sprite) override;

    /// Starts a transition from `from` to `to` (either may be null) over `duration`
    /// milliseconds (0 to 32767; a negative one counts as 0); it begins at once when this sprite
    /// is (or by this call gets) in a render list, else when it is added to one.
    virtual void Transition(jSprite* from, jSprite* to, jFXType type, jFXPath path, int duration);
    ///@{
    /// The director's colours fade to (red, green, blue), or from it back to the real colours.
    virtual void FadeTo(unsigned char red, unsigned char green, unsigned char blue, int duration);
    virtual void FadeFrom(unsigned char red, unsigned char green, unsigned char blue, int duration);
    virtual void SetGrainSize(int pixels);
    virtual void SetIntervals(int count);
    virtual void SetFrameRate(int milliseconds);
    ///@}
    /// Installs an effect (held by use count; null lets go of the present one).
    virtual void SetEffect(jEffect* newEffect);
    /// Ends the transition: the to-sprite takes this sprite's place, which leaves its list, and
    /// the done notification is posted (once per transition).
    virtual void Done();

    /// Seeds the generator that random types and paths are drawn from (the constructor seeds it
    /// with the time of day).
    void SeedRandom(uint32_t seed) { randomState = seed; }
    /// The next number of the generator, 0 to 32767.
    int Random();

    static constexpr int ChoiceEntries = 15;

    const jFXParams* const params;
    int16_t typeChoices[ChoiceEntries];
    int16_t pathChoices[ChoiceEntries];
    jFXParams record;
    jEffect* effect;
    int16_t pending;

protected:
    void BeginTransition();

private:
    ///@{
    /// What the lists were before a step, so that a step invalidates only what it changed.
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
    ///@}
};
