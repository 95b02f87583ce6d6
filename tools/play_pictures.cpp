#include "tools/play_pictures.h"

#include <algorithm>
#include <cstdio>

#include "bitmap/quantize.h"
#include "image/image_formats.h"
#include "image/image_gif.h"
#include "sprite/sprite_image.h"

namespace {
constexpr int cascadeStep = 24;
}

bool IsPictureFile(const std::string& name) { return FindImageFormat(name.c_str()) != nullptr; }

bool HasSoundTrack(const std::string& name) {
    const jImageFormat* format = FindImageFormat(name.c_str());
    return format && format->sound;
}

bool Translates(const std::string& name) {
    const jImageFormat* format = FindImageFormat(name.c_str());
    return format && format->translates;
}

std::string DescribePicture(const jImage& image) {
    const jImageInfo& info = *image.imageInfo;
    const jFrameInfo& frame = *image.frameInfo;
    char text[160];
    std::snprintf(text, sizeof text, "picture %d x %d, %d bits%s, %d frame%s", info.width, info.height,
                  frame.bitCount * frame.planes, frame.palette ? " with colours" : "", int(info.frames), info.frames == 1 ? "" : "s");
    std::string out = text;
    // A GIF tells its frame count only at its end.
    if (info.frames == jImageGIF::UnknownFrames) out = out.substr(0, out.rfind(", ")) + ", frames counted as they play";
    if (info.frames > 1)
        out += info.loops == 0 ? ", for ever" : info.loops > 1 ? ", " + std::to_string(info.loops) + " times" : ", once";
    return out;
}

namespace {
std::unique_ptr<jImage> ReaderFor(const std::string& name) { return std::unique_ptr<jImage>(CreateImageReader(name.c_str())); }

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

bool PictureShow::Add(const std::string& name, bool placed, int x, int y) { return Add(OpenPicture(name), placed, x, y); }

bool PictureShow::Add(std::unique_ptr<jImage> image, bool placed, int x, int y) {
    if (!image) return false;
    if (!placed) {
        x = y = cascade;
        cascade += cascadeStep;
    }
    auto* sprite = new jSpriteImage;
    // An animation plays as often as its file says (its loop count), at its own frame times.
    if (image->imageInfo->frames > 1) sprite->Loop(0);
    // The stage has the first picture's colours: a later one whose reader can map its frames to
    // them does, rather than handing its own over with every frame that brings some (the frames
    // of an animation with colour tables of their own would each recolour the whole stage).
    if (first && image->fileName && Translates(image->fileName)) image->SetTranslate(1);
    // Whether it brings colours is known from its header: an animation's flag says only whether
    // the frame just drawn changed them, and the director draws the first frame as it is added.
    const jFrameInfo& frame = *image->frameInfo;
    const bool bringsColors = frame.palette && frame.paletteChanged && !frame.translate;
    if (!first) {
        first = image.get();
        firstBringsColors = bringsColors;
    }
    anyBringsColors = anyBringsColors || bringsColors;
    images.push_back(image.get());
    if (image->HasObjectID("IAVI")) {
        // A video plays with its sound, as many passes as asked (for ever: the sprite loops).
        videos.push_back(Video{sprite, videoPasses, true});
        if (videoPasses > 0) {
            sprite->NotifyDone(videoWindow, videoMessage, 0);
        } else {
            sprite->Loop(1);
        }
    }
    sprite->SetImage(image.release());  // the sprite holds the image from now on
    sprite->Move(x, y, nextZ++);
    director.Add(sprite);  // and the director's list holds the sprite
    shown.push_back(sprite);
    return true;
}

void PictureShow::GiveStageColors() {
    if (anyBringsColors) {
        if (firstBringsColors) director.SetColors(first->frameInfo->palette, 0, 256);
        return;
    }
    if (images.empty()) return;
    jColorCounts counts;
    for (jImage* image : images) image->CountColors(counts);
    // Black and white keep the ends of the table, where a display with static colours has them.
    RGBQUAD palette[256] = {};
    palette[255] = RGBQUAD{255, 255, 255, 0};
    if (jMedianCut(counts, palette + 1, 254) > 0) director.SetColors(palette, 0, 256);
}

void PictureShow::SetVideoPasses(int passes, HWND window, UINT message) {
    videoPasses = passes;
    videoWindow = window;
    videoMessage = message;
}

void PictureShow::Ended(LPARAM sprite) {
    for (Video& v : videos) {
        if (reinterpret_cast<LPARAM>(v.sprite) != sprite || !v.playing) continue;
        if (--v.passesLeft <= 0) {
            v.playing = false;
            return;
        }
        // Once more from the first frame (the next step goes to it): a finished sprite is
        // cycled again once it has an interval.
        v.sprite->Loop(0);
        v.sprite->Play(0);
        v.sprite->frame = -1;
        v.sprite->interval = DWORD(std::max<int32_t>(1, v.sprite->image->frameInfo->frameTime));
    }
}

int PictureShow::VideosPlaying() const {
    int n = 0;
    for (const Video& v : videos) n += v.playing && v.passesLeft > 0;
    return n;
}
