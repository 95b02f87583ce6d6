/*
 * Reads the command line into PlayOptions and writes the help from the same table of options.
 * ParsePlayOptions looks each argument up with FindOption, hands the following argument to the
 * row's `take`, and collects everything that is not an option as a file. Each `take` checks its
 * value with the small parsers above the table and returns either null or the words of the
 * problem, which end the parse. Rules between options are checked after the loop, so options may
 * come in any order. PlayUsage walks the same rows, so a new row is both parsed and documented.
 */
#include "tools/play_options.h"

#include <algorithm>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio/audio_formats.h"
#include "image/image_formats.h"
#include "platform/notice.h"
#include "tools/play_transition.h"

namespace {

// Takes the text only when all of it is a decimal number within the bounds, so "12x" fails.
// `value` is left alone on failure, and callers rely on that to keep their defaults. Null is
// accepted as input and refused, which is how an option without its value ends in its own message.
bool ParseNumber(const char* text, long low, long high, long& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would otherwise refuse a
    // good number.
    errno = 0;
    long parsed = std::strtol(text, &end, 10);
    if (*end != '\0' || errno == ERANGE || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

bool ParseSize(const char* text, int& width, int& height) {
    if (!text) return false;
    // Splits at the first small "x": "640x480" gives "640" and "480". A second "x" stays in the
    // right part, where ParseNumber refuses it.
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    std::string w(text, size_t(x - text));
    long parsedWidth = 0, parsedHeight = 0;
    // Both halves are parsed before either is stored, so a bad height does not leave a new width
    // behind.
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
        // "%%" is a literal percent sign for printf and counts as no conversion; both characters
        // are skipped.
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        // Only digits may stand between "%" and "d". In "shot-%04d.png" j passes "04", stops at
        // "d" and counts one conversion; "%5s" or a "%" at the end is refused, since printf would
        // look for an argument of another type or find a broken format.
        size_t j = i + 1;
        while (j < pattern.size() && (pattern[j] == '0' || (pattern[j] >= '1' && pattern[j] <= '9'))) ++j;
        if (j >= pattern.size() || pattern[j] != 'd') return false;
        ++conversions;
        i = j;
    }
    // None is fine too: a name without "%" is a plain single file.
    return conversions <= 1;
}

bool ParsePosition(const char* text, int& x, int& y) {
    if (!text) return false;
    const char* comma = std::strchr(text, ',');
    if (!comma) return false;
    std::string left(text, size_t(comma - text));
    long px = 0, py = 0;
    // Negative positions are allowed, so a sprite can start partly or wholly off the stage:
    // "-20,40" gives x -20 and y 40.
    if (!ParseNumber(left.c_str(), -32000, 32000, px) || !ParseNumber(comma + 1, -32000, 32000, py)) return false;
    x = int(px);
    y = int(py);
    return true;
}

// Seconds with a fraction ("2", "0.5"), at most a day, to whole milliseconds (at least 1).
bool ParseSeconds(const char* text, long& milliseconds) {
    if (!text || !*text) return false;
    char* end = nullptr;
    const double s = std::strtod(text, &end);
    // Written as !(s > 0) because strtod also reads "nan", for which every comparison is false;
    // "inf" falls to the upper bound.
    if (*end != '\0' || !(s > 0) || s > 86400) return false;
    // "2.5" becomes 2500. "0.0001" rounds to 0 and is raised to 1, so a time that was given never
    // turns into zero.
    milliseconds = std::max(1L, std::lround(s * 1000));
    return true;
}

bool EndsWithPNG(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

// A device or a pipe that is there already (/dev/null, /dev/stdout): written as it is.
bool IsDevice(const std::string& name) {
    struct stat status {};
    // stat follows links, so a link to a pipe counts as one. A name that does not exist yet makes
    // stat fail and is treated as an ordinary file name.
    return stat(name.c_str(), &status) == 0 && (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode));
}

// A whole number of `low` to `high` into `into`; else `problem`.
const char* Whole(const char* value, long low, long high, int& into, const char* problem) {
    long n = 0;
    if (!ParseNumber(value, low, high, n)) return problem;
    // The cast loses nothing as long as the bounds given by the row fit an int, so keep them
    // within it.
    into = int(n);
    return nullptr;
}

// One row per option: its name, what follows it (null: nothing), its lines in --help ('\n'
// starts another line; {types} and {paths} stand for the transition names), and how its value
// is taken. `take` returns the problem in words, or null.
struct Option {
    const char* name;
    const char* value;
    const char* help;
    const char* (*take)(const char* value, PlayOptions& options);
};

// A file name that must not be empty.
const char* Name(const char* value, std::string& into, const char* problem) {
    // Null comes from an option that was the last argument, with nothing after it.
    if (!value || !*value) return problem;
    into = value;
    return nullptr;
}

// The order of the rows is the order of --help. A row with a null `value` gets a null argument and
// must not read it; a row with a value must still expect null, when the command line ends too
// early. The problem returned is read after `take` has returned, so it has to be a literal or a
// static string.
const Option options[] = {
    {"--headless", nullptr, "render offscreen, even with a display",
     [](const char*, PlayOptions& o) -> const char* { o.headless = true; return nullptr; }},
    {"--seconds", "S", "play S seconds of scene time (e.g. 2.5); offscreen without it the run lasts\n"
                       "until every animation, video, sound and music has ended, an endless\n"
                       "scene (one that loops) 10 seconds",
     [](const char* v, PlayOptions& o) -> const char* {
         return ParseSeconds(v, o.seconds) ? nullptr : "--seconds needs a time of more than 0 and at most 86400 seconds";
     }},
    {"--frames", "N", "stop after N frames of the director",
     [](const char* v, PlayOptions& o) -> const char* {
         return ParseNumber(v, 1, 100000000, o.frames) ? nullptr : "--frames needs a count of 1 to 100000000";
     }},
    {"--snapshot", "FILE", "write the window as shown to FILE (a PNG) after the last frame; a pattern\n"
                           "with %d (e.g. shot-%04d.png) writes every frame, or with --fps N times a\n"
                           "second. Offscreen without --snapshot and --audio-out, the demo and\n"
                           "pictures are written to quarrow-play.png",
     [](const char* v, PlayOptions& o) -> const char* {
         if (const char* problem = Name(v, o.snapshot, "--snapshot needs a file name")) return problem;
         // The name is later used as a format when it holds "%", so it is checked before its
         // ending is.
         if (!ValidPattern(o.snapshot)) return "--snapshot: a pattern takes one %d (or %05d) and nothing else with %";
         if (!EndsWithPNG(o.snapshot) && !IsDevice(o.snapshot)) return "--snapshot writes PNG files: give a name ending in .png";
         return nullptr;
     }},
    {"--fps", "N", "with a --snapshot pattern: N snapshots a second of scene time; the frames a\n"
                   "second of the films (default 30)",
     [](const char* v, PlayOptions& o) { return Whole(v, 1, 1000, o.fps, "--fps needs a rate of 1 to 1000"); }},
    {"--audio-out", "FILE", "write the mixed sound and music to FILE (a WAV from scene time 0 to the\n"
                            "end of the run; a pipe or /dev/null too).\n"
                            "Offscreen without --snapshot and --audio-out: quarrow-play.wav",
     [](const char* v, PlayOptions& o) -> const char* { return Name(v, o.audioOut, "--audio-out needs a file name"); }},
    {"--video-out", "FILE", "write the scene as a film, FILE.mp4 (H.264 and AAC), .webm (VP9 and\n"
                            "Opus), .mkv or .mov, picture and sound in step from the first frame",
     [](const char* v, PlayOptions& o) -> const char* {
         if (!v || !*v) return "--video-out needs a file name";
         // Films are appended, not replaced: giving the option twice makes two films, while a
         // repeated --snapshot or --audio-out keeps only the last name.
         o.films.push_back({PlayOptions::Film::Video, v});
         return nullptr;
     }},
    {"--gif-out", "FILE", "write the scene as an animated GIF in the stage's own colours, each frame\n"
                          "only what changed",
     [](const char* v, PlayOptions& o) -> const char* {
         if (!v || !*v) return "--gif-out needs a file name";
         o.films.push_back({PlayOptions::Film::Gif, v});
         return nullptr;
     }},
    {"--avi-out", "FILE", "write the scene as an AVI (RLE8 frames in the stage's colours, PCM sound)\n"
                          "that quarrow-play plays back as it was",
     [](const char* v, PlayOptions& o) -> const char* {
         if (!v || !*v) return "--avi-out needs a file name";
         o.films.push_back({PlayOptions::Film::Avi, v});
         return nullptr;
     }},
    {"--video-size", "WxH", "the --video-out picture's size (default the window's; whole multiples\n"
                            "of it scale without blur)",
     [](const char* v, PlayOptions& o) -> const char* {
         return ParseSize(v, o.videoWidth, o.videoHeight) ? nullptr : "--video-size needs WIDTHxHEIGHT, each 1 to 8192";
     }},
    {"--quality", "CRF", "the --video-out encoder's rate factor, 0 (best) to 63 (default 23 for\n"
                         "H.264, 24 for VP9)",
     [](const char* v, PlayOptions& o) { return Whole(v, 0, 63, o.quality, "--quality needs a rate factor of 0 to 63"); }},
    {"--virtual-time", nullptr, "run on a simulated clock: frame-exact, reproducible, fast",
     [](const char*, PlayOptions& o) -> const char* { o.virtualTime = true; return nullptr; }},
    {"--real-time", nullptr, "offscreen too, run on the real clock: sound is captured as a sound card\n"
                             "plays it, ten seconds in ten seconds",
     [](const char*, PlayOptions& o) -> const char* { o.realTime = true; return nullptr; }},
    {"--size", "WxH", "window size (default 640x480, or the first picture's)",
     [](const char* v, PlayOptions& o) -> const char* {
         if (!ParseSize(v, o.width, o.height)) return "--size needs WIDTHxHEIGHT, each 1 to 8192";
         // Recorded apart from the numbers, so that asking for 640x480 can be told from the
         // default of the same size.
         o.sizeGiven = true;
         return nullptr;
     }},
    {"--at", "X,Y", "put the next file's sprite at X,Y",
     [](const char*, PlayOptions&) -> const char* { return nullptr; }},  // taken with the file it places
    {"--outline", nullptr, "frame every copied dirty rectangle in white",
     [](const char*, PlayOptions& o) -> const char* { o.outline = true; return nullptr; }},
    {"--dirty", "N", "capacity of the dirty-rectangle list (default 256)",
     [](const char* v, PlayOptions& o) { return Whole(v, 0, 32767, o.dirtyCapacity, "--dirty needs a capacity of 0 to 32767"); }},
    {"--loops", "N", "play every sound and MIDI file and video N times (0: for ever; default 1)",
     [](const char* v, PlayOptions& o) { return Whole(v, 0, 32767, o.loops, "--loops needs a count of 0 (for ever) to 32767"); }},
    {"--scale", "N", "show the stage N times as large in its window (1 to 16, or auto: the\n"
                     "largest whole factor the screen holds; default 1). A window made larger\n"
                     "shows it at the largest whole factor that fits, centred between black bars;\n"
                     "the stage keeps its size and clicks land on the stage pixel under them",
     [](const char* v, PlayOptions& o) -> const char* {
         if (v && std::strcmp(v, "auto") == 0) {
             // 0 stands for auto. It cannot be typed as a number, because the range below starts
             // at 1.
             o.scale = 0;
             return nullptr;
         }
         return Whole(v, 1, 16, o.scale, "--scale needs a factor of 1 to 16, or auto");
     }},
    {"--fractional", nullptr, "scale the stage by any factor that fills the window's width or height\n"
                              "(each pixel its nearest), not only by whole ones",
     [](const char*, PlayOptions& o) -> const char* { o.fractional = true; return nullptr; }},
    {"--fullscreen", nullptr, "cover the screen, the stage scaled and centred (F11 switches a window)",
     [](const char*, PlayOptions& o) -> const char* { o.fullscreen = true; return nullptr; }},
    {"--snapshot-scale", "N", "write snapshots N times as large, each pixel an N x N block (1 to 16;\n"
                              "default 1, whatever the window shows)",
     [](const char* v, PlayOptions& o) { return Whole(v, 1, 16, o.snapshotScale, "--snapshot-scale needs a factor of 1 to 16"); }},
    {"--hold", nullptr, "after the last frame keep the window open (prints its id)",
     [](const char*, PlayOptions& o) -> const char* { o.hold = true; return nullptr; }},
    {"--verbose", nullptr, "one line for every file opened: what it is as stored (format, depth,\n"
                           "coding), its size, frames, loops and time, rate and length; and for every\n"
                           "click, the kind of sprite under it",
     [](const char*, PlayOptions& o) -> const char* { o.verbose = true; return nullptr; }},
    {"--quiet", nullptr, "no progress line and no report of the files written",
     [](const char*, PlayOptions& o) -> const char* { o.quiet = true; return nullptr; }},
    {"--script", "FILE", "a sprite script moves a marker and plays its sounds (SOUND); its lines\n"
                         "TEXT x, y, size, words put captions on the stage",
     [](const char* v, PlayOptions& o) -> const char* { return Name(v, o.script, "--script needs a file name"); }},
    {"--transition", "TYPE[:PATH]", "change the first picture into the second; then the offscreen run\n"
                                    "ends. TYPE is one of\n"
                                    "{types};\n"
                                    "PATH the names of {paths} joined with +\n"
                                    "(wipe:left+up, wipe:horizontal+left for doors; none: at random)",
     [](const char* v, PlayOptions& o) -> const char* {
         // Static, because the pointer returned must outlive this call; ParsePlayOptions copies
         // the words into its own string.
         static std::string problem;
         if (!v || !*v) return "--transition needs TYPE[:PATH]";
         return ParseTransition(v, o.transitionType, o.transitionPath, problem) ? nullptr : problem.c_str();
     }},
    {"--duration", "MS", "how long the transition takes (default 1000)",
     [](const char* v, PlayOptions& o) { return Whole(v, 0, 32767, o.duration, "--duration needs milliseconds, 0 to 32767"); }},
    {"--background", "RRGGBB", "the stage's colour where no picture is, also in the transparent\nparts of GIFs, FLICs and LOD sprites (default 000000)",
     [](const char* v, PlayOptions& o) -> const char* {
         char* end = nullptr;
         const unsigned long rgb = v ? std::strtoul(v, &end, 16) : 0;
         // `end` stays null when there is no value, so the test of `v` has to come first. The test
         // of the first character refuses a blank or a sign, which strtoul would skip: "+12345" is
         // six characters long too.
         if (!v || std::strlen(v) != 6 || *end != '\0' || !std::isxdigit(static_cast<unsigned char>(v[0])))
             return "--background needs a colour RRGGBB (six hexadecimal digits)";
         o.background = uint32_t(rgb);
         return nullptr;
     }},
    {"--help", nullptr, "this text", [](const char*, PlayOptions& o) -> const char* { o.help = true; return nullptr; }},
};

// Matches whole names only: neither a shortened name nor "--fps=30" finds a row, and the caller
// reports it as unknown.
const Option* FindOption(const std::string& arg) {
    if (arg == "-h") return FindOption("--help");
    for (const Option& option : options)
        if (arg == option.name) return &option;
    return nullptr;
}

}  // namespace

// Stops at the first problem and returns false with its words in `problem`; `parsed` then holds
// whatever was taken up to there. --help only sets a flag, so a mistake after it is still
// reported.
bool ParsePlayOptions(int argc, char** argv, PlayOptions& parsed, std::string& problem) {
    // The placement waiting for the next file. It is filled by --at and reset once a file has
    // taken it.
    PlayOptions::Placement next;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const Option* option = FindOption(arg);
        // A lone "-" is refused here as well, so no file name may start with a dash; "./-name"
        // gets such a file through.
        if (!option && !arg.empty() && arg[0] == '-') {
            problem = "unknown option " + arg;
            return false;
        }
        if (!option) {
            // `files` and `placements` grow together, so entry i of one belongs to entry i of the
            // other. With "--at 10,20 a.bmp b.bmp", a.bmp gets 10,20 and b.bmp an unplaced entry.
            parsed.files.push_back(arg);
            parsed.placements.push_back(next);
            next = PlayOptions::Placement{};
            continue;
        }
        // The next argument is taken as the value whatever it looks like: in "--fps --quiet" the
        // text "--quiet" goes to --fps, which refuses it. With no argument left the value is null.
        const char* value = option->value ? (i + 1 < argc ? argv[++i] : nullptr) : nullptr;
        // Handled here and not in its row, because `take` cannot reach `next`. Two --at before one
        // file leave the later position.
        if (arg == "--at") {
            if (!ParsePosition(value, next.x, next.y)) {
                problem = "--at needs X,Y (each -32000 to 32000)";
                return false;
            }
            next.placed = true;
        } else if (const char* why = option->take(value, parsed)) {
            problem = why;
            return false;
        }
    }
    // Still set only when no file came after the last --at.
    if (next.placed) {
        problem = "--at places the next file, and no file follows it";
        return false;
    }
    if (parsed.realTime && parsed.virtualTime) {
        problem = "--real-time and --virtual-time choose different clocks: give one";
        return false;
    }
    // Checked after the loop, since the pattern or the film may be given after --fps. The rate
    // would otherwise have nothing to act on.
    if (parsed.fps > 0 && parsed.snapshot.find('%') == std::string::npos && parsed.films.empty()) {
        problem = "--fps needs a --snapshot pattern with %d (one file per snapshot) or a film";
        return false;
    }
    return true;
}

