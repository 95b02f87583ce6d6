#include "tools/play_pictures.h"

#include <algorithm>
#include <cstdio>

#include "audio/audio_base.h"
#include "image/image_avi.h"
#include "image/image_bitmap.h"
#include "image/image_formats.h"
#include "image/image_gif.h"
#include "platform/notice.h"
#include "sprite/sprite_image.h"
#include "sprite/stage_colors.h"

namespace {
constexpr int cascadeStep = 24;

// One pass of an animation or a video: its frames' times together.
int64_t PassTime(jImage& image) {
    // A reader (a video, an animation played frame by frame) is not sought through: that would
    // decode every frame. Its first frame's time stands for all.
    if (!dynamic_cast<jImageBitmap*>(&image))
        return int64_t(std::max<int32_t>(image.imageInfo->frames, 0)) *
               (image.imageInfo->frames > 1 ? jImage::ShownFrameTime(image.frameInfo->frameTime) : image.frameInfo->frameTime);
    const long at = image.frameInfo->frame;
    int64_t total = 0;
    for (long f = 0; f < image.imageInfo->frames; ++f) {
        image.SeekFrame(f, jSeekStart);
        total += image.imageInfo->frames > 1 ? jImage::ShownFrameTime(image.frameInfo->frameTime) : image.frameInfo->frameTime;
    }
    image.SeekFrame(std::max(at, 0L), jSeekStart);
    return total;
}
}

bool IsPictureFile(const std::string& name) {
    return FindImageFormat(name.c_str()) != nullptr || jImageBitmap::IsScriptName(name.c_str());
}

bool HasSoundTrack(const std::string& name) {
    const jImageFormat* format = FindImageFormat(name.c_str());
    return format && format->sound;
}

bool Translates(const std::string& name) {
    const jImageFormat* format = FindImageFormat(name.c_str());
    return format && format->translates;
}

std::string DescribeSource(const jSourceInfo& source) {
    if (!source.format[0]) return "";
    std::string out = source.format;
    if (source.bits > 0) out += ", " + std::to_string(source.bits) + " bit" + (source.bits == 1 ? "" : "s");
    if (source.coding[0]) out += std::string(", ") + source.coding;
    return out + "; ";
}

