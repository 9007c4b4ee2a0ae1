/*
 * Turns one line of text into a small RGBA picture: white glyphs over a black backing made of an
 * outline, a glow and a shadow. RasterizeNameplate lays the line out with NameplateLayout, sizes
 * the image from the measured text and the reach of the effects, draws the glyph coverage and
 * derives the effect planes from it. The format owns one text context that layout, drawing and the
 * font lookup share, so each of them selects the font it needs and leaves the main font selected.
 * NameplateCellSize gives the cell size that a format is built from, and every length in the style
 * scales with it.
 */
#include "client/ui/nameplate_text.h"

#include "client/ui/modern/glyph_fallback_chain.h"
#include "platform/codepage.h"
#include "platform/text_surface.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace native
{

namespace
{

constexpr std::size_t kMaxUnits = 1024;
// Both bounds apply to the finished image, margins included, not to the bare text.
constexpr std::int32_t kMaxImageWidth = 16384;
constexpr std::int32_t kMaxImageHeight = 512;

float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// Clamping first keeps the cast from wrapping; the value is rounded, so 0.5 gives 128.
std::uint8_t Byte(float v)
{
    return static_cast<std::uint8_t>(std::lround(255.0f * Clamp01(v)));
}

// One character of the line: its UTF-16 units and the font that draws it.
struct Cluster
{
    // A view into the caller's text, which must outlive the layout.
    std::u16string_view units;
    // Not owned: it points to the format's main font or to one from its fallback chain.
    platform::TextFont* font = nullptr;
    float x = 0.0f; // pen position
};

} // namespace

// The line laid out character by character: the advance of each with the letter spacing added
// after it, in the format's font or, for a character it lacks, in the fallback chain's.
struct NameplateLayout
{
    // Measures the line without drawing it. The width includes the spacing after the last
    // character, and the height is that of the tallest font used.
    static std::vector<Cluster> lay(NameplateTextFormat& format, std::u16string_view text, float& width,
                                    std::int32_t& height)
    {
        platform::TextDeviceContext& context = *format.context_;
        const float spacing = format.style_.letterSpacing > 0.0f ? format.fontSize_ * format.style_.letterSpacing
                                                                 : 0.0f;
        std::vector<Cluster> clusters;
        float pen = 0.0f;
        height = 0;
        for (std::size_t i = 0; i < text.size();)
        {
            // A surrogate pair stays in one cluster, so both halves share a font and no letter
            // spacing falls between them.
            std::size_t n = 1;
            if (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                text[i + 1] < 0xE000)
                n = 2;
            Cluster c{text.substr(i, n), format.font_.get(), pen};
            context.select(*format.font_);
            if (context.glyphIndex(text[i]) == platform::kMissingGlyph)
                if (platform::TextFont* fallback = format.chain_->fontForCharacter(context, text[i]))
                    c.font = fallback;
            // The extent must be measured in the font that will draw the cluster, or the pen
            // positions would not fit a fallback glyph.
            context.select(*c.font);
            const platform::TextExtent extent = context.textExtent(c.units);
            height = std::max(height, extent.cy);
            // The pen stays fractional and is rounded only when drawing. At font size 11.44 and
            // spacing 0.02 each gap adds about 0.23 pixels, which rounding at every step would
            // lose.
            pen += static_cast<float>(extent.cx) + spacing;
            clusters.push_back(c);
            i += n;
        }
        context.select(*format.font_);
        width = pen;
        return clusters;
    }

    // Fills coverage with the glyphs' opacity from 0 to 1. The vector must hold exactly width
    // times height values, as its size drives the read of the bitmap.
    static bool draw(NameplateTextFormat& format, const std::vector<Cluster>& clusters, std::int32_t margin,
                     std::vector<float>& coverage, std::int32_t width, std::int32_t height)
    {
        platform::TextDeviceContext& context = *format.context_;
        // The negative height asks for rows from the top down, the order in which coverage is
        // indexed.
        std::unique_ptr<platform::TextBitmap> bitmap = platform::CreateTextBitmap(
            {40, width, -height, 1, 32, platform::kBiRgb}, platform::kDibRgbColors);
        if (!bitmap)
            return false;
        platform::TextObject* previousBitmap = context.select(*bitmap);
        // White text makes a channel's brightness the glyph's coverage.
        context.setTextColor(0x00FFFFFF);
        for (const Cluster& c : clusters)
        {
            context.select(*c.font);
            context.textOut(margin + static_cast<std::int32_t>(std::lround(c.x)), margin, c.units);
        }
        context.select(*format.font_);
        const std::uint32_t* pixels = bitmap->pixels();
        for (std::size_t p = 0; p < coverage.size(); ++p)
        {
            const std::uint32_t v = pixels[p];
            const std::uint32_t m = std::max({v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF});
            coverage[p] = static_cast<float>(m) / 255.0f;
        }
        // The context outlives this bitmap, so the earlier one goes back in before the local one
        // is destroyed.
        if (previousBitmap != nullptr)
            context.select(*previousBitmap);
        return true;
    }
};

// Radii and offsets are fractions of the cell size, letter spacing a fraction of the font size.
// The zero shadow opacity makes RasterizeNameplate skip the shadow. Emphasis raises the glow
// opacity from 0.85 to 0.95, the outline radius from 0.04 to 0.05 and its opacity from 0.35 to
// 0.7.
NameplateStyle NameplateStyleParameters(bool emphasised)
{
    NameplateStyle s;
    s.face = u"Segoe UI Variable Display";
    s.weight = 700;
    s.sizeFactor = 0.88f;
    s.letterSpacing = 0.02f;
    s.outlineRadius = 0.04f;
    s.outlineOpacity = 0.35f;
    s.glowRadius = 0.16f;
    s.glowOpacity = 0.85f;
    s.shadowOffset = 0.0625f;
    s.shadowBlur = 0.0f;
    s.shadowOpacity = 0.0f;
    if (emphasised)
    {
        s.weight = 700;
        s.glowOpacity = std::min(s.glowOpacity + 0.1f, 1.0f);
        s.outlineRadius = std::max(s.outlineRadius, 0.05f);
        s.outlineOpacity = std::max(s.outlineOpacity, 0.7f);
    }
    return s;
}

NameplateTextFormat::NameplateTextFormat(std::int32_t cell, const NameplateStyle& style)
    : cell_(cell), emphasised_(style.weight >= 700), style_(style),
      fontSize_(std::max(static_cast<float>(cell) * style.sizeFactor, 9.0f))
{
    // NameplateCellSize clamps to this same range, so its results are accepted here.
    if (cell < 11 || cell > 96)
        throw std::runtime_error("Nameplate cell size is out of range");
    context_ = platform::CreateMemoryTextContext();
    if (!context_)
        throw std::runtime_error("Cannot create the DirectWrite factory for nameplates");
    // Negative, as GDI font heights are when they mean the em height. Cell 13 with factor 0.88
    // gives 11.44, so -11; the fallback chain gets the same value to match the main font's size.
    const std::int32_t em = -std::max(1, static_cast<std::int32_t>(std::lround(fontSize_)));
    font_ = platform::CreateTextFont({platform::Utf16ToUtf8(style.face), em, style.weight,
                                      platform::kDefaultCharset, platform::kAntialiasedQuality});
    if (!font_ || context_->select(*font_) == nullptr)
        throw std::runtime_error("Cannot create the nameplate text format");
    chain_ = std::make_unique<GlyphFallbackChain>(em, style.weight, platform::kAntialiasedQuality);
}

NameplateTextFormat::~NameplateTextFormat() = default;

std::string NameplateTextFormat::fontFileFor(char16_t unit)
{
    context_->select(*font_);
    if (context_->glyphIndex(unit) == platform::kMissingGlyph)
        if (platform::TextFont* fallback = chain_->fontForCharacter(*context_, unit))
            return fallback->fontFile();
    return font_->fontFile();
}

std::unique_ptr<NameplateTextFormat> NameplateTextFormat::highReadability(std::int32_t cell, bool emphasised)
{
    auto format = std::make_unique<NameplateTextFormat>(cell, NameplateStyleParameters(emphasised));
    // The constructor derives the flag from a weight of 700 or more, which both styles have, so
    // the caller's choice is set afterwards.
    format->emphasised_ = emphasised;
    return format;
}

// Blurs in two passes, along rows and then along columns, which equals the full two-dimensional
// kernel at far less cost. Samples beyond the border count as zero, so values near an edge fade. A
// sigma of zero or less returns the plane unchanged.
std::vector<float> GaussianBlurPlane(const std::vector<float>& plane, std::int32_t width, std::int32_t height,
                                     float sigma)
{
    if (sigma <= 0.0f)
        return plane;
    // Three sigmas hold nearly all of the weight: sigma 2.08 gives radius 7, so 15 taps.
    const std::int32_t r = static_cast<std::int32_t>(std::ceil(3.0f * sigma));
    std::vector<float> kernel(static_cast<std::size_t>(2 * r + 1));
    float sum = 0.0f;
    for (std::int32_t i = -r; i <= r; ++i)
        sum += kernel[static_cast<std::size_t>(i + r)] =
            std::exp(-static_cast<float>(i * i) / (2.0f * sigma * sigma));
    // With weights that sum to 1, an even area away from the border keeps its value.
    for (float& k : kernel)
        k /= sum;
    std::vector<float> across(plane.size(), 0.0f), out(plane.size(), 0.0f);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
        {
            float v = 0.0f;
            for (std::int32_t i = -r; i <= r; ++i)
                if (x + i >= 0 && x + i < width)
                    v += plane[std::size_t(y) * width + (x + i)] * kernel[std::size_t(i + r)];
            across[std::size_t(y) * width + x] = v;
        }
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
        {
            float v = 0.0f;
            for (std::int32_t i = -r; i <= r; ++i)
                if (y + i >= 0 && y + i < height)
                    v += across[std::size_t(y + i) * width + x] * kernel[std::size_t(i + r)];
            out[std::size_t(y) * width + x] = v;
        }
    return out;
}

// Throws on empty or too long text, on an image over the size bounds and when the glyphs cannot be
// drawn. Without effects the backing is zero, leaving white text whose alpha is its coverage.
NameplateRaster RasterizeNameplate(NameplateTextFormat& format, std::u16string_view text, bool effects)
{
    if (text.empty() || text.size() > kMaxUnits)
        throw std::runtime_error("Nameplate text is empty or exceeds its bounded source field");
    float advance = 0.0f;
    std::int32_t lineHeight = 0;
    const std::vector<Cluster> clusters = NameplateLayout::lay(format, text, advance, lineHeight);

    NameplateRaster out;
    out.textWidth = std::max(static_cast<std::int32_t>(std::ceil(advance)), 1);
    out.textHeight = lineHeight;

    const NameplateStyle& st = format.style();
    const float c = static_cast<float>(format.cell());
    float outline = 0.0f, glow = 0.0f, shadowSigma = 0.0f;
    std::int32_t shadowShift = 0;
    if (effects)
    {
        outline = c * st.outlineRadius;
        glow = c * st.glowRadius;
        shadowSigma = c * st.shadowBlur;
        // At least one pixel whenever the shadow has any opacity, so a shift above zero also
        // serves as the sign that there is a shadow.
        shadowShift = st.shadowOpacity > 0.0f
                          ? std::max(static_cast<std::int32_t>(std::lround(c * st.shadowOffset)), 1)
                          : 0;
    }
    // The widest effect sets the margin, so that no blur is cut off at the border. Cell 13 with
    // glow 0.16 has sigma 2.08 and reach 6.24, hence 7 plus 1, a margin of 8.
    out.margin = static_cast<std::int32_t>(std::ceil(std::max(
                     {outline + 0.5f, glow * 3.0f, shadowSigma * 3.0f + static_cast<float>(shadowShift)}))) +
                 1;
    out.width = out.textWidth + 2 * out.margin;
    out.height = out.textHeight + 2 * out.margin;
    if (out.width > kMaxImageWidth || out.height > kMaxImageHeight)
        throw std::runtime_error("Nameplate exceeds the texture size bound");

    const std::int32_t w = out.width, h = out.height;
    const std::size_t n = std::size_t(w) * std::size_t(h);
    std::vector<float> coverage(n, 0.0f);
    if (!NameplateLayout::draw(format, clusters, out.margin, coverage, w, h))
        throw std::runtime_error("Cannot rasterize nameplate glyphs");

    std::vector<float> outlinePlane(n, 0.0f);
    if (outline > 0.0f)
    {
        struct Tap
        {
            std::int32_t dx, dy;
            float w;
        };
        std::vector<Tap> disc;
        const std::int32_t r = static_cast<std::int32_t>(std::ceil(outline + 0.5f));
        for (std::int32_t dy = -r; dy <= r; ++dy)
            for (std::int32_t dx = -r; dx <= r; ++dx)
            {
                // The disc has an edge one pixel soft. With outline 1.5 a direct neighbour weighs
                // 1, a diagonal one about 0.59, and one two pixels away drops out.
                const float tw = std::clamp(outline + 0.5f - std::sqrt(float(dx * dx + dy * dy)), 0.0f, 1.0f);
                if (tw > 0.0f)
                    disc.push_back({dx, dy, tw});
            }
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x)
            {
                const float a = coverage[std::size_t(y) * w + x];
                if (a <= 0.0f)
                    continue;
                for (const Tap& t : disc)
                {
                    const std::int32_t tx = x + t.dx, ty = y + t.dy;
                    if (tx < 0 || ty < 0 || tx >= w || ty >= h)
                        continue;
                    float& o = outlinePlane[std::size_t(ty) * w + tx];
                    // The strongest tap wins; adding them up would push overlapping strokes past
                    // full opacity.
                    o = std::max(o, a * t.w);
                }
            }
    }
    std::vector<float> glowPlane;
    if (glow > 0.0f)
        glowPlane = GaussianBlurPlane(coverage, w, h, glow);
    std::vector<float> shadowPlane;
    if (shadowShift > 0)
    {
        std::vector<float> base(n);
        for (std::size_t p = 0; p < n; ++p)
            base[p] = std::max(coverage[p], outlinePlane[p]);
        // The outline is part of the shape that casts the shadow.
        shadowPlane = GaussianBlurPlane(base, w, h, shadowSigma);
    }

    out.pixels.resize(n * 4);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
        {
            const std::size_t p = std::size_t(y) * w + x;
            float b = outlinePlane[p] * st.outlineOpacity;
            // The gain makes up for what the blur thins out: a blurred 0.3 becomes 0.66, and with
            // opacity 0.85 about 0.56.
            if (!glowPlane.empty())
                b = std::max(b, std::min(glowPlane[p] * 2.2f, 1.0f) * st.glowOpacity);
            // The shadow falls to the right and down, so the first rows and columns have no source
            // pixel.
            if (!shadowPlane.empty() && x >= shadowShift && y >= shadowShift)
                b = std::max(b, shadowPlane[std::size_t(y - shadowShift) * w + (x - shadowShift)] * st.shadowOpacity);
            const float a = coverage[p];
            const float alpha = a + (1.0f - a) * b;
            // White text over black backing, stored with colour not multiplied by alpha. Coverage
            // 0.5 over backing 0.35 gives alpha 0.675 and share 0.74, so grey 189 and alpha 172. A
            // fully clear pixel skips the division by zero.
            const float share = alpha > 0.0f ? a / alpha : 0.0f;
            const std::uint8_t grey = Byte(share);
            out.pixels[p * 4 + 0] = grey;
            out.pixels[p * 4 + 1] = grey;
            out.pixels[p * 4 + 2] = grey;
            out.pixels[p * 4 + 3] = Byte(alpha);
        }
    return out;
}

