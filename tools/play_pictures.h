// The pictures quarrow-play shows: files from its command line as image sprites, the first at
// the back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/image_formats.h"
#include "render/director.h"
#include "sprite/sprite.h"
#include "sprite/sprite_image.h"

// A reader for the file's kind (by extension), opened and with its header read; null when the
// file cannot be read (the reader says why) or is no picture.
std::unique_ptr<jImage> OpenPicture(const std::string& name, const jImageFormat* format = nullptr);
// The same for a picture in memory (which must outlive the image), by the kind's extension.
std::unique_ptr<jImage> OpenPicture(const std::vector<unsigned char>& bytes, const char* kind);
// A picture, an animation or a LOD scene: a file an image sprite can be made from.
bool IsPictureFile(const std::string& name);
// The sprite showing the file: made from the file name, as image sprites are (a frame list of a
// picture or an animation, or a LOD scene's frames and sprite script), except videos, which
// keep their reader to play their sound track. Still pictures stay opaque, as the player has
// always shown them; transparency a file brings (a GIF's) is kept. Null when nothing can be
// shown (the library said why).
// `format`: the row that reads the file (by its first bytes); null: the row its name picks.
std::unique_ptr<jSpriteImage> MakePictureSprite(const std::string& name, const jImageFormat* format = nullptr);
// The file's kind of picture plays a sound track (a video).
bool HasSoundTrack(const std::string& name);
// The file's kind of picture can be drawn in the target's colours (SetTranslate).
bool Translates(const std::string& name);
// "BMP, 24 bits, RGB; picture 640 x 480, 1 frame": what --verbose says of an opened picture:
// the file as stored (DescribeSource), then as it is shown (frames, loops, time; a video's rate,
// length and sound track).
std::string DescribePicture(jImage& image);
// "AU, 8 bits, mu-law; ": the source record in words, or "" when the header said nothing.
std::string DescribeSource(const jSourceInfo& source);

class PictureShow {
public:
    explicit PictureShow(jDirector& stage) : director(stage) {}

    // Adds the picture as a sprite at (x, y), or, unplaced, a little below and right of the
    // last unplaced one. False when the file cannot be shown.
    bool Add(const std::string& name, bool placed, int x, int y);
    // The same for a picture already opened (OpenPicture); null shows nothing.
    bool Add(std::unique_ptr<jImage> image, bool placed, int x, int y);
    // The same for a sprite already made (MakePictureSprite); null shows nothing.
    bool Add(std::unique_ptr<jSpriteImage> sprite, bool placed, int x, int y);
    // The stage's colours: one table for every picture shown (sprite/stage_colors.h), each
    // drawn translated into it.
    void GiveStageColors();
    // Colours the table holds exactly beside the pictures' (the captions').
    void KeepColors(std::vector<RGBQUAD> colors) { kept = std::move(colors); }
    // The sprite's picture is no longer shown (a transition's from-picture): the next
    // GiveStageColors leaves it out.
    void Retire(const jSprite* sprite);
    // Videos added from now on play `passes` times (0: for ever) with their sound and then stay
    // on their last frame; animations play as often as their files say. The end of each pass is
    // posted to `window` as `message`, for Ended.
    void SetVideoPasses(int passes, HWND window, UINT message);
    // A video's or an animation's pass ended (lParam of the message): a video plays again while
    // passes remain.
    void Ended(LPARAM sprite);
    // Videos and animations still playing (a video until the last sample of its sound track).
    int Playing() const;
    // Something shown plays for ever: an animation or a video that loops, a LOD scene.
    bool Endless() const { return endless; }
    // The longest time a video or an animation takes, passes included, in milliseconds (0: none).
    long Longest() const { return long(std::min<int64_t>(longest, INT32_MAX)); }  // kept within 32 bits
    // The image of the picture added last, or null.
    jImage* Last() const { return images.empty() ? nullptr : images.back(); }
    // The sprite of the i-th picture shown (0: the first), or null.
    jSprite* Shown(size_t i) const { return i < shown.size() ? shown[i] : nullptr; }

private:
    std::vector<RGBQUAD> kept;
    struct Timed {
        jSpriteImage* sprite;
        int passesLeft;  // 0: for ever
        bool playing;
        jAudio* sound;  // a video's sound track, or null
    };
    std::vector<Timed> timed;
    bool endless = false;
    int64_t longest = 0;
    int videoPasses = 0;
    HWND videoWindow = nullptr;
    UINT videoMessage = 0;
    std::vector<jSprite*> shown;
    std::vector<jImage*> images;  // held by their sprites, one for each of `shown`
    jDirector& director;
    int nextZ = 1;
    int cascade = 0;
};
