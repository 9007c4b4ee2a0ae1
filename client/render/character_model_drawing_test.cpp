#include "client/render/character_model_drawing.h"

#include "client/render/pass_test_fakes.h"
#include "client/render/thrown_text_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace native
{
namespace
{

using test::FakeBuffer;
using test::FakeHeap;
using test::NamingCommandList;

Matrix4 CharacterModelDrawingTranslation(float x)
{
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, 0, 0, 1}}};
}

const Matrix4 kIdentity = CharacterModelDrawingTranslation(0);

// Buffers at addresses 0x1000 x (mesh + 1) + slot.
CharacterMesh MakeMesh(int index, std::uint8_t pass = 0)
{
    CharacterMesh mesh;
    mesh.indexCount = 30 + index;
    mesh.texture = 10 + index;
    mesh.materialIndex = index;
    mesh.pass = pass;
    mesh.bones.bindMatrices = {kIdentity, kIdentity};
    for (std::uint32_t slot = 0; slot < kPaletteFrameSlots; ++slot)
        mesh.paletteBuffers[slot] =
            std::make_unique<FakeBuffer>(2 * sizeof(Matrix4), 0x1000 * (index + 1) + slot);
    return mesh;
}

CharacterModel MakeModel(int meshes)
{
    CharacterModel model;
    for (int i = 0; i < meshes; ++i)
        model.meshes.push_back(MakeMesh(i));
    model.visibleWithHelmet.assign(meshes, true);
    model.visibleWithoutHelmet.assign(meshes, true);
    model.material = 0.25f;
    return model;
}

FakeBuffer& PaletteOf(CharacterMesh& mesh, std::uint32_t slot)
{
    return static_cast<FakeBuffer&>(*mesh.paletteBuffers[slot]);
}

float FirstTranslation(FakeBuffer& buffer)
{
    Matrix4 entry;
    std::memcpy(&entry, buffer.bytes.data(), sizeof entry);
    return entry[3][0];
}

struct CharacterModelDrawingFixture : test::MainHeapFixture
{
    RendererFog fog;
    FakeHeap otherHeap{0x200000};
    std::vector<SkinnedShadowCaster> casters;
    std::vector<std::string> arrows;
    CharacterDrawRenderer renderer;

    CharacterModelDrawingFixture()
    {
        renderer.descriptors = &descriptors;
        renderer.pipelines = &pipelines;
        renderer.fog = &fog;
        renderer.shadowCasters = &casters;
        renderer.drawNockedArrow =
            [this](platform::gpu::CommandList&, const CharacterMesh& bow, float time, std::uint32_t slot)
        {
            arrows.push_back(std::to_string(bow.indexCount) + "@" + std::to_string(time) + "/" +
                             std::to_string(slot));
        };
        list.heapNames = {{0x100000, "main"}, {0x200000, "other"}};
    }

    void draw(CharacterModel& model, std::uint32_t slot, std::int32_t pass = 0, float opacity = 1.0f,
              bool reflection = false, NockedArrow arrow = {}, const Pose& pose = {kIdentity, kIdentity})
    {
        DrawCharacterModel(renderer, list, model, pose, slot, pass, heap, opacity, reflection, arrow);
    }
};

