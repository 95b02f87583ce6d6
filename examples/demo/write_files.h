// Writes a generator's files into a folder (made when missing); the first file that cannot be
// written is said with its reason, and nothing after it is written.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using GeneratedFile = std::pair<const char*, std::vector<unsigned char>>;

inline bool WriteGeneratedFiles(const char* program, const std::string& folder, const std::vector<GeneratedFile>& files) {
    std::error_code made;
    std::filesystem::create_directories(folder, made);  // a failure shows as the first file not written
    for (const auto& [name, bytes] : files) {
        const std::string path = folder + "/" + name;
        errno = 0;
        FILE* out = std::fopen(path.c_str(), "wb");
        bool ok = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        if (out) ok = std::fclose(out) == 0 && ok;
        if (!ok) {
            std::fprintf(stderr, "%s: cannot write %s: %s\n", program, path.c_str(),
                         errno ? std::strerror(errno) : "short write");
            return false;
        }
    }
    return true;
}
