// Image sprites made from one file name: pictures and animations through the frame-list image,
// and LOD files whose image script and sprite script make a moving, animating sprite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/rect.h"
#include "platform/gif_writer.h"
#include "image/image_bitmap.h"
#include "image/image_gif.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "support/director_support.h"
#include "sprite/sprite_image.h"
#include "support/notice_recorder.h"
#include "support/temp_dir.h"

namespace {

// An uncompressed bottom-up 8-bit BMP with grey colours of `rows` (top row first).
std::vector<unsigned char> GreyBMP(const std::vector<std::vector<unsigned char>>& rows) {
    // Rows in a BMP are padded to a multiple of 4 bytes, so a width of 32 keeps a stride of 32
    // while 33 would become 36. The width comes from the first row alone, so rows must not be
    // empty and all its rows need the same length.
    const int h = int(rows.size()), w = int(rows[0].size()), stride = (w + 3) & ~3;
    // 54 bytes are the file header (14) and the info header (40), and 1024 are the 256 palette
    // entries of 4 bytes. The zero fill also sets the header fields not written below: compression
    // 0 means uncompressed, and a colour count of 0 means the full 256.
    std::vector<unsigned char> f(54 + 1024 + size_t(stride) * size_t(h), 0);
    // BMP numbers are little-endian, so the low byte goes first whatever the host's byte order.
    const auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, uint32_t(f.size()));
    put32(10, 54 + 1024);
    put32(14, 40);
    put32(18, uint32_t(w));
    // A positive height marks the rows as stored bottom-up, which the pixel loop below has to
    // match.
    put32(22, uint32_t(h));
    f[26] = 1;
    f[28] = 8;
    // Blue, green and red of entry i all become i, so a pixel's index is also its grey level; the
    // fourth byte stays 0.
    for (int i = 0; i < 256; ++i) f[54 + 4 * size_t(i)] = f[55 + 4 * size_t(i)] = f[56 + 4 * size_t(i)] = uint8_t(i);
    // The top row goes last in the file: for the 32 × 16 strip, row 0 starts at 54 + 1024 + 15 ×
    // 32 = 1558.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) f[54 + 1024 + size_t(h - 1 - y) * size_t(stride) + size_t(x)] = rows[size_t(y)][size_t(x)];
    return f;
}

constexpr int tile = 16;
constexpr unsigned char key = 7, leftColour = 40, rightColour = 80;

// Two 16 × 16 tiles side by side, 40 and 80, each with its top-left pixel the transparent key.
std::vector<unsigned char> Strip() {
    std::vector<std::vector<unsigned char>> rows(tile, std::vector<unsigned char>(2 * tile));
    for (int y = 0; y < tile; ++y)
        for (int x = 0; x < 2 * tile; ++x) rows[size_t(y)][size_t(x)] = x < tile ? leftColour : rightColour;
    // Both tiles need a key pixel of their own, because after the cut each one is the top-left
    // corner of a separate frame.
    rows[0][0] = rows[0][tile] = key;
    return GreyBMP(rows);
}

class SpriteFromFile : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDisplay();
        EnableVirtualClock(1000);
        dir.Write("strip.bmp", Strip());
    }
    void TearDown() override { DisableVirtualClock(); }

    TempDir dir;
};

// The image script cuts the strip into two frames of 100 ms; the sprite script moves 4 pixels
// right and one frame on at every step, one step every 100 ms.
const char* const imageScript = "FILE strip.bmp\nTIME 100\nTILE 16 16\n";
// Five lines give the five commands that the tests expect in the script's count.
const char* const spriteScript = "LABEL 1\nMOVEX 4\nADVANCEFRAME\nDELAY 100\nLOOP 1\n";

// The two scripts may share a part or stand in separate parts in either order, even after a part
// that holds only a comment; each layout has to give the same sprite and the same pixels.
TEST_F(SpriteFromFile, ALodFileMakesAMovingAnimatingSprite) {
    const std::string layouts[] = {
        std::string("// both scripts in one part\n") + imageScript + spriteScript,
        std::string(imageScript) + "END\n" + spriteScript + "END\n",
        std::string(spriteScript) + "END\n" + imageScript + "END\n",
        std::string("// nothing\nEND\n") + spriteScript + "END\n" + imageScript,
    };
    for (const std::string& text : layouts) {
        SCOPED_TRACE(text);
        // The previous layout left the clock 350 ms on, so each pass starts again from a fresh
        // display and clock.
        ResetDisplay();
        EnableVirtualClock(1000);
        NoticeRecorder notices;
        const std::string name = dir.Write("walker.LOD", text);  // any case of the extension
        StageWindow stage(80, 48);
        auto* sprite = new jSpriteImage(name.c_str());
        ASSERT_NE(sprite->image, nullptr);
        ASSERT_TRUE(sprite->image->HasObjectID("IMAP"));
        ASSERT_EQ(sprite->image->imageInfo->frames, 2);
        ASSERT_NE(sprite->script, nullptr);
        EXPECT_EQ(sprite->script->count, 5);
        // Loading alone runs no step: the animation still stands on its first frame.
        EXPECT_EQ(sprite->image->frameInfo->frame, 0);
        sprite->Move(10, 20, 1);
        stage.director->Add(sprite);
        // Frames run at 0, 50 and so on to 350 ms. The last pass does not advance the clock, so
        // the screen is read midway between the steps at 300 and 400, and the frame has gone 0, 1,
        // 0, 1.
        for (int t = 0; t <= 350; t += 50) {
            stage.director->Frame();
            if (t < 350) AdvanceVirtualClock(50);
        }
        // Three steps by 350 ms: 4 × 3 pixels on, on frame 1 (the right tile).
        const std::vector<BYTE> shown = stage.Shown();
        const BYTE background = shown[0];  // far from the sprite
        const int left = 10 + 12, top = 20;
        // Every pixel of the stage is compared, so a trace left at an earlier position fails as
        // well as a wrong tile. The sprite should cover x 22 to 37 and y 20 to 35, with the
        // background showing through at (22, 20).
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 80; ++x) {
                const bool inside = x >= left && x < left + tile && y >= top && y < top + tile;
                const bool keyed = x == left && y == top;
                const BYTE want = inside && !keyed ? rightColour : background;
                ASSERT_EQ(shown[size_t(y) * 80 + size_t(x)], want) << x << "," << y;
            }
        EXPECT_EQ(sprite->frame, 1);
        EXPECT_EQ(notices.count(), 0u);
    }
}

