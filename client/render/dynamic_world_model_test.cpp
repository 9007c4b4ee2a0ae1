#include "client/render/actor_passes.h"
#include "client/render/entity_models.h"
#include "client/render/player_character_models.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/test_picture.h"
#include "client/world/entity_model.h"
#include "platform/gpu/test_gpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

using platform::gpu::DescriptorHeapType;
using platform::gpu::TestGpu;

constexpr Matrix4 kIdentityMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// A one-bone quad with one texture (green unless another is given) and an idle clip.
EntityModelData QuadModel(std::uint8_t red = 0)
{
    EntityModelData data;
    data.textures.push_back(test::SolidTexture(2, 2, {red, 200, 0, 255}));
    EntityMeshData mesh;
    mesh.vertices.resize(4);
    mesh.indices = {0, 1, 2, 0, 2, 3};
    mesh.skeleton = {kIdentityMatrix};
    data.meshes.push_back(std::move(mesh));
    auto actions = std::make_shared<CharacterActionTable>();
    CharacterAnimation clip;
    clip.lastFrame = 10;
    clip.bones.resize(1);
    clip.bones[0].positionKeys.resize(2);
    clip.bones[0].rotationKeys.resize(3);
    actions->rows[6].clip = std::make_shared<const CharacterAnimation>(std::move(clip));
    data.actions = std::move(actions);
    return data;
}

// A world renderer's heap with its block pool of `blocks` blocks of 64 (no other groups).
class DynamicWorldModelTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        SceneDeviceResources& g = scene.gpu();
        g.device = gpu.device.get();
        ASSERT_EQ(platform::gpu::kOk,
                  gpu.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 64 * 2, true}, g.heap));
        g.heapCpuStart = g.heap->cpuStart();
        g.descriptorIncrement = gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
        g.blockPool.fill(0, 2, kBlockPoolBlockSize);
    }

    std::size_t freeBlocks() const { return scene.gpu().blockPool.freeList->size(); }

    TestGpu gpu;
    SceneRenderer scene;
};

TEST_F(DynamicWorldModelTest, UploadTakesABlockAndQueuesItsStaticBuffers)
{
    const EntityModelData data = QuadModel();
    std::unique_ptr<UploadedEntityModel> model = UploadDynamicWorldModel(scene, data);

    // The first block handed out is the pool's base; texture i has descriptor base + i.
    EXPECT_EQ(0u, model->descriptorBase);
    EXPECT_EQ(1u, freeBlocks());
    EXPECT_EQ(0u, model->model.meshes[0].texture);
    EXPECT_EQ(1u, model->serial);
    // Its own bytes are its palettes; the parts it made and its clips are in the shared total.
    EXPECT_EQ(DynamicWorldPaletteBytes(data), model->byteSize);
    EXPECT_EQ(DynamicWorldPartsBytes(data) + DynamicWorldClipBytes(data),
              scene.gpu().sharedResidentBytes->load());
    // Vertices and indices wait in the pending copies for the next frame's start.
    EXPECT_EQ(2u, scene.gpu().pendingCopies.size());
    EXPECT_EQ(platform::gpu::Format::R16Uint, model->model.meshes[0].indexView.format);
    EXPECT_EQ(data.actions, model->actions);

    // One texture: 64 KiB; the mesh: palette 64 + indices and vertices 64 KiB each + three
    // 256-byte palette buffers; the clip's bone: 2 x 16 + 3 x 20 + 184.
    EXPECT_EQ(65536u + 2 * 65536 + 32 + 60 + 184, scene.gpu().sharedResidentBytes->load());
    EXPECT_EQ(64u + 3 * 256, model->byteSize);
    EXPECT_EQ(65536u + 64 + 2 * 65536 + 3 * 256 + 32 + 60 + 184, DynamicWorldModelBytes(data));

    std::unique_ptr<UploadedEntityModel> second = UploadDynamicWorldModel(scene, QuadModel(1));
    EXPECT_EQ(64u, second->descriptorBase);
    EXPECT_EQ(2u, second->serial);
    // The shared total holds the parts as long as a model uses them.
    model.reset();
    second.reset();
    EXPECT_EQ(0u, scene.gpu().sharedResidentBytes->load());
}

