// Files are known by their first bytes: which row reads them, and when their name says otherwise.
#include <gtest/gtest.h>
#include "support/wasm_skip.h"
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "image/file_kind.h"

namespace {

struct Case {
    std::string bytes;
    const char* file;     // the name it is given
    const char* kind;     // what its bytes show; null: nothing known
    const char* reader;   // extension of the row that reads it ("" none)
    bool misnamed;
};

using namespace std::string_literals;

TEST(FileKindTest, FirstBytesNameTheFormatAndItsRow) {
    const Case cases[] = {
        {"BM\x36\0\0\0"s, "a.bmp", "BMP", "BMP", false},
        {"\x0A\x05\x01\x08"s, "a.pcx", "PCX", "PCX", false},
        {"\xB1\x68\xDE\x3A"s, "a.dcx", "DCX", "DCX", false},
        {"\xFF\xD8\xFF\xE0"s, "photo.bmp", "JPEG", "JPEG", true},
        {"RIFF\x10\0\0\0AVI LIST"s, "film.wav", "AVI", "AVI", true},
        {"\0\0\0\0\x11\xAF"s, "a.flc", "FLI", "FLI", false},  // FLI and FLC share their reader
        {"\0\0\0\0\x12\xAF"s, "a.fli", "FLC", "FLC", false},
        {"GIF89a\x10\0"s, "x.gif", "GIF", "GIF", false},
        {"GIF87a\x10\0"s, "x.pcx", "GIF", "GIF", true},
        {"\x89PNG\r\n\x1A\n"s, "x.gif", "PNG", "PNG", true},
        {"RIFF\x24\0\0\0WAVEfmt "s, "x.wav", "WAV", "WAV", false},
        {"FORM\0\0\0\x20" "AIFFCOMM"s, "x.wav", "AIFF", "AIFF", true},
        {"FORM\0\0\0\x20" "AIFCFVER"s, "x.aif", "AIFF-C", "AIFC", false},
        {".snd\0\0\0\x18"s, "x.snd", "AU", "AU", false},
        {"MThd\0\0\0\6"s, "song.wav", "MIDI", "MID", true},
        {"fLaC\0\0\0\x22"s, "x.wav", "FLAC", "FLAC", true},
        {"// a LOD scene"s, "walk.lod", nullptr, "", false},
        {"not a picture"s, "broken.bmp", nullptr, "", false},
        {"GIF89a"s, "noext", "GIF", "GIF", false},  // no name row: nothing said otherwise
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const jFileKind kind = RecognizeBytes(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), c.file);
        if (!c.kind) {
            EXPECT_EQ(kind.name, nullptr);
        } else {
            ASSERT_NE(kind.name, nullptr);
            EXPECT_STREQ(kind.name, c.kind);
        }
        const std::string row = std::string("x.") + c.reader;
        const jImageFormat* picture = *c.reader ? FindImageFormat(row.c_str()) : nullptr;
        const jAudioFormat* sound = *c.reader ? FindAudioFormat(row.c_str()) : nullptr;
        // A kind that no row reads yet (PNG before its reader) has neither.
        EXPECT_EQ(kind.picture, picture);
        EXPECT_EQ(kind.sound, sound);
        if (kind.picture || kind.sound || !*c.reader) {
            EXPECT_EQ(kind.misnamed, c.misnamed);
        }
    }
}

TEST(FileKindTest, EmptyFilesDirectoriesAndFifosAreToldApart) {
    QUARROW_SKIP_IN_WASM("FIFOs");
    const auto dir = std::filesystem::temp_directory_path() / ("quarrow-kind-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "folder.bmp");
    const std::string empty = (dir / "empty.avi").string(), fifo = (dir / "pipe.wav").string();
    std::fclose(std::fopen(empty.c_str(), "wb"));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    jFileKind kind;
    ASSERT_TRUE(RecognizeFile(empty.c_str(), kind));
    EXPECT_TRUE(kind.empty);
    EXPECT_EQ(kind.name, nullptr);
    ASSERT_TRUE(RecognizeFile((dir / "folder.bmp").c_str(), kind));
    EXPECT_TRUE(kind.directory);
    EXPECT_FALSE(kind.regular);
    ASSERT_TRUE(RecognizeFile(fifo.c_str(), kind));  // returns at once: nobody writes to it
    EXPECT_FALSE(kind.regular);
    EXPECT_FALSE(kind.directory);
    EXPECT_FALSE(RecognizeFile((dir / "missing.gif").c_str(), kind));
    EXPECT_EQ(errno, ENOENT);
    std::filesystem::remove_all(dir);
}

}  // namespace
