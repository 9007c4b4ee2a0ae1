/*
 * Checks the skin preview's life from request to end against a bare WorldState, without a server:
 * the tests write claimValue by hand where an answer would arrive and read outgoingPackets for the
 * request. One test follows an accepted preview until the weapon comes off; the other covers a
 * missing feature bit, an unasked answer and an explicit end. The equipmentChanges counter shows
 * whether a rebuild of the look was asked for.
 */
#include "client/features/items/appearance_override.h"

#include "client/world/world_state.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

void Wear(WorldState& world, std::uint8_t slot, std::uint8_t type, std::uint8_t id)
{
    InventoryItem& item = world.inventory.at(0, slot);
    item.occupied = true;
    item.type = type;
    item.typeId = id;
}

TEST(AppearanceOverride, TheAskedAnswerHoldsUntilTheWeaponsChange)
{
    WorldState world{1, PlayerStatus{}, AuthoritativeInventory{}};
    world.serverFeatureMask = kSkinPreviewFeature;
    Wear(world, 5, 3, 7);
    AppearanceOverride state;

    ASSERT_TRUE(RequestSkinPreview(state, world, MakeInventoryAddress(0, 17)));
    ASSERT_EQ(world.outgoingPackets.size(), 1u);
    EXPECT_EQ(world.outgoingPackets.back().opcode, 0xFE26);
    // Group 0 and slot 17 travel as the two payload bytes, in that order.
    EXPECT_EQ(world.outgoingPackets.back().payload, (std::vector<std::uint8_t>{0, 17}));
    EXPECT_TRUE(state.awaiting);

    world.claimValue = 0x00020197u;
    EXPECT_TRUE(TrackAppearanceOverride(state, world));
    EXPECT_TRUE(state.active);
    EXPECT_FALSE(state.awaiting);
    EXPECT_EQ(state.overridePair, (std::array<std::uint16_t, 2>{0x0197, 0x0002}));
    EXPECT_EQ(state.gearKey, 0x0307u);
    EXPECT_FALSE(world.claimValue.has_value());
    const std::uint64_t changes = world.inventory.equipmentChanges;
    // With no new answer and the same gear, a second call finds nothing to change.
    EXPECT_FALSE(TrackAppearanceOverride(state, world));

    // Taking off the main-hand weapon ends the override in the same frame.
    world.inventory.at(0, 5).occupied = false;
    EXPECT_TRUE(TrackAppearanceOverride(state, world));
    EXPECT_FALSE(state.active);
    // The count was read after the answer had raised it, so exactly one more raise belongs to the
    // weapon's removal.
    EXPECT_EQ(world.inventory.equipmentChanges, changes + 1);
}

TEST(AppearanceOverride, UnaskedAnswersAndServersWithoutPreviewsChangeNothing)
{
    WorldState world{1, PlayerStatus{}, AuthoritativeInventory{}};
    AppearanceOverride state;
    // The feature mask lacks the preview bit, so the request stops before marking or queueing
    // anything.
    EXPECT_FALSE(RequestSkinPreview(state, world, MakeInventoryAddress(1, 4)));
    EXPECT_TRUE(world.outgoingPackets.empty());

    // An answer nobody asked for is read and dropped.
    world.claimValue = 5u;
    EXPECT_FALSE(TrackAppearanceOverride(state, world));
    EXPECT_FALSE(state.active);
    EXPECT_FALSE(world.claimValue.has_value());
    EXPECT_EQ(world.inventory.equipmentChanges, 0u);

    // Ending a preview rebuilds the look.
    state.active = true;
    EndSkinPreview(state, world);
    EXPECT_FALSE(state.active);
    EXPECT_EQ(world.inventory.equipmentChanges, 1u);
}

} // namespace
} // namespace native
