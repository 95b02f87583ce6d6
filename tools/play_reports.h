// How quarrow-play says what went wrong: every problem one line on stderr, in one form,
// "quarrow-play: NAME: reason", the library's reports included (they are taken over from the
// notice service and put in that form, each said once); warnings say "warning:" and leave the
// exit status alone.
#pragma once

#include <set>
#include <string>
#include <vector>

class PlayReports {
public:
    // Takes over the library's notices until destroyed. `inputs`: the file names given, by
    // which a report is told to be about a file.
    explicit PlayReports(std::vector<std::string> inputs);
    ~PlayReports();
    PlayReports(const PlayReports&) = delete;
    PlayReports& operator=(const PlayReports&) = delete;

    // Reports that name no input are about `name` while it is being opened (empty: none).
    void Working(const std::string& name) { current = name; }
    // A problem with `name`: "quarrow-play: name: reason", once.
    void Problem(const std::string& name, const std::string& reason);
    // A note that changes nothing about the run ("x.wav is an AIFF file; played as AIFF").
    void Note(const std::string& text);
    // Whether something was said about `name` (a problem or a warning).
    bool Said(const std::string& name) const { return named.count(name) > 0; }
    // Problems said (warnings not counted): the run then exits with 1.
    int Problems() const { return problems; }

    // A library report in the player's form: the name it is about (an input named in it, else
    // `current`) and the report's text without the name. For the notice handler; public for
    // its test.
    static std::string Line(const std::string& text, bool warning, const std::vector<std::string>& inputs,
                            const std::string& current, std::string* about = nullptr);

private:
    void Say(const std::string& line, const std::string& about, bool warning);

    std::vector<std::string> inputs;
    std::string current;
    std::set<std::string> said;   // lines said, each once
    std::set<std::string> named;  // inputs something was said about
    int problems = 0;
};