// Style 0 keeps 13 whatever the screen or scale. Otherwise the larger of the screen and dpi
// factors counts: height 1080 gives 1.41 and dpi 144 gives 1.5, so at scale 100 the size is 19.5,
// rounded to 20.
std::uint32_t NameplateCellSize(const NameplateSettings& settings, std::uint32_t screenHeight, std::uint32_t dpi)
{
    if (settings.style == 0)
        return 13;
    const double h = static_cast<double>(screenHeight) / 768.0;
    const double d = dpi == 0 ? 1.0 : static_cast<double>(dpi) / 96.0;
    const double f = std::clamp(std::max(h, d), 1.0, 6.0);
    const double size = std::round(f * 13.0 * static_cast<double>(settings.scale) / 100.0);
    return static_cast<std::uint32_t>(std::clamp(size, 11.0, 96.0));
}

// The views refer to literals and stay valid; an unknown style gives an empty one.
std::u16string_view NameplateStyleName(std::uint8_t style)
{
    switch (style)
    {
    case 0:
        return u"Original";
    case 1:
        return u"Modern";
    case 2:
        return u"High readability";
    default:
        return {};
    }
}

std::u16string FormatPercent(std::int32_t value)
{
    const std::string digits = std::to_string(value);
    // The digits and a minus sign are ASCII, so each char widens directly to one UTF-16 unit.
    return std::u16string(digits.begin(), digits.end()) + u"%";
}

} // namespace native
