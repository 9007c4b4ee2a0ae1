#pragma once
// The one-line text images of nameplates in the Modern and High readability styles: the text
// laid out with its letter spacing and drawn into a coverage plane, then a dark outline, a soft
// glow and a drop shadow around it. The image is white where it is text, its alpha says how
// opaque a pixel is, and the renderer tints it with the line's colour. Also the cell size the
// settings, screen and display DPI give, and the helpers of the options window.

#include "client/settings/d3d12_settings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{
class TextBitmap;
class TextDeviceContext;
class TextFont;
} // namespace platform

namespace native
{

class GlyphFallbackChain;

enum class NameplateStyleKind : std::uint8_t
{
    Original = 0,
    Modern = 1,
    HighReadability = 2,
};

// Lengths "x cell" are fractions of the cell size, "x font" of the font size.
struct NameplateStyle
{
    std::u16string_view face;
    std::int32_t weight = 400;
    float sizeFactor = 1.0f;
    float letterSpacing = 0.0f; // x font, after every character
    float outlineRadius = 0.0f; // x cell
    float outlineOpacity = 0.0f;
    float glowRadius = 0.0f; // x cell, the Gaussian's standard deviation
    float glowOpacity = 0.0f;
    float shadowOffset = 0.0f; // x cell, right and down
    float shadowBlur = 0.0f;   // x cell
    float shadowOpacity = 0.0f;
};

NameplateStyle NameplateStyleParameters(bool emphasised);

// One text format for one cell size. Throws "Nameplate cell size is out of range" (cell outside
// 11..96), "Cannot create the DirectWrite factory for nameplates" (no drawing context) or
// "Cannot create the nameplate text format" (no font for the face).
class NameplateTextFormat
{
  public:
    NameplateTextFormat(std::int32_t cell, const NameplateStyle& style);
    ~NameplateTextFormat();
    NameplateTextFormat(const NameplateTextFormat&) = delete;
    NameplateTextFormat& operator=(const NameplateTextFormat&) = delete;

    static std::unique_ptr<NameplateTextFormat> highReadability(std::int32_t cell, bool emphasised);

    std::int32_t cell() const { return cell_; }
    bool emphasised() const { return emphasised_; }
    const NameplateStyle& style() const { return style_; }
    float fontSize() const { return fontSize_; }
    // The font file that draws the character: the face's own, or a fallback face's for a
    // character the face lacks.
    std::string fontFileFor(char16_t unit);

  private:
    friend struct NameplateLayout;
    std::int32_t cell_;
    bool emphasised_;
    NameplateStyle style_;
    float fontSize_;
    std::unique_ptr<platform::TextDeviceContext> context_;
    std::unique_ptr<platform::TextFont> font_;
    std::unique_ptr<GlyphFallbackChain> chain_;
};

struct NameplateRaster
{
    std::int32_t width = 0;  // margin included on all four sides
    std::int32_t height = 0;
    std::int32_t textWidth = 0; // at least 1
    std::int32_t margin = 0;
    std::int32_t textHeight = 0;
    std::vector<std::uint8_t> pixels; // R8G8B8A8 rows from the top, R = G = B
};

// 1 to 1024 UTF-16 units. Without effects the bare text with a margin of 2. Throws
// "Nameplate text is empty or exceeds its bounded source field", "Nameplate exceeds the
// texture size bound" or "Cannot rasterize nameplate glyphs".
NameplateRaster RasterizeNameplate(NameplateTextFormat& format, std::u16string_view text, bool effects = true);

// Separable Gaussian blur; taps outside the plane contribute nothing. sigma <= 0 copies.
std::vector<float> GaussianBlurPlane(const std::vector<float>& plane, std::int32_t width, std::int32_t height,
                                     float sigma);

// 13 for the Original style; otherwise (a DPI of 0 counts as 96) 13 x scale / 100 x the larger of the screen height / 768
// and the DPI / 96 (limited to 1..6), rounded, limited to 11..96.
std::uint32_t NameplateCellSize(const NameplateSettings& settings, std::uint32_t screenHeight, std::uint32_t dpi);

std::u16string_view NameplateStyleName(std::uint8_t style);
std::u16string FormatPercent(std::int32_t value);

} // namespace native
