// The decode budget: pictures and animations too large to hold are refused before they are
// decoded, once, naming the file and the size; an animation that does not fit a frame list can
// still play from its reader. Files are made by ImageMagick.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "image/image_bitmap.h"
#include "image/image_formats.h"
#include "support/notice_recorder.h"
#include "support/temp_dir.h"

namespace {

// True only when the command exits with status 0. Its error output is dropped, so a failure shows
// as the caller's expectation alone.
bool Shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

constexpr uint64_t megabyte = uint64_t(1) << 20;

// The budget is static in jImage and outlives a test, so SetUp lowers it to 1 MB and TearDown puts
// the default back with 0. If SetUp fails on a missing ImageMagick, GoogleTest skips the test body
// but still runs TearDown.
class DecodeBudget : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Shell("convert -version >/dev/null")) << "ImageMagick is needed (./run installs it)";
        jImage::SetDecodeBudget(1 * megabyte);
    }
    void TearDown() override { jImage::SetDecodeBudget(0); }

    // Ten frames of 400 x 300 (117 KB each at 8 bits): 1.3 MB as a frame list.
    std::string Animation() {
        const std::string path = (dir.path() / "walk.gif").string();
        EXPECT_TRUE(Shell("convert -size 400x300 -delay 10 xc:red xc:green xc:blue xc:red xc:green xc:blue xc:red xc:green "
                          "xc:blue xc:white -loop 0 '" + path + "'"));
        return path;
    }
    // options must not be empty, as its last character is read.
    std::string Made(const std::string& name, const std::string& options) {
        const std::string path = (dir.path() / name).string();
        // A format prefix ("BMP3:") goes straight before the name.
        const std::string gap = options.back() == ':' ? "" : " ";
        EXPECT_TRUE(Shell("convert " + options + gap + "'" + path + "'")) << options;
        return path;
    }

    TempDir dir;
};

// Returns a reader with its header read, or null if one of the steps fails, so a test that needs
// the reader after a refused header can't use it.
std::unique_ptr<jImage> Opened(const std::string& path) {
    std::unique_ptr<jImage> image(CreateImageReader(path.c_str()));
    if (!image || !image->Open(path.c_str(), jOpenRead) || !image->ReadHeader()) return nullptr;
    return image;
}

TEST_F(DecodeBudget, DefaultIsHalfAGigabyteAndZeroRestoresIt) {
    jImage::SetDecodeBudget(0);
    // The environment variable can set another default, so 512 MB is expected only without it.
    if (!std::getenv("QUARROW_DECODE_BUDGET")) {
        EXPECT_EQ(jImage::DecodeBudget(), 512 * megabyte);
    }
    jImage::SetDecodeBudget(3 * megabyte);
    EXPECT_EQ(jImage::DecodeBudget(), 3 * megabyte);
}

TEST_F(DecodeBudget, AnAnimationPastItIsRefusedWholeWithOneReportNamingTheFileAndTheSize) {
    const std::string path = Animation();
    NoticeRecorder notices;
    jImageBitmap list(path.c_str());
    EXPECT_EQ(list.imageInfo->frames, 0);
    ASSERT_EQ(notices.count(), 1u);
    const std::string& text = notices.last().text;
    EXPECT_NE(text.find("Out of memory"), std::string::npos) << text;
    EXPECT_NE(text.find(path), std::string::npos) << text;
    // The need is rounded up: something above 1 MB reads as 2 MB and not as a need equal to the
    // budget.
    EXPECT_NE(text.find("needs 2 MB"), std::string::npos) << text;
    EXPECT_NE(text.find("budget of 1 MB"), std::string::npos) << text;
}

TEST_F(DecodeBudget, WithinItTheSameAnimationLoadsWhole) {
    const std::string path = Animation();
    jImage::SetDecodeBudget(2 * megabyte);
    NoticeRecorder notices;
    jImageBitmap list(path.c_str());
    EXPECT_EQ(list.imageInfo->frames, 10);
    EXPECT_EQ(notices.count(), 0u);
}

