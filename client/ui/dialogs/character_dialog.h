#pragma once
// The front end's small modal dialogs in the modern look: a question with "OK" and "Cancel", a
// notice with "OK" alone, the two dialogs with a text field, and the client message box with
// its single "Cancel". The front end keeps which one is up as its dialog kind.

#include "client/ui/modern/modern_canvas.h"
#include "platform/gpu/gpu.h"

#include <cstdint>
#include <string>

namespace native
{

class ModernToolkit;

// What the dialog reads of the frame.
struct CharacterDialogView
{
    std::int32_t kind = 0;        // 12 the message box; 0 is never drawn
    std::u16string message;       // lines separated by line feeds
    std::u16string input;         // the text field's text (kinds 15 and 20)
    bool frontEndBusy = false;    // a front-end step runs: the buttons are disabled
    std::int32_t pressedControl = 0; // 17 "OK", 18 "Cancel"
    std::int32_t cursorX = -1, cursorY = -1;
};

enum class CharacterDialogLayout
{
    MessageBox,
    TwoButtons,
    OneButton,
};
CharacterDialogLayout CharacterDialogLayoutOf(std::int32_t kind);

// The window's rectangle for an interface of uiW x uiH; throws "Message box viewport exceeds
// signed coordinate range" (kind 12) or "Character dialog viewport exceeds signed coordinate
// range" for a negative size.
UiRect CharacterDialogRect(std::int32_t kind, std::int32_t uiWidth, std::int32_t uiHeight);
// The OK and Cancel rectangles relative to the window (width 0 when the button is not shown).
std::pair<UiRect, UiRect> CharacterDialogButtons(std::int32_t kind);

void DrawModernCharacterDialog(ModernToolkit& toolkit, platform::gpu::CommandList& list,
                               const CharacterDialogView& view, std::int32_t uiWidth, std::int32_t uiHeight);

} // namespace native
