// Every effect in the effect suite: one line each.
#include "effect_suite.h"

#include "effect/effect_blind.h"
#include "effect/effect_explode.h"
#include "effect/effect_palette.h"
#include "effect/effect_radial.h"
#include "effect/effect_weave.h"
#include "effect/effect_wipe.h"
#include "examples/squares_effect.h"

namespace {

// Two pictures sliding along a diagonal leave the corners they have not reached uncovered.
bool NotDiagonal(int path) { return !((path & (jFXLeft | jFXRight)) && (path & (jFXUp | jFXDown))); }

using Kinds = ::testing::Types<
    EffectKind<jEffectWipe, jFXCut>,
    EffectKind<jEffectWipe, jFXWipe>,
    EffectKind<jEffectWipe, jFXSlide, true, NotDiagonal>,
    EffectKind<jEffectBlind, jFXWipe>,  // the doors
    EffectKind<jEffectBlind, jFXSplitBlind>,
    EffectKind<jEffectBlind, jFXBlind>,
    EffectKind<jEffectWeave, jFXWeave>,
    EffectKind<jEffectWeave, jFXWeaveWave>,
    EffectKind<jEffectExplode, jFXExplode>,
    EffectKind<jEffectRadial, jFXSweep1>,
    EffectKind<jEffectRadial, jFXSweep2>,
    EffectKind<jEffectRadial, jFXSweep4>,
    EffectKind<jEffectPalette, jFXPaletteFade, false>,
    EffectKind<Squares, jFXCustom>>;

// Named by the effect's ID and the transition type, as "EWIP_2".
struct KindName {
    template <class Kind>
    static std::string GetName(int) {
        auto effect = Kind::Make();
        return std::string(effect->objectID, 4).substr(0, std::string(effect->objectID, 4).find(' ')) + "_" +
               std::to_string(Kind::type);
    }
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(All, EffectSuite, Kinds, KindName);
