/// \file
/// What a picture, sound or video file holds as it is stored: a small record that readers fill
/// from the header, for a host (or quarrow-play --verbose) to show, before anything was converted.
#pragma once

#include <cstdint>

/// A file's own format, depth and coding, as its header gives them (a 24-bit BMP is 24 bits
/// here, whatever depth it is drawn at). Readers call Set once their header is read; `format`
/// stays "" until then. A field a format has not got stays 0 or "".
struct jSourceInfo {
    char format[16];    ///< the format as its header names it: "BMP", "OS/2 BMP", "JPEG", "AIFF-C"
    int16_t bits;       ///< bits per pixel or per sample value as stored; 0 when the coding has none
    char coding[48];    ///< how the data is coded: "RLE8", "progressive", "palette", "mu-law"

    /// Sets all three, each text cut to fit its field (null: ""). For readers.
    void Set(const char* formatName, int storedBits, const char* codingName) {
        Copy(format, sizeof format, formatName);
        bits = int16_t(storedBits);
        Copy(coding, sizeof coding, codingName);
    }
    /// Forgets what a header said (a header read again fills it afresh).
    void Clear() { Set(nullptr, 0, nullptr); }

private:
    static void Copy(char* to, unsigned size, const char* text) {
        unsigned n = 0;
        for (; text && text[n] && n + 1 < size; ++n) to[n] = text[n];
        to[n] = '\0';
    }
};
