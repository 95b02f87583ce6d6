/*
 * Turns the command line into a PlayOptions and produces the help text. One pass over the
 * arguments fills the options, with small parsers checking numbers, sizes, positions and snapshot
 * patterns; the first bad argument ends the pass with a message in `problem`. Files and their
 * placements are collected side by side, so a position has to come before the file it belongs to.
 * The help text is put together from the format tables and the transition names, so it follows
 * what those report.
 */
#include "tools/play_options.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "audio/audio_formats.h"
#include "image/image_formats.h"
#include "platform/notice.h"
#include "tools/play_transition.h"

namespace {

// Takes the text only if all of it is a decimal number within low to high; `value` keeps its old
// content on failure. A null text fails too, which lets callers pass in a missing argument
// unchecked. strtol stops at the first character it can't use, so "12x" leaves `end` at the x and
// is refused. A number too big for a long comes back as LONG_MAX, or LONG_MIN if negative, which
// the range check turns down as long as the bounds lie inside those.
bool ParseNumber(const char* text, long low, long high, long& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    if (*end != '\0' || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

// Splits at the first lower-case x: "640x480" gives "640" and "480". A second x, as in
// "640x480x2", stays in the right half and fails there as trailing text. Both halves are parsed
// before either output is written, so a bad height doesn't leave a new width behind.
bool ParseSize(const char* text, int& width, int& height) {
    if (!text) return false;
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    std::string w(text, size_t(x - text));
    long parsedWidth = 0, parsedHeight = 0;
    if (!ParseNumber(w.c_str(), 1, 8192, parsedWidth) || !ParseNumber(x + 1, 1, 8192, parsedHeight)) return false;
    width = int(parsedWidth);
    height = int(parsedHeight);
    return true;
}

// A pattern may hold one integer conversion and nothing else that printf would read.
bool ValidPattern(const std::string& pattern) {
    int conversions = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        // A doubled %% prints one percent sign and takes no argument, so both characters are
        // skipped and not counted.
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        // Steps over an optional zero flag and width to the conversion letter: in "shot-%04d.png"
        // j passes 0 and 4 and stops at d. A % at the very end, or any other letter such as s, is
        // refused, since printf would then read something other than the one int.
        size_t j = i + 1;
        while (j < pattern.size() && (pattern[j] == '0' || (pattern[j] >= '1' && pattern[j] <= '9'))) ++j;
        if (j >= pattern.size() || pattern[j] != 'd') return false;
        ++conversions;
        i = j;
    }
    // None at all is fine too: that is a plain file name.
    return conversions <= 1;
}

// Splits at the first comma, so "-20,30" gives -20 and 30. The limits keep both coordinates within
// 16 bits, and neither output changes unless both parse.
bool ParsePosition(const char* text, int& x, int& y) {
    if (!text) return false;
    const char* comma = std::strchr(text, ',');
    if (!comma) return false;
    std::string left(text, size_t(comma - text));
    long px = 0, py = 0;
    if (!ParseNumber(left.c_str(), -32000, 32000, px) || !ParseNumber(comma + 1, -32000, 32000, py)) return false;
    x = int(px);
    y = int(py);
    return true;
}

}  // namespace

// Returns false at the first problem, with `options` holding whatever was read before it. A
// repeated option overwrites its earlier value, while files add up. --help only sets its flag, so
// a mistake later on the line still fails.
bool ParsePlayOptions(int argc, char** argv, PlayOptions& options, std::string& problem) {
    PlayOptions::Placement next;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Moves i on to the option's argument, so each branch may call it only once. It gives null
        // at the end of the line. The next argument is taken even if it starts with a dash, which
        // "--at -5,10" relies on; "--snapshot --hold" therefore names a file "--hold".
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--virtual-time") {
            options.virtualTime = true;
        } else if (arg == "--outline") {
            options.outline = true;
        } else if (arg == "--hold") {
            options.hold = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--frames") {
            if (!ParseNumber(value(), 1, 100000000, options.frames)) {
                problem = "--frames needs a count of 1 or more";
                return false;
            }
        } else if (arg == "--size") {
            if (!ParseSize(value(), options.width, options.height)) {
                problem = "--size needs WIDTHxHEIGHT, each 1 to 8192";
                return false;
            }
            options.sizeGiven = true;
        } else if (arg == "--at") {
            if (!ParsePosition(value(), next.x, next.y)) {
                problem = "--at needs X,Y (each -32000 to 32000)";
                return false;
            }
            next.placed = true;
        } else if (arg == "--dirty") {
            // Parsed into a long, as ParseNumber wants one, and narrowed only once the range check
            // has passed.
            long capacity = 0;
            if (!ParseNumber(value(), 0, 32767, capacity)) {
                problem = "--dirty needs a capacity of 0 to 32767";
                return false;
            }
            options.dirtyCapacity = int(capacity);
        } else if (arg == "--loops") {
            long loops = 0;
            if (!ParseNumber(value(), 0, 32767, loops)) {
                problem = "--loops needs a count of 0 (for ever) to 32767";
                return false;
            }
            options.loops = int(loops);
        } else if (arg == "--audio-out") {
            const char* name = value();
            if (!name || !*name) {
                problem = "--audio-out needs a file name";
                return false;
            }
            options.audioOut = name;
        } else if (arg == "--snapshot") {
            const char* name = value();
            if (!name || !*name) {
                problem = "--snapshot needs a file name";
                return false;
            }
            options.snapshot = name;
            if (!ValidPattern(options.snapshot)) {
                problem = "--snapshot: a pattern takes one %d (or %05d) and nothing else with %";
                return false;
            }
        } else if (arg == "--transition") {
            const char* text = value();
            if (!text || !*text) {
                problem = "--transition needs TYPE[:PATH]";
                return false;
            }
            // ParseTransition is handed `problem` as well, so no message is set here.
            if (!ParseTransition(text, options.transitionType, options.transitionPath, problem)) return false;
        } else if (arg == "--duration") {
            long ms = 0;
            if (!ParseNumber(value(), 0, 32767, ms)) {
                problem = "--duration needs milliseconds, 0 to 32767";
                return false;
            }
            options.duration = int(ms);
        } else if (arg == "--script") {
            const char* name = value();
            if (!name || !*name) {
                problem = "--script needs a file name";
                return false;
            }
            // This test has to come after all the known options. A lone "-" is caught by it too,
            // whereas an empty argument goes on to the files.
            options.script = name;
        } else if (!arg.empty() && arg[0] == '-') {
            problem = "unknown option " + arg;
            return false;
        } else {
            options.files.push_back(arg);
            // One placement is pushed for every file, placed or not, so the same index fits both
            // lists. Starting afresh afterwards limits --at to one file: in "--at 10,20 a.bmp
            // b.bmp" only a.bmp is placed.
            options.placements.push_back(next);
            next = PlayOptions::Placement{};
        }
    }
    if (next.placed) {
        problem = "--at places the next file, and no file follows it";
        return false;
    }
    return true;
}

