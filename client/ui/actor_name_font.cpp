/*
 * Draws a name as white text with a one-pixel black outline on a transparent image. The
 * constructor selects the primary font into a memory context and leaves it selected, because the
 * measuring methods use whatever font is current. rasterizeGlyph may switch to a fallback font for
 * one character, and FontRestore puts the old one back. renderOutlinedText measures the name,
 * rasterizes its units one by one, blends them in five shifted passes over a marker colour and
 * finally turns that colour into transparency. Failures are reported as std::runtime_error.
 */
#include "client/ui/actor_name_font.h"

#include "platform/text_surface.h"

#include <algorithm>
#include <stdexcept>

namespace native
{

namespace
{

constexpr std::uint32_t kHangulCharset = 129;
constexpr std::uint64_t kMaxGlyphBuffer = 0x100000;

// Puts the font that was selected before an operation back, on every exit path.
class FontRestore
{
  public:
    explicit FontRestore(platform::TextDeviceContext& context) : context_(context), font_(context.selectedFont()) {}
    ~FontRestore()
    {
        if (font_ != nullptr)
            context_.select(*font_);
    }

  private:
    // Held by reference, so the context must outlive the guard.
    platform::TextDeviceContext& context_;
    platform::TextFont* font_;
};

// Uses the currently selected font, so the result is right only while the primary font is
// selected.
platform::TextExtent Measure(platform::TextDeviceContext& context, std::u16string_view text)
{
    return context.textExtent(text);
}

} // namespace

ActorNameFont::ActorNameFont(std::int32_t pixelHeight)
{
    context_ = platform::CreateMemoryTextContext();
    if (context_)
        selectionBitmap_ = platform::CreateTextBitmap({40, 1, -1, 1, 32, platform::kBiRgb}, platform::kDibRgbColors);
    primary_ = platform::CreateTextFont(
        {"arial", pixelHeight, 400, platform::kDefaultCharset, platform::kAntialiasedQuality});
    // Optional: its absence is not part of the check below, and rasterizeGlyph tests for it before
    // use.
    hangul_ = platform::CreateTextFont({"Gulim", pixelHeight, 400, kHangulCharset, platform::kAntialiasedQuality});
    platform::TextMetrics metrics;
    bool ok = context_ && primary_ && selectionBitmap_;
    if (ok)
    {
        // The objects selected before are kept so that release() can put them back before ours are
        // destroyed.
        previousBitmap_ = context_->select(*selectionBitmap_);
        previousFont_ = context_->select(*primary_);
        ok = previousBitmap_ != nullptr && previousFont_ != nullptr && context_->textMetrics(metrics);
    }
    if (!ok)
    {
        // The destructor does not run when a constructor throws, so the selections must be undone
        // here.
        release();
        throw std::runtime_error("Cannot initialize the original actor-name font");
    }
    ascent_ = metrics.ascent;
    // Internal leading minus height is a negative font height, which in Windows fonts asks for a
    // character height without the leading. A height of 16 with a leading of 3 gives -13.
    chain_ = std::make_unique<GlyphFallbackChain>(metrics.internalLeading - metrics.height, 400,
                                                  platform::kAntialiasedQuality);
}

ActorNameFont::~ActorNameFont()
{
    release();
    chain_.reset();
}

// Order matters: the earlier font and bitmap are selected again first, so that ours are no longer
// in use when destroyed, and the context goes last. A second call does nothing, since the context
// is then empty.
void ActorNameFont::release()
{
    if (context_)
    {
        if (previousFont_ != nullptr)
            context_->select(*previousFont_);
        if (previousBitmap_ != nullptr)
            context_->select(*previousBitmap_);
    }
    previousFont_ = nullptr;
    previousBitmap_ = nullptr;
    selectionBitmap_.reset();
    primary_.reset();
    hangul_.reset();
    context_.reset();
}

std::int32_t ActorNameFont::measureWidth(std::u16string_view text)
{
    if (text.empty())
        return 0;
    const platform::TextExtent extent = Measure(*context_, text);
    // Text that is not empty has a height in a working font, so a zero height is taken as failure.
    // A zero width alone is accepted.
    if (extent.cy == 0)
        throw std::runtime_error("Original font text measurement failed");
    return extent.cx;
}

std::int32_t ActorNameFont::measureHeight(std::u16string_view text)
{
    if (text.empty())
        return 0;
    const platform::TextExtent extent = Measure(*context_, text);
    if (extent.cy == 0)
        throw std::runtime_error("Original font text measurement failed");
    return extent.cy;
}

// Tries the primary font, then the Hangul font, then the fallback chain. The font that supplies
// the glyph stays selected while metrics are read and the glyph is drawn, so both come from the
// same font.
ActorNameGlyph ActorNameFont::rasterizeGlyph(char16_t unit)
{
    FontRestore restore(*context_);
    std::uint16_t index = context_->glyphIndex(unit, true);
    if (index == platform::kMissingGlyph)
    {
        bool found = false;
        if (hangul_)
        {
            context_->select(*hangul_);
            index = context_->glyphIndex(unit, true);
            found = index != platform::kMissingGlyph;
        }
        if (!found)
        {
            // Glyph 0 is by convention a font's missing-character shape. If the chain offers no
            // font, it is taken from the font selected last, which is the Hangul one when that
            // exists.
            index = 0;
            if (platform::TextFont* fallback = chain_->fontForCharacter(*context_, unit))
            {
                context_->select(*fallback);
                index = context_->glyphIndex(unit, false);
            }
        }
    }

    platform::GlyphMetrics metrics;
    if (!context_->glyphMetrics(index, metrics))
        throw std::runtime_error("Cannot rasterize a bounded original actor-name glyph");
    // The one-bit bitmap the glyph would need, rows padded to 32 bits.
    const std::uint64_t buffer = (std::uint64_t(metrics.blackBoxX) + 31) / 32 * 4 * metrics.blackBoxY;
    // A glyph 33 pixels wide and 10 high needs 8 bytes a row, 80 in all. The 64-bit arithmetic
    // keeps huge metrics from wrapping below the limit.
    if (buffer > kMaxGlyphBuffer)
        throw std::runtime_error("Cannot rasterize a bounded original actor-name glyph");

    ActorNameGlyph glyph;
    glyph.width = metrics.blackBoxX;
    glyph.height = metrics.blackBoxY;
    glyph.left = metrics.originX;
    // Uses the primary font's ascent even for a fallback glyph, so glyphs from different fonts
    // share one baseline. With an ascent of 12 and an origin of 9 the glyph starts at row 3.
    glyph.top = ascent_ - metrics.originY;
    glyph.advance = metrics.cellIncX;
    glyph.coverage.assign(std::size_t(glyph.width) * glyph.height, 0);
    // A glyph without a box, such as a space, returns early but keeps its advance, so the pen
    // still moves.
    if (glyph.width == 0 || glyph.height == 0)
        return glyph;

    // The negative height makes row 0 the top row. At 32 bits a pixel the rows need no padding, so
    // y * width + x finds a pixel directly.
    auto bitmap = platform::CreateTextBitmap(
        {40, static_cast<std::int32_t>(glyph.width), -static_cast<std::int32_t>(glyph.height), 1, 32, platform::kBiRgb},
        platform::kDibRgbColors);
    if (!bitmap)
        throw std::runtime_error("Cannot allocate an original actor-name glyph bitmap");
    platform::TextObject* previousBitmap = context_->select(*bitmap);
    platform::TextMetrics selectedMetrics;
    context_->textMetrics(selectedMetrics);
    context_->setTextColor(0x00FFFFFF);
    // Drawn on the baseline: the cell's top lies the selected font's ascent above it.
    context_->textOut(-metrics.originX, metrics.originY - selectedMetrics.ascent, std::u16string_view(&unit, 1));

    // The minimums start past the last pixel and the maximums at 0, so the first inked pixel sets
    // all four.
    std::uint32_t minX = glyph.width, minY = glyph.height, maxX = 0, maxY = 0;
    bool any = false;
    const std::uint32_t* pixels = bitmap->pixels();
    for (std::uint32_t y = 0; y < glyph.height; ++y)
        for (std::uint32_t x = 0; x < glyph.width; ++x)
        {
            // The text is drawn in white, so one colour byte is enough to serve as the coverage of
            // an antialiased pixel.
            const auto value = static_cast<std::uint8_t>(pixels[std::size_t(y) * glyph.width + x] & 0xFF);
            glyph.coverage[std::size_t(y) * glyph.width + x] = value;
            if (value == 0)
                continue;
            any = true;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    // The local bitmap must leave the context before it is destroyed at the end of this function.
    if (previousBitmap != nullptr)
        context_->select(*previousBitmap);

    if (!any)
    {
        glyph.width = 0;
        glyph.height = 0;
        glyph.coverage.clear();
        return glyph;
    }
    // The bounds are inclusive, hence the + 1: ink from column 1 to column 4 is 4 wide.
    const std::uint32_t width = maxX - minX + 1;
    const std::uint32_t height = maxY - minY + 1;
    std::vector<std::uint8_t> cut(std::size_t(width) * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            cut[std::size_t(y) * width + x] = glyph.coverage[std::size_t(y + minY) * glyph.width + x + minX];
    // Moves the origin by the margin cut off, so the ink stays at the same place in the text.
    glyph.left += static_cast<std::int32_t>(minX);
    glyph.top += static_cast<std::int32_t>(minY);
    glyph.width = width;
    glyph.height = height;
    glyph.coverage = std::move(cut);
    return glyph;
}

OutlinedTextImage ActorNameFont::renderOutlinedText(std::u16string_view text)
{
    if (text.empty() || text.size() > kActorNameMaxUnits)
        throw std::runtime_error("Original actor name is empty or exceeds its bounded source field");
    const platform::TextExtent extent = Measure(*context_, text);
    // Together with the 2 pixels added below, these limits keep the measured size within 16384 x
    // 256.
    if (extent.cy == 0 || extent.cx > 16382 || extent.cy < 1 || extent.cy > 254)
        throw std::runtime_error("Original actor-name font measurement failed");

    OutlinedTextImage image;
    image.measuredWidth = std::max(extent.cx, 1);
    std::vector<ActorNameGlyph> glyphs;
    glyphs.reserve(text.size());
    std::int64_t advanceSum = 0;
    for (char16_t unit : text)
    {
        glyphs.push_back(rasterizeGlyph(unit));
        advanceSum += glyphs.back().advance;
    }
    // The text was measured in the primary font, but fallback glyphs may advance further, so the
    // larger width counts. The 2 extra pixels leave room for the outline on both sides.
    image.width = static_cast<std::uint32_t>(std::max<std::int64_t>(image.measuredWidth, advanceSum) + 2);
    image.height = static_cast<std::uint32_t>(extent.cy + 2);
    image.pixels.assign(std::size_t(image.width) * image.height * 4, 0);
    // Fills channel 2 as a marker colour. Both the outline and the face change it or channel 0,
    // which is how the last loop tells drawn pixels from untouched ones.
    for (std::size_t i = 0; i < std::size_t(image.width) * image.height; ++i)
        image.pixels[i * 4 + 2] = 255;

    struct Pass
    {
        // The face is drawn at offset 1, 1 and the outline one pixel above, below, left and right
        // of it.
        std::int32_t dx, dy;
        std::uint32_t value;
    };
    // The outline first, then the face on top.
    constexpr Pass kPasses[] = {{1, 0, 0}, {1, 2, 0}, {0, 1, 0}, {2, 1, 0}, {1, 1, 255}};
    for (const Pass& pass : kPasses)
    {
        std::int64_t pen = 0;
        for (const ActorNameGlyph& glyph : glyphs)
        {
            for (std::uint32_t row = 0; row < glyph.height; ++row)
                for (std::uint32_t column = 0; column < glyph.width; ++column)
                {
                    const std::uint32_t a = glyph.coverage[std::size_t(row) * glyph.width + column];
                    const std::int64_t x = pass.dx + glyph.left + std::int64_t(column) + pen;
                    const std::int64_t y = pass.dy + glyph.top + std::int64_t(row);
                    // Glyphs may reach beyond their cell, so pixels outside the image are skipped;
                    // the pen is not affected.
                    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
                        continue;
                    std::uint8_t* pixel = &image.pixels[(std::size_t(y) * image.width + std::size_t(x)) * 4];
                    // Blends by coverage, with 127 added for rounding. Coverage 0 keeps the pixel
                    // and 255 replaces it.
                    for (int channel = 0; channel < 3; ++channel)
                        pixel[channel] =
                            static_cast<std::uint8_t>((pixel[channel] * (255 - a) + pass.value * a + 127) / 255);
                }
            pen += glyph.advance;
        }
    }
    // The untouched starting colour becomes transparent; outline and face become opaque.
    for (std::size_t i = 0; i < std::size_t(image.width) * image.height; ++i)
    {
        std::uint8_t* pixel = &image.pixels[i * 4];
        // The first test finds the face and the second the outline. One black pass at coverage 128
        // lowers channel 2 from 255 to 127 and counts as drawn, while coverage 127 leaves 128 and
        // the pixel is cleared. Alpha is therefore either 0 or 255, though blended colours are
        // kept in opaque pixels.
        if (pixel[0] >= 128 || pixel[2] < 128)
            pixel[3] = 255;
        else
            pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
    }
    return image;
}

} // namespace native
