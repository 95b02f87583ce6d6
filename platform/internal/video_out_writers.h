// What the film writers share: their openers for the table in video_out.cpp, the output file
// that removes itself unless finished, and the comparison of one frame's colours with the last.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/video_out.h"

using VideoOutOpener = std::unique_ptr<VideoOut> (*)(const char* path, const VideoOutSettings& settings,
                                                      std::string* problem);
std::unique_ptr<VideoOut> OpenGifOut(const char* path, const VideoOutSettings& settings, std::string* problem);
std::unique_ptr<VideoOut> OpenAviOut(const char* path, const VideoOutSettings& settings, std::string* problem);
// libavformat and its encoders: MP4, WebM, Matroska, QuickTime (video_out/).
std::unique_ptr<VideoOut> OpenEncodedOut(const char* path, const VideoOutSettings& settings, std::string* problem);

// A file written through checked calls. Unless Keep() was called, the destructor removes it
// (a regular file only: /dev/full or a pipe stays). Every failure keeps its first reason.
class VideoOutFile {
public:
    ~VideoOutFile();
    bool Create(const char* path, std::string& problem);
    bool Write(const void* data, size_t bytes, std::string& problem);
    bool WriteAt(uint64_t offset, const void* data, size_t bytes, std::string& problem);
    uint64_t Position() const { return position; }
    // Flushes and closes; true when every byte reached the file.
    bool Close(std::string& problem);
    void Keep() { keep = true; }

private:
    std::FILE* file = nullptr;
    std::string path;
    bool regular = false;
    bool keep = false;
    uint64_t position = 0;
};

// Removes `path` when it is a regular file (an unfinished film).
void RemoveUnfinished(const std::string& path);
// "cannot write it: <strerror(error)>".
std::string WriteProblem(int error);

// The colour each pixel of a view shows, 0xRRGGBB, top row first.
void ViewColours(const DCView& view, std::vector<uint32_t>& colours);
// The smallest rectangle holding every pixel where two frames' values differ; empty (all 0)
// when none does.
RECT ChangedArea(const uint32_t* a, const uint32_t* b, int width, int height);
