#include "client/world/cloak_cloth.h"

#include "client/data/cooked/cooked_skinned_meshes_generated.h"
#include "tools/cooked/cooked_asset_writer_world.h"
#include "tools/fixtures/cloak_cloth_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace native
{
namespace
{

constexpr std::int32_t kTestRows = 8;
constexpr std::int32_t kTestCols = 6;
constexpr float kTestSpacing = 0.1f;

Matrix4 TranslationOf(float x, float y, float z)
{
    Matrix4 m = kIdentityMatrix4;
    m[3] = {x, y, z, 1.0f};
    return m;
}

// A cloak of 7 x 9 particles hanging from y = 1.5, its top row pinned to bone 1 (at the origin).
CloakProfile HangingProfile(std::int32_t kind)
{
    CloakProfile profile;
    profile.clothKind = kind;
    profile.rows = kTestRows;
    profile.cols = kTestCols;
    profile.emblemColumn = 3;
    profile.emblemRow = 4;
    profile.emblemHalfWidth = 1;
    profile.emblemHalfHeight = 2;
    const auto vertices = fixtures::ClothGridVertices(kTestRows, kTestCols, kTestSpacing, 1.5f);
    for (std::int32_t c = 0; c <= kTestCols; ++c)
    {
        CloakAnchor& anchor = profile.anchors[static_cast<std::size_t>(c)];
        anchor.active = 1;
        anchor.particle = c;
        anchor.bone = 1;
        anchor.offset = vertices[static_cast<std::size_t>(c)].position;
    }
    return profile;
}

CloakCloth BuiltCloth(const CloakProfile& profile, std::uint32_t bodyKind, std::vector<CloakMeshVertex> vertices)
{
    CloakCloth cloth;
    cloth.release();
    cloth.reset();
    cloth.configure(profile, bodyKind);
    cloth.loadMesh(fixtures::WriteClothMeshFile(vertices, fixtures::ClothGridIndices(profile.rows, profile.cols), 444));
    EXPECT_TRUE(cloth.buildGrid());
    return cloth;
}

CloakCloth HangingCloth(std::int32_t kind, std::uint32_t bodyKind = 16)
{
    const CloakProfile profile = HangingProfile(kind);
    return BuiltCloth(profile, bodyKind, fixtures::ClothGridVertices(kTestRows, kTestCols, kTestSpacing, 1.5f));
}

ClothStepSettings NearSettings(float frameTime)
{
    ClothStepSettings settings;
    settings.valid = true;
    settings.frameTime = frameTime;
    settings.cameraDistance = 5.0f;
    return settings;
}

// Six bones: bone 1 at the origin (the cloak's pins), the body's spheres at the others.
std::vector<Matrix4> ClothBones(const ClothVec3& chest)
{
    std::vector<Matrix4> bones(6, TranslationOf(50.0f, 50.0f, 50.0f));
    bones[0] = kIdentityMatrix4;
    bones[1] = kIdentityMatrix4;
    bones[4] = TranslationOf(chest[0], chest[1], chest[2]);
    return bones;
}

TEST(CloakClothTest, LoadsEveryMeshLayout)
{
    const auto vertices = fixtures::ClothGridVertices(1, 1, 1.0f);
    const auto indices = fixtures::ClothGridIndices(1, 1);
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool loaded;
        std::int32_t version;
    } cases[] = {
        {"three weights", fixtures::WriteClothMeshFile(vertices, indices, 444), true, 444},
        {"one weight", fixtures::WriteClothMeshFile(vertices, indices, 333), true, 333},
        {"a skipped lead of 12", fixtures::WriteClothMeshFile(vertices, indices, 0, 12), true, 333},
        {"no weights", fixtures::WriteClothMeshFile(vertices, indices, 555), true, 555},
        {"truncated", {1, 2, 0x4D, 0x01}, false, 0},
        {"a triangle past its vertices", fixtures::WriteClothMeshFile(vertices, {0, 1, 4}, 444), false, 0},
        {"negative lead", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, false, 0},
    };
    for (const auto& c : cases)
    {
        CloakCloth cloth;
        cloth.loadMesh(c.bytes);
        EXPECT_EQ(cloth.meshLoaded(), c.loaded) << c.name;
        if (c.loaded)
        {
            EXPECT_EQ(cloth.meshVersion(), c.version) << c.name;
            ASSERT_EQ(cloth.vertices().size(), 4u) << c.name;
            EXPECT_EQ(cloth.vertices()[3].position, vertices[3].position) << c.name;
            EXPECT_EQ(cloth.vertices()[3].u, 1.0f) << c.name;
        }
    }
    // One weight w stands for (w, 1 - w, 0).
    auto weighted = vertices;
    weighted[0].weights = {0.25f, 0.0f, 0.0f};
    CloakCloth cloth;
    cloth.loadMesh(fixtures::WriteClothMeshFile(weighted, indices, 333));
    EXPECT_EQ(cloth.vertices()[0].weights, (std::array<float, 3>{0.25f, 0.75f, 0.0f}));

    // The cooked twin.
    cooked::CookedClothT stored;
    stored.value = 444;
    for (const auto& vertex : vertices)
    {
        const std::array<std::uint32_t, 4> head = {std::bit_cast<std::uint32_t>(vertex.position[0]),
                                                   std::bit_cast<std::uint32_t>(vertex.position[1]),
                                                   std::bit_cast<std::uint32_t>(vertex.position[2]), 0};
        const std::array<std::uint32_t, 4> tail = {0, 0, 0, std::bit_cast<std::uint32_t>(vertex.u)};
        const std::array<std::uint8_t, 4> bones = {0, 0, 0, 0};
        stored.vertices.push_back(cooked::ClothVertex(head, 0.0f, 0.0f, bones, tail, vertex.v));
    }
    stored.indices = indices;
    CloakCloth cookedCloth;
    cookedCloth.loadMesh(cooked_writer::WriteCookedCloth(stored));
    ASSERT_TRUE(cookedCloth.meshLoaded());
    EXPECT_EQ(cookedCloth.vertices()[3].position, vertices[3].position);
    EXPECT_EQ(cookedCloth.vertices()[3].u, 1.0f);
    stored.indices = {0, 1, 4};
    cookedCloth.loadMesh(cooked_writer::WriteCookedCloth(stored));
    EXPECT_FALSE(cookedCloth.meshLoaded());
    EXPECT_TRUE(cookedCloth.indices().empty());
}

TEST(CloakClothTest, BuildsTheGridWithItsMassesAndSprings)
{
    CloakProfile profile;
    profile.rows = 1;
    profile.cols = 1;
    const struct
    {
        const char* name;
        std::int32_t rows;
        std::int32_t cols;
        std::size_t vertices;
        bool built;
    } cases[] = {
        {"whole grid", 1, 1, 4, true},
        {"no rows", 0, 3, 4, false},
        {"fewer vertices than cells", 2, 1, 5, false},
        {"negative columns", 1, -1, 4, false},
        {"a grid too large for 32 bits", 65535, 65535, 4, false},
    };
    for (const auto& c : cases)
    {
        profile.rows = c.rows;
        profile.cols = c.cols;
        CloakCloth cloth;
        cloth.configure(profile, 0);
        auto vertices = fixtures::ClothGridVertices(4, 0, 1.0f);
        vertices.resize(c.vertices);
        cloth.loadMesh(fixtures::WriteClothMeshFile(vertices, {}, 444));
        EXPECT_EQ(cloth.buildGrid(), c.built) << c.name;
    }

    // A 2 x 2 grid carries five springs: across, down and diagonal from the top left, down from
    // the top right and across the bottom.
    profile.rows = 1;
    profile.cols = 1;
    const CloakCloth small = BuiltCloth(profile, 0, fixtures::ClothGridVertices(1, 1, 1.0f));
    ASSERT_EQ(small.springs().size(), 5u);
    EXPECT_FLOAT_EQ(small.springs()[2].restLength, std::sqrt(2.0f));
    EXPECT_EQ(small.springs()[0].stiffness, 100.0f);

    // Masses: weight / 3 of total / divisor; inner cells of the side columns weigh 6, of the top
    // and bottom rows 3.
    const CloakCloth soft = HangingCloth(0);
    const struct
    {
        std::int32_t row;
        std::int32_t col;
        float weight;
    } cells[] = {{0, 0, 1}, {kTestRows, kTestCols, 1}, {kTestRows, 0, 2}, {0, kTestCols, 2},
                 {0, 3, 3}, {kTestRows, 3, 3}, {3, 0, 6}, {3, kTestCols, 6}, {4, 4, 6}};
    for (const auto& c : cells)
    {
        EXPECT_FLOAT_EQ(soft.base(c.row, c.col).mass, 1.0f / 40.0f * c.weight / 3.0f) << c.row << "," << c.col;
    }
    const CloakCloth stiff = HangingCloth(1);
    EXPECT_FLOAT_EQ(stiff.base(4, 4).mass, 0.5f / (kTestRows * kTestCols * 2.0f) * 2.0f);
    EXPECT_EQ(stiff.springs()[0].stiffness, 500.0f);
}

// The forces as each spring adds its pull to both ends in turn, after gravity and the drag.
std::vector<ClothVec3> ForcesSpringBySpring(const CloakCloth& cloth)
{
    const auto at = [&](std::int32_t row, std::int32_t column) { return cloth.work(row, column); };
    const std::int32_t columns = cloth.cols() + 1;
    std::vector<ClothVec3> forces(cloth.baseParticles().size());
    for (std::int32_t r = 0; r <= cloth.rows(); ++r)
        for (std::int32_t c = 0; c < columns; ++c)
        {
            const ClothParticle& p = at(r, c);
            ClothVec3& force = forces[static_cast<std::size_t>(r * columns + c)];
            if (p.locked != 0)
                continue;
            force[1] += cloth.base(r, c).mass * -100.0f;
            const float speed = VectorLength(p.velocity);
            ClothVec3 unit = {-p.velocity[0], -p.velocity[1], -p.velocity[2]};
            if (speed > 0.0001f)
                for (float& v : unit)
                    v *= 1.0f / speed;
            for (std::size_t j = 0; j < 3; ++j)
                force[j] += (std::fabs(unit[j]) < 0.0001f ? 0.0f : unit[j]) * (speed * speed * 0.01f);
        }
    for (const ClothSpring& spring : cloth.springs())
    {
        const ClothParticle& a = at(spring.rowA, spring.columnA);
        const ClothParticle& b = at(spring.rowB, spring.columnB);
        const ClothVec3 d = {a.position[0] - b.position[0], a.position[1] - b.position[1],
                             a.position[2] - b.position[2]};
        const float length = VectorLength(d);
        if (length == 0.0f)
            continue;
        const ClothVec3 v = {a.velocity[0] - b.velocity[0], a.velocity[1] - b.velocity[1],
                             a.velocity[2] - b.velocity[2]};
        const float along = v[0] * d[0] + v[1] * d[1] + v[2] * d[2];
        const float f = -((along / length) * spring.damping + (length - spring.restLength) * spring.stiffness);
        for (std::size_t j = 0; j < 3; ++j)
        {
            const float pull = d[j] * (f / length);
            if (a.locked == 0)
                forces[static_cast<std::size_t>(spring.rowA * columns + spring.columnA)][j] += pull;
            if (b.locked == 0)
                forces[static_cast<std::size_t>(spring.rowB * columns + spring.columnB)][j] -= pull;
        }
    }
    return forces;
}

TEST(CloakClothTest, SpringForcesAreEveryPullAddedInTurn)
{
    // A stirred cloth of both kinds: pinned particles at either end of springs, one pair at one
    // point (its spring pulls nothing), uneven speeds; the forces equal to the bit.
    for (const std::int32_t kind : {0, 1})
    {
        CloakCloth cloth = HangingCloth(kind);
        const std::size_t cells = cloth.baseParticles().size();
        std::uint32_t seed = 12345;
        const auto next = [&seed]
        {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        };
        for (std::size_t i = 0; i < cells; ++i)
        {
            ClothParticle& p = cloth.workAt(i);
            p.locked = i < static_cast<std::size_t>(kTestCols + 1) || i % 11 == 5 ? 1 : 0;
            for (std::size_t j = 0; j < 3; ++j)
            {
                p.position[j] += next() * 0.03f;
                p.velocity[j] = next() * 4.0f;
            }
        }
        cloth.workAt(30).position = cloth.workAt(31).position;
        cloth.computeForces();
        const std::vector<ClothVec3> expected = ForcesSpringBySpring(cloth);
        for (std::size_t i = 0; i < cells; ++i)
        {
            const ClothVec3& force = cloth.work(static_cast<std::int32_t>(i) / (kTestCols + 1),
                                                static_cast<std::int32_t>(i) % (kTestCols + 1))
                                         .force;
            for (std::size_t j = 0; j < 3; ++j)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(force[j]), std::bit_cast<std::uint32_t>(expected[i][j]))
                    << "kind " << kind << " particle " << i << " axis " << j;
        }
    }
}