TEST(CharacterModelDrawing, PaletteSlotsAreWrittenOnlyWhileTheirFrameIsRecorded)
{
    CharacterModelDrawingFixture f;
    CharacterModel model = MakeModel(1);
    CharacterMesh& mesh = model.meshes[0];

    f.draw(model, 0, 0, 1.0f, false, {}, {CharacterModelDrawingTranslation(5), CharacterModelDrawingTranslation(6)});
    f.draw(model, 1, 0, 1.0f, false, {}, {CharacterModelDrawingTranslation(7), CharacterModelDrawingTranslation(8)});

    // Slot 0 still holds the first frame's pose while frame 1 is recorded into slot 1.
    EXPECT_EQ(1, PaletteOf(mesh, 0).maps);
    EXPECT_EQ(1, PaletteOf(mesh, 1).maps);
    EXPECT_EQ(0, PaletteOf(mesh, 2).maps);
    EXPECT_EQ(5.0f, FirstTranslation(PaletteOf(mesh, 0)));
    EXPECT_EQ(7.0f, FirstTranslation(PaletteOf(mesh, 1)));
    EXPECT_FALSE(PaletteOf(mesh, 0).open);
    // Each draw reads the palette of its own slot.
    EXPECT_EQ((std::vector<std::string>{"view 4 4096", "view 4 4097"}), f.list.only("view 4"));

    // Only a slot recorded again is rewritten.
    f.draw(model, 0, 0, 1.0f, false, {}, {CharacterModelDrawingTranslation(9), CharacterModelDrawingTranslation(9)});
    EXPECT_EQ(2, PaletteOf(mesh, 0).maps);
    EXPECT_EQ(9.0f, FirstTranslation(PaletteOf(mesh, 0)));
    EXPECT_EQ(7.0f, FirstTranslation(PaletteOf(mesh, 1)));
}

TEST(CharacterModelDrawing, AFrameSlotOutsideTheRingIsRefusedBeforeAnyPaletteIsMapped)
{
    CharacterModelDrawingFixture f;
    CharacterModel model = MakeModel(2);
    EXPECT_THROW(f.draw(model, 3), std::out_of_range);
    for (auto& mesh : model.meshes)
        for (std::uint32_t slot = 0; slot < kPaletteFrameSlots; ++slot)
            EXPECT_EQ(0, PaletteOf(mesh, slot).maps);
    EXPECT_EQ(0u, f.list.count("drawIndexedInstanced"));
}

TEST(CharacterModelDrawing, PaletteFailuresCarryTheirStepAndLeaveTheBufferUnmapped)
{
    CharacterModelDrawingFixture f;
    CharacterModel model = MakeModel(1);
    PaletteOf(model.meshes[0], 0).mapResult = static_cast<platform::gpu::HRESULT>(0x80004005);
    EXPECT_EQ("Map fenced character palette failed; HRESULT=-2147467259",
              test::ThrownText([&] { f.draw(model, 0); }));

    // A pose shorter than the mesh's bones fails inside the mapping and still unmaps.
    CharacterModel second = MakeModel(1);
    EXPECT_THROW(f.draw(second, 0, 0, 1.0f, false, {}, {kIdentity}), std::out_of_range);
    EXPECT_FALSE(PaletteOf(second.meshes[0], 0).open);

    // A palette larger than its buffer is refused instead of written past the buffer's end.
    CharacterModel third = MakeModel(1);
    third.meshes[0].bones.bindMatrices.push_back(kIdentity);
    EXPECT_THROW(f.draw(third, 0, 0, 1.0f, false, {}, {kIdentity, kIdentity, kIdentity}), std::out_of_range);
    EXPECT_FALSE(PaletteOf(third.meshes[0], 0).open);
}

// The palettes of a batch's copies as the flush writes them, after the header and transforms.
std::vector<Matrix4> FlushedPalettes(const SkinnedInstanceBatches::Batch& batch)
{
    const std::size_t copies = batch.transforms.size();
    std::vector<Matrix4> room(1 + copies * (1 + batch.paletteBones));
    WriteBatchInstanceData(room, batch);
    return {room.begin() + 1 + static_cast<std::ptrdiff_t>(copies), room.end()};
}

