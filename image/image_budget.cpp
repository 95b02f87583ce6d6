// The decoded-memory budget that every picture, canvas and frame list is checked against before
// it allocates, and the one report per header read that a refused file gets.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "image/image.h"

namespace {

constexpr uint64_t megabyte = uint64_t(1) << 20;
constexpr uint64_t defaultBudget = 512 * megabyte;
uint64_t chosenBudget = 0;  // 0: the default or the environment's

uint64_t EnvironmentBudget() {
    const char* text = std::getenv("QUARROW_DECODE_BUDGET");
    if (!text || !*text) return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long long mb = std::strtoull(text, &end, 10);
    // Megabytes, 1 up to what 64 bits can count in bytes; anything else keeps the default.
    if (errno != 0 || *end != '\0' || mb == 0 || mb > (UINT64_MAX >> 20)) return 0;
    return uint64_t(mb) * megabyte;
}

}  // namespace

uint64_t jImage::DecodeBudget() {
    if (chosenBudget) return chosenBudget;
    static const uint64_t fromEnvironment = EnvironmentBudget();
    return fromEnvironment ? fromEnvironment : defaultBudget;
}

void jImage::SetDecodeBudget(uint64_t bytes) { chosenBudget = bytes; }

uint64_t jImage::PictureBytes(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) return 0;
    return uint64_t((width + 3) & ~int64_t(3)) * uint64_t(height);
}

bool jImage::ReportOnce(int code, const char* extra) {
    if (reported) return false;
    reported = true;
    Error(code, extra);
    return false;
}

bool jImage::WithinBudget(uint64_t bytes, const char* name) {
    const uint64_t budget = DecodeBudget();
    if (bytes <= budget) return true;
    char text[MessageBufferSize];
    // Rounded up, so that a size just past the budget never reads as equal to it.
    std::snprintf(text, sizeof text, "%s: needs %llu MB of decoded memory, more than the budget of %llu MB",
                  name ? name : fileName ? fileName : "", (unsigned long long)((bytes + megabyte - 1) / megabyte),
                  (unsigned long long)(budget / megabyte));
    return ReportOnce(jErrOutOfMemory, text);
}