TEST(CloakClothTest, StepsInSubStepsAndLeavesFarClothsRigid)
{
    // A frame longer than the limit's 50 ms steps as a 50 ms one, unless the limit is lifted.
    struct Case
    {
        float frameTime;
        std::uint32_t limit;
        std::uint32_t subSteps;
    };
    for (const Case& c : {Case{0.0f, kClothSubStepLimit, 1u}, Case{0.012f, kClothSubStepLimit, 3u},
                          Case{0.005f, kClothSubStepLimit, 1u}, Case{-1.0f, kClothSubStepLimit, 1u},
                          Case{0.05f, kClothSubStepLimit, 10u}, Case{0.1975f, kClothSubStepLimit, 10u},
                          Case{0.1975f, 0u, 40u}, Case{0.012f, 2u, 2u}})
    {
        CloakCloth cloth = HangingCloth(0);
        const CloakProfile profile = HangingProfile(0);
        ClothStepSettings settings = NearSettings(c.frameTime);
        settings.subStepLimit = c.limit;
        EXPECT_TRUE(cloth.update(profile, ClothBones({0, 0, 5}), kIdentityMatrix4, settings));
        EXPECT_EQ(cloth.subStepsRun(), c.subSteps) << c.frameTime << " " << c.limit;
    }

    CloakCloth cloth = HangingCloth(0);
    const CloakProfile profile = HangingProfile(0);
    // Fewer than six bones: nothing moves.
    std::vector<Matrix4> five = ClothBones({0, 0, 5});
    five.resize(5);
    EXPECT_TRUE(cloth.update(profile, five, kIdentityMatrix4, NearSettings(0.1f)));
    EXPECT_EQ(cloth.subStepsRun(), 0u);
    // Far away: posed rigidly in model space, the top row carrying its columns.
    ClothStepSettings far = NearSettings(0.1f);
    far.cameraDistance = 41.0f;
    std::vector<Matrix4> lifted = ClothBones({0, 0, 5});
    lifted[1] = TranslationOf(0.0f, 2.0f, 0.0f);
    EXPECT_FALSE(cloth.update(profile, lifted, TranslationOf(100, 0, 0), far));
    std::vector<CloakVertex> out;
    std::array<ClothVec3, 9> emblem{};
    cloth.writeRigidVertices(out, &emblem);
    ASSERT_EQ(out.size(), static_cast<std::size_t>((kTestRows + 1) * (kTestCols + 1)));
    EXPECT_NEAR(out.back().y, 1.5f - kTestRows * kTestSpacing + 2.0f, 1e-5f);
    EXPECT_NEAR(emblem[8][1], 1.5f - 4 * kTestSpacing + 2.0f, 1e-5f); // the centre cell (row 4)
    EXPECT_NEAR(emblem[0][1], 1.5f - 2 * kTestSpacing + 2.0f, 1e-5f); // row 4 - 2
    // Between 20 and 40 the body is left out.
    ClothStepSettings middle = NearSettings(0.01f);
    middle.cameraDistance = 25.0f;
    EXPECT_TRUE(cloth.update(profile, lifted, kIdentityMatrix4, middle));
    EXPECT_EQ(cloth.mode(), 1);
}