namespace {
// The extensions of the picture or the sound format table, as ".bmp .pcx".
std::string Extensions(bool pictures) {
    // Built from the format tables themselves, so a format added there appears in the help without
    // a change here.
    std::string list;
    const auto add = [&](const char* extension) {
        list += list.empty() ? "." : " .";
        for (const char* c = extension; *c; ++c) list += char(std::tolower(static_cast<unsigned char>(*c)));
    };
    if (pictures) {
        for (const jImageFormat& format : ImageFormats()) add(format.extension);
        add("LOD");  // scenes: a frame list and a sprite script in one file
    } else
        for (const jAudioFormat& format : AudioFormats()) add(format.extension);
    return list;
}

// The help of one row, each line after the first indented under the first.
std::string OptionHelp(const Option& option) {
    std::string head = std::string("  ") + option.name + (option.value ? std::string(" ") + option.value : "");
    constexpr size_t column = 21;
    // At least two blanks must separate the option from its text; otherwise the text starts on a
    // line of its own. "  --fps N" is 9 characters and gets 12 blanks to reach column 21, while "
    // --snapshot-scale N" is 20 and is broken.
    head += head.size() + 1 < column ? std::string(column - head.size(), ' ') : "\n" + std::string(column, ' ');
    std::string text = option.help, out;
    // The names go in before the text is cut into lines, so a line break inside them is indented
    // like the others. Only the first place of each mark is replaced.
    for (const auto& [mark, names] : {std::pair<std::string, std::string>{"{types}", TransitionTypeNames()},
                                      {"{paths}", TransitionPathNames()}})
        if (const size_t at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), names);
    size_t start = 0;
    for (bool first = true; start <= text.size(); first = false) {
        // For the last line find returns npos, which min turns into the text's length; `start`
        // then becomes length + 1 and ends the loop.
        const size_t end = std::min(text.find('\n', start), text.size());
        out += (first ? head : std::string(column, ' ')) + text.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return out;
}
}  // namespace

