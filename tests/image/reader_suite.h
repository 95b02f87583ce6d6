// The checks every picture reader passes, as one typed suite: hostile headers are refused with
// one notice and draw nothing; every truncation of a good file is read with one notice at most
// and no pixel written outside the placed picture; a frame drawn in small clipped pieces, also
// through a small block buffer that the decoder must refill, equals one whole draw.
//
// A reader joins in its own test file with a samples type and one line:
//   struct GifSamples {
//       using Reader = jImageGIF;
//       static std::vector<Bytes> Pictures();   // good files covering the reader's layouts
//       static std::vector<Refusal> Refusals(); // files its ReadHeader must refuse
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(Gif, ReaderSuite, GifSamples);
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/rect.h"
#include "image_files.h"
#include "support/notice_recorder.h"

// A file the reader must refuse, and the one notice it gives for it.
struct Refusal {
    std::string name;
    Bytes file;
    std::string text = "File type error:MEMORY";
};
inline void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

template <class Samples>
class ReaderSuite : public ::testing::Test {
protected:
    using Reader = typename Samples::Reader;

    // Opens `bytes` (which must outlive the reader), through a lent block buffer of `block`
    // bytes when `block` is not 0.
    static std::unique_ptr<Reader> Open(Bytes& bytes, std::vector<unsigned char>* lent = nullptr, size_t block = 0) {
        auto reader = std::make_unique<Reader>();
        if (!OpenMemory(*reader, bytes)) return nullptr;
        if (lent) {
            lent->assign(block + 512, 0);
            reader->SetBlockBuffer(lent->data(), block, 512);
        }
        return reader;
    }
};

TYPED_TEST_SUITE_P(ReaderSuite);

TYPED_TEST_P(ReaderSuite, RefusesHostileHeadersWithOneNotice) {
    for (Refusal refusal : TypeParam::Refusals()) {
        SCOPED_TRACE(refusal.name);
        NoticeRecorder notices;
        auto reader = this->Open(refusal.file);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->ReadHeader(), 0);
        ASSERT_EQ(notices.count(), 1u);
        EXPECT_EQ(notices.last().text, refusal.text);
        EXPECT_EQ(reader->imageInfo->frames, 0);
        Target target(8, 6);
        reader->SetBitmap(&target.bitmap);
        EXPECT_EQ(reader->ReadFrame(0, 0, nullptr), -1);
        EXPECT_EQ(reader->BuildBitmap(0), nullptr);
        EXPECT_EQ(target.Pixels(), Target(8, 6).Pixels());
        reader->SetBitmap(nullptr);
    }
}

TYPED_TEST_P(ReaderSuite, ReadsEveryTruncationInsideThePicture) {
    for (const Bytes& good : TypeParam::Pictures()) {
        const size_t step = std::max<size_t>(1, good.size() / 300);
        for (size_t size = 0; size < good.size(); size += step) {
            SCOPED_TRACE("the first " + std::to_string(size) + " of " + std::to_string(good.size()) + " bytes");
            Bytes cut(good.begin(), good.begin() + long(size));
            NoticeRecorder notices;
            auto reader = this->Open(cut);
            ASSERT_TRUE(reader);
            if (!reader->ReadHeader()) {
                EXPECT_EQ(notices.count(), 1u);  // refused, saying why once
                continue;
            }
            const int w = reader->frameInfo->width, h = reader->frameInfo->height;
            Target target(w + 4, h + 4);
            reader->SetBitmap(&target.bitmap);
            reader->ReadFrame(2, 2, nullptr);
            reader->ReadFrame(2, 2, nullptr);
            reader->SetBitmap(nullptr);
            EXPECT_LE(notices.count(), 1u);
            const Picture shown = target.Pixels();
            for (int y = 0; y < h + 4; ++y)
                for (int x = 0; x < w + 4; ++x) {
                    const bool outside = x < 2 || y < 2 || x >= w + 2 || y >= h + 2;
                    if (outside) {
                        ASSERT_EQ(shown[size_t(y)][size_t(x)], 0xEEu) << "written outside the picture at " << x << ", " << y;
                    }
                }
        }
    }
}

TYPED_TEST_P(ReaderSuite, ClippedPiecesEqualTheWholeDraw) {
    const auto key = KeyColours();
    for (Bytes file : TypeParam::Pictures()) {
        std::vector<unsigned char> lent;
        auto whole = this->Open(file);
        auto pieces = this->Open(file, &lent, 300);
        ASSERT_TRUE(whole && pieces);
        ASSERT_EQ(whole->ReadHeader(), 1);
        // The header says what the file is, for a host to show.
        EXPECT_STRNE(whole->imageSource.format, "");
        EXPECT_GT(whole->imageSource.bits, 0);
        for (long frame = 0; frame < whole->imageInfo->frames; ++frame) {
            for (auto [x, y] : {std::pair{3, 2}, std::pair{-6, -3}, std::pair{1, 3}}) {
                for (bool topDown : {false, true}) {
                    SCOPED_TRACE("frame " + std::to_string(frame) + " at " + std::to_string(x) + ", " + std::to_string(y) +
                                 (topDown ? ", top-down target" : ""));
                    NoticeRecorder notices;
                    Target a(24, 12, 0xEE, topDown), b(24, 12, 0xEE, topDown);
                    a.bitmap.SetColors(key.data(), 0, 256);
                    b.bitmap.SetColors(key.data(), 0, 256);
                    whole->SeekFrame(frame, jSeekStart);
                    pieces->SeekFrame(frame, jSeekStart);
                    whole->SetBitmap(&a.bitmap);
                    pieces->SetBitmap(&b.bitmap);
                    ASSERT_GE(whole->ReadFrame(x, y, nullptr), 0);
                    for (int16_t top = 0; top < 12; top = int16_t(top + 2))
                        for (int16_t left = 0; left < 24; left = int16_t(left + 3)) {
                            const RECT clip{left, top, int16_t(left + 3), int16_t(top + 2)};
                            ASSERT_GE(pieces->ReadFrame(x, y, &clip), 0);
                        }
                    EXPECT_EQ(a.Pixels(), b.Pixels());
                    const int w = whole->frameInfo->width, h = whole->frameInfo->height;
                    if (x + w > 0 && y + h > 0) {
                        EXPECT_TRUE(a.Pixels() != Target(24, 12).Pixels()) << "nothing drawn";
                    }
                    EXPECT_EQ(notices.count(), 0u);
                    whole->SetBitmap(nullptr);
                    pieces->SetBitmap(nullptr);
                }
            }
        }
    }
}

REGISTER_TYPED_TEST_SUITE_P(ReaderSuite, RefusesHostileHeadersWithOneNotice, ReadsEveryTruncationInsideThePicture,
                            ClippedPiecesEqualTheWholeDraw);
