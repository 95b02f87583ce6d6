/*
 * Checks modules that serve strings by number and blocks of data by name and type. A module is
 * built in code or loaded from a directory, where strings.txt holds the strings and a file named
 * type/name holds each block. Lookups go through the module's handle, which the test frees when it
 * is done.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/resources.h"
#include "support/temp_dir.h"

namespace {

TEST(ResourcesTest, StringTablesFromCode) {
    HINSTANCE module = CreateResourceModule("app");
    AddStringResource(module, 7, "hello");
    char buffer[4];
    EXPECT_EQ(LoadString(module, 7, buffer, sizeof buffer), 3);  // cut to the buffer
    EXPECT_STREQ(buffer, "hel");
    char big[32];
    EXPECT_EQ(LoadString(module, 7, big, sizeof big), 5);
    EXPECT_STREQ(big, "hello");
    EXPECT_EQ(LoadString(module, 8, big, sizeof big), 0);
    EXPECT_EQ(LoadString(module, 7, big, 0), 0);
    EXPECT_EQ(LoadString(nullptr, 7, big, sizeof big), 0);
    FreeResourceModule(module);
}

TEST(ResourcesTest, DirectoryModuleWithStringsAndData) {
    TempDir dir;
    // The doubled backslashes put escapes in the file itself, for the loader to decode: \0 becomes
    // a zero byte, \t a tab, and two backslashes become one, so the n after them stays a letter.
    dir.Write("strings.txt",
              "# messages\n"
              "4405 Cannot open\r\n"
              "\n"
              "4417 \\0silenced\n"
              "12 tab\\there\\\\n\n");
    // The length is given because the data holds zero bytes, which would otherwise cut the string
    // after 5.
    dir.Write("PALETTE/default", std::string("RIFF\x04\0\0\0PAL ", 12));
    HINSTANCE module = LoadResourceModule(dir.path().c_str());
    ASSERT_NE(module, nullptr);

    char buffer[64];
    EXPECT_EQ(LoadString(module, 4405, buffer, sizeof buffer), 11);
    EXPECT_STREQ(buffer, "Cannot open");
    // The count runs past the leading zero byte: 1 + 8 letters.
    EXPECT_EQ(LoadString(module, 4417, buffer, sizeof buffer), 9);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_STREQ(buffer + 1, "silenced");
    EXPECT_EQ(LoadString(module, 12, buffer, sizeof buffer), 10);
    EXPECT_STREQ(buffer, "tab\there\\n");

    // Both names differ in case from the path on disk and must still match.
    HRSRC found = FindResource(module, "Default", "palette");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(SizeofResource(module, found), 12u);
    HGLOBAL loaded = LoadResource(module, found);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(0, std::memcmp(LockResource(loaded), "RIFF", 4));
    FreeResource(loaded);
    EXPECT_EQ(FindResource(module, "other", "PALETTE"), nullptr);
    FreeResourceModule(module);
}

TEST(ResourcesTest, BrokenOrMissingDirectoriesAreRefused) {
    TempDir dir;
    EXPECT_EQ(LoadResourceModule((dir.path() / "missing").c_str()), nullptr);
    dir.Write("strings.txt", "not-a-number text\n");
    EXPECT_EQ(LoadResourceModule(dir.path().c_str()), nullptr);
    // One bad line refuses the whole directory, here for a number out of range.
    dir.Write("strings.txt", "99999999 too big\n");
    EXPECT_EQ(LoadResourceModule(dir.path().c_str()), nullptr);
}

TEST(ResourcesTest, TheLibraryModuleIsNamed) {
    EXPECT_STREQ(GetModuleName(GetLibraryModule()), "QRW31VD");
    FreeResourceModule(GetLibraryModule());  // never freed
    EXPECT_STREQ(GetModuleName(GetLibraryModule()), "QRW31VD");
}

}  // namespace
