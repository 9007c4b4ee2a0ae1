/*
 * Checks how modern terrain and objects become GPU resources, from the geometry built on the CPU
 * to textures read back from a test device. Small made-up inputs carry their layer, map and level
 * in their bytes, so a read-back shows which image landed in which slot. Bad inputs are checked by
 * the exact message or the exception type they raise. One test writes sample content to a
 * temporary folder and takes it through the content readers to the finished resources.
 */
#include "client/data/content_source.h"
#include "client/render/login_pipelines.h"
#include "client/render/modern_shadow_casters.h"
#include "client/render/modern_world_resources.h"
#include "client/render/thrown_text_test_support.h"
#include "client/world/compiled_assets.h"
#include "client/world/modern_terrain.h"
#include "platform/gpu/test_gpu.h"
#include "platform/test_temp_folder.h"
#include "tools/fixtures/nworld_writers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace native
{
namespace
{

using namespace platform::gpu;

// A square texture of size texels and its halving mip chain, every texel of level l the bytes
// (seed, l, 0, 255).
CompiledTexture ModernTestTexture(std::uint32_t size, std::uint8_t seed, std::uint32_t levels = 2)
{
    // The level is stored in the second byte, so a texel read back tells both its image and its
    // mip level. A size of 4 with two levels gives 4 x 4 and 2 x 2 texels.
    CompiledTexture texture;
    texture.width = texture.height = size;
    for (std::uint32_t level = 0; level < levels; ++level)
    {
        // The side stops at 1, so a chain longer than the size allows still has one texel in its
        // last levels.
        const std::uint32_t side = std::max<std::uint32_t>(1, size >> level);
        std::vector<std::uint8_t> texels;
        for (std::uint32_t i = 0; i < side * side; ++i)
            texels.insert(texels.end(), {seed, static_cast<std::uint8_t>(level), 0, 255});
        texture.levels.push_back(texels);
    }
    return texture;
}

// The terrain is flat and starts at (10, 20) rather than the origin, so a lost offset shows up in
// the chunk bounds. The layer count is not limited here, which lets the tests pass none or nine.
ModernTerrain ModernTestTerrain(std::uint32_t side, std::size_t layers)
{
    ModernTerrain terrain;
    terrain.minX = 10;
    terrain.minZ = 20;
    terrain.maxX = 10 + static_cast<float>(side - 1);
    terrain.maxZ = 20 + static_cast<float>(side - 1);
    terrain.side = side;
    terrain.spacing = 1;
    terrain.heights.assign(std::size_t{side} * side, 0.0f);
    terrain.weightSide = 4;
    terrain.weights0.assign(4 * 4 * 4, 255);
    terrain.weights1.assign(4 * 4 * 4, 0);
    for (std::size_t l = 0; l < layers; ++l)
    {
        ModernTerrainLayer layer;
        // The first layer's tile size lies below the 0.05 floor that the geometry builder applies,
        // so its constant must come out as 1 / 0.05 = 20 and not 100.
        layer.tileSize = l == 0 ? 0.01f : 4.0f;
        layer.tint = {1, 0.5f, 0.25f};
        layer.roughnessScale = 0.5f;
        // The seed is 10 * layer + map, so layer 1 has the seeds 10, 11 and 12.
        for (std::size_t map = 0; map < 3; ++map)
            layer.textures[map] = ModernTestTexture(4, static_cast<std::uint8_t>(10 * l + map));
        terrain.layers.push_back(layer);
    }
    return terrain;
}

WorldObjects ModernTestObjects()
{
    WorldObjects objects;
    WorldObjectMesh mesh;
    mesh.name = "crate";
    mesh.vertices = {{{0, 0, 0}, {0, 1, 0}, {0, 0}}, {{1, 0, 0}, {0, 1, 0}, {1, 0}}, {{0, 2, 1}, {0, 1, 0}, {0, 1}}};
    mesh.indices = {0, 1, 2};
    // These bounds are larger than the triangle on purpose of easy numbers: the diagonal is sqrt(4
    // + 16 + 16) = 6, which gives a radius of 3 and a centre height of 2. They also show that the
    // stated bounds count, not the vertices.
    mesh.boundsMin = {0, 0, 0};
    mesh.boundsMax = {2, 4, 4};
    for (std::size_t t = 0; t < 3; ++t)
        mesh.textures[t] = ModernTestTexture(2, static_cast<std::uint8_t>(50 + t), 1);
    objects.meshes = {mesh};
    objects.instances = {{0, {1, 2, 3}, 0, 1}};
    return objects;
}

TEST(ModernTerrainGeometry, ChunksOfAtMost64QuadsAndLayerSlots)
{
    // Two samples a side: one chunk of one quad.
    ModernTerrainGeometry two = BuildModernTerrainGeometry(ModernTestTerrain(2, 1));
    // The quad is split along the edge between vertices 1 and 2, and both triangles use that edge.
    // The terrain starts at (10, 20), so one quad ends at (11, 21).
    ASSERT_EQ(two.chunks.size(), 1u);
    EXPECT_EQ(two.indices, (std::vector<std::uint32_t>{0, 2, 1, 1, 2, 3}));
    EXPECT_EQ(two.chunks[0].maximum[0], 11.0f);
    EXPECT_EQ(two.chunks[0].maximum[2], 21.0f);

    // 129 quads a side: chunks of 64, 64 and 1 quads each way, rows outer.
    const ModernTerrainGeometry large = BuildModernTerrainGeometry(ModernTestTerrain(130, 3));
    // Chunks start at quads 0, 64 and 128 each way. Chunk 2 ends the first row and is 1 quad wide
    // and 64 deep; chunk 8 is the last corner with a single quad.
    ASSERT_EQ(large.chunks.size(), 9u);
    EXPECT_EQ(large.chunks[0].indexCount, 64u * 64u * 6u);
    EXPECT_EQ(large.chunks[2].indexCount, 64u * 6u);
    EXPECT_EQ(large.chunks[8].indexCount, 6u);
    EXPECT_EQ(large.chunks[8].minimum[0], 10.0f + 128.0f);
    EXPECT_EQ(large.indices.size(), 129u * 129u * 6u);
    // Three layers: slots 3 to 7 repeat layer 2, marked unused; a tile below 0.05 counts as 0.05.
    EXPECT_FLOAT_EQ(large.layerConstants[0], 20.0f);
    // The first 32 constants hold four per slot, starting with the inverse tile size; the next 32
    // hold the roughness scale and the in-use flag of each slot. Slot 7 repeats layer 2, whose
    // tile size of 4 gives 0.25.
    EXPECT_FLOAT_EQ(large.layerConstants[4 * 7], 0.25f);
    EXPECT_EQ(large.layerConstants[32 + 4 * 2 + 1], 1.0f);
    EXPECT_EQ(large.layerConstants[32 + 4 * 3 + 1], 0.0f);
    EXPECT_EQ(large.layerConstants[32 + 4 * 7], 0.5f);

    // A slope's normal leans away from the rise.
    ModernTerrain slope = ModernTestTerrain(3, 1);
    // Heights rise by 1 per column. For the middle vertex, number 4, the raw normal is (-2, 2, 0),
    // so x is negative and as large as y after scaling.
    slope.heights = {0, 1, 2, 0, 1, 2, 0, 1, 2};
    const ModernTerrainGeometry tilted = BuildModernTerrainGeometry(slope);
    EXPECT_LT(tilted.vertices[4 * 6 + 3], 0.0f);
    EXPECT_NEAR(tilted.vertices[4 * 6 + 3], -tilted.vertices[4 * 6 + 4], 1e-6);
}

TEST(ModernTerrainGeometry, InvalidDataAndLayersOfAnotherSizeAreRefused)
{
    const auto refused = [](const ModernTerrain& terrain) {
        return test::ThrownText([&] { BuildModernTerrainGeometry(terrain); });
    };
    // Each of these breaks a single rule: too many layers, no layer, a weight map one byte short,
    // and a side of 1. The last gets one height to match its side, so that the side itself is what
    // is refused.
    ModernTerrain nine = ModernTestTerrain(2, 9);
    ModernTerrain none = ModernTestTerrain(2, 0);
    ModernTerrain weights = ModernTestTerrain(2, 1);
    weights.weights1.pop_back();
    ModernTerrain flat = ModernTestTerrain(2, 1);
    flat.side = 1;
    flat.heights = {0};
    for (const ModernTerrain* bad : {&nine, &none, &weights, &flat})
        EXPECT_EQ(refused(*bad), "Modern terrain: invalid terrain data");

    // Width, height and chain length of every image count, not only the widths.
    ModernTerrain taller = ModernTestTerrain(2, 2);
    // The stated height alone changes and the level data stays as it was, so the comparison must
    // look at the height field. The reference is the first image of layer 0.
    taller.layers[1].textures[1].height = 8;
    ModernTerrain shorterChain = ModernTestTerrain(2, 2);
    shorterChain.layers[1].textures[2] = ModernTestTexture(4, 1, 1);
    ModernTerrain narrower = ModernTestTerrain(2, 2);
    narrower.layers[1].textures[0] = ModernTestTexture(2, 1, 2);
    for (const ModernTerrain* bad : {&taller, &shorterChain, &narrower})
        EXPECT_EQ(refused(*bad), "Modern terrain: layer textures differ in size");
}

TEST(ModernWorldResources, TheTerrainAndObjectsBuildTheirPipelinesAndTextures)
{
    TestGpu gpu;
    const std::unique_ptr<ModernTerrainResources> terrain = CreateModernTerrainRenderer(*gpu.device, ModernTestTerrain(3, 2));
    ASSERT_NE(terrain, nullptr);
    EXPECT_NE(terrain->terrainPipeline, nullptr);
    EXPECT_NE(terrain->grassPipeline, nullptr);
    // Three samples a side make 9 vertices of six floats, 24 bytes each.
    EXPECT_EQ(terrain->vertexView.sizeInBytes, 9u * 24u);
    EXPECT_EQ(terrain->vertexView.strideInBytes, 24u);
    EXPECT_EQ(terrain->layerArrays[0]->desc().depthOrArraySize, 8);
    // Slot 7 of the colour array holds the last layer (1); its second level too.
    const std::uint32_t mips = terrain->layerArrays[0]->desc().mipLevels;
    // Subresources are numbered by slice and then level, so with two levels this reads number 15.
    // The expected bytes are seed 10, for layer 1 and map 0, and level 1.
    const std::vector<std::uint8_t> slot7 = gpu.readTexture(*terrain->layerArrays[0], kStatePixelShaderResource, 7 * mips + 1);
    ASSERT_GE(slot7.size(), 4u);
    EXPECT_EQ(slot7[0], 10);
    EXPECT_EQ(slot7[1], 1);
    const std::vector<std::uint8_t> heights = gpu.readTexture(*terrain->heightTexture, kStatePixelShaderResource);
    EXPECT_EQ(heights.size(), 9u * 4u);

    const std::unique_ptr<ModernObjectResources> objects = CreateModernObjectRenderer(*gpu.device, ModernTestObjects());
    ASSERT_EQ(objects->meshes.size(), 1u);
    EXPECT_NE(objects->objectPipeline, nullptr);
    EXPECT_NE(objects->shadowPipeline, nullptr);
    EXPECT_FLOAT_EQ(objects->meshes[0].radius, 3.0f);
    EXPECT_FLOAT_EQ(objects->meshes[0].centreHeight, 2.0f);
    EXPECT_EQ(objects->meshes[0].indexCount, 3u);
    EXPECT_EQ(objects->meshes[0].vertexView.sizeInBytes, 96u);
    // The third texture of the mesh was made with seed 50 + 2, so 52 proves that the three
    // textures kept their order.
    const std::vector<std::uint8_t> packed = gpu.readTexture(*objects->meshes[0].textures[2], kStatePixelShaderResource);
    ASSERT_GE(packed.size(), 4u);
    EXPECT_EQ(packed[0], 52);

    // No mesh, a mesh without a picture, and an instance past the meshes are refused.
    WorldObjects empty;
    EXPECT_EQ(test::ThrownText([&] { CreateModernObjectRenderer(*gpu.device, empty); }),
              "Modern objects: invalid object data");
    WorldObjects incomplete = ModernTestObjects();
    // The first and third textures stay whole, so one empty texture is enough to refuse the mesh,
    // and the message ends with the mesh's name.
    incomplete.meshes[0].textures[1].levels.clear();
    EXPECT_EQ(test::ThrownText([&] { CreateModernObjectRenderer(*gpu.device, incomplete); }),
              "Modern objects: incomplete mesh crate");
    WorldObjects stray = ModernTestObjects();
    // With a single mesh the valid index is 0, so 1 is the smallest one that must be refused.
    stray.instances.push_back({1, {}, 0, 1});
    EXPECT_EQ(test::ThrownText([&] { CreateModernObjectRenderer(*gpu.device, stray); }),
              "Modern objects: instance names an unknown mesh");
}

// The upload context copies through its own staging with padded rows and refuses images that
// cannot fill the texture: no image, a later slice short of a level, a level short of bytes.
TEST(ModernUploadContext, TextureArraysArriveWholeAndShortImagesAreRefused)
{
    // 65536 bytes for a side of 256 means one byte per texel. The helper stores the bytes as given
    // and does not tie them to a format.
    const ModernTextureImage square = MakeSquareImage(std::vector<std::uint8_t>(65536, 7), 256);
    EXPECT_EQ(square.width, 256u);
    EXPECT_EQ(square.height, 256u);
    ASSERT_EQ(square.levels.size(), 1u);
    EXPECT_EQ(square.levels[0].size(), 65536u);

    TestGpu gpu;
    std::vector<std::uint8_t> texels;
    for (std::uint8_t i = 0; i < 3 * 3 * 4; ++i)
        texels.push_back(i);
    {
        ModernUploadContext upload(*gpu.device);
        const ModernTextureImage odd = MakeSquareImage(texels, 3); // 12-byte rows, 256-byte pitch
        const std::unique_ptr<Resource> texture = upload.uploadTextureArray({&odd, &odd}, Format::R8G8B8A8Unorm);
        upload.submitAndWait();
        // With one level per image, subresource 1 is the second slice. Comparing all 36 bytes
        // shows that the row padding did not get into the texture.
        EXPECT_EQ(gpu.readTexture(*texture, kStatePixelShaderResource, 1), texels);
    }
    // A refusal ends the load: its context is dropped unsubmitted.
    const CompiledTexture full = ModernTestTexture(4, 1, 3);
    // The first image sets the number of levels to 3, so looking up the third level of this one
    // throws std::out_of_range.
    const CompiledTexture shortChain = ModernTestTexture(4, 2, 2);
    EXPECT_THROW(ModernUploadContext(*gpu.device).uploadTextureArray({&full, &shortChain}, Format::R8G8B8A8Unorm),
                 std::out_of_range);
    EXPECT_THROW(ModernUploadContext(*gpu.device).uploadTextureArray({}, Format::R8G8B8A8Unorm), std::out_of_range);
    // A 2 x 2 image of four-byte texels needs 16 bytes, and this one has 8.
    const ModernTextureImage thin = MakeSquareImage(std::vector<std::uint8_t>(8, 0), 2);
    EXPECT_EQ(test::ThrownText([&]
                               { ModernUploadContext(*gpu.device).uploadTextureArray({&thin}, Format::R8G8B8A8Unorm); }),
              "Modern terrain: texture image size");
}

// The demo's compiled field map carries a modern terrain and one modern object: read from its
// content as the world registry reads them, both are built on the software device.
TEST(ModernWorldResources, TheDemoMapsModernContentBuildsItsRenderers)
{
    const platform::TestTempFolder folder;
    const fixtures::ModernWorldContent content = fixtures::SampleModernContent(7);
    for (const auto& [name, bytes] : content.files)
    {
        const std::filesystem::path path = folder.path() / name;
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary that closes at the end of the statement, so the bytes are in
        // the file before the content source opens the folder.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    const std::shared_ptr<ContentSource> source = OpenLooseDevSource(folder.path(), 1 << 24);
    const std::shared_ptr<ModernTerrain> terrain = ReadModernTerrain(content.mter, *source, MapTextureFolder(7));
    const std::shared_ptr<WorldObjects> objects = ReadWorldObjects(content.mobj, *source, 7, 2);
    TestGpu gpu;
    const std::unique_ptr<ModernTerrainResources> ground = CreateModernTerrainRenderer(*gpu.device, *terrain);
    EXPECT_NE(ground->terrainPipeline, nullptr);
    EXPECT_NE(ground->grassPipeline, nullptr);
    EXPECT_FALSE(ground->chunks.empty());
    const std::vector<std::uint8_t> colour = gpu.readTexture(*ground->layerArrays[0], kStatePixelShaderResource);
    // The sizes are compared first with an assertion, so the byte comparison below runs on equal
    // lengths. Subresource 0 is the first level of slot 0, which is layer 0's colour image.
    ASSERT_EQ(colour.size(), terrain->layers[0].textures[0].levels[0].size());
    EXPECT_EQ(colour, terrain->layers[0].textures[0].levels[0]);
    const std::unique_ptr<ModernObjectResources> built = CreateModernObjectRenderer(*gpu.device, *objects);
    EXPECT_EQ(built->meshes.size(), objects->meshes.size());
    EXPECT_NE(built->objectPipeline, nullptr);
}

TEST(ModernWorldResources, TheSunShadowCasterPipelinesBuildOnDepthAlone)
{
    TestGpu gpu;
    // The shaders and the root signature are made first because creating the caster pipelines
    // takes both. The test checks that the three pipelines exist and draws nothing with them.
    const LoginShaders shaders = LoginShaders::CompileAll();
    const std::unique_ptr<RootSignature> root = CreateLoginRootSignature(*gpu.device);
    ModernShadowCasterPipelines pipelines;
    CreateModernShadowCasterPipelines(*gpu.device, *root, shaders, pipelines);
    EXPECT_NE(pipelines.terrain, nullptr);
    EXPECT_NE(pipelines.caster, nullptr);
    EXPECT_NE(pipelines.skinned, nullptr);
}

} // namespace
} // namespace native
