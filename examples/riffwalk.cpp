// Walks the chunks of RIFF files and reports what it cannot read through the library's
// reporting. With no file names it writes a small sound file with one damaged chunk, walks
// it, and then asks for a file that does not exist.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <core/file.h>

namespace {

std::string FourCC(const unsigned char* p) {
    std::string text(reinterpret_cast<const char*>(p), 4);
    // Bytes above 126 are replaced whether char is signed or not, since a signed one turns
    // negative and falls below 32.
    for (char& c : text)
        if (c < 32 || c > 126) c = '?';
    return text;
}

// Little-endian, so 10 00 00 00 in hex reads as 16. The top byte is widened before its shift,
// because as an int a value of 128 or more would reach the sign bit.
uint32_t LE32(const unsigned char* p) { return uint32_t(p[0]) | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Derives from jFile to parse headers in place at readPtr and to compare them with
// listEnds[listDepth], the end of the container being walked.
class Walker : public jFile {
public:
    // Lists the chunks of the current container, entering lists.
    void WalkContainer(int depth) {
        for (;;) {
            // Twelve bytes cover the id, the size and, for a list, the type that follows them.
            ReadCheck(12);
            // A container ends where no whole 8-byte header fits, either in the bytes at hand or
            // before the container's end.
            if (Available() < 8 || uint64_t(GetPosition(readPtr)) + 8 > listEnds[listDepth]) return;
            uint32_t id = LE32(readPtr);
            uint32_t size = LE32(readPtr + 4);
            long start = GetPosition(readPtr);
            // Chunk data is padded to an even length: a size of 5 gives start + 14, as does 6. The
            // sum is 64-bit so that a size near 4 GB cannot wrap and pass the check below.
            uint64_t end = uint64_t(start) + 8 + ((uint64_t(size) + 1) & ~1ull);
            std::string name = FourCC(readPtr);
            // Only reported: the chunk is still listed and then entered or skipped like any other.
            if (end > listEnds[listDepth]) {
                std::string what = name + " at " + std::to_string(start) + " claims " + std::to_string(size) +
                                   " bytes, more than its container holds";
                Error(jErrBadChunkType, what.c_str());
            }
            if (id == MakeFourCC('L', 'I', 'S', 'T') && Available() >= 12) {
                uint32_t type = LE32(readPtr + 8);
                std::printf("%*sLIST %s (%u bytes) at %ld\n", depth * 2, "", FourCC(readPtr + 8).c_str(), size, start);
                if (RIFFBeginList(type)) {
                    WalkContainer(depth + 1);
                    RIFFEndList();
                    // The list has been entered and ended, so the skip below, meant for chunks
                    // left unopened, must not run as well.
                    continue;
                }
                return;
            }
            std::printf("%*s%s (%u bytes) at %ld\n", depth * 2, "", name.c_str(), size, start);
            if (!RIFFSkipChunk()) return;
        }
    }

    void Walk(const char* name) {
        if (!Open(name, jOpenRead)) return;  // the file reports why
        unsigned char header[12];
        if (Read(header, 12) != 12 || std::memcmp(header, "RIFF", 4) != 0) {
            Error(jErrFileType, name);
        } else {
            // Back over the 12 bytes just read, so that RIFFBegin starts at the RIFF header. It is
            // given the file's own form type, so any form is accepted.
            Seek(0, jSeekStart);
            RIFFBegin(LE32(header + 8));
            std::printf("%s: RIFF form %s, %u bytes\n", name, FourCC(header + 8).c_str(), LE32(header + 4));
            WalkContainer(1);
        }
        Close();
    }
};

void Put32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void PutId(std::vector<unsigned char>& out, const char* id) { out.insert(out.end(), id, id + 4); }

std::string WriteSample() {
    std::vector<unsigned char> data;
    PutId(data, "RIFF");
    // Holds the place of the RIFF size, which is patched in once the length is known.
    Put32(data, 0);
    PutId(data, "WAVE");
    PutId(data, "fmt ");
    Put32(data, 16);
    const unsigned char format[16] = {1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0};
    data.insert(data.end(), format, format + 16);
    PutId(data, "LIST");
    // List type, one chunk header and its 6 data bytes: 18.
    Put32(data, 4 + 8 + 6);
    PutId(data, "INFO");
    PutId(data, "ISFT");
    Put32(data, 6);
    data.insert(data.end(), {'r', 'i', 'f', 'f', 'w', 0});
    PutId(data, "data");
    Put32(data, 100000);  // damaged: far more than the file holds
    for (int i = 0; i < 64; ++i) data.push_back(static_cast<unsigned char>(128 + (i % 16) * 4));
    // The size leaves out the id and the size field: 134 bytes in total give 126. The data chunk
    // starts at 62 and claims to run to 100070, which sets off the report.
    uint32_t riffSize = uint32_t(data.size() - 8);
    for (int i = 0; i < 4; ++i) data[4 + i] = static_cast<unsigned char>(riffSize >> (8 * i));

    std::string path = "riffwalk-sample.wav";
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data.data(), 1, data.size(), out);
        std::fclose(out);
    }
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // keep listing and reports in order
    Walker walker;
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) walker.Walk(argv[i]);
        return 0;
    }
    std::string sample = WriteSample();
    walker.Walk(sample.c_str());
    walker.Walk("no-such-file.wav");
    return 0;
}
