/*
 * Draws the party and raid windows anew from view structs, which it only reads. Each window
 * function returns false before creating a canvas when its view is hidden or the toolkit has no
 * pipeline; otherwise it opens a canvas at the window's position and paints back to front. Member
 * cards carry interface coordinates and open their own canvas, so they are drawn outside the
 * window canvases. Fading works by scaling the toolkit's shared interface opacity for the length
 * of a scope, which is why that scope must put the old value back.
 */
#include "client/ui/dialogs/union_windows.h"

#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <array>
#include <string>

namespace native
{
namespace
{

namespace dp = dialog_palette;
using namespace palette;

// Colour channels come in as 0 to 255, but alpha is already a 0 to 1 fraction and passes through
// unscaled.
UiColour UnionRgb(int r, int g, int b, float a = 1.0f)
{
    return UiColour{r / 255.0f, g / 255.0f, b / 255.0f, a};
}

// Alpha sits in the top byte: 0xFF804000 becomes red 128/255, about 0.50, green 64/255, about
// 0.25, blue 0 and alpha 1.
UiColour UnionArgb(std::uint32_t argb)
{
    return UiColour{((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                    ((argb >> 24) & 0xFF) / 255.0f};
}

// Widening char by char is enough because std::to_string yields only ASCII digits and perhaps a
// minus sign.
std::u16string UnionDecimal(std::int64_t value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// The interface opacity scaled for a while, restored when it goes.
class UnionScaledOpacity
{
  public:
    // The factor multiplies the current opacity, so nested scopes compound: 0.8 scaled by 0.5
    // gives 0.4, and the destructor returns it to 0.8. Scopes must therefore end in reverse order
    // of creation.
    UnionScaledOpacity(ModernToolkit& toolkit, float factor) : toolkit_(toolkit), saved_(toolkit.interfaceOpacity())
    {
        toolkit_.setInterfaceOpacity(saved_ * factor);
    }
    ~UnionScaledOpacity() { toolkit_.setInterfaceOpacity(saved_); }
    // A copy would restore the saved opacity a second time, possibly over a value set since, so
    // copying is ruled out.
    UnionScaledOpacity(const UnionScaledOpacity&) = delete;
    UnionScaledOpacity& operator=(const UnionScaledOpacity&) = delete;

  private:
    ModernToolkit& toolkit_;
    float saved_;
};

struct UnionRaidOption
{
    std::u16string_view label;
    std::int32_t x, y;
};
// The position in this table is also the index into RaidGroupView's options, so entry 3 here shows
// options[3]; reordering one side alone would tick the wrong boxes. Coordinates are relative to
// the window.
constexpr std::array<UnionRaidOption, 6> kUnionRaidOptions{{{u"Group Loot", 30, 311},
                                                  {u"Random Loot", 142, 311},
                                                  {u"Master Loot", 30, 343},
                                                  {u"Automatic Invite", 306, 311},
                                                  {u"Raid Window On/Off", 439, 311},
                                                  {u"Raid Group Selection", 439, 337}}};

std::u16string_view UnionLootName(std::int32_t loot)
{
    // The codes are 1, 2 and 4, with no name for 3. An empty result makes the information panel
    // leave out its loot line and shrink.
    switch (loot)
    {
    case 1: return u"Group Loot";
    case 2: return u"Random Loot";
    case 4: return u"Master Loot";
    default: return {};
    }
}

} // namespace

std::int32_t UnionPageButtonsY(std::int32_t anchorY)
{
    // The result is relative to the window, so -25 puts the buttons 25 pixels above it. At anchor
    // 25 they land exactly on interface row 0; at 24 they would start at -1, so they move to 212
    // instead.
    return anchorY < 25 ? 212 : -25;
}

std::int32_t PartyInfoTextTop(bool showClasses)
{
    // The 26 pixels between the two values are the class row, the same 26 that DrawPartyInfoPanel
    // takes off its height.
    return showClasses ? 48 : 22;
}

void DrawMemberCard(ModernToolkit& toolkit, platform::gpu::CommandList& list, const MemberCardView& card,
                    std::uint32_t tint, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    // Only the tint's alpha byte counts: 0x80FFFFFF scales the opacity by 128/255, about 0.50.
    // Declared before the canvas, the scope outlives it, so the scaled opacity still holds when
    // the canvas is destroyed.
    const UnionScaledOpacity fade(toolkit, static_cast<float>((tint >> 24) & 0xFF) / 255.0f);
    ModernCanvas canvas(toolkit, list, 0, 0, -1, -1, uiWidth, uiHeight, kMemberCardCanvasId);
    const float x = static_cast<float>(card.x), y = static_cast<float>(card.y);
    // One number carries two marks: 0.25 lights the background, 0.5 gives the bright border and
    // 0.75 does both. These fractions are exact in binary floating point, so comparing with ==
    // works.
    const bool lit = card.highlight == 0.25f || card.highlight == 0.75f;
    canvas.fillGradientRect(x, y, 96, 33, WithAlphaOf(lit ? Garnet : Ink, 0.85f), WithAlphaOf(InkDark, 0.85f),
                            card.highlight >= 0.5f ? Ember : RoseLine, {4, 0, 4, 0});
    // barWidth is in pixels out of 90: 45 fills half, and 120 is clamped to a full bar.
    if (card.hasBar)
        canvas.drawProgressBar(x + 4, y + 24, 90, 6, static_cast<float>(std::clamp(card.barWidth, 0, 90)) / 90.0f,
                               Ember, Crimson);
    // A class icon moves the name 20 pixels right; a negative index means no icon and must be
    // ruled out before the cast to unsigned.
    float nameX = x + 4;
    if (card.classIcon >= 0)
    {
        canvas.drawEmblem(static_cast<std::uint32_t>(card.classIcon), x + 12, y + 12, 18, false);
        nameX = x + 24;
    }
    const UiColour nameColour = UnionArgb(card.nameColour);
    // The name may reach x + 92, less 24 pixels kept for the second text when there is one. That
    // leaves 88 pixels for a bare name and 92 - 24 - 24 = 44 with both icon and second text.
    if (!card.name.empty())
        canvas.drawText(4, canvas.elideText(4, card.name, x + 92 - nameX - (card.secondText.empty() ? 0 : 24)), nameX,
                        y + 8, nameColour);
    if (!card.secondText.empty())
        canvas.drawText(4, card.secondText, x + 92, y + 8, nameColour, 'r');
    if (card.leaderMark != 0)
        canvas.fillDiamond(x + 90, y + 6, 4, card.leaderMark == 1 ? Gold : Amber, InkDeep);
}

bool DrawModernRaidGroupWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list, const RaidGroupView& view,
                               std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth,
                               std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    {
        // The braces end this canvas before the member cards open theirs.
        ModernCanvas canvas(toolkit, list, view.x, view.y, mouseX, mouseY, uiWidth, uiHeight, kRaidGroupCanvasId);
        canvas.drawWindowFrame(575, 440, 260);
        // pressedButton names the one control shown as held down: 1 is this header button, 2 is OK
        // and 3 is Cancel.
        DrawModernDialogHeader(canvas, 575, u"Raid Group", u"", DialogRect{538, 16, 22, 22},
                               view.pressedButton == 1 ? kButtonPressed : kButtonNormal, 35712);
        for (std::int32_t g = 1; g <= 5; ++g)
        {
            // Columns are 111 apart and 109 wide, leaving a 2-pixel gap; group 3 starts at 20 +
            // 111 * 2 = 242.
            const float px = 20.0f + 111.0f * static_cast<float>(g - 1);
            canvas.fillGradientRect(px, 46, 109, 248, UnionRgb(5, 3, 4, 0.5f), UnionRgb(5, 3, 4, 0.5f), dp::Rule);
            canvas.drawText(4, u"Group " + UnionDecimal(g), px + 55.5f, 52, dp::Gold, 'c');
        }
        for (std::size_t i = 0; i < kUnionRaidOptions.size(); ++i)
        {
            const UnionRaidOption& option = kUnionRaidOptions[i];
            const float ox = static_cast<float>(option.x), oy = static_cast<float>(option.y);
            canvas.fillGradientRect(ox, oy, 16, 16, dp::Ink, dp::Ink, view.options[i] ? dp::Accent : dp::RuleStrong);
            if (view.options[i])
                canvas.fillRect(ox + 4, oy + 4, 8, 8, dp::Accent);
            // The label is cut against the window's right side, not the next option: at x 439 it
            // has 575 - 439 - 30 = 106 pixels.
            canvas.drawText(10, canvas.elideText(10, option.label, 575.0f - ox - 30.0f), ox + 22, oy + 2,
                            UnionRgb(217, 206, 204));
        }
        canvas.drawText(10, u"Window Transparency", 431, 339, UnionRgb(217, 206, 204), 'r');
        canvas.fillRect(301, 368, 257, 2, dp::RuleStrong);
        // knobOffset is a distance in pixels, not a fraction. The knob's middle, 361 + 8, matches
        // that of the 2-pixel track, 368 + 1.
        const float knob = 286.0f + static_cast<float>(view.knobOffset);
        canvas.fillGradientRect(knob, 361, 16, 16, view.knobActive ? UnionRgb(255, 59, 82) : UnionRgb(40, 20, 26),
                                view.knobActive ? UnionRgb(224, 27, 53) : UnionRgb(29, 15, 19), dp::Accent, {3, 0, 3, 0});
        canvas.drawButton(UiRect{380, 402, 65, 25}, u"OK", 1, true, false, -1, view.pressedButton == 2, 35730);
        canvas.drawButton(UiRect{467, 402, 65, 25}, u"Cancel", 0, true, false, -1, view.pressedButton == 3, 35731);
    }
    // Cards come last so that they lie over the group columns; the opaque tint leaves the opacity
    // as it is.
    for (const MemberCardView& card : view.members)
        DrawMemberCard(toolkit, list, card, 0xFFFFFFFF, uiWidth, uiHeight);
    return true;
}

bool DrawUnionPartyWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list, const UnionPartyPagesView& view,
                          std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.visible || toolkit.pipeline() == nullptr)
        return false;
    // Cards and page buttons each apply the fade themselves. Scaling the opacity here as well
    // would apply it twice, turning a half fade into a quarter.
    for (const MemberCardView& card : view.members)
        DrawMemberCard(toolkit, list, card, view.fadeColor, uiWidth, uiHeight);
    DrawUnionPartyPages(toolkit, list, view, mouseX, mouseY, uiWidth, uiHeight);
    return true;
}

bool DrawUnionPartyPages(ModernToolkit& toolkit, platform::gpu::CommandList& list, const UnionPartyPagesView& view,
                         std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.visible || toolkit.pipeline() == nullptr)
        return false;
    const UnionScaledOpacity fade(toolkit, static_cast<float>((view.fadeColor >> 24) & 0xFF) / 255.0f);
    ModernCanvas canvas(toolkit, list, view.x, view.y, mouseX, mouseY, uiWidth, uiHeight, kUnionPagesCanvasId);
    const std::int32_t y = UnionPageButtonsY(view.y);
    // view.page counts from 0 while labels and button ids count from 1, so page 0 marks button 1
    // as current.
    for (std::int32_t i = 1; i <= 5; ++i)
        canvas.drawButton(UiRect{370 + 24 * (i - 1), y, 22, 22}, UnionDecimal(i), 5, true, i == view.page + 1, -1, false,
                          static_cast<std::uint32_t>(i));
    return true;
}