// Built at collection or (with poses that last until the flush) at the flush, the copies'
// palettes are the same; a failed pose leaves the batches as they were either way.
TEST(CharacterModelDrawing, CollectedCopiesBuildTheirPalettesInTheirBatchAndAFailedPoseLeavesTheBatches)
{
    for (const bool shared : {false, true})
    {
        CharacterModelDrawingFixture f;
        SkinnedInstanceBatches batches;
        batches.sharedPoses = shared;
        f.renderer.instanceBatches = &batches;
        CharacterModel first = MakeModel(1);
        CharacterModel second = MakeModel(1); // the same mesh: its copy joins the first one's batch
        const Pose firstPose{CharacterModelDrawingTranslation(3), CharacterModelDrawingTranslation(4)};
        const Pose secondPose{CharacterModelDrawingTranslation(5), CharacterModelDrawingTranslation(6)};
        f.draw(first, 0, 0, 1.0f, false, {}, firstPose);
        f.draw(second, 0, 0, 1.0f, false, {}, secondPose);
        ASSERT_EQ(1u, batches.live) << shared;
        const SkinnedInstanceBatches::Batch& batch = batches.batches[0];
        ASSERT_EQ(2u, batch.paletteBones);
        ASSERT_EQ(2u, batch.transforms.size());
        EXPECT_EQ(shared ? 0u : 4u, batch.palettes.size()) << shared;
        const std::vector<Matrix4> palettes = FlushedPalettes(batch);
        ASSERT_EQ(4u, palettes.size());
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(3.0f + static_cast<float>(i), palettes[i][3][0]) << shared << " " << i;
        EXPECT_EQ(0, PaletteOf(first.meshes[0], 0).maps); // collected copies map no buffer of their own

        // A pose without the mesh's second bone fails in a batch of its own and in the shared one;
        // neither keeps a copy, a palette or a new batch.
        CharacterModel other = MakeModel(1);
        other.meshes[0].indexCount = 99;
        EXPECT_THROW(f.draw(other, 0, 0, 1.0f, false, {}, {kIdentity}), std::out_of_range);
        CharacterModel third = MakeModel(1);
        EXPECT_THROW(f.draw(third, 0, 0, 1.0f, false, {}, {kIdentity}), std::out_of_range);
        EXPECT_EQ(1u, batches.live);
        EXPECT_EQ(2u, batches.batches[0].transforms.size());
        EXPECT_EQ(4u, FlushedPalettes(batches.batches[0]).size());
        EXPECT_EQ(palettes, FlushedPalettes(batches.batches[0])) << shared;
    }
}

// With poses that stay put until the flush, a copy posed as an earlier one of its batch (the same
// pose, bind matrices and placement) takes that copy's palette; any other copy builds its own.
TEST(CharacterModelDrawing, CopiesPosedAlikeShareTheirPaletteAndOthersBuildTheirOwn)
{
    const Pose first{CharacterModelDrawingTranslation(3), CharacterModelDrawingTranslation(4)};
    const Pose second{CharacterModelDrawingTranslation(5), CharacterModelDrawingTranslation(6)};
    const Pose firstAgain = first; // the same values in another pose
    struct Case
    {
        const char* name;
        const Pose* pose;
        float bind; // the second model's bind translation (the first's is 0)
        bool sheathed;
        bool shared;
    };
    const Case cases[] = {
        {"alike", &first, 0, false, true},
        {"another pose", &second, 0, false, true},
        {"the same values", &firstAgain, 0, false, true},
        {"other bind matrices", &first, 1, false, true},
        {"sheathed", &first, 0, true, true},
        {"alike without shared poses", &first, 0, false, false},
    };
    for (const Case& c : cases)
    {
        CharacterModelDrawingFixture f;
        SkinnedInstanceBatches batches;
        batches.sharedPoses = c.shared;
        f.renderer.instanceBatches = &batches;
        CharacterModel a = MakeModel(1);
        CharacterModel b = MakeModel(1);
        for (CharacterModel* model : {&a, &b})
        {
            // Sheathed, the held part hangs on bone 1 by a sheath placement of its own.
            model->meshes[0].bones.rigidBone = 0;
            model->meshes[0].bones.sheathBone = 1;
            model->meshes[0].bones.sheathMatrix = CharacterModelDrawingTranslation(100);
        }
        b.meshes[0].bones.bindMatrices[1] = CharacterModelDrawingTranslation(c.bind);
        b.weaponsSheathed = c.sheathed;
        f.draw(a, 0, 0, 1.0f, false, {}, first);
        f.draw(b, 0, 0, 1.0f, false, {}, *c.pose);
        ASSERT_EQ(1u, batches.live) << c.name;
        const std::vector<Matrix4> palettes = FlushedPalettes(batches.batches[0]);
        ASSERT_EQ(4u, palettes.size()) << c.name;
        std::vector<Matrix4> expected(2);
        WriteBonePalette(expected.data(), 2 * sizeof(Matrix4), b.meshes[0], *c.pose, b.paletteFlag,
                         b.weaponsSheathed);
        EXPECT_EQ(0, std::memcmp(expected.data(), &palettes[2], 2 * sizeof(Matrix4))) << c.name;
    }
}

