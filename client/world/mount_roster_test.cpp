#include "client/world/mount_roster.h"

#include "client/world/memory_game_data_test_support.h"
#include "client/world/world_routing.h"
#include "tools/fixtures/character_writers.h"
#include "client/world/world_state.h"
#include "client/world/world_session_for_tests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <map>

namespace native
{
namespace
{

// The renderer's side as the roster sees it: instances by character id.
class RecordingMountSink final : public MountInstanceSink
{
  public:
    std::vector<MountInstance> mountInstances() override
    {
        std::vector<MountInstance> out;
        for (const auto& [id, spec] : instances)
            out.push_back({id, spec});
        return out;
    }
    void removeMount(std::uint32_t id) override
    {
        instances.erase(id);
        ++removals;
    }
    void createMount(std::uint32_t id, std::shared_ptr<const EntityModel> model, const MountSpec& spec,
                     std::uint8_t race, const std::optional<MountModelChoice>& choice) override
    {
        if (refuse)
            throw std::runtime_error("Unsupported mount model upload");
        ASSERT_NE(model, nullptr);
        instances[id] = spec;
        races[id] = race;
        choices[id] = choice;
        ++creations;
    }
    std::map<std::uint32_t, MountSpec> instances;
    std::map<std::uint32_t, std::uint8_t> races;
    std::map<std::uint32_t, std::optional<MountModelChoice>> choices;
    int removals = 0, creations = 0;
    bool refuse = false;
};

// Two vertices a unit apart in height, at the given depths.
EntityModel MountModelWithDepth(float front, float back)
{
    EntityModel model;
    CharacterPart part;
    float height = 0.0f;
    for (const float z : {front, back})
    {
        SkinnedMeshVertex vertex;
        vertex.head[1] = std::bit_cast<std::uint32_t>(height);
        vertex.head[2] = std::bit_cast<std::uint32_t>(z);
        part.mesh.vertices.push_back(vertex);
        height += 1.0f;
    }
    model.parts.push_back(part);
    return model;
}

TEST(MountReach, IsMeasuredAsTheIdleClipPosesTheMount)
{
    EntityModel model = MountModelWithDepth(-2.0f, 1.0f);
    EXPECT_FLOAT_EQ(MountReachOf(model).value_or(0.0f), 1.4f); // no idle clip: as modelled

    // An idle pose that stretches the mount to twice its modelled depth.
    CookedMat4 identity;
    identity.m = FlattenMatrix4(kIdentityMatrix4);
    model.parts[0].mesh.inverseBind = {identity};
    AnimationBone root;
    root.localBindMatrix.m = FlattenMatrix4({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}}});
    CharacterAnimation idle;
    idle.bones = {root};
    model.clips[kEntityIdleClip] = idle;
    EXPECT_FLOAT_EQ(MountReachOf(model).value_or(0.0f), 2.8f);

    // A pose without height measures nothing.
    EntityModel flat = MountModelWithDepth(-2.0f, 1.0f);
    flat.parts[0].mesh.vertices[1].head[1] = 0;
    EXPECT_FALSE(MountReachOf(flat).has_value());
}

struct MountRosterFixture : ::testing::Test
{
    MountRosterFixture()
        : state(7, PlayerStatus{}, AuthoritativeInventory{}),
          roster(
              [this](std::uint8_t race, std::uint8_t entry)
              {
                  ++builds;
                  EntityModelBuild build;
                  if (race == 3)
                      build.failure = "Mount record outside the original vehicle catalog";
                  else
                      build.model = MountModelWithDepth(-2.0f, 1.0f + entry);
                  return build;
              },
              {})
    {
        roster.setOwnCharacter(7, true, 1);
    }
    void addPlayer(std::uint32_t id, std::uint8_t race)
    {
        NearbyPlayer& player = state.nearbyCharacters.characters[id];
        player.id = id;
        player.appearanceKnown = true;
        player.appearance[3] = race;
    }
    void change(std::uint32_t id, std::uint8_t code)
    {
        state.mountChanges.push_back({id, code, 0, 0});
    }
    // Frames until the running load is taken (the test waits on the load, never on time).
    void syncLoaded()
    {
        roster.sync(state, sink);
        roster.waitForLoad();
        roster.sync(state, sink);
    }

    WorldState state;
    std::atomic<int> builds{0};
    MountRoster roster;
    RecordingMountSink sink;
};

