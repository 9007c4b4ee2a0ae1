#pragma once
// The right-click player menu and the union window's small menus: which actions a target is
// offered, the label of each, the row under the pointer and what an action sends. The window
// side (opening at the pointer, drawing, closing) lives with the world's interface.

#include "client/net/frames.h"
#include "client/world/raid_roster.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::int32_t kPlayerMenuWidth = 90;
inline constexpr std::int32_t kPlayerMenuRowHeight = 15;

struct PlayerMenu
{
    bool opened = false; // the menu is shown
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::uint32_t targetId = 0;
    std::u16string targetName;
    std::vector<std::int32_t> actions;
    std::int32_t hovered = -1;

    // Throws "The player menu requires a target character" for id 0 and "The player menu
    // requires at least one action" for an empty list.
    void open(std::int32_t x, std::int32_t y, std::uint32_t target, std::u16string name,
               std::vector<std::int32_t> list);
    void close()
    {
        opened = false;
        hovered = -1;
    }
    std::int32_t rowAt(std::int32_t x, std::int32_t y) const;
};

// What the menu needs to know of the player and the target, built under the world state's mutex.
struct PlayerMenuContext
{
    std::uint32_t targetId = 0;
    bool allowFar = false; // opened on a character in the world
    std::uint32_t ownId = 0;
    bool targetKnown = false; // the player or a nearby character
    std::uint8_t targetFaction = 0;
    std::uint8_t ownFaction = 0;
    std::uint8_t targetMarketOpen = 0;
    std::uint8_t ownMarketOpen = 0;
    std::uint8_t ownMode = 0;
    std::uint8_t targetMode = 0;
    std::uint32_t builderValueA = 0; // left 0 by the builder
    std::uint32_t builderValueB = 0;
    std::int32_t duelChallengePhase = 0;
    std::int32_t duelPhase = 0;
    bool inParty = false;
    std::uint32_t partyLeaderId = 0;
    std::int32_t partyCount = 0;
    bool targetInParty = false;
    std::uint8_t guildRank = 255; // 255 none
    std::int32_t targetGuildValue = 0;
    std::int32_t ownGuildValue = 0;
    float distance = 0.0f;
};

struct PlayerMenuActionInput
{
    std::uint32_t targetId = 0;
    bool targetSeen = false;
    bool sameFaction = false; // also for the player
    bool marketAllowed = false;
    std::optional<std::uint32_t> selectedId;
    float distance = 0.0f; // of the selection
    bool reachable = false; // action 8 only
};

struct PlayerMenuResult
{
    std::optional<WorldPacket> packet;
    std::int32_t messageId = 0;
    std::uint8_t messageKind = 22;
    bool whisper = false;
    bool card = false;
    std::optional<std::uint32_t> cardId;
};

inline constexpr std::int32_t kPlayerMenuWhisper = 100;

std::vector<std::int32_t> PlayerMenuActions(const PlayerMenuContext& context);
// Throws "Unknown original player menu action" outside 0-9, 100, 6500-6510 and 6513.
std::int32_t PlayerMenuActionLabel(std::int32_t action);
// Throws "A player menu action requires a target character" for target 0 and "Unknown
// original player menu action" for an action outside 0-9 and 100.
PlayerMenuResult RunPlayerMenuAction(std::int32_t action, const PlayerMenuActionInput& input);
// Flags 4, 5, 6, 8 and 9 as the menu offers them; the others 0.
std::array<bool, 10> TargetMenuFlags(const PlayerMenuContext& context);

bool IsWithinDistance(const std::array<float, 3>& a, const std::array<float, 3>& b, float limit);
bool SameSideForMenu(std::uint8_t ownFaction, std::uint8_t targetFaction, std::int32_t mapKind);

struct MenuPair
{
    std::uint32_t firstId = 0;
    std::uint32_t secondId = 0;
    std::optional<std::string> firstName, secondName;               // stored
    std::optional<std::string> currentFirstName, currentSecondName; // as they are now
};
bool IsMenuPairCurrent(const MenuPair& pair);

std::optional<std::string> PickWhisperName(const std::optional<std::string>& first,
                                           const std::optional<std::string>& second);

struct FollowRecord
{
    std::int32_t state = 0;
    std::uint8_t a = 0, b = 0, c = 0, d = 0;
    double elapsed = 0.0;
};
bool FollowDone(const FollowRecord& follow);

// The union window's menus: 1 the union party, 2 a member cell, 3 a player target.
struct UnionMemberInfo
{
    std::uint32_t memberId = 0; // the clicked member
    std::uint32_t ownId = 0;
    bool hasTarget = false;
    PlayerMenuContext target;
};

struct UnionMenuResult
{
    std::optional<WorldPacket> packet;
    bool createUnion = false;
    bool openSettings = false;
    bool memberDetails = false;
    bool windowShowSet = false;
    bool windowShowValue = false;
    std::optional<std::string> whisperName;
    std::uint32_t extra = 0;
};

bool IsUnionMenuAction(std::int32_t id);
std::vector<std::int32_t> UnionMenuActions(std::int32_t kind, const RaidRoster& roster, const UnionMemberInfo& info);
// False when it stopped because the clicked member is the player.
bool UnionMemberActions(const RaidRoster& roster, const UnionMemberInfo& info, std::vector<std::int32_t>& list);
UnionMenuResult RunUnionMenuAction(std::int32_t action, const RaidRoster& roster, std::uint32_t slot,
                                   std::uint32_t targetId, std::uint32_t value);

} // namespace native
