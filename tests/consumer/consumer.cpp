// Links against the installed library through <quarrow.h>: reports through it, and shows a
// picture made in memory as an image sprite on an offscreen stage.
#include <quarrow.h>

#include <cstdio>
#include <vector>

namespace {

void Put(std::vector<unsigned char>& b, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A 4 x 2 picture of 8 bits per pixel: the top row holds indices 1 to 4, the bottom row 5 to 8.
std::vector<unsigned char> SmallBMP() {
    std::vector<unsigned char> b;
    const unsigned pixels = 14 + 40 + 256 * 4;
    Put(b, 0x4D42, 2);
    Put(b, pixels + 8, 4);
    Put(b, 0, 4);
    Put(b, pixels, 4);
    for (unsigned v : {40u, 4u, 2u}) Put(b, v, 4);
    Put(b, 1, 2);
    Put(b, 8, 2);
    for (int i = 0; i < 6; ++i) Put(b, 0, 4);
    for (unsigned i = 0; i < 256; ++i) Put(b, i * 0x010101u, 4);
    for (unsigned v : {5u, 6u, 7u, 8u, 1u, 2u, 3u, 4u}) b.push_back(static_cast<unsigned char>(v));  // bottom row first
    return b;
}

LRESULT StageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProc(window, message, wParam, lParam); }

}  // namespace

int main() {
    jObject object;
    if (object.Message(jMsgInfo, jErrNone, "the installed library answers") != IDOK) return 1;

    WNDCLASS windowClass{};
    windowClass.lpfnWndProc = StageProc;
    windowClass.lpszClassName = "Consumer";
    RegisterClass(&windowClass);
    HWND window = CreateWindow("Consumer", "consumer", WS_OVERLAPPEDWINDOW, 0, 0, 32, 16, nullptr, nullptr, nullptr, nullptr);
    int failures = 0;
    {
        jDirector director(window, 16);
        std::vector<unsigned char> file = SmallBMP();
        jImage* image = CreateImageReader("small.bmp");
        if (!image || !image->Open(file.data(), long(file.size())) || !image->ReadHeader()) return 1;
        auto* sprite = new jSpriteImage;
        sprite->SetImage(image);  // the sprite holds the image
        sprite->Move(10, 5, 1);
        director.Add(sprite);  // the director's list holds the sprite
        director.Frame();
        const BYTE* top = director.topRow + 5 * director.rowStep;
        for (int x = 0; x < 4; ++x) failures += top[10 + x] != x + 1;
        failures += top[director.rowStep + 10] != 5;
        failures += director.PickSprite(12, 7, 1, 1) != sprite;
    }
    DestroyWindow(window);
    if (failures) {
        std::printf("consumer: the picture sprite shows wrong (%d faults)\n", failures);
        return 1;
    }
    std::puts("consumer: linked, reported and showed a picture sprite");
    return jObject::ProgInst != nullptr ? 0 : 1;
}
