// Fuzz target for the guild, community, fast-movement, warehouse and player card frames, fed a stream of frames the
// way the world tick's steps take them from the queues; seeded with the test realm's scene and its
// store keeper's answers.
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/fuzz_world_frames.h"

#include "client/world/community_lists.h"
#include "client/world/fast_move.h"
#include "client/world/guild_model.h"
#include "client/world/player_card.h"
#include "client/world/warehouse_frames.h"
#include "tools/realm/test_realm.h"

#include <cstdlib>

namespace fuzz
{

// Input: frames of opcode u16, length u16 and payload (cut short at the end of the input).
void FuzzWorldGuildFrames(std::span<const std::uint8_t> input)
{
    native::GuildModel guild;
    native::CommunityLists community;
    native::AuthoritativeInventory inventory;
    native::GuildUpdateContext context;
    context.ownId = 101;
    context.partyIds = {101, 202};
    context.visibleIds = {202};
    context.names = {{101, "Aria"}, {202, "Brin"}};
    native::Warehouse warehouse;
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        native::GuildUpdateResult result = native::IsGuildStorageMove(packet)
                                               ? native::ApplyGuildStorageMove(guild, inventory, packet)
                                               : native::ApplyGuildPacket(guild, packet, context);
        native::ConsumeCurrencyItems(inventory, result.consumedCells);
        native::ApplyCommunityPacket(community, packet);
        if (std::optional<native::FastMoveSpeed> speed = native::ParseFastMoveSpeed(packet.payload))
            if (speed->speed != 0.0f && !(speed->speed > 7.0f && speed->speed <= 15.0f))
                std::abort();
        std::optional<std::uint32_t> money;
        native::ApplyWarehouseFrame(warehouse, inventory, packet, money);
        if (packet.opcode == 0x0307 && native::ReadPlayerCardItems(packet).size() > native::kPlayerCardMaxItems)
            std::abort();
        if (warehouse.notices.size() > native::Warehouse::kNoticeBound)
            std::abort();
        if (guild.storage.size() != native::kGuildStorageCells || guild.upgrades.size() != 8)
            std::abort();
    }
    guild.sortMembers(1);
    guild.sortProfiles(3);
    community.sortFriends(3);
}

std::vector<Bytes> WorldGuildSeeds(std::string_view target)
{
    if (target != "world_guild_frames")
        return {};
    Bytes scene;
    std::vector<native::WorldPacket> frames = realm::GuildWorldScene(101);
    frames.push_back(realm::PlayerCardAnswer(9002));
    // The store keeper's answers: the sword taken out of the store, then put back in.
    realm::RealmInventory store;
    for (const std::vector<std::uint8_t>& request : {std::vector<std::uint8_t>{100, 4, 1, 10}, {1, 10, 100, 0}})
        if (std::optional<native::WorldPacket> reply = store.storeMove(request, 1234))
            frames.push_back(*reply);
    for (const native::WorldPacket& frame : frames)
    {
        scene.push_back(static_cast<std::uint8_t>(frame.opcode));
        scene.push_back(static_cast<std::uint8_t>(frame.opcode >> 8));
        scene.push_back(static_cast<std::uint8_t>(frame.payload.size()));
        scene.push_back(static_cast<std::uint8_t>(frame.payload.size() >> 8));
        scene.insert(scene.end(), frame.payload.begin(), frame.payload.end());
    }
    return {scene};
}

} // namespace fuzz
