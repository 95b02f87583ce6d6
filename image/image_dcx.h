/// \file
/// Multi-page DCX files: a table of page positions, then one complete PCX picture per page;
/// each page is one frame.
#pragma once

#include <cstdint>

#include "image/image_pcx.h"

/// The DCX reader: a PCX reader that moves from page to page.
class jImageDCX : public jImagePCX {
public:
    jImageDCX();

    /// Reads the page table at the current file position (once read, again at the same place)
    /// and positions on the first page.
    int ReadHeader() override;
    /// Draws the current page; its number, or -1.
    long ReadFrame(int x, int y, const RECT* clip) override;
    /// Switches pages; a page outside the table leaves the current one.
    long SeekFrame(long frame, jSeekFlags how) override;

    static constexpr uint32_t Magic = 987654321;  ///< 0x3ADE68B1
    static constexpr int MaxPages = 1024;  ///< room of the page table; pages beyond are not read
    static constexpr int TableSize = 4 + 4 * MaxPages;  ///< bytes of the magic and the page table

    int32_t dcxStart;   ///< file position where the DCX file begins
    int16_t pageCount;  ///< offsets before the first 0 in the table
    unsigned char dcxHeader[TableSize];  ///< the magic and the page offsets from dcxStart, as read

    /// Where page `page` (0 to pageCount - 1) begins, from dcxStart.
    uint32_t PageOffset(int page) const;

private:
    bool pageReady;  // the current page's header was read
};
