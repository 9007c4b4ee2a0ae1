/*
 * Lays out and draws the front end's modal dialogs. The dialog kind is first reduced to one of
 * three layouts, and the window rectangle, the button rectangles and the drawing all derive from
 * that layout, so they agree with each other. The drawing then centres the window, wraps the
 * message, adds a text field for two of the kinds and shows whichever buttons have a width.
 */
#include "client/ui/dialogs/character_dialog.h"

#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/modern/modern_toolkit.h"

#include <stdexcept>

namespace native
{

// Kinds not listed, 0 and unknown numbers included, fall into the one-button layout, so a new kind
// that asks a question has to be added to the list.
CharacterDialogLayout CharacterDialogLayoutOf(std::int32_t kind)
{
    switch (kind)
    {
    case 12:
        return CharacterDialogLayout::MessageBox;
    case 1:
    case 2:
    case 8:
    case 9:
    case 10:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 19:
    case 20:
    case 21:
        return CharacterDialogLayout::TwoButtons;
    default:
        return CharacterDialogLayout::OneButton;
    }
}

UiRect CharacterDialogRect(std::int32_t kind, std::int32_t uiWidth, std::int32_t uiHeight)
{
    const bool messageBox = CharacterDialogLayoutOf(kind) == CharacterDialogLayout::MessageBox;
    if (uiWidth < 0 || uiHeight < 0)
        throw std::runtime_error(messageBox ? "Message box viewport exceeds signed coordinate range"
                                            : "Character dialog viewport exceeds signed coordinate range");
    // The fraction is dropped: at 1024 by 768 the message box stands at 385, 276 and the other
    // dialogs at 384, 256. An interface smaller than the window gives negative positions.
    if (messageBox)
        return {static_cast<std::int32_t>((static_cast<double>(uiWidth) - 253) / 2),
                static_cast<std::int32_t>((static_cast<double>(uiHeight) - 215) / 2), 253, 218};
    return {uiWidth / 2 - 128, uiHeight / 2 - 128, 256, 160};
}

std::pair<UiRect, UiRect> CharacterDialogButtons(std::int32_t kind)
{
    switch (CharacterDialogLayoutOf(kind))
    {
    case CharacterDialogLayout::MessageBox:
        // The message box's one button is the second of the pair, so it is drawn as "Cancel" and
        // answers to control 18.
        return {UiRect{}, UiRect{95, 175, 65, 25}};
    case CharacterDialogLayout::TwoButtons:
        return {UiRect{48, 114, 66, 26}, UiRect{143, 114, 66, 26}};
    default:
        return {UiRect{95, 114, 66, 26}, UiRect{}};
    }
}

void DrawModernCharacterDialog(ModernToolkit& toolkit, platform::gpu::CommandList& list,
                               const CharacterDialogView& view, std::int32_t uiWidth, std::int32_t uiHeight)
{
    const UiRect window = CharacterDialogRect(view.kind, uiWidth, uiHeight);
    const bool messageBox = CharacterDialogLayoutOf(view.kind) == CharacterDialogLayout::MessageBox;
    ModernCanvas canvas(toolkit, list, window.x, window.y, view.cursorX, view.cursorY,
                        static_cast<std::uint32_t>(uiWidth), static_cast<std::uint32_t>(uiHeight), 68);
    canvas.drawWindowFrame(static_cast<float>(window.width), static_cast<float>(window.height), 180);
    FillDialogCircle(canvas, static_cast<float>(window.width) / 2, 28, 3, dialog_palette::Accent,
                     dialog_palette::Clear);

    const UiColour colour = view.kind == 1 || view.kind == 14 || view.kind == 16 ? dialog_palette::Gold
                                                                                  : dialog_palette::White;
    const float wrapWidth = messageBox ? 204.0f : 216.0f;
    const float x = messageBox ? 26.0f : 25.0f;
    float y = messageBox ? 45.0f : 50.0f;
    // Line feeds are honoured first, then each piece is wrapped to the width. The number of lines
    // is not limited: with a text field at y 86, lines at 50 and 67 fit above it, while a third at
    // 84 would run into it.
    for (const std::u16string& piece : SplitTextLines(view.message))
        for (const std::u16string& line : canvas.wrapText(5, piece, wrapWidth))
        {
            canvas.drawText(5, line, x, y, colour);
            y += 17;
        }

    // The text field is drawn through the button call, with the typed text as its last argument.
    if (view.kind == 15 || view.kind == 20)
        canvas.drawButton(UiRect{50, 86, 156, 24}, u"", 9, true, true, -1, false, 35073, view.input);
    const auto [ok, cancel] = CharacterDialogButtons(view.kind);
    const bool enabled = !view.frontEndBusy;
    // An absent button is an empty rectangle, so its width decides whether it is drawn.
    if (ok.width > 0)
        canvas.drawButton(ok, u"OK", 1, enabled, false, -1, view.pressedControl == 17, 35075);
    if (cancel.width > 0)
        canvas.drawButton(cancel, u"Cancel", 0, enabled, false, -1, view.pressedControl == 18, 35074);
}

} // namespace native
