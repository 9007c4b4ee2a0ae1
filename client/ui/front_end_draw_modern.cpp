/*
 * Paints the modern front-end screens: faction choice, the roster with its stage, and the
 * character dialog. Each draw method looks up the toolkit for the frame, opens a batched canvas
 * over the frame's list and hands it to the matching paint method, which reads the snapshot and
 * the draw state and issues shapes and text in back-to-front order. Positions come from the shared
 * layout functions and from projecting world points, so floor rings and beams line up with the
 * scene. The roster paint also leaves behind a class icon record, which is renewed on each call.
 */
#include "client/ui/front_end_draw_modern.h"

#include "client/ui/dialogs/character_dialog.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace native
{

using namespace front_end_palette;

namespace
{

using V3 = std::array<float, 3>;

// Widening digit by digit is enough here, since std::to_string yields only ASCII digits and a
// minus sign.
std::u16string Decimal(std::int64_t value)
{
    const std::string digits = std::to_string(value);
    return {digits.begin(), digits.end()};
}

// Turns a world point into canvas pixels for the current canvas size. Callers check visible where
// a point may fall outside what can be projected.
ProjectedPoint Project(const FrontEndScreenCanvas& canvas, const V3& point)
{
    return ProjectRosterPoint({point[0], point[1], point[2]}, static_cast<std::int32_t>(canvas.width()),
                              static_cast<std::int32_t>(canvas.height()));
}

FrontEndRect Rect(const UiRect& r)
{
    return {r.x, r.y, r.width, r.height};
}

void EllipseOutline(FrontEndScreenCanvas& canvas, float x, float y, float w, float h, const CanvasColour& colour,
                    float strokeWidth)
{
    CanvasQuad q;
    q.kind = CanvasQuad::kEllipse;
    q.x = x, q.y = y, q.width = w, q.height = h;
    q.stroke = colour;
    q.strokeWidth = strokeWidth;
    canvas.drawQuad(q);
}

void VerticalGradient(FrontEndScreenCanvas& canvas, float x, float y, float w, float h, const CanvasColour& top,
                      const CanvasColour& bottom)
{
    canvas.fillGradientRect(x, y, w, h, top, bottom, false, 0, 0);
}

// A width of zero or less marks a rectangle the layout left out, so such a rectangle contains no
// point.
bool Inside(const UiRect& r, const std::array<std::int32_t, 2>& point)
{
    return r.width > 0 && Rect(r).contains(point[0], point[1]);
}

// Indexed by class id 0 to 5 as 0xRRGGBB. Both class tables have six entries, so callers test
// classId <= 5 before indexing.
constexpr std::uint32_t kClassColours[6] = {0xff7a6e, 0x8fe39a, 0xffb36b, 0x86a2ff, 0xc99bff, 0x8fdcff};
// The cell of each class in the eight-cell strip of class icons.
constexpr std::uint32_t kClassIconCells[6] = {2, 5, 1, 0, 3, 4};

// Splits the value into bytes from the top down: 0xff7a6e becomes red 255, green 122, blue 110.
CanvasColour Hex(std::uint32_t rgb)
{
    return CanvasRgb(AsFloat(static_cast<std::int32_t>((rgb >> 16) & 0xFF)),
                     AsFloat(static_cast<std::int32_t>((rgb >> 8) & 0xFF)),
                     AsFloat(static_cast<std::int32_t>(rgb & 0xFF)));
}

// Every letter after the first in lower case.
std::u16string Capitalised(std::u16string text)
{
    // Starting at 1 keeps the first letter as it came and makes empty text a no-op. Only A to Z
    // change, so "HARD" becomes "Hard" while accented letters and digits stay.
    for (std::size_t i = 1; i < text.size(); ++i)
        if (text[i] >= u'A' && text[i] <= u'Z')
            text[i] = static_cast<char16_t>(text[i] - u'A' + u'a');
    return text;
}

} // namespace

// Layers the scene from back to front: the full-screen gradient, the light cone, the columns and
// last the floor haze, which must come after the columns to cover their feet.
void DrawFrontEndBackdrop(FrontEndScreenCanvas& canvas, bool ozur, float width, float height)
{
    const CanvasColour accent = ozur ? kOzurBackdrop : kRevav;
    VerticalGradient(canvas, 0, 0, width, height, ozur ? CanvasRgb(26, 8, 6) : CanvasRgb(21, 10, 12),
                     CanvasRgb(4, 2, 3));

    // The cone is sized from two projected heights on the centre line, so it scales with the
    // canvas. With t.y = 100 and f.y = 300, c is 124 and top is 100 - 49.6 = 50.4, giving a cone
    // 248 wide and 249.6 high. The clamp to 0 keeps it from starting above the canvas.
    const ProjectedPoint t = Project(canvas, {0, 7, 22});
    const ProjectedPoint f = Project(canvas, {0, 1, 22});
    const float c = (f.y - t.y) * 0.62f;
    const float top = std::max(0.0f, t.y - 0.4f * c);
    CanvasQuad cone;
    cone.kind = CanvasQuad::kLightCone;
    cone.x = width / 2 - c, cone.y = top, cone.width = 2 * c, cone.height = f.y - top;
    cone.top = cone.bottom = WithAlpha(accent, 0.16f);
    canvas.drawQuad(cone);
    // Two faint one-pixel lines stand 0.45 c either side of the centre. They begin 15 percent down
    // the cone and end at its foot.
    for (const float s : {-0.5f, 0.5f})
        canvas.fillRect(width / 2 + c * s * 0.9f, top + 0.15f * (f.y - top), 1, 0.85f * (f.y - top),
                        WithAlpha(accent, 0.1f));

    // Three pairs of columns mirrored about the centre, each pair farther away and farther out
    // than the one before.
    for (const float side : {-1.0f, 1.0f})
        for (const auto& [x, z] : {std::pair{6.5f, 3.0f}, std::pair{8.5f, 9.0f}, std::pair{10.5f, 15.0f}})
        {
            const ProjectedPoint p = Project(canvas, {side * x, 9, z});
            const ProjectedPoint q = Project(canvas, {side * x, 0, z});
            // Thickness and foot are derived from both projected ends, so a column is skipped when
            // either one is not visible.
            if (!p.visible || !q.visible)
                continue;
            // The width is 7 percent of the projected height of nine units, so far columns come
            // out thinner: 300 pixels of height give 21 of width. The column itself is drawn from
            // the canvas top, not from p.y.
            const float s = (q.y - p.y) * 0.07f;
            VerticalGradient(canvas, p.x - s / 2, 0, s, q.y, CanvasRgb(11, 5, 7, 0.9f),
                             CanvasRgb(18, 7, 9, 0.95f));
            // The lit edge is the right one on side -1 and the left one on side 1.
            canvas.fillRect(side < 0 ? p.x + s / 2 - 1 : p.x - s / 2, 0, 1, q.y, WithAlpha(accent, 0.08f));
        }

    // The haze begins 30 pixels above the projected floor at depth 40 with zero alpha, which
    // avoids a hard line at the horizon, and thickens towards the bottom of the canvas.
    const ProjectedPoint floor = Project(canvas, {0, 0, 40});
    VerticalGradient(canvas, 0, floor.y - 30, width, height - (floor.y - 30), CanvasRgb(26, 10, 13, 0),
                     CanvasRgb(10, 4, 5, 0.85f));
}

// Returns the width of the drawn label. Style 1 is the filled primary button, 2 the warning
// variant, and other values the plain one. The widget number is the key for the hover blend, so
// buttons shown together are given different ones.
float DrawFrontEndButton(FrontEndScreenCanvas& canvas, const FrontEndRect& rect, std::u16string_view label,
                         std::int32_t style, bool enabled, bool hovered, bool pressed, std::int64_t widget)
{
    const float h = canvas.hoverAmount(widget, enabled && hovered);
    // The pressed look needs the pointer to be still over the button, so dragging off it while
    // holding the button restores the normal face.
    const bool down = enabled && hovered && pressed;
    const float opacity = canvas.opacity();
    // The fade multiplies the opacity already in force, so 0.5 becomes 0.2 for a disabled button.
    // The saved value is put back before returning, otherwise everything drawn afterwards would
    // stay faded.
    if (!enabled)
        canvas.setOpacity(opacity * 0.4f);
    CanvasQuad face;
    face.x = AsFloat(rect.x), face.y = AsFloat(rect.y), face.width = AsFloat(rect.width), face.height = AsFloat(rect.height);
    face.cuts = {8, 0, 8, 0};
    float width = 0;
    const float cx = AsFloat(rect.x) + AsFloat(rect.width) / 2;
    if (style == 1)
    {
        if (enabled)
        {
            // The glow copies the face to keep the same cut corners and is drawn first, so the
            // face lies on top of it. Its alpha runs from 0.3 at rest to 0.65 at full hover.
            CanvasQuad glow = face;
            glow.glowRadius = 8;
            glow.glow = CanvasRgb(224, 27, 53, 0.3f + 0.35f * h);
            glow.strokeWidth = 0;
            canvas.drawQuad(glow);
        }
        face.stroke = BlendColour(CanvasRgb(255, 106, 124), CanvasRgb(255, 179, 189), h);
        // While pressed, top and bottom take the same colour and the hover blend is ignored, which
        // gives a flat face.
        face.top = down ? kDeepAccent : BlendColour(CanvasRgb(224, 27, 53), CanvasRgb(255, 59, 82), h);
        face.bottom = down ? kDeepAccent : CanvasRgb(140, 12, 31);
        canvas.drawQuad(face);
        // The vertical offset is rounded so the text stays on a whole pixel: a height of 45 gives
        // round(22.5 - 7) = 16.
        width = canvas.text(label, 15, cx, AsFloat(rect.y) + std::round(AsFloat(rect.height) / 2 - 7), kInk,
                            FrontEndScreenCanvas::kCentre);
    }
    else
    {
        const bool warning = style == 2;
        face.stroke = BlendColour(warning ? CanvasRgb(255, 90, 110, 0.5f) : CanvasRgb(230, 140, 150, 0.38f),
                                  kBrightAccent, h);
        face.top =
            down ? kDeepAccent : BlendColour(CanvasRgb(29, 15, 19, 0.88f), CanvasRgb(40, 20, 26, 1), h);
        face.bottom = down ? kDeepAccent : CanvasRgb(18, 10, 12, 0.92f);
        canvas.drawQuad(face);
        width = canvas.text(label, 13, cx, AsFloat(rect.y) + std::round(AsFloat(rect.height) / 2 - 6),
                            BlendColour(warning ? CanvasRgb(255, 138, 150) : kSecondary, kInk, h),
                            FrontEndScreenCanvas::kCentre);
    }
    canvas.setOpacity(opacity);
    return width;
}

// Draws the frame with its title and returns the title's width. The accent bar begins 12 pixels
// in, matching the size of the corner cuts.
float DrawFrontEndPanel(FrontEndScreenCanvas& canvas, const FrontEndRect& rect, std::u16string_view title)
{
    CanvasQuad q;
    q.x = AsFloat(rect.x), q.y = AsFloat(rect.y), q.width = AsFloat(rect.width), q.height = AsFloat(rect.height);
    q.cuts = {12, 0, 12, 0};
    q.top = CanvasRgb(18, 10, 12, 0.82f);
    q.bottom = CanvasRgb(7, 4, 5, 0.9f);
    q.stroke = kHairline;
    canvas.drawQuad(q);
    canvas.fillRect(AsFloat(rect.x + 12), AsFloat(rect.y), 72, 2, kBrightAccent);
    return canvas.text(title, 12, AsFloat(rect.x + 20), AsFloat(rect.y + 16), kInk, FrontEndScreenCanvas::kLeft);
}

// Gives a one-based position: with allowed {3, 7, 9} and current 7 the text is "2 of 3". A value
// not in the list is shown as the first, so current 5 gives "1 of 3", and an empty list gives "-".
std::u16string OptionPositionText(const std::vector<std::int32_t>& allowed, std::int32_t current)
{
    if (allowed.empty())
        return u"-";
    const auto found = std::find(allowed.begin(), allowed.end(), current);
    const std::int64_t position = found == allowed.end() ? 1 : (found - allowed.begin()) + 1;
    return Decimal(position) + u" of " + Decimal(static_cast<std::int64_t>(allowed.size()));
}

// Approximates a circle lying on the floor by a screen ellipse. The half width comes from a point
// radius away along x, the half height from the nearest and farthest points along z.
void DrawGroundRing(FrontEndScreenCanvas& canvas, const std::array<float, 3>& centre, float radius,
                    const CanvasColour& colour, float strokeWidth, float glowRadius)
{
    const ProjectedPoint c = Project(canvas, centre);
    const ProjectedPoint side = Project(canvas, {centre[0] + radius, centre[1], centre[2]});
    const ProjectedPoint nearPoint = Project(canvas, {centre[0], centre[1], centre[2] - radius});
    const ProjectedPoint farPoint = Project(canvas, {centre[0], centre[1], centre[2] + radius});
    if (!c.visible || !nearPoint.visible)
        return;
    const float a = std::fabs(side.x - c.x);
    const float b = std::fabs(nearPoint.y - farPoint.y) / 2;
    // The ellipse is centred vertically between the near and far points rather than on the
    // projected centre, because perspective shifts the two apart. With c.x = 500, side.x = 560,
    // near y 420 and far y 380, a is 60 and b is 20, so the box is 120 by 40 at (440, 380).
    const float x = c.x - a, y = (nearPoint.y + farPoint.y) / 2 - b, w = 2 * a, h = 2 * b;
    // The glow is two wide faint outlines under the sharp one, the wider first. For glowRadius 2,
    // k is 5 and then 2. The box grows half as much in height as in width, in keeping with the
    // flattened ring, and the alpha is 18 percent of the colour's own.
    if (glowRadius > 0)
        for (const float k : {2.5f * glowRadius, glowRadius})
            EllipseOutline(canvas, x - k / 2, y - k / 4, w + k, h + k / 2,
                           WithAlpha(colour, colour[3] * 0.18f), k + strokeWidth);
    EllipseOutline(canvas, x, y, w, h, colour, strokeWidth);
}

// Only 1 selects Ozur; any other value, negative ones included, gets the Revav text. Code that can
// have no faction must therefore test for that before calling.
FactionText FactionDescription(std::int32_t faction)
{
    if (faction == 1)
        return {
            u"Rovov ez Ozur",
            u"Dare you the Path of Ozur? Cast off the shackles known as morality and live on your own terms, "
            u"for your greatest ambitions may be fulfilled at the mere cost of your soul.",
            u"Have you the courage?", u"Duskborn \u00B7 Nereth"};
    return {u"Ruruvivu za Revav",
            u"Seek you the Path of Revav? To give your life for the sake of another is the noblest of deeds. "
            u"Purify your heart, for the road ahead is dark and fraught with peril.",
            u"Have you the strength?", u"Human \u00B7 Elf"};
}

void ModernFrontEndScreenPainter::paintFaction(FrontEndScreenCanvas& canvas, const UiFrameSnapshot& s,
                                              const FrontEndDrawState& state)
{
    const auto w = static_cast<std::int32_t>(canvas.width()), h = static_cast<std::int32_t>(canvas.height());
    const float fw = AsFloat(w), fh = AsFloat(h);
    // A hovered faction takes precedence over the chosen one for the backdrop and the description,
    // as a preview. It does not affect the Next button, which looks at chosenFaction alone.
    const std::int32_t shown = state.hoveredFaction >= 0 ? state.hoveredFaction : state.chosenFaction;
    DrawFrontEndBackdrop(canvas, shown == 1, fw, fh);

    const ProjectedPoint o = Project(canvas, {0, 0, 0});
    // Two rings around the world origin, each drawn once sharp and once 5 pixels larger, thicker
    // and at a quarter of the alpha. The half height is held to at least 6 pixels so a shallow
    // view does not squash the ring into a line.
    for (const auto& [r, a] : {std::pair{1.25f, 0.7f}, std::pair{0.6f, 0.4f}})
    {
        const ProjectedPoint x = Project(canvas, {r, 0, 0});
        const ProjectedPoint z = Project(canvas, {0, 0, -r});
        const float ax = x.x - o.x, by = std::max(z.y - o.y, 6.0f);
        for (const auto& [g, k] : {std::pair{0.0f, 1.0f}, std::pair{5.0f, 0.25f}})
            EllipseOutline(canvas, o.x - ax - g, o.y - by - g, 2 * (ax + g), 2 * (by + g),
                           WithAlpha(kBrightAccent, a * k), g == 0 ? 1.5f : 4.0f);
    }

    for (const std::int32_t f : {1, 0})
    {
        const bool ozur = f == 1;
        const FrontEndRect r = FactionCardRect(f, w, h);
        const CanvasColour c = ozur ? CanvasRgb(255, 122, 82) : CanvasRgb(79, 157, 255);
        // Selection and hover blend under separate keys (36096 and 36112 plus the faction), so
        // each can fade on its own. Hover counts for only 0.6, leaving a merely hovered card
        // weaker than the chosen one, and is switched off while waiting.
        const float sel = canvas.hoverAmount(36096 + f, f == state.chosenFaction);
        const float hov =
            0.6f * canvas.hoverAmount(36112 + f, f == state.hoveredFaction && !state.factionWaiting);
        // Taking the larger of the two rather than their sum keeps e within the blend range when a
        // chosen card is also hovered.
        const float e = std::max(sel, hov);
        CanvasQuad card;
        card.x = AsFloat(r.x), card.y = AsFloat(r.y), card.width = AsFloat(r.width), card.height = AsFloat(r.height);
        // Two neighbouring corners are each cut by half the card's width, so the cuts meet and
        // that edge closes to a point.
        card.cuts = {0, 0, AsFloat(r.width) / 2, AsFloat(r.width) / 2};
        if (e > 0.01f)
        {
            CanvasQuad glow = card;
            glow.glowRadius = 22;
            glow.glow = WithAlpha(c, 0.35f * e);
            glow.strokeWidth = 0;
            canvas.drawQuad(glow);
        }
        // j runs from 0.4 to 1, so a card at rest still carries some of its faction's tint.
        const float j = 0.4f + 0.6f * e;
        card.top = WithAlpha(
            BlendColour(CanvasRgb(18, 10, 12), ozur ? CanvasRgb(42, 18, 12) : CanvasRgb(20, 50, 74), j),
            0.9f + 0.05f * j);
        card.bottom = ozur ? CanvasRgb(18, 8, 6, 0.95f) : CanvasRgb(10, 22, 32, 0.95f);
        card.stroke = BlendColour(kHairline, c, e);
        // Only selection thickens the border, from 1 to 2 pixels; hovering changes just its
        // colour.
        card.strokeWidth = 1 + sel;
        canvas.drawQuad(card);

        const float cx = AsFloat(r.x) + AsFloat(r.width) / 2, cy = AsFloat(r.y) + 0.2f * AsFloat(r.height);
        // The emblem's radius follows the card up to a cap: a card 300 wide gives 54, one of 400
        // would give 72 and is held at 66.
        const float q = std::min(66.0f, 0.18f * AsFloat(r.width));
        CanvasQuad emblem;
        emblem.kind = CanvasQuad::kEllipse;
        emblem.x = cx - q, emblem.y = cy - q, emblem.width = emblem.height = 2 * q;
        emblem.top = emblem.bottom = WithAlpha(c, 0.06f + 0.14f * e);
        emblem.stroke = WithAlpha(c, 0.45f + 0.5f * e);
        canvas.drawQuad(emblem);
        canvas.strokeCircle(cx, cy, 0.45f * q, WithAlpha(c, 0.3f + 0.4f * e), 1);

        const float t = AsFloat(r.y) + 0.42f * AsFloat(r.height);
        canvas.text(ozur ? u"Rovov ez" : u"Ruruvivu za", 2, cx, t, BlendColour(kDim, c, e),
                    FrontEndScreenCanvas::kCentre);
        canvas.text(ozur ? u"Ozur" : u"Revav", 9, cx, t + 26, BlendColour(kMuted, kInk, 0.35f + 0.65f * e),
                    FrontEndScreenCanvas::kCentre);
        canvas.text(FactionDescription(f).races, 5, cx, t + 74, BlendColour(kDim, kSecondary, e),
                    FrontEndScreenCanvas::kCentre);
        if (f == state.chosenFaction)
            canvas.text(u"Chosen", 4, cx, t + 104, c, FrontEndScreenCanvas::kCentre);
    }

    const FrontEndRect ozurCard = FactionCardRect(1, w, h), revavCard = FactionCardRect(0, w, h);
    // The width available to the text between the cards, less 40 pixels of air on each side. With
    // the Ozur card ending at 400 and the Revav card starting at 1000, u is 520.
    const float u = AsFloat(revavCard.x - 80 - (ozurCard.x + ozurCard.width));
    float y = 0.2f * fh;
    // text returns the drawn width, which places the dot 14 pixels left of the centred heading
    // whatever its length.
    const float heading =
        canvas.text(u"Choose your allegiance", 2, fw / 2, y, kMuted, FrontEndScreenCanvas::kCentre);
    canvas.fillCircle(fw / 2 - heading / 2 - 14, y + 4, 2.5f, kBrightAccent, WithAlpha(kBrightAccent, 0));
    y += 30;
    // The check keeps FactionDescription from answering with the Revav text when nothing is
    // hovered or chosen; a neutral title is shown instead.
    if (shown == 0 || shown == 1)
    {
        const FactionText text = FactionDescription(shown);
        // The name is measured in text style 9 and drawn in style 1 when it would not fit between
        // the cards.
        canvas.text(text.name, canvas.measureText(text.name, 9) > u ? 1 : 9, fw / 2, y, kInk,
                    FrontEndScreenCanvas::kCentre);
        y += 56;
        // Each wrapped line moves y down by 22, so the question and the note below follow the real
        // number of lines.
        for (const std::u16string& line : canvas.wrap(text.quote, 5, std::min(560.0f, u)))
        {
            canvas.text(line, 5, fw / 2, y, kSecondary, FrontEndScreenCanvas::kCentre);
            y += 22;
        }
        y += 12;
        canvas.text(text.question, 1, fw / 2, y, kRevav, FrontEndScreenCanvas::kCentre);
        y += 40;
    }
    else
    {
        canvas.text(u"Revav or Ozur", 9, fw / 2, y, kInk, FrontEndScreenCanvas::kCentre);
        y += 72;
    }
    // The note is centred 4 pixels to the right to balance its dot. At fw = 1000 and a note 300
    // wide, the text starts at 354 and the dot's centre is at 340.
    const float note = canvas.text(u"Binds the account while any living character remains.", 10, fw / 2 + 4,
                                   y, kAmber, FrontEndScreenCanvas::kCentre);
    canvas.fillCircle(fw / 2 - note / 2 - 10, y + 5, 2.5f, kAmber, WithAlpha(kAmber, 0));

    // Both buttons are disabled while a faction request is waiting. Next also needs a valid
    // choice, so an unset chosenFaction keeps it off.
    const bool open = state.factionOpen && !state.factionWaiting;
    const FrontEndRect next = FactionButtonRect(30, w, h);
    DrawFrontEndButton(canvas, next, u"Next", 1,
                       open && (state.chosenFaction == 0 || state.chosenFaction == 1), s.hoveredButton == 30,
                       s.pressedButton == 30, 36128);
    canvas.keyLabel(u"Enter", AsFloat(next.x + next.width + 14), AsFloat(next.y) + AsFloat(next.height) / 2 - 11);
    const FrontEndRect back = FactionButtonRect(31, w, h);
    DrawFrontEndButton(canvas, back, u"<", 0, open, s.hoveredButton == 31, s.pressedButton == 31, 36129);
    canvas.text(u"Back", 4, AsFloat(back.x) + AsFloat(back.width) / 2, AsFloat(back.y + back.height + 8), kMuted,
                FrontEndScreenCanvas::kCentre);

    canvas.fillCircle(100, 62, 3, kBrightAccent, WithAlpha(kBrightAccent, 0));
    canvas.text(u"Quillmere", 2, 112, 58, kSecondary, FrontEndScreenCanvas::kLeft);
}

namespace
{

// Gathers the flags in the form ShownRosterSlot takes. The stage and the roster overlay both go
// through it, so they agree on which slot is in front.
std::array<bool, 5> Occupied(const FrontEndDrawState& state)
{
    std::array<bool, 5> occupied{};
    for (std::size_t i = 0; i < 5; ++i)
        occupied[i] = state.roster[i].occupied;
    return occupied;
}

} // namespace

// Draws what belongs on the floor around the characters: the backdrop, then for each of the five
// slots a ring, with a light cone for the shown slot and a beam for an empty one.
void ModernFrontEndScreenPainter::paintRosterStage(FrontEndScreenCanvas& canvas, const UiFrameSnapshot& s,
                                                  const FrontEndDrawState& state)
{
    const bool ozur = state.rosterFaction == 1;
    DrawFrontEndBackdrop(canvas, ozur, AsFloat(static_cast<std::int32_t>(canvas.width())),
                         AsFloat(static_cast<std::int32_t>(canvas.height())));
    const CanvasColour accent = ozur ? CanvasRgb(255, 122, 82) : CanvasRgb(230, 200, 138);
    const std::int32_t shown = ShownRosterSlot(s.focusSlot, Occupied(state));
    for (std::int32_t i = 0; i < 5; ++i)
    {
        const auto slot = static_cast<std::size_t>(i);
        // With a known carousel the position may lie between slots, so rings move along with the
        // turning characters. Otherwise the slot's whole-number offset from the shown slot is
        // used, which places it at rest.
        const RosterArc arc = RosterArcPoint(state.carouselKnown ? state.carousel[slot]
                                                                 : static_cast<float>(RingOffset(i, shown)));
        const V3 foot{arc.x, 0, arc.z};
        if (i == shown)
        {
            const ProjectedPoint t = Project(canvas, {arc.x, 3.6f, arc.z});
            const ProjectedPoint f = Project(canvas, foot);
            // The cone's width uses the unclamped top, its height the clamped one. With t.y = -40
            // and f.y = 500 it is 486 wide, starts at 0 and is 520 high, the last 20 pixels
            // reaching below the foot.
            const float k = 0.9f * (f.y - t.y);
            CanvasQuad cone;
            cone.kind = CanvasQuad::kLightCone;
            cone.x = f.x - k / 2, cone.y = std::max(t.y, 0.0f), cone.width = k;
            cone.height = f.y - std::max(t.y, 0.0f) + 20;
            cone.top = cone.bottom = WithAlpha(accent, 0.12f);
            canvas.drawQuad(cone);
            // Button 6 enters the world and 19 creates a character. Either one brightens the ring,
            // including the separate Create button, which shares number 19.
            const bool primaryHovered = s.hoveredButton == 6 || s.hoveredButton == 19;
            DrawGroundRing(canvas, foot, 1.6f, WithAlpha(kRose, 0.16f), 1, 0);
            DrawGroundRing(canvas, foot, 1.0f, WithAlpha(kBrightAccent, primaryHovered ? 1.0f : 0.75f),
                           primaryHovered ? 2.5f : 1.6f, 2);
            DrawGroundRing(canvas, foot, 0.62f, WithAlpha(kRose, 0.3f), 1, 0);
        }
        else if (state.roster[static_cast<std::size_t>(i)].occupied)
        {
            DrawGroundRing(canvas, foot, 0.7f, WithAlpha(kRose, 0.35f), 1, 1);
        }
        else
        {
            const ProjectedPoint f = Project(canvas, foot);
            // The beam and both rings hang on the foot point, so the whole marker is skipped when
            // that point is not visible.
            if (!f.visible)
                continue;
            // The beam rises to 6.5 units above the floor, cut off at the canvas top. A height of
            // 400 pixels gives a beam 32 wide with a brighter core a third of that, both fading
            // out upwards.
            const float top = std::max(Project(canvas, {arc.x, 6.5f, arc.z}).y, 0.0f);
            const float height = f.y - top;
            const float wide = 0.08f * height;
            VerticalGradient(canvas, f.x - wide / 2, top, wide, height, CanvasRgb(255, 184, 192, 0),
                             CanvasRgb(255, 184, 192, 0.09f));
            VerticalGradient(canvas, f.x - wide / 6, top, wide / 3, height, CanvasRgb(255, 214, 220, 0),
                             CanvasRgb(255, 214, 220, 0.12f));
            DrawGroundRing(canvas, foot, 0.7f, CanvasRgb(255, 184, 192, 0.55f), 1, 1);
            DrawGroundRing(canvas, foot, 0.49f, CanvasRgb(255, 184, 192, 0.25f), 1, 0);
        }
    }
}

// Lays the text and buttons over the stage: the header, the facts of the shown slot, labels for
// the other slots, and the buttons. The layout is computed from the same shown slot as the facts,
// so the two must not be mixed from different frames.
void ModernFrontEndScreenPainter::paintRoster(FrontEndScreenCanvas& canvas, const UiFrameSnapshot& s,
                                             const FrontEndDrawState& state)
{
    const auto w = static_cast<std::int32_t>(canvas.width()), h = static_cast<std::int32_t>(canvas.height());
    const float fw = AsFloat(w);
    const std::int32_t m = InterfaceMargin(canvas.width(), canvas.height());
    const bool ozur = state.rosterFaction == 1;
    const CanvasColour factionAccent = ozur ? CanvasRgb(255, 154, 122) : CanvasRgb(230, 200, 138);

    // The divider and the faction name are placed from the returned text width rather than at
    // fixed positions.
    const float service = canvas.text(u"QUILLMERE", 0, AsFloat(m), 46, kInk, FrontEndScreenCanvas::kLeft);
    canvas.fillRect(AsFloat(m) + service + 18, 42, 1, 24, kHairline);
    canvas.text(ozur ? u"Rovov ez Ozur" : u"Ruruvivu za Revav", 14, AsFloat(m) + service + 36, 48, factionAccent,
                FrontEndScreenCanvas::kLeft);

    // Cleared first so that an icon from an earlier frame does not remain when the shown slot is
    // empty or has no icon. This method only records the icon's place and does not draw it.
    rosterIcon_.reset();
    const std::array<bool, 5> occupied = Occupied(state);
    const std::int32_t shown = ShownRosterSlot(s.focusSlot, occupied);
    // shown is used directly as an index, so ShownRosterSlot has to return 0 to 4 even when no
    // slot is occupied.
    const FrontEndRosterEntryView& selected = state.roster[static_cast<std::size_t>(shown)];
    const float room = fw - 2 * AsFloat(m) - 120;
    if (selected.occupied)
    {
        const bool deleted = selected.pendingDeletion;
        canvas.text(canvas.cutToWidth(selected.name, 11, room), 11, fw / 2, 118,
                    deleted ? kMuted : BlendColour(kInk, factionAccent, 0.55f), FrontEndScreenCanvas::kCentre);
        struct Fact
        {
            std::u16string label, value;
            CanvasColour colour;
            float width = 0;
        };
        // The race is capped at 3 so that an unexpected value from the roster cannot index past
        // the names used here.
        const std::uint8_t race = std::min<std::uint8_t>(selected.race, 3);
        std::u16string mode = selected.modeText.empty() ? Capitalised(selected.modeName) : selected.modeText;
        // The order matters: index 1 must stay the class, because the icon code tests for it, and
        // the last entry is the one dropped when space runs out.
        std::vector<Fact> facts = {
            {u"Level", Decimal(selected.level), kInk},
            {u"Class", std::u16string(kRaceNames[race]) + u" " + selected.className,
             selected.classId <= 5 ? Hex(kClassColours[selected.classId]) : kInk},
            {u"Mode", mode,
             selected.mode == 3 || selected.strongMode ? CanvasRgb(255, 107, 125) : CanvasRgb(168, 230, 193)},
            {u"Last seen", selected.mapName.empty() ? u"Map " + Decimal(selected.map) : selected.mapName,
             CanvasRgb(183, 211, 242)}};
        // The class icon stands before the class, 32 pixels ahead of its text.
        const bool classIcon = state.rosterClassIcons && selected.classId <= 5;
        float total = 0;
        for (std::size_t i = 0; i < facts.size(); ++i)
        {
            Fact& fact = facts[i];
            // A column is as wide as the longer of its label and value. The class column also
            // reserves the 32 pixels that the icon takes.
            fact.width = std::max(canvas.measureText(fact.label, 14),
                                  canvas.measureText(fact.value, 13) + (i == 1 && classIcon ? 32.0f : 0.0f));
            total += fact.width;
        }
        // Gaps of 56 pixels lie between columns only, so four facts add 3 * 56 = 168.
        total += 56 * AsFloat(static_cast<std::int32_t>(facts.size()) - 1);
        // When the row is too wide, the last fact goes together with its gap. Widths 60, 140, 80
        // and 120 total 568; with a room of 500, "Last seen" is removed and 568 - 176 = 392
        // remains. Just one fact is dropped.
        if (total > room)
        {
            total -= facts.back().width + 56;
            facts.pop_back();
        }
        float x = fw / 2 - total / 2;
        for (std::size_t i = 0; i < facts.size(); ++i)
        {
            const Fact& fact = facts[i];
            const float centre = x + fact.width / 2;
            canvas.text(fact.label, 14, centre, 184, deleted ? kMuted : WithAlpha(kRose, 0.85f),
                        FrontEndScreenCanvas::kCentre);
            if (i == 1 && classIcon)
            {
                // Icon and text are centred as one block: a value 100 wide makes a block of 132,
                // so it starts 66 left of the centre and the text 34 left of it.
                const float left = centre - (canvas.measureText(fact.value, 13) + 32) / 2;
                // Each cell is an eighth of the strip, so class 0 in cell 2 begins at 2 * 0.125 =
                // 0.25.
                const float cell = static_cast<float>(kClassIconCells[selected.classId]);
                rosterIcon_ =
                    RosterClassIcon{left, 200, 24, {0.125f, 1, cell * 0.125f, 0}, deleted ? 0.4f : 1.0f};
                canvas.text(fact.value, 13, left + 32, 206, deleted ? kMuted : fact.colour,
                            FrontEndScreenCanvas::kLeft);
            }
            else
                canvas.text(fact.value, 13, centre, 206, deleted ? kMuted : fact.colour,
                            FrontEndScreenCanvas::kCentre);
            // The line stands in the middle of the 56-pixel gap, and none follows the last fact.
            if (i + 1 < facts.size())
                canvas.fillRect(x + fact.width + 28, 186, 1, 34, kHairline);
            x += fact.width + 56;
        }
        // Deletion outranks a required rename, the same order the slot labels and the hint under
        // the main button use.
        if (deleted)
            canvas.text(u"This character is deleted.", 13, fw / 2, 250, kAmber, FrontEndScreenCanvas::kCentre);
        else if (selected.renameRequired)
            canvas.text(u"This name must be changed before you can play.", 13, fw / 2, 250,
                        CanvasRgb(143, 195, 255), FrontEndScreenCanvas::kCentre);
    }
    else
    {
        canvas.text(u"Empty slot", 11, fw / 2, 118, CanvasRgb(255, 214, 220, 0.6f), FrontEndScreenCanvas::kCentre);
        canvas.text(ozur ? u"Create a new Rovov ez Ozur character here."
                         : u"Create a new Ruruvivu za Revav character here.",
                    13, fw / 2, 194, kSecondary, FrontEndScreenCanvas::kCentre);
    }

    const RosterLayout layout = RosterCarouselLayout(w, h, shown);
    for (std::int32_t i = 0; i < 5; ++i)
    {
        const auto slot = static_cast<std::size_t>(i);
        const FrontEndRect tab = Rect(layout.labels[slot]);
        // The shown slot already has its large heading, and a label without width has no place on
        // this canvas.
        if (i == shown || tab.width <= 0)
            continue;
        const FrontEndRosterEntryView& entry = state.roster[slot];
        // Pointing at either the slot's area or its label highlights the label, so the two react
        // as one target.
        const bool hovered =
            Inside(layout.slots[slot], state.mouse) || Inside(layout.labels[slot], state.mouse);
        const float e = canvas.hoverAmount(256 + i, hovered);
        std::u16string name = entry.name, subtitle;
        CanvasColour nameColour, subtitleColour = kMuted;
        // The cases run from empty to deleted to rename required, and the first match decides the
        // text and colours. An empty slot replaces the name, since its entry holds no character.
        if (!entry.occupied)
        {
            name = u"Empty slot";
            subtitle = u"Create a character";
            nameColour = BlendColour(CanvasRgb(255, 214, 220, 0.75f), CanvasRgb(244, 238, 236, 1), e);
        }
        else if (entry.pendingDeletion)
        {
            subtitle = u"Deleted";
            subtitleColour = kAmber;
            nameColour = BlendColour(kMuted, CanvasRgb(217, 206, 204), e);
        }
        else if (entry.renameRequired)
        {
            subtitle = u"Rename required";
            subtitleColour = CanvasRgb(143, 195, 255);
            nameColour = BlendColour(kSecondary, kInk, e);
        }
        else
        {
            subtitle = u"Level " + Decimal(entry.level) + u" " + entry.className;
            nameColour = BlendColour(kSecondary, kInk, e);
        }
        const float centre = AsFloat(tab.x) + AsFloat(tab.width) / 2;
        const float drawn = canvas.text(canvas.cutToWidth(name, 16, AsFloat(tab.width)), 16, centre, AsFloat(tab.y + 4),
                                        nameColour, FrontEndScreenCanvas::kCentre);
        // The subtitle starts 32 pixels down, so it is left out of labels less than 48 pixels
        // high.
        if (tab.height > 47)
            canvas.text(canvas.cutToWidth(subtitle, 14, AsFloat(tab.width)), 14, centre, AsFloat(tab.y + 32),
                        subtitleColour, FrontEndScreenCanvas::kCentre);
        // The underline grows from the middle outwards: a name drawn 80 wide at e = 0.5 gets a
        // 40-pixel line starting 20 left of the centre. Below 0.01 it is skipped.
        if (e > 0.01f)
            canvas.fillRect(centre - drawn * e / 2, AsFloat(tab.y + 24), drawn * e, 1,
                            WithAlpha(kBrightAccent, 0.8f));
    }

    const bool shownOccupied = selected.occupied;
    // The main button changes its action with the shown slot. Its hover and press states compare
    // against the same number, so the number must match the control that handles the click.
    const std::int32_t primaryControl = shownOccupied ? 6 : 19;
    const bool primaryEnabled = shownOccupied ? state.canEnter : state.canCreate;
    const FrontEndRect primary = Rect(layout.infoPanel);
    DrawFrontEndButton(canvas, primary, shownOccupied ? u"Enter world" : u"Create character", 1,
                       primaryEnabled, s.hoveredButton == primaryControl, s.pressedButton == primaryControl,
                       512);
    // The key hint appears only when the button works. For an occupied slot the reason is shown
    // instead; an empty slot with creation disabled gets no text.
    if (primaryEnabled)
        canvas.keyLabel(u"Enter", AsFloat(primary.x + primary.width + 14),
                        AsFloat(primary.y) + AsFloat(primary.height) / 2 - 10);
    else if (shownOccupied)
        canvas.text(selected.pendingDeletion  ? u"Restore this character first"
                    : selected.renameRequired ? u"Rename this character first"
                                              : u"Waiting for the server",
                    14, AsFloat(primary.x) + AsFloat(primary.width) / 2, AsFloat(primary.y + primary.height + 14), kMuted,
                    FrontEndScreenCanvas::kCentre);

    const FrontEndRect create = Rect(layout.bottomLeftButtons[0]);
    // On an empty slot this button and the main one both answer to 19 and light up together. They
    // keep separate hover keys, 768 and 512.
    DrawFrontEndButton(canvas, create, u"Create", 0, state.canCreate, s.hoveredButton == 19,
                       s.pressedButton == 19, 768);
    DrawFrontEndButton(canvas, Rect(layout.bottomLeftButtons[1]), u"Delete", 2, state.canDelete,
                       s.hoveredButton == 16, s.pressedButton == 16, 769);
    DrawFrontEndButton(canvas, Rect(layout.topRightButtons[0]), u"Settings", 0, state.canSettings,
                       s.hoveredButton == 20, s.pressedButton == 20, 770);
    DrawFrontEndButton(canvas, Rect(layout.topRightButtons[1]), u"Exit game", 0, true, s.hoveredButton == 7,
                       s.pressedButton == 7, 771);

    // Switching is offered only with at least two characters. The keys are placed leftwards from
    // the right-aligned text: with w - m = 1880 and text 120 wide, ">" stands at 1728 and "<" at
    // 1702.
    if (std::count(occupied.begin(), occupied.end(), true) > 1)
    {
        const float lineY = AsFloat(create.y) + AsFloat(create.height) / 2;
        const float text =
            canvas.text(u"Switch character", 14, AsFloat(w - m), lineY - 5, kMuted, FrontEndScreenCanvas::kRight);
        canvas.keyLabel(u">", AsFloat(w - m) - text - 32, lineY - 10);
        canvas.keyLabel(u"<", AsFloat(w - m) - text - 32 - 26, lineY - 10);
    }
}

// Forwards to the same RosterArcPoint the stage uses, so whatever is placed through this method
// lands on the rings.
ModernFrontEndScreens::ArcPlace ModernFrontEndScreenPainter::rosterArcPlace(float position)
{
    const RosterArc arc = RosterArcPoint(position);
    return {arc.x, arc.z, arc.facing};
}

std::int32_t ModernFrontEndScreenPainter::shownRosterSlot(std::int32_t selected,
                                                          const std::array<bool, 5>& occupied)
{
    return ShownRosterSlot(selected, occupied);
}

std::int32_t ModernFrontEndScreenPainter::ringOffset(std::int32_t slot, std::int32_t from)
{
    return RingOffset(slot, from);
}

namespace
{

// Each screen opens the toolkit's canvas over its target, its shapes and texts gathered into as
// few draws as their order allows; without a toolkit (a renderer of the original look) there is
// nothing to draw with.
template <typename Paint>
void PaintFrontEndScreenOnToolkit(const ModernScreenFrame& frame, const Paint& paint)
{
    if (ModernToolkit* toolkit = FrontEndScreenToolkit(frame))
    {
        // The canvas draws through batched, whose list is batch, so both are declared before it
        // and outlive it. The remaining frame fields are passed on by position and must keep the
        // order of ModernScreenFrame.
        UiQuadBatchList batch(*toolkit, frame.list);
        const ModernScreenFrame batched{frame.renderer, batch,      frame.width, frame.height, frame.windowId,
                                        frame.hover,    frame.dt,   frame.snapHover};
        FrontEndScreenCanvas canvas(*toolkit, batched);
        paint(canvas);
    }
}

} // namespace

// Returns false when the frame has no toolkit, which tells the caller that nothing was drawn. The
// dialog is drawn directly with the toolkit and a batch, without a front-end canvas.
bool ModernFrontEndScreenPainter::drawCharacterDialog(const ModernScreenFrame& frame, const UiFrameSnapshot& s,
                                                      const FrontEndDrawState& state)
{
    ModernToolkit* toolkit = FrontEndScreenToolkit(frame);
    if (toolkit == nullptr)
        return false;
    CharacterDialogView view;
    view.kind = s.characterDialogKind;
    view.message = state.boxMessage;
    // The dialog's input field is filled from the item mall recipient, whichever dialog kind is
    // open.
    view.input = state.itemMallRecipient;
    view.frontEndBusy = state.boxBusy;
    view.pressedControl = s.pressedButton;
    view.cursorX = s.mousePosition[0];
    view.cursorY = s.mousePosition[1];
    UiQuadBatchList batch(*toolkit, frame.list);
    DrawModernCharacterDialog(*toolkit, batch, view, static_cast<std::int32_t>(frame.width),
                              static_cast<std::int32_t>(frame.height));
    return true;
}

void ModernFrontEndScreenPainter::drawFaction(const ModernScreenFrame& frame, const UiFrameSnapshot& s,
                                              const FrontEndDrawState& state)
{
    // Capturing by reference is enough because the lambda runs before the call returns and is not
    // kept.
    PaintFrontEndScreenOnToolkit(frame, [&](FrontEndScreenCanvas& canvas) { paintFaction(canvas, s, state); });
}

void ModernFrontEndScreenPainter::drawRosterStage(const ModernScreenFrame& frame, const UiFrameSnapshot& s,
                                                  const FrontEndDrawState& state)
{
    PaintFrontEndScreenOnToolkit(frame, [&](FrontEndScreenCanvas& canvas) { paintRosterStage(canvas, s, state); });
}

void ModernFrontEndScreenPainter::drawRoster(const ModernScreenFrame& frame, const UiFrameSnapshot& s,
                                             const FrontEndDrawState& state)
{
    PaintFrontEndScreenOnToolkit(frame, [&](FrontEndScreenCanvas& canvas) { paintRoster(canvas, s, state); });
}

// Goes through the same toolkit helper as the roster, so with no toolkit it draws nothing and
// reports nothing to the caller.
void ModernFrontEndScreenPainter::drawCreation(const ModernScreenFrame& frame, const UiFrameSnapshot& s,
                                               const FrontEndDrawState& state)
{
    PaintFrontEndScreenOnToolkit(frame, [&](FrontEndScreenCanvas& canvas) { paintCreation(canvas, s, state); });
}

void ModernFrontEndScreenPainter::drawCreationStage(const ModernScreenFrame& frame, const UiFrameSnapshot& s,
                                                    const FrontEndDrawState& state)
{
    PaintFrontEndScreenOnToolkit(frame,
                                 [&](FrontEndScreenCanvas& canvas) { paintCreationStage(canvas, s, state); });
}

} // namespace native
