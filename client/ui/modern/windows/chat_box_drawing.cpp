/*
 * Draws the chat box and the chat announcements from a view snapshot, without changing the view.
 * The box is built in layers: panel, tabs, scrollbars and popup on one canvas, then the message
 * rows, then the input line on a second canvas with its texts on top. Row texts come from the
 * toolkit's atlas when possible and otherwise from textures of their own. Positions inside a
 * canvas are relative to the window, while the row and input texts are placed in viewport pixels,
 * so they add the window's origin themselves.
 */
#include "client/ui/modern/windows/chat_box_drawing.h"

#include "client/foundation/session_log.h"
#include "client/render/gpu_utilities.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/layout_helpers.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/ui/ui_overlay_renderer.h"

#include <cmath>

namespace native
{
namespace
{

using namespace palette;

// Offsets are from the popup's top-left corner. The position in the table is the index into
// view.filter, so reordering the entries would show the wrong states. The first four stand under
// the "Message Filter" heading, the last four under "Filter".
constexpr std::array<std::pair<const char16_t*, std::array<float, 2>>, 8> kFilterBoxes{{
    {u"P-Combat", {29, 55}},
    {u"Status", {124, 55}},
    {u"P-General", {29, 76}},
    {u"Notice", {124, 76}},
    {u"Area", {29, 141}},
    {u"Party", {124, 141}},
    {u"Guild", {29, 162}},
    {u"General", {124, 162}},
}};
// The first five indices are the values of view.channel; index 5 is a separate switch,
// alwaysShowBackground. The order therefore carries meaning, while the offsets alone decide the
// layout in two columns.
constexpr std::array<std::pair<const char16_t*, std::array<float, 2>>, 6> kModeBoxes{{
    {u"Common", {29, 187}},
    {u"Whisper", {29, 208}},
    {u"Party", {29, 228}},
    {u"Guild", {124, 187}},
    {u"Trade", {124, 208}},
    {u"Background", {124, 228}},
}};
constexpr std::array<std::pair<const char16_t*, const char16_t*>, 3> kHelpLines{{
    {u"Whisper", u"! User's Name input text"},
    {u"Party Chat", u"@ input text"},
    {u"Trade Chat", u"$ input text"},
}};

void BindDescriptors(const ChatBoxDrawing& drawing, platform::gpu::CommandList& list)
{
    // Both the box and the announcements end with this call once they have drawn, so toolkit
    // drawing is followed by the scene's descriptors before the list goes on to other work.
    RebindSceneDescriptors(drawing.renderer, list);
}

void DrawText(const ChatBoxDrawing& drawing, platform::gpu::CommandList& list, std::u16string_view text,
              std::int32_t x, std::int32_t y, std::uint32_t argb, std::uint32_t width, std::uint32_t height)
{
    if (drawing.texts == nullptr || text.empty())
        return;
    // A text without a texture is skipped silently; the rest of the box is still drawn.
    if (TextTexture* texture = drawing.texts->getTextTexture(text))
        drawing.texts->drawTextTexture(list, *texture, x, y, argb, width, height);
}

// A label in a box of its own: cut short with an ellipsis to the box's width, so that it never
// runs over what stands beside the box (the input line's typed text beside its channel label).
void DrawFittedText(const ChatBoxDrawing& drawing, platform::gpu::CommandList& list, std::u16string text,
                    std::int32_t x, std::int32_t y, std::uint32_t argb, std::uint32_t maximumWidth,
                    std::uint32_t width, std::uint32_t height)
{
    if (drawing.texts == nullptr || text.empty())
        return;
    TextTexture* texture = drawing.texts->getTextTexture(text);
    // Each round measures the shortened text again, since letters differ in width. With a limit of
    // 55, 20 letters measuring 110 are cut to 10 plus the ellipsis; if that measures 60, the next
    // round keeps 9. The limit of eight rounds bounds the number of textures requested.
    for (int attempt = 0; texture != nullptr && texture->width > maximumWidth && attempt < 8; ++attempt)
    {
        // Shorten in proportion to the excess, at least one letter a time.
        const std::size_t letters = text.size() - (text.ends_with(u"\u2026") ? 1 : 0);
        // letters leaves out an ellipsis added by an earlier round, so ellipses do not pile up.
        // The letters - 1 bound guarantees progress when the proportional result would round back
        // to the same length.
        const std::size_t keep = std::min<std::size_t>(
            letters - 1, letters * maximumWidth / std::max<std::uint32_t>(texture->width, 1));
        if (keep == 0)
            return;
        text = text.substr(0, keep) + u"\u2026";
        texture = drawing.texts->getTextTexture(text);
    }
    // A text still too wide after the last round is dropped rather than drawn over its neighbour.
    if (texture != nullptr && texture->width <= maximumWidth)
        drawing.texts->drawTextTexture(list, *texture, x, y, argb, width, height);
}

void DrawPopupHeading(ModernCanvas& canvas, float py, float dy, std::u16string_view text)
{
    canvas.drawText(4, text, 394, py + dy, Gold);
    canvas.fillRect(394, py + dy + 13, 176, 1, RoseFaint);
}

void DrawCheckBox(ModernCanvas& canvas, float py, const std::array<float, 2>& at, std::u16string_view label, bool on)
{
    // 380 is the popup's left edge in window coordinates, the same value DrawPopup uses for its
    // panel. The 6-pixel mark sits 3 pixels inside each side of the 12-pixel box.
    const float x = 380 + at[0], y = py + at[1];
    canvas.fillGradientRect(x + 2, y + 2, 12, 12, Abyss, Abyss, on ? Ember : RoseLine);
    if (on)
        canvas.fillRect(x + 5, y + 5, 6, 6, Crimson);
    canvas.drawText(4, label, x + 20, y + 3, on ? Ivory : Ash);
}

void DrawPopup(ModernCanvas& canvas, const ChatBoxView& view)
{
    // The popup stands 30 pixels right of the 350-wide chat panel and follows the panel's height
    // through ChatPopupTop.
    const float py = static_cast<float>(ChatPopupTop(view));
    canvas.fillGradientRect(380, py, 204, 256, ArgbColour(0xF71D0F13), ArgbColour(0xF7070405), RoseLine,
                            {6, 0, 6, 0});
    canvas.fillRect(380, py + 6, 2, 244, ArgbColour(0xD9E01B35));
    canvas.fillRect(410, py, 40, 2, Ember);
    canvas.drawText(3, u"x", 391, py + 6, view.closeState == 2 ? Ember : view.closeState == 1 ? Ivory : Ash, 'c');
    canvas.drawText(3, view.popup == 2 ? u"Filter Option" : u"Help - Chat", 408, py + 8, Ivory);
    // Value 2 is the filter page; any other value reaching this function gets the help page. The
    // caller keeps 0, no popup, away.
    if (view.popup == 2)
    {
        DrawPopupHeading(canvas, py, 36, u"Message Filter");
        DrawPopupHeading(canvas, py, 122, u"Filter");
        for (std::size_t i = 0; i < kFilterBoxes.size(); ++i)
            DrawCheckBox(canvas, py, kFilterBoxes[i].second, kFilterBoxes[i].first, view.filter[i]);
        return;
    }
    for (std::size_t k = 0; k < kHelpLines.size(); ++k)
    {
        // The offsets are 32, 74 and 116. The last sample box ends at 116 + 14 + 18 = 148, clear
        // of the next heading at 164.
        const float dy = 42.0f * static_cast<float>(k) + 32.0f;
        canvas.drawText(4, kHelpLines[k].first, 394, py + dy, Gold);
        canvas.fillGradientRect(394, py + dy + 14, 176, 18, Abyss, Abyss, RoseFaint);
        canvas.drawText(4, kHelpLines[k].second, 400, py + dy + 17, Bone);
    }
    DrawPopupHeading(canvas, py, 164, u"Chat Mode");
    for (std::size_t i = 0; i < kModeBoxes.size(); ++i)
    {
        // The five channels act as a single choice, so at most one is lit, and a channel outside 0
        // to 4 lights none. The background box is independent of them.
        const bool on = i == 5 ? view.alwaysShowBackground : view.channel == static_cast<std::int32_t>(i);
        DrawCheckBox(canvas, py, kModeBoxes[i].second, kModeBoxes[i].first, on);
    }
}

} // namespace

std::int32_t ChatPopupTop(const ChatBoxView& view)
{
    // Relative to the window's origin. rect[2] and rect[3] are the row counts of the upper and
    // lower pane at 16 pixels a row: 8 and 6 rows give 14 * 16 - 76 = 148. A small box can give a
    // negative top, which places the popup partly above the origin.
    return (view.rect[2] + view.rect[3]) * 16 - 76;
}

void DrawChatScrollbar(ModernCanvas& canvas, float top, float height, std::int32_t totalLines,
                       std::int32_t visibleLines, std::int32_t thumbRange, float position)
{
    canvas.fillRect(10, top, 4, height, ArgbColour(0x0FE68C96));
    canvas.drawText(4, u"^", 12, top + 2, Smoke, 'c');
    canvas.drawText(4, u"v", 12, top + height - 11, Smoke, 'c');
    // The thumb's offset is counted from the top of the track. thumbRange is passed apart from
    // height because the callers give a range shorter than the track.
    const ScrollbarThumb thumb = ScrollbarGeometry(totalLines, visibleLines, thumbRange, position);
    canvas.fillRect(10, top + static_cast<float>(thumb.offset), 4, static_cast<float>(thumb.length),
                    ArgbColour(0x59E68C96));
}

void DrawChatTitleButton(ModernCanvas& canvas, float y, char16_t letter, bool selected)
{
    canvas.fillGradientRect(2, y, 18, 14, selected ? Garnet : InkRaised, Ink, selected ? Ember : RoseLine);
    // The view is built with an explicit length of 1, so the terminating zero is not part of the
    // label.
    const char16_t text[2] = {letter, 0};
    canvas.drawText(4, std::u16string_view(text, 1), 11, y + 2, selected ? Ivory : Ash, 'c');
}

namespace
{

// The chat rows' texts as pictures of the toolkit's atlas, by their text.
constexpr std::uint8_t kChatTextImages = kInterfaceImageGroups;

UiColour ArgbToColour(std::uint32_t argb)
{
    // The highest byte is alpha and goes last: 0xFF804000 becomes about {0.502, 0.251, 0, 1}.
    return {static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
}

// The piece's text from the toolkit's atlas, where the rows of a box go with one draw; none
// without the toolkit, at an interface scale other than 1 (the texts' own textures are drawn
// then) or without atlas room.
InterfaceTextEntry* AtlasChatText(const ChatBoxDrawing& drawing, std::u16string_view text)
{
    // The negated comparison also turns away a scale that is not a number. texts is not tested
    // here, though the lambda below uses it, so callers must have checked it, as DrawChatRow does.
    if (drawing.toolkit == nullptr || drawing.toolkit->pipeline() == nullptr ||
        !(drawing.toolkit->interfaceScale() == 1.0f))
        return nullptr;
    // Colour is not part of the key. It is applied when the entry is drawn, so the same words in
    // two colours can use one picture.
    return drawing.toolkit->interfaceImage(kChatTextImages, text,
                                           [&]
                                           {
                                               InterfaceImage image;
                                               // When no text image can be made, the picture goes
                                               // back with its defaults.
                                               if (std::optional<OutlinedTextImage> made =
                                                       drawing.texts->unscaledTextImage(text))
                                               {
                                                   image.width = made->width;
                                                   image.height = made->height;
                                                   image.advance = made->measuredWidth;
                                                   image.pixels = std::move(made->pixels);
                                               }
                                               return image;
                                           });
}

} // namespace

void DrawChatRow(const ChatBoxDrawing& drawing, platform::gpu::CommandList& list, const ChatRow& row, std::int32_t penX,
                 std::int32_t boxY, std::uint32_t viewportWidth, std::uint32_t viewportHeight)
{
    if (drawing.texts == nullptr)
        return;
    // The pen moves right by each piece's drawn width, so pieces follow one another without
    // measuring the row first. Empty pieces and those without a texture leave no gap.
    std::int32_t pen = penX;
    for (const ChatRowPiece& piece : row.pieces)
    {
        if (piece.text.empty())
            continue;
        // The choice between atlas and own texture is made for each piece, so a full atlas affects
        // only the pieces that found no room. Both branches must advance the pen alike, or mixed
        // rows would shift.
        if (const InterfaceTextEntry* entry = AtlasChatText(drawing, piece.text))
        {
            const UiColour colour = ArgbToColour(piece.colour);
            const float y = static_cast<float>(boxY + row.y);
            drawing.toolkit->addUiText(list, *entry, static_cast<float>(pen), y, colour, viewportWidth,
                                       viewportHeight);
            // A second copy one pixel to the right thickens the text, and the pen takes that extra
            // pixel too: a 40-wide piece at 100 is drawn at 100 and 101, and the next one starts
            // at 141.
            if (piece.gm)
            {
                drawing.toolkit->addUiText(list, *entry, static_cast<float>(pen + 1), y, colour,
                                           viewportWidth, viewportHeight);
                ++pen;
            }
            pen += entry->width;
            continue;
        }
        TextTexture* texture = drawing.texts->getTextTexture(piece.text);
        if (texture == nullptr)
            continue;
        drawing.texts->drawTextTexture(list, *texture, pen, boxY + row.y, piece.colour, viewportWidth, viewportHeight);
        if (piece.gm)
        {
            drawing.texts->drawTextTexture(list, *texture, pen + 1, boxY + row.y, piece.colour, viewportWidth,
                                           viewportHeight);
            ++pen;
        }
        pen += static_cast<std::int32_t>(texture->width);
    }
}

bool DrawModernChatBox(const ChatBoxDrawing& drawing, platform::gpu::CommandList& list, const ChatBoxView& view,
                       std::uint32_t viewportWidth, std::uint32_t viewportHeight)
{
    // False means nothing was recorded on the list, neither shapes nor text.
    if (!view.visible || drawing.toolkit == nullptr || drawing.toolkit->pipeline() == nullptr)
        return false;
    const std::int32_t x = view.rect[0], y = view.rect[1];
    const float u = static_cast<float>(view.rect[2]), l = static_cast<float>(view.rect[3]);
    {
        ModernCanvas canvas(*drawing.toolkit, list, x, y, -1, -1, viewportWidth, viewportHeight, kChatBoxWindowId);
        // Every row adds 16 pixels to a fixed 132. With 8 upper and 6 lower rows the height is
        // 356, so the panel runs from 12 to 368.
        const float height = (u + l) * 16 + 132;
        canvas.fillGradientRect(0, 12, 350, height, ArgbColour(0xED070405), ArgbColour(0xED120A0C), RoseLine,
                                {6, 0, 6, 0});
        canvas.fillRect(0, 12, 2, height, ArgbColour(0xD9E01B35));
        canvas.fillRect(8, 12, 40, 2, Ember);
        for (std::size_t i = 0; i < view.tabNames.size(); ++i)
        {
            // Tabs stand 46 pixels apart and names are cut to 40, which leaves 6 pixels between
            // neighbouring names.
            const float tx = 8 + 46.0f * static_cast<float>(i);
            const bool current = i == view.currentTab;
            if (current)
                canvas.fillRect(tx + 2, 29, 40, 2, Ember);
            canvas.drawText(4, canvas.elideText(4, view.tabNames[i], 40), tx + 4, 18, current ? Ivory : Ash);
        }
        // The plus and minus signs follow the last tab: three tabs give m = 146. The plus dims at
        // five tabs and the minus when one is left.
        const float m = 8 + 46.0f * static_cast<float>(view.tabNames.size());
        canvas.drawText(4, u"+", m + 8, 18, view.tabNames.size() >= 5 ? Smoke : Ash, 'c');
        canvas.drawText(4, u"-", m + 24, 18, view.tabNames.size() <= 1 ? Smoke : Ash, 'c');
        for (const float gy : {18.0f, 21.0f, 24.0f})
            canvas.fillRect(330, gy, 12, 1, ArgbColour(0x73E68C96));
        canvas.fillRect(4, 32, 342, 1, RoseFaint);
        canvas.fillRect(4, (u + 2) * 16 + 35, 342, 2, ArgbColour(0x1AE68C96));
        canvas.fillRect(4, u * 16 + 72, 342, 1, RoseFaint);
        canvas.drawText(4, u"System", 328, 38, Smoke, 'r');
        if (drawing.originalTexturesLoaded)
        {
            // The track is as tall as the visible rows: with 8 rows it is 160 pixels for 10 lines,
            // and the thumb range is 122.
            DrawChatScrollbar(canvas, 36, u * 16 + 32, static_cast<std::int32_t>(view.upperCount),
                              view.rect[2] + 2, view.rect[2] * 16 - 6, view.upperScroll);
            DrawChatScrollbar(canvas, u * 16 + 76, l * 16 + 32, static_cast<std::int32_t>(view.lowerCount),
                              view.rect[3] + 4, view.rect[3] * 16 - 6, view.lowerScroll);
        }
        DrawChatTitleButton(canvas, (u + l) * 16 + 109, u'F', view.popup == 2);
        DrawChatTitleButton(canvas, (u + l) * 16 + 132, u'?', view.popup == 1);
        if (view.popup != 0)
            DrawPopup(canvas, view);
    }
    // The canvas above lives in its own block, so it is destroyed before the descriptors are bound
    // again and the rows are drawn.
    BindDescriptors(drawing, list);
    // Either pane may have no rows. Both get the same origin, so row.y already tells the panes
    // apart; the 25-pixel indent keeps the text clear of the scrollbars at 10 to 14.
    for (const ChatRows& rows : {view.upperRows, view.lowerRows})
        if (rows)
            for (const ChatRow& row : *rows)
                DrawChatRow(drawing, list, row, x + 25, y, viewportWidth, viewportHeight);
    if (!view.inputOpen)
    {
        BindDescriptors(drawing, list);
        return true;
    }
    // The input line hangs directly under the panel: (8 + 6 + 9) * 16 = 368 is the panel's bottom
    // edge for 8 and 6 rows.
    const std::int32_t e = (view.rect[2] + view.rect[3] + 9) * 16;
    {
        ModernCanvas canvas(*drawing.toolkit, list, x, y, -1, -1, viewportWidth, viewportHeight, kChatBoxWindowId);
        const float fe = static_cast<float>(e);
        canvas.fillGradientRect(64, fe + 4, 362, 24, ArgbColour(0xEB050304), ArgbColour(0xEB050304),
                                ArgbColour(0xBFFF3B52));
        canvas.fillRect(64, fe + 4, 2, 24, Crimson);
        const float t = view.inputState == 2 ? 1.0f : view.inputState == 1 ? 0.6f : 0.0f;
        // These blend the title button's colours without a branch: t = 0 gives about InkRaised
        // with a RoseLine outline, t = 1 about Garnet with Ember, and state 1 lies at 0.6 between
        // them.
        const UiColour top{0.157f + 0.322f * t, 0.078f - 0.047f * t, 0.102f - 0.016f * t, 1.0f};
        const UiColour stroke{0.902f + 0.098f * t, 0.549f - 0.318f * t, 0.588f - 0.267f * t, 0.28f + 0.72f * t};
        canvas.fillGradientRect(0, fe + 6, 64, 20, top, Ink, stroke, {4, 0, 4, 0});
        if (view.channelMenuOpen)
        {
            canvas.fillGradientRect(0, fe - 97, 58, 90, ArgbColour(0xF71D0F13), ArgbColour(0xF7070405), RoseLine,
                                    {5, 0, 5, 0});
            canvas.fillRect(6, fe - 97, 24, 2, Ember);
            // A negative selection means that no entry is marked. The 15-pixel step must match the
            // menu texts drawn further down; six entries fill the 90-pixel menu.
            if (view.menuSelection >= 0)
                canvas.fillHorizontalGradient(1, static_cast<float>(view.menuSelection) * 15 + fe - 92, 56, 15,
                                              ArgbColour(0x40E01B35), ArgbColour(0x00E01B35));
        }
    }
    BindDescriptors(drawing, list);
    // The label's box ends 5 pixels before the typed text begins (x + 69).
    DrawFittedText(drawing, list, view.channelLabel, x + 7, y + e + 6, 0xFFFFFFFF, 55, viewportWidth,
                   viewportHeight);
    // Drawn after the canvas so that the labels lie over the menu's background. channelLabels must
    // hold six entries.
    if (view.channelMenuOpen)
        for (std::int32_t i = 0; i < 6; ++i)
            DrawText(drawing, list, view.channelLabels[static_cast<std::size_t>(i)], x + 7, y + e - 90 + 15 * i,
                     i == view.menuSelection ? 0xFFFFFF00 : 0xFFFFFFFF, viewportWidth, viewportHeight);
    // The caret is a character added to a copy of the text, so it stands at the end and its
    // blinking does not move the letters before it.
    std::u16string input = view.inputText;
    if (view.caretVisible)
        input += u"|";
    DrawText(drawing, list, input, x + 69, y + e + 6, 0xFFFFFFFF, viewportWidth, viewportHeight);
    BindDescriptors(drawing, list);
    return true;
}

std::size_t DrawChatAnnouncements(const ChatBoxDrawing& drawing, platform::gpu::CommandList& list,
                                  const ChatBoxView& view, std::uint32_t viewportWidth, std::uint32_t viewportHeight)
{
    if (!view.visible || view.announcements.empty() || drawing.toolkit == nullptr ||
        drawing.toolkit->pipeline() == nullptr)
        return 0;
    BindDescriptors(drawing, list);
    // Each announcement sets its own opacity on the shared toolkit. The old value is both a factor
    // of every fade and what is restored after the loop; without that, later windows would inherit
    // the last fade.
    const float remembered = drawing.toolkit->interfaceOpacity();
    std::size_t drawn = 0;
    for (const ChatAnnouncementView& entry : view.announcements)
    {
        // Skipped entries do not count as drawn, and the others keep their places because each
        // carries its own offset.
        if (!(entry.opacity > 0.0f) || entry.text.empty())
            continue;
        // The 48 extra pixels are 30 before the text and 18 after it.
        const float width = static_cast<float>(drawing.toolkit->measureUiText(1, entry.text) + 48);
        const auto cx = static_cast<std::int32_t>(std::lround(static_cast<float>(viewportWidth) / 2 - width / 2));
        // Whole offsets are 38 pixels apart, leaving 6 between the 32-high panels. A fainter panel
        // sits up to 8 pixels higher: in a 720-high viewport, offset 1 at opacity 0.5 gives 360 -
        // 166 + 38 - 4 = 228.
        const auto cy = static_cast<std::int32_t>(std::lround(static_cast<float>(viewportHeight) / 2 - 166 +
                                                              entry.offset * 38 - (1 - entry.opacity) * 8));
        drawing.toolkit->setInterfaceOpacity(entry.opacity * remembered);
        ModernCanvas canvas(*drawing.toolkit, list, cx, cy, -1, -1, viewportWidth, viewportHeight,
                            kChatAnnouncementWindowId);
        canvas.fillGradientRect(0, 0, width, 32, ArgbColour(0xF21D0F13), ArgbColour(0xF2070405), RoseLine,
                                {6, 0, 6, 0});
        canvas.fillHorizontalGradient(1, 1, width / 2, 30, ArgbColour(0x2EE01B35), ArgbColour(0x00E01B35));
        canvas.fillRect(0, 6, 2, 26, ArgbColour(0xE6E01B35));
        canvas.fillRect(10, 0, 36, 2, Ember);
        canvas.fillDiamond(16, 16, 4.5f, Crimson, Ember);
        // Plain opaque white is replaced by the palette's Ivory. Other colours lose their own
        // alpha, so that only the toolkit's opacity fades the text along with its panel.
        const UiColour text = entry.colour == 0xFFFFFFFF ? Ivory : WithAlphaOf(ArgbColour(entry.colour), 1.0f);
        canvas.drawText(1, entry.text, 30, 10, text);
        ++drawn;
    }
    drawing.toolkit->setInterfaceOpacity(remembered);
    BindDescriptors(drawing, list);
    return drawn;
}

} // namespace native