TEST_F(MountRosterFixture, TwoRidersOfOneMountNeedOneLoadAndAppearTogether)
{
    addPlayer(20, 0);
    addPlayer(21, 0);
    change(20, 14);
    change(21, 14);
    roster.sync(state, sink);
    EXPECT_TRUE(sink.instances.empty());
    EXPECT_EQ(roster.takeCues().size(), 2u);
    roster.waitForLoad();
    roster.sync(state, sink);
    EXPECT_EQ(builds.load(), 1);
    EXPECT_EQ(roster.loadsStarted(), 1u);
    ASSERT_EQ(sink.instances.size(), 2u);
    EXPECT_EQ(sink.instances[20], (MountSpec{1, 0, 0, 0}));
    // The reach: 0.7 x the deeper end of the model.
    EXPECT_FLOAT_EQ(roster.reach().at(MountModelKey(0, 0)), 1.4f);

    // Leaving the mount plays the cue and removes the instance; leaving again plays nothing.
    change(20, 0);
    roster.sync(state, sink);
    EXPECT_EQ(sink.instances.count(20), 0u);
    EXPECT_EQ(roster.takeCues().size(), 1u);
    change(20, 0);
    change(21, 5); // a quiet code
    roster.sync(state, sink);
    EXPECT_TRUE(roster.takeCues().empty());
    EXPECT_EQ(sink.instances.count(21), 1u);
}

TEST_F(MountRosterFixture, AFailedModelIsNeverLoadedAgainAndAVariantChangeRecreates)
{
    addPlayer(30, 3);
    change(30, 14);
    syncLoaded();
    EXPECT_TRUE(roster.failedKeys().contains(MountModelKey(3, 0)));
    for (int frame = 0; frame < 3; ++frame)
        roster.sync(state, sink);
    EXPECT_EQ(builds.load(), 1);
    EXPECT_TRUE(sink.instances.empty());

    // The own character rides code 32 (variant 1), then code 33 of the same record: the
    // instance is made again for the new spec without another load.
    change(7, 32);
    syncLoaded();
    ASSERT_EQ(sink.instances.count(7), 1u);
    EXPECT_EQ(sink.races[7], 1);
    EXPECT_TRUE(roster.ownMounted());
    const int loads = builds.load();
    change(7, 33);
    roster.sync(state, sink);
    EXPECT_EQ(sink.instances[7], (MountSpec{1, 11, 1, 1}));
    EXPECT_EQ(sink.removals, 1);
    EXPECT_EQ(builds.load(), loads);

    // A refused upload marks the key failed as well.
    sink.refuse = true;
    addPlayer(31, 2);
    change(31, 14);
    syncLoaded();
    EXPECT_TRUE(roster.failedKeys().contains(MountModelKey(2, 0)));
}

TEST_F(MountRosterFixture, ChangesOfUnknownCharactersAndQuietCodesChangeNothing)
{
    change(99, 14); // not in view
    change(7, 3);   // class 0
    roster.sync(state, sink);
    EXPECT_TRUE(roster.takeCues().empty());
    EXPECT_FALSE(roster.ownMounted());
    EXPECT_EQ(roster.loadsStarted(), 0u);
}

// The demo folder's stag is record 0 of every race's vehicle catalog (state code 14), with the
// seat bone of each race inside its skeleton, so every rider sits on it.
TEST(DemoMount, TheStagLoadsForEveryRaceWithItsSeat)
{
    const std::shared_ptr<const GameData> data = test::MakeGameData(fixtures::DemoCreatureFiles());
    const MountSpec stag = *MountSpecForCode(14, 0, 0, {});
    for (std::uint8_t race = 0; race < 4; ++race)
    {
        const EntityModelBuild build = LoadMountModel(*data, race, stag.entry);
        ASSERT_TRUE(build.model) << int(race) << ' ' << build.failure;
        ASSERT_TRUE(build.model->clips[kEntityIdleClip]);
        const std::optional<MountAttachment> seat = MountAttachEntry(stag.family, stag.entry, race);
        ASSERT_TRUE(seat);
        EXPECT_LT(seat->bone, build.model->clips[kEntityIdleClip]->bones.size()) << int(race);
        EXPECT_GT(MountReachOf(*build.model).value_or(0.0f), 0.2f);
    }
    EXPECT_FALSE(LoadMountModel(*data, 0, 1).model);
}

TEST(MountStateRouting, StateChangesOfEveryCharacterReachTheMountQueue)
{
    testing::ScriptedWorldSession session;
    auto state = MakeWorldState(77, PlayerStatus{}, AuthoritativeInventory{});
    SocialRequestSettings social;
    WorldRoutingContext context{session, *state, social, 77, 0};
    const auto frame = [](std::uint32_t id, std::uint8_t code, std::uint32_t value)
    {
        std::vector<std::uint8_t> p(13, 0);
        for (int i = 0; i < 4; ++i)
        {
            p[i] = static_cast<std::uint8_t>(id >> (8 * i));
            p[5 + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
        p[4] = code;
        return WorldPacket{0x051D, p};
    };
    RouteWorldPacket(frame(5, 222, 7), context);
    RouteWorldPacket(frame(77, 0, 0), context);
    RouteWorldPacket(frame(6, 3, 0), context);  // a quiet code
    RouteWorldPacket(frame(0, 14, 0), context); // nobody
    ASSERT_EQ(state->mountChanges.size(), 2u);
    EXPECT_EQ(state->mountChanges[0].characterId, 5u);
    EXPECT_EQ(state->mountChanges[0].code, 222);
    EXPECT_EQ(state->mountChanges[0].itemType, 7);
    EXPECT_EQ(state->mountChanges[1].characterId, 77u);
}

} // namespace
} // namespace native