bool DrawUnionPanelTabs(ModernToolkit& toolkit, platform::gpu::CommandList& list, const UnionPanelView& view,
                        std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.visible || toolkit.pipeline() == nullptr)
        return false;
    // The offset keeps this canvas id apart from that of the page buttons.
    ModernCanvas canvas(toolkit, list, view.x, view.y, -1, -1, uiWidth, uiHeight, kUnionPagesCanvasId + 100);
    for (std::int32_t i = 0; i < 5; ++i)
    {
        const std::int32_t state = view.tabStates[static_cast<std::size_t>(i)];
        // Numbers run on across pages of five: page 2 shows 11 to 15. Tab state 3 is passed as
        // current and 2 as pressed; other values draw a plain button.
        canvas.drawButton(UiRect{20 + 24 * i, 7, 22, 22}, UnionDecimal(view.page * 5 + i + 1), 5, true, state == 3, -1,
                          state == 2, 0x200u + static_cast<std::uint32_t>(i));
    }
    return true;
}

bool DrawPartyInfoPanel(ModernToolkit& toolkit, platform::gpu::CommandList& list, const PartyInfoView& view,
                        std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.visible || toolkit.pipeline() == nullptr)
        return false;
    const std::u16string_view loot = UnionLootName(view.lootMode);
    // The height follows the rows actually shown: 85 with all of them, 59 without classes, 70
    // without a loot line and 44 with neither.
    const float height = 85.0f - (view.showClasses ? 0.0f : 26.0f) - (loot.empty() ? 15.0f : 0.0f);
    ModernCanvas canvas(toolkit, list, view.x, view.y, -1, -1, uiWidth, uiHeight, kPartyInfoCanvasId);
    canvas.drawHudPanel(272, height, false, 40);
    canvas.drawText(4, u"Members : " + UnionDecimal(view.memberCount), 10, 7, Ivory);
    if (view.showClasses)
    {
        // Maps each position in classCounts to its emblem cell, so count 0 appears beside emblem
        // 2. Changing the order of the emblems here does not move the counts.
        static constexpr std::array<std::uint32_t, 6> cells{2, 5, 1, 0, 3, 4};
        for (std::size_t s = 0; s < 6; ++s)
        {
            const float x = 10.0f + 42.0f * static_cast<float>(s);
            canvas.drawEmblem(cells[s], x + 11, 33, 22, false);
            canvas.drawText(4, UnionDecimal(view.classCounts[s]), x + 24, 27, view.classCounts[s] > 0 ? Ivory : Ash);
        }
    }
    // With classes and a loot name, loot is at 48 and the invite line at 63; without a loot name
    // the invite line moves up to 48, matching the 15 pixels taken off the height.
    float y = static_cast<float>(PartyInfoTextTop(view.showClasses));
    if (!loot.empty())
    {
        canvas.drawText(4, loot, 10, y, Bone);
        y += 15;
    }
    canvas.drawText(4, std::u16string(u"Automatic Invite") + (view.autoInvite ? u" : On" : u" : Off"), 10, y, Bone);
    return true;
}

} // namespace native
