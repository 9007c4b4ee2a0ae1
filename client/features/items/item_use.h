#pragma once
// Using a bag item: the decision before the use request 0x050A is sent, the server's answer
// to it (counts, cooldown groups, refills and the chat lines that explain a result), the
// item cooldown timers, and the cooldown of every bag cell for the inventory and the
// quick-slot bars. Pure functions over copies taken under the world mutex; times are the
// system tick count in milliseconds, unsigned 32-bit, compared by their difference so that
// a wrapping tick count still runs the timers down.

#include "client/data/cooked/definition_records.h"
#include "client/net/authoritative_inventory.h"
#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

// What item use reads of an item definition. The use fields stand in record bytes the
// record otherwise leaves free (116 on); a record too short for them gives zeros.
struct ItemUseFields
{
    std::uint8_t useKind = 0;
    std::uint16_t requiredLevel = 0;
    std::uint8_t cooldownGroup = 0; // for a type-42 item: the seconds of its state cooldown
    std::uint8_t castSeconds = 0;
    std::uint8_t grade = 0;
    std::uint16_t specialUse = 0; // 199: usable while locked
    std::array<std::uint16_t, 3> stats{};
    std::uint16_t refill = 0; // durability a refill (use kind 25) adds
    std::uint8_t category = 0;
    std::uint8_t subCategory = 0;
    std::uint8_t effectVariant = 0;
};
inline constexpr std::size_t kItemUseKindOffset = 116;
inline constexpr std::size_t kItemCooldownGroupOffset = 117;
inline constexpr std::size_t kItemCastSecondsOffset = 118;
inline constexpr std::size_t kItemCategoryOffset = 119;
inline constexpr std::size_t kItemSubCategoryOffset = 120;
inline constexpr std::size_t kItemEffectVariantOffset = 121;
// Items of use kind 46 show effect 210 (or 211-213 by their effect variant 2-4) on the character
// that used them, with message 835 on chat channel 23.
inline constexpr std::uint8_t kItemUseEffectKind = 46;
inline constexpr std::uint32_t kItemUseEffectMessage = 835;
inline constexpr int kItemUseEffectChannel = 23;
inline constexpr std::size_t kItemRefillOffset = 122;     // u16
inline constexpr std::size_t kItemSpecialUseOffset = 124; // u16
ItemUseFields ReadItemUseFields(const ItemDefinition& definition);

inline constexpr std::size_t kCooldownGroups = 19;

// Milliseconds of a cooldown group; group 0 and groups above 19 have none.
std::uint32_t CooldownGroupDuration(std::uint32_t group);

struct ItemUseState
{
    std::array<std::uint32_t, kCooldownGroups> groupRemaining{}; // groups 1..19 at 0..18
    std::array<std::uint32_t, kCooldownGroups> groupStamp{};
    std::uint32_t stateTotal = 0;
    std::uint32_t stateStamp = 0;
    std::uint32_t stateRemaining = 0;
    bool castActive = false;
    std::uint32_t castStamp = 0;
    std::uint32_t castRemaining = 0;
};

bool CooldownGroupActive(const ItemUseState& state, std::uint32_t group);

// One chat line to show: a message-table text with its optional "<v>", "<hp>", "<i>" and "<p>".
struct ItemUseMessage
{
    std::uint32_t messageId = 0;
    std::uint32_t channel = 0;
    std::optional<std::uint32_t> value;
    std::optional<std::uint8_t> statIndex;
    bool itemName = false;
    std::optional<std::string> name;
    bool operator==(const ItemUseMessage&) const = default;
};

enum ItemUseOutcome : int
{
    kItemUseNothing = 0,
    kItemUseRefused = 1,
    kItemUseSend = 2,
    kItemUseNpcMessageWindow = 3,
    kItemUseDone = 4,
    kItemUseSynthesisWindow = 5,
    kItemUseDyeWindow = 6,
};

struct ItemUseDecision
{
    int outcome = kItemUseNothing;
    std::vector<ItemUseMessage> messages;
    bool marked = false;
};

struct ItemUsePartyMember
{
    std::uint32_t id = 0;
    std::string name;
    std::uint16_t level = 0;
    std::uint16_t map = 0;
};

struct ItemUseContext
{
    bool locked = false;
    bool npcBusy = false;
    std::uint8_t windowCue = 0;
    bool specialMap = false;
    std::uint16_t level = 0;
    std::uint16_t mapId = 0;
    std::uint32_t ownId = 0;
    std::uint32_t targetId = 0;
    bool inParty = false;
    std::vector<ItemUsePartyMember> members{};
};

// Whether a party member of this level may be called to the player's map.
bool PartySummonFits(std::uint16_t map, std::uint16_t level);

ItemUseDecision ResolveItemUse(const ItemDefinition* definition, const ItemUseState& state,
                               const AuthoritativeInventory& inventory, const ItemUseContext& context);

// The use request 0x050A and its reply: character, bag, slot, item type and id, count left.
struct ItemUseReply
{
    std::uint32_t characterId = 0;
    std::uint8_t bag = 0;
    std::uint8_t slot = 0;
    std::uint8_t type = 0;
    std::uint8_t typeId = 0;
    std::uint8_t count = 0;
};
inline constexpr std::uint16_t kItemUseOpcode = 0x050A;
// A short payload reads as zeros (a reply for no character, which changes nothing).
ItemUseReply ParseItemUseReply(const WorldPacket& packet);

struct ItemUseResult
{
    bool own = false;
    bool refusalSound = false;
    std::vector<ItemUseMessage> messages;
    std::uint32_t itemCode = 0; // type << 8 | id, bit 16 set: the messages name the item
    bool npcMessageWindow = false;
};

// Applies one reply; the inventory is the world's own (the caller holds the world mutex).
ItemUseResult ApplyItemUseReply(AuthoritativeInventory& inventory, ItemUseState& state, bool& lastUseMarked,
                                const ItemUseReply& reply, std::uint32_t ownId, bool npcBusy,
                                const ItemDefinitionMap& definitions, std::uint32_t now);

void TickItemCooldowns(ItemUseState& state, std::uint32_t now);
// True when the cast ended on this tick.
bool TickItemCast(ItemUseState& state, std::uint32_t now);

// The cooldown of every bag cell, group x 24 + slot; zeros for cells without a cooling item.
struct ItemCooldownCell
{
    std::uint32_t total = 0;
    std::uint32_t remaining = 0;
    bool operator==(const ItemCooldownCell&) const = default;
};
using ItemCooldownView = std::array<ItemCooldownCell, AuthoritativeInventory::kRecordCount>;
ItemCooldownView BuildItemCooldownView(const AuthoritativeInventory& inventory, const ItemUseState& state,
                                       const ItemDefinitionMap& definitions);

// The message texts with their placeholders filled: "<v>" the value, "<hp>" the text of
// message 416 + the stat index, "<i>" the item's name when asked, "<p>" the name.
struct ItemUseChatLine
{
    std::uint32_t messageId = 0;
    std::uint32_t channel = 0;
    std::vector<std::pair<std::string, std::string>> substitutions;
};
ItemUseChatLine ItemUseChatLineFor(const ItemUseMessage& message, const std::optional<std::string>& itemName,
                                   const std::string& statName);

} // namespace native
