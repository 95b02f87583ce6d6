// Helpers for the sprite tests: a sprite with its protected steps opened up, a sound that
// records what it is asked to do, and scripts compiled from text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio_base.h"
#include "core/file.h"
#include "sprite/sprite.h"

class TestSprite : public jSprite {
public:
    using jSprite::Copy;
    using jSprite::ExecuteScript;

    // Compiles `text` from a memory file; the result of LoadFromScript.
    int Load(const std::string& text) {
        std::vector<char> memory(text.begin(), text.end());
        jFile file;
        if (!file.Open(memory.data(), long(memory.size()))) return -1;
        int result = LoadFromScript(&file);
        file.Close();
        return result;
    }

    std::vector<jScriptInstruction> Code() const {
        if (!script || !script->instructions) return {};
        return std::vector<jScriptInstruction>(script->instructions, script->instructions + script->count);
    }
};

// Counts its plays; tells `destroyed` when it goes.
class FakeAudio : public jAudio {
public:
    explicit FakeAudio(bool* gone = nullptr) : destroyed(gone) {}
    ~FakeAudio() override {
        if (destroyed) *destroyed = true;
    }
    int PlayAudio(uint32_t length, int loops) override {
        plays.push_back({length, loops});
        return 1;
    }
    struct Play {
        uint32_t length;
        int loops;
    };
    std::vector<Play> plays;
    bool* destroyed;
};

inline std::string Describe(const jScriptInstruction& in) {
    return std::to_string(in.op) + "/" + std::to_string(in.target) + "/" + std::to_string(in.value);
}

inline std::string Describe(const std::vector<jScriptInstruction>& code) {
    std::string out;
    for (const auto& in : code) out += (out.empty() ? "" : " ") + Describe(in);
    return out;
}
