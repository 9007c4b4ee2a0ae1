#pragma once
// The small boxes in which the player enters an amount: the amount input (gold or a quantity,
// with a prompt, a close button, the entry field, OK and Cancel) and the quantity popup (a count
// stepped with plus and minus or typed). Both are drawn as their own modern canvas windows from
// the state their dialogs keep; their hover animations live under fixed window and widget ids,
// so every dialog that shows one shares its animation.

#include "client/foundation/grouped_number.h"
#include "client/ui/snapshot/market_views.h"
#include "platform/gpu/gpu.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace native
{

class ModernToolkit;

inline constexpr std::uint32_t kAmountInputWindowId = 41;
inline constexpr std::uint32_t kQuantityPopupWindowId = 42;

// What the amount field shows: the typed text while editing; otherwise the text read as an
// unsigned decimal (up to the first non-digit, empty as 0, kept to 32 bits) and grouped.
std::u16string AmountInputShownText(bool editing, std::string_view amountText);

// Button states are the original ones: 0 normal, 1 hovered, 2 pressed, 3 disabled (drawn as
// normal: only 2 changes a button).
void DrawAmountInput(ModernToolkit& toolkit, platform::gpu::CommandList& list, std::int32_t x, std::int32_t y,
                     bool editing, std::string_view amountText, std::int32_t okState, std::int32_t cancelState,
                     std::int32_t closeState, std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth,
                     std::uint32_t uiHeight);

// The popup as the frame's record carries it.
using QuantityPopupDrawing = QuantityPopupRecord;
// The field's text: the typed text widened byte by byte, or the number in decimal.
std::u16string QuantityPopupShownText(const QuantityPopupDrawing& popup);
void DrawModernQuantityPopup(ModernToolkit& toolkit, platform::gpu::CommandList& list,
                             const QuantityPopupDrawing& popup, std::int32_t mouseX, std::int32_t mouseY,
                             std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
