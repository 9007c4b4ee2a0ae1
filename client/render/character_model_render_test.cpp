#include "client/render/actor_passes.h"
#include "client/render/character_model_drawing.h"
#include "client/render/instance_data_ring.h"
#include "client/render/scene_pass_helpers.h"
#include "client/render/login_pipelines.h"
#include "client/render/player_character_models.h"
#include "client/render/scene_textures.h"
#include "client/render/test_picture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace native
{
namespace
{

using namespace platform::gpu;

// One skin vertex as the skin input layout reads it (48 bytes).
struct SkinVertex
{
    float x, y, z;
    float weight;
    std::uint32_t indices; // bone of each weight, one per byte
    float nx, ny, nz;
    float u, v;
    float weight1, weight2;
};
static_assert(sizeof(SkinVertex) == 48);

Matrix4 CharacterModelRenderTranslation(float x)
{
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, 0, 0, 1}}};
}

// A skinned quad over the left half of an 8 x 8 picture, drawn through the real skin pipelines
// with a red texture.
class CharacterModelRenderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        test::CreateScenePipelines(*gpu.device, shaders, root, pipelines);

        target.create(*gpu.device, 8, 8);

        ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 4, true}, heap));
        TextureImage red;
        red.width = red.height = 1;
        red.format = Format::R8G8B8A8Unorm;
        red.base = {4, 1, {255, 0, 0, 255}};
        texture = CreateSceneTexture(*gpu.device, red, heap->cpuStart());
        RecordTextureCopies(*gpu.list, texture);
        gpu.runAndWait();

        descriptors.sceneHeap = heap.get();
        descriptors.descriptorIncrement =
            gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
        renderer.descriptors = &descriptors;
        renderer.pipelines = &pipelines;
        renderer.fog = &fog;

        // The quad over x -1..0 (the left half), every vertex on bone 0 alone.
        const SkinVertex vertices[4] = {{-1, -1, 0.5f, 1, 0, 0, 0, 1, 0, 0, 0, 0},
                                        {0, -1, 0.5f, 1, 0, 0, 0, 1, 1, 0, 0, 0},
                                        {0, 1, 0.5f, 1, 0, 0, 0, 1, 1, 1, 0, 0},
                                        {-1, 1, 0.5f, 1, 0, 0, 0, 1, 0, 1, 0, 0}};
        const std::uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        CreateLoginBuffer(*gpu.device, vertexBuffer, vertices, sizeof vertices);
        CreateLoginBuffer(*gpu.device, indexBuffer, indices, sizeof indices);

        CharacterMesh mesh;
        mesh.vertexView = {vertexBuffer->gpuVirtualAddress(), sizeof vertices, sizeof(SkinVertex)};
        mesh.indexView = {indexBuffer->gpuVirtualAddress(), sizeof indices, Format::R32Uint};
        mesh.indexCount = 6;
        mesh.texture = 0;
        mesh.bones.bindMatrices = {CharacterModelRenderTranslation(0)};
        CreateCharacterPaletteBuffers(*gpu.device, mesh);
        model.meshes.push_back(std::move(mesh));
        model.visibleWithoutHelmet = {true};
        model.material = 1; // the texture's colour as it is
    }

    void TearDown() override
    {
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    }

    void beginPicture() { beginPicture(target); }

    void beginPicture(test::TestPicture& picture)
    {
        picture.begin(*gpu.list, {0, 0, 0, 1});
        gpu.list->setGraphicsRootSignature(*root);
        gpu.list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        BindSceneDescriptors(descriptors, *gpu.list, *heap);
        // Identity transform, no sampling bias; the model draw sets material and fog.
        std::array<float, 28> camera{};
        camera[0] = camera[5] = camera[10] = camera[15] = 1;
        gpu.list->setGraphicsRoot32BitConstants(0, 28, camera.data(), 0);
    }

    // 'R' for a red pixel, '.' for the black clear colour, '?' otherwise, row by row.
    std::string picture()
    {
        const std::vector<std::uint8_t> pixels = target.read(gpu);
        std::string out;
        for (std::uint32_t y = 0; y < 8; ++y)
        {
            for (std::uint32_t x = 0; x < 8; ++x)
            {
                const std::uint32_t p = target.pixelAt(pixels, x, y);
                out += p == 0xFF0000FFu ? 'R' : p == 0xFF000000u ? '.' : '?';
            }
            out += '\n';
        }
        return out;
    }

    TestGpu gpu;
    LoginShaders shaders;
    std::unique_ptr<RootSignature> root;
    LoginPipelineTable pipelines;
    test::TestPicture target;
    std::unique_ptr<Resource> vertexBuffer, indexBuffer;
    std::unique_ptr<DescriptorHeap> heap;
    PendingTextureUpload texture;
    SceneDescriptorState descriptors;
    RendererFog fog;
    CharacterDrawRenderer renderer;
    CharacterModel model;
};

