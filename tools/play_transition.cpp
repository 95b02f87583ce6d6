/*
 * Turns the --transition text into type and path numbers for the caller, then runs one jSpriteFX
 * on the director's stage, from Start until the destructor takes it off again.
 */
#include "tools/play_transition.h"

#include "effect/transition_names.h"

std::string TransitionTypeNames() { return FXNameList(FXTypeNames()); }
std::string TransitionPathNames() { return FXNameList(FXPathNames()); }

bool ParseTransition(const std::string& text, int& type, int& path, std::string& problem) {
    // Parsed into locals first, so an unknown name leaves the caller's type and path as they were.
    jFXType kind;
    jFXPath bits;
    std::string unknown;
    bool inPath = false;
    if (!ParseFXName(text, &kind, &bits, &unknown, &inPath)) {
        problem = inPath ? "--transition: unknown path \"" + unknown + "\" (names of " + TransitionPathNames() + " joined with +)"
                         : "--transition: unknown type \"" + unknown + "\" (one of " + TransitionTypeNames() + ")";
        return false;
    }
    type = kind;
    path = bits;
    return true;
}

TransitionShow::TransitionShow(jDirector& stage, HWND notified, unsigned done) : director(stage), window(notified), message(done) {}

TransitionShow::~TransitionShow() {
    if (!fx) return;
    // Still running: the two sprites are its members and go with it. Done: the to-sprite is
    // the director's, the from-sprite nobody's.
    const bool holding = fx->pending != 0;
    // The director lets go of fx before it is deleted; pending was read above because it goes with
    // fx.
    director.Remove(fx);
    delete fx;
    // A from-sprite still in a render list or with a nonzero useCount is left alone.
    if (!holding && from && !from->renderList && from->useCount == 0) delete from;
}

void TransitionShow::Start(jSprite* first, jSprite* second, int type, int path, int duration) {
    from = first;
    fx = new jSpriteFX;
    fx->NotifyDone(window, message, 0);
    fx->Transition(first, second, jFXType(type), jFXPath(path), duration);
}