// Models of the same meshes and textures share their buffers, textures and descriptor block (so
// they can be drawn together); the block comes back once the last of them is gone. Any other
// texel, vertex or index, or a vertex animation, makes a model of its own.
TEST_F(DynamicWorldModelTest, ModelsOfTheSameMeshesAndTexturesShareTheirParts)
{
    SceneDeviceResources& g = scene.gpu();
    StoreEntityModel(scene, DynamicEntityModelKey(true, 1), UploadDynamicWorldModel(scene, QuadModel()));
    StoreEntityModel(scene, DynamicEntityModelKey(true, 2), UploadDynamicWorldModel(scene, QuadModel()));
    const auto* first = dynamic_cast<const UploadedEntityModel*>(
        FindEntityModel(scene.actorPass(), DynamicEntityModelKey(true, 1)));
    const auto* second = dynamic_cast<const UploadedEntityModel*>(
        FindEntityModel(scene.actorPass(), DynamicEntityModelKey(true, 2)));
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_EQ(first->shared, second->shared);
    EXPECT_EQ(first->descriptorBase, second->descriptorBase);
    EXPECT_EQ(first->model.meshes[0].vertexView.bufferLocation, second->model.meshes[0].vertexView.bufferLocation);
    EXPECT_NE(first->model.meshes[0].paletteBuffers[0], second->model.meshes[0].paletteBuffers[0]);
    // Their meshes bind alike: the matrices are held once for both.
    EXPECT_TRUE(
        first->model.meshes[0].bones.bindMatrices.sharedWith(second->model.meshes[0].bones.bindMatrices));
    {
        // A model of the same parts whose bones bind otherwise keeps its own matrices.
        EntityModelData otherBones = QuadModel();
        otherBones.meshes[0].skeleton[0][3][0] = 2;
        const std::unique_ptr<const UploadedEntityModel> third = UploadDynamicWorldModel(scene, otherBones);
        EXPECT_EQ(first->shared, third->shared);
        EXPECT_EQ(2.0f, third->model.meshes[0].bones.bindMatrices[0][3][0]);
        EXPECT_EQ(1.0f, first->model.meshes[0].bones.bindMatrices[0][3][3]);
        EXPECT_EQ(0.0f, first->model.meshes[0].bones.bindMatrices[0][3][0]);
    }
    EXPECT_EQ(1u, freeBlocks());
    EXPECT_EQ(2u, g.pendingCopies.size()); // one vertex and one index buffer
    // The shared parts and the first one's clips (which the second plays) count once.
    EXPECT_EQ(first->actions, second->actions);
    EXPECT_EQ(2 * DynamicWorldPaletteBytes(QuadModel()), scene.actorPass().entityResidentBytes);
    EXPECT_EQ(DynamicWorldModelBytes(QuadModel()) + DynamicWorldPaletteBytes(QuadModel()),
              DynamicWorldResidentBytes(scene));

    // Drawing either copies the textures once for both.
    EXPECT_TRUE(TexturesPending(*first) && TexturesPending(*second));
    UploadPendingTexture(*gpu.list, const_cast<UploadedEntityModel&>(*second));
    EXPECT_TRUE(first->shared->texturesUploaded);
    EXPECT_FALSE(TexturesPending(*first) || TexturesPending(*second));

    EXPECT_EQ(SharedPartsKey(QuadModel()), SharedPartsKey(QuadModel()));
    EntityModelData moved = QuadModel();
    moved.meshes[0].indices[5] = 1;
    EntityModelData animated = QuadModel();
    animated.meshes[0].animation.frames.resize(1);
    animated.meshes[0].animation.frames[0].positions.resize(4);
    animated.meshes[0].animation.frames[0].normals.resize(4);
    EXPECT_NE(SharedPartsKey(QuadModel()), SharedPartsKey(QuadModel(1)));
    EXPECT_NE(SharedPartsKey(QuadModel()), SharedPartsKey(moved));
    EXPECT_EQ(std::nullopt, SharedPartsKey(animated));

    // Parts found under a key that another content happens to share are not taken.
    EXPECT_NE(SharedPartsShape(QuadModel()), SharedPartsShape(QuadModel(1)));
    EXPECT_NE(SharedPartsShape(QuadModel()), SharedPartsShape(moved));
    g.sharedModelParts[*SharedPartsKey(QuadModel(1))] = first->shared;
    std::unique_ptr<UploadedEntityModel> colliding = UploadDynamicWorldModel(scene, QuadModel(1));
    EXPECT_NE(colliding->shared, first->shared);
    EXPECT_EQ(0u, freeBlocks());
    colliding.reset();
    EXPECT_EQ(1u, freeBlocks());

    g.frameNumber = 10;
    StoreEntityModel(scene, DynamicEntityModelKey(true, 1), nullptr);
    g.frameNumber = 14;
    scene.purgeRetired();
    EXPECT_EQ(1u, freeBlocks()); // the second still holds it
    StoreEntityModel(scene, DynamicEntityModelKey(true, 2), nullptr);
    g.frameNumber = 18;
    scene.purgeRetired();
    EXPECT_EQ(2u, freeBlocks());
    // Once gone, the same model goes up anew.
    EXPECT_EQ(0u, UploadDynamicWorldModel(scene, QuadModel())->descriptorBase);
}

