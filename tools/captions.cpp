/*
 * Picks the TEXT lines out of a script, turns each into a Caption and blanks it in place, leaving
 * the rest of the script as it was. TakeCaptions walks the script line by line and hands what
 * follows the keyword to ParseCaption, which reads three numbers through Number and takes the
 * remainder as the words. The first malformed line ends the walk, and by then the captions before
 * it are already in the list and blanked in the script.
 */
#include "tools/captions.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "text/text_layout.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A whole decimal number within [lo, hi], blanks around it allowed.
bool Number(const std::string& field, int lo, int hi, int& out) {
    const char* text = field.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // No digits at all, or a value too large for long, which strtol reports through errno.
    if (end == text || errno) return false;
    while (IsBlank(*end)) ++end;
    // Anything left after the blanks refuses the field, so "12x" is not read as 12. out is written
    // only on success.
    if (*end || value < lo || value > hi) return false;
    out = int(value);
    return true;
}

// "x, y, size, words" into the caption; false when it is not that.
bool ParseCaption(const std::string& operand, Caption& caption) {
    size_t at = 0;
    int* fields[] = {&caption.x, &caption.y, &caption.size};
    const int limits[][2] = {{-32768, 32767}, {-32768, 32767}, {1, jTextStyle::MaxSize}};
    for (int i = 0; i < 3; ++i) {
        // Only the first three commas separate fields, so "10, 20, 16, Hello, world" keeps "Hello,
        // world" as its words.
        const size_t comma = operand.find(',', at);
        if (comma == std::string::npos) return false;
        if (!Number(operand.substr(at, comma - at), limits[i][0], limits[i][1], *fields[i])) return false;
        at = comma + 1;
    }
    while (at < operand.size() && IsBlank(operand[at])) ++at;
    for (; at < operand.size(); ++at) {
        // Only a backslash followed by n is an escape; other backslashes stay in the words.
        if (operand[at] == '\\' && at + 1 < operand.size() && operand[at + 1] == 'n') {
            caption.words += '\n';
            ++at;
        } else {
            caption.words += operand[at];
        }
    }
    while (!caption.words.empty() && (IsBlank(caption.words.back()) || caption.words.back() == '\r')) caption.words.pop_back();
    return !caption.words.empty();
}

}  // namespace

bool TakeCaptions(std::string& script, std::vector<Caption>& captions, std::string& problem) {
    size_t start = 0;
    for (int line = 1; start < script.size(); ++line) {
        size_t end = script.find('\n', start);
        if (end == std::string::npos) end = script.size();
        size_t word = start;
        while (word < end && IsBlank(script[word])) ++word;
        // The keyword as the script tokenizer matches one: any case, then "=", a blank or the end.
        const bool isText = end - word >= 4 && std::toupper(static_cast<unsigned char>(script[word])) == 'T' &&
                            std::toupper(static_cast<unsigned char>(script[word + 1])) == 'E' &&
                            std::toupper(static_cast<unsigned char>(script[word + 2])) == 'X' &&
                            std::toupper(static_cast<unsigned char>(script[word + 3])) == 'T' &&
                            (end - word == 4 || IsBlank(script[word + 4]) || script[word + 4] == '=' || script[word + 4] == '\r');
        if (isText) {
            size_t operand = word + 4;
            while (operand < end && (IsBlank(script[operand]) || script[operand] == '=')) ++operand;
            Caption caption;
            caption.line = line;
            if (!ParseCaption(script.substr(operand, end - operand), caption)) {
                problem = "line " + std::to_string(line) + ": TEXT needs x, y, size and the words";
                return false;
            }
            captions.push_back(std::move(caption));
            // Overwritten rather than erased: the line feed stays, so the lines that follow keep
            // their numbers and offsets.
            for (size_t i = start; i < end; ++i) script[i] = ' ';
        }
        start = end + 1;
    }
    return true;
}
