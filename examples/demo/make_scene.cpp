// Writes the demo scene's files into a folder (made when missing): its pictures, animations,
// film, sounds, music and LOD files; quarrow-play plays each of them, the LOD files as sprites.
#include <cstdio>
#include <string>

#include "scene_files.h"

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : ".";
    const std::vector<GeneratedFile> files = MakeSceneFiles();
    if (!WriteGeneratedFiles("make_scene", folder, files)) return 1;
    std::printf("make_scene:");
    for (const auto& [name, bytes] : files) std::printf(" %s", name);
    std::printf(" in %s\n", folder.c_str());
    return 0;
}
