// Writes the demo's music into a folder (made when missing): tune.mid (the demo's loop) and
// busy.mid (60 s of a busy General MIDI song, as the benchmark plays it).
#include <cstdio>
#include <string>

#include "support/writers/songs.h"
#include "write_files.h"

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : ".";
    if (!WriteGeneratedFiles("make_tune", folder, {{"tune.mid", MakeDemoTune()}, {"busy.mid", MakeBusySong(60)}})) return 1;
    std::printf("make_tune: tune.mid, busy.mid in %s\n", folder.c_str());
    return 0;
}