TEST(CharacterModelDrawing, MeshesAreChosenByOptionSetPassAndCloak)
{
    CharacterModelDrawingFixture f;
    CharacterModel model = MakeModel(4);
    model.meshes[1].pass = 1;
    model.meshes[2].cloak = true;
    model.visibleWithHelmet = {true, true, true, false};
    model.visibleWithoutHelmet = {false, true, true, true};

    struct Case
    {
        bool helmet;
        bool cloak;
        std::int32_t pass;
        std::vector<std::string> draws;
    };
    const Case cases[] = {
        {true, false, 0, {"drawIndexedInstanced 30 0 0"}},
        {true, true, 0, {"drawIndexedInstanced 30 0 0", "drawIndexedInstanced 32 0 0"}},
        {false, true, 0, {"drawIndexedInstanced 32 0 0", "drawIndexedInstanced 33 0 0"}},
        {false, false, 7, {"drawIndexedInstanced 31 0 0"}}, // any non-zero pass is the blended one
    };
    for (const Case& c : cases)
    {
        f.list.calls.clear();
        f.renderer.helmetOption = c.helmet;
        f.renderer.cloakOption = c.cloak;
        f.draw(model, 0, c.pass);
        EXPECT_EQ(c.draws, f.list.only("drawIndexedInstanced")) << c.helmet << c.cloak << c.pass;
    }

    // A model without meshes only sets the renderer settings.
    CharacterModel empty;
    f.list.calls.clear();
    f.draw(empty, 5);
    EXPECT_EQ((std::vector<std::string>{"setGraphicsRoot32BitConstants 0 8 28"}), f.list.calls);
}

TEST(CharacterModelDrawing, OpacityChoosesTheTranslucentPipelineAndGatesShadowCasters)
{
    struct Case
    {
        float opacity;
        std::string pipeline;
        float materialZ;
        std::size_t casters;
    };
    for (const Case& c :
         {Case{0.4f, "pipeline invisibleSkin", 0.4f, 0}, Case{0.5f, "pipeline invisibleSkin", 0.5f, 1},
          Case{1.0f, "pipeline skin", 0.0f, 1}})
    {
        CharacterModelDrawingFixture f;
        f.renderer.recordShadowCasters = true;
        CharacterModel model = MakeModel(1);
        model.world = CharacterModelDrawingTranslation(42);
        f.draw(model, 2, 0, c.opacity);
        EXPECT_EQ(std::vector<std::string>{c.pipeline}, f.list.only("pipeline")) << c.opacity;
        float material[4];
        std::memcpy(material, f.list.camera.data() + 20, sizeof material);
        EXPECT_EQ(0.0f, material[0]);
        EXPECT_EQ(0.25f, material[1]);
        EXPECT_EQ(c.materialZ, material[2]);
        ASSERT_EQ(c.casters, f.casters.size()) << c.opacity;
        if (c.casters != 0)
        {
            EXPECT_EQ(0x1002u, f.casters[0].palette);
            EXPECT_EQ(&f.heap, f.casters[0].heap);
            EXPECT_EQ(42.0f, f.casters[0].world[3][0]);
            EXPECT_EQ(30u, f.casters[0].indexCount);
        }
    }

    // Without modern shadows nothing is recorded.
    CharacterModelDrawingFixture f;
    CharacterModel model = MakeModel(1);
    f.draw(model, 0);
    EXPECT_TRUE(f.casters.empty());
}

