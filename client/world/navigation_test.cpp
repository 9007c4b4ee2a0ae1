// The map's navigation: building and its budgets, the ground samplers of both forms, the sight,
// camera and ray queries, the collide-and-slide step and the physics frames of the own
// character and of nearby players.

#include "client/world/navigation_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

constexpr float kNavigationNaN = std::numeric_limits<float>::quiet_NaN();

std::string NavigationFailureText(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "no failure";
}

SceneTerrainField NavigationFlatTerrain(std::uint32_t size)
{
    SceneTerrainField terrain;
    terrain.present = true;
    terrain.size = size;
    terrain.heights.assign(std::size_t{size} * size, 10000);
    return terrain;
}

// A floor square from (x0, z0) to (x1, z1) at height y, facing up.
std::vector<CollisionTriangle> NavigationFloorAt(float x0, float z0, float x1, float z1, float y)
{
    const Vec3 a{x0, y, z0}, b{x1, y, z0}, c{x1, y, z1}, d{x0, y, z1};
    return {{a, c, b}, {a, d, c}};
}

TEST(Navigation, WorldBuildChecksItsSource)
{
    EXPECT_EQ(BuildWorldNavigation(NavigationFlatTerrain(1025), {}, {10, 0, 10}, {})->sampleCount, 1025u);
    EXPECT_NO_THROW(BuildWorldNavigation(NavigationFlatTerrain(33), {}, {63.9f, 0, 10}, {}));
    for (const auto& [size, arrival] : {std::pair<std::uint32_t, Vec3>{1029, {10, 0, 10}}, // extent 2056
                                        {511, {10, 0, 10}},                                  // extent 1020
                                        {33, {64, 0, 10}},                                   // x at the extent
                                        {33, {10, kNavigationNaN, 10}}})
    {
        EXPECT_EQ(NavigationFailureText([&] { BuildWorldNavigation(NavigationFlatTerrain(size), {}, arrival, {}); }),
                  "Invalid world navigation source")
            << size;
    }
    EXPECT_EQ(NavigationFailureText([&] { BuildDungeonNavigation({}, {}, {1024, 0, 0}, {}); }),
              "Invalid dungeon navigation source");
    const CollisionTriangle far{{{0, 0, 0}, {2'000'000, 0, 0}, {0, 0, 1}}};
    EXPECT_EQ(NavigationFailureText([&] { BuildWorldNavigation(NavigationFlatTerrain(33), {far}, {1, 0, 1}, {}); }),
              "Invalid world collision triangle");
}

TEST(Navigation, CellsSkipFlatTrianglesAndCountWhatTheBudgetsCut)
{
    const CollisionTriangle flat{{{1, 0, 1}, {2, 0, 2}, {3, 0, 3}}};
    const CollisionTriangle huge{{{-4000, 0, -4000}, {4000, 0, -4000}, {0, 0, 4000}}}; // 500 x 500 cells
    const CollisionTriangle small{{{1, 0, 1}, {5, 0, 1}, {1, 0, 5}}};
    const auto n = BuildWorldNavigation(NavigationFlatTerrain(33), {flat, huge, small}, {1, 0, 1}, {});
    EXPECT_EQ(n->triangles.size(), 3u);
    EXPECT_EQ(n->cutPieces, 1u);
    // The huge one only in the cells from -1 to the highest (4 for extent 64); the flat one nowhere.
    EXPECT_TRUE(n->cells.contains({-1, -1}));
    EXPECT_TRUE(n->cells.contains({4, 4}));
    EXPECT_FALSE(n->cells.contains({5, 4}));
    EXPECT_EQ(n->cellTriangles({0, 0, 0}, {3, 0, 3}, 0.0f), (std::vector<std::uint32_t>{1, 2}));

    // 256 x 256 cells each: the 123rd passes the 8,000,000 entries and is left out.
    std::vector<CollisionTriangle> wide(123, CollisionTriangle{{{0, 0, 0}, {4095, 0, 0}, {0, 0, 4095}}});
    const auto full = BuildWorldNavigation(NavigationFlatTerrain(33), std::move(wide), {1, 0, 1}, {});
    EXPECT_EQ(full->cutPieces, 1u);
    EXPECT_EQ(full->cells.at({0, 0}).size(), 122u);
}

