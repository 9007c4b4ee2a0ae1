#include "client/ui/modern/interface_fonts.h"

#include "client/ui/modern/glyph_fallback_chain.h"
#include "platform/codepage.h"
#include "platform/text_surface.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace native
{

namespace
{

// Puts the previously selected font back on every exit path.
class InterfaceFontsFontRestore
{
  public:
    explicit InterfaceFontsFontRestore(platform::TextDeviceContext& context) : context_(context), font_(context.selectedFont()) {}
    ~InterfaceFontsFontRestore()
    {
        if (font_ != nullptr)
            context_.select(*font_);
    }

  private:
    platform::TextDeviceContext& context_;
    platform::TextFont* font_;
};

} // namespace

const std::array<InterfaceFontEntry, kInterfaceFontCount>& InterfaceFontTable()
{
    static constexpr std::u16string_view kCinzel = u"Quillmere Cinzel", kMono = u"Quillmere Geist Mono",
                                         kGeist = u"Quillmere Geist", kTektur = u"Quillmere Tektur";
    static const std::array<InterfaceFontEntry, kInterfaceFontCount> kTable{{
        {kCinzel, u"Georgia", 23, 1, false},
        {kCinzel, u"Georgia", 17, 1, false},
        {kMono, u"Consolas", 10, 3, true},
        {kMono, u"Consolas", 11, 2, true},
        {kMono, u"Consolas", 9, 1, true},
        {kGeist, u"Segoe UI", 13, 0, false},
        {kTektur, u"Bahnschrift", 19, 1, false},
        {kTektur, u"Bahnschrift", 14, 1, false},
        {kCinzel, u"Georgia", 76, 18, true},
        {kCinzel, u"Georgia", 30, 12, true},
        {kGeist, u"Segoe UI", 11, 0, false},
        {kGeist, u"Segoe UI", 52, 1, false},
        {kCinzel, u"Georgia", 21, 1, false},
        {kGeist, u"Segoe UI", 17, 0, false},
        {kGeist, u"Segoe UI", 14, 0, false},
        {kCinzel, u"Georgia", 19, 4, true},
        {kGeist, u"Segoe UI", 20, 0, false},
    }};
    return kTable;
}

bool RegisterEmbeddedInterfaceFonts()
{
    // The four font resources are assets this build does not carry yet; without them every
    // set draws with the fallback faces, as a failed registration does.
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] { registered = false; });
    return registered;
}

InterfaceFontSet::InterfaceFontSet(float scale) : InterfaceFontSet(scale, RegisterEmbeddedInterfaceFonts()) {}

InterfaceFontSet::InterfaceFontSet(float scale, bool embeddedRegistered)
    : scale_(scale), embeddedRegistered_(embeddedRegistered)
{
    context_ = platform::CreateMemoryTextContext();
    if (!context_)
        throw std::runtime_error("Cannot create the Quillmere interface font context");
    const auto& table = InterfaceFontTable();
    for (std::size_t i = 0; i < kInterfaceFontCount; ++i)
    {
        const InterfaceFontEntry& entry = table[i];
        const std::u16string_view face = embeddedRegistered_ ? entry.face : entry.fallbackFace;
        fonts_[i] = platform::CreateTextFont({platform::Utf16ToUtf8(face), -pixelSize(i), 400,
                                              platform::kDefaultCharset, platform::kAntialiasedQuality});
        if (!fonts_[i])
            throw std::runtime_error("Cannot create a Quillmere interface font");
        std::u16string_view preferred = entry.fallbackFace == u"Georgia" ? u"Cambria" : entry.fallbackFace;
        if (!embeddedRegistered_ && preferred == entry.fallbackFace)
            preferred = {};
        chains_[i] = std::make_unique<GlyphFallbackChain>(-pixelSize(i), 400, platform::kAntialiasedQuality,
                                                          preferred);
    }
}

InterfaceFontSet::~InterfaceFontSet()
{
    for (auto& chain : chains_)
        chain.reset();
}

std::int32_t InterfaceFontSet::pixelSize(std::size_t font) const
{
    return static_cast<std::int32_t>(std::lroundf(static_cast<float>(InterfaceFontTable()[font].size) * scale_));
}

std::int32_t InterfaceFontSet::spacing(std::size_t font) const
{
    return static_cast<std::int32_t>(
        std::lroundf(static_cast<float>(InterfaceFontTable()[font].letterSpacing) * scale_));
}

std::u16string InterfaceFontSet::prepared(std::size_t font, std::u16string_view text) const
{
    return InterfaceFontTable()[font].upperCase ? platform::CharUpperBuff(text) : std::u16string(text);
}

