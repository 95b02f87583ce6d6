/*
 * Makes a uniquely named directory, writes test files into it and deletes the whole tree on
 * destruction.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarrow-test-XXXXXX").string();
    // mkdtemp fills in the X's in place, so pattern holds the real name only after this call.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // With an error code, a failed removal does not throw from the destructor.
    std::filesystem::remove_all(root, ec);
}

std::string TempDir::Write(std::string_view name, const std::vector<unsigned char>& bytes) const {
    auto file = root / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file.string();
}

std::string TempDir::Write(std::string_view name, std::string_view text) const {
    return Write(name, std::vector<unsigned char>(text.begin(), text.end()));
}
