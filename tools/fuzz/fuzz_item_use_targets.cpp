// Fuzz target for the item use answers: the use replies 0x050A and the character-state frames
// go onto their world queues and one item-use update applies them to a mirrored inventory (counts,
// cooldown groups, casts and saved places), as a running world does.
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/fuzz_world_frames.h"

#include "client/features/items/bag_window.h"
#include "client/net/player_status.h"
#include "client/world/world_state.h"
#include "tools/realm/test_realm.h"

#include <cstdlib>
#include <string>

namespace fuzz
{

namespace
{

class FuzzItemUseHost final : public native::ItemWindowHost
{
  public:
    FuzzItemUseHost()
    {
        native::PlayerStatus status;
        status.characterId = 77;
        native::AuthoritativeInventory inventory;
        inventory.initialized = inventory.known = true;
        for (std::size_t group = 0; group < 6; ++group)
            for (std::size_t slot = 0; slot < 24; slot += 5)
            {
                native::InventoryItem& item = inventory.at(group, slot);
                item.occupied = true;
                item.type = slot == 13 ? 42 : 25;
                item.typeId = 1;
                item.count = 5;
            }
        world_ = native::MakeWorldState(77, status, inventory);
        native::ItemDefinition item;
        item.rawRecord.assign(134, 0);
        item.rawRecord[50] = 50;
        item.rawRecord[117] = 11;
        items_[0x1901] = item;
        item.rawRecord[116] = 25; // a refill
        item.rawRecord[122] = 200;
        items_[0x1902] = item;
        item.rawRecord[116] = 35;
        items_[0x1903] = item;
    }
    native::WorldState* world() override { return world_.get(); }
    const native::ItemDefinitionMap* itemDefinitions() override { return &items_; }
    const native::SetItemTable* setItems() override { return nullptr; }
    std::string messageText(std::uint32_t) override { return "<i> <v> <hp> <p> <t>"; }
    std::int32_t textWidth(const std::string& text) override { return static_cast<std::int32_t>(text.size()); }
    void chatMessage(int, std::uint32_t) override {}
    void chatText(int, const std::string&) override {}
    std::pair<std::uint8_t, std::uint8_t> characterRaceAndSex() override { return {0, 0}; }
    bool leftControlHeld() override { return false; }

  private:
    std::shared_ptr<native::WorldState> world_;
    native::ItemDefinitionMap items_;
};

void AppendItemUseFrame(Bytes& seed, const native::WorldPacket& packet)
{
    seed.push_back(static_cast<std::uint8_t>(packet.opcode));
    seed.push_back(static_cast<std::uint8_t>(packet.opcode >> 8));
    seed.push_back(static_cast<std::uint8_t>(packet.payload.size()));
    seed.push_back(static_cast<std::uint8_t>(packet.payload.size() >> 8));
    seed.insert(seed.end(), packet.payload.begin(), packet.payload.end());
}

} // namespace

// Input: world frames; 0x050A goes onto the use replies, every other onto the character-state
// queue; each frame is followed by one update 700 ms later on the tick count.
void FuzzItemUseFrames(std::span<const std::uint8_t> input)
{
    FuzzItemUseHost host;
    native::ItemWindows items(host);
    native::WorldPacket packet;
    std::uint32_t now = 0xFFFFF000u; // the tick count wraps within a few frames
    while (NextWorldFrame(input, packet))
    {
        {
            std::lock_guard lock(host.world()->mutex);
            (packet.opcode == native::kItemUseOpcode ? host.world()->itemUseReplies
                                                     : host.world()->characterStatePackets)
                .push_back(packet);
        }
        items.updateItemUse(now);
        now += 700;
    }
    (void)items.itemCooldowns();
}

// Input: the text of the player setting INVENTORY_RESERVED. What is read back writes as the
// same masks again.
void FuzzReservedSlots(std::span<const std::uint8_t> input)
{
    const std::string text(input.begin(), input.end());
    const native::ReservedSlotMasks masks = native::ParseReservedSlots(text);
    for (const std::uint32_t mask : masks)
        if (mask > 0xFFFFFF)
            std::abort();
    if (native::ParseReservedSlots(native::FormatReservedSlots(masks)) != masks)
        std::abort();
}

std::vector<Bytes> ItemUseSeeds(std::string_view target)
{
    if (target == "reserved_slots")
    {
        // What the bag window writes: none reserved, and a few cells of the first and last bags.
        std::vector<Bytes> seeds;
        for (const native::ReservedSlotMasks& masks :
             {native::ReservedSlotMasks{}, native::ReservedSlotMasks{0x100001, 0, 0, 0, 0x800000}})
        {
            const std::string text = native::FormatReservedSlots(masks);
            seeds.emplace_back(text.begin(), text.end());
        }
        return seeds;
    }
    if (target != "item_use_frames")
        return {};
    // What the test realm answers: potion uses to the last one and the sealed elixir's refusal,
    // then the character-state item's saved places, cast and its end at the first place.
    realm::RealmInventory inventory;
    Bytes seed;
    for (int i = 0; i < 6; ++i)
        for (const native::WorldPacket& reply : inventory.use({1, 0}, 77, 9000))
            AppendItemUseFrame(seed, reply);
    for (const native::WorldPacket& reply : inventory.use({1, 5}, 77, 9000))
        AppendItemUseFrame(seed, reply);
    std::vector<std::uint8_t> places{1, 1, 1, 0};
    places.resize(16, 0);
    AppendItemUseFrame(seed, {0x0225, places});
    AppendItemUseFrame(seed, {0x0217, {77, 0, 0, 0}});
    AppendItemUseFrame(seed, {0x0222, {77, 0, 0, 0, 1}});
    Bytes states;
    AppendItemUseFrame(states, {0x051D, {77, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}});
    AppendItemUseFrame(states, {0x0220, {0, 4, 2, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}});
    AppendItemUseFrame(states, {0x0221, {77, 0, 0, 0}});
    AppendItemUseFrame(states, {0x0216, {1, 0}});
    AppendItemUseFrame(states, {0x0222, {77, 0, 0, 0, 254}});
    AppendItemUseFrame(states, {0x0524, {77, 0, 0, 0, 0, 0, 0}});
    AppendItemUseFrame(states, {0x0226, {77, 0, 0, 0, 1, 2, 3, 4}});
    AppendItemUseFrame(states, {0x021C, {77, 0, 0, 0, 0x28, 0x23, 0, 0}});
    AppendItemUseFrame(states, {native::kItemUseOpcode, {77, 0, 0, 0, 1, 5, 25, 2, 1}});
    AppendItemUseFrame(states, {native::kItemUseOpcode, {77, 0, 0, 0, 2, 0, 25, 3, 1}});
    return {seed, states};
}

} // namespace fuzz
