// File names that scripts give, looked for as written and then beside the script.
#include "core/internal/script_names.h"

#include <cstring>

#include "platform/mmio.h"

bool ScriptFileReadable(const std::string& name) {
    // The probe opens the file for reading and closes it at once, so nothing stays open.
    HMMIO probe = mmioOpen(const_cast<char*>(name.c_str()), nullptr, MMIO_READ);
    if (!probe) return false;
    mmioClose(probe, 0);
    return true;
}

std::string NameBesideScript(const char* written, size_t length, const char* scriptName) {
    std::string name(written, length);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    // An absolute name, or one readable as written, never gets the script's directory.
    if (name.empty() || name.front() == '/' || !scriptName || ScriptFileReadable(name)) return name;
    const char* slash = std::strrchr(scriptName, '/');
    if (!slash) return name;
    // The slash is kept: "data/a.txt" naming "b.wav" gives "data/b.wav".
    std::string beside = std::string(scriptName, size_t(slash - scriptName) + 1) + name;
    return ScriptFileReadable(beside) ? beside : name;
}
