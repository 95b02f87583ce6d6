/*
 * Checks where GetDefaultColorTable takes its colours from: a PALETTE resource named "default" in
 * the module that jObject::ResInst points to, or the built-in table when there is no usable one.
 * Each test installs a resource through UsePalette, calls the method and looks at a table
 * prefilled with a marker colour, so entries that were left alone can be told from entries that
 * were written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "platform/resources.h"
#include "support/notice_recorder.h"
#include "support/writers/riff_writer.h"

namespace {

bool Same(const RGBQUAD& q, uint32_t rgb) {
    return q.rgbRed == BYTE(rgb >> 16) && q.rgbGreen == BYTE(rgb >> 8) && q.rgbBlue == BYTE(rgb) && q.rgbReserved == 0;
}

class DefaultColorsTest : public ::testing::Test {
protected:
    // The reserved byte 4 marks an untouched entry, since Same accepts only colours whose reserved
    // byte is 0.
    void SetUp() override { table.assign(256, RGBQUAD{1, 2, 3, 4}); }
    void TearDown() override {
        // ResInst is shared by all objects, so it is cleared before the module it points to is
        // freed.
        jObject::ResInst = nullptr;
        if (module) FreeResourceModule(module);
        EXPECT_EQ(recorder.count(), 0u);
    }
    void UsePalette(const Bytes& resource) {
        // Lets one test install several resources in turn; each replaces the module before it.
        if (module) FreeResourceModule(module);
        module = CreateResourceModule("app");
        AddDataResource(module, "PALETTE", "default", resource.data(), resource.size());
        jObject::ResInst = module;
    }
    NoticeRecorder recorder;
    HINSTANCE module = nullptr;
    std::vector<RGBQUAD> table;
    jBitmap bitmap;
};

TEST_F(DefaultColorsTest, BuiltInTableWithoutResources) {
    EXPECT_EQ(bitmap.GetDefaultColorTable(table.data()), 0);
    const std::pair<int, uint32_t> spots[] = {{0, 0x000000}, {1, 0xBF0000}, {7, 0xC0C0C0}, {9, 0xA4C8F0},
                                              {10, 0x020202}, {127, 0x8C8C8C}, {230, 0xF8F8F8}, {231, 0x000001},
                                              {245, 0x00000F}, {246, 0xFFFBF0}, {249, 0xFF0000}, {255, 0xFFFFFF}};
    for (auto [index, rgb] : spots) EXPECT_TRUE(Same(table[size_t(index)], rgb)) << index;
    for (int i = 0; i < 256; ++i) EXPECT_TRUE(Same(table[size_t(i)], jDefaultColors[i])) << i;
}

TEST_F(DefaultColorsTest, PaletteResourceFillsOnlyItsEntries) {
    std::vector<uint32_t> colours;
    for (uint32_t i = 0; i < 16; ++i) colours.push_back(0x101010u * i + 0x000102u);
    UsePalette(PaletteForm(colours, 16));
    EXPECT_EQ(bitmap.GetDefaultColorTable(table.data()), 0);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(Same(table[size_t(i)], colours[size_t(i)])) << i;
    for (int i = 16; i < 256; ++i) {
        EXPECT_EQ(table[size_t(i)].rgbBlue, 1);
        EXPECT_EQ(table[size_t(i)].rgbReserved, 4);
    }
}

TEST_F(DefaultColorsTest, EntryCountsBeyondTheDataAreClamped) {
    std::vector<uint32_t> colours(3, 0x123456u);
    // The count of 300 exceeds both the 3 colours present and the table's 256, so the data has to
    // set the limit.
    UsePalette(PaletteForm(colours, 300));  // claims more than it holds
    bitmap.GetDefaultColorTable(table.data());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Same(table[size_t(i)], 0x123456u));
    EXPECT_EQ(table[3].rgbReserved, 4);

    std::vector<uint32_t> many(300, 0x654321u);
    UsePalette(PaletteForm(many, 300));
    std::vector<RGBQUAD> exact(256);
    bitmap.GetDefaultColorTable(exact.data());  // 256 at most: ASan catches a write past it
    EXPECT_TRUE(Same(exact[255], 0x654321u));
}

TEST_F(DefaultColorsTest, MalformedResourcesFallBackToTheBuiltInTable) {
    // In order: not RIFF at all, the wrong form type, no data chunk, a data chunk of two bytes,
    // and an empty resource.
    const Bytes broken[] = {
        Bytes{'n', 'o', 't', ' ', 'r', 'i', 'f', 'f'},
        Form("WAVE", Chunk("data", Bytes(8, 0))),
        Form("PAL ", Chunk("junk", Bytes(8, 0))),
        Form("PAL ", Chunk("data", Bytes{0, 3})),
        Bytes{},
    };
    for (const auto& resource : broken) {
        // Marks the table afresh, so colours left by the round before cannot pass for this one's.
        table.assign(256, RGBQUAD{1, 2, 3, 4});
        UsePalette(resource);
        bitmap.GetDefaultColorTable(table.data());
        EXPECT_TRUE(Same(table[1], 0xBF0000));
        EXPECT_TRUE(Same(table[255], 0xFFFFFF));
    }
}

}  // namespace
