// Window DCs that outlive what they were drawing into: a DC of a destroyed window fails every
// call and draws nothing; a DC kept across a resize draws into the window's new surface.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/window.h"
#include "platform/window_display.h"

namespace {

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(window, message, wParam, lParam);
}

// An 8-bit DIB section selected into a memory DC, its pixels known to the test.
struct MemoryBitmap {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    // Held so the destructor can select it back: GDI does not delete a bitmap that is still
    // selected into a DC.
    HGDIOBJ old = nullptr;
    BYTE* bits = nullptr;  // top row first
    // The row stride in bytes, not the width asked for: DIB rows are padded to four bytes, so a
    // 7-pixel row takes (7 + 3) & ~3 = 8.
    int width = 0;
    MemoryBitmap(int w, int h) : width((w + 3) & ~3) {
        // BITMAPINFO itself declares room for one colour, while an 8-bit DIB carries 256, so
        // header and table are laid out here and cast. With biClrUsed left at zero the whole table
        // counts.
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD colors[256];
        } info{};
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = w;
        // A negative height makes the section top-down, which is what lets at(x, 0) address the
        // top row.
        info.header.biHeight = -h;
        info.header.biPlanes = 1;
        info.header.biBitCount = 8;
        info.header.biCompression = BI_RGB;
        dc = CreateCompatibleDC(nullptr);
        void* pixels = nullptr;
        bitmap = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
        bits = static_cast<BYTE*>(pixels);
        old = SelectObject(dc, bitmap);
    }
    // The order matters: the bitmap must leave the DC before it is deleted. The pixels belong to
    // the bitmap, so bits is dead afterwards.
    ~MemoryBitmap() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Unchecked: x and y must lie inside the bitmap. Rows are found by the padded width.
    BYTE& at(int x, int y) { return bits[y * width + x]; }
};

// Remembers what was presented for each window.
class RecordingPresenter : public WindowPresenter {
public:
    void Attach(HWND) override {}
    void Detach(HWND) override {}
    void Resized(HWND) override {}
    void Shown(HWND, bool) override {}
    // One call adds one record per area, so a single record means one area was presented, not
    // merely one call made.
    void Present(HWND window, const DCView& view, const RECT* areas, int count) override {
        for (int i = 0; i < count; ++i) presented.push_back({window, view.width, view.height, areas[i]});
    }
    struct Presented {
        HWND window;
        int width, height;
        RECT area;
    };
    std::vector<Presented> presented;
};

class WindowDCs : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASS wc{};
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = "DCTestWindow";
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    void TearDown() override {
        // The resize test's presenter is a local that is already gone when this runs, so the
        // pointer is dropped before anything else happens.
        SetWindowPresenter(nullptr);
        MSG m;
        // Messages are taken off without being dispatched, so none reaches the next test.
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        // Unregistering works only when no window of the class is left, which is why the tests
        // destroy the windows they make. A class left behind would make the next SetUp's
        // RegisterClass return 0.
        UnregisterClass("DCTestWindow", nullptr);
    }
    static HWND Make(int width, int height) {
        return CreateWindow("DCTestWindow", "dc", 0, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
    }
    // The index the window shows at (x, y), or -1 outside it.
    static int ShownAt(HWND window, int x, int y) {
        DCView view;
        // A window without a view also gives -1. Real indices are 0 to 255, so the result cannot
        // be mistaken for a pixel.
        if (!GetWindowView(window, &view) || x < 0 || y < 0 || x >= view.width || y >= view.height) return -1;
        return view.top[y * view.pitch + x];
    }
};

