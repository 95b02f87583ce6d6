// The demo scene's files: the gull's LOD file cuts its strip into animation frames and flies it
// by its own script, with the sound it names beside it, wherever the program runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/file.h"
#include "image/image_bitmap.h"
#include "pictures.h"
#include "platform/wave_out.h"
#include "scene_files.h"
#include "sprite/sprite.h"
#include "support/notice_recorder.h"
#include "support/temp_dir.h"

namespace {

class SceneFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SelectWaveOutBackend("none");  // the gull's call plays nowhere
        ASSERT_TRUE(WriteGeneratedFiles("scene_files_test", folder.path().string(), MakeSceneFiles()));
        gull = (folder.path() / "gull.lod").string();
    }
    void TearDown() override { SelectWaveOutBackend("sdl"); }
    TempDir folder;  // not the working folder: the LOD file's names must be found beside it
    std::string gull;
};

// The strip's pixel (x, y), y = 0 at the top, read from the generated BMP's bottom-up rows.
unsigned char StripPixel(const std::vector<unsigned char>& bmp, int x, int y) {
    const int width = DemoGullWidth * DemoGullFrames, stride = (width + 3) & ~3;
    return bmp[14 + 40 + 256 * 4 + size_t(DemoGullHeight - 1 - y) * size_t(stride) + size_t(x)];
}

TEST_F(SceneFilesTest, TheGullsStripIsCutIntoTransparentFramesOfTheStepTime) {
    NoticeRecorder notices;
    jImageBitmap list;
    list.Load(gull.c_str());
    EXPECT_TRUE(notices.notices().empty()) << notices.last().text;
    ASSERT_EQ(list.imageInfo->frames, DemoGullFrames);
    EXPECT_EQ(list.imageInfo->width, DemoGullWidth);
    EXPECT_EQ(list.imageInfo->height, DemoGullHeight);
    const std::vector<unsigned char> strip = MakeGullStripBMP(DemoGullWidth, DemoGullHeight, DemoGullFrames);
    std::vector<std::vector<unsigned char>> frames;
    for (int k = 0; k < DemoGullFrames; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(list.SeekFrame(k, jSeekStart), k);
        const jFrameNode& node = *list.currentNode;
        EXPECT_EQ(node.bitmap, list.firstNode->bitmap);  // every frame is a tile of the one strip
        EXPECT_EQ(node.source.left, k * DemoGullWidth);
        EXPECT_EQ(node.source.right, (k + 1) * DemoGullWidth);
        EXPECT_EQ(node.source.top, 0);
        EXPECT_EQ(node.source.bottom, DemoGullHeight);
        EXPECT_EQ(list.frameInfo->frameTime, DemoGullFrameTime);
        EXPECT_TRUE(list.frameInfo->transparent);  // round the bird, the sky shows
        EXPECT_EQ(list.frameInfo->transparentColor, 0u);
        std::vector<unsigned char> pixels;
        for (int y = 0; y < DemoGullHeight; ++y)
            for (int x = 0; x < DemoGullWidth; ++x) {
                const int sx = node.source.left + x;
                const unsigned char shown = node.bitmap->topRow[y * node.bitmap->rowStep + sx];
                ASSERT_EQ(shown, StripPixel(strip, sx, y)) << x << "," << y;
                pixels.push_back(shown);
            }
        EXPECT_EQ(pixels.front(), 0);  // the corners are clear
        EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](unsigned char v) { return v != 0; }), 100);
        frames.push_back(pixels);
    }
    // The wings beat: the frames differ, and the stroke comes round.
    for (int k = 1; k < DemoGullFrames; ++k) EXPECT_NE(frames[size_t(k)], frames[0]) << k;
}

TEST_F(SceneFilesTest, TheGullsScriptFliesItAcrossAndRoundAgainWithItsCall) {
    NoticeRecorder notices;
    jFile file;
    ASSERT_TRUE(file.Open(gull.c_str(), jOpenFlags(0)));
    jSprite sprite;
    // The image script comes first and holds no sprite keyword; the sprite's own follows END.
    EXPECT_EQ(sprite.LoadFromScript(&file), 0);
    ASSERT_EQ(sprite.LoadFromScript(&file), 1);
    file.Close();
    EXPECT_TRUE(notices.notices().empty()) << notices.last().text;
    ASSERT_NE(sprite.sounds, nullptr);  // gull.wav, found beside the script
    EXPECT_EQ(sprite.sounds->next, nullptr);

    struct Step {
        int steps, x, y;
    };
    // Placed at (-70, 70) by the first step; then 4 pixels a step; a swoop of 24 steps dips 14
    // pixels at its quarter and comes back to 70; after eight swoops (192 steps) it is placed
    // at the left again and starts over.
    const Step expected[] = {{1, -70, 70},  {2, -66, 74},   {7, -46, 84},   {19, 2, 56},
                             {25, 26, 70},  {193, 698, 70}, {194, -70, 70}, {195, -66, 74}};
    int done = 0;
    for (const Step& step : expected) {
        SCOPED_TRACE(step.steps);
        for (; done < step.steps; ++done) sprite.Cycle(0);
        EXPECT_EQ(sprite.posX, step.x);
        EXPECT_EQ(sprite.posY, step.y);
    }
    EXPECT_EQ(sprite.zLevel, 500);
}

}  // namespace
