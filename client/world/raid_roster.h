#pragma once
// The union party (raid): up to thirty players in five groups of six slots. The receive worker
// changes the roster only through ApplyRaidPacket, under the world state's mutex; each
// application says what to tell the player, whether the player's group changed, who was
// released when the union party ended and the union window visibility to remember.

#include "client/net/frames.h"
#include "client/world/party_model.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

inline constexpr std::uint32_t kRaidSlots = 30;
// Where the union window's remembered visibility is kept ("TRUE" or "FALSE"); the key keeps the
// spelling the settings files already carry.
inline constexpr std::u16string_view kUnionPartySection = u"UNIONPARTY";
inline constexpr std::u16string_view kUnionWindowVisibleKey = u"UNION_WINODW_VISIBLE";
inline constexpr std::uint32_t kRaidGroupSize = 6;

struct RaidRoster
{
    std::uint8_t active = 0;        // the player is in a union party
    std::uint8_t windowOpen = 0;    // the union window is shown
    std::uint8_t windowVisible = 0; // remembered union window visibility
    std::int32_t ownRole = -1;      // 0 leader, 1 sub-leader, 2 member
    std::int32_t ownGroup = -1;     // own slot / 6
    std::uint32_t leaderId = 0;
    std::uint32_t subLeaderId = 0;
    std::int32_t lootRule = 0;
    std::int32_t option = 0;
    std::map<std::uint32_t, PartyMember> roster; // by slot; slot / 6 is the group
    std::uint64_t changes = 0;                   // raised by each slot exchange

    PartyMember* findMember(std::uint32_t id);
    const PartyMember* findMember(std::uint32_t id) const;
    // The slot of the member with that id, walking the slots upward.
    std::optional<std::uint32_t> slotOf(std::uint32_t id) const;
    // A taken slot keeps its member.
    void insertMember(std::uint32_t slot, PartyMember member);
};

// Who the player is, for the roster: the own id and the remembered union window visibility
// text (absent when never stored).
struct RaidIdentity
{
    std::uint32_t ownId = 0;
    std::optional<std::string> windowVisibleText;
};

struct RaidRosterNotice
{
    std::int32_t messageId = 0;
    std::optional<std::string> name;
    std::int32_t kind = 0; // 1 the join notices 205 and 207, 2 the player's own expulsion 6533

    bool operator==(const RaidRosterNotice&) const = default;
};

struct RaidUpdate
{
    std::vector<RaidRosterNotice> notices;
    std::optional<bool> visibility; // only when the union party ended: the window's visibility then
    bool groupChanged = false;
    std::vector<std::uint32_t> releasedIds; // every member when the union party is disbanded
};

// 0x0B0B-0x0B10, 0x0B12, 0x0B13, 0x0B16, 0x0B17, 0x0B19, 0x0B1A, 0x0C0A-0x0C0D, 0x0C12, 0x0C13.
bool IsRaidPacket(std::uint16_t opcode);

// Applies one raid frame; an opcode outside the family gives an empty update. The party list
// is emptied when the player's party becomes a union party.
RaidUpdate ApplyRaidPacket(RaidRoster& roster, Party& party, const WorldPacket& packet, const RaidIdentity& identity);

// False only for the exact text "FALSE".
bool RaidWindowVisibleSetting(const RaidIdentity& identity);

// True when the player is in a party or union party whose leader is not `id`.
bool IsNotGroupLeader(const Party& party, const RaidRoster& roster, std::uint32_t id);

// The union party requests. A name is cut to 21 bytes and NUL-padded.
WorldPacket BuildRaidNameRequest(std::uint16_t opcode, const std::string& name); // 0x0B09, 0x0B11, 0x0B18
WorldPacket BuildRaidFormRequest(std::uint8_t option, std::uint32_t lootRule);   // 0x0B0E
WorldPacket BuildRaidIdRequest(std::uint16_t opcode, std::uint32_t value); // 0x0B0F, 0x0B13, 0x0B14, 0x0B17, 0x0B1A
WorldPacket BuildRaidOptionRequest(std::uint8_t option);                   // 0x0B10
WorldPacket BuildRaidSlotSwapRequest(std::uint32_t slotA, std::uint32_t slotB); // 0x0B12
WorldPacket BuildRaidEchoRequest(std::uint32_t value, std::uint8_t flag);       // 0x0B1B
WorldPacket BuildMapBoardPointRequest(std::uint32_t a, std::uint32_t b, std::uint32_t c); // 0x0B1C

// The raid frames' own fields; each throws "Unexpected raid packet opcode" for another frame.
std::string ParseRaidName(const WorldPacket& packet);     // 0x0B09, 0x0B18
std::uint32_t ParseRaidWord(const WorldPacket& packet);   // 0x0B0D, 0x0B0F, 0x0B13, 0x0B14, 0x0B17, 0x0B19, 0x0B1A

} // namespace native
