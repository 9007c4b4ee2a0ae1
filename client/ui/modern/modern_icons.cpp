/*
 * Draws the interface's small icons from lists of simple shapes on a 20 x 20 grid. An icon number
 * picks a list, and DrawModernIcon scales each shape to the wanted size around the given centre
 * and hands it to the canvas as one quad. The shapes carry no colours of their own, only which of
 * the caller's two colours to use, so one list serves any colouring. List order is paint order: a
 * later shape covers an earlier one.
 */
#include "client/ui/modern/modern_canvas.h"

#include <vector>

namespace native
{

namespace
{

// One shape of an icon on the 20 x 20 grid.
struct IconShape
{
    enum Kind : std::uint8_t
    {
        Box,
        OutlinedBox,
        Ellipse,
        Ring,
        Diamond,
        OutlinedDiamond,
    };
    enum Paint : std::uint8_t
    {
        A,   // the icon colour
        A55, // the icon colour at alpha 0.55
        B,   // the second colour
    };
    Kind kind = Box;
    Paint paint = A;
    // Other shapes give their left and top edge and their size, in grid units.
    float x = 0, y = 0, w = 0, h = 0; // diamonds: centre x, centre y, radius
    std::array<float, 4> cuts{};
    // In grid units, read for outlined boxes and rings.
    float stroke = 0;
};

// Built on each call: the lists are short and drawn a few times a frame.
using IconList = std::vector<IconShape>;

constexpr IconShape IconBox(IconShape::Paint paint, float x, float y, float w, float h, std::array<float, 4> cuts = {})
{
    return {IconShape::Box, paint, x, y, w, h, cuts, 0};
}
constexpr IconShape IconOutline(float x, float y, float w, float h, float stroke, std::array<float, 4> cuts = {})
{
    return {IconShape::OutlinedBox, IconShape::A, x, y, w, h, cuts, stroke};
}
constexpr IconShape IconEllipse(IconShape::Paint paint, float x, float y, float w, float h)
{
    return {IconShape::Ellipse, paint, x, y, w, h, {}, 0};
}
constexpr IconShape IconRing(float x, float y, float w, float h, float stroke)
{
    return {IconShape::Ring, IconShape::A, x, y, w, h, {}, stroke};
}
constexpr IconShape IconDiamond(float cx, float cy, float r, bool filled)
{
    // The radius goes into both w and h; drawing reads it from w.
    return {filled ? IconShape::Diamond : IconShape::OutlinedDiamond, IconShape::A, cx, cy, r, r, {}, 1};
}

IconList ModernIconShapes(std::uint8_t icon)
{
    using enum IconShape::Paint;
    // The numbers are the icon argument of DrawModernIcon, so a case that moves changes what its
    // callers see.
    switch (icon)
    {
    case 0: // Item Mall
        // The first two boxes meet at y = 9, and the band in the second colour, from 8.5 to 9.5,
        // lies over that seam.
        return {IconBox(A, 3, 4, 14, 5, {3, 3, 0, 0}), IconBox(A, 3, 9, 14, 8, {0, 0, 7, 7}),
                IconBox(B, 3, 8.5f, 14, 1)};
    case 1: // Status
        return {IconEllipse(A, 7, 2, 6, 6), IconBox(A, 4, 10, 12, 8, {4, 4, 0, 0})};
    case 2: // Bag
        // The ring comes first: it reaches down to y = 10, and the body starting at 7 covers its
        // lower part.
        return {IconRing(6, 2, 8, 8, 1.8f), IconBox(A, 3, 7, 14, 11, {2, 2, 3, 3}), IconBox(B, 8, 10, 4, 2)};
    case 3: // Skills
        return {IconDiamond(10, 10, 8.5f, false), IconDiamond(10, 10, 4, true)};
    case 4: // Actions
        return {IconBox(A, 3, 4, 7, 12, {0, 6, 6, 0}), IconBox(A, 10, 4, 7, 12, {0, 6, 6, 0})};
    case 5: // Quests
        return {IconOutline(4, 2, 12, 16, 1.6f, {0, 3, 0, 0}), IconBox(A, 7, 6, 6, 1.6f), IconBox(A, 7, 9.5f, 6, 1.6f),
                IconBox(A, 7, 13, 4, 1.6f)};
    case 6: // Social
        // The paler figure is listed first so that the full one overlaps it from x = 9.5 to 12.
        return {IconEllipse(A55, 11, 3, 5, 5), IconBox(A55, 9.5f, 9, 8, 7, {3, 3, 0, 0}), IconEllipse(A, 4, 5, 6, 6),
                IconBox(A, 2, 12, 10, 7, {4, 4, 0, 0})};
    case 7: // Options
        // Everything mirrors about the centre at 10: the bars end at 1.5 and 18.5, and the
        // diamonds sit 5.4 to either side.
        return {IconRing(5, 5, 10, 10, 2.6f),    IconBox(A, 9, 1.5f, 2, 3),
                IconBox(A, 9, 15.5f, 2, 3),      IconBox(A, 1.5f, 9, 3, 2),
                IconBox(A, 15.5f, 9, 3, 2),      IconDiamond(4.6f, 4.6f, 1.7f, true),
                IconDiamond(15.4f, 4.6f, 1.7f, true), IconDiamond(4.6f, 15.4f, 1.7f, true),
                IconDiamond(15.4f, 15.4f, 1.7f, true)};
    case 8: // Identity
        return {IconOutline(2, 4, 16, 12, 1.6f), IconEllipse(A, 4.5f, 6.5f, 4, 4),
                IconBox(A, 4, 11.5f, 5, 2.5f, {1.5f, 1.5f, 0, 0}), IconBox(A, 10.5f, 7.5f, 5.5f, 1.6f),
                IconBox(A, 10.5f, 11, 4, 1.6f)};
    case 9: // Battlefield
        return {IconBox(A, 4, 2, 12, 16, {0, 0, 6, 6}), IconBox(B, 9.2f, 4, 1.6f, 11), IconBox(B, 6, 8, 8, 1.6f)};
    case 10: // Rewards
        return {IconBox(A, 3, 9, 14, 9), IconBox(A, 2, 6, 16, 3), IconBox(B, 9, 6, 2, 12),
                IconDiamond(7.5f, 4.2f, 2.2f, false), IconDiamond(12.5f, 4.2f, 2.2f, false)};
    case 11: // Travel
        return {IconEllipse(A, 5, 2, 10, 10), IconBox(A, 6.5f, 9, 7, 9, {0, 0, 3.5f, 3.5f}), IconEllipse(B, 8, 5, 4, 4)};
    case 12: // Ascension
        return {IconBox(A, 4, 3, 12, 6, {6, 6, 0, 0}), IconBox(A55, 4, 11, 12, 6, {6, 6, 0, 0})};
    case 13: // RaraViv
        return {IconBox(A, 3, 3, 6, 6, {1.5f, 0, 1.5f, 0}), IconBox(A, 11, 3, 6, 6, {1.5f, 0, 1.5f, 0}),
                IconBox(A, 3, 11, 6, 6, {1.5f, 0, 1.5f, 0}), IconBox(A55, 11, 11, 6, 6, {1.5f, 0, 1.5f, 0})};
    case 14: // Market
        return {IconBox(A, 2, 3, 16, 5, {0, 0, 2, 2}), IconBox(A, 4, 8, 1.6f, 9), IconBox(A, 14.4f, 8, 1.6f, 9),
                IconBox(A, 3, 14, 14, 2)};
    case 15: // Organize
        return {IconBox(A, 2, 4, 11, 2.4f), IconBox(A, 2, 9, 8, 2.4f), IconBox(A, 2, 14, 5, 2.4f),
                IconBox(A, 13.5f, 4, 2, 9), IconBox(A, 11.5f, 12, 6, 5, {0, 0, 3, 3})};
    case 16: // Organize full
        // Each corner of the square from 2 to 18 is made of two bars, 6 long and 2 thick, that
        // share their corner.
        return {IconBox(A, 2, 2, 6, 2),   IconBox(A, 2, 2, 2, 6),   IconBox(A, 12, 2, 6, 2),  IconBox(A, 16, 2, 2, 6),
                IconBox(A, 2, 16, 6, 2),  IconBox(A, 2, 12, 2, 6),  IconBox(A, 12, 16, 6, 2), IconBox(A, 16, 12, 2, 6)};
    case 17: // Craft
        return {IconBox(A, 3, 3, 13, 5, {2, 0, 0, 2}), IconBox(A, 8.5f, 8, 3, 10, {0, 0, 1, 1})};
    case 18: // Enhance
        return {IconDiamond(10, 10, 8.5f, false), IconBox(A, 9, 5.5f, 2, 9), IconBox(A, 5.5f, 9, 9, 2)};
    case 19: // Link tessera
        // The rings span 1.5 to 11.5 and 8.5 to 18.5, so they cross in the middle three units.
        return {IconRing(1.5f, 6, 10, 8, 2), IconRing(8.5f, 6, 10, 8, 2)};
    case 20: // Recreate
        return {IconOutline(3, 3, 14, 14, 1.6f, {2, 2, 2, 2}), IconEllipse(A, 5.5f, 5.5f, 3, 3),
                IconEllipse(A, 8.5f, 8.5f, 3, 3), IconEllipse(A, 11.5f, 11.5f, 3, 3)};
    case 21: // Sell junk
        return {IconBox(A55, 5, 9, 10, 9, {0, 0, 1.5f, 1.5f}), IconBox(A, 3, 7, 14, 2), IconEllipse(A, 6, 1, 8, 8),
                IconBox(B, 9.2f, 2.8f, 1.6f, 4.4f)};
    // An unknown number gives an empty list, and DrawModernIcon then draws nothing.
    default:
        return {};
    }
}

} // namespace

void DrawModernIcon(ModernCanvas& canvas, std::uint8_t icon, float cx, float cy, float size, const UiColour& colour,
                    const UiColour& second)
{
    // Pixels per grid unit: a size of 40 gives 2, and the icon starts 20 pixels left of and above
    // the centre.
    const float u = size / 20;
    const float left = cx - 10 * u;
    const float top = cy - 10 * u;
    for (const IconShape& shape : ModernIconShapes(icon))
    {
        const UiColour paint = shape.paint == IconShape::B     ? second
                               : shape.paint == IconShape::A55 ? WithAlphaOf(colour, 0.55f)
                                                               : colour;
        UiQuad quad;
        if (shape.kind == IconShape::Diamond || shape.kind == IconShape::OutlinedDiamond)
        {
            quad.kind = UiQuadKind::Diamond;
            // Turns centre and radius into a bounding box: centre 10 and radius 8.5 start at 1.5
            // and are 17 wide.
            quad.x = left + (shape.x - shape.w) * u;
            quad.y = top + (shape.y - shape.w) * u;
            quad.width = quad.height = 2 * shape.w * u;
        }
        else
        {
            // Outlined and filled shapes share a quad kind; which of the two it becomes is settled
            // by the colours set below.
            quad.kind = shape.kind == IconShape::Ellipse || shape.kind == IconShape::Ring ? UiQuadKind::Ellipse
                                                                                            : UiQuadKind::CutBox;
            quad.x = left + shape.x * u;
            quad.y = top + shape.y * u;
            quad.width = shape.w * u;
            quad.height = shape.h * u;
            // The cuts scale with the icon so its corners keep their proportions; ellipses and
            // rings carry zeros.
            for (std::size_t i = 0; i < 4; ++i)
                quad.cuts[i] = shape.cuts[i] * u;
        }
        // A shape sets either its fill or its stroke, and the other keeps the quad's default.
        switch (shape.kind)
        {
        case IconShape::Box:
        case IconShape::Ellipse:
        case IconShape::Diamond:
            quad.fillTop = quad.fillBottom = paint;
            break;
        case IconShape::OutlinedBox:
        case IconShape::Ring:
            quad.strokeColor = paint;
            quad.strokeWidth = shape.stroke * u;
            break;
        case IconShape::OutlinedDiamond:
            quad.strokeColor = paint;
            // Always 1, whatever the icon's size, where the other outlines grow with it.
            quad.strokeWidth = 1;
            break;
        }
        canvas.addQuad(quad);
    }
}

} // namespace native
