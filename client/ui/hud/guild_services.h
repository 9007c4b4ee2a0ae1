#pragma once
// The services a guild buys for its guild house, level by level, for Merit: the attribute table
// (price, weekly fee, required ranking, icon, description and effect values of each level), its
// defaults and the block of the world entry that replaces them, and the rules the service
// manager and guild house windows apply to the guild's levels and Merit. Also the small
// geometry and colour helpers both windows share.

#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::size_t kServiceAttributeCount = 36;
inline constexpr std::size_t kServiceIndexCount = 8;
// Index 5 (key 0) is kept with the others but never shown, counted or offered.
inline constexpr std::size_t kHiddenServiceIndex = 5;
inline constexpr std::uint32_t kConditionMet = 0xFFFFFFFF;
inline constexpr std::uint32_t kConditionFailed = 0xFFFF3232;
inline constexpr std::uint32_t kServiceIconDimmed = 0xFF404040;
inline constexpr std::uint32_t kServiceSelection = 0x7A663B16;
inline constexpr std::int32_t kServiceWindowWidth = 586;
inline constexpr std::int32_t kServiceWindowHeight = 512;

struct ServiceAttribute
{
    std::uint16_t key = 0;
    std::uint8_t level = 0;
    std::uint8_t requiredRanking = 0;
    std::uint8_t effect1 = 0, effect2 = 0, effect3 = 0;
    std::uint16_t price = 0;
    std::uint16_t fee = 0;
    std::uint16_t icon = 0;
    std::uint16_t description = 0;
    bool operator==(const ServiceAttribute&) const = default;
};

struct ServiceAttributeTable
{
    std::array<ServiceAttribute, kServiceAttributeCount> entries{};
    std::array<std::uint32_t, 24> extras{}; // four groups of six, stored and not read
};

// The two u32 of the block's header, each present only when it was read.
struct ServiceBlockHeader
{
    std::optional<std::uint32_t> first;
    std::optional<std::uint32_t> baseFee;
};

// One of the guild's levels, as the guild's level list holds it.
struct GuildServiceLevel
{
    std::uint16_t key = 0;
    std::uint8_t level = 0;
    std::uint8_t extra = 0;
};

struct GuildServiceStatus
{
    std::int32_t mode = 0; // 1 the offers, 3 the current levels
    std::array<GuildServiceLevel, kServiceIndexCount> levels{};
    std::uint32_t availableMerit = 0;
    std::uint32_t maintenanceFee = 0;
    std::uint8_t guildRanking = 0;
    std::uint8_t selectedRow = 0;
};

// The next level on offer ("Manager" page).
struct OfferedServiceRow
{
    std::uint16_t nameMessage = 0;
    bool canRaise = false;
    bool affordable = false;
    bool ranked = false;
    std::int32_t levelNumber = 0;
    std::uint16_t icon = 0;
    std::uint8_t requiredRanking = 0;
    std::uint16_t price = 0;
};

// The level held now ("Service Info" page).
struct CurrentServiceRow
{
    std::uint16_t nameMessage = 0;
    bool feeOk = false;
    bool ranked = false;
    std::int32_t levelNumber = 0;
    std::uint16_t icon = 0;
    std::uint8_t requiredRanking = 0;
    std::uint16_t fee = 0;
};

ServiceAttributeTable InitDefaultAttributeTable();
// Reads the block over the table: a field that does not fit stops all reading and every field
// not read keeps its value. The entries are read only when both header values were.
ServiceBlockHeader ParseServiceAttributeTable(ServiceAttributeTable& table, std::span<const std::uint8_t> block);
// The level is limited to the key's highest first (5 for keys 3 and 6, 3 for the other known keys).
std::optional<ServiceAttribute> FindServiceAttribute(const ServiceAttributeTable& table, std::uint16_t key,
                                                     std::int32_t level);
