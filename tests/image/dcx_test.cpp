// The DCX reader: pages as frames with their own sizes and palettes, seeking, and hostile
// page tables.
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "image/image_dcx.h"
#include "image_files.h"
#include "reader_suite.h"
#include "support/notice_recorder.h"

namespace {

// A page in both of its forms: the PCX bytes that go into the container, and the picture that
// drawing the page has to give back.
struct Page {
    Bytes file;
    Picture picture;
};

// Page n: an 8-bit picture of (4 + n) x (2 + n) pixels; pages 0 and 2 have a 256-colour
// palette whose entry 0 is n * 10 grey.
Page MakePage(int n) {
    PcxLayout layout;
    layout.width = 4 + n;
    layout.height = 2 + n;
    // Odd pages keep just these two header colours, so page 1 must show 0x11 in entry 0 and
    // nothing from a 256-colour palette in entry 255.
    layout.headerColors = Colors({0x111111, 0x222222});
    if (n % 2 == 0) {
        layout.endColors = GreyColors();
        // The multiplication copies one level into the three components: n = 2 gives 20, or
        // 0x141414. Page 0 gets black, so the two long palettes can be told apart by entry 0.
        layout.endColors[0] = Rgb(0x010101u * uint32_t(n * 10));
    }
    Picture picture = Noise(layout.width, layout.height, 8, uint32_t(n + 1));
    return {MakePCX(layout, picture), picture};
}

// The bytes are stored before the constructor body opens the image from them, and being declared
// first they are destroyed after it. Keep that member order.
struct Reader {
    explicit Reader(Bytes file) : bytes(std::move(file)) { ok = OpenMemory(image, bytes); }
    Bytes bytes;
    jImageDCX image;
    bool ok;
};

// Fills `pages` so that index n is page n of the container, which lets a test compare a drawn page
// with its source.
Bytes ThreePages(std::vector<Page>& pages, bool fullTable = true) {
    pages = {MakePage(0), MakePage(1), MakePage(2)};
    return MakeDCX({pages[0].file, pages[1].file, pages[2].file}, fullTable);
}

TEST(DcxReader, PagesAreFramesWithTheirOwnPalettes) {
    std::vector<Page> pages;
    Reader r(ThreePages(pages));
    ASSERT_EQ(r.image.ReadHeader(), 1);
    EXPECT_TRUE(r.image.HasObjectID("IDCX"));
    EXPECT_EQ(r.image.imageInfo->frames, 3);
    EXPECT_EQ(r.image.pageCount, 3);
    EXPECT_EQ(r.image.frameInfo->frame, 0);
    EXPECT_EQ(r.image.frameInfo->width, 4);

    // Going down makes page 1 follow page 2, whose entry 255 is 255. A palette that is not cleared
    // between pages would then show up in page 1.
    for (int n : {2, 1, 0}) {
        SCOPED_TRACE(n);
        ASSERT_EQ(r.image.SeekFrame(n, jSeekStart), n);
        EXPECT_EQ(r.image.frameInfo->frame, n);
        EXPECT_EQ(r.image.imageInfo->frames, 3);
        EXPECT_EQ(r.image.frameInfo->width, 4 + n);
        EXPECT_EQ(r.image.frameInfo->height, 2 + n);
        const RGBQUAD* p = r.image.frameInfo->palette;
        ASSERT_NE(p, nullptr);
        if (n % 2 == 0) {
            EXPECT_EQ(p[0].rgbRed, n * 10);
            EXPECT_EQ(p[255].rgbRed, 255);
        } else {
            // The page has only its header colours: nothing of the previous page's palette stays.
            EXPECT_EQ(p[0].rgbRed, 0x11);
            EXPECT_EQ(p[255].rgbRed, 0);
        }
        Target t(4 + n, 2 + n);
        r.image.SetBitmap(&t.bitmap);
        // ReadFrame returns the number of the frame it drew, so 0 is a success here and -1 the
        // failure.
        ASSERT_EQ(r.image.ReadFrame(0, 0, nullptr), n);
        EXPECT_EQ(t.Pixels(), pages[size_t(n)].picture);
        // The target dies at the end of this round while the image lives on, so it is detached
        // first.
        r.image.SetBitmap(nullptr);
    }
}

TEST(DcxReader, SeekingCountsFromStartCurrentAndEnd) {
    std::vector<Page> pages;
    Reader r(ThreePages(pages, false));  // a short table: the file holds only the slots in use
    ASSERT_EQ(r.image.ReadHeader(), 1);
    EXPECT_EQ(r.image.SeekFrame(2, jSeekStart), 2);
    EXPECT_EQ(r.image.SeekFrame(3, jSeekStart), 2);  // outside: nothing changes
    // Page 2 is 4 + 2 pixels wide, so it is still the current page after the refused seek.
    EXPECT_EQ(r.image.frameInfo->width, 6);
    EXPECT_EQ(r.image.SeekFrame(-1, jSeekCurrent), 1);
    EXPECT_EQ(r.image.SeekFrame(1, jSeekCurrent), 2);
    // An offset from the end is subtracted from the page count: 3 - 3 is page 0, while the 0 below
    // gives 3, which is outside and leaves the position alone.
    EXPECT_EQ(r.image.SeekFrame(3, jSeekEnd), 0);
    EXPECT_EQ(r.image.SeekFrame(0, jSeekEnd), 0);  // one past the last page
    EXPECT_EQ(r.image.SeekFrame(-5, jSeekStart), 0);
}

TEST(DcxReader, DrawingReadsTheTableFirst) {
    std::vector<Page> pages;
    Reader r(ThreePages(pages));
    Target t(4, 2);
    r.image.SetBitmap(&t.bitmap);
    // No ReadHeader came before, so the draw has to read the page table and select page 0 itself.
    ASSERT_EQ(r.image.ReadFrame(0, 0, nullptr), 0);
    EXPECT_EQ(t.Pixels(), pages[0].picture);
    std::unique_ptr<jBitmap> built(r.image.BuildBitmap(0));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->width, 4);
    // BuildBitmap hands the caller a new bitmap to own and must leave the image's own target in
    // place.
    EXPECT_EQ(r.image.target, &t.bitmap);
    r.image.SetBitmap(nullptr);
}

