// The library's reports in the player's form: "quarrow-play: NAME: reason", the name taken out
// of the report's text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/play_reports.h"

namespace {

TEST(PlayReportsTest, ReportsNameTheirFileFirst) {
    struct Case {
        const char* text;
        bool warning;
        const char* current;
        const char* line;
    };
    // "a.wav" is also the tail of "data/a.wav", so a search that took the first match could leave
    // "data/" behind in the reason.
    const std::vector<std::string> inputs = {"x.gif", "a.wav", "data/a.wav", "tone.au"};
    // The joining " in " goes along with the name, so "A-law in tone.au" leaves "A-law". When the
    // text holds no input's name, the current file is used, as with photo.jpg; when that is empty
    // too, the line carries no name. The warning row also drops "Unknown Error:" and puts
    // "warning:" in its place.
    const Case cases[] = {
        {"File type error:x.gif: not a GIF file", false, "", "quarrow-play: x.gif: File type error: not a GIF file"},
        {"File type error:x.gif", false, "", "quarrow-play: x.gif: File type error"},
        {"Incompatible audio mix:A-law in tone.au", false, "", "quarrow-play: tone.au: Incompatible audio mix: A-law"},
        {"File open error:data/a.wav", false, "", "quarrow-play: data/a.wav: File open error"},  // the longest name
        {"Unknown Error:Corrupt JPEG data: 3 extraneous bytes before marker 0xda", true, "photo.jpg",
         "quarrow-play: photo.jpg: warning: Corrupt JPEG data: 3 extraneous bytes before marker 0xda"},
        {"Out of memory", false, "", "quarrow-play: Out of memory"},
    };
    for (const Case& c : cases) {
        std::string about;
        EXPECT_EQ(PlayReports::Line(c.text, c.warning, inputs, c.current, &about), c.line) << c.text;
    }
}

}  // namespace
