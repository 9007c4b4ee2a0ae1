#include "client/ui/modern/glyph_fallback_chain.h"

#include "client/foundation/game_text.h"

#include <algorithm>

namespace native
{

namespace
{

char16_t FoldCase(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool SameFace(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return FoldCase(x) == FoldCase(y); });
}

// Selects the font for the span of one query and puts the previous one back.
class SelectedFont
{
  public:
    SelectedFont(platform::TextDeviceContext& context, platform::TextFont& font)
        : context_(context), previous_(context.select(font))
    {
    }
    ~SelectedFont()
    {
        if (previous_ != nullptr)
            context_.select(*previous_);
    }
    bool ok() const { return previous_ != nullptr; }

  private:
    platform::TextDeviceContext& context_;
    platform::TextObject* previous_;
};

} // namespace

const std::vector<std::u16string>& GlyphFallbackFaces()
{
    static const std::vector<std::u16string> faces = {
        u"Segoe UI",      u"Arial",   u"Tahoma",        u"Microsoft YaHei", u"Microsoft JhengHei", u"Yu Gothic",
        u"Meiryo",        u"Malgun Gothic", u"Gulim",   u"SimSun",          u"Leelawadee UI",      u"Nirmala UI",
        u"Ebrima",        u"Gadugi",  u"Segoe UI Historic", u"Segoe UI Symbol", u"Segoe UI Emoji",
    };
    return faces;
}

GlyphFallbackChain::GlyphFallbackChain(std::int32_t height, std::int32_t weight, std::uint32_t quality,
                                       std::u16string_view preferredFace, FontFactory factory)
    : height_(height), weight_(weight), quality_(quality),
      factory_(factory ? std::move(factory) : FontFactory(&platform::CreateTextFont))
{
    // A preferred face that is also in the fixed list stays in both places: its second entry
    // is tried the same way and fails or succeeds alike.
    if (!preferredFace.empty())
        faces_.push_back({std::u16string(preferredFace), nullptr, false});
    for (const std::u16string& face : GlyphFallbackFaces())
        faces_.push_back({face, nullptr, false});
}

bool GlyphFallbackChain::makeFont(platform::TextDeviceContext& context, FaceEntry& entry)
{
    entry.tried = true;
    platform::FontDesc desc;
    desc.face = WideToUtf8(entry.face);
    desc.height = height_;
    desc.weight = weight_;
    desc.charset = platform::kDefaultCharset;
    desc.quality = quality_;
    std::unique_ptr<platform::TextFont> font = factory_(desc);
    if (!font)
        return false;
    std::u16string realFace;
    {
        SelectedFont selected(context, *font);
        if (!selected.ok())
            return false;
        realFace = context.textFace();
    }
    // The system put another face in its place: this face is not installed.
    if (!SameFace(realFace, entry.face))
        return false;
    entry.font = std::move(font);
    return true;
}

platform::TextFont* GlyphFallbackChain::fontForCharacter(platform::TextDeviceContext& context, char16_t unit)
{
    if (const auto it = cache_.find(unit); it != cache_.end())
        return it->second;
    platform::TextFont* answer = nullptr;
    for (FaceEntry& entry : faces_)
    {
        if (!entry.tried)
            makeFont(context, entry);
        if (!entry.font)
            continue;
        SelectedFont selected(context, *entry.font);
        if (selected.ok() && context.glyphIndex(unit) != platform::kMissingGlyph)
        {
            answer = entry.font.get();
            break;
        }
    }
    cache_.emplace(unit, answer);
    return answer;
}

} // namespace native
