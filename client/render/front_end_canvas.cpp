/*
 * Software canvas for interface drawings: drawing calls are recorded as operations, and pixels()
 * later paints them in order into a float layer and converts that to 8-bit RGBA. While recording,
 * the canvas also appends the bytes that determine the picture to a key, so two canvases can be
 * compared without painting either. Text goes through CanvasFonts, which measures and rasterizes
 * strings in one shared scratch bitmap, and hover fades come from CanvasHoverStore, which outlasts
 * a single canvas. The layer holds premultiplied colour, while the result holds straight alpha.
 */
#include "client/render/front_end_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace native
{

namespace
{

// Limits of a single rasterized string: CanvasFonts::cell clamps to this size, so longer or taller
// text is cut off at the edge instead of running past the bitmap.
constexpr std::int32_t kScratchWidth = 2048;
constexpr std::int32_t kScratchHeight = 96;

struct FontSpec
{
    std::int32_t pixels;
    std::int32_t weight;
};

// The interface fonts: the service word, titles, names, labels and small print.
FontSpec SpecOf(std::uint32_t font)
{
    switch (font)
    {
    case 0:
        return {26, 700};
    case 1:
        return {22, 700};
    case 2:
        return {15, 700};
    case 4:
        return {11, 700};
    case 5:
        return {13, 400};
    case 7:
        return {12, 700};
    case 9:
        return {30, 700};
    case 10:
        return {13, 400};
    case 11:
        return {34, 700};
    case 12:
        return {16, 700};
    case 13:
        return {14, 400};
    case 14:
        return {12, 400};
    case 15:
        return {16, 700};
    case 16:
        return {15, 700};
    // Covers unlisted numbers such as 3, 6 and 8, so an unknown font still draws as ordinary
    // 13-pixel text.
    default:
        return {13, 400};
    }
}

float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// Signed distance to a box with cut corners (negative inside), from the half-planes that bound
// it: exact enough for one pixel of antialiasing and for strokes and glows a few pixels wide.
float BoxDistance(const CanvasQuad& q, float px, float py)
{
    const float x0 = q.x, y0 = q.y, x1 = q.x + q.width, y1 = q.y + q.height;
    // The largest of the four edge distances: negative while the point is inside all of them,
    // otherwise how far it lies beyond the worst one.
    float d = std::max({x0 - px, px - x1, y0 - py, py - y1});
    constexpr float kRoot2 = 1.41421356f;
    const float tl = q.cuts[0], tr = q.cuts[1], br = q.cuts[2], bl = q.cuts[3];
    // Each cut adds a 45-degree half-plane, divided by root 2 to turn it into pixels. With the box
    // at 0,0 and a cut of 8, point (4,4) gives (4 - 4) / 1.41 = 0, right on the cut, and (2,2)
    // gives 2.83, outside it.
    if (tl > 0)
        d = std::max(d, ((x0 + tl - px) + (y0 - py)) / kRoot2);
    if (tr > 0)
        d = std::max(d, ((px - (x1 - tr)) + (y0 - py)) / kRoot2);
    if (br > 0)
        d = std::max(d, ((px - (x1 - br)) + (py - y1)) / kRoot2);
    if (bl > 0)
        d = std::max(d, ((x0 + bl - px) + (py - y1)) / kRoot2);
    return d;
}

// Measures in units of the radii and scales back by the smaller one: exact for circles, too short
// along the long axis of an ellipse. With radii 20 and 10, a point 4 pixels beyond the right end
// gives (1.2 - 1) * 10 = 2. The half-pixel minimum keeps a zero-sized ellipse from dividing by
// zero.
float EllipseDistance(const CanvasQuad& q, float px, float py)
{
    const float a = std::max(q.width * 0.5f, 0.5f), b = std::max(q.height * 0.5f, 0.5f);
    const float dx = (px - (q.x + a)) / a, dy = (py - (q.y + b)) / b;
    return (std::sqrt(dx * dx + dy * dy) - 1.0f) * std::min(a, b);
}

} // namespace

// Interpolates alpha like the colour channels, without premultiplying. t is not clamped here, so a
// caller must keep it within 0 to 1 to stay between the two colours.
CanvasColour BlendColour(const CanvasColour& a, const CanvasColour& b, float t)
{
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t,
            a[3] + (b[3] - a[3]) * t};
}

