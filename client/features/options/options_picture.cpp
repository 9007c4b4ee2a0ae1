/*
 * Turns an OptionsView into the list of items that draws the options window. BuildOptionsPicture
 * settles the frame and title, then fills the list through a PictureBuilder: the menu alone for
 * page 0, otherwise the close button, the page's own controls and the bottom buttons. Items are
 * placed relative to the window, and their order matters, because an open list has to come after
 * the controls it covers. Each control is given an action code and index, which are compared with
 * the view's hovered and pressed actions to light it. The view is only read; all output goes into
 * the returned picture.
 */
#include "client/features/options/options_picture.h"

#include "client/features/options/key_pages.h"
#include "client/features/options/options_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

using Kind = OptionsDrawItem::Kind;

// Indexed by menu entry, so the order is tied to menuEnabled and to the index in action code 1.
// Outside the world only the first three are used.
constexpr std::array<std::u16string_view, kOptionsMenuEntryCount> kMenuLabels = {
    u"Graphics", u"Sound", u"User", u"Extra hotkeys", u"Hotkeys", u"NPC guide", u"Character screen", u"Exit game",
    u"Back to play"};
// The page names shown after the title, by page number (the menu, 0, is "System").
constexpr std::array<std::u16string_view, 9> kPageNames = {
    u"System", u"Graphics", u"Sound", u"User", u"Extra hotkeys", u"Hotkeys", u"D3D12 renderer", u"NPC guide",
    u"Debug D3D12"};
// Shares its order with kGraphicSliderMaxima and with the values array in AddGraphicPage; moving
// one label means moving all three.
constexpr std::array<std::u16string_view, 4> kGraphicSliderLabels = {u"Glow effect", u"Brightness", u"Detail",
                                                                     u"Visual distance"};
// Follows the order of graphicFlags. A count raised without a new label would still compile and
// leave an empty text at the end.
constexpr std::array<std::u16string_view, kGraphicFlagCount> kGraphicFlagLabels = {
    u"Shadow effect", u"Water surface effect", u"Capes", u"Helmets", u"Effects"};
constexpr std::array<std::u16string_view, 3> kSoundSliderLabels = {u"Background music", u"Sound effects",
                                                                   u"Environment"};
constexpr std::array<std::u16string_view, 3> kSoundFlagLabels = {u"Character sounds", u"NPC sounds",
                                                                 u"Risk sensor"};
// Follows the order of userFlags, and the same index picks the checkbox's rectangle and its
// action, so a label cannot be moved alone.
constexpr std::array<std::u16string_view, kUserFlagCount> kUserFlagLabels = {
    u"Use mouse",        u"Invert mouse buttons", u"Invert up / down", u"My name",       u"Other players",
    u"Monster names",    u"Banned-word filter",   u"All windows",      u"Reject battle", u"Reject party",
    u"Warning messages", u"Reject trade",         u"Re-open UI",       u"Shake screen",  u"Word balloons",
    u"Hide damage"};

// Decimal digits and the minus sign are plain ASCII, so widening char by char gives valid UTF-16.
std::u16string PictureNumber(std::int64_t value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

std::u16string DepthText(std::int32_t depth)
{
    return PictureNumber(depth) + u"-bit";
}

} // namespace

// "value / steps", the value held between 0 and the steps and cut to a whole number.
std::u16string FormatSliderFraction(float value, std::int32_t steps)
{
    // NaN has to be stopped here: clamp would let it through, and converting it to an integer is
    // undefined.
    if (steps < 1 || !std::isfinite(value))
        throw std::runtime_error("Invalid original option slider value");
    // Both ends are held before the cut: with 4 steps, 3.9 reads "3 / 4", 7 reads "4 / 4" and -1
    // reads "0 / 4".
    const float held = std::clamp(value, 0.0f, static_cast<float>(steps));
    return PictureNumber(static_cast<std::int64_t>(held)) + u" / " + PictureNumber(steps);
}

// The value as a share of the steps in whole per cent, halves rounded away from zero.
std::u16string FormatSliderPercent(float value, std::int32_t steps)
{
    // With 6 steps, 1 is 16.67 and reads "17%", while 3 reads "50%". The value is not held to the
    // steps here, so the caller passes one already in range.
    return PictureNumber(static_cast<std::int64_t>(std::lround(value / static_cast<float>(steps) * 100.0f))) + u"%";
}