// The cloth hangs, comes to rest, and stays out of the chest sphere that stands in its way.
TEST(CloakClothTest, AHangingClothSettlesOutsideTheBody)
{
    for (const std::int32_t kind : {0, 1})
    {
        // Body kind 9: sphere 2 sits on bone 4, radius 0.18, pushed into the cloak's plane.
        const ClothVec3 chest = {0.0f, 1.15f, 0.12f};
        CloakCloth cloth = HangingCloth(kind, 9);
        const CloakProfile profile = HangingProfile(kind);
        const std::vector<Matrix4> bones = ClothBones(chest);
        ClothStepSettings settings = NearSettings(0.1f);
        settings.floorHeight = 0.0f;
        settings.subStepLimit = 0; // every 0.1 s frame steps in full
        std::vector<CloakVertex> before;
        std::vector<CloakVertex> after;
        for (int frame = 0; frame < 1500; ++frame)
        {
            ASSERT_TRUE(cloth.update(profile, bones, kIdentityMatrix4, settings));
        }
        cloth.writeSimulatedVertices(before);
        for (int frame = 0; frame < 10; ++frame)
            cloth.update(profile, bones, kIdentityMatrix4, settings);
        cloth.writeSimulatedVertices(after);
        float moved = 0.0f;
        float deepest = 0.0f;
        float lowest = 10.0f;
        for (std::size_t i = 0; i < after.size(); ++i)
        {
            moved = std::max(moved, std::hypot(after[i].x - before[i].x, after[i].y - before[i].y, after[i].z - before[i].z));
            deepest = std::max(deepest, 0.18f - std::hypot(after[i].x - chest[0], after[i].y - chest[1], after[i].z - chest[2]));
            lowest = std::min(lowest, after[i].y);
        }
        EXPECT_LT(moved, 0.01f) << "kind " << kind;
        EXPECT_LT(deepest, 0.02f) << "kind " << kind;
        EXPECT_LT(lowest, 1.0f) << "kind " << kind; // it hangs down, not up
        // The pinned top row stays where its bone holds it.
        EXPECT_NEAR(after[0].y, 1.5f, 1e-5f);
        EXPECT_TRUE(std::isfinite(after.back().y));
    }
}

