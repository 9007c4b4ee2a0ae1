#pragma once
// The item tooltip: one item's panel, the panel of the item worn in the same slot and the
// panel of the item's set, composed into positioned frame boxes, icons, socket frames and
// coloured text runs that the interface only draws. Texts are game texts (the game's code
// page); message numbers are looked up through the services the caller supplies.

#include "client/data/cooked/definition_records.h"
#include "client/data/cooked/table_records.h"
#include "client/features/items/item_kinds.h"
#include "client/net/authoritative_inventory.h"
#include "client/world/server_time.h"
#include "client/ui/snapshot/item_tooltip_view.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace native
{

// The tooltip's view of one item of the item table.
struct TooltipItemInfo
{
    std::string name;
    std::string description;
    ItemRecordFields fields;
    std::int32_t percentBonus = 0;
};
TooltipItemInfo MakeTooltipItemInfo(const ItemDefinition& definition);

struct TooltipFacts
{
    std::uint32_t level = 0;
    std::uint8_t race = 0;
    std::uint8_t classIndex = 0;
    std::uint8_t mode = 0;
    std::uint8_t sex = 0;
    std::uint32_t counter = 0;
    std::uint32_t gold = 0;
    bool gmView = false;
    bool showItemNumbers = false;
    std::array<std::uint16_t, 21> enchantValues{};
};

struct TooltipInstance
{
    std::uint16_t durability = 0;
    std::array<std::uint8_t, 6> gems{};
    std::array<char, 21> craftCode{};
    bool craftCodePresent = false;
    std::uint32_t periodStart = 0;
    std::uint32_t periodEnd = 0;
    std::uint32_t requiredAmount = 0;
    bool present = false;
};
TooltipInstance TooltipInstanceOf(const InventoryItem& item);

struct TooltipRequest
{
    std::uint8_t type = 0;
    std::uint8_t typeId = 0;
    bool catalogueEntry = false;
    std::uint32_t context = 0;
    TooltipInstance instance;
    bool isComparison = false;
    bool mainHasSetPanel = false;
    std::int32_t anchorX = 0;
    std::int32_t anchorY = 0;
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    std::int32_t rememberedRows = 0;
    bool useRememberedRows = false;
    bool remoteMode = false;
    std::uint8_t count = 0;
    std::uint32_t unitPrice = 0;
    std::uint16_t mapNumber = 0;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> equipped;
    std::vector<std::string> extraLines;
};

struct TooltipServices
{
    std::function<const TooltipItemInfo*(std::uint8_t type, std::uint8_t typeId)> item;
    std::function<const SetItem*(std::uint16_t setId)> set;
    std::function<std::string(std::uint32_t number)> message;
    std::function<std::int32_t(const std::string& text)> width;
    std::function<std::vector<std::string>(const std::string& text, std::int32_t width)> wrap;
};

inline constexpr std::uint32_t kTooltipPanelFill = 0xCD1D1F24;
inline constexpr std::uint32_t kTooltipPanelBorder = 0xFF101010;

// Panel bookkeeping kept in the snapshot's record: lineCount is the row count the height was
// made for; layoutValues[0] the rows written, layoutValues[1] whether a set panel belongs to it.
TooltipPanel LayoutItemTooltip(const TooltipRequest& request, const TooltipItemInfo& info, const TooltipFacts& facts,
                               const TooltipServices& services);

struct TooltipTextLine
{
    std::int32_t row = 0;
    std::int32_t xOffset = 0;
    std::uint32_t colour = 0;
    std::string text;
};
// The item information window's lines and their row count.
std::pair<std::vector<TooltipTextLine>, std::int32_t> ItemTooltipTextLines(const TooltipRequest& request,
                                                                           const TooltipItemInfo* info,
                                                                           const TooltipFacts& facts,
                                                                           const TooltipServices& services);

// Text helpers of the tooltip lines.
std::string FormatText(const char* format, ...);
std::int32_t CraftCodeField(const std::array<char, 21>& code, bool present, std::uint8_t position);
std::string TierText(std::uint32_t tier, const TooltipServices& services);
std::string TooltipTitleText(const std::string& name, std::int32_t step);
std::string ArmourEnchantLabel(const TooltipServices& services);
std::string ArmourEnchantLine(std::int32_t step, const TooltipServices& services);
// The colour of an amount by the length of its grouped text (1,000 and up: cyan ... violet);
// the auction board, the cape fee and the item services colour their amounts with it too.
std::uint32_t PriceTextColour(const std::string& text);
// Decimal text with a comma between groups of three digits.
std::string GroupedDecimal(std::uint64_t value);
float MultiplyRounded(std::int64_t n, double f);
double DayNumberOf(std::uint32_t packed);

} // namespace native