TEST_F(DynamicWorldModelTest, ARemovedModelsBlockReturnsFourFramesLater)
{
    SceneDeviceResources& g = scene.gpu();
    StoreEntityModel(scene, DynamicEntityModelKey(true, 7), UploadDynamicWorldModel(scene, QuadModel()));
    EXPECT_EQ(DynamicWorldModelBytes(QuadModel()), DynamicWorldResidentBytes(scene));
    EXPECT_EQ(1u, freeBlocks());

    g.frameNumber = 10;
    StoreEntityModel(scene, DynamicEntityModelKey(true, 7), nullptr);
    EXPECT_EQ(0u, scene.actorPass().entityResidentBytes);
    for (std::uint64_t frame = 11; frame <= 13; ++frame)
    {
        g.frameNumber = frame;
        scene.purgeRetired();
        EXPECT_EQ(1u, freeBlocks()) << "frame " << frame;
    }
    g.frameNumber = 14;
    scene.purgeRetired();
    EXPECT_EQ(2u, freeBlocks());
    EXPECT_EQ(0u, DynamicWorldResidentBytes(scene)); // the shared parts went with their last model
    // The block freed last is handed out next.
    EXPECT_EQ(0u, UploadDynamicWorldModel(scene, QuadModel())->descriptorBase);
}