TEST(CharacterModelDrawing, ReflectiveMeshesSetTheWorldViewColumnsOnceAndRestoreTheirTable)
{
    CharacterModelDrawingFixture f;
    CharacterModel model = MakeModel(3);
    model.meshes[0].reflective = true;
    model.meshes[0].reflectionTexture = 70;
    model.meshes[2].reflective = true;
    model.meshes[2].reflectionTexture = 72;
    model.world = CharacterModelDrawingTranslation(3);
    f.renderer.view = CharacterModelDrawingTranslation(4);

    f.draw(model, 0, 0, 1.0f, true);
    EXPECT_EQ(1u, f.list.count("setGraphicsRoot32BitConstants 0 12 36"));
    // Column 0 of world x view is (1, 0, 0, 7): the x translation lands in its fourth value.
    EXPECT_EQ(1.0f, std::bit_cast<float>(f.list.camera[36]));
    EXPECT_EQ(7.0f, std::bit_cast<float>(f.list.camera[39]));
    EXPECT_EQ(
        (std::vector<std::string>{"pipeline reflectionSkin", "pipeline skin", "pipeline reflectionSkin"}),
        f.list.only("pipeline"));
    EXPECT_EQ(
        (std::vector<std::string>{"table 2 main+70", "table 2 main+0", "table 2 main+72", "table 2 main+0"}),
        f.list.only("table 2"));

    // Translucent reflections use their own pipeline; without permission no reflection at all.
    f.list.calls.clear();
    f.draw(model, 0, 0, 0.3f, true);
    EXPECT_EQ("pipeline invisibleReflectionSkin", f.list.only("pipeline")[0]);
    f.list.calls.clear();
    f.draw(model, 0, 0, 1.0f, false);
    EXPECT_EQ(0u, f.list.count("table 2"));
    EXPECT_EQ(0u, f.list.count("setGraphicsRoot32BitConstants 0 12"));
}

TEST(CharacterModelDrawing, DyedMeshesSetTheirWordsAndMaskThenResetThem)
{
    CharacterModelDrawingFixture f;
    CharacterModel model = MakeModel(4);
    model.meshes[0].dyeSlot = 2; // present, with mask
    model.meshes[0].hasMask = true;
    model.meshes[0].maskTexture = 55;
    model.meshes[1].dyeSlot = 3;  // present, no mask
    model.meshes[2].dyeSlot = 4;  // absent entry
    model.meshes[3].dyeSlot = 17; // outside the table
    model.dyes[2].words = {1, 2, 3};
    model.dyes[3].words = {0, 0, 9};

    f.draw(model, 0);
    EXPECT_EQ((std::vector<std::string>{
                  "setGraphicsRoot32BitConstants 5 4 0", "setGraphicsRoot32BitConstants 5 4 0",
                  "setGraphicsRoot32BitConstants 5 4 0", "setGraphicsRoot32BitConstants 5 4 0"}),
              f.list.only("setGraphicsRoot32BitConstants 5"));
    EXPECT_EQ((std::vector<std::string>{"table 3 main+55", "table 3 main+0", "table 3 main+0"}),
              f.list.only("table 3"));
    EXPECT_EQ((std::array<std::uint32_t, 4>{}), f.list.dye); // reset after the last dyed draw

    // The words reach the draw: the constants right before the first draw.
    std::vector<std::string> beforeFirstDraw;
    for (const auto& call : f.list.calls)
    {
        if (call.rfind("drawIndexed", 0) == 0)
            break;
        beforeFirstDraw.push_back(call);
    }
    EXPECT_EQ("table 3 main+55", beforeFirstDraw.back());
}

