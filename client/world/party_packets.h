#pragma once
// The party frames as the server sends them: one decoder per frame shape, each a pure function
// of the frame that accepts only its own opcodes. Short frames never fail; the missing bytes
// read as zero. The party model and the union party roster apply what these return.

#include "client/net/frames.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace native
{

class PayloadCursor;

inline constexpr std::size_t kPartyNameFieldBytes = 21;

struct PartyEffectEntry
{
    std::uint16_t skillId = 0;
    std::uint8_t skillLevel = 0;
    std::uint32_t durationMs = 0; // remaining milliseconds

    bool operator==(const PartyEffectEntry&) const = default;
};

// One member as the wire carries it: 67 bytes, then 7 per effect.
struct PartyMemberRecord
{
    std::uint32_t id = 0;
    std::array<char, kPartyNameFieldBytes> name{}; // NUL-padded
    std::uint16_t level = 0;
    std::uint8_t characterClass = 0;
    std::array<std::uint32_t, 6> stats{}; // A0, B0, A1, B1, A2, B2: A the maximum, B the current value
    std::uint16_t map = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::vector<PartyEffectEntry> effects;
};

struct PartyListPacket
{
    std::uint8_t leaderIndex = 0;
    std::vector<PartyMemberRecord> members;
};

struct PartyResponse
{
    std::uint8_t answer = 0;
    std::uint32_t characterId = 0;
};

struct PartyStatUpdate
{
    std::uint32_t id = 0;
    std::uint8_t statIndex = 0; // 0..2; another index changes nothing
    std::uint32_t value = 0;
};

struct PartyStatsUpdate
{
    std::uint32_t id = 0;
    std::array<std::uint32_t, 3> values{}; // pairs 0, 1, 2
};

struct PartyPositionUpdate
{
    std::uint32_t id = 0;
    std::uint16_t map = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct PartyLevelUpdate
{
    std::uint32_t id = 0;
    std::uint16_t level = 0;
};

// The text of a NUL-padded name field: up to the first NUL, all 21 bytes when there is none.
std::string NameFieldText(const std::array<char, kPartyNameFieldBytes>& field);

// Reads one record at the cursor and moves past it, whatever the payload holds.
PartyMemberRecord ReadPartyMemberRecord(PayloadCursor& in);

// Each throws "Unexpected party packet opcode" for a frame that is not its own.
PartyListPacket ParsePartyList(const WorldPacket& packet);             // 0x0B01
PartyMemberRecord ParsePartyJoin(const WorldPacket& packet);           // 0x0B04
PartyResponse ParsePartyResponse(const WorldPacket& packet);           // 0x0B03, 0x0B15
std::uint32_t PartyPacketMemberId(const WorldPacket& packet);          // 0x0B02, 0x0B05-0x0B07
PartyStatUpdate ParsePartyStatUpdate(const WorldPacket& packet);       // 0x0C01, 0x0C02
PartyStatsUpdate ParsePartyStatsUpdate(const WorldPacket& packet);     // 0x0C03, 0x0C08
PartyPositionUpdate ParsePartyPositionUpdate(const WorldPacket& packet); // 0x0C07
PartyLevelUpdate ParsePartyLevelUpdate(const WorldPacket& packet);     // 0x0C09

// The party requests: invitation, answers (1 refuses), leave, expel, make leader.
WorldPacket BuildPartyInvitation(std::uint32_t targetId);
WorldPacket BuildPartyAnswer(bool unionForm, std::uint8_t answer, std::uint32_t ownId);
WorldPacket BuildPartyLeave();
WorldPacket BuildPartyExpel(std::uint32_t targetId);
WorldPacket BuildPartyLeaderChange(std::uint32_t targetId);

} // namespace native
