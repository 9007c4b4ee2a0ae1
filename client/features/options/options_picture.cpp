#include "client/features/options/options_picture.h"

#include "client/features/options/key_pages.h"
#include "client/features/options/options_layout.h"

#include <array>
#include <string>

namespace native
{
namespace
{

using Kind = OptionsDrawItem::Kind;

constexpr std::array<std::u16string_view, kOptionsMenuEntryCount> kMenuLabels = {
    u"Graphics", u"Sound", u"User", u"Extra hotkeys", u"Hotkeys", u"NPC guide", u"Character screen", u"Exit game",
    u"Back to play"};
constexpr std::array<std::u16string_view, 9> kPageTitles = {
    u"Options", u"Graphics", u"Sound", u"User", u"Extra hotkeys", u"Hotkeys", u"D3D12 renderer", u"NPC guide",
    u"Frame timing"};
constexpr std::array<std::u16string_view, 4> kGraphicSliderLabels = {u"Glow", u"Gamma", u"Texture quality",
                                                                     u"View range"};
constexpr std::array<std::u16string_view, 3> kQualityWords = {u"Low", u"Middle", u"High"};
constexpr std::array<std::u16string_view, kGraphicFlagCount> kGraphicFlagLabels = {
    u"Shadows", u"Water reflections", u"Cloaks", u"Helmets", u"Weapon effects"};
constexpr std::array<std::u16string_view, 3> kSoundSliderLabels = {u"Music", u"Effects", u"World sounds"};
constexpr std::array<std::u16string_view, 3> kSoundFlagLabels = {u"Character voices", u"NPC voices",
                                                                 u"Danger warning"};
constexpr std::array<std::u16string_view, kUserFlagCount> kUserFlagLabels = {
    u"Mouse camera",     u"Invert mouse X", u"Invert mouse Y",  u"My name",         u"Player names",
    u"Monster names",    u"Chat filter",    u"Show interface",  u"Refuse duels",    u"Refuse parties",
    u"Warning messages", u"Refuse trades",  u"Reopen windows",  u"Screen swing",    u"Speech balloons",
    u"Hide damage"};

std::u16string PictureNumber(std::int64_t value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

class PictureBuilder
{
  public:
    PictureBuilder(const OptionsView& view, OptionsWindowView& picture) : view_(view), picture_(picture) {}

    OptionsDrawItem& add(Kind kind, const OptionsRect& rect, std::u16string label = {})
    {
        OptionsDrawItem item;
        item.kind = kind;
        item.x = rect.x;
        item.y = rect.y;
        item.width = rect.width;
        item.height = rect.height;
        item.label = std::move(label);
        item.id = static_cast<std::uint32_t>(picture_.items.size() + 1);
        picture_.items.push_back(std::move(item));
        return picture_.items.back();
    }

    void text(std::int32_t x, std::int32_t y, std::u16string label, char alignment = 'l')
    {
        add(Kind::Text, {x, y, 0, 0}, std::move(label)).alignment = alignment;
    }

    bool hovered(std::int32_t type, std::uint64_t value) const
    {
        return view_.hoveredValid && view_.hovered.type == type && view_.hovered.value == value;
    }

    void slider(const OptionsRect& rect, std::u16string label, std::u16string value, float position,
                std::int32_t maximum, std::int32_t type, std::uint64_t index)
    {
        text(rect.x, rect.y - 14, std::move(label));
        OptionsDrawItem& item = add(Kind::Slider, rect);
        item.value = std::move(value);
        item.position = position;
        item.maximum = maximum < 1 ? 1 : maximum;
        item.hovered = hovered(type, index);
    }

    void checkbox(const OptionsRect& rect, std::u16string label, bool on, std::int32_t type, std::uint64_t index)
    {
        OptionsDrawItem& item = add(Kind::Checkbox, rect, std::move(label));
        item.on = on;
        item.hovered = hovered(type, index);
    }

  private:
    const OptionsView& view_;
    OptionsWindowView& picture_;
};

OptionsRect RelativeTo(const OptionsRect& window, const OptionsRect& rect)
{
    return {rect.x - window.x, rect.y - window.y, rect.width, rect.height};
}

void AddMenu(const OptionsView& view, const OptionsRect& window, PictureBuilder& b)
{
    const std::size_t entries = view.inWorld ? kOptionsMenuEntryCount : 3;
    for (std::size_t i = 0; i < entries; ++i)
    {
        OptionsDrawItem& item = b.add(Kind::Button, RelativeTo(window, OptionsMenuEntryRect(view, i)),
                                      std::u16string(kMenuLabels[i]));
        item.enabled = view.menuEnabled[i];
        item.hovered = b.hovered(1, i);
    }
    OptionsDrawItem& renderer = b.add(Kind::Button, RelativeTo(window, OptionsRendererButtonRect(view)),
                                      u"D3D12 renderer");
    renderer.hovered = b.hovered(3, 0);
    if (view.administrator)
        b.add(Kind::Button, RelativeTo(window, OptionsAdminButtonRect(view)), u"Frame timing");
}

void AddGraphicPage(const OptionsView& view, PictureBuilder& b)
{
    const GraphicOptionValues& graphic = view.characterValues.graphic;
    std::u16string resolution;
    const std::int32_t shownId = view.resolutionListOpen ? view.pendingResolutionId : graphic.resolutionId;
    if (shownId == kCustomResolutionId)
        resolution = PictureNumber(graphic.customWidth) + u"x" + PictureNumber(graphic.customHeight);
    else
        resolution = std::u16string(OriginalResolutionById(shownId).label);
    b.text(24, 76, u"Resolution");
    OptionsDrawItem& field = b.add(Kind::Field, ResolutionFieldRect());
    field.value = resolution;
    field.selected = view.resolutionListOpen;
    b.text(262, 76, u"Colour depth");
    OptionsDrawItem& depth = b.add(Kind::Field, ColorDepthFieldRect());
    depth.value = PictureNumber(view.colorDepthListOpen ? view.pendingColorDepth : graphic.colorDepth) + u" bit";
    depth.selected = view.colorDepthListOpen;
    const std::int32_t values[4] = {graphic.glowLevel, graphic.gamma, graphic.texture, graphic.range};
    for (std::size_t i = 0; i < 4; ++i)
    {
        const std::u16string value = i >= 2 ? std::u16string(kQualityWords[static_cast<std::size_t>(values[i])])
                                            : PictureNumber(values[i]);
        b.slider(GraphicSliderRect(i), std::u16string(kGraphicSliderLabels[i]), value,
                 static_cast<float>(values[i]), kGraphicSliderMaxima[i], 10, i);
    }
    for (std::size_t i = 0; i < kGraphicFlagCount; ++i)
        b.checkbox(GraphicCheckboxRect(i), std::u16string(kGraphicFlagLabels[i]), graphic.graphicFlags[i], 13, i);
    // The open lists lie over everything else of the page.
    if (view.resolutionListOpen)
    {
        const auto& table = OriginalResolutionTable();
        for (std::size_t i = 0; i < table.size(); ++i)
            b.add(Kind::ListRow, ResolutionListRowRect(i), std::u16string(table[i].label)).selected =
                table[i].id == view.pendingResolutionId;
    }
    if (view.colorDepthListOpen)
    {
        b.add(Kind::ListRow, ColorDepthListRowRect(0), u"16 bit").selected = view.pendingColorDepth == 16;
        b.add(Kind::ListRow, ColorDepthListRowRect(1), u"32 bit").selected = view.pendingColorDepth == 32;
    }
}

void AddSoundPage(const OptionsView& view, PictureBuilder& b)
{
    const SoundOptionValues& sound = view.characterValues.sound;
    for (std::size_t i = 0; i < 3; ++i)
        b.slider(SoundSliderRect(i), std::u16string(kSoundSliderLabels[i]), PictureNumber(sound.soundLevels[i]),
                 static_cast<float>(sound.soundLevels[i]), 6, 11, i);
    const bool flags[3] = {sound.voiceChar, sound.voiceNpc, sound.dangerDetect};
    for (std::size_t i = 0; i < 3; ++i)
        b.checkbox(SoundCheckboxRect(i), std::u16string(kSoundFlagLabels[i]), flags[i], 14, i);
}

void AddUserPage(const OptionsView& view, PictureBuilder& b)
{
    const UserOptionValues& user = view.characterValues.user;
    for (std::size_t i = 0; i < kUserFlagCount; ++i)
        b.checkbox(UserCheckboxRect(i), std::u16string(kUserFlagLabels[i]), user.userFlags[i], 15, i);
    b.slider(UserSliderRect(), u"Mouse sensitivity", PictureNumber(user.mouseSensitivity),
             static_cast<float>(user.mouseSensitivity), 6, 12, 0);
}

void AddKeyPage(const OptionsView& view, PictureBuilder& b)
{
    for (std::size_t row = 0; row < kKeyRowCount; ++row)
    {
        const OptionsRect rect = KeyRowRect(view.page, row);
        b.text(rect.x - 150, rect.y + 5, std::u16string(KeyRowLabel(view.page, row)));
        OptionsDrawItem& field = b.add(Kind::Field, rect);
        const bool waiting = view.hotkeyCaptureActive && view.hotkeyCaptureRow == row;
        field.value = waiting ? (view.caretOn ? u"press a key" : u"") : view.keyNames[row];
        field.selected = waiting;
        field.hovered = b.hovered(2, row);
    }
}

void AddRendererPage(const OptionsView& view, PictureBuilder& b)
{
    for (std::size_t section = 0; section < kRendererSectionCount; ++section)
    {
        OptionsDrawItem& tab = b.add(Kind::Tab, RendererTabRect(section), std::u16string(RendererSectionLabel(section)));
        tab.selected = view.rendererSection == section;
        tab.hovered = b.hovered(29, section);
    }
    if (view.rendererSection == kItemsSection)
    {
        for (std::size_t sub = 0; sub < kItemsSubPageCount; ++sub)
        {
            OptionsDrawItem& tab = b.add(Kind::Tab, ItemsSubPageTabRect(sub), std::u16string(ItemsSubPageLabel(sub)));
            tab.selected = view.itemsSubPage == sub;
        }
    }
    for (std::size_t row = 0; row < kRendererRowCount; ++row)
    {
        if (!RendererRowShown(row, view.rendererSection, view.itemsSubPage))
            continue;
        b.slider(RendererRowRect(row), std::u16string(RendererRowLabel(row)), view.rows.text[row],
                 view.rows.position[row], view.rows.maximum[row], 4, row);
    }
    if (view.rendererSection == 0)
    {
        for (std::size_t i = 0; i < 4; ++i)
        {
            if (i == 1 && !view.tearingOffered)
                continue;
            b.checkbox(RendererCheckboxRect(i), std::u16string(RendererCheckboxLabel(i)), view.rendererCheckboxes[i],
                       5, i);
        }
    }
    if (view.inWorld && view.rendererSection == 4)
        b.add(Kind::Button, ResetInterfaceButtonRect(), u"Reset interface positions").hovered = b.hovered(32, 0);
}

void AddHelpPage(const OptionsView& view, PictureBuilder& b, OptionsWindowView& picture)
{
    static constexpr std::array<std::u16string_view, kHelpCategoryCount> categories = {
        u"Basics", u"Combat", u"Items", u"Party", u"Guild", u"Travel"};
    const std::size_t first = picture.items.size();
    for (std::size_t i = 0; i < kHelpCategoryCount; ++i)
        b.add(Kind::Tab, HelpCategoryTabRect(i), std::u16string(categories[i])).selected = view.help.category == i;
    const std::uint64_t topics = HelpTopicCount(view.help.category);
    for (std::uint64_t i = 0; i < topics; ++i)
        b.add(Kind::Tab, HelpTopicButtonRect(view.help.category, i), PictureNumber(static_cast<std::int64_t>(i + 1)))
            .selected = view.help.topic == i;
    b.add(Kind::Line, {16, 160, 400, 1});
    b.text(24, 172, u"Page " + PictureNumber(static_cast<std::int64_t>(view.help.topic + 1)) + u" of " +
                        std::u16string(categories[view.help.category]));
    for (std::size_t i = first; i < picture.items.size(); ++i)
        picture.items[i].guideStandIn = true;

    NpcGuideView& guide = picture.guide;
    guide.shown = true;
    guide.category = static_cast<std::uint8_t>(view.help.category);
    guide.topic = static_cast<std::uint8_t>(view.help.topic);
    guide.scroll = static_cast<float>(view.help.scroll);
    guide.categoryChosen = view.help.categorySet;
    if (view.hoveredValid)
    {
        guide.hoveredCode = view.hovered.type;
        guide.hoveredIndex = view.hovered.value;
    }
    if (view.pressed)
    {
        guide.pressedCode = view.pressed->type;
        guide.pressedIndex = view.pressed->value;
    }
}

} // namespace

OptionsWindowView BuildOptionsPicture(const OptionsView& view)
{
    OptionsWindowView picture;
    if (!view.visible)
        return picture;
    const OptionsRect window = OptionsWindowRect(view);
    picture.shown = true;
    picture.x = window.x;
    picture.y = window.y;
    picture.width = window.width;
    picture.height = window.height;
    picture.title = std::u16string(kPageTitles.at(static_cast<std::size_t>(view.page)));
    PictureBuilder b(view, picture);
    if (view.page == 0)
    {
        AddMenu(view, window, b);
        return picture;
    }
    const OptionsPageLayout layout = PageLayoutOf(view.page, view.inWorld, view.viewportWidth);
    if (layout.close)
        b.add(Kind::Close, *layout.close).hovered = b.hovered(9, 0);
    switch (view.page)
    {
    case 1: AddGraphicPage(view, b); break;
    case 2: AddSoundPage(view, b); break;
    case 3: AddUserPage(view, b); break;
    case 4:
    case 5: AddKeyPage(view, b); break;
    case 6: AddRendererPage(view, b); break;
    case 7: AddHelpPage(view, b, picture); break;
    default: b.text(24, 76, u"Frame times are measured while this page is open."); break;
    }
    if (layout.defaults)
        b.add(Kind::Button, *layout.defaults, u"Default").hovered = b.hovered(8, 0);
    if (layout.cancel)
        b.add(Kind::Button, *layout.cancel, u"Cancel").hovered = b.hovered(7, 0);
    if (layout.ok)
    {
        OptionsDrawItem& ok = b.add(Kind::Button, *layout.ok, u"OK");
        ok.primary = true;
        ok.hovered = b.hovered(6, 0);
    }
    return picture;
}

} // namespace native