TEST_F(CharacterModelRenderTest, TheBonePaletteMovesTheMeshAndEachFrameSlotKeepsItsOwn)
{
    // Bone 0 moves the quad one unit right: it lands on the right half.
    beginPicture();
    DrawCharacterModel(renderer, *gpu.list, model, {CharacterModelRenderTranslation(1)}, 0, 0, *heap, 1.0f, false, {});
    const std::string right = "....RRRR\n"
                              "....RRRR\n"
                              "....RRRR\n"
                              "....RRRR\n"
                              "....RRRR\n"
                              "....RRRR\n"
                              "....RRRR\n"
                              "....RRRR\n";
    EXPECT_EQ(right, picture());

    // Two frames recorded before either runs: slot 1's palette (bone at rest) does not replace
    // the one slot 0's draw reads, so both halves are drawn.
    beginPicture();
    DrawCharacterModel(renderer, *gpu.list, model, {CharacterModelRenderTranslation(1)}, 0, 0, *heap, 1.0f, false, {});
    DrawCharacterModel(renderer, *gpu.list, model, {CharacterModelRenderTranslation(0)}, 1, 0, *heap, 1.0f, false, {});
    EXPECT_EQ(std::string(8, 'R') + "\n" + std::string(8, 'R') + "\n" + std::string(8, 'R') + "\n" +
                  std::string(8, 'R') + "\n" + std::string(8, 'R') + "\n" + std::string(8, 'R') + "\n" +
                  std::string(8, 'R') + "\n" + std::string(8, 'R') + "\n",
              picture());
}

