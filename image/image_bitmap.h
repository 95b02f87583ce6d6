/// \file
/// The frame-list image: frames that are bitmaps in memory (several frames may share one, a strip
/// of tiles cut from a picture), filled from any picture or animation file the factory knows,
/// from a LOD image script, or frame by frame; and the factory that picks a reader by extension.
#pragma once

#include <cstdint>
#include <memory>

#include "image/image.h"

/// One frame of the list.
struct jFrameNode {
    jBitmap* bitmap;  ///< holds one count of the bitmap's useCount
    RECT source;      ///< the part of `bitmap` that forms the frame
    RECT changed;     ///< the part of the frame (frame coordinates) that differs from the previous one
    ///@{
    /// The frame's hot spot (jFrameInfo::originX).
    int16_t originX;
    int16_t originY;
    ///@}
    uint32_t time;  ///< display time in milliseconds
    jFrameNode* prev;  ///< the frame before; the first frame's is the last one
    jFrameNode* next;  ///< circular: firstNode->prev is the last frame
};

/// The frame-list image: frames kept as bitmaps in memory, in a circular list, each with its
/// part of the bitmap, hot spot, time and changed area. Filled from files (Load), from other
/// images (LoadImage), from LOD image scripts or frame by frame (InsertFrame). The list holds
/// its bitmaps by use count.
class jImageBitmap : public jImage {
public:
    jImageBitmap();
    /// An empty list, then Load(name, null).
    explicit jImageBitmap(const char* name);
    ///@{
    /// The copy shares the bitmaps of `src` (each gains one count per frame).
    jImageBitmap(const jImageBitmap& src);
    jImageBitmap& operator=(const jImageBitmap& src);
    ///@}
    /// Drops every frame's bitmap count (a bitmap no one holds any more is deleted).
    ~jImageBitmap() override;

    /// Appends the frames of a file: a LOD image script (extension LOD, or `type` "LOD"), else
    /// every frame of the picture or animation, converted into bitmaps. `type` names the format
    /// when the name does not: "GIF", or a name with that extension. Problems are reported by
    /// the reader or the script; what could be read stays.
    void Load(const char* name, const char* type = nullptr);
    /// Appends every frame of `image` (open, its header read) as Load does with a file's reader:
    /// 1 when they went in (or the image has none that can be built). 0 when together they
    /// would need more than the decode budget (jImage::DecodeBudget): then none is appended,
    /// and the refusal is reported only with `report` (a caller may rather play the animation
    /// from its reader, one frame at a time). The image is left open.
    int LoadImage(jImage& image, int report);
    /// Reads a LOD image script from the open file, from its current position, up to END or the
    /// file's end: 1, or 0 when the file is not open or after a script error (reported).
    int LoadFromScript(jFile* script);
    /// Adds a frame after the current one and makes it current. `source` (null: the whole
    /// bitmap) is clamped to the bitmap, `changed` (null: the whole frame) to the frame; an
    /// empty one is reported as jErrBadRect. The list takes one count of the bitmap's useCount
    /// and deletes the bitmap when the last count goes: insert only bitmaps made with new.
    void InsertFrame(jBitmap* bitmap, const RECT* source, int originX, int originY, unsigned long time, const RECT* changed);
    /// Removes the current frame; its successor takes its number (0 when it is the first).
    void RemoveFrame();

    /// Nothing to read: the list is its own header. Always 1.
    int ReadHeader() override;
    int WriteHeader() override;
    /// Copies the current frame's part of its bitmap into the target (with the bitmap's
    /// transparency and translation); the current frame, or -1 without a target.
    long ReadFrame(int x, int y, const RECT* clip) override;
    long WriteFrame(int x, int y, const RECT* clip) override;
    /// Walks the list; there is no wrap-around: a request beyond either end stops there.
    long SeekFrame(long frame, jSeekFlags how) override;
    /// Maps (or, translating, translates) every frame's bitmap to the target's colours.
    void ColorChange() override;
    ///@{
    /// The setting for the image and every frame's bitmap.
    void SetTransparent(int on) override;
    void SetTransparentColor(unsigned long color) override;
    ///@}
    /// The current frame's answer, for an area in frame coordinates; 0 without frames.
    int IsTransparentColor(const RECT* area) override;
    /// The setting for the image and every frame's bitmap.
    void SetTranslate(int on) override;

    /// The name is a LOD file's (its extension, compared without regard to case): Load reads it
    /// as an image script, and an image sprite made from it reads its sprite script too.
    static bool IsScriptName(const char* name);

    /// More frames than this are refused (reported once until a frame is removed): a script of
    /// 1 × 1 tiles over a large picture would otherwise take all memory.
    static constexpr int32_t MaxFrames = 65536;

    jFrameNode* currentNode;  ///< the frame frameInfo->frame refers to; null when empty
    jFrameNode* firstNode;    ///< frame 0; null when empty
    /// Keywords of the image script (END aside) that the last LoadFromScript read: 0 when the
    /// part of the file it read held no image script.
    int32_t scriptKeywords;
    /// Not 0 when Load or a script made frames transparent because their image left the choice
    /// to the list (still pictures: their top-left pixel's colour becomes see-through).
    int16_t madeTransparent;

protected:
    /// A new, unopened reader for the name's extension, from the picture format table (the
    /// frame list's own names first, in their order, then the further names); null after
    /// reporting jErrFileType with the name.
    jImage* NewImage(const char* name);

private:
    struct Script;
    friend struct Script;

    // The current frame of `image` as a new 8-bit bitmap, made transparent when the image
    // leaves transparency to the list. A source without a colour table (true colour) is drawn
    // in colours made for its own by median cut, kept in `colors` for its further frames.
    jBitmap* BuildFrame(jImage& image, std::unique_ptr<RGBQUAD[]>& colors);
    // InsertFrame, telling whether the frame went in (else the caller stops adding).
    bool Insert(jBitmap* bitmap, const RECT* source, int originX, int originY, unsigned long time, const RECT* changed);
    // Appends frames `from` on of `image` (opened, header read), each built into a bitmap of
    // its own; `time` stands in for a frame time of 0. Stops at the first frame that cannot be
    // reached or built (a reader that never learns its frame count makes no further passes).
    // Nothing is appended when the frames would take more than the decode budget, together
    // with the frames held already and the one picture the reader holds while they are made;
    // that is reported with `report`, and the result is false.
    bool AppendFrames(jImage& image, long from, uint32_t time, bool report);
    // Bytes of the bitmaps the frames hold (a bitmap that consecutive frames share once).
    uint64_t HeldBytes() const;
    // The description of the current frame; `stepped`: reached by one step forward, so its own
    // changed rectangle holds.
    void Describe(bool stepped);
    // Frames whose bitmaps bring different colour tables (a GIF's local tables, pictures of a
    // script) are mapped to one table of every colour they use, when those fit in 256: a
    // sprite hands one table to the director, and every frame must show in it.
    void ShareColors();
    // Frees every node (keeping the target and the description records).
    void ReleaseFrames();
    // The same setting on each frame's bitmap once.
    template <class Apply>
    void EachBitmap(Apply apply);

    bool fullReported;  // MaxFrames was reported since the last frame removed
};

/// Drops one count of `bitmap`'s useCount, deleting it when none is left.
void jReleaseBitmap(jBitmap* bitmap);
