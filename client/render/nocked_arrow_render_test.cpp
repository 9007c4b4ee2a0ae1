#include "client/render/actor_passes.h"
#include "client/render/character_model_drawing.h"
#include "client/render/entity_models.h"
#include "client/render/login_pipelines.h"
#include "client/render/nocked_arrow.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_textures.h"
#include "client/render/test_picture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>

namespace native
{
namespace
{

using namespace platform::gpu;

// A vertex on bone 0 alone with texture coordinates (u, v).
SkinnedMeshVertex Vertex(float x, float y, float u, float v)
{
    SkinnedMeshVertex out;
    out.head = {std::bit_cast<std::uint32_t>(x), std::bit_cast<std::uint32_t>(y),
                std::bit_cast<std::uint32_t>(0.5f), std::bit_cast<std::uint32_t>(1.0f)};
    out.tail = {0,
                0,
                std::bit_cast<std::uint32_t>(1.0f),
                std::bit_cast<std::uint32_t>(u),
                std::bit_cast<std::uint32_t>(v),
                0,
                0};
    return out;
}

// A strip over rows 3 and 4 of the 8 x 8 picture from x0 to x1 (clip space).
std::vector<CookedVec3> Strip(float x0, float x1)
{
    return {{x0, -0.25f, 0.5f}, {x1, -0.25f, 0.5f}, {x1, 0.25f, 0.5f}, {x0, 0.25f, 0.5f}};
}

// A red bow over the left half of the picture, drawn through the real skin pipelines; the green
// arrow slides along the strip right of it, from x 0..0.5 at time 0 to x 0.5..1 at time 10.
class NockedArrowRenderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        test::CreateScenePipelines(*gpu.device, shaders, root, pipelines);
        target.create(*gpu.device, 8, 8);

        // The world renderer's heap: the bow's texture, then two blocks of the dynamic models (an
        // arrow and the one that replaces it).
        SceneDeviceResources& g = scene.gpu();
        g.device = gpu.device.get();
        ASSERT_EQ(kOk, gpu.device->createDescriptorHeap({DescriptorHeapType::CbvSrvUav, 1 + 2 * kBlockPoolBlockSize, true},
                                                        g.heap));
        heap = g.heap.get();
        g.heapCpuStart = heap->cpuStart();
        g.descriptorIncrement = gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
        g.blockPool.fill(1, 2, kBlockPoolBlockSize);
        bowTexture =
            CreateSceneTexture(*gpu.device, test::SolidTexture(1, 1, {255, 0, 0, 255}), heap->cpuStart());
        RecordTextureCopies(*gpu.list, bowTexture);
        gpu.runAndWait();
        descriptors.sceneHeap = heap;
        descriptors.descriptorIncrement =
            gpu.device->descriptorHandleIncrementSize(DescriptorHeapType::CbvSrvUav);
        drawing.descriptors = &descriptors;
        drawing.pipelines = &pipelines;
        drawing.fog = &fog;
        arrows.device = gpu.device.get();
        arrows.descriptors = &descriptors;
        arrows.entityModels = &entityModels;
        arrows.retire = [this](std::unique_ptr<Resource> buffer) { retired.push_back(std::move(buffer)); };
        drawing.drawNockedArrow =
            [this](CommandList& list, CharacterMesh& bow, float time, std::uint32_t slot)
        { DrawNockedArrow(arrows, list, bow, time, slot); };

