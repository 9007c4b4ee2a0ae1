#pragma once
// The text font of the original-layout interface: "arial" at a small pixel height, backed by
// "Gulim" for Hangul and by the glyph fallback chain for every other script. It measures
// single-line texts, rasterises single characters into coverage glyphs, and renders whole texts
// with a one-pixel black outline and a white face, the form the renderer turns into textures.

#include "client/ui/modern/glyph_fallback_chain.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace platform
{
class TextBitmap;
class TextDeviceContext;
class TextFont;
class TextObject;
} // namespace platform

namespace native
{

struct ActorNameGlyph
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t left = 0; // coverage box offset from the pen
    std::int32_t top = 0;  // coverage box offset from the top of the line
    std::int32_t advance = 0;
    std::vector<std::uint8_t> coverage; // width x height, rows from the top, 255 = full
};

struct OutlinedTextImage
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t measuredWidth = 0;
    std::vector<std::uint8_t> pixels; // R8G8B8A8, rows from the top
};

inline constexpr std::size_t kActorNameMaxUnits = 1024;

class ActorNameFont
{
  public:
    // Throws "Cannot initialize the original actor-name font" when it cannot set itself up.
    explicit ActorNameFont(std::int32_t pixelHeight);
    ~ActorNameFont();
    ActorNameFont(const ActorNameFont&) = delete;
    ActorNameFont& operator=(const ActorNameFont&) = delete;

    // Single-line sizes in pixels; 0 for an empty text.
    std::int32_t measureWidth(std::u16string_view text);
    std::int32_t measureHeight(std::u16string_view text);
    ActorNameGlyph rasterizeGlyph(char16_t unit);
    // 1 to 1024 code units.
    OutlinedTextImage renderOutlinedText(std::u16string_view text);

  private:
    void release();

    std::unique_ptr<platform::TextDeviceContext> context_;
    std::unique_ptr<platform::TextFont> primary_;
    std::unique_ptr<platform::TextFont> hangul_;
    std::unique_ptr<platform::TextBitmap> selectionBitmap_;
    platform::TextObject* previousFont_ = nullptr;
    platform::TextObject* previousBitmap_ = nullptr;
    std::int32_t ascent_ = 0;
    std::unique_ptr<GlyphFallbackChain> chain_;
};

} // namespace native
