#pragma once
// Which installed font of a fixed list has a glyph for a character the primary font lacks
// (Hangul, Chinese, Japanese, Thai, Indic, African and historic scripts, symbols, emoji).
// Fonts are made only when a character first needs them, a face the system substitutes is
// dropped for good, and every answer is remembered: making fonts and asking for glyphs is slow.

#include "platform/text_surface.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace native
{

class GlyphFallbackChain
{
  public:
    using FontFactory = std::function<std::unique_ptr<platform::TextFont>(const platform::FontDesc&)>;

    struct FaceEntry
    {
        std::u16string face;
        std::unique_ptr<platform::TextFont> font; // empty until made; stays empty when unusable
        bool tried = false;
    };

    // Builds the face list (the preferred face, when given, then the fixed faces); makes no font.
    GlyphFallbackChain(std::int32_t height, std::int32_t weight, std::uint32_t quality,
                       std::u16string_view preferredFace = {}, FontFactory factory = {});
    GlyphFallbackChain(const GlyphFallbackChain&) = delete;
    GlyphFallbackChain& operator=(const GlyphFallbackChain&) = delete;

    // A font with a glyph for the unit, or null when no face has one. The fonts stay owned by
    // the chain; the context's selected font is the same after the call as before it. A
    // surrogate unit is looked up by itself.
    platform::TextFont* fontForCharacter(platform::TextDeviceContext& context, char16_t unit);

    const std::vector<FaceEntry>& faces() const { return faces_; }

  private:
    bool makeFont(platform::TextDeviceContext& context, FaceEntry& entry);

    std::int32_t height_;
    std::int32_t weight_;
    std::uint32_t quality_;
    FontFactory factory_;
    std::vector<FaceEntry> faces_;
    std::unordered_map<char16_t, platform::TextFont*> cache_;
};

// The fixed faces, in the order they are tried.
const std::vector<std::u16string>& GlyphFallbackFaces();

} // namespace native