// A busy world: 300 monsters and NPCs of five models, each loaded on its own (its own copy of
// the clips). Counted per actor the textures alone (1 MiB each) would be 300 MiB; counted
// once per model every actor gets its model, the copies of the clips go and
// the last actor to leave a model takes its bytes with it.
TEST(DynamicWorldModelBudget, ActorsSharingAHandfulOfModelsAllGetThemUnderTheBudget)
{
    TestGpu gpu;
    SceneRenderer scene;
    SceneDeviceResources& g = scene.gpu();
    g.device = gpu.device.get();
    constexpr std::uint32_t kBlocks = 8;
    ASSERT_EQ(platform::gpu::kOk,
              gpu.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 64 * kBlocks, true}, g.heap));
    g.heapCpuStart = g.heap->cpuStart();
    g.descriptorIncrement = gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
    g.blockPool.fill(0, kBlocks, kBlockPoolBlockSize);

    std::vector<EntityModelData> models;
    for (std::uint8_t m = 0; m < 5; ++m)
    {
        EntityModelData data = QuadModel(m);
        data.textures[0] = test::SolidTexture(512, 512, {m, 100, 50, 255});
        models.push_back(std::move(data));
    }
    ASSERT_GT(300 * DynamicWorldModelBytes(models[0]), kDynamicResidentByteBudget);
    for (std::uint32_t actor = 0; actor < 300; ++actor)
    {
        EntityModelData data = models[actor % models.size()];
        data.actions = std::make_shared<CharacterActionTable>(*data.actions);
        ASSERT_NO_THROW(StoreEntityModel(scene, DynamicEntityModelKey(actor % 2 == 0, actor),
                                         UploadDynamicWorldModel(scene, data)))
            << "actor " << actor;
    }
    std::uint64_t expected = 300 * DynamicWorldPaletteBytes(models[0]);
    for (const EntityModelData& data : models)
        expected += DynamicWorldPartsBytes(data) + DynamicWorldClipBytes(data);
    EXPECT_EQ(expected, DynamicWorldResidentBytes(scene));
    EXPECT_LE(DynamicWorldResidentBytes(scene), kDynamicResidentByteBudget);
    EXPECT_EQ(kBlocks - models.size(), g.blockPool.freeList->size());
    const UploadedCharacterModel* first = FindEntityModel(scene.actorPass(), DynamicEntityModelKey(true, 0));
    for (std::uint32_t actor = 0; actor < 300; ++actor)
    {
        const UploadedCharacterModel* model =
            FindEntityModel(scene.actorPass(), DynamicEntityModelKey(actor % 2 == 0, actor));
        ASSERT_NE(model, nullptr) << "actor " << actor;
        if (actor % models.size() == 0)
        {
            EXPECT_EQ(model->actions, first->actions) << "actor " << actor;
        }
    }

    // All but one actor of model 0 leave: its parts stay, the others' go with their last actor.
    g.frameNumber = 10;
    for (std::uint32_t actor = 1; actor < 300; ++actor)
        StoreEntityModel(scene, DynamicEntityModelKey(actor % 2 == 0, actor), nullptr);
    g.frameNumber = 20;
    scene.purgeRetired();
    EXPECT_EQ(DynamicWorldModelBytes(models[0]), DynamicWorldResidentBytes(scene));
    EXPECT_EQ(kBlocks - 1, g.blockPool.freeList->size());
}

// The entity map holds item models under their plain numbers (the nocked arrow 0, thrown weapons
// 1..256) beside monsters and NPCs: no id of one kind takes another's entry.
TEST_F(DynamicWorldModelTest, MonsterNpcAndItemModelKeysStayApart)
{
    const std::uint64_t keys[] = {kNockedArrowEntityId,
                                  5,
                                  DynamicEntityModelKey(false, 0),
                                  DynamicEntityModelKey(false, 5),
                                  DynamicEntityModelKey(true, 5),
                                  DynamicEntityModelKey(false, 0x80000005u),
                                  DynamicEntityModelKey(true, 0x80000005u)};
    for (std::size_t a = 0; a < std::size(keys); ++a)
        for (std::size_t b = a + 1; b < std::size(keys); ++b)
            EXPECT_NE(keys[a], keys[b]) << a << " and " << b;

    // A thrown weapon's model 5 and NPC 5's model are both kept and found.
    StoreEntityModel(scene, 5, UploadDynamicWorldModel(scene, QuadModel(1)));
    StoreEntityModel(scene, DynamicEntityModelKey(false, 5), UploadDynamicWorldModel(scene, QuadModel(2)));
    const UploadedCharacterModel* thrown = FindEntityModel(scene.actorPass(), 5);
    const UploadedCharacterModel* npc = FindEntityModel(scene.actorPass(), DynamicEntityModelKey(false, 5));
    ASSERT_TRUE(thrown != nullptr && npc != nullptr);
    EXPECT_NE(thrown, npc);
    // The NPC leaving leaves the weapon's model.
    StoreEntityModel(scene, DynamicEntityModelKey(false, 5), nullptr);
    EXPECT_EQ(thrown, FindEntityModel(scene.actorPass(), 5));
}

