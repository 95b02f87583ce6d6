// The keyword tokenizer of the text scripts, working in place on the block buffer, and the
// file-name extension test.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/file.h"

namespace {

constexpr long scanLimit = 80;

bool IsLineEnd(unsigned char c) { return c == '\r' || c == '\n' || c == '\0'; }
bool IsWordEnd(unsigned char c) { return c == ' ' || c == '\t' || IsLineEnd(c); }
unsigned char Upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Index of the first keyword that matches at p, or -1. Bytes past `end` read as NUL.
int MatchKeyword(char** keywords, const unsigned char* p, const unsigned char* end, long& length) {
    for (int index = 0; keywords[index] && keywords[index][0] != '\0'; ++index) {
        const auto* keyword = reinterpret_cast<const unsigned char*>(keywords[index]);
        long i = 0;
        while (keyword[i] != '\0' && p + i < end && Upper(p[i]) == keyword[i]) ++i;
        if (keyword[i] != '\0') continue;
        if (keyword[0] != ':' && p + i < end && !(p[i] == '=' || IsWordEnd(p[i]))) continue;
        length = i;
        return index;
    }
    return -1;
}

}  // namespace

void jFile::EnsureAddressable(long n) {
    // Unlike one ReadCheck, keeps reading while the blocks are smaller than what is asked for.
    while (bufferEnd - readPtr < n && !LastBlock() && blockEnd - readPtr <= bufferStart - wrapStart) {
        unsigned char* before = readPtr;
        ReadCheck(int(n));
        if (readPtr == before) break;
    }
}

bool jFile::GiveArgumentRoom() {
    if (!LastBlock()) return false;  // a block too small to hold a whole argument
    if (!IsMemory() || HasCallerBuffer()) return true;  // blockEnd < bufferEnd inside our buffer
    // The caller's memory ends with the argument: continue from a copy of the tail that has
    // room for the terminator (and a wrap area as large, for later carry-overs).
    long tail = long(blockEnd - readPtr);
    auto half = static_cast<unsigned long>(tail) + 1;
    parseCopy.reset(new (std::nothrow) unsigned char[2 * half]);
    if (!parseCopy) {
        Error(jErrOutOfMemory, fileName);
        return false;
    }
    SetBlockBuffer(parseCopy.get(), half, half);
    return ReadBlock(nullptr) != nullptr;
}

int jFile::Parse(char** keywords) {
    if (!isOpen || !keywords) return -1;
    for (;;) {
        EnsureAddressable(2 * scanLimit);
        if (EOFCheck() || readPtr >= blockEnd) return -1;
        unsigned char* p = readPtr;
        unsigned char* end = blockEnd;

        if (end - p >= 2 && p[0] == '/' && p[1] == '/') {
            unsigned char* limit = p + std::min(scanLimit, long(end - p));
            while (p < limit && !IsLineEnd(*p)) ++p;
            readPtr = p;
            continue;
        }

        long length = 0;
        int index = MatchKeyword(keywords, p, end, length);
        if (index < 0) {
            unsigned char* limit = p + std::min(scanLimit, long(end - p));
            while (p < limit && !IsWordEnd(*p)) ++p;
            limit = p + std::min(scanLimit, long(end - p));
            while (p < limit && IsWordEnd(*p)) ++p;
            readPtr = p;
            continue;
        }

        // Room for the separators, the argument and its terminator from here on.
        readPtr = p + length;
        EnsureAddressable(2 * scanLimit + 2);
        p = readPtr;
        end = blockEnd;
        unsigned char* limit = p + std::min(scanLimit, long(end - p));
        while (p < limit && (*p == '=' || *p == ' ' || *p == '\t')) ++p;
        readPtr = p;
        limit = p + std::min(scanLimit, long(end - p));
        while (p < limit && !IsLineEnd(*p)) ++p;
        if (p == end) {
            // The argument runs to the end of the data: terminate it just past, where the
            // buffer (never the caller's memory) still has room.
            long offset = long(p - readPtr);
            if (GiveArgumentRoom()) {
                p = readPtr + offset;
            } else if (offset > 0) {
                --p;  // no room to spare: the last character gives way to the terminator
            } else {
                return -1;
            }
        }
        *p = '\0';
        return index;
    }
}

int jFile::ExtensionCmp(const char* name, const char* ext) {
    if (!name) name = "";
    if (!ext) ext = "";
    const char* dot = std::strrchr(name, '.');
    if (!dot) return *ext == '\0' ? 1 : 0;
    const auto* n = reinterpret_cast<const unsigned char*>(dot + 1);
    const auto* e = reinterpret_cast<const unsigned char*>(ext);
    for (; *e; ++n, ++e)
        if (*n == '\0' || Upper(*n) != Upper(*e)) return 0;
    return *n == '\0' || *n == ' ' ? 1 : 0;
}
