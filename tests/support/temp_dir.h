// A fresh directory for the files a test writes, removed afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return root; }
    // Writes `bytes` to a file under the directory and returns its full path.
    std::string Write(std::string_view name, const std::vector<unsigned char>& bytes) const;
    std::string Write(std::string_view name, std::string_view text) const;

private:
    std::filesystem::path root;
};