TEST(Navigation, WorldGroundSamplesTheTerrain)
{
    // Ground rising 0.5 per unit along x.
    const auto n = FieldTestNavigation(64, [](float x, float) { return x * 0.5f; });
    EXPECT_NEAR(n->groundHeight(10.0f, 20.0f), 5.0f, 0.02f);
    EXPECT_NEAR(n->groundHeight(11.0f, 21.0f), 5.5f, 0.02f);
    EXPECT_EQ(n->groundHeight(-1.0f, 10.0f), 0.0f);
    EXPECT_EQ(n->groundHeight(64.0f, 10.0f), 0.0f);
    EXPECT_EQ(NavigationFailureText([&] { n->groundHeight(kNavigationNaN, 10.0f); }), "Invalid character ground sample");
    const Vec3 normal = n->groundNormal(20.0f, 20.0f);
    EXPECT_LT(normal[0], 0.0f); // leaning away from the rise
    EXPECT_GT(normal[1], 0.0f);
    EXPECT_EQ(n->groundNormal(0.5f, 20.0f), (Vec3{0, 1, 0})); // at the edge: straight up

    // The spawn: clamped into the map and set 0.9 above the ground.
    const auto flat = FlatTestNavigation(2.0f);
    EXPECT_EQ(flat->placeAuthoritativeSpawn({-5, 40, 10}), (Vec3{0, 2.9f, 10}));
    EXPECT_EQ(flat->placeAuthoritativeSpawn({74, 40, 10}), (Vec3{64, 0.9f, 10}));
    EXPECT_EQ(NavigationFailureText([&] { flat->placeAuthoritativeSpawn({1, kNavigationNaN, 1}); }), "Invalid authoritative spawn");
}

