#include "platform/text_surface.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

namespace platform
{

namespace
{

// The Windows faces the game asks for, each served by an installed family that stands in for
// it (metric-compatible where one exists, Noto CJK for the East Asian faces).
struct FaceMapping
{
    std::string_view windowsFace;
    const char* family;
};
constexpr FaceMapping kFaceMappings[] = {
    {"Arial", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    // The interface's serif and monospaced faces, by the nearest installed kind.
    {"Georgia", "Liberation Serif"},
    {"Cambria", "Liberation Serif"},
    {"Consolas", "Liberation Mono"},
    {"Gulim", "Noto Sans CJK KR"},
    {"Malgun Gothic", "Noto Sans CJK KR"},
    {"Microsoft YaHei", "Noto Sans CJK SC"},
    {"SimSun", "Noto Serif CJK SC"},
    {"Microsoft JhengHei", "Noto Sans CJK TC"},
    {"Yu Gothic", "Noto Sans CJK JP"},
    {"Meiryo", "Noto Sans CJK JP"},
};
// What the font mapper substitutes for a face it does not know.
constexpr const FaceMapping& kSubstitute = kFaceMappings[0];

bool SameFaceName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return std::tolower((unsigned char)x) == std::tolower((unsigned char)y); });
}

const FaceMapping& MappingFor(std::string_view face)
{
    for (const FaceMapping& mapping : kFaceMappings)
        if (SameFaceName(mapping.windowsFace, face))
            return mapping;
    return kSubstitute;
}

struct FontFile
{
    std::string path;
    int index = 0;
};

// Asks fontconfig for the family itself, not a look-alike: a family that is not installed
// gives no file rather than some other face.
bool FindFamilyFile(const char* family, bool bold, FontFile& out)
{
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr)
        return false;
    bool found = false;
    FcChar8* name = nullptr;
    for (int n = 0; FcPatternGetString(match, FC_FAMILY, n, &name) == FcResultMatch; ++n)
        if (SameFaceName(reinterpret_cast<const char*>(name), family))
            found = true;
    FcChar8* file = nullptr;
    int index = 0;
    if (found && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
    {
        out.path = reinterpret_cast<const char*>(file);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch)
            out.index = index;
    }
    else
        found = false;
    FcPatternDestroy(match);
    return found;
}