TEST_F(WindowDCs, ADestroyedWindowsDCFailsEveryCallAndDrawsNothing) {
    HWND doomed = Make(32, 16);
    // The control: same class and size, still alive at the end, to show that only the doomed
    // window's DC is affected.
    HWND other = Make(32, 16);
    ASSERT_NE(doomed, nullptr);
    ASSERT_NE(other, nullptr);
    HDC dc = GetDC(doomed);
    HDC otherDC = GetDC(other);
    ASSERT_NE(dc, nullptr);
    ASSERT_NE(otherDC, nullptr);
    LOGPALETTE description{};
    description.palVersion = 0x300;
    description.palNumEntries = 2;
    description.palPalEntry[0] = PALETTEENTRY{10, 20, 30, 0};
    description.palPalEntry[1] = PALETTEENTRY{200, 100, 50, 0};
    HPALETTE palette = CreatePalette(&description);
    HBRUSH brush = CreateSolidBrush(RGB(200, 100, 50));
    // Palette and brush go in while the window lives, so that the deletions further down can show
    // whether its destruction let go of them.
    ASSERT_NE(SelectPalette(dc, palette, FALSE), nullptr);
    ASSERT_NE(SelectObject(dc, brush), nullptr);
    EXPECT_EQ(BitBlt(dc, 0, 0, 32, 16, nullptr, 0, 0, WHITENESS), 1);  // alive, it draws

    ASSERT_TRUE(DestroyWindow(doomed));

    MemoryBitmap memory(8, 8);
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } dib{};
    dib.header.biSize = sizeof(BITMAPINFOHEADER);
    dib.header.biWidth = 4;
    dib.header.biHeight = 4;
    dib.header.biPlanes = 1;
    dib.header.biBitCount = 8;
    dib.header.biCompression = BI_RGB;
    const BYTE dibBits[16] = {};
    // Reaches past the 32 by 16 window on all four sides, so a failing fill cannot be explained by
    // an area that was clipped away.
    RECT all{-10, -10, 100, 100};
    PALETTEENTRY entries[4];
    DCView view;
    // Failure looks different from call to call (0, null, GDI_ERROR or -1), so each entry makes
    // its own comparison and the loop only asks for true.
    struct Call {
        std::string name;
        std::function<bool()> fails;  // true when the call returned its failure value
    };
    // The lambdas refer to the test's locals. StretchDIBits appears twice, once scaling 4 by 4 up
    // to 64 by 64 and once at equal size.
    const std::vector<Call> calls = {
        {"FillRect", [&] { return FillRect(dc, &all, brush) == 0; }},
        {"FrameRect", [&] { return FrameRect(dc, &all, brush) == 0; }},
        {"BitBlt WHITENESS", [&] { return BitBlt(dc, 0, 0, 32, 16, nullptr, 0, 0, WHITENESS) == 0; }},
        {"BitBlt into it", [&] { return BitBlt(dc, 0, 0, 8, 8, memory.dc, 0, 0, SRCCOPY) == 0; }},
        {"StretchDIBits",
         [&] {
             return StretchDIBits(dc, 0, 0, 64, 64, 0, 0, 4, 4, dibBits, reinterpret_cast<const BITMAPINFO*>(&dib),
                                  DIB_RGB_COLORS, SRCCOPY) == 0;
         }},
        {"StretchDIBits 1:1",
         [&] {
             return StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 4, 4, dibBits, reinterpret_cast<const BITMAPINFO*>(&dib),
                                  DIB_RGB_COLORS, SRCCOPY) == 0;
         }},
        {"SelectObject", [&] { return SelectObject(dc, GetStockObject(BLACK_BRUSH)) == nullptr; }},
        {"GetCurrentObject", [&] { return GetCurrentObject(dc, OBJ_PAL) == nullptr; }},
        {"SelectPalette", [&] { return SelectPalette(dc, palette, FALSE) == nullptr; }},
        {"RealizePalette", [&] { return RealizePalette(dc) == GDI_ERROR; }},
        {"GetSystemPaletteEntries", [&] { return GetSystemPaletteEntries(dc, 0, 4, entries) == 0; }},
        {"GetDeviceCaps", [&] { return GetDeviceCaps(dc, BITSPIXEL) == 0; }},
        {"GetDCView", [&] { return GetDCView(dc, &view) == 0; }},
        {"GetDCIndex", [&] { return GetDCIndex(dc, 0, 0) == -1; }},
        {"WindowFromDC", [&] { return WindowFromDC(dc) == nullptr; }},
    };
    // EXPECT rather than ASSERT, so one run names each call that still went through.
    for (const Call& call : calls) EXPECT_TRUE(call.fails()) << call.name;

    // Drawing from it fails too and leaves the destination as it was.
    memory.at(3, 3) = 7;
    // The dead window was last filled with white. Had its pixels been copied, (3, 3) would have
    // lost its 7 and (0, 0) its 0.
    EXPECT_EQ(BitBlt(memory.dc, 0, 0, 8, 8, dc, 0, 0, SRCCOPY), 0);
    EXPECT_EQ(memory.at(3, 3), 7);
    EXPECT_EQ(memory.at(0, 0), 0);

    // What it had selected is free again: the application can delete it.
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(palette));

    // The other window's DC goes on as before.
    EXPECT_EQ(BitBlt(otherDC, 0, 0, 32, 16, nullptr, 0, 0, WHITENESS), 1);
    // The last pixel of the 32 by 16 surface; WHITENESS fills with index 255.
    EXPECT_EQ(GetDCIndex(otherDC, 31, 15), 255);
    EXPECT_EQ(WindowFromDC(otherDC), other);
    EXPECT_EQ(ReleaseDC(other, otherDC), 1);
    EXPECT_EQ(ShownAt(other, 31, 15), 255);
    EXPECT_EQ(ReleaseDC(doomed, dc), 0);
    DestroyWindow(other);
}