// Eases a widget's hover value toward 0 or 1 and returns it; a widget not seen before starts at 0.
// Exponential decay makes the result independent of the frame rate: dt 0.06 covers 1 - 1/e = 63%
// of the remaining way, and two steps of 0.03 cover the same. A negative dt leaves the value where
// it is.
float CanvasHoverStore::amount(std::uint32_t window, std::int64_t widget, bool active, float dt, bool snap)
{
    float& value = values_[{window, widget}];
    const float target = active ? 1.0f : 0.0f;
    if (snap)
        value = target;
    else
        value += (target - value) * (1.0f - std::exp(-std::max(dt, 0.0f) / 0.06f));
    // The last stretch of the approach changes no pixel (less than a quarter of a colour step)
    // but would keep the canvas's content changing for seconds: the value lands on its target.
    if (std::fabs(target - value) < 1.0f / 1024.0f)
        value = target;
    return value;
}

CanvasFonts::CanvasFonts() : context_(platform::CreateMemoryTextContext())
{
    platform::BitmapInfoHeader header;
    header.width = kScratchWidth;
    // A negative height asks for rows stored from the top down, which rasterize relies on when it
    // takes row 0 as the top of the text.
    header.height = -kScratchHeight;
    scratch_ = platform::CreateTextBitmap(header, platform::kDibRgbColors);
    if (!context_ || !scratch_ || context_->select(*scratch_) == nullptr)
    {
        // Dropping the context marks the whole object as unusable: select then returns null,
        // measurements are 0 and rasterized text is empty, so drawing goes on without text.
        context_.reset();
        return;
    }
    // White text on a cleared black bitmap lets rasterize read a pixel's brightness directly as
    // its coverage.
    context_->setTextColor(0xFFFFFF);
}

// Makes the font current in the context, creating it on first use. A failed creation is stored as
// null too, so it is not tried again. Measuring and drawing use whatever font is current, so the
// methods below call this first.
platform::TextFont* CanvasFonts::select(std::uint32_t font)
{
    if (!context_)
        return nullptr;
    auto found = fonts_.find(font);
    if (found == fonts_.end())
    {
        const FontSpec spec = SpecOf(font);
        // The negated size follows the GDI convention, where a negative height means the height of
        // the characters and not of the whole line cell.
        found = fonts_
                    .emplace(font, platform::CreateTextFont({"Arial", -spec.pixels, spec.weight,
                                                             platform::kDefaultCharset,
                                                             platform::kAntialiasedQuality}))
                    .first;
    }
    if (!found->second || context_->select(*found->second) == nullptr)
        return nullptr;
    return found->second.get();
}

std::int32_t CanvasFonts::measure(std::u16string_view text, std::uint32_t font)
{
    if (text.empty() || select(font) == nullptr)
        return 0;
    return context_->textExtent(text).cx;
}

// Size of the pixel block for a string: its extent plus two pixels each way, held within the
// scratch bitmap. An extent of 2100 x 16 becomes 2048 x 18. Empty text or an unusable font gives 0
// x 0.
void CanvasFonts::cell(std::u16string_view text, std::uint32_t font, std::int32_t& width,
                       std::int32_t& height)
{
    width = height = 0;
    if (text.empty() || select(font) == nullptr)
        return;
    const platform::TextExtent extent = context_->textExtent(text);
    width = std::clamp(extent.cx + 2, 0, kScratchWidth);
    height = std::clamp(extent.cy + 2, 0, kScratchHeight);
}