std::vector<char32_t> TextSurfaceCodePoints(std::u16string_view text)
{
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

std::atomic<std::size_t> glyphCacheLimit{kDefaultGlyphCacheLimit};

// One of a font's per-character caches, holding at most the glyph cache limit of characters:
// each remembers when it was last asked for, and a character that finds the cache full first
// makes room by giving up the least recently asked for eighth (at least one).
template <class Value>
class GlyphCache
{
  public:
    // The character's value and whether it was just added (as made by `initial`); the
    // reference holds until the next call.
    std::pair<Value&, bool> find(char32_t c, const Value& initial)
    {
        ++clock_;
        if (const auto found = entries_.find(c); found != entries_.end())
        {
            found->second.lastUse = clock_;
            return {found->second.value, false};
        }
        const std::size_t limit = std::max<std::size_t>(glyphCacheLimit.load(std::memory_order_relaxed), 1);
        if (entries_.size() >= limit)
            shrinkTo(limit - std::max<std::size_t>(limit / 8, 1));
        Slot& slot = entries_.try_emplace(c, Slot{initial, clock_}).first->second;
        return {slot.value, true};
    }
    std::size_t size() const { return entries_.size(); }

  private:
    struct Slot
    {
        Value value;
        std::uint64_t lastUse = 0;
    };
    void shrinkTo(std::size_t keep)
    {
        if (entries_.size() <= keep)
            return;
        std::vector<std::uint64_t> uses;
        uses.reserve(entries_.size());
        for (const auto& [c, slot] : entries_)
            uses.push_back(slot.lastUse);
        // Uses are distinct: everything at or before the (size - keep)th oldest goes.
        const auto cut = uses.begin() + static_cast<std::ptrdiff_t>(entries_.size() - keep - 1);
        std::nth_element(uses.begin(), cut, uses.end());
        const std::uint64_t oldest = *cut;
        std::erase_if(entries_, [oldest](const auto& entry) { return entry.second.lastUse <= oldest; });
    }

    std::unordered_map<char32_t, Slot> entries_;
    std::uint64_t clock_ = 0;
};

class FreeTypeFont final : public TextFont
{
  public:
    FreeTypeFont(FT_Library library, FT_Face face, FontDesc desc, std::string file, std::string_view realFace)
        : library_(library), face_(face), desc_(std::move(desc)), file_(std::move(file)),
          realFace_(realFace.begin(), realFace.end())
    {
    }
    ~FreeTypeFont() override
    {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    const FontDesc& desc() const override { return desc_; }
    const std::string& fontFile() const override { return file_; }
    const std::u16string& realFace() const { return realFace_; }
    FT_Face face() const { return face_; }
    bool antialiased() const { return desc_.quality != kNonAntialiasedQuality; }
    // A character's hinted advance in whole pixels, or -1 when the face cannot load it. Texts
    // are measured every frame and loading a glyph runs its hinting program, so each
    // character's advance is kept once known (the face's size never changes).
    std::int32_t advance(char32_t c)
    {
        const auto [entry, added] = advances_.find(c, -1);
        if (added && FT_Load_Char(face_, c, FT_LOAD_DEFAULT) == 0)
            entry = static_cast<std::int32_t>(face_->glyph->advance.x >> 6);
        return entry;
    }

    // A character's rendered bitmap, where it stands against the pen and its advance, as
    // textOut draws it; none when the face cannot load it. Rendering runs the hinting program
    // and the rasteriser, and a text drawn anew mostly repeats characters drawn before, so each
    // character's rendering is kept once made (the face's size and load flags never change).
    struct RenderedGlyph
    {
        bool loaded = false;
        std::int32_t left = 0, top = 0, advance = 0;
        unsigned width = 0, rows = 0;
        std::int32_t pitch = 0;
        unsigned char pixelMode = 0;
        std::vector<unsigned char> buffer;
    };
    const RenderedGlyph& rendered(char32_t c)
    {
        const auto [glyph, added] = rendered_.find(c, RenderedGlyph{});
        if (!added)
            return glyph;
        const FT_Int32 flags = FT_LOAD_RENDER | (antialiased() ? 0 : FT_LOAD_TARGET_MONO);
        if (FT_Load_Char(face_, c, flags) != 0)
            return glyph;
        const FT_GlyphSlot slot = face_->glyph;
        glyph.loaded = true;
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.advance = static_cast<std::int32_t>(slot->advance.x >> 6);
        glyph.width = slot->bitmap.width;
        glyph.rows = slot->bitmap.rows;
        glyph.pixelMode = slot->bitmap.pixel_mode;
        // Rows run down from the buffer's start; a bitmap stored upward keeps no rows to draw.
        glyph.pitch = slot->bitmap.pitch > 0 ? slot->bitmap.pitch : 0;
        if (glyph.pitch == 0)
            glyph.rows = 0;
        if (slot->bitmap.buffer != nullptr)
            glyph.buffer.assign(slot->bitmap.buffer,
                                slot->bitmap.buffer + std::size_t(glyph.rows) * std::size_t(glyph.pitch));
        else
            glyph.rows = 0;
        return glyph;
    }

  private:
    FT_Library library_;
    FT_Face face_;
    FontDesc desc_;
    std::string file_;
    std::u16string realFace_;

  public:
    std::size_t cachedGlyphs() const { return std::max(advances_.size(), rendered_.size()); }

  private:
    GlyphCache<std::int32_t> advances_;
    GlyphCache<RenderedGlyph> rendered_;
};

class DibSection final : public TextBitmap
{
  public:
    DibSection(std::int32_t width, std::int32_t height, bool topDown)
        : width_(width), height_(height), topDown_(topDown),
          pixels_(std::size_t(width) * std::size_t(height), 0u)
    {
    }
    std::int32_t width() const override { return width_; }
    std::int32_t height() const override { return height_; }
    bool topDown() const override { return topDown_; }
    std::uint32_t* pixels() override { return pixels_.data(); }
    // The whole pages inside the array go back to the system (they are zero when next touched);
    // the parts of a page at either end that it shares with other memory are cleared.
    void discardPixels() override
    {
        auto* const first = reinterpret_cast<unsigned char*>(pixels_.data());
        auto* const last = first + pixels_.size() * sizeof(std::uint32_t);
        const long pageSize = sysconf(_SC_PAGESIZE);
        const std::uintptr_t page = pageSize > 0 ? static_cast<std::uintptr_t>(pageSize) : 4096;
        auto* const start = reinterpret_cast<unsigned char*>(
            (reinterpret_cast<std::uintptr_t>(first) + page - 1) & ~(page - 1));
        auto* const end =
            reinterpret_cast<unsigned char*>(reinterpret_cast<std::uintptr_t>(last) & ~(page - 1));
        if (start >= end || madvise(start, static_cast<std::size_t>(end - start), MADV_DONTNEED) != 0)
        {
            std::memset(first, 0, static_cast<std::size_t>(last - first));
            return;
        }
        std::memset(first, 0, static_cast<std::size_t>(start - first));
        std::memset(end, 0, static_cast<std::size_t>(last - end));
    }

  private:
    std::int32_t width_;
    std::int32_t height_;
    bool topDown_;
    std::vector<std::uint32_t> pixels_;
};

// What a new memory context holds before anything is selected: a 1 x 1 bitmap and a font
// that draws nothing.
class StockBitmap final : public TextBitmap
{
  public:
    std::int32_t width() const override { return 1; }
    std::int32_t height() const override { return 1; }
    bool topDown() const override { return false; }
    std::uint32_t* pixels() override { return &pixel_; }

  private:
    std::uint32_t pixel_ = 0;
};

class StockFont final : public TextFont
{
  public:
    const FontDesc& desc() const override { return desc_; }
    const std::string& fontFile() const override { return file_; }

  private:
    FontDesc desc_{"System", 16, 700, kDefaultCharset, kDefaultQuality};
    std::string file_;
};

class MemoryTextContext final : public TextDeviceContext
{
  public:
    MemoryTextContext() : bitmap_(&stockBitmap_), font_(&stockFont_) {}

    TextObject* select(TextObject& object) override
    {
        if (object.isFont())
        {
            TextObject* previous = font_;
            font_ = static_cast<TextFont*>(&object);
            return previous;
        }
        TextObject* previous = bitmap_;
        bitmap_ = static_cast<TextBitmap*>(&object);
        return previous;
    }
    TextBitmap* selectedBitmap() override { return bitmap_; }
    TextFont* selectedFont() override { return font_; }
    void setTextColor(std::uint32_t colorRef) override { color_ = colorRef; }

    void textOut(std::int32_t x, std::int32_t y, std::u16string_view text) override
    {
        auto* font = dynamic_cast<FreeTypeFont*>(font_);
        if (font == nullptr)
            return;
        FT_Face face = font->face();
        const auto ascender = static_cast<std::int32_t>(face->size->metrics.ascender >> 6);
        std::int32_t penX = x;
        for (char32_t c : TextSurfaceCodePoints(text))
        {
            const FreeTypeFont::RenderedGlyph& glyph = font->rendered(c);
            if (!glyph.loaded)
                continue;
            blend(glyph, penX + glyph.left, y + ascender - glyph.top);
            penX += glyph.advance + characterExtra_;
        }
    }

    std::u16string textFace() override
    {
        if (auto* font = dynamic_cast<FreeTypeFont*>(font_))
            return font->realFace();
        return u"System";
    }

    std::uint16_t glyphIndex(char16_t unit, bool markMissing) override
    {
        const std::uint16_t missing = markMissing ? kMissingGlyph : 0;
        auto* font = dynamic_cast<FreeTypeFont*>(font_);
        if (font == nullptr)
            return missing;
        const FT_UInt index = FT_Get_Char_Index(font->face(), unit);
        return index == 0 || index >= kMissingGlyph ? missing : static_cast<std::uint16_t>(index);
    }

    bool textMetrics(TextMetrics& out) override
    {
        auto* font = dynamic_cast<FreeTypeFont*>(font_);
        if (font == nullptr)
            return false;
        const FT_Size_Metrics& metrics = font->face()->size->metrics;
        out.ascent = static_cast<std::int32_t>(metrics.ascender >> 6);
        out.descent = static_cast<std::int32_t>(-metrics.descender >> 6);
        out.height = out.ascent + out.descent;
        out.internalLeading = out.height - static_cast<std::int32_t>(metrics.y_ppem);
        return true;
    }

    bool glyphMetrics(std::uint16_t glyphIndex, GlyphMetrics& out) override
    {
        auto* font = dynamic_cast<FreeTypeFont*>(font_);
        if (font == nullptr)
            return false;
        FT_Face face = font->face();
        const FT_Int32 flags = FT_LOAD_RENDER | (font->antialiased() ? 0 : FT_LOAD_TARGET_MONO);
        if (FT_Load_Glyph(face, glyphIndex, flags) != 0)
            return false;
        const FT_GlyphSlot glyph = face->glyph;
        out.blackBoxX = glyph->bitmap.width;
        out.blackBoxY = glyph->bitmap.rows;
        out.originX = glyph->bitmap_left;
        out.originY = glyph->bitmap_top;
        out.cellIncX = static_cast<std::int32_t>(glyph->advance.x >> 6);
        return true;
    }

    TextExtent textExtent(std::u16string_view text) override
    {
        auto* font = dynamic_cast<FreeTypeFont*>(font_);
        if (font == nullptr)
            return {};
        FT_Face face = font->face();
        TextExtent extent;
        for (char32_t c : TextSurfaceCodePoints(text))
            if (const std::int32_t advance = font->advance(c); advance >= 0)
                extent.cx += advance + characterExtra_;
        // The cell height, ascent plus descent, as GDI reports it.
        extent.cy =
            static_cast<std::int32_t>((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
        return extent;
    }

  private:
    // Coverage mixes the text colour over what the bitmap holds (a transparent background).
    void blend(const FreeTypeFont::RenderedGlyph& glyph, std::int32_t left, std::int32_t top)
    {
        const std::int32_t width = bitmap_->width();
        const std::int32_t height = bitmap_->height();
        std::uint32_t* pixels = bitmap_->pixels();
        const std::uint32_t red = color_ & 0xFF, green = (color_ >> 8) & 0xFF, blue = (color_ >> 16) & 0xFF;
        for (unsigned row = 0; row < glyph.rows; ++row)
        {
            const std::int32_t y = top + static_cast<std::int32_t>(row);
            if (y < 0 || y >= height)
                continue;
            const std::int32_t storedRow = bitmap_->topDown() ? y : height - 1 - y;
            const unsigned char* source = glyph.buffer.data() + std::ptrdiff_t(row) * glyph.pitch;
            for (unsigned column = 0; column < glyph.width; ++column)
            {
                const std::int32_t x = left + static_cast<std::int32_t>(column);
                if (x < 0 || x >= width)
                    continue;
                std::uint32_t coverage = 0;
                if (glyph.pixelMode == FT_PIXEL_MODE_MONO)
                    coverage = (source[column / 8] & (0x80 >> (column % 8))) ? 255 : 0;
                else if (glyph.pixelMode == FT_PIXEL_MODE_GRAY)
                    coverage = source[column];
                if (coverage == 0)
                    continue;
                std::uint32_t& pixel = pixels[std::size_t(storedRow) * std::size_t(width) + std::size_t(x)];
                auto mix = [coverage](std::uint32_t under, std::uint32_t over)
                { return (over * coverage + under * (255 - coverage) + 127) / 255; };
                const std::uint32_t r = mix((pixel >> 16) & 0xFF, red);
                const std::uint32_t g = mix((pixel >> 8) & 0xFF, green);
                const std::uint32_t b = mix(pixel & 0xFF, blue);
                pixel = (r << 16) | (g << 8) | b;
            }
        }
    }

    StockBitmap stockBitmap_;
    StockFont stockFont_;
    TextBitmap* bitmap_;
    TextFont* font_;
    std::uint32_t color_ = 0;
};

} // namespace

std::unique_ptr<TextDeviceContext> CreateMemoryTextContext()
{
    return std::make_unique<MemoryTextContext>();
}

void TextBitmap::discardPixels()
{
    std::fill_n(pixels(), std::size_t(std::max(width(), 0)) * std::size_t(std::max(height(), 0)), 0u);
}

std::unique_ptr<TextBitmap> CreateTextBitmap(const BitmapInfoHeader& header, std::uint32_t usage)
{
    if (header.size != 40 || header.planes != 1 || header.bitCount != 32 || header.compression != kBiRgb ||
        usage != kDibRgbColors || header.width <= 0 || header.height == 0 || header.height == INT32_MIN)
        return nullptr;
    const std::int32_t rows = header.height < 0 ? -header.height : header.height;
    if (std::uint64_t(header.width) * std::uint64_t(rows) * 4 > (std::uint64_t{1} << 31))
        return nullptr;
    try
    {
        return std::make_unique<DibSection>(header.width, rows, header.height < 0);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

std::optional<FontFileChoice> FindFontFile(std::string_view face, std::int32_t weight)
{
    FontFile file;
    if (!FindFamilyFile(MappingFor(face).family, weight >= 600, file))
        return std::nullopt;
    return FontFileChoice{file.path, file.index};
}

void SetGlyphCacheLimit(std::size_t characters)
{
    glyphCacheLimit.store(std::max<std::size_t>(characters, 1), std::memory_order_relaxed);
}

std::size_t GlyphCacheLimit()
{
    return glyphCacheLimit.load(std::memory_order_relaxed);
}

std::size_t CachedGlyphCount(const TextFont& font)
{
    const auto* own = dynamic_cast<const FreeTypeFont*>(&font);
    return own != nullptr ? own->cachedGlyphs() : 0;
}

std::unique_ptr<TextFont> CreateTextFont(const FontDesc& desc)
{
    const FaceMapping& mapping = MappingFor(desc.face);
    FontFile file;
    if (!FindFamilyFile(mapping.family, desc.weight >= 600, file))
        return nullptr;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.path.c_str(), file.index, &face) != 0)
    {
        FT_Done_FreeType(library);
        return nullptr;
    }
    // A negative height is the character (em) height; a positive one the cell height
    // (ascent + descent), as the Windows font mapper reads them. 0 asks for the default size.
    FT_UInt pixels = 16;
    if (desc.height < 0)
        pixels = static_cast<FT_UInt>(-static_cast<std::int64_t>(desc.height));
    else if (desc.height > 0)
    {
        const double cell = double(face->ascender - face->descender);
        pixels = static_cast<FT_UInt>(std::max(1.0, std::round(desc.height * face->units_per_EM / cell)));
    }
    if (FT_Set_Pixel_Sizes(face, 0, pixels) != 0)
    {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return nullptr;
    }
    return std::make_unique<FreeTypeFont>(library, face, desc, file.path, mapping.windowsFace);
}

} // namespace platform
