// Writes the demo's music into a folder: tune.mid (the demo's loop) and busy.mid (60 s of a
// busy General MIDI song, as the benchmark plays it).
#include <cstdio>
#include <string>
#include <vector>

#include "tune.h"

namespace {
bool Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* out = std::fopen(name.c_str(), "wb");
    if (!out) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}
}  // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : ".";
    if (!Write(folder + "/tune.mid", MakeDemoTune()) || !Write(folder + "/busy.mid", MakeBusySong(60))) {
        std::fprintf(stderr, "make_tune: cannot write into %s\n", folder.c_str());
        return 1;
    }
    std::printf("make_tune: tune.mid, busy.mid in %s\n", folder.c_str());
    return 0;
}
