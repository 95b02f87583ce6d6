/// \file
/// The palette fade: every colour of the window moves step by step towards one colour (fade to)
/// or from it back to the director's colours (fade from), through the window's palette, so that
/// no pixel is drawn again. With both sprites the fade dips: out to the colour on the from-sprite,
/// back in on the to-sprite.
#pragma once

#include <cstdint>
#include <memory>

#include "effect/effect.h"

/// The palette fade (jFXPaletteFade; jSpriteFX::FadeTo and FadeFrom): path jFXLeft fades from
/// the colour, any other to it. While it runs the director's renderers do not hear of colour
/// changes, and while it fades to the colour nearest-colour searches leave out the system's
/// colours; both settings are put back at the end.
class jEffectPalette : public jEffect {
public:
    /// A fade to and from black.
    jEffectPalette();
    /// A fade to and from (red, green, blue).
    jEffectPalette(unsigned char red, unsigned char green, unsigned char blue);

    void Initialize(jSpriteFX* fx) override;
    void Cycle(DWORD late) override;

    RGBQUAD fadeColor;  ///< the colour faded to or from
    int16_t stepAmount;  ///< colour units per step, times 100
    int16_t fraction;    ///< hundredths of a unit carried from step to step
    ///@{
    /// The 256 colours the fade moves towards, and those the window shows now; owned by the
    /// effect, null when they could not be had.
    RGBQUAD* targetColors;
    RGBQUAD* currentColors;
    ///@}
    ///@{
    /// Steps run, and steps in all (the step size makes sure they cover the whole 255).
    int16_t stepsDone;
    int16_t totalSteps;
    ///@}
    int16_t savedInform;  ///< the director's broadcast setting before the fade: -1 on, 0 off

private:
    void Step();
    void Start();
    void Finish();
    // Moves the colours by `units` and hands them to the window's palette.
    void ShowColors(BYTE units);
    // The current colours moved by `units` towards the targets, and packed into `entries` as
    // palette entries with the given flags.
    void MoveAndPack(BYTE units, PALETTEENTRY* entries, BYTE entryFlags);
    std::unique_ptr<RGBQUAD[]> colorMemory;  // target, current and the director's own colours
    RGBQUAD* realColors = nullptr;
    int16_t savedMatch = 1;
    int16_t firstShown = 0, lastShown = 255;  // the entries the window's palette takes from the fade
    bool started = false;
    bool dip = false;     // fade to the colour, then back from it on the to-sprite
    bool failed = false;  // no colour arrays: ends at its first step
};
