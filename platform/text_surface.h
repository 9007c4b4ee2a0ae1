#pragma once
// Text drawn by the CPU into a bitmap that the renderer then uploads: a memory device context
// (CreateCompatibleDC), a 32-bit device-independent bitmap section with a pixel pointer
// (CreateDIBSection), fonts made by face, height, weight and quality (CreateFontW), objects
// selected into the context (SelectObject, which hands back the previous object) and deleted
// (DeleteObject, DeleteDC). FreeType draws the glyphs. The Windows faces do not exist here:
// each face the game names is served by an installed family found through fontconfig (Liberation
// Sans for "Arial", Noto CJK for the East Asian faces; platform/README.md has the table), and a
// face without one is substituted by "Arial", as the Windows font mapper substitutes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform
{

inline constexpr std::uint32_t kBiRgb = 0;        // uncompressed
inline constexpr std::uint32_t kDibRgbColors = 0; // colour table of RGB values
inline constexpr std::uint32_t kDefaultCharset = 1;
inline constexpr std::uint32_t kDefaultQuality = 0;
inline constexpr std::uint32_t kNonAntialiasedQuality = 3;
inline constexpr std::uint32_t kAntialiasedQuality = 4;
inline constexpr std::uint16_t kMissingGlyph = 0xFFFF; // GGI_MARK_NONEXISTING_GLYPHS

// BITMAPINFOHEADER: a negative height makes the rows top-down.
struct BitmapInfoHeader
{
    std::uint32_t size = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 32;
    std::uint32_t compression = kBiRgb;
};

struct FontDesc
{
    std::string face;
    std::int32_t height = 0; // negative: character height in pixels; positive: cell height
    std::int32_t weight = 400;
    std::uint32_t charset = kDefaultCharset;
    std::uint32_t quality = kDefaultQuality;
};

// A font or a bitmap: what a device context can hold selected.
class TextObject
{
  public:
    virtual ~TextObject() = default;
    virtual bool isFont() const = 0;
};

class TextFont : public TextObject
{
  public:
    bool isFont() const override { return true; }
    virtual const FontDesc& desc() const = 0;
    // The file the face was mapped to.
    virtual const std::string& fontFile() const = 0;
};

// A 32-bit bitmap section: pixels are 0x00RRGGBB words, stride width * 4.
class TextBitmap : public TextObject
{
  public:
    bool isFont() const override { return false; }
    virtual std::int32_t width() const = 0;
    virtual std::int32_t height() const = 0; // rows
    virtual bool topDown() const = 0;
    virtual std::uint32_t* pixels() = 0;
    // Lets the system take back the memory of the pixels until they are next written: they read
    // as zero afterwards, as a new section's do, and pixels() stays valid.
    virtual void discardPixels();
};

// TEXTMETRICW, the part that is read: cell height = ascent + descent; the internal leading is
// the cell height minus the character (em) height.
struct TextMetrics
{
    std::int32_t height = 0;
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    std::int32_t internalLeading = 0;
};

// GLYPHMETRICS of GetGlyphOutlineW (GGO_GLYPH_INDEX | GGO_BITMAP): the black box, its top-left
// corner relative to the pen on the baseline (y up), and the pen advance.
struct GlyphMetrics
{
    std::uint32_t blackBoxX = 0;
    std::uint32_t blackBoxY = 0;
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    std::int32_t cellIncX = 0;
};

struct TextExtent
{
    std::int32_t cx = 0;
    std::int32_t cy = 0;
};

// A memory device context. It starts with its own stock bitmap (1 x 1) and stock font
// selected, as a new context does.
class TextDeviceContext
{
  public:
    virtual ~TextDeviceContext() = default;
    // Selects the font or bitmap and returns what was selected before in its place, or null
    // when the selection fails. The context never owns
    // what is selected into it: the caller keeps the objects alive while selected.
    virtual TextObject* select(TextObject& object) = 0;
    virtual TextBitmap* selectedBitmap() = 0;
    virtual TextFont* selectedFont() = 0;
    // SetTextColor: 0x00BBGGRR.
    virtual void setTextColor(std::uint32_t colorRef) = 0;
    // TextOutW with a transparent background: the cell's top-left corner at (x, y).
    virtual void textOut(std::int32_t x, std::int32_t y, std::u16string_view text) = 0;
    // GetTextFaceW: the face the selected font really uses, which differs from the face asked
    // for when the font was substituted. A context that draws no fonts names none and has no
    // glyphs, which is what these defaults answer.
    virtual std::u16string textFace() { return {}; }
    // GetGlyphIndicesW for one UTF-16 unit with GGI_MARK_NONEXISTING_GLYPHS: kMissingGlyph when
    // the selected font has no glyph for it (a lone surrogate unit never has one).
    // Without the marking flag a missing glyph answers 0, the font's default glyph.
    virtual std::uint16_t glyphIndex(char16_t /*unit*/, bool markMissing = true)
    {
        return markMissing ? kMissingGlyph : 0;
    }
    // GetTextMetricsW of the selected font; false when it has none.
    virtual bool textMetrics(TextMetrics& /*out*/) { return false; }
    // GetGlyphOutlineW for a glyph index of the selected font; false when it cannot.
    virtual bool glyphMetrics(std::uint16_t /*glyphIndex*/, GlyphMetrics& /*out*/) { return false; }
    // GetTextExtentPoint32W.
    virtual TextExtent textExtent(std::u16string_view text) = 0;
    // SetTextCharacterExtra: pixels added after every character by textOut and textExtent;
    // returns the previous value.
    virtual std::int32_t setTextCharacterExtra(std::int32_t extra)
    {
        const std::int32_t previous = characterExtra_;
        characterExtra_ = extra;
        return previous;
    }

  protected:
    std::int32_t characterExtra_ = 0;
};

// CreateCompatibleDC(nullptr); null when the context cannot be made.
std::unique_ptr<TextDeviceContext> CreateMemoryTextContext();

// CreateDIBSection with DIB_RGB_COLORS; null for a header it cannot honour (not 32 bits,
// not uncompressed, not one plane, a zero or negative width or a zero height, or no memory).
std::unique_ptr<TextBitmap> CreateTextBitmap(const BitmapInfoHeader& header, std::uint32_t usage);

// The installed font file that serves the face at the weight (bold from 600), as CreateTextFont
// chooses it: the face's stand-in family through fontconfig, "Arial"'s for a face without one.
struct FontFileChoice
{
    std::string path;
    int index = 0; // the face inside a collection
};
std::optional<FontFileChoice> FindFontFile(std::string_view face, std::int32_t weight);

// CreateFontW; null when no installed font file can serve the face.
std::unique_ptr<TextFont> CreateTextFont(const FontDesc& desc);

// Each font keeps the advances and rendered glyphs of at most this many characters (each kind
// on its own); a character asked for with its cache full first gives up the least recently
// asked for ones. The process-wide setting (at least 1) applies from the next character a
// font caches.
inline constexpr std::size_t kDefaultGlyphCacheLimit = 8192;
void SetGlyphCacheLimit(std::size_t characters);
std::size_t GlyphCacheLimit();
// The characters the font's larger cache holds (0 for a font not made by CreateTextFont).
std::size_t CachedGlyphCount(const TextFont& font);

} // namespace platform
