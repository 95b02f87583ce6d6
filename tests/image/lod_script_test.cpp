// LOD image scripts: frames cut from pictures by RECT and TILE, whole files and selected frames,
// origins, times and changed rectangles; pictures found beside the script; hostile scripts.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>

#include "core/rect.h"
#include "platform/gif_writer.h"
#include "image/image_bitmap.h"
#include "image_files.h"
#include "support/notice_recorder.h"
#include "support/temp_dir.h"

namespace {

// A picture whose pixel (x, y) is (x + 3 y) % 200 + 10, in greys.
Picture Ramp(int width, int height) {
    Picture p(static_cast<size_t>(height), std::vector<uint32_t>(static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p[size_t(y)][size_t(x)] = uint32_t((x + 3 * y) % 200 + 10);
    return p;
}

Picture Cut(const Picture& p, RECT r) {
    Picture out;
    for (int y = r.top; y < r.bottom; ++y) out.emplace_back(p[size_t(y)].begin() + r.left, p[size_t(y)].begin() + r.right);
    return out;
}

// The current frame's colours as 0xRRGGBB (frames of several pictures share one table, so
// indices may have moved).
Picture FramePixels(const jImageBitmap& list) {
    const jBitmap& b = *list.currentNode->bitmap;
    const RECT& r = list.currentNode->source;
    Picture out;
    for (int y = r.top; y < r.bottom; ++y) {
        out.emplace_back();
        for (int x = r.left; x < r.right; ++x) {
            const RGBQUAD& c = b.colorTable[b.topRow[y * b.rowStep + x]];
            out.back().push_back(uint32_t(c.rgbRed) << 16 | uint32_t(c.rgbGreen) << 8 | c.rgbBlue);
        }
    }
    return out;
}

// Grey indices as their colours.
Picture Grey(Picture p) {
    for (auto& row : p)
        for (auto& v : row) v *= 0x010101u;
    return p;
}

const uint32_t stepColours[] = {0x000000, 0x400000, 0x800000, 0xC00000, 0xFF0000, 0xFFFFFF, 0x00FF00, 0x0000FF};
// A frame of the steps GIF: every pixel frame + 1.
Picture Step(int frame, int width = 6, int height = 4) {
    return Picture(size_t(height), std::vector<uint32_t>(size_t(width), stepColours[frame + 1]));
}

// A four-frame GIF: frame i is 6 × 4, every pixel i + 1, shown 10 (i + 1) ms.
std::vector<uint8_t> Steps() {
    GifPicture fixture;
    fixture.width = 6;
    fixture.height = 4;
    fixture.globalColors.assign(std::begin(stepColours), std::end(stepColours));
    for (int i = 0; i < 4; ++i) {
        GifFrame f;
        f.width = 6;
        f.height = 4;
        f.pixels.assign(24, uint8_t(i + 1));
        f.delay = i + 2;
        fixture.frames.push_back(f);
    }
    return EncodeGIF(fixture);
}

struct Scene {
    TempDir dir;
    std::string picture = dir.Write("strip.bmp", SimpleBMP(Ramp(64, 32), 8, GreyColors()));
    std::string animation = dir.Write("steps.gif", Steps());

    // Runs `text` as a script file; the result of LoadFromScript.
    int Run(jImageBitmap& list, const std::string& text) {
        const std::string name = dir.Write("scene.lod", text);
        jFile file;
        if (!file.Open(name.c_str(), jOpenRead)) return -1;
        const int result = list.LoadFromScript(&file);
        file.Close();
        return result;
    }
};

// The example of the format: a 64 × 32 picture, 100 ms, 32 × 32 tiles: two frames of 100 ms,
// and the picture itself is no frame.
TEST(LodScriptTest, TilesOfAPictureBecomeFramesSharingItsBitmap) {
    for (const char* tile : {"TILE 32, 32", "TILE 32 32", "tile=32,32"}) {
        SCOPED_TRACE(tile);
        Scene scene;
        NoticeRecorder notices;
        jImageBitmap list;
        EXPECT_EQ(scene.Run(list, "FILE " + scene.picture + "\nTIME 100\n" + tile + "\nEND\n"), 1);
        EXPECT_EQ(notices.count(), 0u);
        ASSERT_EQ(list.imageInfo->frames, 2);
        EXPECT_EQ(list.imageInfo->width, 32);
        EXPECT_EQ(list.frameInfo->frame, 1);  // the last inserted
        EXPECT_EQ(list.currentNode->bitmap, list.firstNode->bitmap);
        EXPECT_EQ(list.currentNode->bitmap->useCount, 2);
        for (long i = 0; i < 2; ++i) {
            list.SeekFrame(i, jSeekStart);
            EXPECT_EQ(list.frameInfo->frameTime, 100);
            EXPECT_EQ(list.frameInfo->width, 32);
            EXPECT_EQ(list.frameInfo->height, 32);
            EXPECT_EQ(FramePixels(list), Grey(Cut(Ramp(64, 32), RECT{int16_t(32 * i), 0, int16_t(32 * i + 32), 32})));
        }
    }
}

TEST(LodScriptTest, AFileAloneGivesAllItsFramesWithTheirOwnTimes) {
    Scene scene;
    jImageBitmap list;
    // No END: the file's end finishes the source.
    EXPECT_EQ(scene.Run(list, "// the steps\nTIME 500\nFILE " + scene.animation + "\n"), 1);
    ASSERT_EQ(list.imageInfo->frames, 4);
    for (long i = 0; i < 4; ++i) {
        list.SeekFrame(i, jSeekStart);
        EXPECT_EQ(list.frameInfo->frameTime, 10 * (i + 2));
        EXPECT_EQ(FramePixels(list), Step(int(i)));
    }
}

TEST(LodScriptTest, RectsAndSelectedFramesCutWhatTheySay) {
    Scene scene;
    jImageBitmap list;
    const std::string text = "FILE " + scene.picture +
                             "\nORIGIN 3, 4\nTIME 40\nDELTA 0, 0, 2, 2\nRECT 10, 5, 20, 9\n"
                             "FILE " + scene.animation + "\nSOURCEFRAME 2\nRECT 1, 1, 3, 3\nTIME 70\nSOURCEFRAME 1\nEND\n";
    EXPECT_EQ(scene.Run(list, text), 1);
    ASSERT_EQ(list.imageInfo->frames, 3);
    list.SeekFrame(0, jSeekStart);
    EXPECT_EQ(FramePixels(list), Grey(Cut(Ramp(64, 32), RECT{10, 5, 20, 9})));
    EXPECT_EQ(list.frameInfo->originX, 3);
    EXPECT_EQ(list.frameInfo->originY, 4);
    EXPECT_EQ(list.frameInfo->frameTime, 40);
    list.SeekFrame(1, jSeekStart);
    EXPECT_EQ(FramePixels(list), Step(2, 2, 2));
    EXPECT_EQ(list.frameInfo->frameTime, 40);  // the GIF frame's own time
    EXPECT_EQ(list.frameInfo->originX, 0);     // and origin
    list.SeekFrame(2, jSeekStart);
    EXPECT_EQ(FramePixels(list), Step(1));  // pending until END
    EXPECT_EQ(list.frameInfo->frameTime, 30);
}

TEST(LodScriptTest, DeltaGivesTheChangedRectangleOfTheFramesThatFollow) {
    Scene scene;
    jImageBitmap list;
    EXPECT_EQ(scene.Run(list, "FILE " + scene.picture + "\nDELTA 4, 4, 99, 8\nTILE 16 16\n"), 1);
    ASSERT_EQ(list.imageInfo->frames, 8);
    list.SeekFrame(0, jSeekStart);
    list.SeekFrame(1, jSeekStart);
    EXPECT_EQ(list.frameInfo->changed, (RECT{0, 0, 16, 16}));  // TILE: the whole tile
    jImageBitmap rects;
    EXPECT_EQ(scene.Run(rects, "FILE " + scene.picture + "\nDELTA 4, 4, 99, 8\nRECT 0 0 16 16\nRECT 16 0 32 16\n"), 1);
    rects.SeekFrame(0, jSeekStart);
    rects.SeekFrame(1, jSeekStart);
    EXPECT_EQ(rects.frameInfo->changed, (RECT{4, 4, 16, 8}));  // clamped to the frame
}

TEST(LodScriptTest, PicturesAreFoundBesideTheScript) {
    Scene scene;
    const std::string name = scene.dir.Write("beside.lod", std::string("FILE strip.bmp\nTILE 32 16\nEND\n"));
    NoticeRecorder notices;
    jImageBitmap list;
    list.Load(name.c_str(), nullptr);
    EXPECT_EQ(notices.count(), 0u);
    EXPECT_EQ(list.imageInfo->frames, 4);
    EXPECT_FALSE(list.isOpen);  // the script file is closed again
    // Named by a type, a script may have any name.
    const std::string other = scene.dir.Write("beside.txt", std::string("FILE strip.bmp\nTILE 64 16\n"));
    jImageBitmap typed;
    typed.Load(other.c_str(), "LOD");
    EXPECT_EQ(typed.imageInfo->frames, 2);
    jImageBitmap lower;
    lower.Load(other.c_str(), "lod");  // the type is matched exactly: no reader takes "lod" files
    EXPECT_EQ(lower.imageInfo->frames, 0);
}

TEST(LodScriptTest, ANotOpenScriptReadsNothing) {
    jImageBitmap list;
    jFile closed;
    EXPECT_EQ(list.LoadFromScript(&closed), 0);
    EXPECT_EQ(list.LoadFromScript(nullptr), 0);
}

// Hostile scripts: each gives its reports and the frames it could, never a crash.
TEST(LodScriptTest, HostileScriptsAreReportedAndSurvived) {
    Scene scene;
    const std::string missing = (scene.dir.path() / "missing.bmp").string();
    struct Case {
        std::string script;
        int result;
        int frames;
        std::vector<std::string> notices;
    } cases[] = {
        {"RECT 0, 0, 4, 4\nFILE " + scene.picture + "\n", 0, 0, {"File type error:RECT"}},
        {"TILE 8 8\n", 0, 0, {"File type error:TILE"}},
        {"SOURCEFRAME 1\n", 0, 0, {"File type error:SOURCEFRAME"}},
        {"FILE " + missing + "\nTILE 8 8\n", 0, 0, {"File open error:" + missing + ": No such file or directory", "File type error:TILE"}},
        {"FILE " + scene.picture + "\nFILE " + missing + "\nRECT 0 0 4 4\n", 0, 1, {"File open error:" + missing + ": No such file or directory", "File type error:RECT"}},
        {"FILE notes.txt\nEND\n", 1, 0, {"File type error:notes.txt"}},
        {"FILE " + scene.picture + "\nTILE 0, 8\n", 1, 0, {"Value out of range:TILE"}},
        {"FILE " + scene.picture + "\nTILE -5 -5\n", 1, 0, {"Value out of range:TILE"}},
        {"FILE " + scene.picture + "\nTILE 100000, 2147483647\n", 1, 0, {}},
        {"FILE " + scene.picture + "\nTILE 99999999999999999999 1\n", 1, 0, {}},
        {"FILE " + scene.picture + "\nTILE 64 33\nTILE 65 32\n", 1, 0, {}},
        {"FILE " + scene.picture + "\nRECT 70, 0, 90, 10\n", 1, 0, {"Bad rectangle"}},
        {"FILE " + scene.picture + "\nRECT 40000, -40000, -1, 99999\nTIME -5\nRECT -9 -9 2 2\n", 1, 1, {"Bad rectangle"}},
        {"FILE " + scene.picture + "\nSOURCEFRAME 99\nSOURCEFRAME -3\n", 1, 2, {}},  // the first selected goes in at the second
        {"FILE " + scene.animation + "\nSOURCEFRAME 99\n", 1, 1, {}},
        {"FILE\nFILE   \nEND", 1, 0, {"File type error:", "File type error:"}},
        {std::string(5000, 'x') + "\nFILE " + scene.picture + "\nTILE 32 32", 1, 2, {}},
        {"FILE " + scene.picture + "\nTILE 32 32\nEND\nTILE 1 1\n", 1, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.substr(0, 200));
        NoticeRecorder notices;
        jImageBitmap list;
        EXPECT_EQ(scene.Run(list, c.script), c.result);
        EXPECT_EQ(list.imageInfo->frames, c.frames);
        EXPECT_EQ(notices.texts(), c.notices);
    }
}

// Ten thousand lines of 1 × 1 tiles over a small picture fill the list to its limit, with one
// report; one line of them over a larger picture stops at what a bitmap can count.
TEST(LodScriptTest, TenThousandTilesOfOnePixelAreBounded) {
    Scene scene;
    const std::string small = scene.dir.Write("small.bmp", SimpleBMP(Ramp(4, 4), 8, GreyColors()));
    std::string text = "FILE " + small + "\n";
    for (int i = 0; i < 10000; ++i) text += "TILE 1, 1\n";
    NoticeRecorder notices;
    jImageBitmap list;
    EXPECT_EQ(scene.Run(list, text), 1);
    EXPECT_EQ(list.imageInfo->frames, 32767);  // 16 tiles a line, all of one bitmap
    EXPECT_EQ(notices.texts(), (std::vector<std::string>{"Value out of range:InsertFrame()"}));
    list.SeekFrame(32766, jSeekStart);
    EXPECT_EQ(FramePixels(list), Grey(Cut(Ramp(4, 4), RECT{2, 3, 3, 4})));

    // Several pictures: the list's own limit.
    std::string many;
    for (int i = 0; i < 5; ++i) many += "FILE " + small + "\nTILE 1 1\nTILE 1 1\nTILE 1 1\nTILE 1 1\n";
    for (int i = 0; i < 300; ++i) many += "FILE " + scene.picture + "\nTILE 8 8\nTILE 8 8\nTILE 8 8\nTILE 8 8\nTILE 8 8\nTILE 8 8\nTILE 8 8\nTILE 8 8\n";
    notices.clear();
    jImageBitmap full;
    EXPECT_EQ(scene.Run(full, many), 1);
    EXPECT_EQ(full.imageInfo->frames, jImageBitmap::MaxFrames);  // of 5 × 64 + 300 × 8 × 32 tiles
    EXPECT_EQ(notices.count(), 1u);
}

}  // namespace
