#pragma once
// The party the own character plays in, as the server's party frames describe it. The receive
// worker applies the frames to the record inside the world state under its mutex; everything
// else reads the record under the same mutex and copies what it needs. What the player should
// be told (chat lines, sounds) comes back as notices for the main thread.

#include "client/net/frames.h"
#include "client/world/party_packets.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace native
{

using PartyEffect = PartyEffectEntry;

struct PartyMember
{
    std::int32_t id = 0;
    std::string name; // game text, at most 21 bytes
    std::uint16_t level = 0;
    std::uint8_t characterClass = 0;
    std::uint32_t maxHp = 0;
    std::uint32_t hp = 0; // 0: the member is dead
    std::uint32_t maxSp = 0;
    std::uint32_t sp = 0;
    std::uint32_t maxMp = 0;
    std::uint32_t mp = 0;
    std::uint16_t map = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::vector<PartyEffect> effects;
};

// The colour a dead member's row is drawn in.
inline constexpr std::uint32_t kDeadPartyMemberColour = 0xFFA49D9D;

enum PartyNoticeSound : std::uint32_t
{
    kPartySoundNone = 0,
    kPartySoundJoin = 1,  // UI sound slot 72
    kPartySoundLeave = 2, // UI sound slot 6
};

struct PartyNotice
{
    std::uint32_t messageId = 0; // 0: only the sound
    std::optional<std::string> name; // replaces the first "<p>" of the text
    std::uint32_t sound = kPartySoundNone;

    bool operator==(const PartyNotice&) const = default;
};

struct Party
{
    bool inParty = false;
    std::uint32_t leaderId = 0;
    std::vector<PartyMember> members; // server order; the own character last

    PartyMember* findMember(std::int32_t id);
    const PartyMember* findMember(std::int32_t id) const;
    std::vector<std::int32_t> memberIds() const;
    void clear();
};

// The member a wire record describes, its name cut at the first NUL.
PartyMember MakePartyMember(const PartyMemberRecord& record);

// A member update (0x0C01-0x0C03, 0x0C07-0x0C09) applied to the member the finder gives; the
// union party's own update opcodes are mapped onto these by their caller. A missing member or a
// stat index above 2 changes nothing.
void ApplyPartyMemberUpdate(const WorldPacket& packet, const std::function<PartyMember*(std::int32_t id)>& findMember);

// The optional name of a nearby character.
using PartyNameLookup = std::function<std::optional<std::string>(std::uint32_t id)>;

bool IsPartyPacket(const WorldPacket& packet);
// Applies one party frame; never fails on content (short frames read as zero).
std::vector<PartyNotice> DispatchPartyPacket(Party& party, const WorldPacket& packet, std::uint32_t ownId,
                                             const std::string& ownName, const PartyNameLookup& nearbyName);

// The six values of a member's HUD row: HP, MP, SP, max HP, max MP, max SP (the frames' gauge
// order is HP, SP, MP).
std::array<std::uint32_t, 6> PartyGaugeRow(const PartyMember& member);
// Gauge 0 HP, 1 SP, 2 MP; none for another type.
std::optional<std::uint32_t> PartyMemberGauge(const PartyMember& member, std::uint8_t gauge, bool maximum);

// The UI sound slot of a notice's sound (0 none).
std::int32_t PartyNoticeSoundSlot(std::uint32_t sound);

} // namespace native