// The wind and the push out of the body follow the character's back, wherever it stands: the
// same cloth stepped at two places of the world hangs the same way, and a turned character's
// cloth is blown the other way.
TEST(CloakClothTest, WindAndPushOutFollowTheBackNotThePlace)
{
    const CloakProfile profile = HangingProfile(0);
    const std::vector<Matrix4> bones = ClothBones({0.0f, 1.15f, 0.12f});
    ClothStepSettings settings = NearSettings(0.05f);
    settings.windStrength = 20.0f;
    const Matrix4 far = TranslationOf(40.0f, 0.0f, -30.0f);
    Matrix4 turned = kIdentityMatrix4; // half a turn about y
    turned[0][0] = -1.0f;
    turned[2][2] = -1.0f;

    CloakCloth here = HangingCloth(0, 9);
    CloakCloth there = HangingCloth(0, 9);
    CloakCloth facingBack = HangingCloth(0, 9);
    for (int frame = 0; frame < 200; ++frame)
    {
        here.update(profile, bones, kIdentityMatrix4, settings);
        there.update(profile, bones, far, settings);
        facingBack.update(profile, bones, turned, settings);
    }
    EXPECT_NEAR(here.lastContext().windDirection[2], 1.0f, 1e-6f);
    EXPECT_NEAR(facingBack.lastContext().windDirection[2], -1.0f, 1e-6f);
    EXPECT_EQ(here.lastContext().pushOutDirection, here.lastContext().windDirection);

    std::vector<CloakVertex> a;
    std::vector<CloakVertex> b;
    std::vector<CloakVertex> c;
    here.writeSimulatedVertices(a);
    there.writeSimulatedVertices(b);
    facingBack.writeSimulatedVertices(c);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_NEAR(b[i].x - 40.0f, a[i].x, 2e-3f) << i;
        EXPECT_NEAR(b[i].y, a[i].y, 2e-3f) << i;
        EXPECT_NEAR(b[i].z + 30.0f, a[i].z, 2e-3f) << i;
    }
    // The bottom edge is blown back (+z), the turned character's the other way.
    EXPECT_GT(a.back().z, 0.05f);
    EXPECT_LT(c.back().z, -0.05f);
}

