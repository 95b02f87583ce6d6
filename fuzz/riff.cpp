// RIFF navigation over any bytes: forms, lists nested to any depth, chunks of any size.
#include <cstdint>
#include <vector>

#include "core/file.h"
#include "platform/notice.h"

namespace {
// Each call makes at most 64 rounds and recursion stops at depth 12, where a list is still opened
// and ended but not walked. This bounds the work on deeply nested input.
void Walk(jFile& file, int depth) {
    for (int i = 0; i < 64; ++i) {
        if (file.RIFFBeginList(MakeFourCC('l', 'i', 's', 't'))) {
            if (depth < 12) Walk(file, depth + 1);
            file.RIFFEndList();
        }
        // The first failure to open a data chunk ends this level.
        if (!file.RIFFBeginChunk(MakeFourCC('d', 'a', 't', 'a'))) return;
        uint8_t sink[16];
        // Takes at most 16 bytes, so RIFFEndChunk is often called with part of the chunk unread.
        file.Read(sink, sizeof sink);
        file.RIFFEndChunk();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (SetNoticeHandler([](const Notice&) { return IDOK; }), true);
    (void)quiet;
    std::vector<uint8_t> memory(data, data + size);
    jFile file;
    if (file.Open(memory.data(), long(memory.size()))) {
        if (file.RIFFBegin(MakeFourCC('T', 'E', 'S', 'T'))) Walk(file, 0);
        file.Close();
    }
    return 0;
}
