#pragma once
// The item action menu's one table: which actions a bag or worn item offers, in which group,
// and why an offered action is disabled, decided by the item's facts.

#include "client/features/items/item_action_facts.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

// The action codes the rows carry (several rows share one code).
enum ItemActionCode : std::uint8_t
{
    kItemActionUse = 0,
    kItemActionEquip = 1,
    kItemActionUnequipSkin = 2,
    kItemActionPreviewSkin = 3,
    kItemActionEnhance = 4,
    kItemActionLinkTessera = 5,
    kItemActionExtractTessera = 6,
    kItemActionRerollStats = 7,
    kItemActionDye = 8,
    kItemActionEnhanceTo = 9,
    kItemActionRerollUntil = 10,
    kItemActionLinkAll = 11,
    kItemActionExtractAll = 12,
    kItemActionRepair = 13,
    kItemActionLock = 14,
    kItemActionFavorite = 15,
    kItemActionMoveToWarehouse = 16,
    kItemActionDetails = 17,
    kItemActionCompareAlternatives = 18,
    kItemActionFindSource = 19,
    kItemActionListOnMarket = 20,
    kItemActionLinkInChat = 21,
    kItemActionAskSpiritFox = 22,
};

struct ItemActionTableRow
{
    std::uint8_t action = 0;
    std::uint8_t group = 0;
    std::u16string_view label;
    bool (*visible)(const ItemActionFacts&) = nullptr;
    // The disabled reason; none means enabled.
    std::optional<std::u16string_view> (*reason)(const ItemActionFacts&) = nullptr;
};

inline constexpr std::size_t kItemActionRowCount = 27;
const std::array<ItemActionTableRow, kItemActionRowCount>& ItemActionTable();

// One visible row of the table for an item.
struct ItemActionRow
{
    std::uint8_t action = 0;
    std::uint8_t group = 0;
    std::u16string label;
    bool enabled = false;
    std::u16string reason; // empty when enabled

    bool operator==(const ItemActionRow&) const = default;
};

// Every row whose visible test passes, in table order.
std::vector<ItemActionRow> BuildItemActionList(const ItemActionFacts& facts);
// 1 "Quick Actions", 2 "Management", 3 "Information", 4 "Economy", 5 "Social", else "Actions".
std::u16string_view ItemActionGroupName(std::uint8_t group);

} // namespace native
