// The script tokenizer over any bytes, from memory and through a small disk-like block buffer.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/file.h"
#include "platform/notice.h"

namespace {
char keywordLabel[] = ":";
char keywordShow[] = "SHOW";
char keywordWave[] = "WAVEFILE";
char keywordPos[] = "POS";
char keywordPosX[] = "POSX";
char keywordEnd[] = "";
char* keywords[] = {keywordLabel, keywordShow, keywordWave, keywordPosX, keywordPos, keywordEnd};

// Each round skips the token text at readPtr by its length up to the terminating zero, so the next
// Parse starts behind it. A negative result is the normal way out.
void ParseAll(jFile& file) {
    for (int i = 0; i < 100000; ++i) {
        if (file.Parse(keywords) < 0) return;
        size_t length = std::strlen(reinterpret_cast<const char*>(file.readPtr));
        if (length) file.Seek(long(length), jSeekCurrent);
    }
    // Reached only after 100000 rounds without a negative result, so a tokenizer that stops
    // advancing shows as a crash.
    __builtin_trap();  // the tokenizer must reach the end of any input
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (SetNoticeHandler([](const Notice&) { return IDOK; }), true);
    (void)quiet;
    std::vector<uint8_t> memory(data, data + size);
    jFile file;
    if (file.Open(memory.data(), long(memory.size()))) {
        ParseAll(file);
        file.Close();
    }
    // A fresh copy, so nothing the first pass did to its bytes can reach this one.
    std::vector<uint8_t> again(data, data + size);
    jFile lent;
    if (lent.Open(again.data(), long(again.size()))) {
        // 101 bytes, the sum of the two sizes passed below; change them together. The buffer dies
        // before `lent` does, hence the Close inside this block.
        std::vector<unsigned char> buffer(64 + 37);
        lent.SetBlockBuffer(buffer.data(), 37, 64);
        ParseAll(lent);
        lent.Close();
    }
    return 0;
}