TEST_F(WindowDCs, LettingGoOfADeadDCFailsAndForgetsIt) {
    // ReleaseDC, DeleteDC and EndPaint each let go of a dead DC; it is unknown afterwards.
    const std::vector<std::pair<std::string, std::function<int(HWND, HDC)>>> ways = {
        {"ReleaseDC", [](HWND window, HDC dc) { return ReleaseDC(window, dc); }},
        {"ReleaseDC without the window", [](HWND, HDC dc) { return ReleaseDC(nullptr, dc); }},
        {"DeleteDC", [](HWND, HDC dc) { return int(DeleteDC(dc)); }},
    };
    // Each way needs a window and DC of its own, because the first call already uses the dead DC
    // up.
    for (const auto& [name, release] : ways) {
        HWND window = Make(16, 16);
        HDC dc = GetDC(window);
        ASSERT_NE(dc, nullptr) << name;
        DestroyWindow(window);
        EXPECT_EQ(release(window, dc), 0) << name;
        // Whichever function let go first, both ReleaseDC and DeleteDC must now refuse the handle.
        EXPECT_EQ(ReleaseDC(window, dc), 0) << name;
        EXPECT_FALSE(DeleteDC(dc)) << name;
    }

    HWND painted = Make(16, 16);
    InvalidateRect(painted, nullptr, FALSE);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(painted, &paint);
    ASSERT_NE(dc, nullptr);
    DestroyWindow(painted);
    EXPECT_EQ(BitBlt(dc, 0, 0, 16, 16, nullptr, 0, 0, BLACKNESS), 0);
    EXPECT_FALSE(EndPaint(painted, &paint));
    EXPECT_EQ(ReleaseDC(painted, dc), 0);
}

TEST_F(WindowDCs, ADCKeptAcrossAResizeDrawsIntoTheNewSurface) {
    RecordingPresenter presenter;
    SetWindowPresenter(&presenter);
    HWND window = Make(20, 10);
    HDC dc = GetDC(window);
    // Stays open through all three sizes, while the first DC is released after the growth.
    HDC second = GetDC(window);
    ASSERT_NE(dc, nullptr);
    ASSERT_NE(second, nullptr);

    // Growing: the whole new surface takes the fill; nothing lands outside it.
    ASSERT_TRUE(MoveWindow(window, 5, 5, 40, 30, TRUE));
    // Drops what creating and moving the window may have presented, so only the fill is counted.
    presenter.presented.clear();
    // Starts 5 pixels outside and runs to 95, covering 40 by 30 on every side; clipping has to cut
    // it to exactly the surface.
    EXPECT_EQ(BitBlt(dc, -5, -5, 100, 100, nullptr, 0, 0, WHITENESS), 1);
    DCView view;
    ASSERT_TRUE(GetDCView(dc, &view));
    EXPECT_EQ(view.width, 40);
    EXPECT_EQ(view.height, 30);
    // The second DC reads what the first drew, so both share the new surface. (39, 29) is its last
    // pixel and x = 40 is one past it.
    EXPECT_EQ(GetDCIndex(second, 39, 29), 255);
    EXPECT_EQ(GetDCIndex(second, 40, 29), -1);
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(ShownAt(window, x, y), 255) << x << "," << y;
    // An ASSERT, because the next line takes a reference to element 0.
    ASSERT_EQ(presenter.presented.size(), 1u);
    const RecordingPresenter::Presented& shown = presenter.presented[0];
    EXPECT_EQ(shown.window, window);
    EXPECT_EQ(shown.width, 40);
    EXPECT_EQ(shown.height, 30);
    EXPECT_EQ(shown.area.left, 0);
    EXPECT_EQ(shown.area.top, 0);
    EXPECT_EQ(shown.area.right, 40);
    EXPECT_EQ(shown.area.bottom, 30);

    // Shrinking: a copy lands row by row at the new width, clipped to the new size, and the
    // window's DC reads back what it shows.
    ASSERT_TRUE(MoveWindow(window, 0, 0, 7, 3, TRUE));
    MemoryBitmap pattern(12, 12);
    // Values run from 1 to 144: each fits a byte, differs from the others and is not 0, so a row
    // written at the wrong stride or a pixel left alone shows up at once.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) pattern.at(x, y) = BYTE(1 + y * 12 + x);
    EXPECT_EQ(BitBlt(second, 0, 0, 12, 12, pattern.dc, 0, 0, SRCCOPY), 1);
    // For example (6, 2) must show 1 + 24 + 6 = 31, while (7, 2) and (0, 3) lie just outside 7 by
    // 3 and give -1.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(ShownAt(window, x, y), x < 7 && y < 3 ? 1 + y * 12 + x : -1) << x << "," << y;
    MemoryBitmap back(12, 12);
    // The source is smaller than the 12 by 12 asked for. The copy still succeeds, and pixels with
    // no source behind them keep their 0.
    EXPECT_EQ(BitBlt(back.dc, 0, 0, 12, 12, second, 0, 0, SRCCOPY), 1);
    EXPECT_EQ(back.at(6, 2), 1 + 2 * 12 + 6);
    EXPECT_EQ(back.at(7, 2), 0);
    EXPECT_EQ(back.at(0, 3), 0);

    // Down to nothing: drawing still succeeds and changes nothing.
    ASSERT_TRUE(MoveWindow(window, 0, 0, 0, 0, TRUE));
    presenter.presented.clear();
    // Success here means the DC is alive though its surface is empty; a destroyed window's DC
    // would return 0.
    EXPECT_EQ(BitBlt(second, 0, 0, 12, 12, pattern.dc, 0, 0, SRCCOPY), 1);
    EXPECT_EQ(GetDCIndex(second, 0, 0), -1);
    EXPECT_EQ(ReleaseDC(window, second), 1);
    EXPECT_TRUE(presenter.presented.empty());
    DestroyWindow(window);
}

}  // namespace
