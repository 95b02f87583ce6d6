// The demo scene as files: its pictures, animations, film, sounds, music and the LOD files that
// make sprites of them (frames cut from pictures, and the sprites' own scripts), written into a
// folder, so that the scene is described by files a user can read, change and play one by one.
#pragma once

#include <string>

#include "write_files.h"

// The size of the stage the files are made for.
constexpr int DemoStageWidth = 640, DemoStageHeight = 480;
// The gull's strip: frames of this size, side by side.
constexpr int DemoGullWidth = 64, DemoGullHeight = 40, DemoGullFrames = 8;
constexpr int DemoGullFrameTime = 40;  // milliseconds: one step of its flight

// Every file of the scene, for WriteGeneratedFiles: its name in the folder and its bytes.
std::vector<GeneratedFile> MakeSceneFiles();
// The gull's LOD file: the image script cuts its frames out of gull.bmp, the sprite script after
// END flies it across the sky, calling once each time round.
std::string GullScene();