TEST(CloakClothTest, CollisionRulesAndResets)
{
    CloakCloth cloth = HangingCloth(0, 12); // body kind 12: spheres on bones 1, 3, 4, 5
    const CloakProfile profile = HangingProfile(0);
    std::vector<Matrix4> bones = ClothBones({0, 0, 5});
    cloth.update(profile, bones, kIdentityMatrix4, NearSettings(0.0f));

    // Set bones so sphere 3 (bone 5, radius 0.15) and sphere 2 (bone 4) hold particle (8, 0).
    const ClothParticle& corner = cloth.work(kTestRows, 0);
    const ClothVec3 at = corner.position;
    bones[5] = TranslationOf(at[0], at[1], at[2] + 0.05f);
    bones[4] = TranslationOf(at[0], at[1], at[2] + 0.05f);
    bones[3] = TranslationOf(at[0] + 0.155f, at[1], at[2]); // sphere 1 (radius 0.15) just touches it
    cloth.update(profile, bones, kIdentityMatrix4, NearSettings(0.0f));
    // Detection on the settled state of this frame: the penetration of sphere 3 ends the tests
    // of that particle, so sphere 2 adds no record for it.
    EXPECT_EQ(cloth.detectCollisions(), -1);
    std::size_t penetrations = 0;
    for (const ClothContact& contact : cloth.contacts())
    {
        if (contact.radius == -1.0f)
            break;
        ++penetrations;
        EXPECT_EQ(contact.radius, 0.15f);
    }
    EXPECT_GE(penetrations, 1u);

    // A particle exactly at a sphere centre touches nothing; one below the floor is lifted.
    CloakCloth centred = HangingCloth(0, 12);
    std::vector<Matrix4> far = ClothBones({40, 40, 40});
    centred.update(profile, far, kIdentityMatrix4, NearSettings(0.0f));
    ClothParticle& probe = centred.workAt(static_cast<std::size_t>(kTestRows * (kTestCols + 1)));
    probe.position = {40.0f, 40.0f, 40.0f};
    EXPECT_EQ(centred.detectCollisions(), 0);
    probe.position = {0.0f, -3.0f, 0.0f};
    ClothStepContext below;
    below.floorHeight = -1.0f;
    centred.step(0.0f, 1, below); // mode 1: no floor, no spheres
    centred.step(0.0f, 0, below);
    EXPECT_GT(centred.work(kTestRows, 0).position[1], -1.0f);

    // A torn top pair resets the whole cloth to rest plus the frame's translation.
    CloakCloth torn = HangingCloth(0);
    ClothStepSettings settings = NearSettings(0.0f);
    std::vector<Matrix4> tearing = ClothBones({40, 40, 40});
    tearing[1] = TranslationOf(0.0f, 30.0f, 0.0f);
    EXPECT_TRUE(torn.update(profile, tearing, TranslationOf(1.0f, 0.0f, 0.0f), settings));
    EXPECT_NEAR(torn.base(kTestRows, 0).position[0], torn.base(kTestRows, 0).restPosition[0] + 1.0f, 1e-5f);
    EXPECT_NEAR(torn.base(kTestRows, 0).position[1], torn.base(kTestRows, 0).restPosition[1], 1e-5f);
}

