/*
 * Keeps one skin preview in step with the server's answers and the worn weapons.
 * RequestSkinPreview marks the state as awaiting and queues the request; TrackAppearanceOverride
 * then takes the answer from world.claimValue and ties it to the current gear key; a later key
 * mismatch or EndSkinPreview switches it off. The mutex covers the world's fields, not the
 * AppearanceOverride.
 */
#include "client/features/items/appearance_override.h"

#include "client/world/world_state.h"

#include <mutex>
#include <utility>

namespace native
{
namespace
{

std::uint32_t GearHalf(const InventoryItem& item)
{
    return item.occupied ? (std::uint32_t{item.type} << 8 | item.typeId) & 0xFFFFu : 0u;
}

} // namespace

std::uint32_t AppearanceGearKey(const AuthoritativeInventory& inventory)
{
    // Type 3, id 7 in slot 5 and an empty slot 6 give 0x00000307.
    return GearHalf(inventory.at(0, 5)) | GearHalf(inventory.at(0, 6)) << 16;
}

WorldPacket BuildAppearanceOverrideRequest(InventoryAddress address)
{
    return WorldPacket{kOpcodeAppearanceOverride, {InventoryAddressGroup(address), InventoryAddressSlot(address)}};
}

bool TrackAppearanceOverride(AppearanceOverride& state, WorldState& world)
{
    std::lock_guard<std::mutex> lock(world.mutex);
    const std::uint32_t gear = AppearanceGearKey(world.inventory);
    bool changed = false;
    if (state.active && gear != state.gearKey)
    {
        state.active = false;
        changed = true;
    }
    // The exchange empties claimValue even when nothing was awaited, so a stray answer cannot be
    // taken for a later request's.
    if (const std::optional<std::uint32_t> value = std::exchange(world.claimValue, std::nullopt))
    {
        if (state.awaiting)
        {
            // 0x00020197 splits into {0x0197, 0x0002}, low half first.
            state.overridePair = {static_cast<std::uint16_t>(*value & 0xFFFFu), static_cast<std::uint16_t>(*value >> 16)};
            state.active = true;
            state.gearKey = gear;
            changed = true;
        }
        state.awaiting = false;
    }
    if (changed)
        ++world.inventory.equipmentChanges;
    return changed;
}

bool RequestSkinPreview(AppearanceOverride& state, WorldState& world, InventoryAddress address)
{
    {
        std::lock_guard<std::mutex> lock(world.mutex);
        if ((world.serverFeatureMask & kSkinPreviewFeature) == 0)
            return false;
    }
    state.awaiting = true;
    QueueWorldPacket(&world, BuildAppearanceOverrideRequest(address));
    return true;
}

void EndSkinPreview(AppearanceOverride& state, WorldState& world)
{
    state.active = false;
    state.awaiting = false;
    std::lock_guard<std::mutex> lock(world.mutex);
    ++world.inventory.equipmentChanges;
}

} // namespace native
