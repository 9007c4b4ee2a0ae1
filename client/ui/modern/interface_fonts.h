#pragma once
// The modern interface's 17 fonts: four families the program carries, each with a system face
// to fall back on, at fixed pixel sizes with letter spacing and optional capitals, scaled by one
// interface scale. Measures texts (with a width cache per font) and renders them into white
// images with an alpha channel; characters a font lacks come from the glyph fallback chain a
// word at a time, so that one word is not split across two faces when one face can draw it.

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform
{
class TextDeviceContext;
class TextFont;
} // namespace platform

namespace native
{

class GlyphFallbackChain;

inline constexpr std::size_t kInterfaceFontCount = 17;
inline constexpr std::size_t kInterfaceWidthCacheLimit = 4096;
inline constexpr std::size_t kInterfaceTextMaxUnits = 256;

struct InterfaceFontEntry
{
    std::u16string_view face;
    std::u16string_view fallbackFace;
    std::int32_t size = 0;          // pixels at scale 1
    std::int32_t letterSpacing = 0; // pixels at scale 1
    bool upperCase = false;
};

const std::array<InterfaceFontEntry, kInterfaceFontCount>& InterfaceFontTable();

// Registers the program's four interface fonts once per process; whether all four were added.
// This build carries no font resources, so the sets use their fallback faces.
bool RegisterEmbeddedInterfaceFonts();

struct GlyphRun
{
    platform::TextFont* font = nullptr;
    std::size_t start = 0;
    std::size_t count = 0;
};

struct InterfaceTextImage
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t textWidth = 0; // without the trailing letter spacing, at least 1
    std::int32_t baseline = 0;
    std::vector<std::uint8_t> pixels; // R8G8B8A8, white with alpha
};

class InterfaceFontSet
{
  public:
    // Throws "Cannot create the Quillmere interface font context" or "Cannot create a
    // Quillmere interface font". embeddedRegistered: the registration's result (tests choose).
    explicit InterfaceFontSet(float scale);
    InterfaceFontSet(float scale, bool embeddedRegistered);
    ~InterfaceFontSet();
    InterfaceFontSet(const InterfaceFontSet&) = delete;
    InterfaceFontSet& operator=(const InterfaceFontSet&) = delete;

    std::int32_t measureWidth(std::size_t font, std::u16string_view text);
    // Up to 256 units; an empty or longer text renders nothing (the all-zero image).
    InterfaceTextImage renderText(std::size_t font, std::u16string_view text);
    // The text (already in capitals where the entry asks) split into runs of one font each.
    std::vector<GlyphRun> layoutGlyphs(std::size_t font, std::u16string_view text);

    float scale() const { return scale_; }
    std::int32_t pixelSize(std::size_t font) const;
    std::int32_t spacing(std::size_t font) const;
    platform::TextFont& font(std::size_t index) { return *fonts_[index]; }
    GlyphFallbackChain& chain(std::size_t index) { return *chains_[index]; }
    std::size_t cachedWidths(std::size_t font) const { return widthCaches_[font].size(); }

  private:
    std::u16string prepared(std::size_t font, std::u16string_view text) const;

    float scale_;
    bool embeddedRegistered_;
    std::unique_ptr<platform::TextDeviceContext> context_;
    std::array<std::unique_ptr<platform::TextFont>, kInterfaceFontCount> fonts_;
    std::array<std::unique_ptr<GlyphFallbackChain>, kInterfaceFontCount> chains_;
    // Looked up by the text itself: a measure already made builds no key string.
    struct TextHash
    {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>{}(text); }
    };
    std::array<std::unordered_map<std::u16string, std::int32_t, TextHash, std::equal_to<>>, kInterfaceFontCount>
        widthCaches_;
};

} // namespace native
