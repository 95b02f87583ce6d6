// The picture format table: which reader a file name gets, and in what order names are tried.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "image/image_formats.h"
#include "support/notice_recorder.h"

namespace {

struct Case {
    const char* name;
    bool factoryOnly;
    const char* id;  // of the reader created; null: none
};

TEST(ImageFormatsTest, NamesGetTheirReaders) {
    const Case cases[] = {
        {"scene.bmp", true, "IBMP"},   {"SCENE.BMP", true, "IBMP"},  {"scene.bmp 10", true, "IBMP"},
        {"a.pcx", true, "IPCX"},       {"a.Dcx", true, "IDCX"},      {"a.dcx.bmp", true, "IBMP"},
        {"photo.dib", false, "IBMP"},  {"photo.dib", true, nullptr}, {"scene.bmpx", false, nullptr},
        {"walk.gif", true, "IGIF"},    {"WALK.FLC", true, "IFLC"},   {"walk.fli", true, "IFLC"},
        {"scene.wav", false, nullptr}, {"noext", false, nullptr},   {"photo.jpg", true, "IJPG"},
        {"photo.jpe", true, "IJPG"},   {"photo.JPEG", false, "IJPG"}, {"photo.jpeg", true, nullptr},
        {"shot.png", false, "IPNG"},   {"SHOT.PNG", false, "IPNG"},  {"shot.png", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeRecorder notices;
        std::unique_ptr<jImage> reader(CreateImageReader(c.name, c.factoryOnly));
        EXPECT_EQ(notices.count(), 0u);
        EXPECT_EQ(FindImageFormat(c.name, c.factoryOnly) != nullptr, c.id != nullptr);
        if (!c.id) {
            EXPECT_EQ(reader, nullptr);
            continue;
        }
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(std::string(reader->objectID, 4), c.id);
        EXPECT_EQ(reader->imageInfo->frames, 0);  // unopened, header not read
    }
}

// The frame-list image's factory tries these names first, in this order.
TEST(ImageFormatsTest, TheFactoryRowsComeInTheFactorysOrder) {
    std::string order;
    for (const jImageFormat& format : ImageFormats())
        if (format.factory) order += std::string(format.extension) + " ";
    EXPECT_EQ(order, "BMP PCX DCX JPG JPE AVI FLI FLC GIF ");
}

// A row says its reader translates exactly when the reader takes SetTranslate without a report.
TEST(ImageFormatsTest, RowsSayWhichReadersTranslate) {
    for (const jImageFormat& format : ImageFormats()) {
        SCOPED_TRACE(format.extension);
        std::unique_ptr<jImage> reader(format.create());
        ASSERT_NE(reader, nullptr);
        NoticeRecorder notices;
        reader->SetTranslate(1);
        EXPECT_EQ(notices.count() == 0, format.translates);
        if (format.translates) {
            EXPECT_EQ(reader->frameInfo->translate, 1);
        }
    }
}

}  // namespace