namespace
{

// Appends items to the picture and lights them from the view. It keeps references to both, so it
// must not outlive either.
class PictureBuilder
{
  public:
    PictureBuilder(const OptionsView& view, OptionsWindowView& picture) : view_(view), picture_(picture) {}

    // Returns the item just stored so that the caller can fill in the rest. Finish with that
    // reference before adding again, since growth of the list may move its items.
    OptionsDrawItem& add(Kind kind, const OptionsRect& rect, std::u16string label = {})
    {
        OptionsDrawItem item;
        item.kind = kind;
        item.x = rect.x;
        item.y = rect.y;
        item.width = rect.width;
        item.height = rect.height;
        item.label = std::move(label);
        // A provisional id, the item's place counted from 1. Controls replace it with one of at
        // least 256, so the two kinds stay apart for up to 255 items.
        item.id = static_cast<std::uint32_t>(picture_.items.size() + 1);
        picture_.items.push_back(std::move(item));
        return picture_.items.back();
    }

    OptionsDrawItem& text(std::int32_t x, std::int32_t y, std::u16string label, char alignment = 'l')
    {
        OptionsDrawItem& item = add(Kind::Text, {x, y, 0, 0}, std::move(label));
        item.alignment = alignment;
        return item;
    }

    bool hovered(std::int32_t type, std::uint64_t value) const
    {
        // hovered always holds some action, so it counts only while hoveredValid is set; pressed
        // is optional and carries that state itself.
        return view_.hoveredValid && view_.hovered.type == type && view_.hovered.value == value;
    }

    bool pressed(std::int32_t type, std::uint64_t value) const
    {
        return view_.pressed && view_.pressed->type == type && view_.pressed->value == value;
    }

    // The control's (code, index): lit while under the pointer or held, pressed while held, and
    // its animation numbered code << 8 | index.
    OptionsDrawItem& control(OptionsDrawItem& item, std::int32_t type, std::uint64_t value) const
    {
        // Set before hovered, which reads it: a held control stays lit even after the pointer has
        // slid off it.
        item.pressed = pressed(type, value);
        item.hovered = hovered(type, value) || item.pressed;
        // Code 5 with index 1 gives 5 x 256 + 1 = 1281. An index of 256 or more would run into the
        // code's bits and collide with another control.
        item.id = static_cast<std::uint32_t>(type) << 8 | static_cast<std::uint32_t>(value);
        return item;
    }

    void slider(const OptionsRect& rect, std::u16string label, std::u16string value, float position,
                std::int32_t maximum, std::int32_t type, std::uint64_t index)
    {
        // The label sits 12 pixels above the slider, outside its rectangle, so a page must leave
        // that room free. It is finished before the slider item is added.
        text(rect.x + 4, rect.y - 12, std::move(label)).font = 5;
        OptionsDrawItem& item = add(Kind::Slider, rect);
        item.value = std::move(value);
        item.position = position;
        // Keeps the maximum within what OptionsSliderKnob accepts, since it throws for anything
        // below 1.
        item.maximum = maximum < 1 ? 1 : maximum;
        control(item, type, index);
    }

    // A page section's heading.
    void section(std::int32_t y, std::u16string label)
    {
        add(Kind::Section, {0, y, 0, 0}, std::move(label));
    }

    OptionsDrawItem& checkbox(const OptionsRect& rect, std::u16string label, bool on, std::int32_t type,
                              std::uint64_t index)
    {
        OptionsDrawItem& item = add(Kind::Checkbox, rect, std::move(label));
        item.on = on;
        return control(item, type, index);
    }

