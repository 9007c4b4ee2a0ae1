/*
 * Turns one frame's UI snapshot into flat lists of textured quads for the login form, the server
 * list and the character selection, then draws them. The Draw functions at the end gather
 * pipeline, artwork slots and layout flag from the scene renderer and pass them to the Record
 * functions, which choose the screen, have a Build function fill a vector and hand it to
 * DrawOverlayQuads. List order is paint order, so a quad pushed later covers earlier ones.
 * Positions come from the small rectangle and origin helpers, which derive them afresh from the
 * screen size on each call. Nothing here writes to the snapshot.
 */
#include "client/render/front_end_overlays.h"

#include "client/render/front_end_screen_hooks.h"
#include "client/render/interface_window_hooks.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_pass_hooks.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace native
{

namespace
{

using namespace front_end_button;

// Layout arithmetic is integral: halves and fractions of the screen round down.
std::int64_t Half(std::uint32_t extent)
{
    // The division is unsigned and the result signed 64-bit, so callers can subtract larger
    // offsets: a width of 100 gives 50, and 50 - 169 is -119 where unsigned arithmetic would wrap
    // to a huge coordinate.
    return static_cast<std::int64_t>(extent / 2);
}

float F(std::int64_t value)
{
    return static_cast<float>(value);
}

OverlayQuad Quad(std::uint32_t texture, std::int64_t x, std::int64_t y, float width, float height,
                 std::array<float, 4> uv = kQuadWholeTexture, std::array<float, 4> colour = kQuadWhite)
{
    return {texture, F(x), F(y), width, height, uv, colour};
}

// Button sheets hold four frames stacked vertically. The transform is scale u, scale v, offset u,
// offset v, so frame 2 gives an offset of 0.5 and samples v from 0.5 to 0.75. Frames must stay
// within 0 to 3.
std::array<float, 4> StripFrame(std::uint32_t frame)
{
    return {1.0f, 0.25f, 0.0f, 0.25f * static_cast<float>(frame)};
}

std::uint8_t Hovered(const UiFrameSnapshot& s, std::int32_t id)
{
    return s.hoveredButton == id ? 1 : 0;
}

bool Pressed(const UiFrameSnapshot& s, std::int32_t id)
{
    return s.pressedButton == id;
}

// The result is used as a row of a four-frame sheet, either through StripFrame or multiplied by
// 0.25 directly.
std::uint32_t ButtonFrame(const UiFrameSnapshot& s, std::int32_t id, bool enabled)
{
    return SelectDrawMode(enabled, Hovered(s, id), Pressed(s, id), false);
}

// The translucent shade of a check box while it is hovered or pressed.
void CheckBoxShade(std::vector<OverlayQuad>& quads, const FrontEndArtwork& art, const UiFrameSnapshot& s,
                   std::int32_t id, std::int64_t x, std::int64_t y, float side)
{
    // An idle box adds no quad at all. Pressed is tested again for the opacity, so a box that is
    // both hovered and pressed gets the stronger 0.45 and not 0.2.
    if (Hovered(s, id) == 0 && !Pressed(s, id))
        return;
    quads.push_back(
        Quad(art.white, x, y, side, side, kQuadWholeTexture, {1, 1, 1, Pressed(s, id) ? 0.45f : 0.2f}));
}

std::uint32_t TextTexture(const FrontEndArtwork& art, std::uint32_t frameSlot)
{
    // Text textures occupy consecutive descriptor slots, one per frame slot: base 40 and frame
    // slot 2 give 42. The quad thus samples the text rendered for the same frame slot.
    return art.textTextureBase + frameSlot;
}

// A character that cannot be played now (deleted, or waiting for a new name) stands dimmed in
// the slot list, as its model does in the modern roster.
std::array<float, 4> SlotColour(const UiFrameSnapshot& s, bool occupied, std::int32_t slot)
{
    // An empty slot keeps full white even if its blocked flag is set. The slot is used as an index
    // without a range check, so callers pass 0 to 4.
    if (occupied && s.slotBlocked[static_cast<std::size_t>(slot)])
        return {0.45f, 0.45f, 0.45f, 1.0f};
    return kQuadWhite;
}

bool Occupied(const std::array<bool, 5>& loaded, std::int32_t slot)
{
    // The range test comes before the index, so a focus of -1 simply counts as not occupied.
    // Callers also rely on this result to guard their own indexing by the focused slot.
    return slot >= 0 && slot < 5 && loaded[static_cast<std::size_t>(slot)];
}

} // namespace

// At 1920 x 1080 the login button is at (870, 948), the exit button at (1741, 948) and the check
// box at (873, 900). The drawing code takes only the position from here; the button quads are
// larger than these rectangles because they show a whole sheet frame.
ScreenRect OstrelLoginButtonRect(std::int32_t id, std::uint32_t width, std::uint32_t height)
{
    const auto w = static_cast<std::int64_t>(width);
    const auto h = static_cast<std::int64_t>(height);
    switch (id)
    {
    case kLogin:
        return {static_cast<std::int32_t>(Half(width) - 90), static_cast<std::int32_t>(h - 132), 181, 49};
    case kExit:
        return {static_cast<std::int32_t>(w - 179), static_cast<std::int32_t>(h - 132), 123, 49};
    case kRememberId:
        return {static_cast<std::int32_t>(Half(width) - 87), static_cast<std::int32_t>(h - 180), 33, 33};
    default:
        throw std::runtime_error("Expected Ostrel login button");
    }
}

// At 1920 x 1080 enter starts at x 851 and cancel at 966, both at y 956. Enter's 128 pixels reach
// 979, so the two share a 13 pixel strip, where cancel lies on top because it is drawn second. The
// scroll buttons share x 1093, which is also the thumb's column.
ScreenRect OstrelServerButtonRect(std::int32_t id, std::uint32_t width, std::uint32_t height)
{
    const std::int64_t h = height;
    switch (id)
    {
    case kEnterServer:
        return {static_cast<std::int32_t>(Half(width) + 6 - 115), static_cast<std::int32_t>(h - 124), 128,
                64};
    case kCancelServer:
        return {static_cast<std::int32_t>(Half(width) + 6), static_cast<std::int32_t>(h - 124), 128, 64};
    case kScrollUp:
        return {static_cast<std::int32_t>(Half(width) + 133), static_cast<std::int32_t>(h - 448), 16, 32};
    case kScrollDown:
        return {static_cast<std::int32_t>(Half(width) + 133), static_cast<std::int32_t>(h - 154), 16, 32};
    default:
        throw std::runtime_error("Expected Ostrel server button");
    }
}

// The older panel is kept clear of the bottom edge by a 32nd of the height, rounded down. At 1920
// x 1080 the Ostrel origin is (871, 783) and the older one is (849, 1080 - 33 - 276 = 771). The
// older offset of 111 is half the 222 pixels drawn, which centres the panel.
ScreenPoint LoginPanelOrigin(bool ostrel, std::uint32_t width, std::uint32_t height)
{
    const std::int64_t h = height;
    if (ostrel)
        return {Half(width) - 89, h - 297};
    return {Half(width) - 111, h - static_cast<std::int64_t>(height / 32) - 276};
}

// The horizontal offsets are half the widths of the text areas placed here, 338 and 312 pixels, so
// both are centred. At 1920 x 1080 the origins are (791, 527) for Ostrel and (804, 1080 - 54 - 450
// = 576) for the older layout.
ScreenPoint ServerPanelOrigin(bool ostrel, std::uint32_t width, std::uint32_t height)
{
    const std::int64_t h = height;
    if (ostrel)
        return {Half(width) - 169, h - 553};
    return {Half(width) - 156, h - static_cast<std::int64_t>(height / 20) - 450};
}

ScreenRect OlderServerRowRect(std::uint32_t row, std::uint32_t width, std::uint32_t height)
{
    // The row counts from the first one shown, not from the start of the list. At height 1080, row
    // 0 is at 1080 - 54 - 372 = 654, which is 78 below the older panel's top, and row 2 is at 698.
    // Rows are 22 apart but 19 high, leaving a gap of 3. The height / 20 term must match
    // ServerPanelOrigin, or rows drift off the panel.
    const std::int64_t y = static_cast<std::int64_t>(height) + 22 * static_cast<std::int64_t>(row) -
                           static_cast<std::int64_t>(height / 20) - 372;
    return {static_cast<std::int32_t>(Half(width) - 125), static_cast<std::int32_t>(y), 240, 19};
}

ScreenPoint OlderCharacterSelectionOrigin(std::uint32_t width, std::uint32_t height)
{
    // The list is anchored to the left, a 16th of the width in, and placed vertically around the
    // centre: 1920 x 1080 gives (120, 245). On heights below 590 the y becomes negative.
    return {static_cast<std::int64_t>(width / 16), Half(height) - 295};
}

std::int32_t ServerThumbHeight(std::size_t rows)
{
    // A list that fits gets a thumb filling the whole 275 pixel track. This branch also takes the
    // empty list, which would otherwise divide by zero below.
    if (rows <= kVisibleServerRows)
        return 275;
    // 3575 is 275 * 13, so the thumb covers the share of the track that the visible rows are of
    // the list: 26 rows give 137. Long lists stop at 19 pixels so that the thumb stays visible:
    // 178 rows still give 20, while 179 rows and 200 rows both give 19.
    const auto k = static_cast<std::int32_t>(3575 / rows);
    return k < 20 ? 19 : k;
}

std::int32_t ServerThumbOffset(std::size_t rows, std::int32_t first)
{
    if (rows <= kVisibleServerRows)
        return 0;
    // More than 13 rows are certain here, so the divisor is at least 1. Clamping the first row
    // keeps the thumb on its track even if the snapshot holds a stale position. With 26 rows there
    // are 13 scroll steps over 275 - 137 = 138 pixels: first row 5 gives 690 / 13 = 53, and 13
    // gives the full 138, which puts the thumb's end at the track's end.
    const auto scrollable = static_cast<std::int64_t>(rows) - kVisibleServerRows;
    const std::int64_t shown = std::clamp<std::int64_t>(first, 0, scrollable);
    return static_cast<std::int32_t>(shown * (275 - ServerThumbHeight(rows)) / scrollable);
}

bool ServerEnterable(const UiFrameSnapshot& s)
{
    const UiServerList& list = s.serverList;
    // The order of the tests matters: a negative selection is rejected before the cast to an
    // unsigned index, and the bound is checked before the row is read. A selection left over from
    // a longer list therefore gives false.
    return list.ready && !list.busy && list.selected >= 0 &&
           static_cast<std::size_t>(list.selected) < list.rows.size() &&
           !list.rows[static_cast<std::size_t>(list.selected)].closed;
}

std::vector<OverlayQuad> BuildServerSelectionQuads(const FrontEndArtwork& art, const UiFrameSnapshot& s,
                                                   bool ostrel, std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t frameSlot)
{
    std::vector<OverlayQuad> quads;
    const UiServerList& list = s.serverList;
    const ScreenPoint p = ServerPanelOrigin(ostrel, width, height);
    quads.push_back(Quad(art.serverPanel, p.x, p.y, 512, 512));

    const std::int64_t selected = list.selected;
    const std::int64_t first = list.firstShown;
    const auto rows = static_cast<std::int64_t>(list.rows.size());
    // The highlight is drawn only if the selected row exists and is among the 13 on show. With
    // first row 10, selection 15 becomes visible row 5, while selections 9 and 23 are scrolled out
    // and get none.
    if (selected >= 0 && selected >= first && selected < rows && selected - first < kVisibleServerRows)
    {
        const std::int64_t row = selected - first;
        if (ostrel)
        {
            quads.push_back(Quad(art.serverHighlight, p.x + 17, p.y + 106 + 22 * row, 512, 64));
        }
        else
        {
            const ScreenRect r = OlderServerRowRect(static_cast<std::uint32_t>(row), width, height);
            // The older layout has no highlight picture: the white texture is tinted grey at about
            // 48 percent opacity. The text quad is pushed later, so the row's caption stays on top
            // of the bar.
            quads.push_back(Quad(art.white, r.x, r.y, static_cast<float>(r.width),
                                 static_cast<float>(r.height), kQuadWholeTexture,
                                 {160 / 255.0f, 160 / 255.0f, 160 / 255.0f, 122 / 255.0f}));
        }
    }

    const bool enterable = ServerEnterable(s);
    if (ostrel)
    {
        for (const std::int32_t id : {kEnterServer, kCancelServer})
        {
            const ScreenRect r = OstrelServerButtonRect(id, width, height);
            // Cancel needs only a ready list, while enter also needs a selected, open server and a
            // list that is not busy.
            const bool enabled = id == kEnterServer ? enterable : list.ready;
            quads.push_back(Quad(id == kEnterServer ? art.enterServerButton : art.cancelServerButton, r.x,
                                 r.y, 128, 64, StripFrame(ButtonFrame(s, id, enabled))));
        }
        // With 13 rows or fewer there is nothing to scroll, so the down button is blocked wherever
        // the list stands.
        const bool fewRows = rows < kVisibleServerRows + 1;
        for (const std::int32_t id : {kScrollUp, kScrollDown})
        {
            const ScreenRect r = OstrelServerButtonRect(id, width, height);
            // Up is blocked at the first row and down once the last page is shown: with 26 rows
            // that is from first row 13 on.
            const bool blocked =
                id == kScrollUp ? first == 0 : (first >= rows - kVisibleServerRows || fewRows);
            float u = 0.0f;
            // The arrows are cut from a sheet of columns an eighth wide: idle at 0, hovered at
            // 0.125, pressed at 0.25, with up in the upper half and down in the lower. A blocked
            // arrow, or one on a list that is not ready, keeps the idle column.
            if (list.ready && !blocked)
                u = Pressed(s, id) ? 0.25f : (Hovered(s, id) != 0 ? 0.125f : 0.0f);
            quads.push_back(
                Quad(art.scrollParts, r.x, r.y, 16, 32, {0.125f, 0.5f, u, id == kScrollUp ? 0.0f : 0.5f}));
        }
        // The track starts 124 pixels below the panel's top, at height - 429, and its 275 pixels
        // end at height - 154, exactly where the scroll-down button begins. A change to one of
        // these numbers needs the others to follow.
        const std::int32_t thumb = ServerThumbHeight(list.rows.size());
        const std::int32_t offset = ServerThumbOffset(list.rows.size(), list.firstShown);
        quads.push_back(Quad(
            art.scrollParts, Half(width) + 133, static_cast<std::int64_t>(height) - 553 + 124 + offset, 13,
            static_cast<float>(thumb), Pressed(s, kScrollThumb) ? art.pressedThumbRect : art.thumbRect));
        // The scales are 338 / 512 and 450 / 512, so a 512 x 512 text texture appears at one texel
        // per pixel. The text goes last to lie over the panel, the highlight and the buttons.
        quads.push_back(
            Quad(TextTexture(art, frameSlot), p.x, p.y, 338, 450, {0.66015625f, 0.87890625f, 0.0f, 0.0f}));
        return quads;
    }

    // Cuts the 65 x 25 pixel button face out of its sheet by dividing by the sheet's size, then
    // moves down a quarter of the sheet per frame. On a 128 x 128 sheet the scales are about 0.508
    // and 0.195, and frame 2 starts at v 0.5. The sheet size must not be zero.
    const auto olderButton = [&](std::int32_t id, std::uint32_t texture,
                                 const std::array<std::uint32_t, 2>& size, std::int64_t x, bool enabled)
    {
        const std::uint32_t f = ButtonFrame(s, id, enabled);
        quads.push_back(Quad(texture, x, p.y + 397, 65, 25,
                             {65.0f / static_cast<float>(size[0]), 25.0f / static_cast<float>(size[1]), 0.0f,
                              0.25f * static_cast<float>(f)}));
    };
    olderButton(kEnterServer, art.enterServerButton, art.enterServerButtonSize, p.x + 67, enterable);
    olderButton(kCancelServer, art.cancelServerButton, art.cancelServerButtonSize, p.x + 180, list.ready);
    quads.push_back(
        Quad(TextTexture(art, frameSlot), p.x, p.y, 312, 450, {0.609375f, 0.87890625f, 0.0f, 0.0f}));
    quads.push_back(TitleQuad(art, width, height));
    return quads;
}

std::vector<OverlayQuad> BuildLoginScreenQuads(const FrontEndArtwork& art, const UiFrameSnapshot& s,
                                               bool ostrel, bool rememberId, std::uint32_t width,
                                               std::uint32_t height, std::uint32_t frameSlot)
{
    std::vector<OverlayQuad> quads;
    const ScreenPoint p = LoginPanelOrigin(ostrel, width, height);
    if (ostrel)
    {
        // The form appears in two stages. From just above 0.01 the panel alone fades in with the
        // reveal value as its opacity; above 0.75 the buttons, check boxes and text join at full
        // opacity. At 0.5 there is only a half transparent panel.
        const float reveal = s.loginReveal;
        if (reveal > 0.01f)
            quads.push_back(Quad(art.loginPanel, p.x, p.y, 256, 256, kQuadWholeTexture, {1, 1, 1, reveal}));
        if (reveal > 0.75f)
        {
            const ScreenRect login = OstrelLoginButtonRect(kLogin, width, height);
            quads.push_back(Quad(art.loginButton, login.x, login.y, 256, 64,
                                 StripFrame(ButtonFrame(s, kLogin, s.loginAllowed))));
            const ScreenRect exit = OstrelLoginButtonRect(kExit, width, height);
            quads.push_back(
                Quad(art.exitButton, exit.x, exit.y, 128, 64, StripFrame(ButtonFrame(s, kExit, true))));

            const ScreenRect box = OstrelLoginButtonRect(kRememberId, width, height);
            // The shade goes in before the check mark, so a hovered or pressed box never dims its
            // own mark.
            CheckBoxShade(quads, art, s, kRememberId, box.x, box.y, 32);
            if (rememberId)
                quads.push_back(Quad(art.checkMark, box.x, box.y, 32, 32));
            if (s.secondCheckBoxShown)
            {
                // The second box takes its place from the snapshot, not from the layout helpers.
                // Its frame is copied from the panel texture: the first box lies 2 right of and
                // 117 below the panel's origin, so the 20 x 20 source starts at texel (3, 117) of
                // a 256 pixel sheet, and 20 / 256 is 0.078125.
                const std::int64_t qx = s.secondCheckBoxPosition[0];
                const std::int64_t qy = s.secondCheckBoxPosition[1];
                // The panel's own pixels under the first box give the second one its frame.
                quads.push_back(
                    Quad(art.loginPanel, qx + 1, qy, 20, 20,
                         {0.078125f, 0.078125f, F(box.x - p.x + 1) / 256.0f, F(box.y - p.y) / 256.0f}));
                CheckBoxShade(quads, art, s, kSecondCheckBox, qx, qy, 32);
                if (s.secondCheckBoxChecked)
                    quads.push_back(Quad(art.checkMark, qx, qy, 32, 32));
            }
            quads.push_back(Quad(TextTexture(art, frameSlot), p.x, p.y, 256, 256, {0.5f, 0.5f, 0.0f, 0.0f}));
        }
        // A black sheet over the whole screen fades this layout in. It must come last to cover the
        // form too, and its opacity is the rest of the reveal: 0.25 leaves 0.75 black. At 1 or
        // more it is left out.
        if (s.screenReveal < 1.0f)
            quads.push_back(Quad(art.white, 0, 0, static_cast<float>(width), static_cast<float>(height),
                                 kQuadWholeTexture, {0, 0, 0, 1.0f - s.screenReveal}));
        return quads;
    }

    // Only the 222 x 200 corner of the panel texture is used, so the scales depend on the
    // texture's real size; with 256 x 256 they are about 0.867 and 0.781. This layout ignores both
    // reveal values and is drawn in full at once.
    quads.push_back(Quad(art.loginPanel, p.x, p.y, 222, 200,
                         {222.0f / static_cast<float>(art.loginPanelWidth),
                          200.0f / static_cast<float>(art.loginPanelHeight), 0.0f, 0.0f}));
    const auto button =
        [&](std::int32_t id, std::uint32_t texture, std::array<float, 4> uv, std::int64_t x, bool enabled)
    {
        // The transform is passed by value, so setting its v offset for the current frame leaves
        // the rectangle stored in the artwork untouched.
        uv[3] = 0.25f * static_cast<float>(ButtonFrame(s, id, enabled));
        quads.push_back(Quad(texture, x, p.y + 159, 65, 25, uv));
    };
    button(kLogin, art.loginButton, art.loginButtonUv, p.x + 37, s.loginAllowed);
    button(kExit, art.exitButton, art.exitButtonUv, p.x + 122, true);
    // The shade covers 18 pixels and the mark 16, placed one pixel further in on both axes, so the
    // shade shows as a one pixel rim around the mark.
    CheckBoxShade(quads, art, s, kRememberId, p.x + 146, p.y + 101, 18);
    if (rememberId)
        quads.push_back(Quad(art.checkMark, p.x + 147, p.y + 102, 16, 16));
    quads.push_back(
        Quad(TextTexture(art, frameSlot), p.x, p.y, 222, 200, {0.43359375f, 0.390625f, 0.0f, 0.0f}));
    quads.push_back(TitleQuad(art, width, height));
    return quads;
}

OverlayQuad TitleQuad(const FrontEndArtwork& art, std::uint32_t width, std::uint32_t height)
{
    // The centring is done in floating point, unlike the integral helpers: width 1921 puts the
    // title at x 704.5. The vertical position is still rounded down, 67 for a height of 1080, and
    // a screen narrower than 512 gives a negative x.
    return {art.title, (static_cast<float>(width) - 512.0f) * 0.5f, F(height / 16), 512, 256};
}

std::vector<OverlayQuad> BuildOstrelCharacterSelectionQuads(const FrontEndArtwork& art,
                                                            const UiFrameSnapshot& s,
                                                            const std::array<bool, 5>& rosterLoaded,
                                                            FrontEndScreenHooks& screens, std::uint32_t width,
                                                            std::uint32_t height, std::uint32_t frameSlot)
{
    std::vector<OverlayQuad> quads;
    for (std::int32_t i = 0; i < 5; ++i)
    {
        const std::int32_t id = kFirstSlot + i;
        const bool occupied = rosterLoaded[static_cast<std::size_t>(i)];
        // Hover, press and focus count only for an occupied slot, so an empty one stays on frame
        // 0.
        const std::uint32_t f = SlotButtonFrame(occupied && Hovered(s, id) != 0, occupied && Pressed(s, id),
                                                occupied && i == s.focusSlot);
        const ScreenRect r = screens.ostrelCharacterButtonRect(static_cast<std::uint32_t>(id), width, height);
        quads.push_back(Quad(art.slotFrame, r.x, r.y, 512, 128, StripFrame(f), SlotColour(s, occupied, i)));
        // The five captions share one text texture in bands of 96 texels. Slot 4 starts at 384 and
        // ends at 480, which still fits in 512; a sixth band would not.
        quads.push_back(Quad(TextTexture(art, frameSlot), r.x, r.y, 301, 96,
                             {0.587890625f, 0.1875f, 0.0f, 96.0f * static_cast<float>(i) / 512.0f}));
    }

    const std::int32_t focus = s.focusSlot;
    // Occupied has to be tested first: it is false for a focus outside 0 to 4, and the short
    // circuit then keeps the blocked flags from being read out of range.
    const bool startEnabled = Occupied(rosterLoaded, focus) && s.startAllowed &&
                              !s.slotBlocked[static_cast<std::size_t>(focus)] && s.rosterReady &&
                              !s.failureNoticeShown;
    const ScreenRect start = screens.ostrelCharacterButtonRect(kStart, width, height);
    quads.push_back(Quad(art.ostrelStartButton, start.x, start.y, 256, 64,
                         StripFrame(ButtonFrame(s, kStart, startEnabled))));

    // While a failure notice is up or a screen change is pending, the four buttons below share
    // frame 3, whatever their own enabled, hover or press state. The start button does not use
    // this flag; it takes the notice into account through its own condition above.
    const bool blocked = s.failureNoticeShown || s.screenChangePending;
    const struct
    {
        std::int32_t id;
        std::uint32_t texture;
        bool enabled;
    } buttons[] = {{kFirstExtra, art.firstExtraButton, s.firstExtraAction},
                   {kDelete, art.deleteButton, s.deleteOption},
                   {kSecondExtra, art.secondExtraButton, s.secondExtraAction},
                   {kBack, art.backButton, true}};
    for (const auto& b : buttons)
    {
        const ScreenRect r =
            screens.ostrelCharacterButtonRect(static_cast<std::uint32_t>(b.id), width, height);
        const std::uint32_t f = blocked ? 3 : ButtonFrame(s, b.id, b.enabled);
        quads.push_back(Quad(b.texture, r.x, r.y, 128, 64, StripFrame(f)));
    }
    return quads;
}

std::vector<OverlayQuad> BuildOlderCharacterSelectionQuads(const FrontEndArtwork& art,
                                                           const UiFrameSnapshot& s,
                                                           const std::array<bool, 5>& rosterLoaded,
                                                           std::uint32_t width, std::uint32_t height,
                                                           std::uint32_t frameSlot)
{
    std::vector<OverlayQuad> quads;
    const ScreenPoint o = OlderCharacterSelectionOrigin(width, height);
    // Four copies of the same frame piece stand in two columns, at 32 and 208, and two overlapping
    // rows. The lower pair reaches 101 pixels below the origin, so the panel must be pushed after
    // them to cover those ends.
    for (const auto& [dx, dy] :
         {std::pair{32, -310}, std::pair{208, -310}, std::pair{32, -155}, std::pair{208, -155}})
        quads.push_back(Quad(art.sideFrame, o.x + dx, o.y + dy, 32, 256));
    quads.push_back(Quad(art.slotPanel, o.x, o.y, 256, 1024));
    for (std::int32_t i = 0; i < 5; ++i)
    {
        const std::int32_t id = kFirstSlot + i;
        const bool occupied = rosterLoaded[static_cast<std::size_t>(i)];
        // Here the focused slot shows the same frame as a pressed one, whereas SlotButtonFrame
        // gives a focused slot the hover frame. That is why the choice is spelled out instead of
        // calling that helper.
        std::uint32_t f = 0;
        if (occupied && (Pressed(s, id) || i == s.focusSlot))
            f = 2;
        else if (occupied && Hovered(s, id) != 0)
            f = 1;
        // Slots are 36 pixels apart and 32 high: slot 3 lies at 244 + 108 = 352 below the origin.
        quads.push_back(Quad(art.slotButton, o.x + 43, o.y + 244 + 36 * i, 256, 32, StripFrame(f),
                             SlotColour(s, occupied, i)));
    }
    const bool startEnabled = Occupied(rosterLoaded, s.focusSlot) && s.startAllowed;
    quads.push_back(Quad(art.olderStartButton, o.x + 62, o.y + 527, 256, 64,
                         StripFrame(ButtonFrame(s, kStart, startEnabled))));
    const std::array<float, 4> grey{0.45f, 0.45f, 0.45f, 1.0f};
    // The sheet is a 4 x 4 grid: u picks the button and v the frame. These three are fixed to the
    // bottom row and tinted grey, and take no account of hovering or pressing. Only the back
    // button, in the last column, picks its row by state.
    quads.push_back(Quad(art.smallButtons, o.x + 29, o.y + 440, 128, 64, {0.25f, 0.25f, 0.0f, 0.75f}, grey));
    quads.push_back(Quad(art.smallButtons, o.x + 29, o.y + 478, 128, 64, {0.25f, 0.25f, 0.5f, 0.75f}, grey));
    quads.push_back(
        Quad(art.smallButtons, o.x + 136, o.y + 440, 128, 64, {0.25f, 0.25f, 0.25f, 0.75f}, grey));
    quads.push_back(
        Quad(art.smallButtons, o.x + 136, o.y + 478, 128, 64,
             {0.25f, 0.25f, 0.75f, 0.25f * static_cast<float>(ButtonFrame(s, kBack, s.startAllowed))}));
    // Half the texture's width and its full height are shown. The quad comes last so that the
    // captions cover the panel and the buttons.
    quads.push_back(Quad(TextTexture(art, frameSlot), o.x, o.y, 256, 512, {0.5f, 1.0f, 0.0f, 0.0f}));
    return quads;
}

void DrawOverlayQuads(QuadRenderer& renderer, platform::gpu::CommandList& list,
                      platform::gpu::PipelineState* pipeline, const std::vector<OverlayQuad>& quads,
                      std::uint32_t width, std::uint32_t height)
{
    // Draws strictly in list order, since later quads are meant to cover earlier ones. Width and
    // height must be the extent the quads were laid out for; with another extent the positions
    // would be read in the wrong units.
    for (const OverlayQuad& q : quads)
        DrawTexturedQuad(renderer, list, q.texture, q.x, q.y, q.width, q.height, width, height, q.uvTransform,
                         q.colour, pipeline, nullptr, 0.0f, false);
}

void RecordLoginOverlays(QuadRenderer& renderer, platform::gpu::CommandList& list,
                         platform::gpu::PipelineState* pipeline, const FrontEndArtwork& art,
                         const UiFrameSnapshot& snapshot, bool ostrel, bool rememberId, std::uint32_t width,
                         std::uint32_t height, std::uint32_t frameSlot)
{
    const std::vector<OverlayQuad> quads =
        snapshot.serverSelectionShown
            ? BuildServerSelectionQuads(art, snapshot, ostrel, width, height, frameSlot)
            : BuildLoginScreenQuads(art, snapshot, ostrel, rememberId, width, height, frameSlot);
    DrawOverlayQuads(renderer, list, pipeline, quads, width, height);
}

void RecordCharacterSelectionOverlays(QuadRenderer& renderer, platform::gpu::CommandList& list,
                                      platform::gpu::PipelineState* pipeline, const FrontEndArtwork& art,
                                      const UiFrameSnapshot& snapshot,
                                      const std::array<bool, 5>& rosterLoaded, bool ostrelArt,
                                      float interfaceScale, std::uint32_t width, std::uint32_t height,
                                      std::uint32_t frameSlot, FrontEndScreenHooks& screens,
                                      InterfaceWindowHooks& windows)
{
    // Two coordinate systems meet here. The hooks, the settings window and the Ostrel quads use
    // the scaled extent, while the older roster is both laid out and drawn in the unscaled one.
    // Each quad list must be drawn with the same extent it was built with.
    const std::uint32_t w = LogicalExtent(width, interfaceScale);
    const std::uint32_t h = LogicalExtent(height, interfaceScale);
    if (!ostrelArt)
    {
        DrawOverlayQuads(
            renderer, list, pipeline,
            BuildOlderCharacterSelectionQuads(art, snapshot, rosterLoaded, width, height, frameSlot), width,
            height);
        // The options window (opened from the window menu's renderer entry too) lies over the
        // older roster as over the newer one.
        windows.drawElement(InterfaceElement::SettingsWindow, 0, list, snapshot, w, h);
        return;
    }
    // The idle scene is asked about first and wins over the preview. The flat Ostrel roster is
    // built only when neither scene is to be drawn, so exactly one of the three lies under the
    // settings window.
    if (screens.shouldDrawCharacterSceneIdle(snapshot))
        screens.drawRosterInterface(list, snapshot, w, h);
    else if (screens.shouldDrawCharacterScenePreview(snapshot))
        screens.drawCreationInterface(list, snapshot, w, h);
    else
        DrawOverlayQuads(
            renderer, list, pipeline,
            BuildOstrelCharacterSelectionQuads(art, snapshot, rosterLoaded, screens, w, h, frameSlot), w, h);
    windows.drawElement(InterfaceElement::SettingsWindow, 0, list, snapshot, w, h);
}

FrontEndArtwork FrontEndArtworkOf(const SceneDeviceResources& gpu, const SceneResources& scene)
{
    // Works on a copy, so the scene's stored artwork does not change. The character selection
    // slots are not filled below and stay as they are in that copy.
    FrontEndArtwork art = scene.frontEndArtwork;
    // The login scene's artwork by its texture numbers (a scene texture's number is its
    // descriptor slot); a renderer given its artwork directly keeps what it was given.
    const auto take = [](std::uint32_t& slot, std::uint32_t texture)
    {
        // Zero means that no texture has been given yet, so a slot set beforehand is kept.
        if (slot == 0)
            slot = texture;
    };
    take(art.loginPanel, scene.loginArtwork[0]);
    take(art.serverPanel, scene.loginArtwork[1]);
    take(art.title, scene.loginArtwork[2]);
    take(art.loginButton, scene.loginArtwork[3]);
    take(art.exitButton, scene.loginArtwork[4]);
    take(art.checkMark, scene.loginArtwork[5]);
    if (scene.ostrelLayout)
    {
        take(art.enterServerButton, scene.ostrelLoginArtwork[1]);
        take(art.cancelServerButton, scene.ostrelLoginArtwork[2]);
        take(art.serverHighlight, scene.ostrelLoginArtwork[3]);
        take(art.scrollParts, scene.ostrelLoginArtwork[4]);
    }
    else
    {
        // The older server list's buttons are the login panel's OK and Cancel sheets (the scene
        // hands them over in the same places), measured as the login buttons are: without them
        // the buttons would sample whatever texture comes first, with no caption.
        take(art.enterServerButton, scene.ostrelLoginArtwork[1]);
        take(art.cancelServerButton, scene.ostrelLoginArtwork[2]);
        const auto sheetSize = [](const std::array<float, 2>& scale, std::array<std::uint32_t, 2>& size)
        {
            // Recovers the sheet size from the stored scale: 65 / 0.5078125 is 128 and 25 /
            // 0.390625 is 64. Rounding to the nearest absorbs small float errors that truncation
            // would turn into 127. Scales that are not positive are skipped, which avoids a
            // division by zero and keeps the size already in the artwork.
            if (scale[0] > 0.0f && scale[1] > 0.0f)
                size = {static_cast<std::uint32_t>(std::lround(65.0f / scale[0])),
                        static_cast<std::uint32_t>(std::lround(25.0f / scale[1]))};
        };
        // The scales belong to the login sheets, so they are applied only if the server button
        // really uses the same texture. Otherwise the size already in the artwork stands.
        if (scene.ostrelLoginArtwork[1] == scene.loginArtwork[3])
            sheetSize(scene.loginButtonScales[0], art.enterServerButtonSize);
        if (scene.ostrelLoginArtwork[2] == scene.loginArtwork[4])
            sheetSize(scene.loginButtonScales[1], art.cancelServerButtonSize);
    }
    // Unlike the slots above, these values are taken over unconditionally and replace whatever the
    // copy held.
    art.white = gpu.layout.white;
    art.textTextureBase = gpu.layout.textA;
    art.thumbRect = scene.scrollbarThumbs[0];
    art.pressedThumbRect = scene.scrollbarThumbs[1];
    // Only the scales are stored. The v offset stays 0 here because the login form sets it for
    // each button from its current frame.
    art.loginButtonUv = {scene.loginButtonScales[0][0], scene.loginButtonScales[0][1], 0.0f, 0.0f};
    art.exitButtonUv = {scene.loginButtonScales[1][0], scene.loginButtonScales[1][1], 0.0f, 0.0f};
    return art;
}

platform::gpu::PipelineState* LoginOverlayPipelineOf(SceneRenderer& renderer)
{
    // The screens' quads are never point sampled: the filtered overlay pipeline draws them as the
    // plain one does with its sampler switch off, with the pipeline the background picture and
    // the start-up artwork draw with, so the first frames make one pipeline fewer.
    if (renderer.gpu().pipelines)
        if (platform::gpu::PipelineState* pipeline =
                renderer.gpu().pipelines->current()[kSmoothOverlayPipeline].get())
            return pipeline;
    // Reached when there is no pipeline table yet or its entry is still empty.
    return renderer.gpu().quad.overlayPipeline;
}

void DrawLoginScreens(SceneRenderer& renderer, platform::gpu::CommandList& list,
                      const UiFrameSnapshot& snapshot, const ScenePassFrame& frame, std::uint8_t rememberId)
{
    RecordLoginOverlays(renderer.gpu().quad, list, LoginOverlayPipelineOf(renderer),
                        FrontEndArtworkOf(renderer.gpu(), renderer.resources()), snapshot,
                        renderer.resources().ostrelLayout, rememberId != 0, frame.width, frame.height,
                        frame.frameSlot);
}

void DrawCharacterSelectionOverlays(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                    const UiFrameSnapshot& snapshot, const ScenePassFrame& frame,
                                    InterfaceWindowHooks& windows)
{
    // Stands in when the renderer has no hooks, so the code below can use a reference without
    // testing for null. Being static, it is constructed once, on the first call, and shared by
    // later ones.
    static FrontEndScreenHooks none;
    FrontEndScreenHooks& screens =
        renderer.frameState().frontEndHooks ? *renderer.frameState().frontEndHooks : none;
    std::array<bool, 5> rosterLoaded{};
    // A slot counts as occupied once its model exists, so a character whose model is not there yet
    // is drawn like an empty slot and cannot enable the start button.
    for (std::size_t i = 0; i < rosterLoaded.size(); ++i)
        rosterLoaded[i] = renderer.resources().rosterModels[i] != nullptr;
    RecordCharacterSelectionOverlays(renderer.gpu().quad, list, LoginOverlayPipelineOf(renderer),
                                     FrontEndArtworkOf(renderer.gpu(), renderer.resources()), snapshot,
                                     rosterLoaded, renderer.resources().ostrelCharacterArt,
                                     renderer.frameState().interfaceScale, frame.width, frame.height,
                                     frame.frameSlot, screens, windows);
}

} // namespace native