TEST_F(DecodeBudget, RefusedQuietlyTheAnimationStillPlaysFromItsReader) {
    const std::string path = Animation();
    std::unique_ptr<jImage> reader = Opened(path);
    ASSERT_TRUE(reader);
    NoticeRecorder notices;
    jImageBitmap list;
    // LoadImage with 0 refuses by its result alone, where the constructor with a path raises a
    // notice. The reader isn't used up by the refusal.
    EXPECT_EQ(list.LoadImage(*reader, 0), 0);
    EXPECT_EQ(list.imageInfo->frames, 0);
    EXPECT_EQ(notices.count(), 0u);
    // One frame in the target takes 400 * 300 = 120,000 bytes, well inside the budget that ten of
    // them exceed.
    jBitmap target(400, 300, 8);
    reader->SetBitmap(&target);
    for (long frame : {0L, 5L, 9L}) {
        EXPECT_EQ(reader->SeekFrame(frame, jSeekStart), frame);
        EXPECT_EQ(reader->ReadFrame(0, 0, nullptr), frame);
    }
    // target is declared after reader and destroyed before it, so the reader has to let go of it
    // here.
    reader->SetBitmap(nullptr);
    EXPECT_EQ(notices.count(), 0u);
}

// A still picture is checked by the reader before it decodes (and before a bitmap is built
// for it); however often it is asked to draw, it says so once.
struct Still {
    const char* name;
    const char* options;
};
class StillPastTheBudget : public DecodeBudget, public ::testing::WithParamInterface<Still> {};

TEST_P(StillPastTheBudget, IsRefusedOnceByItsReaderAndByAFrameList) {
    const std::string path = Made(GetParam().name, GetParam().options);
    {
        std::unique_ptr<jImage> reader = Opened(path);
        ASSERT_TRUE(reader);
        NoticeRecorder notices;
        // The target is only 64 x 64: what counts is the size of the decoded picture, not of the
        // area drawn.
        jBitmap target(64, 64, 8);
        reader->SetBitmap(&target);
        // Three requests, two draws and one build, have to share one notice.
        EXPECT_EQ(reader->ReadFrame(0, 0, nullptr), -1);
        EXPECT_EQ(reader->ReadFrame(0, 0, nullptr), -1);
        EXPECT_EQ(reader->BuildBitmap(0), nullptr);
        reader->SetBitmap(nullptr);
        ASSERT_EQ(notices.count(), 1u);
        EXPECT_NE(notices.last().text.find(path + ": needs"), std::string::npos) << notices.last().text;
    }
    NoticeRecorder notices;
    jImageBitmap list(path.c_str());
    EXPECT_EQ(list.imageInfo->frames, 0);
    ASSERT_EQ(notices.count(), 1u);
    EXPECT_NE(notices.last().text.find(path), std::string::npos) << notices.last().text;
}

// At 8 bits 1500 x 800 is 1,200,000 bytes, past 1,048,576. The photo has 490,000 pixels and passes
// it only as 24-bit colour, with 1,470,000. The RLE file is small on disk, so its decoded size has
// to be what is checked. The text before the dot names the case, since GoogleTest takes no dots in
// names.
INSTANTIATE_TEST_SUITE_P(Pictures, StillPastTheBudget,
                         ::testing::Values(Still{"wide.bmp", "-size 1500x800 xc:navy -type palette BMP3:"},
                                           Still{"rle.bmp", "-size 1500x800 xc:navy -type palette -compress RLE BMP3:"},
                                           Still{"photo.jpg", "-size 700x700 plasma: -quality 80"},
                                           Still{"big.pcx", "-size 1500x800 xc:olive -type palette"}),
                         [](const auto& info) { return std::string(info.param.name).substr(0, std::string(info.param.name).find('.')); });

TEST_F(DecodeBudget, AnAnimationsCanvasPastItIsRefusedWithOneReport) {
    const std::string path = Made("screen.gif", "-size 1100x1000 xc:red -delay 10 xc:blue -loop 0");
    NoticeRecorder notices;
    std::unique_ptr<jImage> reader(CreateImageReader(path.c_str()));
    ASSERT_TRUE(reader && reader->Open(path.c_str(), jOpenRead));
    // The canvas needs 1100 * 1000 = 1,100,000 bytes, so the refusal comes from ReadHeader. The
    // second call is refused again but adds no notice.
    EXPECT_EQ(reader->ReadHeader(), 0);
    EXPECT_EQ(reader->ReadHeader(), 0);
    ASSERT_EQ(notices.count(), 1u);
    EXPECT_NE(notices.last().text.find(path + ": needs 2 MB"), std::string::npos) << notices.last().text;
}

}  // namespace