std::string DescribePicture(jImage& image) {
    const jImageInfo& info = *image.imageInfo;
    char text[200];
    std::string out = DescribeSource(image.imageSource);
    if (const auto* video = dynamic_cast<const jImageAVI*>(&image)) {
        // A video: its frame rate and length by the main header, and its sound track.
        // A header of no time a frame plays at the untimed floor, as the reader says.
        const uint32_t micro = video->aviHeader.microSecPerFrame;
        const double perFrame = micro ? micro / 1e6 : image.frameInfo->frameTime / 1e3;
        std::snprintf(text, sizeof text, "video %d x %d, %d frame%s at %.2f a second, %.2f s", info.width, info.height,
                      int(info.frames), info.frames == 1 ? "" : "s", perFrame > 0 ? 1 / perFrame : 0.0, perFrame * info.frames);
        out += text;
        const jTrackInfo& track = *video->trackInfo;
        if (video->audioInfo->numTracks <= 0 || track.samplesPerSec <= 1) return out + ", no sound track";
        // The bits as the file stores them (none for MP3); a track decoded on its way says so.
        char bits[24] = "";
        if (video->soundSource.bits > 0) std::snprintf(bits, sizeof bits, ", %d bits", video->soundSource.bits);
        std::snprintf(text, sizeof text, "; sound track %s%s, %u Hz, %d channel%s, %.2f s%s", video->soundSource.coding, bits,
                      unsigned(track.samplesPerSec), track.channels, track.channels == 1 ? "" : "s",
                      double(track.lengthMs) / 1000.0, video->Decoded() ? ", decoded to 16 bits" : "");
        return out + text;
    }
    std::snprintf(text, sizeof text, "picture %d x %d, %d frame%s", info.width, info.height, int(info.frames),
                  info.frames == 1 ? "" : "s");
    out += text;
    // A GIF tells its frame count only at its end.
    if (info.frames == jImageGIF::UnknownFrames) out = out.substr(0, out.rfind(", ")) + ", frames counted as they play";
    // A LOD scene's sprite plays as its script says, for ever.
    const auto* list = dynamic_cast<const jImageBitmap*>(&image);
    if (list && list->scriptKeywords > 0) return out + ", a scene";
    if (info.frames > 1 && info.frames != jImageGIF::UnknownFrames) {
        out += info.loops == 0 ? ", for ever" : info.loops > 1 ? ", " + std::to_string(info.loops) + " times" : ", once";
        std::snprintf(text, sizeof text, ", %.2f s a pass", double(PassTime(image)) / 1000.0);
        out += text;
    }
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

namespace {
// A picture or an animation as a frame list, as image sprites hold them; an animation whose
// frames do not fit the decode budget together plays from its reader instead, one frame at a
// time (a still picture that does not fit is refused, once, by the library).
std::unique_ptr<jSpriteImage> HeldOrStreamed(const std::string& name, const jImageFormat* format) {
    std::unique_ptr<jImage> reader = OpenPicture(name, format);
    if (!reader) return nullptr;
    const bool animation = reader->imageInfo->frames > 1;
    auto list = std::make_unique<jImageBitmap>();
    auto sprite = std::make_unique<jSpriteImage>();
    if (list->LoadImage(*reader, animation ? 0 : 1)) {
        reader->Close();
        if (list->imageInfo->frames <= 0) return nullptr;
        if (list->madeTransparent) list->SetTransparent(0);
        sprite->SetImage(list.release());
    } else if (animation && reader->SeekFrame(0, jSeekStart) == 0) {
        sprite->SetImage(reader.release());
    } else {
        return nullptr;
    }
    sprite->Move(0, 0, -1);
    return sprite;
}
}  // namespace

std::unique_ptr<jImage> OpenPicture(const std::string& name, const jImageFormat* format) {
    std::unique_ptr<jImage> image = format ? std::unique_ptr<jImage>(format->create()) : ReaderFor(name);
    if (!image || !image->Open(name.c_str(), jOpenRead)) return nullptr;
    return WithHeader(std::move(image));
}

std::unique_ptr<jImage> OpenPicture(const std::vector<unsigned char>& bytes, const char* kind) {
    std::unique_ptr<jImage> image = ReaderFor(std::string("memory.") + kind);
    if (!image || !image->Open(const_cast<unsigned char*>(bytes.data()), long(bytes.size()))) return nullptr;
    return WithHeader(std::move(image));
}

std::unique_ptr<jSpriteImage> MakePictureSprite(const std::string& name, const jImageFormat* format) {
    const jImageFormat* byName = FindImageFormat(name.c_str());
    if (!format) format = byName;
    if (format && format->sound) {
        std::unique_ptr<jImage> video = OpenPicture(name, format);
        if (!video) return nullptr;
        auto sprite = std::make_unique<jSpriteImage>();
        sprite->SetImage(video.release());
        return sprite;
    }
    if (jImageBitmap::IsScriptName(name.c_str())) {
        auto scene = std::make_unique<jSpriteImage>(name.c_str());
        if (!scene->image || scene->image->imageInfo->frames <= 0) return nullptr;
        return scene;
    }
    return HeldOrStreamed(name, format);
}

bool PictureShow::Add(const std::string& name, bool placed, int x, int y) { return Add(MakePictureSprite(name), placed, x, y); }

bool PictureShow::Add(std::unique_ptr<jImage> image, bool placed, int x, int y) {
    if (!image) return false;
    auto sprite = std::make_unique<jSpriteImage>();
    sprite->SetImage(image.release());  // the sprite holds the image from now on
    return Add(std::move(sprite), placed, x, y);
}

bool PictureShow::Add(std::unique_ptr<jSpriteImage> made, bool placed, int x, int y) {
    if (!made || !made->image) return false;
    if (!placed) {
        x = y = cascade;
        cascade += cascadeStep;
    }
    jSpriteImage* sprite = made.release();
    jImage* image = sprite->image;
    // An animation plays as often as its file says (its loop count), at its own frame times; a
    // LOD scene's sprite plays as its script says, for ever.
    const auto* list = dynamic_cast<const jImageBitmap*>(image);
    const bool scene = list && list->scriptKeywords > 0;
    // (A video of one frame too: it lasts that frame, and its sound track.)
    if ((image->imageInfo->frames > 1 || image->HasObjectID("IAVI")) && !scene) sprite->Loop(0);
    // Drawn in the stage's one table from the start (GiveStageColors makes it), rather than
    // handing its own colours over as it is added.
    if (list || (image->fileName && Translates(image->fileName))) image->SetTranslate(1);
    images.push_back(image);
    if (image->HasObjectID("IAVI")) {
        // A video plays with its sound, as many passes as asked (for ever: the sprite loops).
        timed.push_back(Timed{sprite, videoPasses, true, dynamic_cast<jAudio*>(image)});
        if (videoPasses > 0) {
            sprite->NotifyDone(videoWindow, videoMessage, 0);
            longest = std::max(longest, int64_t(videoPasses) * PassTime(*image));
        } else {
            sprite->Loop(1);
            endless = true;
        }
    } else if (scene || (image->imageInfo->frames > 1 && (image->imageInfo->loops == 0 || !list))) {
        // For ever, or played from its reader (too large to hold), whose length is known only
        // at its end: the run does not wait for it.
        endless = true;
    } else if (image->imageInfo->frames > 1) {
        timed.push_back(Timed{sprite, 1, true, nullptr});  // its file says how often
        sprite->NotifyDone(videoWindow, videoMessage, 0);
        longest = std::max(longest, std::max<int64_t>(image->imageInfo->loops, 1) * PassTime(*image));
    }
    sprite->Move(x, y, nextZ++);
    director.Add(sprite);  // and the director's list holds the sprite
    shown.push_back(sprite);
    return true;
}

void PictureShow::GiveStageColors() {
    if (!images.empty()) jSetStageColors(&director, images, {}, kept);
}

void PictureShow::Retire(const jSprite* sprite) {
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != sprite) continue;
        shown.erase(shown.begin() + ptrdiff_t(i));
        images.erase(images.begin() + ptrdiff_t(i));
        return;
    }
}

void PictureShow::SetVideoPasses(int passes, HWND window, UINT message) {
    videoPasses = passes;
    videoWindow = window;
    videoMessage = message;
}

void PictureShow::Ended(LPARAM sprite) {
    for (Timed& v : timed) {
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
        v.sprite->interval = DWORD(jImage::ShownFrameTime(v.sprite->image->frameInfo->frameTime));
    }
}

int PictureShow::Playing() const {
    int n = 0;
    for (const Timed& v : timed) n += (v.playing && v.passesLeft > 0) || (v.sound && v.sound->audioInfo->playing);
    return n;
}