        const SkinnedMeshVertex vertices[4] = {Vertex(-1, -1, 0, 0), Vertex(0, -1, 1, 0), Vertex(0, 1, 1, 1),
                                               Vertex(-1, 1, 0, 1)};
        const std::uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        CreateLoginBuffer(*gpu.device, bowVertices, vertices, sizeof vertices);
        CreateLoginBuffer(*gpu.device, bowIndices, indices, sizeof indices);
        CharacterMesh mesh;
        mesh.vertexView = {bowVertices->gpuVirtualAddress(), sizeof vertices, sizeof(SkinnedMeshVertex)};
        mesh.indexView = {bowIndices->gpuVirtualAddress(), sizeof indices, Format::R32Uint};
        mesh.indexCount = 6;
        mesh.kind = kBowMeshKind;
        mesh.bones.bindMatrices = {Matrix4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}};
        CreateCharacterPaletteBuffers(*gpu.device, mesh);
        character.meshes.push_back(std::move(mesh));
        character.visibleWithoutHelmet = {true};
        character.material = 1; // the texture's colour as it is
    }

    void TearDown() override
    {
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
    }

    // The arrow model as the world hands it over: one quad whose animation slides it right.
    static EntityModelData ArrowData()
    {
        EntityModelData arrow;
        arrow.textures.push_back(test::SolidTexture(1, 1, {0, 255, 0, 255}));
        EntityMeshData mesh;
        // The mesh's own positions are those of the last frame; the animation poses them.
        mesh.vertices = {Vertex(0.5f, -0.25f, 0, 0), Vertex(1, -0.25f, 1, 0), Vertex(1, 0.25f, 1, 1),
                         Vertex(0.5f, 0.25f, 0, 1)};
        mesh.indices = {0, 1, 2, 0, 2, 3};
        const std::vector<CookedVec3> normals(4, CookedVec3{0, 0, 1});
        mesh.animation.duration = 10;
        mesh.animation.frames = {{0, Strip(0, 0.5f), normals}, {10, Strip(0.5f, 1), normals}};
        arrow.meshes.push_back(std::move(mesh));
        return arrow;
    }

    // The renderer's pending buffer copies, recorded as a frame's start records them.
    void recordPendingCopies()
    {
        for (auto& [destination, source] : scene.gpu().pendingCopies)
        {
            gpu.list->copyBufferRegion(*destination, 0, *source, 0, source->desc().width);
            const TransitionBarrier barrier{destination, kAllSubresources, kStateCopyDest,
                                            kStateVertexAndConstantBuffer | kStateIndexBuffer};
            gpu.list->resourceBarrier(&barrier, 1);
            copied.push_back(std::move(source));
        }
        scene.gpu().pendingCopies.clear();
    }

    void loadArrow(const EntityModelData& data = ArrowData())
    {
        std::shared_ptr<UploadedCharacterModel> model = UploadDynamicWorldModel(scene, data);
        recordPendingCopies();
        entityModels[kNockedArrowEntityId] = ResidentModel{std::move(model), 0, 0};
    }

    void beginPicture()
    {
        target.begin(*gpu.list, {0, 0, 0, 1});
        gpu.list->setGraphicsRootSignature(*root);
        gpu.list->iaSetPrimitiveTopology(PrimitiveTopology::TriangleList);
        BindSceneDescriptors(descriptors, *gpu.list, *heap);
        std::array<float, 28> camera{}; // identity transform
        camera[0] = camera[5] = camera[10] = camera[15] = 1;
        gpu.list->setGraphicsRoot32BitConstants(0, 28, camera.data(), 0);
    }

    void drawBow(std::uint32_t slot, NockedArrow arrow)
    {
        DrawCharacterModel(drawing, *gpu.list, character,
                           {Matrix4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}}, slot, 0,
                           *heap, 1.0f, false, arrow);
    }

    // 'R' red, 'G' green, '.' the black clear colour, '?' otherwise, row by row.
    std::string picture()
    {
        const std::vector<std::uint8_t> pixels = target.read(gpu);
        std::string out;
        for (std::uint32_t y = 0; y < 8; ++y)
        {
            for (std::uint32_t x = 0; x < 8; ++x)
            {
                const std::uint32_t p = target.pixelAt(pixels, x, y);
                out += p == 0xFF0000FFu ? 'R' : p == 0xFF00FF00u ? 'G' : p == 0xFF000000u ? '.' : '?';
            }
            out += '\n';
        }
        return out;
    }

    static std::string Picture(const std::string& strip)
    {
        const std::string bowOnly = "RRRR....\n";
        return bowOnly + bowOnly + bowOnly + strip + strip + bowOnly + bowOnly + bowOnly;
    }

    TestGpu gpu;
    LoginShaders shaders;
    std::unique_ptr<RootSignature> root;
    LoginPipelineTable pipelines;
    test::TestPicture target;
    SceneRenderer scene;
    DescriptorHeap* heap = nullptr; // the scene's
    std::vector<std::unique_ptr<Resource>> copied;
    PendingTextureUpload bowTexture;
    std::unique_ptr<Resource> bowVertices, bowIndices;
    SceneDescriptorState descriptors;
    RendererFog fog;
    EntityModelTable entityModels;
    std::vector<std::unique_ptr<Resource>> retired;
    NockedArrowRenderer arrows;
    CharacterDrawRenderer drawing;
    CharacterModel character;
};

TEST_F(NockedArrowRenderTest, TheArrowFollowsTheBowsTimeUntilItIsLoosed)
{
    // Before any world there is no arrow model: the bow is drawn alone, without a failure.
    beginPicture();
    drawBow(0, {5.0f, true});
    EXPECT_EQ(Picture("RRRR....\n"), picture());

    // Halfway through its animation the arrow lies halfway along its path.
    loadArrow();
    beginPicture();
    drawBow(0, {5.0f, true});
    EXPECT_EQ(Picture("RRRR.GG.\n"), picture());

    // Past the end of the animation the arrow has been loosed; the bow stays.
    beginPicture();
    drawBow(0, {10.5f, true});
    EXPECT_EQ(Picture("RRRR....\n"), picture());
}