TEST(Navigation, GroundKindIsTheLayerOfTheNearestSample)
{
    // Layers built with the map: 3 where x >= 20 (samples 10 on), 0 before.
    SceneTerrainField terrain;
    terrain.present = true;
    terrain.size = 33;
    terrain.heights.assign(33 * 33, 10000);
    for (std::size_t i = 0; i < terrain.heights.size(); ++i)
        terrain.layers.push_back(i % 33 >= 10 ? 3 : 0);
    SceneTerrainField mismatched = terrain;
    mismatched.layers.pop_back();
    const auto n = BuildWorldNavigation(terrain, {}, {1, 0, 1}, {});
    const struct
    {
        float x, z;
        std::optional<std::uint8_t> kind;
    } cases[] = {{5.0f, 5.0f, 0}, {18.9f, 40.0f, 0}, {19.1f, 40.0f, 3}, {63.9f, 63.9f, 3},
                 {-0.1f, 5.0f, std::nullopt}, {64.0f, 5.0f, std::nullopt}, {kNavigationNaN, 5.0f, std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(n->groundKind(c.x, c.z), c.kind) << c.x << ", " << c.z;
    // Layers that do not cover every sample, a map without layers and a dungeon know no kind.
    EXPECT_EQ(BuildWorldNavigation(mismatched, {}, {1, 0, 1}, {})->groundKind(30.0f, 30.0f), std::nullopt);
    EXPECT_EQ(FlatTestNavigation(2.0f)->groundKind(30.0f, 30.0f), std::nullopt);
    EXPECT_EQ(BuildDungeonNavigation(NavigationFloorAt(0, 0, 20, 20, 3.0f), {}, {5, 0, 5}, {})->groundKind(5.0f, 5.0f),
              std::nullopt);
}

TEST(Navigation, DungeonGroundIsItsUpwardFloor)
{
    std::vector<CollisionTriangle> down = NavigationFloorAt(40, 40, 60, 60, 7.0f);
    for (CollisionTriangle& t : down)
    {
        std::swap(t[1], t[2]);
    }
    std::vector<CollisionTriangle> floor = NavigationFloorAt(0, 0, 20, 20, 3.0f);
    floor.insert(floor.end(), down.begin(), down.end());
    const auto n = BuildDungeonNavigation(floor, {}, {5, 0, 5}, {});
    EXPECT_NEAR(n->groundHeight(5.0f, 5.0f), 3.0f, 1e-4f);
    EXPECT_EQ(n->groundHeight(30.0f, 30.0f), 0.0f); // no floor here
    EXPECT_EQ(n->groundHeight(50.0f, 50.0f), 0.0f); // a floor facing down
    EXPECT_EQ(NavigationFailureText([&] { n->groundHeight(kNavigationNaN, 1.0f); }), "Invalid dungeon ground sample");
    EXPECT_EQ(n->groundNormal(5.0f, 5.0f), (Vec3{0, 1, 0}));
    Vec3 down1{0, -1, 0};
    EXPECT_EQ(n->raycastTerrain({5, 10, 5}, down1), 999999.0f);
}

TEST(Navigation, TriangleTests)
{
    const CollisionTriangle t{{{0, 0, 5}, {0, 10, 5}, {10, 0, 5}}}; // facing -z
    // Front face seen from before it, and its mirrored distance from behind.
    EXPECT_NEAR(RayHitsFrontFace({1, 1, 0}, {0, 0, 1}, t).distance, 5.0f, 1e-5f);
    EXPECT_NEAR(RayHitsFrontFace({1, 1, 8}, {0, 0, 1}, t).distance, 3.0f, 1e-5f);
    EXPECT_FALSE(RayHitsFrontFace({1, 1, 0}, {0, 0, -1}, t).hit);
    // Segments: both faces, within their length only.
    EXPECT_TRUE(SegmentHitsTriangle({1, 1, 8}, {0, 0, -1}, 4.0f, t).hit);
    EXPECT_FALSE(SegmentHitsTriangle({1, 1, 8}, {0, 0, -1}, 2.0f, t).hit);
    EXPECT_NEAR(SegmentCrossesTriangle({1, 1, 8}, {1, 1, 0}, t).distance, 3.0f, 1e-5f);
    EXPECT_FALSE(SegmentCrossesTriangle({1, 1, 8}, {1, 1, 6}, t).hit);
}

TEST(Navigation, SightCameraAndRays)
{
    // A wall across x = 20 (static) and a tree trunk across x = 30 (second list).
    const auto n = FieldTestNavigation(64, [](float, float) { return 0.0f; }, WallAcrossX(20, 0, 40, 0, 10),
                                       WallAcrossX(30, 0, 40, 0, 10));
    EXPECT_TRUE(n->lineOfSight({10, 1, 10}, {10, 1, 10}));
    EXPECT_FALSE(n->lineOfSight({10, 1, 10}, {25, 1, 10}));
    EXPECT_TRUE(n->lineOfSight({25, 1, 10}, {35, 1, 10})); // trees do not block sight
    EXPECT_FALSE(n->lineOfSight({10, 1, 10}, {10, -3, 50})); // into the ground
    EXPECT_EQ(NavigationFailureText([&] { n->lineOfSight({kNavigationNaN, 0, 0}, {1, 1, 1}); }), "Invalid line-of-sight positions");

    ObstructionResult camera = n->cameraObstruction({25, 1, 10}, {35, 1, 10});
    EXPECT_EQ(camera.hit, 1); // but they stop the camera
    EXPECT_NEAR(camera.point[0], 30.0f, 1e-4f);
    EXPECT_EQ(n->cameraObstruction({21, 1, 10}, {29, 1, 10}).hit, 0);
    EXPECT_EQ(NavigationFailureText([&] { n->cameraObstruction({0, 0, 0}, {kNavigationNaN, 0, 0}); }),
              "Invalid camera obstruction segment");

    Vec3 zero{0, 0, 0};
    EXPECT_EQ(n->castRay({10, 1, 10}, zero).hit, 0);
    EXPECT_EQ(zero, (Vec3{0, 0, 0}));
    Vec3 east{5, 0, 0};
    ObstructionResult ray = n->castRay({10, 1, 10}, east);
    EXPECT_EQ(east, (Vec3{1, 0, 0})); // normalised in place
    ASSERT_EQ(ray.hit, 1);
    EXPECT_NEAR(ray.point[0], 20.0f, 1e-3f);
    Vec3 down{0, -1, 0.2f};
    ray = n->castRay({10, 5, 10}, down);
    ASSERT_EQ(ray.hit, 1);
    EXPECT_NEAR(ray.point[1], 0.0f, 0.3f);

    Vec3 straightDown{0, -2, 0};
    EXPECT_NEAR(n->raycastTerrain({10, 30, 10}, straightDown), 30.0f, 1e-3f);
    Vec3 away{-1, 0, 0};
    EXPECT_EQ(n->raycastTerrain({-10, 5, 10}, away), 999999.0f);
}

TEST(Navigation, AnimatedObjectsBakeTheirStartingPoseAndKeepTheirInstanceCount)
{
    auto set = std::make_shared<AnimatedObjectSet>();
    AnimatedObjectModel model;
    model.triangles = {{{{-1, 0, 0}, {1, 0, 0}, {0, 2, 0}}}};
    model.radius = 5;
    model.box = {Vec3{-1, 0, -1}, Vec3{1, 2, 1}};
    set->models = {model};
    set->definitions = 1;
    set->placements = {{0, 0, {20, 0, 20}, {0, 0, 1}, {0, 1, 0}}};
    const auto n = BuildWorldNavigation(NavigationFlatTerrain(33), {}, {1, 0, 1}, {}, set);
    ASSERT_EQ(n->triangles.size(), 1u);
    EXPECT_EQ(n->sceneCount, 0u);
    EXPECT_EQ(n->triangleOwner, (std::vector<std::uint32_t>{0}));
    EXPECT_TRUE(n->triangleInReach(0, {21, 1, 20}));
    EXPECT_FALSE(n->triangleInReach(0, {30, 1, 20}));
    EXPECT_TRUE(n->animatedTrianglesAlong({20, 1, 26}, {20, 1, 30}).empty()); // both ends beyond the radius
    EXPECT_EQ(n->animatedTrianglesAlong({20, 1, 17}, {20, 1, 23}).size(), 1u);
    EXPECT_FALSE(n->lineOfSight({20, 0.5f, 17}, {20, 0.5f, 23}));

    std::vector<AnimatedObjectInstance> two(2);
    n->replaceInstances(two);
    EXPECT_EQ(n->instances.size(), 1u);
    set->placements[0].definitionIndex = 5;
    EXPECT_THROW(BuildWorldNavigation(NavigationFlatTerrain(33), {}, {1, 0, 1}, {}, set), std::out_of_range);
}

TEST(Navigation, CollideSlidesAlongWallsAndStopsShortOfThem)
{
    const auto n = FlatTestNavigation(0.0f, 64, WallAcrossX(20, 0, 40, -5, 10));
    CollisionStepResult r = n->collide({10, 0.9f, 10}, {0, 0, 0});
    EXPECT_EQ(r.position, (Vec3{10, 0.9f, 10}));
    EXPECT_EQ(r.contact, 0);
    // Straight at the wall: 0.3 (the radius) and 0.015 short of it.
    r = n->collide({19, 0.9f, 10}, {2, 0, 0});
    EXPECT_NEAR(r.position[0], 20.0f - 0.3f - 0.015f, 1e-3f);
    // At an angle: the part along the wall is kept.
    r = n->collide({19, 0.9f, 10}, {2, 0, 2});
    EXPECT_LT(r.position[0], 20.0f - 0.3f);
    EXPECT_GT(r.position[0], 20.0f - 0.33f);
    EXPECT_GT(r.position[2], 11.5f);
    EXPECT_EQ(NavigationFailureText([&] { n->collide({0, 0, 0}, {kNavigationNaN, 0, 0}); }), "Invalid original world collision step");
}

TEST(Navigation, FollowSlopeFallsLandsOnCollisionAndKeepsToTheGround)
{
    // A platform at height 4 over ground at 0.
    const auto n = FlatTestNavigation(0.0f, 64, NavigationFloorAt(10, 10, 30, 30, 4.0f));
    CharacterPhysicsState s;
    Vec3 p{20, 6, 20};
    Vec3 m{0, 0, 0};
    PhysicsResult r{};
    for (int frame = 0; frame < 40; ++frame)
    {
        r = n->followSlope(p, m, 0.05f, s);
        p = r.position;
    }
    EXPECT_NEAR(p[1], 4.9f, 0.06f);
    EXPECT_EQ(s.onCollision, 1);
    EXPECT_NEAR(s.supportHeight, p[1], 1e-5f);
    EXPECT_FLOAT_EQ(s.fallSpeed, kRestingFallSpeed);

    // Walking off the edge: the support is left behind and the character falls to the ground.
    for (int frame = 0; frame < 80; ++frame)
    {
        m = {0.2f, 0, 0};
        r = n->followSlope(p, m, 0.05f, s);
        p = r.position;
    }
    EXPECT_GT(p[0], 31.0f);
    EXPECT_NEAR(p[1], 0.9f, 1e-4f);
    EXPECT_EQ(s.onCollision, 0);

    // A jump lifts the character and lands it again.
    s.rising = 1;
    float highest = p[1];
    for (int frame = 0; frame < 40; ++frame)
    {
        m = {};
        r = n->followSlope(p, m, 0.05f, s);
        p = r.position;
        highest = std::max(highest, p[1]);
    }
    EXPECT_GT(highest, 1.5f);
    EXPECT_NEAR(p[1], 0.9f, 1e-4f);
    EXPECT_EQ(s.rising, 0);

    // A stalled frame of two seconds counts as 0.1 s and keeps the character on the map.
    const Vec3 before = p;
    m = {};
    r = n->followSlope(p, m, 2.0f, s);
    EXPECT_NEAR(r.position[1], 0.9f, 1e-4f);
    EXPECT_EQ(r.position[0], before[0]);

    // Positions are held a unit inside the map.
    Vec3 edge{0.5f, 0.9f, 63.5f};
    m = {};
    r = n->followSlope(edge, m, 0.05f, s);
    EXPECT_EQ(edge[0], 1.0f);
    EXPECT_NEAR(r.position[2], 63.0f, 1e-4f);
    EXPECT_EQ(NavigationFailureText([&] { n->followSlope(edge, m, kNavigationNaN, s); }), "Invalid original world physics state/step");
}

TEST(Navigation, SteepGroundPushesTheCharacterDownhillFasterFrameByFrame)
{
    // A steep rise along x (2 units up per unit).
    const auto n = FieldTestNavigation(64, [](float x, float) { return x * 2.0f; });
    CharacterPhysicsState s;
    Vec3 p{30, 60.9f, 20};
    std::vector<float> pushes;
    for (int frame = 0; frame < 4; ++frame)
    {
        Vec3 m{0, 0, 0};
        const float before = p[0];
        p = n->followSlope(p, m, 0.05f, s).position;
        pushes.push_back(before - p[0]);
    }
    EXPECT_EQ(s.sliding, 1);
    EXPECT_EQ(s.slopeFrames, 4);
    for (std::size_t i = 1; i < pushes.size(); ++i)
    {
        EXPECT_GT(pushes[i], pushes[i - 1]) << i;
    }
    // Level ground resets the run.
    const auto flat = FlatTestNavigation();
    Vec3 q{20, 0.9f, 20};
    Vec3 m{0, 0, 0};
    flat->followSlope(q, m, 0.05f, s);
    EXPECT_EQ(s.slopeFrames, 1);
}

TEST(Navigation, SmallMovementsAreCarriedUntilTheyCount)
{
    const auto n = FlatTestNavigation();
    CharacterPhysicsState s;
    Vec3 p{20, 0.9f, 20};
    Vec3 m{0.003f, 0, 0};
    p = n->followSlope(p, m, 0.05f, s).position;
    EXPECT_EQ(p[0], 20.0f);
    m = {0.003f, 0, 0};
    p = n->followSlope(p, m, 0.05f, s).position;
    EXPECT_NEAR(p[0], 20.006f, 1e-5f);
}

TEST(Navigation, DungeonFramesHoldTheCharacterAtTheLowestHeight)
{
    const auto n = BuildDungeonNavigation({}, {}, {5, 0, 5}, {});
    CharacterPhysicsState s;
    Vec3 p{20, -0.2f, 20};
    Vec3 m{};
    const PhysicsResult r = n->followSlope(p, m, 0.1f, s);
    EXPECT_EQ(r.belowFloor, 1);
    EXPECT_EQ(r.position[1], -0.4f);
}

TEST(Navigation, NearbyPlayersRiseFallAndLand)
{
    const auto n = FlatTestNavigation();
    NearbyPlayerState s;
    s.riseMode = 1;
    NearbyPlayerMotion motion; // neither kind 8 nor airborne: the waiting rise ends
    PhysicsResult r = n->stepNearbyPlayer({20, 0.9f, 20}, 0.05f, s, motion);
    EXPECT_EQ(s.riseMode, 0);
    EXPECT_NEAR(r.position[1], 0.9f, 1e-5f);

    s.riseMode = 1;
    motion.motionKind = 8;
    motion.motionValue = 1;
    r = n->stepNearbyPlayer({20, 0.9f, 20}, 0.05f, s, motion);
    EXPECT_EQ(s.riseMode, 2);
    EXPECT_GT(r.position[1], 0.9f);

    NearbyPlayerState held;
    held.onCollision = 1;
    held.supportHeight = 5;
    r = n->stepNearbyPlayer({20, 8, 20}, 0.05f, held, {});
    EXPECT_EQ(r.position[1], 8.0f); // on collision without a rise: no move at all
    EXPECT_EQ(NavigationFailureText([&] { n->stepNearbyPlayer({20, 1, 20}, 0.5f, held, {}); }),
              "Invalid original nearby player physics");

    // A kept ground height answers only for its own navigation and place: one kept on another
    // ground, or at another place, is looked up afresh (this ground lies at 0).
    const auto raised = FlatTestNavigation(3.0f);
    KeptGroundHeight kept{raised->serial(), 20.0f, 20.0f, 3.0f};
    NearbyPlayerState standing;
    r = n->stepNearbyPlayer({20, 0.9f, 20}, 0.05f, standing, {}, &kept);
    EXPECT_NEAR(r.position[1], 0.9f, 1e-5f);
    EXPECT_EQ(kept.serial, n->serial());
    kept.height = 3.0f; // as if the ground there were higher
    r = n->stepNearbyPlayer({20, 0.9f, 20}, 0.05f, standing, {}, &kept);
    EXPECT_NEAR(r.position[1], 3.9f, 1e-5f) << "the kept answer stands for the same question";
    r = n->stepNearbyPlayer({22, 0.9f, 20}, 0.05f, standing, {}, &kept);
    EXPECT_NEAR(r.position[1], 0.9f, 1e-5f);
    EXPECT_FLOAT_EQ(kept.x, 22.0f);
}

TEST(Navigation, SlidingAlongAWallCrossesTheDiagonalOfItsFaceAtTheCharactersHeight)
{
    // A block face at x = 116 made of two triangles each way round; its diagonal passes the
    // character's centre height (2.9) at z = 334.5. Float noise at that edge tilted the slide
    // plane a hair downwards and the whole horizontal move was dropped: the character stuck.
    const Vec3 a{116, 2, 330}, b{116, 2, 345}, c{116, 5, 345}, d{116, 5, 330};
    const auto n = FlatTestNavigation(2.0f, 512, {{a, b, c}, {a, c, d}, {a, c, b}, {a, d, c}});
    CharacterPhysicsState s;
    Vec3 p = n->placeAuthoritativeSpawn({120.5f, 5.0f, 340.25f});
    for (int frame = 0; frame < 150; ++frame)
    {
        Vec3 m{-0.0589f, 0.0f, -0.0589f};
        p = n->followSlope(p, m, 1.0f / 60.0f, s).position;
    }
    EXPECT_NEAR(p[0], 116.31f, 0.01f);
    EXPECT_LT(p[2], 333.0f);
}

TEST(Navigation, ACharacterWalksOffTheEdgeOfTheBlockItStandsOn)
{
    // A block's top at 5 (x 106 to 116, z 330 to 345) with its south face, each face both ways
    // round. Standing on the top, the character's lowest point touches the face's top edge as it
    // reaches z = 330; a sphere that only grazes a point while moving along it must not be held
    // there, or the character stands fast in mid-air at the edge.
    std::vector<CollisionTriangle> block;
    const auto quad = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 d)
    { block.insert(block.end(), {{a, b, c}, {a, c, d}, {a, c, b}, {a, d, c}}); };
    quad({106, 5, 330}, {116, 5, 330}, {116, 5, 345}, {106, 5, 345});
    quad({106, 2, 330}, {116, 2, 330}, {116, 5, 330}, {106, 5, 330});
    const auto n = FlatTestNavigation(2.0f, 512, block);
    for (const float dt : {1.0f / 60.0f, 1.0f / 50.0f, 1.0f / 30.0f, 0.016f, 0.021f, 0.0123f, 0.05f})
    {
        CharacterPhysicsState s;
        Vec3 p{115.4f, 5.9f, 333.0f};
        for (int frame = 0; frame < 300; ++frame)
        {
            const float step = 3.54f * dt;
            Vec3 m{-step, 0.0f, -step};
            p = n->followSlope(p, m, dt, s).position;
        }
        EXPECT_NEAR(p[1], 2.9f, 1e-3f) << dt; // off the block and down on the ground
        EXPECT_LT(p[2], 326.0f) << dt;
    }
}

} // namespace
} // namespace native
