// Writes the demo's pictures into a folder (made when missing): landscape.bmp, mountains.bmp,
// ball.bmp, ball.pcx, windmill.avi and the animations pinwheel.gif and lantern.flc.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pictures.h"

namespace {
bool Write(const std::string& name, const std::vector<unsigned char>& bytes) {
    FILE* out = std::fopen(name.c_str(), "wb");
    if (!out) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}
}  // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : ".";
    std::error_code made;
    std::filesystem::create_directories(folder, made);  // a failure shows as the first file not written
    bool ok = Write(folder + "/landscape.bmp", MakeLandscapeBMP(640, 480)) &&
              Write(folder + "/mountains.bmp", MakeMountainsBMP(640, 480)) && Write(folder + "/ball.bmp", MakeBallBMP(48)) &&
              Write(folder + "/ball.pcx", MakeBallPCX(48)) && Write(folder + "/windmill.avi", MakeWindmillAVI(64, 12)) &&
              Write(folder + "/pinwheel.gif", MakePinwheelGIF(56, 8)) && Write(folder + "/lantern.flc", MakeLanternFLC(44, 12));
    if (!ok) {
        std::fprintf(stderr, "make_pictures: cannot write into %s\n", folder.c_str());
        return 1;
    }
    std::printf("make_pictures: landscape.bmp, mountains.bmp, ball.bmp, ball.pcx, windmill.avi, pinwheel.gif, lantern.flc in %s\n",
                folder.c_str());
    return 0;
}