TEST_F(NockedArrowRenderTest, EachFrameSlotPosesItsOwnBuffer)
{
    loadArrow();
    // Two frames recorded before either runs: slot 1's pose at the end of the animation does not
    // replace the pose at its start that slot 0's draw reads, so both arrows are drawn.
    beginPicture();
    drawBow(0, {0.0f, true});
    drawBow(1, {10.0f, true});
    EXPECT_EQ(Picture("RRRRGGGG\n"), picture());
    const auto& buffers = character.meshes[0].nockedArrowVertices;
    ASSERT_TRUE(buffers[0] && buffers[1]);
    EXPECT_NE(buffers[0].get(), buffers[1].get());
    EXPECT_FALSE(buffers[2]);
}

TEST_F(NockedArrowRenderTest, AReplacedLargerArrowGetsANewBufferWhileTheOldOneIsRetired)
{
    loadArrow();
    beginPicture();
    drawBow(0, {5.0f, true});
    EXPECT_EQ(Picture("RRRR.GG.\n"), picture());

    // The same arrow with its four vertices twice: the slot's buffer is too small for it.
    EntityModelData larger = ArrowData();
    EntityMeshData& mesh = larger.meshes[0];
    mesh.vertices.insert(mesh.vertices.end(), mesh.vertices.begin(), mesh.vertices.end());
    for (VertexAnimationFrame& frame : mesh.animation.frames)
    {
        frame.positions.insert(frame.positions.end(), frame.positions.begin(), frame.positions.end());
        frame.normals.insert(frame.normals.end(), frame.normals.begin(), frame.normals.end());
    }
    loadArrow(larger);
    beginPicture();
    drawBow(0, {5.0f, true});
    EXPECT_EQ(Picture("RRRR.GG.\n"), picture());
    EXPECT_EQ(1u, retired.size());
    EXPECT_EQ(8u * sizeof(SkinnedMeshVertex), character.meshes[0].nockedArrowVertices[0]->desc().width);
}

TEST_F(NockedArrowRenderTest, TheWorldsArrowStandsAtItsFirstFrameWhereverItsAnimationIsNotPlayed)
{
    StoreNockedArrowModel(scene, ArrowData());
    recordPendingCopies();
    ASSERT_NE(nullptr, FindEntityModel(scene.actorPass(), kNockedArrowEntityId));
    const std::uint64_t bytes = scene.actorPass().entityResidentBytes;
    EXPECT_GT(bytes, 0u);

    // Drawn from its own vertices, the arrow shows the first frame (x 0..0.5).
    std::shared_ptr<UploadedCharacterModel> stored = scene.actorPass().entityModels.at(0).model;
    stored->model.meshes[0].animatedVertices.reset();
    entityModels[kNockedArrowEntityId] = ResidentModel{stored, 0, 0};
    beginPicture();
    drawBow(2, {50.0f, true});
    EXPECT_EQ(Picture("RRRRGG..\n"), picture());
    EXPECT_FALSE(character.meshes[0].nockedArrowVertices[2]);

    // A second arrow replaces the first, which waits in the retire list; the bytes stay counted once.
    StoreNockedArrowModel(scene, ArrowData());
    EXPECT_EQ(1u, scene.gpu().retireList.size());
    EXPECT_EQ(bytes, scene.actorPass().entityResidentBytes);
}

TEST_F(NockedArrowRenderTest, MalformedEntityModelsAreRefusedBeforeAnyUpload)
{
    struct Case
    {
        const char* what;
        void (*spoil)(EntityModelData&);
    };
    const Case cases[] = {
        {"no meshes", [](EntityModelData& d) { d.meshes.clear(); }},
        {"no textures", [](EntityModelData& d) { d.textures.clear(); }},
        {"partial triangle", [](EntityModelData& d) { d.meshes[0].indices.pop_back(); }},
        {"index outside the vertices", [](EntityModelData& d) { d.meshes[0].indices[2] = 4; }},
        {"texture outside the textures", [](EntityModelData& d) { d.meshes[0].texture = 1; }},
        {"frame of another size",
         [](EntityModelData& d) { d.meshes[0].animation.frames[1].normals.pop_back(); }},
    };
    for (const Case& c : cases)
    {
        EntityModelData data = ArrowData();
        c.spoil(data);
        try
        {
            UploadDynamicWorldModel(scene, data);
            ADD_FAILURE() << c.what << " was uploaded";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ("Unsupported entity model/action/material upload", e.what()) << c.what;
        }
    }
}

} // namespace
} // namespace native
