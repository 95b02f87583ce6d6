// The sprite-script compiler: keyword lines read through the tokenizer into instructions,
// sounds opened for WAVEFILE lines, then the labels resolved to instruction indexes.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "audio/audio_formats.h"
#include "audio/audio_wav.h"
#include "core/internal/report_count.h"
#include "core/internal/script_names.h"
#include "sprite/script.h"
#include "sprite/sprite.h"

namespace {

// A decimal number after optional blanks or tabs and an optional sign, read up to the first
// other character.
struct Number {
    uint32_t wrapped = 0;   // modulo 2^32: the 32-bit value ("SET 4294967295" sets every bit)
    int64_t exact = 0;      // saturated far beyond 32 bits, to tell what does not fit
    std::string text;       // sign and digits as written
};

Number ReadNumber(const char* p) {
    Number n;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        n.text += *p++;
    }
    constexpr int64_t saturation = int64_t(1) << 40;
    for (; *p >= '0' && *p <= '9'; ++p) {
        unsigned digit = unsigned(*p - '0');
        n.wrapped = n.wrapped * 10u + digit;
        if (n.exact < saturation) n.exact = n.exact * 10 + digit;
        n.text += *p;
    }
    if (negative) {
        n.wrapped = 0u - n.wrapped;
        n.exact = -n.exact;
    }
    return n;
}

int32_t ValueOf(const char* text) { return int32_t(ReadNumber(text).wrapped); }

bool HasLabel(int code) {
    return code == jOpIf || code == jOpIfNot || code == jOpIfFrame || code == jOpIfHit || code == jOpIfHitID ||
           code == jOpIfHitMask || code == jOpGoto || code == jOpLoop;
}

bool HasTwoOperands(int code) {
    return code == jOpIf || code == jOpIfNot || code == jOpIfFrame || code == jOpIfHitID || code == jOpIfHitMask;
}

// Reads a label operand into `target`; a missing one (0) and one that no 16-bit label can be
// are reported, and the caller turns the instruction into a NOP.
bool ReadLabel(jObject& reporter, const char* text, int code, int16_t* target) {
    Number label = ReadNumber(text);
    if (label.exact == 0) {
        reporter.Error(jErrMissingParameter, jScript::Keywords[code]);
        return false;
    }
    if (label.exact < -32768 || label.exact > 32767) {
        reporter.Error(jErrNoLabel, label.text.c_str());
        return false;
    }
    *target = int16_t(label.exact);
    return true;
}

// A WAVEFILE line: the named file becomes the sprite's next sound, opened by the class the sound
// format table gives its extension (AIFF, AU, compressed sound and MIDI as well as WAV); a name
// the table does not know is read as a WAV file or a headerless wave stream. A sampled sound's
// header is read here, so that a file that is no sound is said once now and added to nothing,
// rather than refused again by every SOUND that plays it. A file that cannot be opened, or
// whose reader finds no sound in it, is the script's problem: the sprite says so (its Error is
// where an application hears of script problems), not the sound. A sound that says what is
// wrong with it (an encoding nothing reads, a damaged file) says it itself, once.
// A relative name that cannot be read as written is taken beside the script, so that a script
// names its sounds as they lie next to it, wherever the program was started.
void OpenScriptSound(jSprite& sprite, const char* operand, size_t length, const std::string& scriptName) {
    const std::string name = NameBesideScript(operand, length, scriptName.c_str());
    if (!ScriptFileReadable(name)) {
        sprite.Error(jErrFileOpen, name.c_str());
        return;
    }
    const uint32_t reportsBefore = jReportsMade();
    const jAudioFormat* format = FindAudioFormat(name.c_str());
    jAudio* sound = format ? format->open(name.c_str()) : OpenAudioFile<jAudioWAV>(name.c_str());
    if (!sound) {
        if (jReportsMade() == reportsBefore) sprite.Error(jErrOutOfMemory, name.c_str());
        return;
    }
    if (auto* wave = dynamic_cast<jAudioWAV*>(sound); wave && !wave->format && !wave->ReadAudioHeader(0)) {
        // A file of another kind than its name says is refused without a word by its reader.
        if (jReportsMade() == reportsBefore) sprite.Error(jErrFileType, name.c_str());
        delete sound;
        return;
    }
    sprite.AddSound(sound);
    if (sound->useCount == 0) delete sound;  // the list had no room for it
}

// The instruction of one keyword line, its operand read by the keyword's kind.
jScriptInstruction CompileLine(jSprite& sprite, int code, const char* operand, size_t length, const std::string& scriptName) {
    jScriptInstruction record{uint16_t(code), 0, 0};
    if (HasTwoOperands(code)) {
        const char* comma = std::strchr(operand, ',');
        if (!comma) {
            sprite.Error(jErrMissingParameter, jScript::Keywords[code]);
            record.op = jOpNop;
        } else {
            record.value = ValueOf(operand);
            if (!ReadLabel(sprite, comma + 1, code, &record.target)) record.op = jOpNop;
        }
    } else if (HasLabel(code)) {
        if (!ReadLabel(sprite, operand, code, &record.target)) record.op = jOpNop;
    } else if (code == jOpAdvanceFrame) {
        record.value = ValueOf(operand);
        if (record.value == 0) record.value = 1;
    } else if (code == jOpWaveFile) {
        OpenScriptSound(sprite, operand, length, scriptName);
    } else if (code != jOpNop && code != jOpPause && code != jOpHide && code != jOpShow && code != jOpEndCycle) {
        record.value = ValueOf(operand);
    }
    return record;
}

// Turns the label numbers of instructions `firstNew` on into instruction indexes. Only this
// load's instructions: those of earlier loads already hold indexes. A label may be defined by
// any load.
void ResolveLabels(jObject& reporter, jScript& script, int firstNew) {
    jScriptInstruction* code = script.instructions;
    for (int i = firstNew; i < script.count; ++i) {
        jScriptInstruction& referring = code[i];
        if (referring.target == 0) continue;
        int found = -1;
        for (int j = 0; j < script.count && found < 0; ++j)
            if ((code[j].op == jOpLabel || code[j].op == jOpColonLabel) && code[j].value == referring.target) found = j;
        if (found < 0) {
            char number[8];
            std::snprintf(number, sizeof number, "%d", int(referring.target));
            reporter.Error(jErrNoLabel, number);
            referring.op = jOpNop;
        } else {
            referring.target = int16_t(found);
        }
    }
}

}  // namespace

int jSprite::LoadFromScript(jFile* file) {
    if (!file || !file->isOpen) return 0;
    // Kept apart from the file: the tokenizer's buffer may lie next to the name.
    const std::string scriptName = file->fileName ? file->fileName : "";
    if (!script) {
        script = new (std::nothrow) jScript;
        if (!script) {
            Error(jErrOutOfMemory, nullptr);
            return 0;
        }
        ++script->useCount;
    }
    const int16_t firstNew = script->count;
    for (;;) {
        int code = file->Parse(jScript::Keywords);
        if (code < 0 || code >= jOpEnd) break;
        char* operand = reinterpret_cast<char*>(file->readPtr);
        const size_t length = std::strlen(operand);  // the tokenizer ends every operand in place
        script->Append(CompileLine(*this, code, operand, length, scriptName));  // beyond the last slot: dropped without a word
        if (length) file->Seek(long(length), jSeekCurrent);
    }
    if (script->count == 0) {
        ReleaseScript();
        return 0;
    }
    ResolveLabels(*this, *script, firstNew);
    return 1;
}