std::vector<GlyphRun> InterfaceFontSet::layoutGlyphs(std::size_t font, std::u16string_view text)
{
    platform::TextDeviceContext& context = *context_;
    platform::TextFont* own = fonts_[font].get();
    std::vector<platform::TextFont*> assigned(text.size(), own);
    {
        InterfaceFontsFontRestore restore(context);
        context.select(*own);
        for (std::size_t i = 0; i < text.size(); ++i)
            if (context.glyphIndex(text[i]) == platform::kMissingGlyph)
                if (platform::TextFont* fallback = chains_[font]->fontForCharacter(context, text[i]))
                    assigned[i] = fallback;
        // A word drawn in two faces looks broken: when the first fallback face used in a word has
        // every unit of it, the whole word takes that face.
        for (std::size_t start = 0; start < text.size();)
        {
            if (text[start] == u' ')
            {
                ++start;
                continue;
            }
            std::size_t end = start;
            while (end < text.size() && text[end] != u' ')
                ++end;
            for (std::size_t i = start; i < end; ++i)
                if (assigned[i] != own)
                {
                    platform::TextFont* candidate = assigned[i];
                    context.select(*candidate);
                    bool whole = true;
                    for (std::size_t j = start; j < end && whole; ++j)
                        whole = context.glyphIndex(text[j]) != platform::kMissingGlyph;
                    if (whole)
                        std::fill(assigned.begin() + static_cast<std::ptrdiff_t>(start),
                                  assigned.begin() + static_cast<std::ptrdiff_t>(end), candidate);
                    break;
                }
            start = end;
        }
    }
    std::vector<GlyphRun> runs;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (!runs.empty() && runs.back().font == assigned[i])
            ++runs.back().count;
        else
            runs.push_back({assigned[i], i, 1});
    }
    return runs;
}

std::int32_t InterfaceFontSet::measureWidth(std::size_t font, std::u16string_view text)
{
    auto& cache = widthCaches_[font];
    if (const auto found = cache.find(text); found != cache.end())
        return found->second;
    const std::u16string shown = prepared(font, text);
    platform::TextDeviceContext& context = *context_;
    std::int32_t sum = 0;
    {
        InterfaceFontsFontRestore restore(context);
        context.select(*fonts_[font]);
        context.setTextCharacterExtra(spacing(font));
        for (const GlyphRun& run : layoutGlyphs(font, shown))
        {
            context.select(*run.font);
            sum += context.textExtent(std::u16string_view(shown).substr(run.start, run.count)).cx;
        }
    }
    const std::int32_t width = std::max(sum - spacing(font), 0);
    if (cache.size() >= kInterfaceWidthCacheLimit)
        cache.clear();
    cache.emplace(std::u16string(text), width);
    return width;
}

InterfaceTextImage InterfaceFontSet::renderText(std::size_t font, std::u16string_view text)
{
    const std::u16string shown = prepared(font, text);
    if (shown.empty() || shown.size() > kInterfaceTextMaxUnits)
        return {};
    platform::TextDeviceContext& context = *context_;
    InterfaceFontsFontRestore restore(context);
    context.select(*fonts_[font]);
    const std::int32_t extra = spacing(font);
    context.setTextCharacterExtra(extra);

    struct Placed
    {
        GlyphRun run;
        std::int32_t x = 0;
        std::int32_t ascent = 0;
    };
    std::vector<Placed> placed;
    std::int32_t pen = 0, ascent = 0, descent = 0;
    const std::u16string_view view(shown);
    for (const GlyphRun& run : layoutGlyphs(font, shown))
    {
        context.select(*run.font);
        platform::TextMetrics metrics;
        context.textMetrics(metrics);
        const platform::TextExtent extent = context.textExtent(view.substr(run.start, run.count));
        placed.push_back({run, pen, metrics.ascent});
        pen += extent.cx;
        ascent = std::max(ascent, metrics.ascent);
        descent = std::max(descent, metrics.descent);
    }

    InterfaceTextImage image;
    image.textWidth = std::max(pen - extra, 1);
    image.width = static_cast<std::uint32_t>(pen + 4);
    image.height = static_cast<std::uint32_t>(ascent + descent + 4);
    image.baseline = ascent + 2;
    std::unique_ptr<platform::TextBitmap> bitmap = platform::CreateTextBitmap(
        {40, static_cast<std::int32_t>(image.width), -static_cast<std::int32_t>(image.height), 1, 32,
         platform::kBiRgb},
        platform::kDibRgbColors);
    if (!bitmap)
        throw std::runtime_error("Cannot allocate a Quillmere interface text bitmap");
    platform::TextObject* previousBitmap = context.select(*bitmap);
    context.setTextColor(0x00FFFFFF);
    for (const Placed& p : placed)
    {
        context.select(*p.run.font);
        context.textOut(p.x + 2, ascent - p.ascent + 2, view.substr(p.run.start, p.run.count));
    }
    const std::uint32_t* pixels = bitmap->pixels();
    image.pixels.resize(std::size_t(image.width) * image.height * 4);
    for (std::size_t i = 0; i < std::size_t(image.width) * image.height; ++i)
    {
        const std::uint32_t v = pixels[i];
        const float c = static_cast<float>(std::max({v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF})) / 255.0f;
        image.pixels[i * 4 + 0] = 255;
        image.pixels[i * 4 + 1] = 255;
        image.pixels[i * 4 + 2] = 255;
        image.pixels[i * 4 + 3] = static_cast<std::uint8_t>(255.0f * std::pow(c, 0.8f) + 0.5f);
    }
    if (previousBitmap != nullptr)
        context.select(*previousBitmap);
    return image;
}

} // namespace native