TEST(CharacterModelDrawing, DyeModeTellsMaskFromNoMask)
{
    struct Case
    {
        bool mask;
        std::uint32_t mode;
    };
    for (const Case& c : {Case{true, 1}, Case{false, 2}})
    {
        CharacterModelDrawingFixture f;
        CharacterModel model = MakeModel(1);
        model.meshes[0].dyeSlot = 0;
        model.meshes[0].hasMask = c.mask;
        model.dyes[0].words = {7, 0, 0};
        // Capture the dye constants at the draw.
        struct Capture : NamingCommandList
        {
            std::array<std::uint32_t, 4> atDraw{};
            void drawIndexedInstanced(std::uint32_t a, std::uint32_t b, std::uint32_t c2, std::int32_t d,
                                      std::uint32_t e) override
            {
                atDraw = dye;
                NamingCommandList::drawIndexedInstanced(a, b, c2, d, e);
            }
        } list;
        DrawCharacterModel(f.renderer, list, model, {kIdentity, kIdentity}, 0, 0, f.heap, 1.0f, false, {});
        EXPECT_EQ((std::array<std::uint32_t, 4>{7, 0, 0, c.mode}), list.atDraw);
    }
}

TEST(CharacterModelDrawing, AnotherHeapIsBoundBeforeItsTablesAndTheArrowFollowsTheBow)
{
    CharacterModelDrawingFixture f;
    CharacterModel model = MakeModel(2);
    model.meshes[1].kind = kBowMeshKind;
    DrawCharacterModel(f.renderer, f.list, model, {kIdentity, kIdentity}, 1, 0, f.otherHeap, 1.0f, false,
                       {0.5f, true});
    EXPECT_EQ(1u, f.list.count("setDescriptorHeaps"));
    EXPECT_EQ(&f.otherHeap, f.descriptors.lastBoundHeap);
    // The binding points the tables at the heap's start, then each mesh takes its texture.
    EXPECT_EQ((std::vector<std::string>{"table 1 other+0", "table 1 other+10", "table 1 other+11"}),
              f.list.only("table 1"));
    EXPECT_EQ(std::vector<std::string>{"31@0.500000/1"}, f.arrows);

    // No arrow without the present flag.
    f.arrows.clear();
    f.draw(model, 1, 0, 1.0f, false, {0.5f, false});
    EXPECT_TRUE(f.arrows.empty());
}

// The water's queue takes characters only while the frame draws reflective water, keeps where
// each stood (figures sharing a model move it between their draws) and reuses its entries.
TEST(CharacterModelDrawing, TheReflectionQueueKeepsEachDrawsPlaceAndPoseWhileTheWaterMirrors)
{
    test::MainHeapFixture f;
    CharacterModel shared = MakeModel(1);
    ReflectionModelQueue queue;
    EXPECT_EQ(queue.queue(shared, f.heap, {kIdentity}, 1.0f, true), nullptr);
    EXPECT_EQ(queue.count, 0u);

    queue.accepting = true;
    shared.world = CharacterModelDrawingTranslation(3);
    ASSERT_NE(queue.queue(shared, f.heap, {kIdentity}, 0.5f, true), nullptr);
    shared.world = CharacterModelDrawingTranslation(7);
    ReflectionModel* second =
        queue.queue(shared, f.heap, {kIdentity, CharacterModelDrawingTranslation(1)}, 1.0f, false);
    ASSERT_NE(second, nullptr);
    second->hideCloak = true;
    ASSERT_EQ(queue.count, 2u);
    EXPECT_EQ(queue.models[0].world[3][0], 3.0f);
    EXPECT_EQ(queue.models[1].world[3][0], 7.0f);
    EXPECT_EQ(queue.models[0].opacity, 0.5f);
    EXPECT_TRUE(queue.models[0].secondPass);
    EXPECT_EQ(queue.models[1].bones.size(), 2u);

    // The next frame starts empty; a reused entry forgets the last one's cloak choice.
    queue.clear();
    ReflectionModel* again = queue.queue(shared, f.heap, {kIdentity}, 1.0f, false);
    ASSERT_EQ(again, &queue.models[0]);
    EXPECT_FALSE(again->hideCloak);
    EXPECT_EQ(queue.count, 1u);
    EXPECT_EQ(queue.models.size(), 2u);
}

} // namespace
} // namespace native
