#include "client/features/maps/map_marker_feature.h"

#include "client/features/state_only_context.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_state.h"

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

    const Navigation* navigation() override { return nullptr; }
    std::array<float, 3> ownPosition() override { return {0, 0, 0}; }
    std::optional<std::pair<std::uint32_t, std::uint32_t>> selectedTarget() override { return std::nullopt; }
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

} // namespace
} // namespace native
