// Fonts by name or file through fontconfig and FreeType, with HarfBuzz fonts over them for
// shaping, kept open for the process and shared by every layout of the same font and size.
#include "text/internal/font_face.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <tuple>

#include <fontconfig/fontconfig.h>
#include <hb-ft.h>

namespace {

// The FreeType library and the faces opened with it, closed at exit (faces first).
struct FontStore {
    FT_Library library = nullptr;
    bool tried = false;
    std::map<std::tuple<std::string, int, bool>, std::shared_ptr<FontFace>> faces;
    ~FontStore() {
        bool stillHeld = false;
        for (auto& [key, face] : faces) stillHeld |= face.use_count() > 1;
        faces.clear();
        // A face someone still holds needs its library; leave both to the process's end.
        if (library && !stillHeld) FT_Done_FreeType(library);
    }
};

FontStore& Store() {
    static FontStore store;
    if (!store.tried) {
        store.tried = true;
        if (FT_Init_FreeType(&store.library) != 0) store.library = nullptr;
    }
    return store;
}

// Families fontconfig answers for by design, whatever font it picks.
bool IsGenericFamily(std::string family) {
    std::transform(family.begin(), family.end(), family.begin(), [](unsigned char c) { return std::tolower(c); });
    return family == "sans-serif" || family == "sans" || family == "serif" || family == "monospace" ||
           family == "mono" || family == "system-ui" || family == "cursive" || family == "fantasy";
}

bool SameFamily(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// The file fontconfig has for `name`; empty when it has none of that family (it would
// otherwise answer with its nearest font, which is not what a title asking for a font wants).
std::string MatchFontFile(const std::string& name) {
    static bool ready = FcInit() == FcTrue;
    if (!ready) return {};
    FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
    if (!wanted) return {};
    std::string family;
    FcChar8* asked = nullptr;
    if (FcPatternGetString(wanted, FC_FAMILY, 0, &asked) == FcResultMatch) family = reinterpret_cast<const char*>(asked);
    FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
    FcDefaultSubstitute(wanted);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, wanted, &result);
    FcPatternDestroy(wanted);
    if (!found) return {};
    std::string file;
    FcChar8* path = nullptr;
    bool familyFound = family.empty() || IsGenericFamily(family);
    FcChar8* has = nullptr;
    for (int i = 0; !familyFound && FcPatternGetString(found, FC_FAMILY, i, &has) == FcResultMatch; ++i)
        familyFound = SameFamily(reinterpret_cast<const char*>(has), family.c_str());
    if (familyFound && FcPatternGetString(found, FC_FILE, 0, &path) == FcResultMatch)
        file = reinterpret_cast<const char*>(path);
    FcPatternDestroy(found);
    return file;
}

}  // namespace

FontFace::FontFace(FT_Face f, int size, bool oneBit) : face(f), shaper(nullptr), crisp(oneBit) {
    (void)size;
    shaper = hb_ft_font_create_referenced(face);
    hb_ft_font_set_load_flags(shaper, LoadFlags());
}

FontFace::~FontFace() {
    hb_font_destroy(shaper);
    FT_Done_Face(face);
}

FT_Int32 FontFace::LoadFlags() const { return crisp ? (FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) : FT_LOAD_DEFAULT; }

int FontFace::LineHeight() const { return int((face->size->metrics.height + 63) / 64); }

int FontFace::Ascent() const { return int((face->size->metrics.ascender + 63) / 64); }

const GlyphImage& FontFace::Glyph(uint32_t index) {
    auto at = glyphs.find(index);
    if (at != glyphs.end()) return at->second;
    if (glyphs.size() >= 8192) glyphs.clear();  // a text of many scripts; start the cache again
    GlyphImage& image = glyphs[index];
    if (FT_Load_Glyph(face, index, LoadFlags()) != 0) return image;
    FT_GlyphSlot slot = face->glyph;
    if (FT_Render_Glyph(slot, crisp ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return image;
    const FT_Bitmap& bitmap = slot->bitmap;
    // Sizes are capped, so a glyph is at most a few hundred pixels a side; a font claiming more
    // is not drawn rather than trusted.
    if (bitmap.width > 4096 || bitmap.rows > 4096) return image;
    const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    if (!mono && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return image;
    image.left = int16_t(slot->bitmap_left);
    image.top = int16_t(slot->bitmap_top);
    image.width = int16_t(bitmap.width);
    image.rows = int16_t(bitmap.rows);
    image.cover.resize(size_t(bitmap.width) * bitmap.rows);
    for (unsigned y = 0; y < bitmap.rows; ++y) {
        const unsigned char* row = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
        BYTE* out = image.cover.data() + size_t(y) * bitmap.width;
        if (mono)
            for (unsigned x = 0; x < bitmap.width; ++x) out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        else
            std::copy(row, row + bitmap.width, out);
    }
    return image;
}

std::shared_ptr<FontFace> OpenFontFace(const std::string& name, int size, bool crisp, std::string& file,
                                       std::string& problem) {
    FontStore& store = Store();
    if (!store.library) {
        problem = "FreeType could not start";
        return nullptr;
    }
    if (name.find('/') != std::string::npos) {
        file = name;
    } else {
        const std::string family = name.empty() ? DefaultFontName : name;
        file = MatchFontFile(family);
        if (file.empty() && name.empty()) file = DefaultFontFile;
        if (file.empty()) {
            problem = "no font named " + family;
            return nullptr;
        }
    }
    auto key = std::make_tuple(file, size, crisp);
    auto at = store.faces.find(key);
    if (at != store.faces.end()) return at->second;
    FT_Face face = nullptr;
    if (FT_New_Face(store.library, file.c_str(), 0, &face) != 0) {
        problem = "cannot open the font " + file;
        return nullptr;
    }
    if (!FT_IS_SCALABLE(face) || FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0) {
        FT_Done_Face(face);
        problem = "the font " + file + " has no outlines to scale";
        return nullptr;
    }
    auto opened = std::make_shared<FontFace>(face, size, crisp);
    if (store.faces.size() >= 64) store.faces.clear();  // many sizes of many fonts: open again as asked
    store.faces.emplace(key, opened);
    return opened;
}
