// Fuzz target for the world frames about actors: the nearby monster and NPC table, the nearby
// players, the own player status and the entity-state readers, fed a stream of frames the way the receive
// worker hands them over.
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/fuzz_world_frames.h"

#include "client/net/player_status.h"
#include "client/world/nearby_entities.h"
#include "client/world/nearby_players.h"

#include <cstdlib>
#include <cstring>
#include <functional>

namespace fuzz
{
namespace
{

// Appends one frame in the layout the target consumes, with opcode and payload length low byte
// first: opcode 0x0601 becomes 01 06 and a 15-byte payload has the length 0F 00. The length is
// cast to 16 bits, so a payload must stay below 65536 bytes or the frames after it lose their
// alignment.
void Put(Bytes& out, std::uint16_t opcode, const Bytes& payload)
{
    out.push_back(static_cast<std::uint8_t>(opcode));
    out.push_back(static_cast<std::uint8_t>(opcode >> 8));
    out.push_back(static_cast<std::uint8_t>(payload.size()));
    out.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    out.insert(out.end(), payload.begin(), payload.end());
}

// Writes each word as four bytes, low byte first, whatever the host's own order: 0x0B02 comes out
// as 02 0B 00 00.
Bytes Fields(std::initializer_list<std::uint32_t> words)
{
    Bytes out;
    for (std::uint32_t word : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    return out;
}

std::uint32_t FloatBits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

} // namespace

// Input: a flag byte (bit 0: wide values, bit 1: world ready), then frames of opcode u16,
// length u16 and payload (cut short at the end of the input). After every frame the table's
// own rules must hold.
void FuzzWorldActorFrames(std::span<const std::uint8_t> input)
{
    if (input.empty())
        return;
    const bool wide = (input[0] & 1) != 0;
    native::NearbyEntityTable table;
    table.worldReady = (input[0] & 2) != 0;
    table.defaultMaximumByType = {0, 100, 0, 1000};
    table.attackClassByType = {0, 1};
    // The status and the players table share 7 as the own id; the second seed relies on it, and
    // the check after each frame aborts if 7 turns up among the other players.
    native::PlayerStatus status = native::BuildPlayerStatus(7, native::CharacterSummary{});
    native::NearbyPlayerTable players;
    players.ownId = 7;
    input = input.subspan(1);
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {

        // The table, the status and the players live across the whole stream, so a frame meets
        // whatever earlier ones left; the parsers further down discard their results.
        table.applyPacket(packet, wide);
        (void)status.applyPacket(packet, wide);
        TryReader([&] { (void)players.applyPacket(packet); }); // a revision at its end refuses
        TryReader([&] { (void)native::ParseEntitySpawn(packet); });
        TryReader([&] { (void)native::ParseEntityMovement(packet); });
        TryReader([&] { (void)native::ParseMonsterSkillTick(packet, wide); });
        TryReader([&] { (void)native::ParseCharacterState(packet); });
        TryReader([&] { (void)native::ParseResurrection(packet); });
        (void)native::ParseNpcAction(packet);
        (void)native::ParseCharacterStateClear(packet);
        (void)native::ParseCharacterPair(packet);

        // The world tick's side, driven by the same frame.
        const std::uint32_t id = packet.payload.size() >= 4
                                     ? static_cast<std::uint32_t>(packet.payload[0] | (packet.payload[1] << 8) |
                                                                  (packet.payload[2] << 16)) |
                                           (static_cast<std::uint32_t>(packet.payload[3]) << 24)
                                     : 0;
        // The low three bits of the opcode pick the call, and 5 to 7 do nothing. The seed's 0x0603
        // for id 5 gives 3 and calls forgetHitPoints(5, true). A payload shorter than four bytes
        // acts on id 0.
        switch (packet.opcode & 7)
        {
        case 0:
            table.applyHit(id, packet.opcode, packet.opcode & 3, false, std::nullopt);
            break;
        case 1:
            table.finishPendingDeath(id);
            break;
        case 2:
            // Bit 3 lies outside the bits that chose this case, so the flag can take both values:
            // 0x0602 passes false, 0x060A true.
            table.changeHitPoints(id, packet.opcode, (packet.opcode & 8) != 0);
            break;
        case 3:
            table.forgetHitPoints(id, true);
            break;
        case 4:
            (void)table.takeDeathEvents();
            break;
        default:
            break;
        }

        if (players.characters.size() > native::kNearbyPlayerLimit || players.characters.count(7) != 0)
            std::abort();
        // Three spawns and one removal must leave two entities. A spawn that replaces an entry
        // under the same key therefore has to count as a removal too, or the balance breaks.
        if (table.entities.size() > native::kNearbyEntityLimit || table.serial != table.spawns ||
            table.spawns - table.removals != table.entities.size())
            std::abort();
        for (const auto& [key, entity] : table.entities)
        {
            // The map key repeats the entity's kind and id, so code that changes either must move
            // the entry as well.
            if (key.first != entity.kind || key.second != entity.id ||
                !native::IsValidEntityPosition(entity.destinationX, entity.destinationZ, entity.destinationY))
                std::abort();
        }
    }
}

std::vector<Bytes> WorldActorSeeds(std::string_view target)
{
    if (target != "world_actor_frames")
        return {};
    Bytes scene{0};
    Bytes spawn = Fields({5});
    spawn.insert(spawn.end(), {0, 1, 0}); // flags, type 1
    for (std::uint8_t byte : Fields({FloatBits(10.0f), FloatBits(20.0f)}))
        spawn.push_back(byte);
    Put(scene, 0x0601, spawn);
    Put(scene, 0x0E01, Fields({6, 0, 0, 0, 0, 90}));
    Put(scene, 0x0603, Fields({5, 0, 0, 0}));
    Put(scene, 0x0608, Fields({5, 100, 100}));
    Put(scene, 0x051B, Fields({0, 5, 40}));
    Put(scene, 0x0606, Fields({5, 0x00000701}));
    Put(scene, 0x051B, Fields({0, 5, 60}));
    Put(scene, 0x0602, Fields({5}));
    Put(scene, 0x0E02, Fields({6}));
    Bytes own{1};
    // Round brackets matter here: this is 80 bytes of 1, while braces would give the two bytes 80
    // and 1.
    Put(own, 0x0105, Bytes(80, 1));
    Put(own, 0x0301, Fields({7, 500, 450, 0x0B02}));
    Put(own, 0x0515, Fields({0, 7, 50}));
    Put(own, 0x051E, Fields({7, 0x00050002, 0, 100, 400}));
    Put(own, 0x0504, Fields({7}));
    Put(own, 0x0551, Fields({7, 0x00001003}));
    Put(own, 0x0201, Fields({9, 0, 0, 0, 0, 0, 0}));
    Put(own, 0x0303, Bytes(120, 9));
    Put(own, 0x0501, Fields({9, 0, 0, 0, 0}));
    Put(own, 0x0405, Bytes(80, 9));
    Put(own, 0x0202, Fields({9}));
    return {scene, own};
}

} // namespace fuzz
