/*
 * Keeps modules of strings and named byte blocks, filled by the Add calls or from a directory
 * tree. Loading a directory parses the string table at once but records only the paths of the data
 * files; LoadResource reads each one on first use and keeps its bytes. Callers go from
 * FindResource to LoadResource to LockResource, and one QrwResource pointer serves as both
 * handles. Its module owns it, so handles and data addresses die with FreeResourceModule.
 * Additions, lookups and the deferred read take the module's lock.
 */
#include "platform/resources.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/internal/read_file.h"

// A resource or string table is read whole; nothing a module holds is near this size.
constexpr size_t maxResourceBytes = size_t(64) << 20;

struct QrwResource {
    std::string type;
    std::string name;
    std::vector<unsigned char> data;
    std::filesystem::path file;  // read on first LoadResource when not empty
    // Set by LoadResource only after a successful read, so a failed read is tried again at the
    // next call.
    bool loaded = false;
};

struct QrwModule {
    std::string name;
    std::map<UINT, std::string> strings;
    // Held by pointer so that handles from FindResource stay valid when the vector grows.
    std::vector<std::unique_ptr<QrwResource>> resources;
    std::mutex lock;
};

namespace {

// The casts matter: std::toupper is undefined for a negative char, which bytes above 0x7F can be.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '0': out += '\0'; break;
            case '\\': out += '\\'; break;
            // An unknown escape keeps its backslash, so \q stays \q.
            default: out += '\\'; out += text[i]; break;
        }
    }
    return out;
}

// Takes no lock, as the module is still private to LoadResourceModule. One malformed line fails
// the whole table; lines already stored stay in the module, which the caller then discards.
bool ParseStringTable(const std::filesystem::path& file, QrwModule& module) {
    std::vector<unsigned char> bytes;
    std::string problem;
    if (ReadFileBytes(file.c_str(), maxResourceBytes, true, &bytes, &problem) != FileRead::Read) return false;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        size_t end = start;
        while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
        // The limit of five digits keeps std::stoul within range: 70000 gets through here and is
        // refused by the next check, while 000012 is refused for its length.
        if (end == start || end - start > 5) return false;
        unsigned long id = std::stoul(line.substr(start, end - start));
        if (id > 0xFFFF) return false;
        if (end < line.size() && line[end] != ' ' && line[end] != '\t') return false;
        // With two spaces after the ID, the second begins the text; a bare `12` stores an empty
        // string.
        if (end < line.size()) ++end;  // one separator; the rest belongs to the text
        // A repeated ID overwrites the earlier text.
        module.strings[UINT(id)] = Unescape(std::string_view(line).substr(end));
    }
    return true;
}

}  // namespace

HINSTANCE CreateResourceModule(const char* moduleName) {
    auto* module = new QrwModule;
    module->name = moduleName ? moduleName : "";
    return module;
}

HINSTANCE LoadResourceModule(const char* directory) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dir(directory ? directory : "");
    if (!fs::is_directory(dir, ec)) return nullptr;
    // The unique_ptr frees the partly filled module if the parse fails; release() hands it to the
    // caller at the end.
    auto module = std::unique_ptr<QrwModule>(CreateResourceModule(dir.filename().string().c_str()));
    fs::path strings = dir / "strings.txt";
    if (fs::exists(strings, ec) && !ParseStringTable(strings, *module)) return nullptr;
    for (const auto& typeDir : fs::directory_iterator(dir, ec)) {
        if (!typeDir.is_directory(ec)) continue;
        for (const auto& entry : fs::directory_iterator(typeDir.path(), ec)) {
            if (!entry.is_regular_file(ec)) continue;
            auto resource = std::make_unique<QrwResource>();
            resource->type = typeDir.path().filename().string();
            resource->name = entry.path().filename().string();
            resource->file = entry.path();
            module->resources.push_back(std::move(resource));
        }
    }
    return module.release();
}

void FreeResourceModule(HINSTANCE module) {
    // The library's module is a static object and must not be deleted; a null module is harmless
    // to delete.
    if (module != GetLibraryModule()) delete module;
}

void AddStringResource(HINSTANCE module, UINT id, std::string_view text) {
    if (!module) return;
    std::lock_guard<std::mutex> guard(module->lock);
    module->strings[id] = std::string(text);
}

void AddDataResource(HINSTANCE module, const char* type, const char* name, const void* data, size_t size) {
    if (!module || !type || !name) return;
    auto resource = std::make_unique<QrwResource>();
    resource->type = type;
    resource->name = name;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Null data gives an empty resource, whatever the size says.
    if (bytes) resource->data.assign(bytes, bytes + size);
    resource->loaded = true;
    std::lock_guard<std::mutex> guard(module->lock);
    // A duplicate is appended, not substituted: FindResource returns the first match, so the
    // earlier one keeps winning.
    module->resources.push_back(std::move(resource));
}

HINSTANCE GetLibraryModule() {
    static QrwModule library{"QRW31VD", {}, {}, {}};
    return &library;
}

const char* GetModuleName(HINSTANCE module) { return module ? module->name.c_str() : ""; }

int LoadString(HINSTANCE module, UINT id, char* buffer, int size) {
    if (!module || !buffer || size <= 0) return 0;
    std::lock_guard<std::mutex> guard(module->lock);
    auto found = module->strings.find(id);
    if (found == module->strings.end() || found->second.empty()) {
        buffer[0] = '\0';
        return 0;
    }
    // With size 4, "Hello" becomes "Hel" and the result is 3. A NUL inside the text counts too, so
    // a text written as `\0` returns 1 although the buffer reads as an empty C string.
    size_t count = std::min(found->second.size(), size_t(size - 1));
    std::memcpy(buffer, found->second.data(), count);
    buffer[count] = '\0';
    return int(count);
}

HRSRC FindResource(HINSTANCE module, const char* name, const char* type) {
    if (!module || !name || !type) return nullptr;
    std::lock_guard<std::mutex> guard(module->lock);
    for (const auto& resource : module->resources)
        if (SameText(resource->name, name) && SameText(resource->type, type)) return resource.get();
    return nullptr;
}

HGLOBAL LoadResource(HINSTANCE module, HRSRC resource) {
    if (!module || !resource) return nullptr;
    std::lock_guard<std::mutex> guard(module->lock);
    if (!resource->loaded) {
        std::string problem;
        if (ReadFileBytes(resource->file.c_str(), maxResourceBytes, true, &resource->data, &problem) != FileRead::Read)
            return nullptr;
        resource->loaded = true;
    }
    return resource;
}

void* LockResource(HGLOBAL data) {
    auto* resource = static_cast<QrwResource*>(data);
    if (!resource) return nullptr;
    // An empty resource still yields a valid address so that callers can present it as a file.
    static unsigned char empty[1];
    return resource->data.empty() ? empty : resource->data.data();
}

DWORD SizeofResource(HINSTANCE module, HRSRC resource) {
    if (!module || !resource) return 0;
    std::lock_guard<std::mutex> guard(module->lock);
    if (resource->loaded) return DWORD(resource->data.size());
    std::error_code ec;
    auto size = std::filesystem::file_size(resource->file, ec);
    // Before loading, the size comes from the file system without reading the data; an error or a
    // size beyond 32 bits gives 0.
    return ec || size > 0xFFFFFFFFu ? 0 : DWORD(size);
}

BOOL FreeResource(HGLOBAL) { return 1; }
