// The player's own line in a --script file: "TEXT x, y, size, words" puts a caption on the stage
// beside the actor the sprite script drives.
#pragma once

#include <string>
#include <vector>

struct Caption {
    int x = 0;
    int y = 0;
    int size = 16;
    std::string words;  // UTF-8; "\n" in the line starts a new line of the caption
    int line = 0;       // where it was written, from 1
};

// Takes the TEXT lines out of `script` (each becomes blanks, so the sprite script compiler
// never reads their words as its keywords) into `captions`. False, with `problem` naming the
// line, when one is malformed.
bool TakeCaptions(std::string& script, std::vector<Caption>& captions, std::string& problem);