// Actors of one model, each with its own place and pose, are drawn by one instanced draw however
// many there are, and give the picture of drawing each on its own; a translucent one is still
// drawn on its own.
TEST_F(CharacterModelRenderTest, ActorsOfOneModelTakeOneDrawAndMatchTheirSeparateDraws)
{
    test::TestPicture big;
    big.create(*gpu.device, 32, 32);
    const auto actorsOf = [&](std::size_t count)
    {
        std::vector<CharacterModel> actors(count);
        for (std::size_t i = 0; i < count; ++i)
        {
            CharacterMesh mesh;
            mesh.vertexView = model.meshes[0].vertexView;
            mesh.indexView = model.meshes[0].indexView;
            mesh.indexCount = model.meshes[0].indexCount;
            mesh.bones.bindMatrices = model.meshes[0].bones.bindMatrices;
            CreateCharacterPaletteBuffers(*gpu.device, mesh);
            actors[i].meshes.push_back(std::move(mesh));
            actors[i].visibleWithoutHelmet = {true};
            actors[i].material = 1;
            const float x = -0.6f + 0.3f * static_cast<float>(i), y = -0.6f + 0.4f * static_cast<float>(i % 3);
            actors[i].world = {{{0.3f, 0, 0, 0}, {0, 0.3f, 0, 0}, {0, 0, 1, 0}, {x, y, 0, 1}}};
        }
        return actors;
    };
    InstanceDataRing ring;
    RetireList retired;
    std::uint64_t frame = 0;
    const Matrix4 identity = CharacterModelRenderTranslation(0);
    // The picture and the draws it took, each actor posed by its own bone offset.
    const auto draw = [&](std::vector<CharacterModel>& actors, bool grouped, float lastOpacity)
    {
        const std::uint64_t before = gpu.queue->executedWork().drawCalls;
        beginPicture(big);
        const InstanceDataTarget instances{gpu.device.get(), &ring, &retired, 0, ++frame};
        SkinnedInstanceBatches batches;
        batches.viewProjection = identity;
        batches.instances = &instances;
        renderer.instanceBatches = grouped ? &batches : nullptr;
        for (std::size_t i = 0; i < actors.size(); ++i)
        {
            SetTransform(*gpu.list, MultiplyMatrices(actors[i].world, identity));
            const float opacity = i + 1 == actors.size() ? lastOpacity : 1.0f;
            DrawCharacterModel(renderer, *gpu.list, actors[i], {CharacterModelRenderTranslation(0.5f * float(i % 2))},
                               0, 0, *heap, opacity, false, {});
        }
        EXPECT_TRUE(FlushSkinnedInstances(renderer, *gpu.list, instances));
        renderer.instanceBatches = nullptr;
        std::vector<std::uint8_t> pixels = big.read(gpu);
        return std::pair{std::move(pixels), gpu.queue->executedWork().drawCalls - before};
    };

    std::vector<CharacterModel> one = actorsOf(1);
    std::vector<CharacterModel> six = actorsOf(6);
    const auto [oneGrouped, oneDraws] = draw(one, true, 1.0f);
    const auto [grouped, groupedDraws] = draw(six, true, 1.0f);
    const auto [apart, apartDraws] = draw(six, false, 1.0f);
    EXPECT_EQ(oneDraws, 1u);
    EXPECT_EQ(groupedDraws, 1u);
    EXPECT_EQ(apartDraws, 6u);
    EXPECT_EQ(grouped, apart);
    const auto red = [&](const std::vector<std::uint8_t>& pixels)
    {
        std::size_t count = 0;
        for (std::uint32_t y = 0; y < 32; ++y)
            for (std::uint32_t x = 0; x < 32; ++x)
                count += big.pixelAt(pixels, x, y) == 0xFF0000FFu;
        return count;
    };
    EXPECT_GT(red(grouped), red(oneGrouped));

    const auto [fading, fadingDraws] = draw(six, true, 0.5f);
    const auto [fadingApart, fadingApartDraws] = draw(six, false, 0.5f);
    EXPECT_EQ(fadingDraws, 2u);
    EXPECT_EQ(fadingApartDraws, 6u);
    EXPECT_EQ(fading, fadingApart);

    // A fading actor in front of one drawn before it blends over it, grouped or not: the opaque
    // parts collected so far are drawn before it.
    std::vector<CharacterModel> overlapping = actorsOf(3);
    // Mirrored (the translucent pipeline culls back faces) half over the first, and nearer.
    overlapping[2].world = overlapping[0].world;
    overlapping[2].world[0][0] = -0.3f;
    overlapping[2].world[3][0] -= 0.15f;
    overlapping[2].world[3][2] = -0.25f;
    const auto [overGrouped, overGroupedDraws] = draw(overlapping, true, 0.5f);
    const auto [overApart, overApartDraws] = draw(overlapping, false, 0.5f);
    EXPECT_EQ(overGroupedDraws, 2u);
    EXPECT_EQ(overGrouped, overApart);
    const auto [unseen, unseenDraws] = draw(overlapping, false, 0.0f);
    EXPECT_NE(overApart, unseen); // it is seen
}

TEST_F(CharacterModelRenderTest, ASheathedWeaponIsDrawnAtItsRestingPlaceInsteadOfTheHand)
{
    // The quad is a weapon held on bone 1 (the hand, at rest where the quad is modelled); its
    // resting place hangs on bone 0 (the chest) one unit to the right.
    CharacterMesh& weapon = model.meshes[0];
    weapon.bones.rigidBone = 1;
    weapon.bones.sheathBone = 0;
    weapon.bones.sheathMatrix = CharacterModelRenderTranslation(1);
    const Pose pose{CharacterModelRenderTranslation(0), CharacterModelRenderTranslation(0)};
    const std::string left = "RRRR....\nRRRR....\nRRRR....\nRRRR....\nRRRR....\nRRRR....\nRRRR....\nRRRR....\n";
    const std::string right = "....RRRR\n....RRRR\n....RRRR\n....RRRR\n....RRRR\n....RRRR\n....RRRR\n....RRRR\n";

    beginPicture();
    DrawCharacterModel(renderer, *gpu.list, model, pose, 0, 0, *heap, 1.0f, false, {});
    EXPECT_EQ(left, picture()) << "in hand";

    model.weaponsSheathed = true;
    beginPicture();
    DrawCharacterModel(renderer, *gpu.list, model, pose, 0, 0, *heap, 1.0f, false, {});
    EXPECT_EQ(right, picture()) << "put away";

    // The resting bone follows the pose: the chest moved one unit left brings it back.
    beginPicture();
    DrawCharacterModel(renderer, *gpu.list, model,
                       {CharacterModelRenderTranslation(-1), CharacterModelRenderTranslation(0)}, 0, 0, *heap, 1.0f,
                       false, {});
    EXPECT_EQ(left, picture()) << "chest moved";

    // A resting bone outside the pose leaves the weapon in the hand.
    weapon.bones.sheathBone = 5;
    beginPicture();
    DrawCharacterModel(renderer, *gpu.list, model, pose, 0, 0, *heap, 1.0f, false, {});
    EXPECT_EQ(left, picture()) << "no such bone";
}

