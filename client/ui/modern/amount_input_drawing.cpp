/*
 * Draws two small entry boxes, the amount input and the quantity popup, and works out the text
 * their fields show. Each draw builds its own canvas at the box's position, then draws the frame,
 * the prompt and the buttons in a fixed order. No state is kept here: the texts and button states
 * come in as arguments for every frame.
 */
#include "client/ui/modern/amount_input_drawing.h"

#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

namespace native
{
namespace
{

std::u16string WidenAmountBytes(std::string_view text)
{
    std::u16string wide;
    // The step through unsigned char keeps bytes from 0x80 up from being sign-extended where char
    // is signed: 0xE9 becomes U+00E9 and not U+FFE9.
    for (const char c : text)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return wide;
}

} // namespace

std::u16string AmountInputShownText(bool editing, std::string_view amountText)
{
    if (editing)
        return WidenAmountBytes(amountText);
    std::uint64_t value = 0;
    for (const char c : amountText)
    {
        if (c < '0' || c > '9')
            break;
        // The mask keeps the value within 32 bits after every digit, so the next multiplication
        // cannot overflow 64 bits. Larger numbers wrap: "4294967300" reads as 4. Reading stops at
        // the first non-digit, so "12x4" reads as 12.
        value = (value * 10 + static_cast<std::uint64_t>(c - '0')) & 0xFFFFFFFFull;
    }
    return FormatGroupedNumber(static_cast<std::uint32_t>(value));
}

void DrawAmountInput(ModernToolkit& toolkit, platform::gpu::CommandList& list, std::int32_t x, std::int32_t y,
                     bool editing, std::string_view amountText, std::int32_t okState, std::int32_t cancelState,
                     std::int32_t closeState, std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth,
                     std::uint32_t uiHeight)
{
    ModernCanvas canvas(toolkit, list, x, y, mouseX, mouseY, uiWidth, uiHeight, kAmountInputWindowId);
    canvas.drawWindowFrame(195, 103, 140);
    canvas.drawText(10, u"Please enter the amount.", 16, 10, {1, 1, 1, 1});
    canvas.drawButton({169, 3, 20, 20}, u"", 7, true, false, 0, closeState == 2, 0x8101);
    // The entry field is drawn as a button too, with the editing flag passed where the other
    // buttons pass false, and its content as an extra text.
    canvas.drawButton({19, 31, 156, 24}, u"Amount", 9, true, editing, 0, false, 0x8102,
                      AmountInputShownText(editing, amountText));
    canvas.drawButton({24, 64, 65, 25}, u"OK", 1, true, false, 0, okState == 2, 0x8103);
    canvas.drawButton({109, 64, 65, 25}, u"Cancel", 0, true, false, 0, cancelState == 2, 0x8104);
}

std::u16string QuantityPopupShownText(const QuantityPopupDrawing& popup)
{
    if (popup.textMode)
        return WidenAmountBytes(popup.text);
    // Unlike the amount field, the number is shown without grouping.
    const std::string number = std::to_string(popup.number);
    return std::u16string(number.begin(), number.end());
}

void DrawModernQuantityPopup(ModernToolkit& toolkit, platform::gpu::CommandList& list,
                             const QuantityPopupDrawing& popup, std::int32_t mouseX, std::int32_t mouseY,
                             std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!popup.open)
        return;
    ModernCanvas canvas(toolkit, list, popup.x, popup.y, mouseX, mouseY, uiWidth, uiHeight, kQuantityPopupWindowId);
    canvas.drawWindowFrame(164, 100, 120);
    canvas.drawText(10, u"Please enter the number.", 12, 10, {244 / 255.0f, 238 / 255.0f, 236 / 255.0f, 1});
    // The widget ids 33281 to 33286 are 0x8201 to 0x8206, apart from the amount input's 0x8101 to
    // 0x8104. Hover animations are kept by id, so two widgets must not share one within a window.
    canvas.drawButton({135, 3, 20, 20}, u"", 7, true, false, 0, popup.closeState == 2, 33281);
    canvas.drawButton({19, 31, 86, 23}, u"", 9, true, popup.textMode, 0, false, 33282, QuantityPopupShownText(popup));
    canvas.drawButton({111, 33, 18, 18}, u"+", 0, true, false, 0, popup.plusState == 2, 33283);
    canvas.drawButton({130, 33, 18, 18}, u"-", 0, true, false, 0, popup.minusState == 2, 33284);
    canvas.drawButton({29, 69, 46, 20}, u"OK", 1, true, false, 0, popup.okState == 2, 33285);
    canvas.drawButton({88, 69, 46, 20}, u"Cancel", 0, true, false, 0, popup.cancelState == 2, 33286);
}

} // namespace native
