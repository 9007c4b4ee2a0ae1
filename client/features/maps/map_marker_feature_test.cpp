#include "client/features/maps/map_marker_feature.h"

#include "client/features/state_only_context.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_state.h"
#include "client/world/world_targets.h"

#include <gtest/gtest.h>

#include <memory>

namespace native
{
namespace
{

class Link final : public MapMarkerLink
{
  public:
    bool gambling = false;
    std::optional<std::array<float, 4>> drawn;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> target;

    const Navigation* navigation() override { return nullptr; }
    std::array<float, 3> ownPosition() override { return {0, 0, 0}; }
    std::optional<std::pair<std::uint32_t, std::uint32_t>> selectedTarget() override { return target; }
    bool sceneDrawn() override { return false; }
    std::optional<std::pair<std::array<float, 3>, std::array<float, 3>>> pointerRay() override
    {
        return std::nullopt;
    }
    bool shiftHeld() override { return false; }
    bool gamblingHouseRunning() override { return gambling; }
    std::optional<std::array<float, 4>> drawnMonster(std::uint32_t) override { return drawn; }
};

// A marker on a monster rests while the gambling house holds the player (the map's monsters are
// left behind, so it would end); back on the map its ring stands at the drawn model, a third of
// the model's height wide, and ends with the monster.
TEST(MapMarkers, AMonstersRingRestsInTheGamblingHouseAndStandsAtTheDrawnModel)
{
    const std::shared_ptr<WorldState> world = MakeWorldState(1, PlayerStatus{}, AuthoritativeInventory{});
    WorldState& state = *world;
    state.installedMapId = 5;
    MapMarker& marker = state.mapMarkers.markers[1]; // group 0, the hostile target's slot
    marker = MapMarker{1, 5, 2, 80, 0, 0, 0, true};
    StateOnlyContext context;
    context.state = &state;
    Link link;
    MapMarkerFeature markers(context, link);
    UiFrameSnapshot snapshot;

    link.gambling = true;
    markers.fill(snapshot);
    EXPECT_TRUE(snapshot.worldMarkers.empty());
    EXPECT_TRUE(state.mapMarkers.markers[1].active);

    link.gambling = false;
    NearbyEntity& monster = state.nearbyEntities.entities[{kEntityMonster, 80}];
    monster.id = 80;
    link.drawn = std::array<float, 4>{3, 4, 5, 6};
    markers.fill(snapshot);
    ASSERT_EQ(snapshot.worldMarkers.size(), 1u);
    EXPECT_FLOAT_EQ(snapshot.worldMarkers[0].position[0], 3);
    EXPECT_FLOAT_EQ(snapshot.worldMarkers[0].position[1], 4);
    EXPECT_FLOAT_EQ(snapshot.worldMarkers[0].position[2], 5);
    EXPECT_FLOAT_EQ(snapshot.worldMarkers[0].ringRadius, 2.1f);
    EXPECT_EQ(snapshot.worldMarkers[0].colour, 0xFFD23Cu);

    state.nearbyEntities.entities.clear();
    markers.fill(snapshot);
    EXPECT_TRUE(snapshot.worldMarkers.empty());
    EXPECT_FALSE(state.mapMarkers.markers[1].active);
}

// A player of the other side chosen as the target gets the hostile ring of its own; one of the
// own side, or one a marker already names, gets none.
TEST(MapMarkers, AHostilePlayerTargetGetsARingOfItsOwn)
{
    const std::shared_ptr<WorldState> world = MakeWorldState(1, PlayerStatus{}, AuthoritativeInventory{});
    WorldState& state = *world;
    state.installedMapId = 5;
    NearbyPlayer& other = state.nearbyCharacters.characters[9];
    other.x = 7;
    other.y = 1;
    other.z = 8;
    StateOnlyContext context;
    context.state = &state;
    context.faction = 0;
    Link link;
    link.target = std::pair<std::uint32_t, std::uint32_t>{static_cast<std::uint32_t>(kTargetPlayer), 9};
    MapMarkerFeature markers(context, link);
    UiFrameSnapshot snapshot;

    other.faction = 0;
    markers.fill(snapshot);
    EXPECT_TRUE(snapshot.worldMarkers.empty());

    other.faction = 1;
    markers.fill(snapshot);
    ASSERT_EQ(snapshot.worldMarkers.size(), 1u);
    EXPECT_FLOAT_EQ(snapshot.worldMarkers[0].position[0], 7);
    EXPECT_EQ(snapshot.worldMarkers[0].colour, 0xFF4034u);

    state.mapMarkers.markers[1] = MapMarker{1, 5, 1, 9, 0, 0, 0, true};
    markers.fill(snapshot);
    ASSERT_EQ(snapshot.worldMarkers.size(), 1u); // the marker's own ring only
    EXPECT_EQ(snapshot.worldMarkers[0].colour, 0xFFD23Cu);
}

} // namespace
} // namespace native
