// Writes the demo's pictures into a folder (made when missing): landscape.bmp, mountains.bmp,
// ball.bmp, ball.pcx, windmill.avi and the animations pinwheel.gif and lantern.flc.
#include <cstdio>
#include <string>

#include "pictures.h"
#include "write_files.h"

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : ".";
    const bool ok = WriteGeneratedFiles("make_pictures", folder,
                                        {{"landscape.bmp", MakeLandscapeBMP(640, 480)},
                                         {"mountains.bmp", MakeMountainsBMP(640, 480)},
                                         {"ball.bmp", MakeBallBMP(48)},
                                         {"ball.pcx", MakeBallPCX(48)},
                                         {"windmill.avi", MakeWindmillAVI(64, 12)},
                                         {"pinwheel.gif", MakePinwheelGIF(56, 8)},
                                         {"lantern.flc", MakeLanternFLC(44, 12)}});
    if (!ok) return 1;
    std::printf("make_pictures: landscape.bmp, mountains.bmp, ball.bmp, ball.pcx, windmill.avi, pinwheel.gif, lantern.flc in %s\n",
                folder.c_str());
    return 0;
}
