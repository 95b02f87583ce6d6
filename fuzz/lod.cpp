// LOD image scripts from any bytes: written as a script file into a scratch directory holding
// two small pictures, a GIF that is cut short and a text file, read into a frame list (names are
// found beside the script), then every frame sought, drawn placed and clipped into a target, the
// list copied, its colours changed and its frames removed.
#include <unistd.h>  // mkdtemp

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/image_bitmap.h"
#include "platform/notice.h"

namespace {

void PutLE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// An uncompressed 8-bit BMP of `w` × `h` with a grey table and a diagonal pattern.
std::vector<uint8_t> Bmp(int w, int h) {
    const int stride = (w + 3) & ~3;
    std::vector<uint8_t> b = {'B', 'M'};
    PutLE(b, uint32_t(54 + 1024 + stride * h), 4);
    PutLE(b, 0, 4);
    PutLE(b, 54 + 1024, 4);
    PutLE(b, 40, 4);
    PutLE(b, uint32_t(w), 4);
    PutLE(b, uint32_t(h), 4);
    PutLE(b, 1, 2);
    PutLE(b, 8, 2);
    for (int i = 0; i < 6; ++i) PutLE(b, 0, 4);
    for (int i = 0; i < 256; ++i) PutLE(b, uint32_t(i) * 0x010101u, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < stride; ++x) b.push_back(uint8_t((x + 3 * y) & 0xFF));
    return b;
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The scratch directory, made once: scripts name its files as a.bmp, b.bmp, c.gif, t.txt.
const std::filesystem::path& Scratch() {
    static const std::filesystem::path dir = [] {
        char pattern[] = "/tmp/quarrow-fuzz-lod-XXXXXX";
        if (!mkdtemp(pattern)) return std::filesystem::path();
        const std::filesystem::path made(pattern);
        WriteFile(made / "a.bmp", Bmp(8, 8));
        WriteFile(made / "b.bmp", Bmp(16, 4));
        WriteFile(made / "c.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0});
        WriteFile(made / "t.txt", {'h', 'i'});
        return made;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        SetNoticeHandler([](const Notice&) { return IDOK; });
        return true;
    }();
    (void)quiet;
    if (Scratch().empty()) return 0;
    const std::string name = (Scratch() / "s.lod").string();
    WriteFile(name, std::vector<uint8_t>(data, data + size));
    jImageBitmap list;
    jFile script;
    if (!script.Open(name.c_str(), jOpenRead)) return 0;
    list.LoadFromScript(&script);
    script.Close();

    jBitmap target(24, 20, 8);
    list.SetBitmap(&target);
    list.SetFrameAdvance(size & 1);
    const RECT clip{3, 2, 19, 15};
    for (long i = 0; i < list.imageInfo->frames && i < 64; ++i) {
        list.SeekFrame(i, jSeekStart);
        list.ReadFrame(int(i % 7) - 3, int(i % 5) - 2, (i & 1) ? &clip : nullptr);
        const RECT area{0, 0, 4, 4};
        list.IsTransparentColor(&area);
    }
    list.SeekFrame(0, jSeekEnd);
    list.SeekFrame(-3, jSeekCurrent);
    jImageBitmap copy(list);
    list.ColorChange();
    list.SetTranslate(1);
    list.ColorChange();
    list.ReadFrame(0, 0, nullptr);
    while (list.imageInfo->frames > 0 && list.imageInfo->frames % 3) list.RemoveFrame();
    list.SetBitmap(nullptr);
    copy.SeekFrame(1, jSeekStart);
    return 0;
}
