/*
 * Draws the Reward Center, the weapon skin list, the loot wheel and the reveal cards from
 * read-only view records. The two public draw functions fetch the toolkit from the renderer, hand
 * an open record to its own helper and then bind the scene's descriptors again. Each helper paints
 * panels, texts and buttons through a ModernCanvas in window coordinates, lets that canvas go out
 * of scope, and records the item icons afterwards in view coordinates. The button widget numbers
 * come from a separate range per window, because several windows can be open in one frame.
 */
#include "client/ui/modern/windows/reward_windows_drawing.h"

#include "client/render/gpu_utilities.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/modern/cooldown_sweep.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/modern/ui_quad.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace native
{
namespace
{

namespace rp = palette;

// The result is null when no interface is set or when it is some other type, so callers test it
// before use.
ModernToolkit* RewardToolkit(SceneRenderer& renderer)
{
    return dynamic_cast<ModernToolkit*>(renderer.gpu().modernInterface);
}

// Runs after the windows are recorded and gives the list the scene's quad descriptors and heap
// again. Without a heap there is nothing to bind, and the dereference would be invalid.
void RebindScene(SceneRenderer& renderer, platform::gpu::CommandList& list)
{
    SceneDeviceResources& gpu = renderer.gpu();
    if (gpu.heap)
        BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
}

// Widening character by character is enough here, because std::to_string yields just ASCII digits
// and a possible minus sign.
std::u16string RewardNumber(std::int64_t value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// Builds the inventory record that the icon drawing takes. A record with type 0 and id 0 counts as
// an empty cell; type 0 with id 5 is still an item.
InventoryItem IconItem(const RewardItemView& item)
{
    InventoryItem out;
    out.type = item.type;
    out.typeId = item.id;
    out.count = 1; // the windows write the count themselves
    out.occupied = item.type != 0 || item.id != 0;
    return out;
}

UiColour RarityColour(std::uint8_t rarity, bool revealCard)
{
    return ArgbColour(RewardRarityColour(rarity, revealCard));
}

// The panel every small reward window starts with.
void SmallPanel(ModernCanvas& canvas, float w, float h, std::u16string_view title)
{
    // Sizes and positions are relative to the canvas origin, so the same call serves a window at
    // any place on the screen. The accent line fades to full transparency at its right end.
    canvas.fillGradientRect(0, 0, w, h, WithAlphaOf(rp::Ink, 0.97f), WithAlphaOf(rp::InkDeep, 0.97f), rp::RoseLine,
                            {6, 0, 6, 0});
    canvas.fillHorizontalGradient(6, 0, 120, 2, rp::Ember, WithAlphaOf(rp::Crimson, 0));
    canvas.drawText(1, title, 16, 12, rp::Ivory);
}

// The page is zero-based and shown one higher: page 0 of 3 reads "1 / 3" with the left button off,
// and page 2 turns the right one off. The two buttons take previousWidget and the number after it,
// so the caller must keep both free.
void PageButtons(ModernCanvas& canvas, std::int32_t y, std::int32_t page, std::int32_t pageCount,
                 std::uint32_t previousWidget)
{
    const UiRect previous{14, y, 28, 24}, next{48, y, 28, 24};
    canvas.drawButton(previous, u"<", 0, page > 0, false, -1, canvas.isMouseOver(previous), previousWidget);
    canvas.drawButton(next, u">", 0, page + 1 < pageCount, false, -1, canvas.isMouseOver(next), previousWidget + 1);
    canvas.drawText(4, RewardNumber(page + 1) + u" / " + RewardNumber(pageCount), 84, static_cast<float>(y + 6),
                    rp::Ash);
}

// A count of 0 or 1 leaves the bare name; 20 gives "Healing Potion  x20". RewardNumber takes a
// 64-bit integer, so the byte prints as a number and not as a character.
std::u16string NameWithCount(const std::u16string& name, std::uint8_t count)
{
    return count > 1 ? name + u"  x" + RewardNumber(count) : name;
}

// Works in two passes over the rows: the canvas pass draws texts, dividers and buttons, the second
// pass adds the icons once the canvas is gone. Both compute the row position on their own, so a
// new row pitch has to be changed in both.
void DrawRewardCenter(SceneRenderer& renderer, ModernToolkit& toolkit, platform::gpu::CommandList& list,
                      const RewardCenterView& v, std::uint32_t w, std::uint32_t h)
{
    {
        ModernCanvas canvas(toolkit, list, v.x, v.y, v.cursorX, v.cursorY, w, h, kRewardCenterCanvasId);
        SmallPanel(canvas, 440, 462, u"Reward Center");
        canvas.drawText(4, RewardNumber(v.waitingCount) + u" waiting  /  " + RewardNumber(v.spins) + u" wheel spins",
                        16, 42, rp::Gold);
        canvas.drawText(4, v.loginStreakLine, 16, 60, rp::Ash);
        for (std::size_t i = 0; i < v.rows.size(); ++i)
        {
            const RewardCenterRowView& row = v.rows[i];
            // Rows are 36 pixels apart. The eighth starts at 352 with its divider at 374, just
            // above the page buttons at 386; a ninth would run into them.
            const std::int32_t t = 100 + 36 * static_cast<std::int32_t>(i);
            canvas.fillRect(12, static_cast<float>(t + 22), 416, 1, rp::RoseLine);
            canvas.drawText(4, canvas.elideText(4, NameWithCount(row.name, row.item.count), 280), 58,
                            static_cast<float>(t), rp::Ivory);
            // The button starts 6 above the text line, so in row 0 it covers 94 to 118 and ends
            // above the divider at 122.
            const UiRect claim{354, t - 6, 72, 24};
            // Row numbers count up from 1456 and the page buttons start at 1472, which leaves room
            // for 16 rows. One flag enables the buttons of all rows together.
            canvas.drawButton(claim, u"Claim", 0, v.canClaim, false, -1, canvas.isMouseOver(claim),
                              1456 + static_cast<std::uint32_t>(i));
        }
        if (v.rows.empty())
            canvas.drawText(4, u"Nothing is waiting.", 220, 148, rp::Ash, 'c');
        PageButtons(canvas, 386, v.page, v.pageCount, 1472);
        // Right-aligned at 428 and cut to 300 pixels, the status reaches no further left than 128
        // and so stays off the page number that begins at 84.
        canvas.drawText(4, canvas.elideText(4, v.status, 300), 428, 392, rp::Gold, 'r');
        const UiRect wheel{14, 424, 120, 26}, skins{140, 424, 72, 26}, all{218, 424, 120, 26}, close{348, 424, 80, 26};
        canvas.drawButton(wheel, u"Loot Wheel", 0, true, false, -1, canvas.isMouseOver(wheel), 1474);
        canvas.drawButton(skins, u"Skins", 0, true, v.skinsOpen, -1, canvas.isMouseOver(skins), 1477);
        // During a run the same widget turns into the stop button. It is then enabled even when
        // canClaim is false, as the run could not be ended from here otherwise.
        canvas.drawButton(all, v.running ? u"Stop" : u"Claim All", v.running ? 2 : 1, v.running || v.canClaim, false,
                          -1, canvas.isMouseOver(all), 1475);
        canvas.drawButton(close, u"Close", 0, true, false, -1, canvas.isMouseOver(close), 1476);
    }
    // The icon of row 0 covers 90 to 122 and ends on the divider. These are view coordinates,
    // hence the added v.x and v.y.
    for (std::size_t i = 0; i < v.rows.size(); ++i)
        DrawItemIcon(renderer, list, IconItem(v.rows[i].item), v.x + 16, v.y + 90 + 36 * static_cast<std::int32_t>(i),
                     32, 0xFFFFFFFF, w, h, false);
}

// Has the same two-pass build as the Reward Center, with its own row offsets and a filter bar on
// top.
void DrawWeaponSkins(SceneRenderer& renderer, ModernToolkit& toolkit, platform::gpu::CommandList& list,
                     const WeaponSkinsView& v, std::uint32_t w, std::uint32_t h)
{
    {
        ModernCanvas canvas(toolkit, list, v.x, v.y, v.cursorX, v.cursorY, w, h, kWeaponSkinsCanvasId);
        SmallPanel(canvas, 520, 464, u"Weapon Skins");
        canvas.drawText(4, RewardNumber(v.owned) + u" of " + RewardNumber(v.total) + u" owned", 504, 22, rp::Gold,
                        'r');
        // The order is part of the contract: a tab's index is compared with v.filter and added to
        // 1488 for its widget number, so moving an entry changes what it selects.
        static const char16_t* const tabs[] = {u"All", u"Owned", u"Mob Drops", u"Loot Wheel", u"Item Mall"};
        for (std::int32_t k = 0; k < 5; ++k)
        {
            // Tabs are 92 wide with gaps of 6; the fifth ends at 498, inside the 520 of the panel.
            const UiRect tab{14 + 98 * k, 56, 92, 26};
            canvas.drawButton(tab, tabs[k], 0, true, v.filter == k, -1, canvas.isMouseOver(tab),
                              1488 + static_cast<std::uint32_t>(k));
        }
        for (std::size_t k = 0; k < v.rows.size(); ++k)
        {
            const WeaponSkinRowView& row = v.rows[k];
            const std::int32_t t = 98 + 36 * static_cast<std::int32_t>(k);
            canvas.fillRect(12, static_cast<float>(t + 28), 496, 1, rp::RoseLine);
            canvas.drawText(4, canvas.elideText(4, row.name, 230), 58, static_cast<float>(t),
                            row.owned ? rp::Ivory : rp::Bone);
            // An owned skin shows "Owned" in place of its source, so the source text matters for
            // skins still missing.
            canvas.drawText(4, row.owned ? u"Owned" : row.source, 58, static_cast<float>(t + 14),
                            row.owned ? rp::Gold : rp::Ash);
            const UiRect preview{424, t, 82, 24};
            // The row numbers start above the window's fixed ones, 1488 to 1499, so a longer list
            // cannot collide with them.
            canvas.drawButton(preview, row.showing ? u"Showing" : u"Preview", 0, v.canPreview, row.showing, -1,
                              canvas.isMouseOver(preview), 1504 + static_cast<std::uint32_t>(k));
        }
        if (v.rows.empty())
            canvas.drawText(4, u"No skins here yet.", 260, 152, rp::Ash, 'c');
        // This takes 1496 and 1497, which is why the two buttons below continue at 1498.
        PageButtons(canvas, 388, v.page, v.pageCount, 1496);
        const UiRect end{14, 426, 120, 26}, close{428, 426, 80, 26};
        canvas.drawButton(end, u"End Preview", 0, v.previewActive, false, -1, canvas.isMouseOver(end), 1498);
        canvas.drawButton(close, u"Close", 0, true, false, -1, canvas.isMouseOver(close), 1499);
    }
    // IconItem reads just the type and id, so the last two values of the temporary record have no
    // effect on the icon. Row 0 covers 94 to 126 and meets its divider.
    for (std::size_t k = 0; k < v.rows.size(); ++k)
        DrawItemIcon(renderer, list, IconItem({v.rows[k].type, v.rows[k].id, 1, 0}), v.x + 16,
                     v.y + 94 + 36 * static_cast<std::int32_t>(k), 32, 0xFFFFFFFF, w, h, false);
}

// A point of the wheel at an angle (degrees clockwise from the top) and radius.
std::pair<float, float> WheelPoint(float cx, float cy, float radius, float degrees)
{
    // Screen y grows downwards, so the cosine is subtracted. With the centre at 210, 232 and a
    // radius of 160, 0 degrees gives 210, 72 and 90 degrees gives 370, 232.
    const float a = degrees * std::numbers::pi_v<float> / 180.0f;
    return {cx + radius * std::sin(a), cy - radius * std::cos(a)};
}

// Takes corners in view coordinates, not relative to a window as the canvas calls do.
void Triangle(SceneRenderer& renderer, platform::gpu::CommandList& list, std::pair<float, float> a,
              std::pair<float, float> b, std::pair<float, float> c, const UiColour& colour, std::uint32_t w,
              std::uint32_t h)
{
    DrawSweepSegment(renderer, list, SweepTriangle{a.first, a.second, b.first, b.second, c.first, c.second}, w, h,
                     {colour[0], colour[1], colour[2], colour[3]});
}

// Layers the wheel in order: panel, sectors, pointer, icons, then a second canvas for what must
// lie on top. Sectors, icons and counts derive their angles from the same sector size and v.angle,
// so they turn together.
void DrawLootWheel(SceneRenderer& renderer, ModernToolkit& toolkit, platform::gpu::CommandList& list,
                   const LootWheelView& v, std::uint32_t w, std::uint32_t h)
{
    {
        ModernCanvas canvas(toolkit, list, v.x, v.y, v.cursorX, v.cursorY, w, h, kLootWheelCanvasId);
        SmallPanel(canvas, 420, 520, u"Loot Wheel");
        canvas.drawText(4, u"Spins available: " + RewardNumber(v.spins), 16, 42, rp::Gold);
    }
    // The centre in view coordinates, for the triangles and icons. The second canvas uses the same
    // point as plain 210, 232, so the two must be changed together.
    const float cx = static_cast<float>(v.x + 210), cy = static_cast<float>(v.y + 232);
    const std::size_t n = v.segments.size();
    // The test avoids a division by zero; with no segments the loops below do nothing and the
    // wheel stays bare. Eight segments give 45 degrees each.
    const float sector = n == 0 ? 360.0f : 360.0f / static_cast<float>(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        // From tier 2 upwards the rarity colour tints the sector at low alpha, while lower tiers
        // alternate two dark shades by index.
        const std::uint8_t rarity = v.segments[i].item.tier;
        const UiColour colour = rarity >= 2 ? WithAlphaOf(RarityColour(rarity, false), 0.34f)
                                            : WithAlphaOf(i % 2 == 0 ? rp::Ink : rp::InkDeep, 0.98f);
        // A larger v.angle turns the wheel clockwise. At angle 0 with eight segments, segment 2
        // covers 90 to 135 degrees.
        const float start = static_cast<float>(i) * sector + v.angle;
        // Four slices per sector let the straight outer edges follow the circle. With eight
        // segments a slice spans 11.25 degrees and its edge strays less than one pixel from the
        // rim.
        for (int q = 0; q < 4; ++q)
            Triangle(renderer, list, {cx, cy}, WheelPoint(cx, cy, 160, start + sector * q / 4.0f),
                     WheelPoint(cx, cy, 160, start + sector * (q + 1) / 4.0f), colour, w, h);
        // The boundary: a sliver 1.5 pixels wide at the rim.
        const float half = 0.75f / 160.0f * 180.0f / std::numbers::pi_v<float>;
        // Each sector draws just its starting edge, because its end is the start of the next. The
        // half width comes to about 0.27 degrees.
        Triangle(renderer, list, {cx, cy}, WheelPoint(cx, cy, 160, start - half), WheelPoint(cx, cy, 160, start + half),
                 rp::Rose, w, h);
    }
    // The pointer above the wheel.
    Triangle(renderer, list, {cx, cy - 148}, {cx - 11, cy - 172}, {cx + 11, cy - 172}, rp::Ember, w, h);
    for (std::size_t i = 0; i < n; ++i)
    {
        // The added half puts the icon in the middle of its sector, at 0.72 of the radius.
        const auto [px, py] = WheelPoint(cx, cy, 115.2f, (static_cast<float>(i) + 0.5f) * sector + v.angle);
        // Taking off 16 centres the 32-pixel icon on the point, and rounding instead of cutting
        // off keeps it within half a pixel while the wheel turns.
        DrawItemIcon(renderer, list, IconItem(v.segments[i].item), static_cast<std::int32_t>(std::lround(px - 16)),
                     static_cast<std::int32_t>(std::lround(py - 16)), 32, 0xFFFFFFFF, w, h, false);
    }
    // Reuses the canvas id of the panel. It is opened this late so that counts, hub, status and
    // buttons are recorded after the triangles and icons.
    ModernCanvas canvas(toolkit, list, v.x, v.y, v.cursorX, v.cursorY, w, h, kLootWheelCanvasId);
    for (std::size_t i = 0; i < n; ++i)
        if (v.segments[i].item.count > 1)
        {
            // Same angle and radius as the icon, but around the window's own centre. The text ends
            // at px + 16, the icon's right edge.
            const auto [px, py] = WheelPoint(210, 232, 115.2f, (static_cast<float>(i) + 0.5f) * sector + v.angle);
            canvas.drawText(4, u"x" + RewardNumber(v.segments[i].item.count), px + 16, py + 10, rp::Ivory, 'r');
        }
    // Covers the centre, where all sector tips meet.
    canvas.fillDiamond(210, 232, 16, rp::InkDeep, rp::Ember);
    canvas.drawText(4, canvas.elideText(4, v.status, 388), 210, 420, rp::Gold, 'c');
    const UiRect spin{140, 444, 140, 30}, close{328, 486, 80, 24};
    // While the wheel turns, the button reads "Skip" and stays enabled although canSpin may be
    // false.
    canvas.drawButton(spin, v.animating ? u"Skip" : u"Spin", 1, v.canSpin || v.animating, false, -1,
                      canvas.isMouseOver(spin), 1424);
    canvas.drawButton(close, u"Close", 0, true, false, -1, canvas.isMouseOver(close), 1425);
}

// Dims the whole view, then lays out a grid of cards, with the icons of the turned cards added
// last. The position lambdas serve both passes, so card and icon cannot drift apart.
void DrawReveal(SceneRenderer& renderer, ModernToolkit& toolkit, platform::gpu::CommandList& list,
                const RewardRevealView& v, std::uint32_t w, std::uint32_t h)
{
    {
        // Sits at the view's origin and covers it fully. The cursor of -1, -1 lies outside it, so
        // nothing here reacts to the pointer.
        ModernCanvas dimmer(toolkit, list, 0, 0, -1, -1, w, h, kRevealDimmerCanvasId);
        dimmer.fillRect(0, 0, static_cast<float>(w), static_cast<float>(h), WithAlphaOf(rp::InkDeep, 0.62f));
    }
    const std::size_t n = v.cards.size();
    // At least one column, since the lambdas divide by this number even if the list were empty.
    const std::int32_t columns = static_cast<std::int32_t>(std::clamp<std::size_t>(n, 1, 4));
    // Cards are 148 wide with gaps of 14, and the full row is centred. Three cards in a width of
    // 520 start at 24, 186 and 348, which leaves 24 on the right as well.
    auto cardX = [&](std::size_t i) { return (v.width - 162 * columns + 14) / 2 + 162 * static_cast<std::int32_t>(i % columns); };
    auto cardY = [&](std::size_t i) { return 70 + 210 * static_cast<std::int32_t>(i / columns); };
    // Gives the eased progress and the remaining drop in pixels. Progress 0.5 becomes 0.75 with
    // 2.5 pixels left to rise; 1 becomes 1 with none. The instant flag removes the movement but
    // leaves the fade to the progress value.
    auto lift = [&](const RewardRevealCardView& card)
    {
        const float m = 1.0f - (1.0f - card.progress) * (1.0f - card.progress);
        return std::pair<float, float>{m, v.instant ? 0.0f : (1.0f - m) * 10.0f};
    };
    {
        ModernCanvas canvas(toolkit, list, v.x, v.y, v.cursorX, v.cursorY, w, h, kRevealPanelCanvasId);
        const float pw = static_cast<float>(v.width);
        canvas.fillGradientRect(0, 0, pw, static_cast<float>(v.height), WithAlphaOf(rp::Ink, 0.98f),
                                WithAlphaOf(rp::InkDeep, 0.98f), rp::RoseLine, {6, 0, 6, 0});
        canvas.fillHorizontalGradient(6, 0, 120, 2, rp::Ember, WithAlphaOf(rp::Crimson, 0));
        canvas.drawText(1, v.title, pw / 2, 16, rp::Ivory, 'c');
        canvas.drawText(4, canvas.elideText(4, v.subtitle, pw - 32), pw / 2, 46, rp::Gold, 'c');
        for (std::size_t i = 0; i < n; ++i)
        {
            const RewardRevealCardView& card = v.cards[i];
            const float x = static_cast<float>(cardX(i)), y = static_cast<float>(cardY(i));
            if (!card.turned)
            {
                const bool over = canvas.isMouseOver({cardX(i), cardY(i), 148, 196});
                const UiColour& edge = over ? rp::Ember : rp::RoseLine;
                canvas.fillGradientRect(x, y, 148, 196, rp::InkDeep, rp::Ink, edge, {4, 0, 4, 0});
                canvas.fillDiamond(x + 74, y + 98, 22, rp::Ink, edge);
                // A face-down card ends here, without name, count or rarity colour; the icon loop
                // skips it too.
                continue;
            }
            const auto [m, up] = lift(card);
            const UiColour colour = RarityColour(card.item.tier, true);
            // The glow grows with the tier, from 0.12 at tier 0 to 0.42 at tier 3, and the cap
            // holds higher tiers at that. It fades in with the eased progress.
            const float a = (static_cast<float>(std::min<std::uint8_t>(card.item.tier, 3)) * 0.1f + 0.12f) * m;
            // Reaches 3 pixels past the card on each side and has to come before the card body,
            // which covers all but that rim.
            canvas.fillGradientRect(x - 3, y - 3 + up, 154, 202, WithAlphaOf(colour, a), WithAlphaOf(colour, 0),
                                    WithAlphaOf(colour, a));
            canvas.fillGradientRect(x, y + up, 148, 196, rp::Ink, rp::InkDeep, WithAlphaOf(colour, 0.5f * m + 0.5f),
                                    {4, 0, 4, 0});
            // The width leaves a margin of 8 on both sides. Four lines, 14 apart from 104, end
            // just before the count at 162.
            const std::vector<std::u16string> lines = canvas.wrapText(4, card.name, 132);
            for (std::size_t k = 0; k < lines.size(); ++k)
                canvas.drawText(4, lines[k], x + 74, y + up + 104 + 14.0f * static_cast<float>(k),
                                WithAlphaOf(colour, m), 'c');
            if (card.item.count > 1)
                canvas.drawText(5, u"x " + RewardNumber(card.item.count), x + 74, y + up + 162,
                                WithAlphaOf(rp::Ivory, m), 'c');
        }
        // Keeps 36 pixels below the cards: one row ends at 266, two rows at 476. The two cases
        // cover up to eight cards, as a third row would start at 490.
        const UiRect button{v.width / 2 - 70, n < 5 ? 302 : 512, 140, 28};
        canvas.drawButton(button, v.allRevealed ? u"Continue" : u"Reveal All", 1, true, false, -1,
                          canvas.isMouseOver(button), 1440);
    }
    // The icon follows the card's rise, rounded to whole pixels, but does not fade with it. An
    // offset of 42 centres 64 pixels in a card of 148.
    for (std::size_t i = 0; i < n; ++i)
        if (v.cards[i].turned)
            DrawItemIcon(renderer, list, IconItem(v.cards[i].item), v.x + cardX(i) + 42,
                         v.y + cardY(i) + static_cast<std::int32_t>(std::lround(lift(v.cards[i]).second)) + 28, 64,
                         0xFFFFFFFF, w, h, false);
}

} // namespace

std::uint32_t RewardRarityColour(std::uint8_t rarity, bool revealCard)
{
    // The revealCard flag matters for rarity 1 alone. Rarity 0 and values above 3 share the
    // default.
    switch (rarity)
    {
    case 3:
        return 0xFFE6C88A; // Gold
    case 2:
        return 0xFFFF3B52; // Ember
    case 1:
        return revealCard ? 0xFFF4EEEC : 0xFFA3918F; // Ivory on the cards only
    default:
        return 0xFFA3918F; // Ash
    }
}

// Lets a caller draw a single window at a point of its choosing. A missing toolkit or pipeline, or
// a closed record, returns false before anything is recorded.
bool DrawRewardWindow(SceneRenderer& renderer, platform::gpu::CommandList& list, const RewardWindowsView& views,
                      RewardWindowPart part, std::uint32_t viewWidth, std::uint32_t viewHeight)
{
    ModernToolkit* toolkit = RewardToolkit(renderer);
    if (toolkit == nullptr || toolkit->pipeline() == nullptr)
        return false;
    switch (part)
    {
    case RewardWindowPart::RewardCenter:
        if (!views.rewardCenter.open)
            return false;
        DrawRewardCenter(renderer, *toolkit, list, views.rewardCenter, viewWidth, viewHeight);
        break;
    case RewardWindowPart::WeaponSkins:
        if (!views.weaponSkins.open)
            return false;
        DrawWeaponSkins(renderer, *toolkit, list, views.weaponSkins, viewWidth, viewHeight);
        break;
    case RewardWindowPart::LootWheel:
        if (!views.lootWheel.open)
            return false;
        DrawLootWheel(renderer, *toolkit, list, views.lootWheel, viewWidth, viewHeight);
        break;
    case RewardWindowPart::Reveal:
        if (!views.reveal.open)
            return false;
        DrawReveal(renderer, *toolkit, list, views.reveal, viewWidth, viewHeight);
        break;
    }
    RebindScene(renderer, list);
    return true;
}

bool DrawRewardWindows(SceneRenderer& renderer, platform::gpu::CommandList& list, const RewardWindowsView& views,
                       std::uint32_t viewWidth, std::uint32_t viewHeight)
{
    ModernToolkit* toolkit = RewardToolkit(renderer);
    if (toolkit == nullptr || toolkit->pipeline() == nullptr)
        return false;
    // Leaves early so that a frame without windows also skips the rebinding below.
    if (!views.rewardCenter.open && !views.weaponSkins.open && !views.lootWheel.open && !views.reveal.open)
        return false;
    if (views.rewardCenter.open)
        DrawRewardCenter(renderer, *toolkit, list, views.rewardCenter, viewWidth, viewHeight);
    if (views.weaponSkins.open)
        DrawWeaponSkins(renderer, *toolkit, list, views.weaponSkins, viewWidth, viewHeight);
    if (views.lootWheel.open)
        DrawLootWheel(renderer, *toolkit, list, views.lootWheel, viewWidth, viewHeight);
    // Comes last because its dimmer spans the whole view and has to darken the windows drawn
    // before it.
    if (views.reveal.open)
        DrawReveal(renderer, *toolkit, list, views.reveal, viewWidth, viewHeight);
    RebindScene(renderer, list);
    return true;
}

} // namespace native
