#include "tools/play_reports.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/notice.h"

namespace {

// Codes the library has no text for carry a text of their own after this ("Corrupt JPEG data").
constexpr std::string_view unknownPrefix = "Unknown Error:";

// `text` without `name` and the separators around it: "File type error:x.gif: why" without
// x.gif is "File type error: why"; "A-law in x.au" is "A-law".
std::string WithoutName(const std::string& text, const std::string& name) {
    if (name.empty()) return text;
    std::string out;
    size_t from = 0;
    for (size_t at; (at = text.find(name, from)) != std::string::npos; from = at + name.size()) {
        std::string before = text.substr(from, at - from);
        if (before.size() >= 4 && before.compare(before.size() - 4, 4, " in ") == 0) before.resize(before.size() - 4);
        out += before;
        if (at + name.size() < text.size() && text[at + name.size()] == ':') ++at;  // its separator goes too
    }
    out += text.substr(std::min(from, text.size()));
    std::string tidy;  // one blank after each colon, none at the end
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == ' ' && !tidy.empty() && tidy.back() == ' ') continue;
        tidy += out[i];
        if (out[i] == ':' && i + 1 < out.size() && out[i + 1] != ' ') tidy += ' ';
    }
    while (!tidy.empty() && (tidy.back() == ' ' || tidy.back() == ':')) tidy.pop_back();
    return tidy;
}

}  // namespace

std::string PlayReports::Line(const std::string& raw, bool warning, const std::vector<std::string>& inputs,
                              const std::string& current, std::string* about) {
    std::string text = raw.rfind(unknownPrefix, 0) == 0 ? raw.substr(unknownPrefix.size()) : raw;
    std::string name;
    // The longest input named in the report (a.wav is inside data.wav.bak's name too).
    for (const std::string& input : inputs)
        if (!input.empty() && text.find(input) != std::string::npos && input.size() > name.size()) name = input;
    if (name.empty()) name = current;
    text = WithoutName(text, name);
    if (about) *about = name;
    std::string line = "quarrow-play: ";
    if (!name.empty()) line += name + ": ";
    if (warning) line += "warning: ";
    return line + text;
}

PlayReports::PlayReports(std::vector<std::string> names) : inputs(std::move(names)) {
    SetNoticeHandler([this](const Notice& notice) {
        const bool warning = (notice.icon & MB_ICONMASK) == MB_ICONEXCLAMATION;
        const bool info = (notice.icon & MB_ICONMASK) == MB_ICONASTERISK;
        std::string about;
        const std::string line = Line(notice.text, warning || info, inputs, current, &about);
        Say(line, about, warning || info);
        return IDOK;
    });
}

PlayReports::~PlayReports() { SetNoticeHandler(nullptr); }

void PlayReports::Problem(const std::string& name, const std::string& reason) {
    Say("quarrow-play: " + name + ": " + reason, name, false);
}

void PlayReports::Note(const std::string& text) { Say("quarrow-play: " + text, "", true); }

void PlayReports::Say(const std::string& line, const std::string& about, bool warning) {
    if (!about.empty()) named.insert(about);
    if (!warning) ++problems;  // counted even when the same line was said before
    if (!said.insert(line).second) return;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}