TEST(DcxReader, AFileInsideALargerOne) {
    std::vector<Page> pages;
    Bytes dcx = ThreePages(pages);
    Bytes file = dcx;
    // The table was written for a file starting at 0, so its page offsets are now 77 short of the
    // real positions. The reader has to add dcxStart to them.
    file.insert(file.begin(), 77, 0x5A);
    Reader r(file);
    ASSERT_EQ(r.image.Seek(77, jSeekStart), 77);
    ASSERT_EQ(r.image.ReadHeader(), 1);
    EXPECT_EQ(r.image.dcxStart, 77);
    ASSERT_EQ(r.image.SeekFrame(1, jSeekStart), 1);
    Target t(5, 3);
    r.image.SetBitmap(&t.bitmap);
    ASSERT_EQ(r.image.ReadFrame(0, 0, nullptr), 1);
    EXPECT_EQ(t.Pixels(), pages[1].picture);
    NoticeRecorder rec;
    EXPECT_EQ(r.image.ReadHeader(), 1);  // again, after the pages moved the file
    EXPECT_EQ(rec.count(), 0u);
    EXPECT_EQ(r.image.dcxStart, 77);
    EXPECT_EQ(r.image.frameInfo->frame, 0);
    r.image.SetBitmap(nullptr);
}

struct BadTable {
    const char* name;
    void (*damage)(Bytes&);
    const char* why;  // what the notice says the file is
};
struct DcxSamples {
    using Reader = jImageDCX;
    // Three pages of different sizes, with and without their 256-colour palettes, and a short table.
    static std::vector<Bytes> Pictures() {
        std::vector<Page> pages;
        return {ThreePages(pages), ThreePages(pages, false)};
    }
    static std::vector<Refusal> Refusals();
};

std::vector<Refusal> DcxSamples::Refusals() {
    // The magic fills bytes 0 to 3 and the page offsets follow in 4-byte slots, so page n is at 4
    // + 4n. A zero in the first slot ends the table although later slots are filled. An offset 100
    // bytes before the end lies inside the file but leaves no room for a 128-byte PCX header, and
    // offset 8 points into the table itself.
    const BadTable cases[] = {BadTable{"Magic", [](Bytes& f) { f[0] ^= 1; }, "not a DCX file"},
                                           BadTable{"NoPages", [](Bytes& f) { PutLE32(f, 4, 0); }, "DCX without pages"},
                                           BadTable{"PageOutsideTheFile", [](Bytes& f) { PutLE32(f, 8, 0x7FFFFFF0u); }, "DCX with a page beyond the end of the file"},
                                           BadTable{"PageAtTheVeryEnd", [](Bytes& f) { PutLE32(f, 12, uint32_t(f.size() - 100)); }, "DCX with a page beyond the end of the file"},
                                           BadTable{"FirstPageNotAPicture", [](Bytes& f) { PutLE32(f, 4, 8); }, "not a PCX file"},
                                           BadTable{"TooShortForAMagic", [](Bytes& f) { f.resize(3); }, "not a DCX file"}};
    std::vector<Refusal> refusals;
    for (const BadTable& b : cases) {
        std::vector<Page> pages;
        // Built anew for each case so that one damage does not carry over into the next.
        Bytes file = ThreePages(pages);
        b.damage(file);
        refusals.push_back(Refusal{b.name, file, std::string("File type error:MEMORY: ") + b.why});
    }
    return refusals;
}
INSTANTIATE_TYPED_TEST_SUITE_P(Dcx, ReaderSuite, DcxSamples);

TEST(DcxReader, ABadPageFailsItsSeekAndItsDraws) {
    std::vector<Page> pages;
    Bytes file = ThreePages(pages);
    const uint32_t second = GetLE32(file.data() + 8);
    file[second] = 0;  // its manufacturer byte
    NoticeRecorder rec;
    Reader r(file);
    // The header succeeds because the damage is in page 1, which is not examined until a seek
    // selects it.
    ASSERT_EQ(r.image.ReadHeader(), 1);
    EXPECT_EQ(r.image.SeekFrame(1, jSeekStart), -1);
    ASSERT_EQ(rec.count(), 1u);
    EXPECT_EQ(rec.last().text, "File type error:MEMORY: not a PCX file");
    EXPECT_EQ(r.image.frameInfo->frame, 1);  // so a sprite does not seek and report again on every draw
    // This is the size of page 2, which is drawn here once the failed page has been left.
    Target t(6, 4);
    r.image.SetBitmap(&t.bitmap);
    EXPECT_EQ(r.image.ReadFrame(0, 0, nullptr), -1);
    // The failed draw returns -1 without a second notice, as the seek has already reported this
    // page.
    EXPECT_EQ(rec.count(), 1u);
    EXPECT_EQ(r.image.SeekFrame(2, jSeekStart), 2);
    EXPECT_EQ(r.image.ReadFrame(0, 0, nullptr), 2);
    EXPECT_EQ(t.Pixels(), pages[2].picture);
    r.image.SetBitmap(nullptr);
}

}  // namespace
