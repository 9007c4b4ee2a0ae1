/*
 * Checks BuildStaticSceneGeometry without a GPU: a factory hands out buffers that keep their bytes
 * in memory, and the tests read those bytes back beside the returned draw records. The buffers
 * arrive in the order vertex, index, lightmap, and the tests tell them apart by that position.
 * Refused scenes go through a helper that turns the thrown exception into its text, with an empty
 * string standing for a build that succeeded.
 */
#include "client/render/static_scene_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

namespace native
{
namespace
{

using namespace platform::gpu;

// A buffer that keeps its bytes and a made-up address.
class MemoryBuffer : public Resource
{
  public:
    // Copies the bytes, so the contents stay readable after the builder's own arrays are gone.
    MemoryBuffer(const void* data, std::uint64_t size, GpuVirtualAddress address)
        : bytes(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size),
          address_(address)
    {
        desc_ = ResourceDesc::Buffer(size);
    }
    const ResourceDesc& desc() const override { return desc_; }
    HRESULT map(std::uint32_t, const Range*, void**) override { return kFail; }
    void unmap(std::uint32_t, const Range*) override {}
    GpuVirtualAddress gpuVirtualAddress() const override { return address_; }
    std::vector<std::uint8_t> bytes;

  private:
    ResourceDesc desc_;
    GpuVirtualAddress address_;
};

struct Buffers
{
    // Raw pointers in creation order. The geometry returned by the build owns the buffers, so read
    // these only while that geometry is alive.
    std::vector<MemoryBuffer*> made;
    StaticSceneBufferFactory factory()
    {
        // The lambda holds a pointer to this object, which must therefore outlive the factory.
        // Addresses step by 0x10000: the first buffer sits at 0x10000 and the second at 0x20000,
        // so for small buffers a view's location shows both its buffer and its byte offset.
        return [this](const void* data, std::uint64_t size)
        {
            auto b = std::make_unique<MemoryBuffer>(data, size, 0x10000 * (made.size() + 1));
            made.push_back(b.get());
            return std::unique_ptr<Resource>(std::move(b));
        };
    }
};

// A triangle whose bounding box runs from (x, 0, 0) to (x + 2, 2, 2). The box centre is (x + 1, 1,
// 1) and all three corners lie sqrt(3) from it, which gives the bounds tests exact values.
StaticScenePart StaticSceneGeometryTriangle(float x, bool textured = true)
{
    StaticScenePart part;
    part.vertices = {
        {x, 0, 0, 0xFFFFFFFF, 0, 0}, {x + 2, 0, 0, 0xFFFFFFFF, 1, 0}, {x, 2, 2, 0xFFFFFFFF, 0, 1}};
    part.indices = {0, 1, 2};
    part.hasTexture = textured;
    return part;
}

// Returns the text of the exception thrown by the build, or an empty string when nothing was
// thrown. The geometry is discarded.
std::string BuildError(const StaticSceneInput& scene)
{
    Buffers buffers;
    try
    {
        BuildStaticSceneGeometry(scene, buffers.factory());
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "";
}

TEST(StaticSceneGeometry, PartsShareOneBufferAndDrawByTheirOffsets)
{
    StaticSceneInput scene;
    scene.parts = {StaticSceneGeometryTriangle(0), StaticSceneGeometryTriangle(10, false)};
    scene.parts[1].indices = {2, 1, 0, 0, 1, 2};
    scene.partTextures = {5, 6};
    Buffers buffers;
    const StaticSceneGeometry g = BuildStaticSceneGeometry(scene, buffers.factory());
    ASSERT_EQ(2u, buffers.made.size()); // no lightmap stream
    EXPECT_EQ(6u * 24, buffers.made[0]->bytes.size());
    std::uint32_t indices[9];
    ASSERT_EQ(sizeof indices, buffers.made[1]->bytes.size());
    std::memcpy(indices, buffers.made[1]->bytes.data(), sizeof indices);
    EXPECT_EQ(2u, indices[3]); // indices stay relative to their part

    ASSERT_EQ(2u, g.draws.size());
    // The first part has three vertices and three indices, so the second starts at vertex 3 and
    // index 3. The same place is also given as byte offsets in the part's own views: 3 * 24 = 72
    // for vertices and 3 * 4 = 12 for indices. A draw uses either the shared views with the
    // offsets or the part's views without them.
    const StaticPartDraw& second = g.draws[1];
    EXPECT_EQ(3u, second.firstIndex);
    EXPECT_EQ(3, second.baseVertex);
    EXPECT_EQ(6u, second.indexCount);
    EXPECT_EQ(0x10000u + 3 * 24, second.vertexView.bufferLocation);
    EXPECT_EQ(0x20000u + 3 * 4, second.indexView.bufferLocation);
    EXPECT_EQ(6u, second.texture);
    EXPECT_TRUE(second.diffuseOnly);
    EXPECT_FALSE(g.draws[0].diffuseOnly);
    EXPECT_EQ((std::array<float, 3>{11, 1, 1}), second.boundsCentre);
    EXPECT_FLOAT_EQ(std::sqrt(3.0f), second.boundsRadius);
    EXPECT_FALSE(g.opaqueMesh); // login scenes have none
}

TEST(StaticSceneGeometry, SizeLimitsAndBadListsAreRefused)
{
    StaticSceneInput empty;
    EXPECT_EQ("Invalid aggregate scene GPU buffer size", BuildError(empty));
    StaticSceneInput noIndices;
    noIndices.parts = {StaticSceneGeometryTriangle(0)};
    noIndices.parts[0].indices.clear();
    noIndices.partTextures = {0};
    EXPECT_EQ("Invalid aggregate scene GPU buffer size", BuildError(noIndices));

    // Pins the vertex limit of a non-world scene: 2,000,000 pass and one more is refused, while
    // the same count passes once the scene is a world.
    StaticSceneInput big;
    big.parts = {StaticSceneGeometryTriangle(0)};
    big.parts[0].vertices.resize(2'000'000);
    big.partTextures = {0};
    EXPECT_EQ("", BuildError(big));
    big.parts[0].vertices.resize(2'000'001);
    EXPECT_EQ("Invalid aggregate scene GPU buffer size", BuildError(big));
    big.world = true;
    EXPECT_EQ("", BuildError(big));

    StaticSceneInput shortTextures;
    shortTextures.parts = {StaticSceneGeometryTriangle(0), StaticSceneGeometryTriangle(1)};
    shortTextures.partTextures = {0};
    EXPECT_EQ("invalid vector subscript", BuildError(shortTextures));
}

TEST(StaticSceneGeometry, LightmapStreamCoversEveryPart)
{
    StaticSceneInput scene;
    scene.parts = {StaticSceneGeometryTriangle(0), StaticSceneGeometryTriangle(1)};
    scene.partTextures = {0, 0};
    scene.parts[0].lightmapUvs = {{0.5f, 0.25f}, {1, 1}, {0, 1}};
    scene.parts[1].lightmapUvs = {{9, 9}}; // unlit and mismatched: zeros instead
    scene.lightmaps = {{7, true}, {8, false}};
    Buffers buffers;
    const StaticSceneGeometry g = BuildStaticSceneGeometry(scene, buffers.factory());
    ASSERT_EQ(3u, buffers.made.size());
    // Six vertices with two floats each make 12 floats, or 48 bytes.
    std::vector<float> uvs(12);
    ASSERT_EQ(48u, buffers.made[2]->bytes.size());
    std::memcpy(uvs.data(), buffers.made[2]->bytes.data(), 48);
    EXPECT_EQ((std::vector<float>{0.5f, 0.25f, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0}), uvs);
    EXPECT_EQ(8u, g.lightmapView.strideInBytes);
    EXPECT_TRUE(g.draws[0].hasLightmap);
    EXPECT_EQ(7u, g.draws[0].lightmapTexture);
    EXPECT_FALSE(g.draws[1].hasLightmap);

    // Four UVs against three vertices are an error here because part 0 is lit; the unlit part 1
    // got through with its one UV.
    scene.parts[0].lightmapUvs.push_back({0, 0});
    EXPECT_EQ("DG lightmap UVs do not match the part's vertices", BuildError(scene));
}

TEST(StaticSceneGeometry, OpaqueMeshTakesOpaqueNonTerrainPartsOutsideExclusions)
{
    StaticSceneInput scene;
    scene.world = true;
    // 0 terrain; 1, 2 share opaque texture 0; 3 transparent texture 1; 4 diffuse only;
    // 5 excluded by kind 2; 6 in a kind-1 range without flag; 7 not a scene texture.
    for (int i = 0; i < 8; ++i)
        scene.parts.push_back(StaticSceneGeometryTriangle(float(i), i != 4));
    scene.terrainBlockCount = 1;
    scene.parts[0].fieldBlock = true;
    scene.parts[0].fieldCellSpheres = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    scene.partTextures = {0, 0, 0, 1, 0, 0, 0, 9};
    scene.sceneTextureCount = 2;
    // The last entry reaches far beyond the eight parts, and the build must still succeed.
    scene.exclusions = {{2, 5, 1, false}, {1, 6, 1, false}, {0, 7, 50, true}};
    std::map<std::uint32_t, int> asked;
    scene.textureIsTransparent = [&](std::uint32_t slot)
    {
        ++asked[slot];
        return slot == 1;
    };
    Buffers buffers;
    const StaticSceneGeometry g = BuildStaticSceneGeometry(scene, buffers.factory());
    // Parts 1 and 2 share slot 0, yet it is asked about once. Slot 9 is not below
    // sceneTextureCount, so it never reaches the callback.
    EXPECT_EQ((std::map<std::uint32_t, int>{{0, 1}, {1, 1}}), asked);
    std::vector<bool> occluders;
    for (const auto& d : g.draws)
        occluders.push_back(d.opaqueOccluder);
    EXPECT_EQ((std::vector<bool>{false, true, true, false, true, false, true, false}), occluders);
    ASSERT_TRUE(g.opaqueMesh);
    // Parts 1, 2, 4 and 6 remain: four triangles of nine floats. Their indices are rebased to run
    // on from 0 to 11, unlike those in the GPU index buffer.
    EXPECT_EQ(4u * 9, g.opaqueMesh->positions.size());
    EXPECT_EQ((std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), g.opaqueMesh->indices);
    EXPECT_EQ(2.0f, g.opaqueMesh->positions[9]); // the second mesh part is part 2
    ASSERT_EQ(1u, g.terrainCellSpheres.size());  // one sphere list per terrain block
    ASSERT_EQ(2u, g.terrainCellSpheres[0].size());
    EXPECT_EQ(7.0f, g.terrainCellSpheres[0][1].z);
}

// The part counts as terrain through terrainBlockCount but is not marked as a field block, so the
// build throws rather than returning an empty sphere list.
TEST(StaticSceneGeometry, ATerrainBlockNotBuiltAsAFieldPatchHasNoCellBounds)
{
    StaticSceneInput scene;
    scene.parts.push_back(StaticSceneGeometryTriangle(0, true));
    scene.partTextures = {0};
    scene.terrainBlockCount = 1;
    EXPECT_EQ("Field block bounds require a BuildFieldGeometry patch", BuildError(scene));
}

TEST(StaticSceneGeometry, PointPartHasZeroRadius)
{
    StaticSceneInput scene;
    scene.parts = {StaticSceneGeometryTriangle(0)};
    for (auto& v : scene.parts[0].vertices.edit())
        v.x = v.y = v.z = 3;
    scene.partTextures = {0};
    Buffers buffers;
    const auto g = BuildStaticSceneGeometry(scene, buffers.factory());
    // DrawStaticScene skips its frustum test for a radius of zero, so such a part is not culled by
    // the frustum.
    EXPECT_EQ(0.0f, g.draws[0].boundsRadius);
    EXPECT_EQ((std::array<float, 3>{3, 3, 3}), g.draws[0].boundsCentre);
}

} // namespace
} // namespace native
