#pragma once
// The appearance override a skin preview asks the server for: the inventory menu's "Preview Skin"
// sends 0xFE26 with the item's place, the server answers 0xFE27 with a pair of appearance ids,
// and the override stays in force while the gear it was taken for (the weapon places 5 and 6)
// stays on. Nothing here draws: a change raises the inventory's equipment counter so the
// character's look is rebuilt.

#include "client/net/authoritative_inventory.h"
#include "client/net/frames.h"

#include <array>
#include <cstdint>

namespace native
{

struct WorldState;

inline constexpr std::uint16_t kOpcodeAppearanceOverride = 0xFE26;
// The server feature bit that offers skin previews.
inline constexpr std::uint16_t kSkinPreviewFeature = 0x20;

struct AppearanceOverride
{
    std::array<std::uint16_t, 2> overridePair{};
    bool active = false;
    std::uint32_t gearKey = 0;
    bool awaiting = false;
};

// Slot 5's type << 8 | type id in the low half, slot 6's in the high half (0 for an empty slot).
std::uint32_t AppearanceGearKey(const AuthoritativeInventory& inventory);

// The request 0xFE26: the item's group and slot.
WorldPacket BuildAppearanceOverrideRequest(InventoryAddress address);

// Once a frame, under the world state's mutex (taken here): ends an override whose gear came off,
// takes a 0xFE27 answer that was asked for (one nobody asked for is read and dropped) and raises
// the equipment counter on any change. True when the look changed.
bool TrackAppearanceOverride(AppearanceOverride& state, WorldState& world);

// "Preview Skin": asks for the override when the server offers it (true when sent).
bool RequestSkinPreview(AppearanceOverride& state, WorldState& world, InventoryAddress address);
// "End Preview": the worn look returns.
void EndSkinPreview(AppearanceOverride& state, WorldState& world);

} // namespace native