const char* PlayUsage() {
    // Built once, on the first call, and kept for the rest of the program, so the pointer returned
    // stays valid.
    static const std::string usage = [] {
        std::string text = std::string("usage: quarrow-play [options] [files]\n"
            "Plays pictures, animations and videos as sprites, the first at the back, and sounds and\n"
            "music all at once through the mixer, in a window (or offscreen, without a display).\n"
            "  pictures: ") + Extensions(true) + "\n"
            "  sounds:   " + Extensions(false) + "\n"
            "Files are read by what their first bytes say they are, whatever their names say. Without\n"
            "files it plays the demo scene, from the files make_scene writes (the build's build/demo).\n"
            "It exits with 1 when a file could not be read or an output not written, 2 for an\n"
            "option it does not take, 128 + the signal when Ctrl-C (SIGINT), SIGTERM or SIGHUP\n"
            "stopped it (between two frames, its snapshots and sound file finished). Animations (GIF, FLIC) play as often as their files say,\n"
            "at their own frame times; a LOD file is a scene: its image script cuts the frames\n"
            "out of pictures, its sprite script moves and animates them (docs/scripts.md);\n"
            "videos (AVI) play with their sound, as often as --loops says. An offscreen run\n"
            "longer than two seconds shows its progress when stderr is a terminal.\n";
        for (const Option& option : options) text += OptionHelp(option);
        return text + "Escape or closing the window quits.\n";
    }();
    return usage.c_str();
}

void SetNoticeBackendToStderr() { SetNoticeBackend(NoticeBackend::Stderr); }
