// The transition type and path names, and the reading of "TYPE[:PATH]".
#include "effect/transition_names.h"

namespace {

// Each name stands once and in lower case, so the order of entries affects only how lists print,
// not what Find returns.
const jFXName typeNames[] = {
    {"cut", jFXCut},       {"wipe", jFXWipe},         {"slide", jFXSlide},         {"splitblind", jFXSplitBlind},
    {"blind", jFXBlind},   {"weave", jFXWeave},       {"weavewave", jFXWeaveWave}, {"explode", jFXExplode},
    {"sweep1", jFXSweep1}, {"sweep2", jFXSweep2},     {"sweep4", jFXSweep4},       {"fade", jFXPaletteFade},
};

const jFXName pathNames[] = {
    {"left", jFXLeft}, {"right", jFXRight}, {"up", jFXUp}, {"down", jFXDown}, {"horizontal", jFXHorizontal}, {"vertical", jFXVertical},
};

// Compares whole strings, so "Wipe", "wip" and an empty name all miss. The result points into the
// table itself, which is static here and outlives the call.
const jFXName* Find(std::span<const jFXName> table, const std::string& name) {
    for (const jFXName& entry : table)
        if (name == entry.name) return &entry;
    return nullptr;
}

// Returns false in each case, so ParseFXName can report the name and fail in one statement.
bool Refuse(const std::string& name, bool path, std::string* unknown, bool* inPath) {
    if (unknown) *unknown = name;
    if (inPath) *inPath = path;
    return false;
}

}  // namespace

std::span<const jFXName> FXTypeNames() { return typeNames; }
std::span<const jFXName> FXPathNames() { return pathNames; }

std::string FXNameList(std::span<const jFXName> names) {
    std::string out;
    for (const jFXName& entry : names) out += (out.empty() ? "" : ", ") + std::string(entry.name);
    return out;
}

bool ParseFXName(const std::string& text, jFXType* type, jFXPath* path, std::string* unknown, bool* inPath) {
    const size_t colon = text.find(':');
    // Without a colon the count is npos and substr takes the whole text.
    const std::string typeName = text.substr(0, colon);
    const jFXName* kind = Find(typeNames, typeName);
    if (!kind) return Refuse(typeName, false, unknown, inPath);
    int bits = 0;
    if (colon != std::string::npos) {
        const std::string rest = text.substr(colon + 1);
        // For "left+up" the first pass takes "left", the second starts at 5 and takes "up". A
        // trailing or doubled '+', or nothing after the colon, gives an empty part, which is
        // refused.
        for (size_t start = 0;;) {
            const size_t plus = rest.find('+', start);
            const std::string part = rest.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
            const jFXName* bit = Find(pathNames, part);
            if (!bit) return Refuse(part, true, unknown, inPath);
            bits |= bit->value;
            if (plus == std::string::npos) break;
            start = plus + 1;
        }
    }
    // Written only once all names are known, so a refused text leaves both outputs untouched.
    if (type) *type = jFXType(kind->value);
    if (path) *path = jFXPath(bits);
    return true;
}