std::uint16_t ServiceKeyOfIndex(std::size_t index);
std::uint8_t HighestServiceLevel(std::size_t index);
std::uint16_t ServiceNameMessage(std::size_t index);
std::size_t ServiceRowToIndex(std::size_t row);
void ReadGuildServiceLevels(GuildServiceStatus& status, std::span<const GuildServiceLevel> guildLevels);
void ComputeServiceMaintenance(GuildServiceStatus& status, const ServiceAttributeTable& table, std::int32_t baseFee,
                               std::uint32_t guildMerit);
std::optional<ServiceAttribute> NextServiceLevelIfAffordable(const GuildServiceStatus& status,
                                                             const ServiceAttributeTable& table, std::size_t index);
std::optional<OfferedServiceRow> MakeOfferedServiceRow(const GuildServiceStatus& status,
                                                       const ServiceAttributeTable& table, std::size_t index);
std::optional<CurrentServiceRow> MakeCurrentServiceRow(const GuildServiceStatus& status,
                                                       const ServiceAttributeTable& table, std::size_t index);
std::optional<std::uint16_t> CurrentServiceDescription(const GuildServiceStatus& status,
                                                       const ServiceAttributeTable& table, std::size_t index);
// Leader (1) or officer (2).
bool IsGuildManagerRank(std::optional<std::uint8_t> memberRank);
// `effect1` of key 2 at the guild's level, on maps whose code ranks 1 (`mapRank`); else 0.
std::uint8_t GuildShopServiceValue(std::uint8_t mapRank, std::span<const GuildServiceLevel> guildLevels,
                                   const ServiceAttributeTable& table);
WorldPacket MakeGuildMeritRequest();
WorldPacket MakeServiceUpgradeRequest(std::uint16_t key, std::uint8_t level);
WorldPacket MakeHousePurchaseRequest(std::uint32_t npcId);
WorldPacket MakeHouseMeritRequest(std::uint32_t npcId);

// Shared helpers of the two windows (rectangles relative to the window origin, edges included).
std::uint32_t ConditionColour(bool met);
struct ServiceIconCell
{
    float uLeft = 0, uRight = 0, vTop = 0, vBottom = 0;
};
ServiceIconCell IconCellUv(std::uint16_t icon);
std::array<std::int32_t, 2> ClampServiceWindowOrigin(std::int32_t x, std::int32_t y, std::int32_t width,
                                                     std::int32_t height);
std::vector<std::size_t> ServiceInfoRowsAt(std::int32_t rx, std::int32_t ry);
bool PointInServiceRowButton(std::size_t row, std::int32_t rx, std::int32_t ry);
bool PointInServiceWindow(std::int32_t rx, std::int32_t ry);
std::array<std::int32_t, 4> GuildHouseRowRect(std::size_t row);
std::vector<std::size_t> GuildHouseServiceRowsAt(std::int32_t rx, std::int32_t ry);
// Buttons 0..9 of the guild house window: x, y, width, height.
std::array<std::int32_t, 4> GuildHouseButtonRect(std::size_t button);
bool PointInGuildHouseButton(std::size_t button, std::int32_t rx, std::int32_t ry);
// 0 no, 1 buy the house (0x0D34), 2 pay the Merit with the item (0x0D35), 3 show the notice.
std::int32_t GuildHousePurchaseStep(bool yes, bool purchaseMode, bool hasItem, bool noticeShown);
// The house payment item (type 43) in an occupied cell of bags 1..5.
struct AuthoritativeInventory;
bool HasHousePaymentItem(const AuthoritativeInventory& inventory);
bool IsGuildRanked(std::uint8_t ranking, std::uint8_t rankedCount);
// Signed decimals with "," between groups of three.
std::u16string GroupedMerit(std::int64_t value);
// Every "<v>" replaced by the decimal value, left to right.
std::u16string ReplaceValuePlaceholder(std::u16string text, std::int32_t value);
// 1 close when open; 2 refuse on maps 100..120; 0 open.
std::int32_t SocialWindowToggleAction(bool open, std::uint16_t mapId);
// Empties a text input whose option was switched off; its changed flag is set when there was
// text to lose.
void ClearTextInput(std::u16string& text, bool& changed);

} // namespace native
