/*
 * Draws the menu bar at the bottom of the screen and the full-blessing banner, and works out which
 * tooltip belongs under the mouse. The strip's drawing and its tooltip test both take their place
 * from MenuStripRect, so what is seen and what is hovered stay in step. DrawMainMenuBar runs the
 * strip, the button row and the tooltip in that order and then binds the scene's descriptors
 * again. The caller keeps MainMenuBarTrails from frame to frame, since it holds the meters'
 * trailing values and the texts formatted last.
 */
#include "client/ui/modern/windows/main_menu_bar.h"

#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/modern/modern_widgets.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>

namespace native
{
namespace
{

namespace pal = palette;

constexpr std::int32_t kStripHeight = 28;
// Sized for fifteen buttons: the last one starts at 12 + 48 * 14 = 684 and ends at 728, which
// leaves the same 12 free on the right as on the left. Another number of buttons needs another
// width.
constexpr std::int32_t kRowWidth = 740;
constexpr std::int32_t kRowHeight = 52;

// Widens byte by byte up to the terminating zero, so the text must not be null. The step through
// unsigned char stops a negative char from being sign-extended: byte 0xE9 becomes 0x00E9, not
// 0xFFE9.
std::u16string Ascii(const char* text)
{
    std::u16string out;
    for (const char* p = text; *p != 0; ++p)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return out;
}

std::u16string Decimal(std::uint32_t value)
{
    // The largest value, 4294967295, takes ten digits and the terminator, so it fits.
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    return Ascii(text);
}

// A screen 1280 wide gives 760, one 640 wide gives 608. Below 32 the result turns negative, and
// the tooltip's hit test then finds nothing.
std::int32_t StripWidth(std::int32_t width)
{
    return std::min(width - 32, 760);
}

// The one test for a running full blessing. The strip and the tooltip both ask it, so they switch
// together between the time left and the points.
bool FullBlessing(const MainMenuBarView& view)
{
    return view.blessingTimeLeftMs != 0;
}

// Lays the strip out as two mirrored halves around a diamond in the middle: label, meter and value
// pill for the experience on the left, the same in reverse for the blessing on the right.
// Coordinates on the canvas count from the strip's corner. The trails are moved on here, so this
// should run once a frame.
void DrawProgressStrip(ModernToolkit& toolkit, platform::gpu::CommandList& list, const MainMenuBarView& view,
                       std::int32_t mouseX, std::int32_t mouseY, std::uint32_t width, std::uint32_t height,
                       MainMenuBarTrails& trails)
{
    const UiRect strip = MenuStripRect(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                       view.offset[0], view.offset[1]);
    ModernCanvas canvas(toolkit, list, strip.x, strip.y, mouseX, mouseY, width, height, kMenuStripWindowId);
    const float s = static_cast<float>(strip.width);

    // Drawn before the body and two lower, so that the body covers its middle and the glow shows
    // around the edge.
    UiQuad shadow;
    shadow.x = 0;
    shadow.y = 2;
    shadow.width = s;
    shadow.height = kStripHeight;
    shadow.glowColor = {0, 0, 0, 0.55f};
    shadow.glowRadius = 6;
    canvas.addQuad(shadow);
    UiQuad body;
    body.width = s;
    body.height = kStripHeight;
    body.cuts = {6, 0, 6, 0};
    body.fillTop = WithAlphaOf(pal::Ink, 0.93f);
    body.fillBottom = WithAlphaOf(pal::InkDeep, 0.93f);
    body.strokeColor = pal::RoseLine;
    canvas.addQuad(body);
    canvas.fillRect(9, 0, 60, 2, pal::Ember);

    // The wider of the two labels sets the room for both, which keeps the meters equally long.
    const float labelWidth = static_cast<float>(
        std::max(canvas.measureText(4, u"Bless"), canvas.measureText(4, u"Exp")) + 24);
    // Worked out from the middle: at a width of 760 the pill starts at 380 - 12 - 64 = 304 and the
    // meter ends at 296, 8 before it. The right half mirrors this, with its pill at 760 - 304 - 64
    // = 392 and its meter from 464.
    const float pill = std::floor(s / 2) - 12 - 64;
    const float meter = pill - 8 - labelWidth;

    const float e = MenuExperiencePercent(view.experience, view.levelStart, view.levelEnd);
    const std::int32_t relX = mouseX - strip.x;
    const std::int32_t relY = mouseY - strip.y;
    const bool stripHovered = relX >= 0 && relX < strip.width && relY >= 0 && relY < kStripHeight;
    const float he = canvas.hoverAmount(0, stripHovered && relX < strip.width / 2);
    const float hb = canvas.hoverAmount(1, stripHovered && relX >= strip.width / 2);
    // After a long pause between frames the trails still move by no more than a step of 0.1, and a
    // negative step counts as none.
    const float step = std::clamp(canvas.timeStep(), 0.0f, 0.1f);

    // The percentage goes in as a share of 10000, so 25% is passed as 2500. The trail comes back
    // in 128ths and is divided by 128 for the meter, which takes fractions.
    StepOriginalStatusBar(static_cast<std::uint32_t>(e * 100), 10000, trails.experience, step);
    canvas.drawText(4, u"Exp", 12, 11, MixColour(pal::Ash, pal::Ivory, he));
    DrawMenuMeter(canvas, labelWidth, 10, meter, 8, e / 100, trails.experience / 128, pal::Ember, pal::Garnet,
                  WithAlphaOf(pal::Ember, 0.8f), he, false, 0);
    // The bits are compared, so any change of the float formats the text again, and the empty
    // optional of the first frame differs from every value.
    if (trails.percentBits != std::bit_cast<std::uint32_t>(e))
    {
        char percent[16];
        std::snprintf(percent, sizeof percent, "%.1f%%", static_cast<double>(e));
        trails.percentText = Ascii(percent);
        trails.percentBits = std::bit_cast<std::uint32_t>(e);
    }
    DrawMenuValuePill(canvas, pill, 14, 64, 18, trails.percentText, pal::Ivory);

    const float f = std::clamp(view.blessingFraction, 0.0f, 1.0f);
    StepOriginalStatusBar(static_cast<std::uint32_t>(f * 10000), 10000, trails.blessing, step);
    if (FullBlessing(view))
        DrawMenuValuePill(canvas, s - pill - 64, 14, 64, 18, FormatRemainingMs(view.blessingTimeLeftMs), pal::Gold);
    else
    {
        // Not reached during a full blessing, so the stored points may be old when it ends; the
        // comparison then brings the text up to date before it is drawn.
        if (trails.points != view.blessingPoints)
        {
            trails.pointsText = Decimal(view.blessingPoints);
            trails.points = view.blessingPoints;
        }
        DrawMenuValuePill(canvas, s - pill - 64, 14, 64, 18, trails.pointsText, pal::Ivory);
    }
    DrawMenuMeter(canvas, s - labelWidth - meter, 10, meter, 8, f, trails.blessing / 128, pal::Gold, pal::Bronze,
                  WithAlphaOf(pal::Gold, 0.8f), hb, true, view.blessingGlow);
    canvas.drawText(4, u"Bless", s - 12, 11, MixColour(pal::Ash, pal::Ivory, hb), 'r');

    // The outline's opacity runs from 0.35 at a glow of 0 to 1 at a glow of 1, so it stays visible
    // at the low end of the pulse.
    if (FullBlessing(view))
        canvas.fillDiamond(s / 2, 14, 4.5f, {0.902f, 0.784f, 0.541f, 0.35f + 0.65f * view.blessingGlow}, pal::Gold);
    else
        canvas.fillDiamond(s / 2, 14, 4.5f, pal::InkRaised, pal::RoseLine);
}

// The index ties a button together: it picks the place, the hover and open state, the icon and the
// entry of MenuButton. Which button is hovered or pressed comes from the view; the mouse position
// only goes to the canvas.
void DrawButtonRow(ModernToolkit& toolkit, platform::gpu::CommandList& list, const MainMenuBarView& view,
                   std::int32_t mouseX, std::int32_t mouseY, std::uint32_t width, std::uint32_t height)
{
    const UiRect row = MenuRowRect(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                   view.offset[0], view.offset[1]);
    ModernCanvas canvas(toolkit, list, row.x, row.y, mouseX, mouseY, width, height, kMenuRowWindowId);
    canvas.drawWindowFrame(kRowWidth, kRowHeight, 360);
    for (std::uint32_t i = 0; i < kHudMenuButtonCount; ++i)
    {
        const float x = 12.0f + 48.0f * static_cast<float>(i);
        const bool hovered = view.hoveredButton == static_cast<std::int32_t>(i);
        const float t = canvas.hoverAmount(i, hovered);
        // The offset of 256 keeps the key of the open state apart from the hover key of the same
        // button, so the two amounts change independently.
        const float u = canvas.hoverAmount(i + 256, view.openFlags[i] != 0);
        UiQuad box;
        box.x = x;
        box.y = 6;
        box.width = 44;
        box.height = 40;
        box.cuts = {4, 0, 4, 0};
        // A pressed button looks pressed only while the pointer is still on it; dragged off, it
        // falls back to the normal fill.
        if (hovered && view.pressedButton == static_cast<std::int32_t>(i))
        {
            box.fillTop = pal::Garnet;
            box.fillBottom = pal::Garnet;
        }
        else
        {
            box.fillTop = MixColour(pal::Ink, pal::InkRaised, t);
            box.fillBottom = MixColour(pal::InkDark, pal::Ink, t);
        }
        // The edge's opacity goes from 0.13 at rest to 0.8 at full hover.
        box.strokeColor = WithAlphaOf(MixColour(pal::Rose, pal::Ember, t), 0.13f + 0.67f * t);
        const UiColour iconBackground = box.fillTop;
        canvas.addQuad(box);
        // Skipped while the open amount is close to nothing, which saves a quad for each closed
        // button. The bar is 28 wide and starts 8 in, so it sits centred in the 44 of the box.
        if (u > 0.01f)
        {
            UiQuad underline;
            underline.x = x + 8;
            underline.y = 43;
            underline.width = 28;
            underline.height = 2;
            underline.fillTop = WithAlphaOf(pal::Ember, u);
            underline.fillBottom = underline.fillTop;
            underline.glowColor = WithAlphaOf(pal::Crimson, 0.7f * u);
            underline.glowRadius = 3;
            canvas.addQuad(underline);
        }
        // The open state is mixed in first and the hover over it, so the hover colour takes over
        // on an open button too.
        DrawModernIcon(canvas, static_cast<std::uint8_t>(i), x + 22, 25, 20,
                       MixColour(MixColour(pal::Ash, pal::Bone, u), pal::Ivory, t), iconBackground);
        const MenuButtonEntry& entry = MenuButton(i);
        if (!entry.key.empty())
            canvas.drawText(4, entry.key, x + 39, 16, MixColour(pal::Smoke, pal::Bone, t), 'r');
    }
}

} // namespace

// On a screen of 1280 x 720 with no offset this gives x 260, y 684 and a width of 760, which
// leaves 8 free below the strip.
UiRect MenuStripRect(std::int32_t width, std::int32_t height, std::int32_t dx, std::int32_t dy)
{
    const std::int32_t s = StripWidth(width);
    return {dx + (width - s) / 2, dy + height - 36, s, kStripHeight};
}

// The row ends at H - 42, 6 above the strip's top at H - 36. Its width is fixed, so on a screen
// narrower than 740 it runs over both sides.
UiRect MenuRowRect(std::int32_t width, std::int32_t height, std::int32_t dx, std::int32_t dy)
{
    return {dx + (width - kRowWidth) / 2, dy + height - 94, kRowWidth, kRowHeight};
}

float MenuExperiencePercent(std::uint32_t current, std::uint32_t levelStart, std::uint32_t levelEnd)
{
    // Tested before the span, so a level with no span still gives 100 when the experience stands
    // exactly at its end.
    if (current == levelEnd)
        return 100.0f;
    // Must come before the clamp and the subtraction: std::clamp needs its lower bound not above
    // its upper one, and the unsigned difference would wrap around.
    if (levelStart >= levelEnd)
        return 0.0f;
    // With 150 in a level from 100 to 300 this is 50 / 200 * 100 = 25. Experience outside the
    // level is pulled to its nearer end first.
    const double clamped = std::clamp(current, levelStart, levelEnd);
    const double e = (clamped - levelStart) / static_cast<double>(levelEnd - levelStart) * 100.0;
    if (std::isnan(e))
        return 0.0f;
    // Past the end of the level the result stays at 99.9, as 100 is kept for the exact end. The
    // lower bound of 0.001 still prints as 0.0%.
    return static_cast<float>(std::clamp(e, 0.001, 99.9));
}

// The table is built on the first call and lives on, so the reference stays valid. Its order is
// also that of the icons and of the view's open flags, so moving an entry means moving those too.
// An index past the end throws std::out_of_range.
const MenuButtonEntry& MenuButton(std::size_t index)
{
    static const std::array<MenuButtonEntry, kHudMenuButtonCount> kButtons{{
        {u"Item Mall", u""},
        {u"Status", u"T"},
        {u"Bag", u"I"},
        {u"Skills", u"K"},
        {u"Actions", u"B"},
        {u"Quests", u""},
        {u"Social", u"G"},
        {u"Options", u"O"},
        {u"Identity", u""},
        {u"Battlefield", u""},
        {u"Rewards", u""},
        {u"Travel", u""},
        {u"Ascension", u""},
        {u"RaraViv", u""},
        {u"Market", u""},
    }};
    return kButtons.at(index);
}

MenuTooltip MainMenuTooltip(const MainMenuBarView& view, std::int32_t mouseX, std::int32_t mouseY,
                            std::int32_t width, std::int32_t height,
                            const std::function<std::u16string(std::uint32_t)>& messageText)
{
    MenuTooltip tip;
    // A hovered button wins over the strip, and the range check keeps MenuButton from throwing on
    // an index such as -1.
    if (view.hoveredButton >= 0 && view.hoveredButton < static_cast<std::int32_t>(kHudMenuButtonCount))
    {
        const MenuButtonEntry& entry = MenuButton(static_cast<std::size_t>(view.hoveredButton));
        tip.title = entry.label;
        if (!entry.key.empty())
            tip.lines.push_back(u"Shortcut  " + entry.key);
        return tip;
    }
    const UiRect strip = MenuStripRect(width, height, view.offset[0], view.offset[1]);
    const std::int32_t x = mouseX - strip.x;
    const std::int32_t y = mouseY - strip.y;
    if (x < 0 || x >= strip.width || y < 0 || y >= kStripHeight)
        return tip;
    if (x < strip.width / 2)
    {
        tip.title = u"Experience";
        tip.lines.push_back(FormatExperienceText(view.experience, view.levelStart, view.levelEnd));
        return tip;
    }
    tip.title = u"Blessing";
    if (FullBlessing(view))
        tip.lines.push_back(u"Full blessing " + FormatRemainingMs(view.blessingTimeLeftMs) + u" left");
    else
        tip.lines.push_back(u"Bless " + Decimal(view.blessingPoints) + u" / " + Decimal(view.blessingMaximum));
    // An empty function would throw when called, hence the test. Effects 1 to 27 become messages
    // 5127 to 5153; other numbers, such as 0, add no line.
    if (messageText)
        for (const std::uint8_t n : view.blessingEffects)
            if (n >= 1 && n <= 27)
                tip.lines.push_back(messageText(n + 5126u));
    return tip;
}

// While the bar is hidden or there is no pipeline, this returns before anything is drawn, so the
// trails stand still and go on from their old values later.
MenuTooltip DrawMainMenuBar(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                            const MainMenuBarView& view, std::int32_t mouseX, std::int32_t mouseY,
                            std::uint32_t width, std::uint32_t height, MainMenuBarTrails& trails,
                            const std::function<std::u16string(std::uint32_t)>& messageText)
{
    if (!view.shown || toolkit.pipeline() == nullptr)
        return {};
    DrawProgressStrip(toolkit, list, view, mouseX, mouseY, width, height, trails);
    DrawButtonRow(toolkit, list, view, mouseX, mouseY, width, height);
    // Comes after both pieces so that the box lies over them.
    const MenuTooltip tip = MainMenuTooltip(view, mouseX, mouseY, static_cast<std::int32_t>(width),
                                            static_cast<std::int32_t>(height), messageText);
    if (!tip.title.empty())
        toolkit.drawTooltipBox(list, mouseX, mouseY, tip.title, tip.lines, width, height);
    RebindSceneDescriptors(renderer, list);
    return tip;
}

// The lower edge lies at a third of the screen's height: at 1280 x 720 the banner stands at 512,
// 176 and ends at 240.
UiRect BlessingBannerRect(std::int32_t width, std::int32_t height)
{
    return {width / 2 - 128, height / 3 - 64, 256, 64};
}

void DrawBlessingBanner(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                        const BlessingBannerView& banner, std::uint32_t timeLeftMs, std::uint32_t width,
                        std::uint32_t height)
{
    // The opacity steps as the original banner's does, in 255ths.
    const float a = std::floor(std::clamp(banner.alpha, 0.0f, 1.0f) * 255.0f) / 255.0f;
    // An alpha of 0.5 gives 127 / 255, and anything below 1 / 255 has already been rounded down to
    // 0 and draws nothing.
    if (a <= 0.0f || toolkit.pipeline() == nullptr)
        return;
    const UiRect rect = BlessingBannerRect(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    ModernCanvas canvas(toolkit, list, rect.x, rect.y, 0, 0, width, height, kBlessingBannerWindowId);
    // Scales each colour's own alpha, so the parts keep their relation while the banner fades: at
    // half alpha the body's 0.92 becomes about 0.46.
    const auto faded = [a](const UiColour& colour) { return WithAlphaOf(colour, colour[3] * a); };
    const float w = static_cast<float>(rect.width), h = static_cast<float>(rect.height);
    UiQuad glow;
    glow.width = w;
    glow.height = h;
    glow.glowColor = faded({0.902f, 0.784f, 0.541f, 0.45f});
    glow.glowRadius = 14;
    canvas.addQuad(glow);
    UiQuad body;
    body.width = w;
    body.height = h;
    body.cuts = {10, 0, 10, 0};
    body.fillTop = faded(WithAlphaOf(pal::Ink, 0.92f));
    body.fillBottom = faded(WithAlphaOf(pal::InkDeep, 0.92f));
    body.strokeColor = faded(pal::Gold);
    canvas.addQuad(body);
    canvas.fillRect(w / 2 - 40, 0, 80, 2, faded(pal::Gold));
    canvas.fillDiamond(18, h / 2, 5.0f, faded(pal::Gold), faded(pal::Bronze));
    canvas.fillDiamond(w - 18, h / 2, 5.0f, faded(pal::Gold), faded(pal::Bronze));
    canvas.drawText(15, u"Full Blessing", w / 2, 12, faded(pal::Gold), 'c');
    canvas.drawText(2, FormatRemainingMs(timeLeftMs) + u" of blessing", w / 2, 42, faded(pal::Ivory), 'c');
    RebindSceneDescriptors(renderer, list);
}

} // namespace native