// An action table of one idle action (6), 10 frames long, whose one bone stays at rest.
std::shared_ptr<CharacterActionTable> IdleActionTable()
{
    CharacterAnimation clip;
    clip.lastFrame = 10;
    clip.bones.resize(1);
    clip.bones[0].bindMatrix.m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    clip.bones[0].rotationKeys = {{0, 0, 0, 0, 1}};
    clip.bones[0].positionKeys = {{0, {0, 0, 0}}};
    auto actions = std::make_shared<CharacterActionTable>();
    actions->add(6, CharacterActionEntry{}, std::make_shared<const CharacterAnimation>(clip));
    return actions;
}

TEST_F(CharacterModelRenderTest, WingsAreDrawnOnTheirHostBoneWithTheirOwnClip)
{
    // The quad becomes the wings of an empty host model, hung on the host's bone 1 with an
    // offset of one unit to the right; the wings' idle clip keeps its one bone at rest.
    UploadedCharacterModel host;
    host.attachment = std::make_unique<UploadedCharacterModel>();
    host.attachment->model = std::move(model);
    host.attachment->actions = IdleActionTable();
    host.attachmentBone = 1;
    host.attachmentOffset = CharacterModelRenderTranslation(1);
    const Pose pose{CharacterModelRenderTranslation(0), CharacterModelRenderTranslation(0)};
    const std::string right = "....RRRR\n....RRRR\n....RRRR\n....RRRR\n....RRRR\n....RRRR\n....RRRR\n....RRRR\n";
    const std::string none = std::string(8, '.') + "\n" + std::string(8, '.') + "\n" + std::string(8, '.') + "\n" +
                             std::string(8, '.') + "\n" + std::string(8, '.') + "\n" + std::string(8, '.') + "\n" +
                             std::string(8, '.') + "\n" + std::string(8, '.') + "\n";

    beginPicture();
    DrawCharacterAttachments(renderer, *gpu.list, host, pose, 0, *heap, 1.0f, 0.1f, true);
    EXPECT_EQ(right, picture());
    EXPECT_FLOAT_EQ(host.attachmentTime, 3.0f); // 0.1 s at 30 frames a second

    // The host bone carries them: moved one unit left, the wings come back to the left half.
    beginPicture();
    DrawCharacterAttachments(renderer, *gpu.list, host, {CharacterModelRenderTranslation(0), CharacterModelRenderTranslation(-1)},
                             0, *heap, 1.0f, 0.1f, false);
    EXPECT_EQ("RRRR....\nRRRR....\nRRRR....\nRRRR....\nRRRR....\nRRRR....\nRRRR....\nRRRR....\n", picture());
    EXPECT_FLOAT_EQ(host.attachmentTime, 3.0f); // not advanced

    // Hidden wings (the player hides other players' wings) are not drawn; their clip runs on.
    beginPicture();
    DrawCharacterAttachments(renderer, *gpu.list, host, pose, 0, *heap, 1.0f, 0.1f, true, nullptr,
                             {true, false});
    EXPECT_EQ(none, picture());
    EXPECT_FLOAT_EQ(host.attachmentTime, 6.0f);

    // A host bone outside the pose or no opacity draws nothing; wings without their idle
    // action are refused.
    beginPicture();
    DrawCharacterAttachments(renderer, *gpu.list, host, {CharacterModelRenderTranslation(0)}, 0, *heap, 1.0f, 0.1f,
                             true);
    DrawCharacterAttachments(renderer, *gpu.list, host, pose, 0, *heap, 0.0f, 0.1f, true);
    EXPECT_EQ(none, picture());
    host.attachment->actions = std::make_shared<CharacterActionTable>();
    EXPECT_THROW(DrawCharacterAttachments(renderer, *gpu.list, host, pose, 0, *heap, 1.0f, 0.1f, true),
                 std::out_of_range);
}

