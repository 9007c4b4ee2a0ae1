#pragma once
// One shape of the interface shader ("quillmere-ui"): a rectangle drawn as a cut box, ellipse,
// diamond, fading rule, progress bar or bloom, with a vertical or horizontal two-colour fill,
// an outline, a soft glow and their parameters. Every filled shape of every modern window is
// one UiQuad, one instance of an interface draw (consecutive shapes share a draw where the
// toolkit gathers them). Also the interface palette:
// colours are RGBA floats 0..1 inside the toolkit and named as ARGB (0xAARRGGBB) outside.

#include <array>
#include <cstdint>

namespace native
{

using UiColour = std::array<float, 4>; // red, green, blue, alpha, each 0..1

enum class UiQuadKind : std::uint8_t
{
    CutBox = 0,
    Ellipse = 1,
    Diamond = 2,
    Rule = 3,
    Progress = 4,
    Bloom = 5,
    Text = 6, // a rectangle of the interface text atlas, tinted (see UiTextConstants)
};

struct UiQuad
{
    float x = 0, y = 0;          // top-left corner in viewport pixels
    float width = 0, height = 0; // a shape with width or height <= 0 is not drawn
    UiQuadKind kind = UiQuadKind::CutBox;
    std::array<float, 4> cuts{}; // 45-degree cuts: top-left, top-right, bottom-right, bottom-left
    UiColour fillTop{};          // or the left edge with a horizontal gradient
    UiColour fillBottom{};
    UiColour strokeColor{};      // alpha 0: no outline
    UiColour glowColor{};        // alpha 0: no glow
    float strokeWidth = 1;
    float glowRadius = 0;        // the sigma of a Gaussian, pixels
    float hairlineAlpha = 0;     // inner hairline 3.5 px inside the edge (CutBox only)
    float progress = 1;          // Progress: the filled fraction
    float pulseDepth = 0;        // depth of the 0.35 Hz pulse of glows and blooms
    float grain = 0;             // per-pixel noise added to the fill
    float ruleFade = 0;          // Rule: fraction of the width over which each end fades
    bool horizontalGradient = false;
};

inline constexpr std::size_t kUiConstantCount = 52;
using UiConstants = std::array<float, kUiConstantCount>;

// The margin a quad is grown by on every side: 1 + ceil(3 x glow radius) with a glow, else 1.
float UiQuadMargin(const UiQuad& quad);
// The constant block Ui of one shape drawn in a viewport of the size, at the shader clock's
// seconds (already wrapped) and the interface opacity.
UiConstants UiQuadConstants(const UiQuad& quad, std::uint32_t viewportWidth, std::uint32_t viewportHeight,
                            float seconds, float opacity);

// The block of a text: the atlas rectangle (left, top, width, height in texels) of an atlas of
// atlasWidth x atlasHeight texels (powers of two) drawn at (x, y) as width x height pixels and
// multiplied by the colour, as a textured quad of the overlay pipeline draws a texture.
UiConstants UiTextConstants(float x, float y, float width, float height, const std::array<float, 4>& atlasRect,
                            std::uint32_t atlasWidth, std::uint32_t atlasHeight, const UiColour& colour,
                            std::uint32_t viewportWidth, std::uint32_t viewportHeight);

// 0xAARRGGBB as RGBA floats.
constexpr UiColour ArgbColour(std::uint32_t argb)
{
    return {static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
}
// The colour with its RGB kept and the alpha given.
constexpr UiColour WithAlphaOf(const UiColour& colour, float alpha)
{
    return {colour[0], colour[1], colour[2], alpha};
}
// a at 0, b at 1, each channel mixed linearly.
UiColour MixColour(const UiColour& a, const UiColour& b, float t);

// The palette of the modern interface.
namespace palette
{
inline constexpr UiColour Transparent = ArgbColour(0x00000000);
inline constexpr UiColour Abyss = ArgbColour(0xFF050304);
inline constexpr UiColour InkDeep = ArgbColour(0xFF070405);
inline constexpr UiColour InkDark = ArgbColour(0xFF120A0C);
inline constexpr UiColour Ink = ArgbColour(0xFF1D0F13);
inline constexpr UiColour InkRaised = ArgbColour(0xFF28141A);
inline constexpr UiColour Garnet = ArgbColour(0xFF7A0816);
inline constexpr UiColour Wine = ArgbColour(0xFFB3112A);
inline constexpr UiColour Crimson = ArgbColour(0xFFE01B35);
inline constexpr UiColour Ember = ArgbColour(0xFFFF3B52);
inline constexpr UiColour Coral = ArgbColour(0xFFFF5A6E);
inline constexpr UiColour Blush = ArgbColour(0xFFFF8A96);
inline constexpr UiColour Gold = ArgbColour(0xFFE6C88A);
inline constexpr UiColour Bronze = ArgbColour(0xFF9A6A24);
inline constexpr UiColour Jade = ArgbColour(0xFF5FF2A6);
inline constexpr UiColour Amber = ArgbColour(0xFFFFC35A);
inline constexpr UiColour Ivory = ArgbColour(0xFFF4EEEC);
inline constexpr UiColour Bone = ArgbColour(0xFFD9CECC);
inline constexpr UiColour Ash = ArgbColour(0xFFA3918F);
inline constexpr UiColour Smoke = ArgbColour(0xFF6E5F60);
inline constexpr UiColour Rose = ArgbColour(0xFFE68C96);
inline constexpr UiColour RoseFaint = ArgbColour(0x21E68C96);
inline constexpr UiColour RoseLine = ArgbColour(0x47E68C96);
} // namespace palette

} // namespace native