// Draws the string into the scratch bitmap and copies out one coverage byte per pixel, width bytes
// a row. The returned buffer is a member that the next call overwrites, so it must be used up
// before then.
const std::vector<std::uint8_t>& CanvasFonts::rasterize(std::u16string_view text, std::uint32_t font,
                                                        std::int32_t& width, std::int32_t& height)
{
    width = height = 0;
    coverage_.clear();
    if (text.empty() || select(font) == nullptr)
        return coverage_;
    cell(text, font, width, height);
    std::uint32_t* pixels = scratch_->pixels();
    // The bitmap still holds the previous string, so the cell is cleared before drawing; without
    // this, old glyphs would show through.
    for (std::int32_t y = 0; y < height; ++y)
        std::memset(pixels + std::size_t(y) * kScratchWidth, 0, std::size_t(width) * 4);
    context_->textOut(0, 0, text);
    coverage_.resize(std::size_t(width) * height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
        {
            const std::uint32_t p = pixels[std::size_t(y) * kScratchWidth + x];
            // The brightest of the three colour channels is the coverage, so 0x808080 becomes 128.
            // The top byte is ignored.
            coverage_[std::size_t(y) * width + x] =
                static_cast<std::uint8_t>(std::max({p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF}));
        }
    return coverage_;
}

FrontEndCanvas::FrontEndCanvas(std::uint32_t width, std::uint32_t height, CanvasFonts& fonts,
                               CanvasHoverStore& hover, std::uint32_t window, float dt, bool snapHover)
    : width_(width), height_(height), fonts_(fonts), hover_(hover), window_(window), dt_(dt), snap_(snapHover)
{
    // The size opens the key, so equal drawings on canvases of different sizes do not compare
    // equal. The time step stays out: hover fades count through the colours they produce.
    appendKey(&width_, sizeof width_);
    appendKey(&height_, sizeof height_);
}

void FrontEndCanvas::appendKey(const void* bytes, std::size_t size)
{
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    key_.insert(key_.end(), first, first + size);
}

// Stores an operation and adds to the key the fields its painting depends on. A new operation
// kind, or a new field that changes pixels, must be added here as well, or differing drawings will
// have equal keys.
void FrontEndCanvas::record(Operation operation)
{
    const auto kind = static_cast<std::uint32_t>(operation.kind);
    appendKey(&kind, sizeof kind);
    appendKey(&operation.opacity, sizeof operation.opacity);
    switch (operation.kind)
    {
    case Operation::kQuad:
        // The size check catches padding, whose undefined bytes could make equal quads differ.
        static_assert(sizeof(CanvasQuad) == 27 * 4, "CanvasQuad is compared as its bytes");
        appendKey(&operation.quad, sizeof operation.quad);
        break;
    case Operation::kHorizontalGradient:
        // Reads x, y, width and height in one go, so they must stay adjacent and in this order in
        // CanvasQuad.
        appendKey(&operation.quad.x, 4 * sizeof(float));
        appendKey(operation.quad.top.data(), sizeof operation.quad.top);
        appendKey(operation.quad.bottom.data(), sizeof operation.quad.bottom);
        break;
    case Operation::kText:
    {
        // The length goes before the characters so that text of varying size cannot blend into the
        // fields after it. The cell size is left out because it follows from text and font.
        const auto length = static_cast<std::uint32_t>(operation.text.size());
        appendKey(&length, sizeof length);
        appendKey(operation.text.data(), operation.text.size() * sizeof(char16_t));
        appendKey(&operation.font, sizeof operation.font);
        appendKey(&operation.left, sizeof operation.left);
        appendKey(&operation.top, sizeof operation.top);
        appendKey(operation.quad.top.data(), sizeof operation.quad.top);
        break;
    }
    }
    // Must come last: the move empties the text that the key has just read.
    operations_.push_back(std::move(operation));
}

// Source-over blending onto premultiplied pixels, ignoring positions outside the layer. Opaque
// white at coverage 0.5 over a clear pixel gives 0.5 in all four channels; a second time gives
// 0.75.
void FrontEndCanvas::blend(Layer& layer, std::int32_t x, std::int32_t y, const CanvasColour& colour,
                           float coverage, float opacity) const
{
    if (x < layer.left || y < layer.top || x >= layer.right || y >= layer.bottom)
        return;
    const float a = Clamp01(colour[3] * coverage * opacity);
    if (a <= 0.0f)
        return;
    float* p = layer.at(x, y);
    for (int c = 0; c < 3; ++c)
        p[c] = colour[static_cast<std::size_t>(c)] * a + p[c] * (1.0f - a);
    p[3] = a + p[3] * (1.0f - a);
}

void FrontEndCanvas::drawQuad(const CanvasQuad& q)
{
    Operation operation;
    operation.kind = Operation::kQuad;
    operation.opacity = opacity_;
    operation.quad = q;
    record(std::move(operation));
}

// Paints a quad by one of two routes. Boxes without cuts, visible stroke or visible glow are
// filled with whole pixels; other shapes get a distance per pixel, from which glow, fill and
// stroke coverage are derived and laid over each other in that order.
void FrontEndCanvas::paintQuad(Layer& layer, const CanvasQuad& q, float opacity) const
{
    const bool plainBox = q.kind == CanvasQuad::kBox && q.cuts == std::array<float, 4>{} &&
                          (q.stroke[3] <= 0 || q.strokeWidth <= 0) && (q.glowRadius <= 0 || q.glow[3] <= 0);
    if (plainBox)
    {
        // Gradient panels, bars and hairlines: one colour a row, whole pixels.
        const std::int32_t left = std::max(static_cast<std::int32_t>(std::lround(q.x)), layer.left);
        // Both edges are rounded rather than the width, so boxes that share an edge meet without
        // gap or overlap: x 10.4 with width 5.2 fills columns 10 to 15.
        const std::int32_t right =
            std::min(static_cast<std::int32_t>(std::lround(q.x + q.width)), layer.right);
        const std::int32_t top = std::max(static_cast<std::int32_t>(std::lround(q.y)), layer.top);
        const std::int32_t bottom =
            std::min(static_cast<std::int32_t>(std::lround(q.y + q.height)), layer.bottom);
        for (std::int32_t y = top; y < bottom; ++y)
        {
            // Sampled at the pixel centre: a 4-pixel-high box takes t = 0.125, 0.375, 0.625 and
            // 0.875.
            const float t = q.height > 0 ? Clamp01((static_cast<float>(y) + 0.5f - q.y) / q.height) : 0.0f;
            const CanvasColour c = BlendColour(q.top, q.bottom, t);
            const float a = Clamp01(c[3] * opacity);
            if (a <= 0.0f)
                continue;
            float* p = layer.at(left, y);
            for (std::int32_t x = left; x < right; ++x, p += 4)
            {
                for (int k = 0; k < 3; ++k)
                    p[k] = c[static_cast<std::size_t>(k)] * a + p[k] * (1.0f - a);
                p[3] = a + p[3] * (1.0f - a);
            }
        }
        return;
    }
    // The extra 2 pixels leave room for the antialiased rim. boundsOf uses the same reach and must
    // grow with it, or the layer would clip what is painted here.
    const float reach = std::max(q.glowRadius, q.strokeWidth) + 2.0f;
    const auto x0 = static_cast<std::int32_t>(std::floor(q.x - reach));
    const auto y0 = static_cast<std::int32_t>(std::floor(q.y - reach));
    const auto x1 = static_cast<std::int32_t>(std::ceil(q.x + q.width + reach));
    const auto y1 = static_cast<std::int32_t>(std::ceil(q.y + q.height + reach));
    const std::int32_t left = std::max(x0, layer.left), top = std::max(y0, layer.top);
    const std::int32_t right = std::min(x1, layer.right);
    const std::int32_t bottom = std::min(y1, layer.bottom);
    for (std::int32_t y = top; y < bottom; ++y)
    {
        const float py = static_cast<float>(y) + 0.5f;
        const float t = q.height > 0 ? Clamp01((py - q.y) / q.height) : 0.0f;
        const CanvasColour fill = BlendColour(q.top, q.bottom, t);
        for (std::int32_t x = left; x < right; ++x)
        {
            const float px = static_cast<float>(x) + 0.5f;
            if (q.kind == CanvasQuad::kLightCone)
            {
                // Narrow at the top, widening downward, soft toward its sides.
                const float half = q.width * 0.5f * (0.12f + 0.88f * t);
                const float dx = std::fabs(px - (q.x + q.width * 0.5f));
                // Also keeps the division below valid: at zero width, half is 0 and dx >= half
                // skips the pixel.
                if (py < q.y || py > q.y + q.height || dx >= half)
                    continue;
                const float side = 1.0f - dx / half;
                // Opacity falls with the square of the distance from the axis and fades in over
                // the top quarter, so t = 0.125 is at half strength.
                blend(layer, x, y, fill, side * side * Clamp01(t * 4.0f), opacity);
                continue;
            }
            const float d =
                q.kind == CanvasQuad::kEllipse ? EllipseDistance(q, px, py) : BoxDistance(q, px, py);
            // The glow starts one pixel inside the edge, so the half-covered rim of the fill lies
            // over glow and not over bare background. It fades quadratically: halfway out it has a
            // quarter of its strength.
            if (q.glowRadius > 0 && q.glow[3] > 0 && d > -1.0f && d < q.glowRadius)
            {
                const float g = 1.0f - std::max(d, 0.0f) / q.glowRadius;
                blend(layer, x, y, q.glow, g * g, opacity);
            }
            // Coverage is 1 from half a pixel inside the edge, 0.5 on it and 0 from half a pixel
            // outside.
            if (fill[3] > 0)
                blend(layer, x, y, fill, Clamp01(0.5f - d), opacity);
            if (q.stroke[3] > 0 && q.strokeWidth > 0)
            {
                // The stroke's middle line lies half its width inside the edge, so a stroke never
                // widens the shape beyond antialiasing. At width 1, d = -0.5 is fully covered and
                // d = 0.5 not at all.
                const float half = q.strokeWidth * 0.5f;
                blend(layer, x, y, q.stroke, Clamp01(half + 0.5f - std::fabs(d + half)), opacity);
            }
        }
    }
}

float FrontEndCanvas::measureText(std::u16string_view text, std::uint32_t font)
{
    return static_cast<float>(fonts_.measure(text, font));
}

// A vertical gradient becomes an ordinary quad, with cutA at the top left and cutB at the bottom
// right. A horizontal one is an operation of its own and ignores the cuts.
void FrontEndCanvas::fillGradientRect(float x, float y, float w, float h, const CanvasColour& from,
                                      const CanvasColour& to, bool horizontal, float cutA, float cutB)
{
    if (!horizontal)
    {
        CanvasQuad q;
        q.x = x, q.y = y, q.width = w, q.height = h;
        q.cuts = {cutA, 0, cutB, 0};
        q.top = from;
        q.bottom = to;
        q.strokeWidth = 0;
        drawQuad(q);
        return;
    }
    Operation operation;
    operation.kind = Operation::kHorizontalGradient;
    operation.opacity = opacity_;
    operation.quad.x = x, operation.quad.y = y, operation.quad.width = w, operation.quad.height = h;
    operation.quad.top = from;
    operation.quad.bottom = to;
    record(std::move(operation));
}

// Paints column by column, including partly covered edge columns at full strength, unlike the
// rounding of plain boxes: x 10.4 with width 5 paints columns 10 to 15, where a plain box stops at
// 14.
void FrontEndCanvas::paintHorizontalGradient(Layer& layer, const CanvasQuad& q, float opacity) const
{
    const float x = q.x, y = q.y, w = q.width, h = q.height;
    for (std::int32_t px = static_cast<std::int32_t>(x); px < static_cast<std::int32_t>(std::ceil(x + w));
         ++px)
    {
        const CanvasColour c =
            BlendColour(q.top, q.bottom, w > 0 ? Clamp01((static_cast<float>(px) + 0.5f - x) / w) : 0.0f);
        for (std::int32_t py = static_cast<std::int32_t>(y); py < static_cast<std::int32_t>(std::ceil(y + h));
             ++py)
            blend(layer, px, py, c, 1.0f, opacity);
    }
}

void FrontEndCanvas::outlineRect(float x, float y, float w, float h, const CanvasColour& colour, float cutA,
                                 float cutB)
{
    CanvasQuad q;
    q.x = x, q.y = y, q.width = w, q.height = h;
    q.cuts = {cutA, 0, cutB, 0};
    // Fill and stroke width are left at CanvasQuad's defaults; this sets just the stroke colour.
    q.stroke = colour;
    drawQuad(q);
}

void FrontEndCanvas::fillRect(float x, float y, float w, float h, const CanvasColour& colour)
{
    CanvasQuad q;
    q.x = x, q.y = y, q.width = w, q.height = h;
    q.top = q.bottom = colour;
    // A zero stroke width rules out a stroke whatever its colour, which paintQuad requires for its
    // whole-pixel route.
    q.strokeWidth = 0;
    drawQuad(q);
}

// x and y are the centre. The halo reaches two radii beyond the edge, three from the centre; a
// halo colour with zero alpha draws none.
void FrontEndCanvas::fillCircle(float x, float y, float radius, const CanvasColour& colour,
                                const CanvasColour& halo)
{
    CanvasQuad q;
    q.kind = CanvasQuad::kEllipse;
    q.x = x - radius, q.y = y - radius, q.width = q.height = radius * 2;
    q.top = q.bottom = colour;
    q.glow = halo;
    q.glowRadius = radius * 2;
    q.strokeWidth = 0;
    drawQuad(q);
}

void FrontEndCanvas::strokeCircle(float x, float y, float radius, const CanvasColour& colour,
                                  float strokeWidth)
{
    CanvasQuad q;
    q.kind = CanvasQuad::kEllipse;
    q.x = x - radius, q.y = y - radius, q.width = q.height = radius * 2;
    q.stroke = colour;
    q.strokeWidth = strokeWidth;
    drawQuad(q);
}

void FrontEndCanvas::drawText(std::u16string_view s, std::uint32_t font, float x, float y,
                              const CanvasColour& colour)
{
    text(s, font, x, y, colour, kLeft);
}

// Records a string and returns its measured width, so callers can place what follows it. x is the
// left edge, middle or right edge depending on align. A 41-pixel string centred on 100 starts at
// 79.5, which rounds to 80. Empty text records nothing.
float FrontEndCanvas::text(std::u16string_view s, std::uint32_t font, float x, float y,
                           const CanvasColour& colour, Align align)
{
    const float width = static_cast<float>(fonts_.measure(s, font));
    float left = x;
    if (align == kCentre)
        left = x - width / 2;
    else if (align == kRight)
        left = x - width;
    if (s.empty())
        return width;
    Operation operation;
    operation.kind = Operation::kText;
    operation.opacity = opacity_;
    operation.text = s;
    operation.font = font;
    operation.left = static_cast<std::int32_t>(std::lround(left));
    operation.top = static_cast<std::int32_t>(std::lround(y));
    operation.quad.top = colour;
    // The cell size is kept with the operation so that boundsOf can tell what the text covers
    // without rasterizing it.
    fonts_.cell(s, font, operation.cellWidth, operation.cellHeight);
    record(std::move(operation));
    return width;
}

// Blends the string's coverage in its colour. This uses the scratch bitmap and buffer of the
// shared CanvasFonts, so although pixels() is const, canvases sharing one must not be painted at
// the same time.
void FrontEndCanvas::paintText(Layer& layer, const Operation& operation) const
{
    std::int32_t w = 0, h = 0;
    const std::vector<std::uint8_t>& coverage = fonts_.rasterize(operation.text, operation.font, w, h);
    for (std::int32_t row = 0; row < h; ++row)
        for (std::int32_t col = 0; col < w; ++col)
            if (const std::uint8_t c = coverage[std::size_t(row) * w + col])
                blend(layer, operation.left + col, operation.top + row, operation.quad.top,
                      static_cast<float>(c) / 255.0f, operation.opacity);
}

// Returns the text unchanged if it fits; otherwise drops characters from the end until the rest
// fits with its dots. If nothing fits, the result is the dots alone, even when they are wider than
// the given width.
std::u16string FrontEndCanvas::cutToWidth(std::u16string_view s, std::uint32_t font, float width)
{
    if (measureText(s, font) <= width)
        return std::u16string(s);
    std::u16string cut(s);
    while (!cut.empty())
    {
        cut.pop_back();
        if (measureText(cut + u"...", font) <= width)
            return cut + u"...";
    }
    return u"...";
}

// Fills lines greedily, breaking at spaces. With room for "a bb", the text "a bb ccc" becomes "a
// bb" and "ccc". A word wider than the limit stays whole on its own line, and empty text gives no
// lines.
std::vector<std::u16string> FrontEndCanvas::wrap(std::u16string_view s, std::uint32_t font, float width)
{
    std::vector<std::u16string> lines;
    std::u16string line;
    std::size_t at = 0;
    while (at <= s.size())
    {
        std::size_t end = s.find(u' ', at);
        if (end == std::u16string_view::npos)
            end = s.size();
        const std::u16string word(s.substr(at, end - at));
        const std::u16string candidate = line.empty() ? word : line + u" " + word;
        if (!line.empty() && measureText(candidate, font) > width)
        {
            lines.push_back(line);
            line = word;
        }
        else
        {
            line = candidate;
        }
        // Steps over the space. After the last word, end is the text's size, so this goes one past
        // it and ends the loop.
        at = end + 1;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

void FrontEndCanvas::keyLabel(std::u16string_view key, float x, float y)
{
    // Six pixels of room on either side, but at least 22 in total: text 8 wide gives 22, text 30
    // wide gives 42.
    const float w = std::max(22.0f, measureText(key, 4) + 12.0f);
    CanvasQuad q;
    q.x = x, q.y = y, q.width = w, q.height = 20;
    q.cuts = {3, 3, 3, 3};
    q.top = q.bottom = CanvasRgb(18, 10, 12, 0.8f);
    q.stroke = CanvasRgb(230, 140, 150, 0.45f);
    drawQuad(q);
    text(key, 4, x + w / 2, y + 4, CanvasRgb(217, 206, 204), kCentre);
}

// Grows leftward from rightX and returns its width, so a caller can place the next item to its
// left. Cuts of 8 on a height of 17 leave one pixel of straight side, giving nearly pointed ends.
float FrontEndCanvas::badge(std::u16string_view s, float rightX, float y, const CanvasColour& colour)
{
    const float w = measureText(s, 4) + 12.0f;
    CanvasQuad q;
    q.x = rightX - w, q.y = y, q.width = w, q.height = 17;
    q.cuts = {8, 8, 8, 8};
    q.top = q.bottom = WithAlpha(colour, 0.07f);
    q.stroke = WithAlpha(colour, 0.4f);
    drawQuad(q);
    text(s, 4, rightX - w / 2, y + 3, colour, kCentre);
    return w;
}

// Each call advances the fade by the canvas's time step, so asking twice for one widget in a frame
// makes it fade faster. The window is part of the lookup, so widget numbers need to be unique just
// within a window.
float FrontEndCanvas::hoverAmount(std::int64_t widget, bool active)
{
    return hover_.amount(window_, widget, active, dt_, snap_);
}

namespace
{

// A pixel coordinate from a drawing's float one, kept far from the integer limits.
std::int32_t PixelFloor(float v)
{
    // The clamp comes before the cast because converting a float outside the integer range is
    // undefined, and it leaves room for the one-pixel margins boundsOf adds.
    return static_cast<std::int32_t>(std::floor(std::clamp(v, -1.0e7f, 1.0e7f)));
}

std::int32_t PixelCeil(float v)
{
    return static_cast<std::int32_t>(std::ceil(std::clamp(v, -1.0e7f, 1.0e7f)));
}

} // namespace

// Gives a rectangle that covers whatever painting the operation may touch. Too large costs a
// little work; too small would cut the drawing off at the layer's edge. A plain box from 10 to 30
// with no stroke or glow reports 7 to 33.
FrontEndCanvas::Bounds FrontEndCanvas::boundsOf(const Operation& operation) const
{
    const CanvasQuad& q = operation.quad;
    switch (operation.kind)
    {
    case Operation::kQuad:
    {
        // As far as a glow or stroke reaches, and whole pixels round a plain box.
        const float reach = std::max({q.glowRadius, q.strokeWidth, 0.0f}) + 2.0f;
        return {PixelFloor(q.x - reach) - 1, PixelFloor(q.y - reach) - 1,
                PixelCeil(q.x + q.width + reach) + 1, PixelCeil(q.y + q.height + reach) + 1};
    }
    case Operation::kHorizontalGradient:
        return {PixelFloor(q.x) - 1, PixelFloor(q.y) - 1, PixelCeil(q.x + q.width) + 1,
                PixelCeil(q.y + q.height) + 1};
    case Operation::kText:
        // Needs no margin, since text starts on a whole pixel and paints no further than its cell.
        return {operation.left, operation.top, operation.left + operation.cellWidth,
                operation.top + operation.cellHeight};
    }
    return {};
}

// Composes the recorded operations into width x height RGBA bytes, rows from the top. It first
// joins the operations' bounds, clipped to the canvas, then paints into a float layer of that size
// and copies it to its place in the result.
std::vector<std::uint8_t> FrontEndCanvas::pixels() const
{
    std::vector<std::uint8_t> out(std::size_t(width_) * height_ * 4, 0);
    // Only the part of the canvas that something was drawn on is composed; the rest stays clear.
    Layer layer;
    // Left and top start at the far edges so that the first operation's bounds pull them in; with
    // nothing recorded the area stays empty and the clear image is returned.
    layer.left = static_cast<std::int32_t>(width_);
    layer.top = static_cast<std::int32_t>(height_);
    for (const Operation& operation : operations_)
    {
        const Bounds b = boundsOf(operation);
        layer.left = std::min(layer.left, std::max(b.left, 0));
        layer.top = std::min(layer.top, std::max(b.top, 0));
        layer.right = std::max(layer.right, std::min(b.right, static_cast<std::int32_t>(width_)));
        layer.bottom = std::max(layer.bottom, std::min(b.bottom, static_cast<std::int32_t>(height_)));
    }
    if (layer.left >= layer.right || layer.top >= layer.bottom)
        return out;
    layer.pixels.assign(std::size_t(layer.right - layer.left) * std::size_t(layer.bottom - layer.top) * 4,
                        0.0f);
    // Recording order is painting order, so later drawings cover earlier ones.
    for (const Operation& operation : operations_)
        switch (operation.kind)
        {
        case Operation::kQuad:
            paintQuad(layer, operation.quad, operation.opacity);
            break;
        case Operation::kHorizontalGradient:
            paintHorizontalGradient(layer, operation.quad, operation.opacity);
            break;
        case Operation::kText:
            paintText(layer, operation);
            break;
        }
    for (std::int32_t y = layer.top; y < layer.bottom; ++y)
    {
        const float* p = layer.at(layer.left, y);
        std::uint8_t* row = out.data() + (std::size_t(y) * width_ + std::size_t(layer.left)) * 4;
        for (std::int32_t x = layer.left; x < layer.right; ++x, p += 4, row += 4)
        {
            const float a = p[3];
            if (a <= 0.0f)
                continue;
            // Undoes the premultiplication: colour 0.25 at alpha 0.5 becomes 0.25 * 510 + 0.5 =
            // 128. Pixels with zero alpha were skipped above, which keeps this division valid.
            const float scale = 255.0f / a;
            // The limit of 255 keeps colours brighter than 1, which blend lets through, from
            // overflowing the byte.
            for (std::size_t c = 0; c < 3; ++c)
                row[c] = static_cast<std::uint8_t>(std::min(p[c] * scale + 0.5f, 255.0f));
            row[3] = static_cast<std::uint8_t>(std::min(a, 1.0f) * 255.0f + 0.5f);
        }
    }
    return out;
}

} // namespace native