TEST_F(DynamicWorldModelTest, DropModelsFillTheirSlotsAndAReplacedSetIsRetiredWithItsFrames)
{
    SceneDeviceResources& g = scene.gpu();
    // Two blocks for three models: the third is refused with its text and its slot stays empty.
    std::array<std::string, 4> refused =
        StoreDropModels(scene, {QuadModel(1), std::nullopt, QuadModel(2), QuadModel(3)});
    const auto& slots = scene.resources().worldModels;
    EXPECT_NE(slots[0], nullptr);
    EXPECT_EQ(slots[1], nullptr);
    EXPECT_NE(slots[2], nullptr);
    EXPECT_EQ(slots[3], nullptr);
    EXPECT_EQ(refused[3], "Dynamic world descriptor pool exhausted");
    EXPECT_TRUE(refused[0].empty() && refused[1].empty() && refused[2].empty());
    EXPECT_EQ(0u, freeBlocks());

    // A map transfer's set replaces them; the old blocks come back once their frames passed.
    g.frameNumber = 20;
    refused = StoreDropModels(scene, {std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    EXPECT_TRUE(std::ranges::all_of(slots, [](const auto& slot) { return slot == nullptr; }));
    EXPECT_EQ(0u, freeBlocks());
    g.frameNumber = 24;
    scene.purgeRetired();
    EXPECT_EQ(2u, freeBlocks());
}

TEST_F(DynamicWorldModelTest, AModelOverABudgetIsRefusedAndNothingChanges)
{
    const std::uint64_t bytes = DynamicWorldModelBytes(QuadModel());
    const std::string overBudget = "Dynamic world resident budget exceeded (64 MiB/model, 256 MiB total)";
    struct Case
    {
        const char* what;
        std::uint64_t entityBytes;
        std::uint64_t playerBytes;
        std::uint32_t blocks;
        bool hugeTextures;
        std::string error; // empty: uploaded
    };
    const Case cases[] = {
        {"total exactly at 256 MiB", kDynamicResidentByteBudget - bytes, 0, 2, false, ""},
        {"one byte over the total", kDynamicResidentByteBudget - bytes + 1, 0, 2, false, overBudget},
        {"players count with the total", kDynamicResidentByteBudget - bytes, 1, 2, false, overBudget},
        {"one model over 64 MiB", 0, 0, 2, true, overBudget},
        {"no free block", 0, 0, 0, false, "Dynamic world descriptor pool exhausted"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SceneRenderer renderer;
        SceneDeviceResources& g = renderer.gpu();
        g.device = gpu.device.get();
        g.heap = nullptr;
        ASSERT_EQ(platform::gpu::kOk,
                  gpu.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 64 * 2, true}, g.heap));
        g.heapCpuStart = g.heap->cpuStart();
        g.descriptorIncrement = gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
        g.blockPool.fill(0, c.blocks, kBlockPoolBlockSize);
        renderer.actorPass().entityResidentBytes = c.entityBytes;
        renderer.actorPass().playerResidentBytes = c.playerBytes;

        EntityModelData data = QuadModel();
        if (c.hugeTextures)
        {
            // Four 2048 x 2048 textures charge 4 x 16 MiB, and the mesh goes over.
            data.textures.assign(4, test::SolidTexture(2048, 2048, {1, 2, 3, 255}));
        }
        try
        {
            const std::unique_ptr<UploadedEntityModel> model = UploadDynamicWorldModel(renderer, data);
            EXPECT_EQ("", c.error);
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(c.error, e.what());
            EXPECT_EQ(c.blocks, g.blockPool.freeList->size());
            EXPECT_TRUE(g.pendingCopies.empty());
            EXPECT_EQ(0u, renderer.actorPass().modelSerial);
            EXPECT_EQ(c.entityBytes, renderer.actorPass().entityResidentBytes);
        }
    }
}

TEST_F(DynamicWorldModelTest, CharacterDyesReachTheDrawnPlayerAndItsChannelsAreAsked)
{
    // Three meshes: one on dye slot 3, two on slot 1 (one with a mask of channels 5, one without).
    EntityModelData data = QuadModel();
    data.textures.push_back(test::SolidTexture(1, 1, {255, 0, 0, 255}));
    EntityMeshData masked = data.meshes[0];
    masked.dyeMask = 1;
    masked.dyeChannels = 5;
    masked.equipmentIndex = 1;
    EntityMeshData plain = data.meshes[0];
    plain.equipmentIndex = 1;
    data.meshes[0].equipmentIndex = 3;
    data.meshes.push_back(masked);
    data.meshes.push_back(plain);
    data.visibleWithHelmet = {true, false, true};
    const std::shared_ptr<UploadedCharacterModel> player = UploadDynamicWorldModel(scene, data);
    EXPECT_EQ(player->model.visibleWithHelmet, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(player->model.visibleWithoutHelmet, (std::vector<bool>{true, true, true}));

    // A record stored before the player is drawn dyes its model when it goes up.
    NearbyActorPassState& actors = scene.actorPass();
    DyeRecord red{};
    red[1].words = {0x01FF0000u, 0, 0};
    SetCharacterDye(scene, 9001, red);
    ApplyCharacterDye(actors, 9001, *player);
    EXPECT_EQ(player->model.dyes, red);
    // Drawn, a changed record reaches it at once.
    player->characterId = 9001;
    actors.nearbyEntities[{kRiderEntityKind, 9001}].model = player;
    DyeRecord green{};
    green[3].words = {0, 0x0100FF00u, 0};
    SetCharacterDye(scene, 9001, green);
    EXPECT_EQ(player->model.dyes, green);
    // A player drawn with a model made for another character (a shared stand-in) leaves it as
    // it is: the dye is its wearer's alone.
    actors.nearbyEntities[{kRiderEntityKind, 9003}].model = player;
    SetCharacterDye(scene, 9003, red);
    EXPECT_EQ(player->model.dyes, green);
    actors.nearbyEntities.erase({kRiderEntityKind, 9003});
    SetCharacterDye(scene, 9003, DyeRecord{});

    EXPECT_EQ(DyeChannelMask(scene, 9001, 1), 5 | 1);
    EXPECT_EQ(DyeChannelMask(scene, 9001, 3), 1);
    EXPECT_EQ(DyeChannelMask(scene, 9001, 2), 0);
    EXPECT_EQ(DyeChannelMask(scene, 9001, 14), 0); // no creature
    // Slot 14 is the creature's (its every part, masked or not), never the wings'.
    const auto meshOf = [](std::vector<CharacterMesh>& meshes, bool mask, std::uint8_t channels)
    {
        CharacterMesh& mesh = meshes.emplace_back();
        mesh.hasMask = mask;
        mesh.dyeChannels = channels;
        mesh.dyeSlot = 14;
    };
    player->attachment = std::make_unique<UploadedCharacterModel>();
    meshOf(player->attachment->model.meshes, true, 4);
    EXPECT_EQ(DyeChannelMask(scene, 9001, 14), 0);
    player->creature = std::make_unique<UploadedCharacterModel>();
    meshOf(player->creature->model.meshes, true, 2);
    meshOf(player->creature->model.meshes, false, 0);
    EXPECT_EQ(DyeChannelMask(scene, 9001, 14), 2 | 1);
    EXPECT_EQ(DyeChannelMask(scene, 9001, 13), 0); // no mount
    EXPECT_EQ(DyeChannelMask(scene, 9002, 1), 0);  // neither a player nor an own model

    // An all-zero record forgets the stored one; a later model of the id goes up undyed.
    SetCharacterDye(scene, 9001, DyeRecord{});
    EXPECT_FALSE(actors.dyeRecords.contains(9001));
    EXPECT_EQ(player->model.dyes, DyeRecord{});
    SetCharacterDye(scene, 9001, red);
    ForgetCharacterDye(scene, 9001);
    ApplyCharacterDye(actors, 9001, *player);
    EXPECT_EQ(player->model.dyes, DyeRecord{});
}

// A vertex repeated at a seam gives its shadow point once; points differing in any part stay.
TEST(DynamicWorldModelData, ShadowPointsKeepEachDistinctPointOnceInTheirOrder)
{
    const auto vertex = [](float x, std::uint8_t bone, float weight)
    {
        SkinnedMeshVertex v;
        v.head = {std::bit_cast<std::uint32_t>(x), 0, 0, std::bit_cast<std::uint32_t>(weight)};
        v.bones = {bone, 0, 0, 0};
        v.tail[0] = 99; // uv and the like: not part of the point
        return v;
    };
    SkinnedMeshVertex seam = vertex(1, 0, 1);
    seam.tail[0] = 7;
    const auto points = ShadowSkinPointsOf(
        {vertex(1, 0, 1), vertex(2, 0, 1), seam, vertex(1, 1, 1), vertex(1, 0, 0.5f), vertex(2, 0, 1)});
    ASSERT_EQ(4u, points->size());
    EXPECT_EQ(1.0f, (*points)[0].position[0]);
    EXPECT_EQ(2.0f, (*points)[1].position[0]);
    EXPECT_EQ(1u, (*points)[2].bones[0]);
    EXPECT_EQ(0.5f, (*points)[3].weights[0]);
}

TEST(DynamicWorldModelData, AnAssembledEntityBecomesSkinnedMeshesAndLoopingOrHeldActions)
{
    EntityModel model;
    model.textures.push_back(test::SolidTexture(1, 1, {0, 0, 0, 255}));
    model.textures.push_back(test::SolidTexture(1, 1, {0, 0, 0, 255}));
    CharacterPart part;
    part.mesh.vertices.resize(3);
    part.mesh.indices = {0, 1, 2};
    CookedMat4 bind;
    for (std::size_t i = 0; i < 16; ++i)
        bind.m[i] = static_cast<float>(i);
    part.mesh.inverseBind = {bind, bind};
    part.textureIndex = 1;
    part.alphaMode = 2;
    part.attachJoint = 1;
    part.dyeTexturePresent = 1;
    part.dyeTextureIndex = 0;
    part.dyeChannels = 5;
    part.role = kPartRoleCloak;
    model.parts.push_back(part);
    CharacterAnimation clip;
    clip.bones.resize(1);
    model.clips[kEntityWalkClip] = clip;
    model.clips[kEntityIdleClip] = clip;
    model.clips[4] = clip;
    model.kind = 3;

    const EntityModelData data = EntityModelDataOf(model);
    ASSERT_EQ(1u, data.meshes.size());
    const EntityMeshData& mesh = data.meshes[0];
    EXPECT_EQ(1u, mesh.texture);
    EXPECT_EQ(2, mesh.materialIndex);
    ASSERT_EQ(2u, mesh.skeleton.size());
    EXPECT_EQ(4.0f, mesh.skeleton[1][1][0]); // row-major as stored
    EXPECT_EQ(std::optional<std::uint32_t>(1), mesh.attachJoint);
    EXPECT_EQ(std::optional<std::uint32_t>(0), mesh.dyeMask);
    EXPECT_EQ(5, mesh.dyeChannels);
    EXPECT_TRUE(mesh.cloak);
    EXPECT_EQ(3, data.kind);
    ASSERT_TRUE(data.actions);
    ASSERT_EQ(3u, data.actions->rows.size());
    EXPECT_EQ(kActionLoops, data.actions->rows.at(0).completion);
    EXPECT_EQ(kActionLoops, data.actions->rows.at(6).completion);
    EXPECT_EQ(kActionHoldsLastFrame, data.actions->rows.at(4).completion);
}

} // namespace
} // namespace native
