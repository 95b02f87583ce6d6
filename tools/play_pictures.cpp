#include "tools/play_pictures.h"

#include "image/image_bmp.h"
#include "image/image_dcx.h"
#include "image/image_pcx.h"
#include "sprite/sprite_image.h"

namespace {
constexpr int cascadeStep = 24;
}

bool IsPictureFile(const std::string& name) {
    jFile probe;
    for (const char* ext : {"BMP", "DIB", "PCX", "DCX"})
        if (probe.ExtensionCmp(name.c_str(), ext)) return true;
    return false;
}

namespace {
std::unique_ptr<jImage> ReaderFor(const std::string& name) {
    jFile probe;
    if (probe.ExtensionCmp(name.c_str(), "PCX")) return std::make_unique<jImagePCX>();
    if (probe.ExtensionCmp(name.c_str(), "DCX")) return std::make_unique<jImageDCX>();
    if (probe.ExtensionCmp(name.c_str(), "BMP") || probe.ExtensionCmp(name.c_str(), "DIB")) return std::make_unique<jImageBMP>();
    return nullptr;
}

std::unique_ptr<jImage> WithHeader(std::unique_ptr<jImage> image) {
    if (image->ReadHeader()) return image;
    image->Close();
    return nullptr;
}
}  // namespace

std::unique_ptr<jImage> OpenPicture(const std::string& name) {
    std::unique_ptr<jImage> image = ReaderFor(name);
    if (!image || !image->Open(name.c_str(), jOpenRead)) return nullptr;
    return WithHeader(std::move(image));
}

std::unique_ptr<jImage> OpenPicture(const std::vector<unsigned char>& bytes, const char* kind) {
    std::unique_ptr<jImage> image = ReaderFor(std::string("memory.") + kind);
    if (!image || !image->Open(const_cast<unsigned char*>(bytes.data()), long(bytes.size()))) return nullptr;
    return WithHeader(std::move(image));
}

bool PictureShow::Add(const std::string& name, bool placed, int x, int y) {
    std::unique_ptr<jImage> image = OpenPicture(name);
    if (!image) return false;
    if (!placed) {
        x = y = cascade;
        cascade += cascadeStep;
    }
    auto* sprite = new jSpriteImage;
    if (!first) first = image.get();
    sprite->SetImage(image.release());  // the sprite holds the image from now on
    sprite->Move(x, y, nextZ++);
    director.Add(sprite);  // and the director's list holds the sprite
    return true;
}

void PictureShow::FirstColorsWin() {
    if (first && first->frameInfo->palette && first->frameInfo->paletteChanged && !first->frameInfo->translate)
        director.SetColors(first->frameInfo->palette, 0, 256);
}