// Faults the solver must not have: a spring of length 0 (two vertices at one point) spreads no
// NaN, and an emblem box that reaches past the grid's side gives zero points, not points of the
// next row.
TEST(CloakClothTest, ZeroLengthSpringsAndEmblemsOutsideTheGrid)
{
    CloakProfile profile = HangingProfile(1);
    auto vertices = fixtures::ClothGridVertices(kTestRows, kTestCols, kTestSpacing, 1.5f);
    vertices[static_cast<std::size_t>(2 * (kTestCols + 1) + 1)].position =
        vertices[static_cast<std::size_t>(2 * (kTestCols + 1) + 2)].position;
    profile.emblemColumn = kTestCols;
    profile.emblemHalfWidth = 1;
    CloakCloth cloth = BuiltCloth(profile, 16, vertices);
    const std::vector<Matrix4> bones = ClothBones({40, 40, 40});
    for (int frame = 0; frame < 20; ++frame)
        cloth.update(profile, bones, kIdentityMatrix4, NearSettings(0.02f));
    for (const ClothParticle& particle : cloth.baseParticles())
    {
        ASSERT_TRUE(std::isfinite(particle.position[0]) && std::isfinite(particle.position[1]));
    }
    // Points 1, 3 and 5 lie one column right of the last column.
    for (const std::size_t k : {1u, 3u, 5u})
    {
        EXPECT_EQ(cloth.emblemPoint(k), (ClothVec3{0, 0, 0})) << k;
    }
    EXPECT_NE(cloth.emblemPoint(8), (ClothVec3{0, 0, 0}));
    std::array<ClothVec3, 9> points{};
    cloth.writeRigidVertices(*std::make_unique<std::vector<CloakVertex>>(), &points);
    EXPECT_EQ(points[1], (ClothVec3{0, 0, 0}));
}

TEST(CloakClothTest, VectorHelpers)
{
    EXPECT_EQ(Normalize3({3.0f, 0.0f, 4.0f}), (ClothVec3{0.6f, 0.0f, 0.8f}));
    EXPECT_EQ(Normalize3({0.00005f, 0.0f, 0.0f}), (ClothVec3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(Normalize3({1.0f, 0.00001f, 0.0f}), (ClothVec3{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(ClothBodySphereOf(11, 0).bone, 2);
    EXPECT_EQ(ClothBodySphereOf(13, 3).radius, 0.15f);
    EXPECT_EQ(ClothBodySphereOf(16, 0).radius, 0.0f);
}

} // namespace
} // namespace native
