// Fuzz target for the world's combat step: frames about actors build the nearby tables, attack
// results and NPC attacks go through the frame's combat step with drawn models whose motions
// end when the input says, the way the receive worker and the world frame hand them over.
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/fuzz_world_frames.h"

#include "client/net/world_packets.h"
#include "client/world/combat_events.h"
#include "client/world/world_state.h"

#include <cstdlib>
#include <map>

namespace fuzz
{
namespace
{

constexpr std::uint32_t kOwnId = 7;

// Every drawn model's counter is the number of frames that ended a motion.
class Drawn final : public native::DrawnModels
{
  public:
    std::optional<std::uint64_t> playerMotionEnd(std::uint32_t id) const override
    {
        return id % 3 == 0 ? std::nullopt : std::optional<std::uint64_t>(ends);
    }
    std::optional<std::uint64_t> entityMotionEnd(std::int32_t, std::uint32_t id) const override
    {
        return id % 2 == 0 ? std::nullopt : std::optional<std::uint64_t>(ends);
    }
    std::optional<native::DrawnPlacement> entityPlacement(std::int32_t, std::uint32_t id) const override
    {
        if (id % 2 == 0)
            return std::nullopt;
        return native::DrawnPlacement{{static_cast<float>(id % 50), 0.0f, 3.0f}, {0.0f, 0.0f, 1.0f}, 2.0f};
    }
    std::uint64_t ends = 0;
};

void FuzzWorldCombatTargetsPut(Bytes& out, std::uint16_t opcode, const Bytes& payload)
{
    out.push_back(static_cast<std::uint8_t>(opcode));
    out.push_back(static_cast<std::uint8_t>(opcode >> 8));
    out.push_back(static_cast<std::uint8_t>(payload.size()));
    out.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    out.insert(out.end(), payload.begin(), payload.end());
}

Bytes Attack(std::uint8_t kind, std::uint32_t attacker, std::uint32_t target, std::uint32_t value)
{
    Bytes p{kind};
    for (std::uint32_t word : {attacker, target, value, value / 2, 0u})
        for (int i = 0; i < 4; ++i)
            p.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    return p;
}

} // namespace

// Input: a flag byte (bit 0: wide values, bit 1: world ready, bit 2: hit number settings off),
// then frames of opcode u16, length u16 and payload. Attack frames (0x0502, 0x0503, 0x0605) and
// NPC attacks (0x0E05, 0x0E06) are queued for the combat step, every other frame goes to the
// nearby tables; opcode 0x0000 runs a combat frame, with its first payload byte saying whether
// the drawn motions ended and how many milliseconds passed.
void FuzzWorldCombatFrames(std::span<const std::uint8_t> input)
{
    if (input.empty())
        return;
    const bool wide = (input[0] & 1) != 0;
    native::SetExtendedProtocolFlag(wide ? 1 : 0);
    const auto state = native::MakeWorldState(kOwnId, native::PlayerStatus{}, native::AuthoritativeInventory{});
    state->nearbyEntities.worldReady = (input[0] & 2) != 0;
    state->nearbyCharacters.ownId = kOwnId;
    state->ownStatus.initialised = true;
    state->ownStatus.hp = 1000;
    native::WorldCombat combat;
    combat.presentation.hitNumberSettingsActive = (input[0] & 4) == 0;
    Drawn drawn;
    native::WorldView view(*state);
    view.drawn = &drawn;
    std::vector<native::MonsterRecord> monsters(3);
    monsters[0].name = u"a";
    monsters[1].name = u"b";
    monsters[2].name = u"c";
    view.monsters = &monsters;
    std::uint64_t now = 1000;
    input = input.subspan(1);
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        const std::uint16_t op = packet.opcode;
        if (op == 0)
        {
            const std::uint8_t step = packet.payload.empty() ? 0 : packet.payload[0];
            drawn.ends += step & 1;
            now += step;
            combat.StepWorldCombat(view, now);
            if (combat.presentation.context != native::HitNumberContext{})
                std::abort();
            continue;
        }
        std::lock_guard lock(state->mutex);
        if (op == 0x0502 || op == 0x0503 || op == 0x0605)
            state->attackResults.push_back(packet);
        else if (op == 0x0E05 || op == 0x0E06)
            state->npcEvents.push_back(packet);
        else
        {
            state->nearbyEntities.applyPacket(packet, wide);
            try
            {
                (void)state->nearbyCharacters.applyPacket(packet);
            }
            catch (const std::exception&)
            {
                // A revision at its end refuses.
            }
        }
    }
    combat.StepWorldCombat(view, now + 2500);
    // Every pending attack's attacker is still shown after a frame, and the wear cursor stays
    // within the wear order.
    std::lock_guard lock(state->mutex);
    for (const auto& [key, attack] : combat.presentation.pending)
    {
        const bool shown = key.first == native::kAttackerMonster
                               ? state->nearbyEntities.find(native::kEntityMonster, key.second) != nullptr
                               : (key.second == kOwnId || state->nearbyCharacters.characters.count(key.second) != 0);
        if (!shown)
            std::abort();
    }
    if (combat.feedback.armorWearCursor >= native::kArmorWearOrder.size())
        std::abort();
}

std::vector<Bytes> WorldCombatSeeds(std::string_view target)
{
    if (target != "world_combat_frames")
        return {};
    Bytes scene{3};
    for (std::uint32_t id : {5u, 6u})
    {
        Bytes spawn;
        for (int i = 0; i < 4; ++i)
            spawn.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
        spawn.insert(spawn.end(), {0, 1, 0, 0, 0, 32, 65, 0, 0, 160, 65});
        FuzzWorldCombatTargetsPut(scene, 0x0601, spawn);
    }
    FuzzWorldCombatTargetsPut(scene, 0x0503, Attack(0, kOwnId, 5, 40));
    FuzzWorldCombatTargetsPut(scene, 0x0605, Attack(1, 5, kOwnId, 12));
    FuzzWorldCombatTargetsPut(scene, 0x0605, Attack(0, 99, kOwnId, 30));
    FuzzWorldCombatTargetsPut(scene, 0x0E06, {1, 9, 0, 0, 0, 5, 0, 0, 0, 20, 0});
    FuzzWorldCombatTargetsPut(scene, 0, {0});
    FuzzWorldCombatTargetsPut(scene, 0, {1});
    FuzzWorldCombatTargetsPut(scene, 0x0606, {5, 0, 0, 0, 1, 7, 0, 0, 0});
    FuzzWorldCombatTargetsPut(scene, 0, {201});
    Bytes narrow{4};
    FuzzWorldCombatTargetsPut(narrow, 0x0502, {1, 7, 0, 0, 0, 8, 0, 0, 0, 9});
    FuzzWorldCombatTargetsPut(narrow, 0x0E05, {0, 1, 0, 0, 0, 7});
    FuzzWorldCombatTargetsPut(narrow, 0, {1});
    return {scene, narrow};
}

} // namespace fuzz