namespace {
// The extensions of the picture or the sound format table, as ".bmp .pcx".
std::string Extensions(bool pictures) {
    std::string list;
    const auto add = [&](const char* extension) {
        list += list.empty() ? "." : " .";
        // tolower is undefined for negative values other than EOF, hence the cast before a char is
        // passed.
        for (const char* c = extension; *c; ++c) list += char(std::tolower(static_cast<unsigned char>(*c)));
    };
    if (pictures) {
        for (const jImageFormat& format : ImageFormats()) add(format.extension);
        add("LOD");  // scenes: a frame list and a sprite script in one file
    } else
        for (const jAudioFormat& format : AudioFormats()) add(format.extension);
    return list;
}
}  // namespace

const char* PlayUsage() {
    // Built on the first call and kept until the program ends, so the returned pointer stays
    // valid. The text itself contains %d and %04d: print it as plain text, not as a printf format.
    static const std::string usage = std::string("usage: quarrow-play [options] [files]\n"
           "Plays the pictures (") + Extensions(true) + ") given as sprites, the first at the back,\n"
           "and the sound files (" + Extensions(false) + ") all at once through the mixer, in a\n"
           "window (or offscreen, without a display). Without files it plays the demo scene,\n"
           "from the files make_scene writes (the build's build/demo).\n"
           "It exits with 1 when a file could not be read or an output not written, 2 for an\n"
           "option it does not take. Animations (GIF, FLIC) play as often as their files say,\n"
           "at their own frame times; a LOD file is a scene: its image script cuts the frames\n"
           "out of pictures, its sprite script moves and animates them (docs/scripts.md);\n"
           "videos (AVI) play with their sound, as often as --loops\n"
           "says.\n"
           "  --headless         render offscreen, even with a display\n"
           "  --frames N         stop after N frames (offscreen: 120 unless given)\n"
           "  --snapshot FILE    write the window as shown to FILE (a PNG) after the last frame;\n"
           "                     a pattern with %d (e.g. shot-%04d.png) writes every frame\n"
           "  --virtual-time     run on a simulated clock: frame-exact, reproducible, fast\n"
           "  --size WxH         window size (default 640x480, or the first picture's)\n"
           "  --at X,Y           put the next file's sprite at X,Y\n"
           "  --outline          frame every copied dirty rectangle in white\n"
           "  --dirty N          capacity of the dirty-rectangle list (default 256)\n"
           "  --loops N          play every sound and MIDI file and video N times (0: for ever;\n"
           "                     default 1)\n"
           "  --audio-out FILE   write the mixed sound and music to FILE (a WAV; offscreen:\n"
           "                     quarrow-play.wav)\n"
           "  --hold             after the last frame keep the window open (prints its id)\n"
           "  --verbose          one line for every file opened: size, depth, frames, rate, length\n"
           "  --script FILE      a sprite script moves a marker and plays its sounds (SOUND)\n"
           "  --transition TYPE[:PATH]  change the first picture into the second; then the\n"
           "                     offscreen run ends. TYPE is one of\n"
           "                     " + TransitionTypeNames() + ";\n"
           "                     PATH the names of " + TransitionPathNames() + " joined with +\n"
           "                     (wipe:left+up, wipe:horizontal+left for doors; none: at random)\n"
           "  --duration MS      how long the transition takes (default 1000)\n"
           "  --help             this text\n"
           "Escape or closing the window quits.\n";
    return usage.c_str();
}

void SetNoticeBackendToStderr() { SetNoticeBackend(NoticeBackend::Stderr); }
