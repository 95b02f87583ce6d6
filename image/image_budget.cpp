// The decoded-memory budget that every picture, canvas and frame list is checked against before
// it allocates, and the one report per header read that a refused file gets.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <new>
#include <string>

#include "core/internal/decode_account.h"
#include "image/image.h"
#include "platform/internal/system_memory.h"

namespace {

constexpr uint64_t megabyte = uint64_t(1) << 20;
constexpr uint64_t defaultBudget = 512 * megabyte;
uint64_t chosenBudget = 0;  // 0: the default or the environment's

std::string budgetProblem;  // why the environment's value was refused; empty: none

// Megabytes, 1 up to the machine's physical memory. Any other value (abc, 0, -5, more memory
// than there is) is refused (DecodeBudgetProblem says why) and the default holds.
uint64_t EnvironmentBudget() {
    const char* text = std::getenv("QUARROW_DECODE_BUDGET");
    if (!text || !*text) return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long long mb = std::strtoull(text, &end, 10);
    const uint64_t most = PhysicalMemoryBytes() / megabyte;
    const bool digits = text[0] >= '0' && text[0] <= '9';
    if (!digits || errno != 0 || *end != '\0' || mb == 0 || mb > most) {
        char why[200];
        std::snprintf(why, sizeof why, "QUARROW_DECODE_BUDGET=%.60s: takes megabytes from 1 to %llu", text,
                      (unsigned long long)most);
        budgetProblem = why;
        return 0;
    }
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

const char* jImage::DecodeBudgetProblem() {
    DecodeBudget();  // the environment is read once, with the first question
    return budgetProblem.empty() ? nullptr : budgetProblem.c_str();
}

uint64_t jImage::DecodedBytesHeld() { return decode_account::Held(); }

bool jImage::WithinBudget(uint64_t bytes, const char* name, uint64_t replacing) {
    const uint64_t budget = DecodeBudget();
    const uint64_t all = decode_account::Held();
    const uint64_t held = all > replacing ? all - replacing : 0;
    if (bytes <= budget && held <= budget - bytes) return true;
    char text[MessageBufferSize];
    // Rounded up, so that a size just past the budget never reads as equal to it.
    const auto mb = [](uint64_t b) { return (unsigned long long)((b + megabyte - 1) / megabyte); };
    if (held < megabyte)
        std::snprintf(text, sizeof text, "%s: needs %llu MB of decoded memory, more than the budget of %llu MB",
                      name ? name : fileName ? fileName : "", mb(held + bytes), (unsigned long long)(budget / megabyte));
    else
        std::snprintf(text, sizeof text,
                      "%s: needs %llu MB of decoded memory, and with the %llu MB held that is %llu MB, more than the "
                      "budget of %llu MB",
                      name ? name : fileName ? fileName : "", mb(bytes), mb(held), mb(held + bytes),
                      (unsigned long long)(budget / megabyte));
    return ReportOnce(jErrOutOfMemory, text);
}

bool jImage::FitsBudgetAlone(uint64_t bytes) { return WithinBudget(bytes, nullptr, decode_account::Held()); }

bool jDecodedBlock::Allocate(size_t bytes) {
    reset();
    block.reset(new (std::nothrow) unsigned char[bytes]);
    if (!block) return false;
    charged = bytes;
    decode_account::Charge(charged);
    return true;
}

void jDecodedBlock::reset() {
    block.reset();
    if (charged) decode_account::Release(charged);
    charged = 0;
}