  private:
    const OptionsView& view_;
    OptionsWindowView& picture_;
};

// Menu rectangles are absolute while items are relative to the window, so the menu needs this
// step. The rectangles of page controls are relative already and must not pass through it.
OptionsRect RelativeTo(const OptionsRect& window, const OptionsRect& rect)
{
    return {rect.x - window.x, rect.y - window.y, rect.width, rect.height};
}

// The window must be the frame actually shown, which outside the world is narrower than
// OptionsWindowRect; with the other one every entry would be shifted.
void AddMenu(const OptionsView& view, const OptionsRect& window, PictureBuilder& b)
{
    // A navigation entry, shown selected while held; a rule across the menu 10 (or 8) pixels
    // above the last entry and the renderer button.
    const auto entry = [&](const OptionsRect& rect, std::u16string label, bool enabled, std::int32_t code,
                           std::uint64_t index)
    {
        OptionsDrawItem& item = b.control(b.add(Kind::Button, RelativeTo(window, rect), std::move(label)), code, index);
        item.style = 3;
        item.enabled = enabled;
        item.selected = item.pressed;
    };
    const auto rule = [&](const OptionsRect& below, std::int32_t gap)
    { b.add(Kind::Line, {16, below.y - window.y - gap, window.width - 32, 1}); };
    // Entry 8 exists only in the world, so the rule above it is never drawn on the character
    // screen, while the rule above the renderer button appears in both.
    const std::size_t entries = view.inWorld ? kOptionsMenuEntryCount : 3;
    for (std::size_t i = 0; i < entries; ++i)
    {
        if (i == 8)
            rule(OptionsMenuEntryRect(view, i), 10);
        entry(OptionsMenuEntryRect(view, i), std::u16string(kMenuLabels[i]), view.menuEnabled[i], 1, i);
    }
    rule(OptionsRendererButtonRect(view), 8);
    entry(OptionsRendererButtonRect(view), u"D3D12 renderer", true, 3, 0);
    if (view.administrator)
        entry(OptionsAdminButtonRect(view), u"Debug D3D12", true, 31, 0);
}

void AddGraphicPage(const OptionsView& view, PictureBuilder& b)
{
    const GraphicOptionValues& graphic = view.characterValues.graphic;
    std::u16string resolution;
    // While the list is open the field shows the choice being made; once it is closed, the stored
    // setting.
    const std::int32_t shownId = view.resolutionListOpen ? view.pendingResolutionId : graphic.resolutionId;
    // A custom size has its text built from the stored width and height, such as "1600x900"; other
    // ids take their label from the table.
    if (shownId == kCustomResolutionId)
        resolution = PictureNumber(graphic.customWidth) + u"x" + PictureNumber(graphic.customHeight);
    else
        resolution = std::u16string(OriginalResolutionById(shownId).label);
    b.section(52, u"Display");
    b.text(24, 78, u"Resolution").muted = true;
    // A drop-down lights up under the pointer on its box or its arrow.
    const auto dropdown = [&b](const OptionsRect& rect, std::u16string value, bool open, std::int32_t box,
                               std::int32_t arrow, bool enabled)
    {
        // Built without control(), because two action codes, box and arrow, light one item. The id
        // comes from the box's code alone, so it stays the same whichever part is under the
        // pointer.
        OptionsDrawItem& item = b.add(Kind::Dropdown, rect);
        item.value = std::move(value);
        item.enabled = enabled;
        item.selected = open && enabled;
        item.pressed = b.pressed(box, 0) || b.pressed(arrow, 0);
        item.hovered = item.pressed || b.hovered(box, 0) || b.hovered(arrow, 0);
        item.id = static_cast<std::uint32_t>(box) << 8;
    };
    dropdown(ResolutionFieldRect(), resolution, view.resolutionListOpen, 16, 18, true);
    b.text(264, 78, u"Color depth").muted = true;
    // An open flag counts only while the depth can be changed. This one result decides the field's
    // text, its selected look and the rows below, so they cannot disagree.
    const bool depthListOpen = view.colorDepthListOpen && view.colorDepthAvailable;
    dropdown(ColorDepthFieldRect(), DepthText(depthListOpen ? view.pendingColorDepth : graphic.colorDepth),
             depthListOpen, 17, 19, view.colorDepthAvailable);
    // Gathered in the order of the labels and maxima, so that one index serves all three in the
    // loop.
    const std::int32_t values[4] = {graphic.glowLevel, graphic.gamma, graphic.texture, graphic.range};
    b.section(106, u"World");
    for (std::size_t i = 0; i < 4; ++i)
    {
        const float value = static_cast<float>(values[i]);
        b.slider(GraphicSliderRect(i), std::u16string(kGraphicSliderLabels[i]),
                 FormatSliderFraction(value, kGraphicSliderMaxima[i]), value, kGraphicSliderMaxima[i], 10, i);
    }
    b.section(314, u"Effects");
    for (std::size_t i = 0; i < kGraphicFlagCount; ++i)
        b.checkbox(GraphicCheckboxRect(i), std::u16string(kGraphicFlagLabels[i]), graphic.graphicFlags[i], 13, i);
    // The open lists lie over everything else of the page.
    const auto list = [&b](const OptionsRect& box, std::size_t rows)
    { b.add(Kind::ListPanel, {box.x, 94, box.width, 22 * static_cast<std::int32_t>(rows) + 4}); };
    const auto row = [&b](const OptionsRect& rect, std::u16string label, bool selected, std::int32_t code,
                          std::uint64_t index)
    { b.control(b.add(Kind::ListRow, rect, std::move(label)), code, index).selected = selected; };
    // Added after the sliders and checkboxes so that the list covers them; drawn earlier, it would
    // lie underneath.
    if (view.resolutionListOpen)
    {
        const auto& table = OriginalResolutionTable();
        list(ResolutionFieldRect(), table.size());
        // The row's action carries its place in the table, while the selected mark compares ids;
        // the two numbers need not be equal.
        for (std::size_t i = 0; i < table.size(); ++i)
            row(ResolutionListRowRect(i), std::u16string(table[i].label), table[i].id == view.pendingResolutionId, 21,
                i);
    }
    if (depthListOpen)
    {
        // Two rows make the panel 22 x 2 + 4 = 48 pixels high.
        list(ColorDepthFieldRect(), 2);
        row(ColorDepthListRowRect(0), DepthText(16), view.pendingColorDepth == 16, 22, 0);
        row(ColorDepthListRowRect(1), DepthText(32), view.pendingColorDepth == 32, 22, 1);
    }
}

void AddSoundPage(const OptionsView& view, PictureBuilder& b)
{
    const SoundOptionValues& sound = view.characterValues.sound;
    b.section(52, u"Volume");
    for (std::size_t i = 0; i < 3; ++i)
    {
        const float value = static_cast<float>(sound.soundLevels[i]);
        // Levels run from 0 to 6 and are shown as per cent, unlike the graphic sliders, which show
        // a fraction.
        b.slider(SoundSliderRect(i), std::u16string(kSoundSliderLabels[i]), FormatSliderPercent(value, 6), value, 6,
                 11, i);
    }
    b.section(218, u"Etc.");
    // These settings are separate members, so they are lined up here in the order of
    // kSoundFlagLabels.
    const bool flags[3] = {sound.voiceChar, sound.voiceNpc, sound.dangerDetect};
    for (std::size_t i = 0; i < 3; ++i)
        b.checkbox(SoundCheckboxRect(i), std::u16string(kSoundFlagLabels[i]), flags[i], 14, i);
}

void AddUserPage(const OptionsView& view, PictureBuilder& b)
{
    const UserOptionValues& user = view.characterValues.user;
    b.section(56, u"Controls");
    b.section(164, u"Names & chat");
    b.section(248, u"Other");
    // The checkboxes run through all three sections in one sequence; UserCheckboxRect alone
    // decides under which heading each one falls.
    for (std::size_t i = 0; i < kUserFlagCount; ++i)
        b.checkbox(UserCheckboxRect(i), std::u16string(kUserFlagLabels[i]), user.userFlags[i], 15, i);
    const float sensitivity = static_cast<float>(user.mouseSensitivity);
    b.slider(UserSliderRect(), u"Mouse sensitivity", FormatSliderFraction(sensitivity, 6), sensitivity, 6, 12, 0);
}

// Serves pages 4 and 5; the page number picks the rectangles and labels, while enabled states and
// key names come from the view by row.
void AddKeyPage(const OptionsView& view, PictureBuilder& b)
{
    for (std::size_t row = 0; row < kKeyRowCount; ++row)
    {
        const OptionsRect rect = KeyRowRect(view.page, row);
        const bool enabled = view.keyRowEnabled[row];
        // The label starts 152 pixels left of its box and 5 lower: row 3 of page 4, with its box
        // at 426, 90, has its label at 274, 95.
        OptionsDrawItem& label = b.text(rect.x - 152, rect.y + 5, std::u16string(KeyRowLabel(view.page, row)));
        label.font = 5;
        label.enabled = enabled;
        OptionsDrawItem& field = b.control(b.add(Kind::KeyBox, rect), 2, row);
        const bool waiting = view.hotkeyCaptureActive && view.hotkeyCaptureRow == row;
        // The row waiting for a key hides its present name and blinks an underscore as caretOn
        // changes.
        field.value = waiting ? (view.caretOn ? u"_" : u"") : view.keyNames[row];
        field.selected = waiting;
        field.enabled = enabled;
        // Must follow control(), which may just have lit the box; a disabled row shows no reaction
        // to the pointer.
        if (!enabled)
            field.hovered = false;
    }
    if (view.page == 5)
        b.add(Kind::Line, {254, 60, 1, 294});
}

void AddRendererPage(const OptionsView& view, PictureBuilder& b)
{
    for (std::size_t section = 0; section < kRendererSectionCount; ++section)
    {
        // Tabs show hover but no held state, so they skip control() and keep their provisional
        // ids.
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
        // Hidden rows are skipped without renumbering, so a slider's action index is the row's
        // number in the full set, not its place on the screen.
        if (!RendererRowShown(row, view.rendererSection, view.itemsSubPage))
            continue;
        b.slider(RendererRowRect(row), std::u16string(RendererRowLabel(row)), view.rows.text[row],
                 view.rows.position[row], view.rows.maximum[row], 4, row);
    }
    if (view.rendererSection == 0)
    {
        // "Allow tearing" stays in its place, dimmed, while the swap chain cannot tear or VSync is on.
        for (std::size_t i = 0; i < 4; ++i)
            b.checkbox(RendererCheckboxRect(i), std::u16string(RendererCheckboxLabel(i)),
                       view.rendererCheckboxes[i], 5, i)
                .enabled = i != 1 || view.tearingOffered;
    }
    // The same two conditions under which the hit test answers {32, 0}, so the button is visible
    // exactly where it can be clicked.
    if (view.inWorld && view.rendererSection == 4)
        b.add(Kind::Button, ResetInterfaceButtonRect(), u"Reset interface positions").hovered = b.hovered(32, 0);
}

// Describes the guide twice: as ordinary items marked guideStandIn, and as the state in
// picture.guide. The category must be below kHelpCategoryCount, since it indexes the names
// directly.
void AddHelpPage(const OptionsView& view, PictureBuilder& b, OptionsWindowView& picture)
{
    static constexpr std::array<std::u16string_view, kHelpCategoryCount> categories = {
        u"Basics", u"Combat", u"Items", u"Party", u"Guild", u"Travel"};
    // Taken before the first item of this page, so that the marking loop leaves out the close
    // button and the rule already in the list.
    const std::size_t first = picture.items.size();
    for (std::size_t i = 0; i < kHelpCategoryCount; ++i)
        b.add(Kind::Tab, HelpCategoryTabRect(i), std::u16string(categories[i])).selected = view.help.category == i;
    const std::uint64_t topics = HelpTopicCount(view.help.category);
    for (std::uint64_t i = 0; i < topics; ++i)
        b.add(Kind::Tab, HelpTopicButtonRect(view.help.category, i), PictureNumber(static_cast<std::int64_t>(i + 1)))
            .selected = view.help.topic == i;
    b.add(Kind::Line, {16, 160, 400, 1});
    // Topics count from 0 but are shown from 1: category 0, topic 3 reads "Page 4 of Basics".
    b.text(24, 172, u"Page " + PictureNumber(static_cast<std::int64_t>(view.help.topic + 1)) + u" of " +
                        std::u16string(categories[view.help.category]));
    // Has to run after the last item of this page; the bottom buttons come later and stay
    // unmarked.
    for (std::size_t i = first; i < picture.items.size(); ++i)
        picture.items[i].guideStandIn = true;

    NpcGuideView& guide = picture.guide;
    guide.shown = true;
    guide.category = static_cast<std::uint8_t>(view.help.category);
    guide.topic = static_cast<std::uint8_t>(view.help.topic);
    guide.scroll = static_cast<float>(view.help.scroll);
    guide.categoryChosen = view.help.categorySet;
    // With nothing hovered the guide keeps its default code and index, and likewise below with
    // nothing pressed.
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

// An invisible window gives a default picture with no items. For pages other than the menu,
// PageLayoutOf throws if the page is above 8 or the viewport width is out of range, and the
// exception passes to the caller.
OptionsWindowView BuildOptionsPicture(const OptionsView& view)
{
    OptionsWindowView picture;
    if (!view.visible)
        return picture;
    OptionsRect window = OptionsWindowRect(view);
    if (view.page == 0 && !view.inWorld)
    {
        // Outside the world the menu's frame closes round its entries: 16 pixels beside them, the
        // title's 52 above and 16 below the renderer button (and the administrator's button).
        const OptionsRect first = OptionsMenuEntryRect(view, 0);
        const OptionsRect renderer = OptionsRendererButtonRect(view);
        // The height runs from the new top to the renderer button's bottom plus 16. With the first
        // entry at y 200 and a 30-pixel button at 330, the top is 148 and the height 330 - 148 +
        // 30 + 16 = 228, or 260 for an administrator.
        window = {first.x - 16, first.y - 52, first.width + 32,
                  renderer.y - (first.y - 52) + renderer.height + 16 + (view.administrator ? 32 : 0)};
    }
    picture.shown = true;
    picture.x = window.x;
    picture.y = window.y;
    picture.width = window.width;
    picture.height = window.height;
    // "Settings" and, after it, the page's name ("// System" for the menu in the world, none
    // outside it); the window draws the part from " // " on as the title's smaller subtitle.
    picture.title = u"Settings";
    picture.menu = view.page == 0;
    picture.keyCap = picture.menu && view.inWorld;
    // A negative page turns into a huge index here, fails the size test below and takes the name
    // "System" instead of reading outside the array.
    const auto page = static_cast<std::size_t>(view.page);
    if (view.page != 0 || view.inWorld)
        picture.title += u" // " + std::u16string(page < kPageNames.size() ? kPageNames[page] : kPageNames[0]);
    PictureBuilder b(view, picture);
    if (view.page == 0)
    {
        // The menu ends here, without a close button, a bottom rule or OK and Cancel.
        AddMenu(view, window, b);
        return picture;
    }
    // Buttons a page lacks are empty in the layout and are skipped below; the guide, for one, has
    // no "Reset".
    const OptionsPageLayout layout = PageLayoutOf(view.page, view.inWorld, view.viewportWidth);
    if (layout.close)
        b.control(b.add(Kind::Close, *layout.close), 9, 0);
    b.add(Kind::Line, {1, window.height - 56, window.width - 2, 1});
    switch (view.page)
    {
    case 1: AddGraphicPage(view, b); break;
    case 2: AddSoundPage(view, b); break;
    case 3: AddUserPage(view, b); break;
    case 4:
    case 5: AddKeyPage(view, b); break;
    case 6: AddRendererPage(view, b); break;
    case 7: AddHelpPage(view, b, picture); break;
    default:
        b.section(52, u"Administrator");
        for (std::size_t line = 0; line < view.adminLines.size(); ++line)
            if (!view.adminLines[line].empty())
                b.text(24, 76 + 19 * static_cast<std::int32_t>(line), view.adminLines[line]);
        break;
    }
    // Codes 8, 7 and 6 here and 9 for the close button are the actions a click gives, so they must
    // stay in step with OptionsHitTest.
    if (layout.defaults)
        b.control(b.add(Kind::Button, *layout.defaults, u"Reset"), 8, 0);
    if (layout.cancel)
        b.control(b.add(Kind::Button, *layout.cancel, u"Cancel"), 7, 0);
    if (layout.ok)
        b.control(b.add(Kind::Button, *layout.ok, u"OK"), 6, 0).primary = true;
    return picture;
}

} // namespace native
