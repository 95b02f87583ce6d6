/*
 * Turns a "TYPE[:PATH]" option into transition numbers and runs one transition between two
 * sprites. Two name tables serve both the parsing and the lists shown in help and error texts, so
 * a new entry reaches all of them. The run is a jSpriteFX made in Start; its end arrives as a
 * window message, and the destructor then settles who owns the sprites.
 */
#include "tools/play_transition.h"

#include <cstring>

namespace {

struct Name {
    const char* name;
    int value;
};

// The transition types by the lower-case names of their kinds.
const Name typeNames[] = {
    {"cut", jFXCut},       {"wipe", jFXWipe},         {"slide", jFXSlide},     {"splitblind", jFXSplitBlind},
    {"blind", jFXBlind},   {"weave", jFXWeave},       {"weavewave", jFXWeaveWave}, {"explode", jFXExplode},
    {"sweep1", jFXSweep1}, {"sweep2", jFXSweep2},     {"sweep4", jFXSweep4},   {"fade", jFXPaletteFade},
};

const Name pathNames[] = {
    {"left", jFXLeft}, {"right", jFXRight}, {"up", jFXUp}, {"down", jFXDown}, {"horizontal", jFXHorizontal}, {"vertical", jFXVertical},
};

// Exact, case-sensitive match; the table's size is deduced from the array, so entries can be added
// freely.
template <size_t N>
const Name* Find(const Name (&table)[N], const std::string& name) {
    for (const Name& entry : table)
        if (name == entry.name) return &entry;
    return nullptr;
}

template <size_t N>
std::string List(const Name (&table)[N]) {
    std::string out;
    for (const Name& entry : table) out += (out.empty() ? "" : ", ") + std::string(entry.name);
    return out;
}

}  // namespace

std::string TransitionTypeNames() { return List(typeNames); }
std::string TransitionPathNames() { return List(pathNames); }

// With "wipe:left+down" the type is wipe, then the loop takes "left" and, from start 5, "down",
// and ORs their bits. An empty part, as in "wipe:" or "wipe:left+", matches no name and is
// refused. On false, type and path may already have been changed.
bool ParseTransition(const std::string& text, int& type, int& path, std::string& problem) {
    size_t colon = text.find(':');
    const Name* kind = Find(typeNames, text.substr(0, colon));
    if (!kind) {
        problem = "--transition: unknown type \"" + text.substr(0, colon) + "\" (one of " + List(typeNames) + ")";
        return false;
    }
    type = kind->value;
    path = 0;  // drawn at random
    if (colon == std::string::npos) return true;
    std::string rest = text.substr(colon + 1);
    for (size_t start = 0;;) {
        size_t plus = rest.find('+', start);
        std::string part = rest.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        const Name* bit = Find(pathNames, part);
        if (!bit) {
            problem = "--transition: unknown path \"" + part + "\" (names of " + List(pathNames) + " joined with +)";
            return false;
        }
        path |= bit->value;
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    return true;
}

TransitionShow::TransitionShow(jDirector& stage, HWND notified, unsigned done) : director(stage), window(notified), message(done) {}

TransitionShow::~TransitionShow() {
    if (!fx) return;
    // Still running: the two sprites are its members and go with it. Done: the to-sprite is
    // the director's, the from-sprite nobody's.
    const bool holding = fx->pending != 0;
    director.Remove(fx);
    delete fx;
    // Deleted only when no render list holds it and its use count is zero.
    if (!holding && from && !from->renderList && from->useCount == 0) delete from;
}

void TransitionShow::Start(jSprite* first, jSprite* second, int type, int path, int duration) {
    from = first;
    fx = new jSpriteFX;
    // Asked for before the transition starts, so its end cannot come unannounced.
    fx->NotifyDone(window, message, 0);
    fx->Transition(first, second, jFXType(type), jFXPath(path), duration);
}