TEST_F(SpriteFromFile, AnAnimationIsLoadedThroughTheFrameList) {
    GifPicture fixture;
    fixture.width = fixture.height = 8;
    fixture.globalColors = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00};
    fixture.loops = 2;
    for (int i = 0; i < 3; ++i) {
        GifFrame f;
        f.width = f.height = 8;
        // The frames are filled with indexes 1, 2 and 3, so each one differs from the one before.
        f.pixels.assign(64, uint8_t(i + 1));
        // GIF delays count hundredths of a second, so 4 becomes the interval of 40 ms expected
        // below.
        f.delay = 4;
        fixture.frames.push_back(f);
    }
    const std::string name = dir.Write("scene.gif", EncodeGIF(fixture));
    jSpriteImage sprite(name.c_str());
    ASSERT_NE(sprite.image, nullptr);
    EXPECT_TRUE(sprite.image->HasObjectID("IMAP"));
    EXPECT_EQ(sprite.image->imageInfo->frames, 3);
    EXPECT_EQ(sprite.image->imageInfo->loops, 2);
    EXPECT_EQ(sprite.interval, 40u);
    EXPECT_EQ(sprite.rect, (RECT{0, 0, 8, 8}));  // placed at (0, 0)
    EXPECT_EQ(sprite.script, nullptr);
}

TEST_F(SpriteFromFile, FilesThatCannotBeShownLeaveAnEmptyFrameList) {
    // The first two files are missing, one for the script route and one for the picture route; the
    // third exists but is of a type that cannot be shown.
    struct Case {
        std::string name;
        std::string notice;
    } cases[] = {
        {(dir.path() / "gone.lod").string(), "File open error:" + (dir.path() / "gone.lod").string() + ": No such file or directory"},
        {(dir.path() / "gone.gif").string(), "File open error:" + (dir.path() / "gone.gif").string() + ": No such file or directory"},
        {dir.Write("tune.mid", std::string("MThd")), "File type error:" + (dir.path() / "tune.mid").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeRecorder notices;
        jSpriteImage sprite(c.name.c_str());
        // Even a failed load leaves an image in place, so its frame count can be read without a
        // null check.
        ASSERT_NE(sprite.image, nullptr);
        EXPECT_EQ(sprite.image->imageInfo->frames, 0);
        // Comparing the whole list also catches a second notice for the same failure.
        EXPECT_EQ(notices.texts(), (std::vector<std::string>{c.notice}));
    }
}

// An image sprite whose image is no frame list reads only its own script from a LOD text.
TEST_F(SpriteFromFile, AnotherImageIsLeftAloneByTheScript) {
    GifPicture fixture;
    fixture.width = fixture.height = 4;
    fixture.globalColors = {0x000000, 0xFFFFFF};
    GifFrame f;
    f.width = f.height = 4;
    f.pixels.assign(16, 1);
    fixture.frames.push_back(f);
    std::vector<uint8_t> gif = EncodeGIF(fixture);
    auto* image = new jImageGIF;
    ASSERT_TRUE(image->Open(gif.data(), long(gif.size())));
    jSpriteImage sprite;
    sprite.SetImage(image);
    const std::string name = dir.Write("mixed.lod", std::string(imageScript) + spriteScript);
    jFile file;
    ASSERT_TRUE(file.Open(name.c_str(), jOpenRead));
    // The text begins with image commands, yet the load must succeed and find the sprite commands
    // after them.
    EXPECT_EQ(sprite.LoadFromScript(&file), 1);
    file.Close();
    // The strip named in the script does exist in the directory, so wrongly applying the image
    // part could show up here as two frames instead of the GIF's one.
    EXPECT_EQ(image->imageInfo->frames, 1);
    ASSERT_NE(sprite.script, nullptr);
    EXPECT_EQ(sprite.script->count, 5);
    // This gives up the sprite's hold, the only one taken here, so image must not be used
    // afterwards.
    sprite.SetImage(nullptr);
}

}  // namespace
