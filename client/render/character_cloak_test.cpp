/*
 * Checks the cloak ring on its own and then whole cloak draws against a recording command list and
 * a ring backed by ordinary memory. The fixture builds a small cloak by hand, and the tests read
 * back the recorded calls, the bytes written to the ring and the cloth's sub-step count. Between
 * them they cover slot wrap-around, the layout of one frame's data, the restart after cloaks were
 * switched off, culling before the step, and the order of the emblem points.
 */
#include "client/render/character_cloak.h"

#include "client/render/entity_models.h"
#include "client/render/pass_test_fakes.h"
#include "tools/fixtures/cloak_cloth_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace native
{
namespace
{

using test::FakeBuffer;

// Rows and columns count cells, not particles: 4 rows of 3 cells have 5 times 4, that is 20
// particles.
constexpr std::int32_t kCloakTestRows = 4;
constexpr std::int32_t kCloakTestCols = 3;

// A 4 x 5 particle cloak hanging from y = 1.5, its top row pinned to bone 1.
CloakProfile CloakTestProfile()
{
    CloakProfile profile;
    profile.rows = kCloakTestRows;
    profile.cols = kCloakTestCols;
    profile.emblemColumn = 1;
    profile.emblemRow = 2;
    profile.emblemHalfWidth = 1;
    profile.emblemHalfHeight = 1;
    const auto vertices = fixtures::ClothGridVertices(kCloakTestRows, kCloakTestCols, 0.1f, 1.5f);
    // Inclusive, because 3 columns of cells have 4 particles along the top: anchors 0 to 3 hold
    // particles 0 to 3.
    for (std::int32_t c = 0; c <= kCloakTestCols; ++c)
    {
        CloakAnchor& anchor = profile.anchors[static_cast<std::size_t>(c)];
        anchor.active = 1;
        anchor.particle = c;
        anchor.bone = 1;
        // The offset is the particle's own start position, so under the fixture's identity bones
        // the anchor holds it exactly where the mesh put it.
        anchor.offset = vertices[static_cast<std::size_t>(c)].position;
    }
    return profile;
}

struct CloakDrawFixture : test::MainHeapFixture
{
    RendererFog fog;
    CharacterDrawRenderer renderer;
    UploadedEntityModel model;
    std::shared_ptr<CloakVertexRing> ring = std::make_shared<CloakVertexRing>();
    FakeBuffer* ringBuffer = nullptr;
    std::vector<Matrix4> bones = std::vector<Matrix4>(6, kIdentityMatrix4);

    explicit CloakDrawFixture(bool emblems = true)
    {
        renderer.descriptors = &descriptors;
        renderer.pipelines = &pipelines;
        renderer.fog = &fog;
        renderer.cloakOption = true;
        auto buffer = std::make_unique<FakeBuffer>(kCloakRingSlotBytes * kCloakRingSlots, 0x40000000);
        // The ring takes ownership two lines on; this plain pointer lets tests read the bytes
        // afterwards. Moving the owner does not move the buffer, so the mapped address stays good
        // as well.
        ringBuffer = buffer.get();
        ring->mapped = buffer->bytes.data();
        ring->buffer = std::move(buffer);

        auto cloak = std::make_shared<CloakState>();
        cloak->profile = CloakTestProfile();
        cloak->bodyKind = 16;
        cloak->meshBytes = fixtures::WriteClothMeshFile(
            fixtures::ClothGridVertices(kCloakTestRows, kCloakTestCols, 0.1f, 1.5f),
            fixtures::ClothGridIndices(kCloakTestRows, kCloakTestCols), 444);
        // The cloak is set up without a device, so the index count and vertex array that creation
        // would fill are set by hand after the cloth is built.
        EXPECT_TRUE(ResetCloakCloth(*cloak));
        cloak->indexCount = static_cast<std::uint32_t>(cloak->cloth.indices().size());
        cloak->vertices.resize(cloak->cloth.vertices().size());
        cloak->textureSlot = 7;
        cloak->hasEmblem = emblems;
        // The middle emblem is absent, so slot 21 must never show up among the bound tables, while
        // 7, 20 and 22 must.
        cloak->emblems = {CloakEmblem{20, true, 0xFF112233u}, CloakEmblem{21, false, 0}, CloakEmblem{22, true, 0}};
        cloak->ring = ring;
        model.cloak = std::move(cloak);
        model.model.world = kIdentityMatrix4;
        // Standing at x = 10 puts the character outside the identity view and gives the restored
        // transform a value that is easy to recognise.
        model.model.world[3] = {10, 0, 0, 1};
    }

    void draw(std::uint32_t slot, const std::optional<CloakEnvironment>& environment = std::nullopt)
    {
        DrawCharacterCloak(renderer, list, model, bones, slot, heap, kIdentityMatrix4, environment);
    }
    std::uint64_t vertexBytes() const { return model.cloak->vertices.size() * sizeof(CloakVertex); }
};

TEST(CharacterCloak, TheRingFillsEachFrameSlotInDrawingOrderAndRestartsItOnTheNextFrame)
{
    struct Case
    {
        const char* name;
        std::uint64_t cursor; // where the slot's cursor stands before the cloak
        std::uint64_t bytes;
        bool fits;
    };
    // 43,690 particles are 1,048,560 bytes, 43,691 are 1,048,584.
    const Case cases[] = {
        {"the largest cloak at the start", 0, 1048560, true},
        {"the largest cloak after one small one", 16, 1048560, true},
        {"the largest cloak after two small ones", 32, 1048560, false},
        {"a cloak larger than a slot", 0, 1048584, false},
        {"an exact fit", 1048576 - 240, 240, true},
    };
    for (const Case& c : cases)
    {
        CloakVertexRing ring;
        // Reserving the start amount is what moves the cursor there. The amounts in the table are
        // multiples of 16, so rounding does not change them.
        ASSERT_TRUE(ring.reserve(1, c.cursor).has_value()) << c.name;
        const std::optional<std::uint64_t> at = ring.reserve(1, c.bytes);
        EXPECT_EQ(c.fits, at.has_value()) << c.name;
        if (at)
        {
            // Slot 1 starts one slot size into the buffer, and the cursor counts from there.
            EXPECT_EQ(kCloakRingSlotBytes + c.cursor, *at) << c.name;
        }
    }

    CloakVertexRing ring;
    EXPECT_EQ(0u, *ring.reserve(0, 24));
    EXPECT_EQ(32u, *ring.reserve(0, 24)); // rounded up to 16
    // A full slot's worth cannot follow the 64 bytes already taken, and the refusal must leave the
    // cursor at 64 for the next line.
    EXPECT_FALSE(ring.reserve(0, kCloakRingSlotBytes).has_value());
    EXPECT_EQ(64u, *ring.reserve(0, 8)) << "a skipped cloak leaves room for a smaller one";
    EXPECT_EQ(2 * kCloakRingSlotBytes, *ring.reserve(2, 24)) << "the next frame starts its slot at 0";
    EXPECT_EQ(0u, *ring.reserve(0, 24)) << "and so does the slot coming round again";
    EXPECT_FALSE(ring.reserve(3, 24).has_value());
}

TEST(CharacterCloak, ADrawStreamsTheClothAndEachPresentEmblemThroughTheRing)
{
    CloakDrawFixture f;
    f.draw(1);
    const std::uint64_t bytes = f.vertexBytes();
    const std::uint64_t rounded = (bytes + 15) / 16 * 16;

    EXPECT_EQ((std::vector<std::string>{"pipeline cloak"}), f.list.only("pipeline"));
    // The cloth with its texture, then the two present emblems with theirs.
    EXPECT_EQ((std::vector<std::string>{"table 1 main+7", "table 1 main+20", "table 1 main+22"}),
              f.list.only("table 1"));
    EXPECT_EQ((std::vector<std::string>{"drawIndexedInstanced " + std::to_string(f.model.cloak->indexCount) + " 0 0",
                                        "drawIndexedInstanced 24 0 0", "drawIndexedInstanced 24 0 0"}),
              f.list.only("drawIndexedInstanced"));
    // Cloth, the patch indices, two patches of 224 bytes each.
    EXPECT_EQ(rounded + 48 + 2 * 224, f.ring->cursor);

    // Without a scene the cloth hangs in its rest pose in model space.
    CloakVertex first;
    // The first vertex belongs to the top row, which the test mesh places at y = 1.5.
    std::memcpy(&first, f.ringBuffer->bytes.data() + kCloakRingSlotBytes, sizeof first);
    EXPECT_FLOAT_EQ(1.5f, first.y);
    std::uint16_t indices[24];
    std::memcpy(indices, f.ringBuffer->bytes.data() + kCloakRingSlotBytes + rounded, sizeof indices);
    EXPECT_EQ(0, indices[0]);
    EXPECT_EQ(4, indices[1]);
    EXPECT_EQ(8, indices[23]);
    CloakVertex patch;
    // The first patch follows the cloth and the 48 bytes of indices; it belongs to the first
    // emblem, whose colour is 0xFF112233.
    std::memcpy(&patch, f.ringBuffer->bytes.data() + kCloakRingSlotBytes + rounded + 48, sizeof patch);
    EXPECT_EQ(0xFF332211u, patch.colour) << "0xAARRGGBB becomes the bytes R, G, B, A";

    // The caller's transform is the model's again.
    float translation = 0;
    // Constant 12 is the first of the matrix's fourth row. With an identity view-projection it is
    // the world x of 10.
    std::memcpy(&translation, &f.list.camera[12], sizeof translation);
    EXPECT_FLOAT_EQ(10.0f, translation);
    EXPECT_EQ(1u, f.ring->cloaksDrawn);
}

TEST(CharacterCloak, SwitchedOffTheCloakIsNotDrawnAndItsClothRestartsWhenItComesBack)
{
    CloakDrawFixture f(false);
    // Culling is skipped because the character would otherwise fall outside the identity view and
    // its cloth would never step.
    CloakEnvironment scene{0.05f, {10, 1, 5}, false, true};
    for (int frame = 0; frame < 4; ++frame)
        f.draw(static_cast<std::uint32_t>(frame % 3), scene);
    const std::uint64_t steps = f.model.cloak->cloth.subStepsRun();
    EXPECT_GT(steps, 0u);

    f.renderer.cloakOption = false;
    f.list.calls.clear();
    f.draw(1, scene);
    EXPECT_EQ(0u, f.list.count("drawIndexedInstanced"));
    EXPECT_TRUE(f.model.cloak->resetPending);

    f.renderer.cloakOption = true;
    f.draw(2, scene);
    EXPECT_FALSE(f.model.cloak->resetPending);
    // The count starts again at what a single 0.05 second frame runs; a cloth that had merely
    // resumed would add to the steps counted above.
    EXPECT_EQ(10u, f.model.cloak->cloth.subStepsRun()) << "a rebuilt cloth has run one frame's steps";
    EXPECT_EQ(1u, f.list.count("drawIndexedInstanced"));

    // A cloak whose cloth cannot be rebuilt is never drawn again.
    f.model.cloak->meshBytes = {1, 2, 3};
    f.model.cloak->resetPending = true;
    f.list.calls.clear();
    f.draw(0, scene);
    f.draw(1, scene);
    EXPECT_EQ(0u, f.model.cloak->indexCount);
    EXPECT_EQ(0u, f.list.count("drawIndexedInstanced"));
}

TEST(CharacterCloak, AnotherCharactersCloakOutsideTheViewIsNeitherSteppedNorDrawn)
{
    CloakDrawFixture f(false);
    // The identity view-projection sees -1..1 in x and y: the character stands at x = 10.
    f.draw(0, CloakEnvironment{0.05f, {10, 1, 5}, false, false});
    EXPECT_EQ(0u, f.list.count("drawIndexedInstanced"));
    // No sub-steps shows that culling comes before the simulation and not just before the drawing.
    EXPECT_EQ(0u, f.model.cloak->cloth.subStepsRun());
    // The same scene with only the culling switched off draws, so it was the view test that
    // stopped the first call.
    f.draw(0, CloakEnvironment{0.05f, {10, 1, 5}, false, true});
    EXPECT_EQ(1u, f.list.count("drawIndexedInstanced"));
}

TEST(CharacterCloak, EmblemVerticesSpanTheirPatchRowByRow)
{
    std::array<ClothVec3, 9> points{};
    // Each point carries its own number as x, so the x of a grid vertex tells which point it was
    // made from.
    for (std::size_t k = 0; k < 9; ++k)
        points[k] = {static_cast<float>(k), 0, 0};
    const std::array<CloakVertex, 9> patch = BuildEmblemVertices(points, 0x01020304u);
    EXPECT_FLOAT_EQ(0.0f, patch[0].u);
    EXPECT_FLOAT_EQ(0.0f, patch[0].v);
    EXPECT_FLOAT_EQ(0.5f, patch[4].u);
    EXPECT_FLOAT_EQ(0.5f, patch[4].v);
    EXPECT_FLOAT_EQ(1.0f, patch[5].u);
    EXPECT_FLOAT_EQ(0.5f, patch[5].v);
    EXPECT_FLOAT_EQ(1.0f, patch[8].v);
    // Point k is the cloth's k-th emblem point: corners, edge midpoints, centre. Each grid
    // vertex takes the point at its place.
    const std::array<float, 9> pointAt = {0, 6, 1, 4, 8, 5, 2, 7, 3};
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(pointAt[i], patch[i].x) << "grid vertex " << i;
    EXPECT_EQ(0x01020304u, patch[3].colour);
}

} // namespace
} // namespace native
