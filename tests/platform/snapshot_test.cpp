// PNG snapshots: a view is written whole and readable, and a file that cannot be created or
// written in full is reported with its reason and not left behind half written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/snapshot.h"
#include "support/file_limit.h"
#include "support/temp_dir.h"
#include "support/wasm_skip.h"

namespace {

// A 64 x 48 view of scattered indices (they do not compress away) through a palette of
// distinct colours.
struct TestView {
    TestView() : pixels(64 * 48) {
        uint32_t x = 12345;
        for (BYTE& p : pixels) p = BYTE((x = x * 1103515245u + 12345u) >> 23);
        for (int c = 0; c < 256; ++c) view.colors[c] = PALETTEENTRY{BYTE(c), BYTE(255 - c), BYTE(c * 3), 0};
        view.top = pixels.data();
        view.pitch = 64;
        view.width = 64;
        view.height = 48;
    }
    std::vector<BYTE> pixels;
    DCView view;
};

TEST(Snapshot, WritesTheViewThroughItsColours) {
    TempDir dir;
    TestView t;
    const std::string path = (dir.path() / "shot.png").string();
    std::string problem;
    ASSERT_TRUE(SaveViewPNG(t.view, path.c_str(), &problem)) << problem;
    // ImageMagick reads it back: the size and the colour of two pixels.
    const std::string text = (dir.path() / "shot.txt").string();
    const std::string command = "convert '" + path + "' -format '%w %h %[pixel:p{0,0}] %[pixel:p{5,1}]' info: > '" + text + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(text);
    std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto rgb = [&](int x, int y) {
        const PALETTEENTRY& c = t.view.colors[t.pixels[size_t(y) * 64 + size_t(x)]];
        return "srgb(" + std::to_string(c.peRed) + "," + std::to_string(c.peGreen) + "," + std::to_string(c.peBlue) + ")";
    };
    EXPECT_EQ(read, "64 48 " + rgb(0, 0) + " " + rgb(5, 1));
}

TEST(Snapshot, ReportsWhatCannotBeWritten) {
    QUARROW_SKIP_IN_WASM("devices and file size limits");
    TempDir dir;
    TestView t;
    struct Case {
        std::string path;
        const char* reason;
    };
    for (const Case& c : {Case{(dir.path() / "missing" / "shot.png").string(), "cannot create it: No such file"},
                          Case{"/dev/full", "cannot write it: No space left on device"}, Case{"", "no file name"}}) {
        SCOPED_TRACE(c.path);
        std::string problem;
        EXPECT_FALSE(SaveViewPNG(t.view, c.path.c_str(), &problem));
        EXPECT_EQ(problem.rfind(c.reason, 0), 0u) << problem;
    }
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));  // a device is never removed

    // A file that fills up part way (its size limit for this process stands in for a full
    // disk) is removed.
    const std::string path = (dir.path() / "part.png").string();
    std::string problem;
    bool written;
    {
        FileSizeLimit limit(500);
        written = SaveViewPNG(t.view, path.c_str(), &problem);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(problem.rfind("cannot write it: File too large", 0), 0u) << problem;
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
