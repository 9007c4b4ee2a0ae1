#pragma once
// The fixed layout tables and formulas of the original layout that several dialogs place their
// elements by, and the small pieces single dialogs draw one recurring element with. Integer
// arithmetic truncates toward zero as the original layout's does.

#include "client/ui/dialogs/dialog_kit.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace native
{

struct DialogButtonRow
{
    DialogRect rect;
    std::int32_t pieceWidth = 0, pieceHeight = 0;
    bool movable = false;
};

// Row i of the guild house (0..9), guild list (0..12) and cape dialog (0..7) button tables;
// std::out_of_range outside them.
DialogButtonRow GuildHouseButtonRect(std::int32_t i);
DialogButtonRow GuildListButtonRect(std::int32_t i);
DialogRect CapeButtonRect(std::int32_t i);
// (x + 160, y + 140) for a movable guild list row, else (x, y).
std::pair<std::int32_t, std::int32_t> GuildListButtonOrigin(std::int32_t i, std::int32_t x, std::int32_t y);
// The map board header buttons 1..4; (0, 0) for any other.
std::pair<std::int32_t, std::int32_t> MapBoardButtonOrigin(std::int32_t i);

// The UV offset of cell i of a 4 x 4 grid of 32-pixel cells on a 128-pixel sheet.
std::array<float, 2> ActionIconUvOffset(std::int32_t i);
std::int32_t CentredCoordinate(std::int32_t a, std::int32_t b, std::int32_t c);
std::int32_t MarketGridSlotX(std::int32_t i);
std::int32_t MarketGridSlotY(std::int32_t i);
std::int32_t TradeGridSlotX(std::int32_t i);
std::int32_t TradeGridSlotY(std::int32_t i, std::int32_t top);
std::array<float, 6> InspectPreviewPlacement(std::uint8_t kind, std::int32_t windowX, std::int32_t windowY,
                                             std::int32_t uiHeight);
std::pair<std::int32_t, std::int32_t> EnchantResultOrigin(std::int32_t w, std::int32_t h);
// The bytes / 255 with the alpha squared and doubled (at most 1).
UiColour ArgbToColourSquaredAlpha(std::uint32_t argb);
double FractionalPart(double x);
// The texture of an artwork name in a name-ordered map.
std::pair<bool, std::uint32_t> FindNamedTexture(const std::map<std::string, std::uint32_t>& map,
                                                std::string_view name);

// --- pieces -----------------------------------------------------------------------------------
void DrawSectionRule(ModernCanvas& canvas, std::u16string_view text, float y);
void DrawMutedLabel(ModernCanvas& canvas, std::u16string_view text, float y);
void DrawStateButton(ModernCanvas& canvas, const DialogRect& rect, std::u16string_view label, std::uint8_t style,
                     std::int32_t state, std::uint32_t widgetId);
void DrawLabelledRowBox(ModernCanvas& canvas, std::u16string_view text, float y);
void DrawTradeReadyBox(ModernCanvas& canvas, float x, std::u16string_view label, bool ready);
void DrawTradeButton(ModernCanvas& canvas, float x, std::u16string_view label, std::int32_t state, bool primary,
                     std::uint32_t widgetId);

} // namespace native