TEST_F(CharacterModelRenderTest, AWalkingCreatureStandsOnItsRoundShadowWhileItsOwnerIsShown)
{
    // The quad becomes the creature of an empty host model; in the world it walks after its
    // owner and leaves a round shadow where it stands.
    UploadedCharacterModel host;
    host.creature = std::make_unique<UploadedCharacterModel>();
    host.creature->model = std::move(model);
    host.creature->actions = IdleActionTable();
    const Pose pose{CharacterModelRenderTranslation(0)};

    std::vector<ProjectedShadow> shadows;
    CreatureWorldFrame follow;
    follow.owner.position = {2.0f, 0.5f, -3.0f};
    follow.owner.level = kCreatureGaitLevel;
    follow.shadows = &shadows;
    beginPicture();
    DrawCharacterAttachments(renderer, *gpu.list, host, pose, 0, *heap, 1.0f, 0.016f, true, &follow);
    ASSERT_EQ(1u, shadows.size());
    EXPECT_FLOAT_EQ(kCreatureShadowRadius, shadows[0].radius);
    EXPECT_FLOAT_EQ(host.creatureFollow.position[0], shadows[0].centre[0]);
    EXPECT_FLOAT_EQ(host.creatureFollow.position[1], shadows[0].centre[1]);
    EXPECT_FLOAT_EQ(host.creatureFollow.position[2], shadows[0].centre[2]);
    EXPECT_FALSE(shadows[0].large);

    // Outside dungeons (an owner model given) it casts its projected silhouette, drawn from its
    // own model and pose where it stands, kept alive through its owner; without skin points it
    // stays on the round shadow.
    auto owner = std::shared_ptr<UploadedCharacterModel>(&host, [](UploadedCharacterModel*) {});
    follow.projectedOwner = owner;
    DrawCharacterAttachments(renderer, *gpu.list, host, pose, 0, *heap, 1.0f, 0.016f, true, &follow);
    ASSERT_EQ(2u, shadows.size());
    EXPECT_FALSE(shadows[1].large);
    host.creature->model.meshes[0].shadowPoints = std::make_shared<const std::vector<ShadowSkinPoint>>(1);
    DrawCharacterAttachments(renderer, *gpu.list, host, pose, 0, *heap, 1.0f, 0.016f, true, &follow);
    ASSERT_EQ(3u, shadows.size());
    const ProjectedShadow& projected = shadows[2];
    EXPECT_TRUE(projected.large);
    EXPECT_EQ(projected.model.get(), host.creature.get());
    EXPECT_EQ(projected.heap, heap.get());
    EXPECT_EQ(projected.world, host.creature->model.world);
    EXPECT_EQ(projected.palette.size(), 1u);
    EXPECT_FLOAT_EQ(projected.position[0], host.creatureFollow.position[0]);
    EXPECT_EQ(owner.use_count(), 3); // the test, the follow frame and the queued shadow
    shadows.resize(1);
    follow.projectedOwner.reset();

    // A hidden creature (the player hides other players' pets) still follows, without a shadow.
    const std::array<float, 3> before = host.creatureFollow.position;
    follow.owner.position = {6.0f, 0.5f, -3.0f};
    DrawCharacterAttachments(renderer, *gpu.list, host, pose, 0, *heap, 1.0f, 0.5f, true, &follow,
                             {false, true});
    EXPECT_EQ(1u, shadows.size());
    EXPECT_NE(host.creatureFollow.position, before);

    // A hidden owner's creature still follows, without a shadow; off the world none either.
    follow.shadows = nullptr;
    DrawCharacterAttachments(renderer, *gpu.list, host, pose, 0, *heap, 0.0f, 0.016f, true, &follow);
    DrawCharacterAttachments(renderer, *gpu.list, host, pose, 0, *heap, 1.0f, 0.016f, true);
    EXPECT_EQ(1u, shadows.size());
}

} // namespace
} // namespace native
