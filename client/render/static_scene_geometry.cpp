/*
 * Packs the parts of a static scene into one vertex and one index buffer and returns a draw record
 * for each part. Sizes are checked first, then the buffers are made through the given factory,
 * with a lightmap UV buffer beside them when a part needs it. The draws follow in part order,
 * terrain blocks first, so an index into the parts also works for the draws. World scenes also get
 * a CPU mesh of their opaque, non-terrain parts, and the draws that went into it are marked as
 * occluders.
 */
#include "client/render/static_scene_geometry.h"

#include "client/render/gpu_utilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace native
{

using namespace platform::gpu;

namespace
{

// These limits also keep the byte sizes within the 32-bit fields of the buffer views: 36,000,000
// indices take 144,000,000 bytes.
constexpr std::uint64_t kLoginVertexLimit = 2'000'000;
constexpr std::uint64_t kLoginIndexLimit = 9'000'000;
constexpr std::uint64_t kWorldVertexLimit = 12'000'000;
constexpr std::uint64_t kWorldIndexLimit = 36'000'000;

// Takes the middle of the bounding box as centre and half its diagonal as radius, so the sphere
// holds every vertex but may be larger than the tightest one. A box of 6 x 8 x 0 gives half sides
// 3 and 4 and radius 5. Without vertices the draw keeps its initial bounds.
void SetBounds(StaticPartDraw& draw, std::span<const StaticSceneVertex> vertices)
{
    if (vertices.empty())
        return;
    std::array<float, 3> lo{vertices[0].x, vertices[0].y, vertices[0].z};
    std::array<float, 3> hi = lo;
    for (const auto& v : vertices)
    {
        const float p[3] = {v.x, v.y, v.z};
        for (int i = 0; i < 3; ++i)
        {
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
    }
    float squared = 0;
    for (int i = 0; i < 3; ++i)
    {
        draw.boundsCentre[i] = (lo[i] + hi[i]) * 0.5f;
        const float d = hi[i] - draw.boundsCentre[i];
        squared += d * d;
    }
    draw.boundsRadius = std::sqrt(squared);
}

} // namespace

// The returned function keeps a reference to the device and must not be called after the device is
// gone.
StaticSceneBufferFactory DeviceStaticSceneBuffers(Device& device)
{
    return [&device](const void* data, std::uint64_t size)
    {
        std::unique_ptr<Resource> buffer;
        CreateLoginBuffer(device, buffer, data, size);
        return buffer;
    };
}

StaticSceneGeometry BuildStaticSceneGeometry(const StaticSceneInput& scene,
                                             const StaticSceneBufferFactory& buffers)
{
    // Summed in 64 bits, so the totals can't wrap before they are compared with the limits. A
    // single empty part is allowed; only a scene without any vertices or any indices is refused.
    std::uint64_t vertexTotal = 0;
    std::uint64_t indexTotal = 0;
    for (const auto& part : scene.parts)
    {
        vertexTotal += part.vertices.size();
        indexTotal += part.indices.size();
    }
    const std::uint64_t vertexLimit = scene.world ? kWorldVertexLimit : kLoginVertexLimit;
    const std::uint64_t indexLimit = scene.world ? kWorldIndexLimit : kLoginIndexLimit;
    if (vertexTotal == 0 || indexTotal == 0 || vertexTotal > vertexLimit || indexTotal > indexLimit)
        throw std::runtime_error("Invalid aggregate scene GPU buffer size");

    // The CPU copies live only in this block and are freed before the lightmap UVs are gathered.
    // The factory must therefore have taken the data by the time it returns.
    StaticSceneGeometry geometry;
    {
        std::vector<StaticSceneVertex> vertices;
        std::vector<std::uint32_t> indices;
        vertices.reserve(vertexTotal);
        indices.reserve(indexTotal);
        for (const auto& part : scene.parts)
        {
            vertices.insert(vertices.end(), part.vertices.begin(), part.vertices.end());
            // Indices are copied as they are and still count from their own part's first vertex,
            // so each draw needs its vertex offset.
            indices.insert(indices.end(), part.indices.begin(), part.indices.end());
        }
        geometry.vertexBuffer = buffers(vertices.data(), vertices.size() * sizeof(StaticSceneVertex));
        geometry.indexBuffer = buffers(indices.data(), indices.size() * sizeof(std::uint32_t));
    }
    geometry.vertexView = {geometry.vertexBuffer->gpuVirtualAddress(),
                           static_cast<std::uint32_t>(vertexTotal * sizeof(StaticSceneVertex)),
                           sizeof(StaticSceneVertex)};
    geometry.indexView = {geometry.indexBuffer->gpuVirtualAddress(),
                          static_cast<std::uint32_t>(indexTotal * sizeof(std::uint32_t)), Format::R32Uint};

    // Needs one lightmap entry per part and at least one part in use. Otherwise no buffer is made,
    // and the loop below doesn't read scene.lightmaps.
    const bool lightmapList = scene.lightmaps.size() == scene.parts.size() &&
                              std::any_of(scene.lightmaps.begin(), scene.lightmaps.end(),
                                          [](const auto& l) { return l.lightmapped; });
    if (lightmapList)
    {
        for (std::size_t i = 0; i < scene.parts.size(); ++i)
            if (scene.lightmaps[i].lightmapped &&
                scene.parts[i].lightmapUvs.size() != scene.parts[i].vertices.size())
                throw std::runtime_error("DG lightmap UVs do not match the part's vertices");
        // Holds one UV for each vertex in the vertex buffer, in the same order. Parts without
        // matching UVs are filled with zeros; if they were skipped, the UVs of the parts after
        // them would slide onto the wrong vertices.
        std::vector<std::array<float, 2>> uvs;
        uvs.reserve(vertexTotal);
        for (const auto& part : scene.parts)
        {
            if (part.lightmapUvs.size() == part.vertices.size())
                uvs.insert(uvs.end(), part.lightmapUvs.begin(), part.lightmapUvs.end());
            else
                uvs.insert(uvs.end(), part.vertices.size(), std::array<float, 2>{0, 0});
        }
        geometry.lightmapBuffer = buffers(uvs.data(), uvs.size() * sizeof(uvs[0]));
        geometry.lightmapView = {geometry.lightmapBuffer->gpuVirtualAddress(),
                                 static_cast<std::uint32_t>(uvs.size() * sizeof(uvs[0])), 8};
    }

    std::uint32_t firstVertex = 0;
    std::uint32_t firstIndex = 0;
    geometry.draws.reserve(scene.parts.size());
    for (std::size_t i = 0; i < scene.parts.size(); ++i)
    {
        const StaticScenePart& part = scene.parts[i];
        if (i >= scene.partTextures.size())
            throw std::out_of_range("invalid vector subscript");
        StaticPartDraw draw;
        // Plain pointers to buffers that geometry owns, so a draw must not be used after its
        // geometry is destroyed.
        draw.vertexBuffer = geometry.vertexBuffer.get();
        draw.indexBuffer = geometry.indexBuffer.get();
        // The views start at this part, while firstIndex and baseVertex give the same place for
        // the whole-scene views. A caller uses one or the other; both together would add the
        // offset twice. The offset is widened to 64 bits before it is multiplied.
        draw.vertexView = {geometry.vertexView.bufferLocation +
                               std::uint64_t{firstVertex} * sizeof(StaticSceneVertex),
                           static_cast<std::uint32_t>(part.vertices.size() * sizeof(StaticSceneVertex)),
                           sizeof(StaticSceneVertex)};
        draw.indexView = {
            geometry.indexView.bufferLocation + std::uint64_t{firstIndex} * sizeof(std::uint32_t),
            static_cast<std::uint32_t>(part.indices.size() * sizeof(std::uint32_t)), Format::R32Uint};
        draw.indexCount = static_cast<std::uint32_t>(part.indices.size());
        draw.texture = scene.partTextures[i];
        draw.firstIndex = firstIndex;
        draw.baseVertex = static_cast<std::int32_t>(firstVertex);
        // Terrain blocks are never marked diffuse-only, even without a texture.
        draw.diffuseOnly = !part.hasTexture && i >= scene.terrainBlockCount;
        if (geometry.lightmapBuffer && scene.lightmaps[i].lightmapped)
        {
            draw.lightmapTexture = scene.lightmaps[i].texture;
            draw.hasLightmap = true;
        }
        SetBounds(draw, part.vertices.span());
        geometry.draws.push_back(draw);
        // Terrain comes first in the parts, so sphere set i belongs to draw i.
        if (i < scene.terrainBlockCount)
            geometry.terrainCellSpheres.push_back(TerrainBlockCellSpheres(part));
        firstVertex += static_cast<std::uint32_t>(part.vertices.size());
        firstIndex += static_cast<std::uint32_t>(part.indices.size());
    }

    // Other scenes stop here, with opaqueMesh unset and no draw marked as an occluder.
    if (!scene.world)
        return geometry;

    std::vector<bool> excluded(scene.parts.size(), false);
    for (const auto& range : scene.exclusions)
    {
        // Ranges of kind 0 and 1 exclude their parts only when the flag is set; other kinds do so
        // regardless.
        if ((range.kind == 0 || range.kind == 1) && !range.flag)
            continue;
        // The end is added up in 64 bits and the loop also stops at the last part, so a range
        // reaching past the scene is cut short.
        for (std::uint64_t p = range.firstPart;
             p < std::uint64_t{range.firstPart} + range.partCount && p < scene.parts.size(); ++p)
            excluded[p] = true;
    }
    // An empty entry means the texture hasn't been asked about yet, so textureIsTransparent runs
    // at most once per texture however many parts share it.
    std::vector<std::optional<bool>> transparent(scene.sceneTextureCount);
    auto mesh = std::make_shared<OpaqueStaticMesh>();
    for (std::size_t i = scene.terrainBlockCount; i < scene.parts.size(); ++i)
    {
        if (excluded[i])
            continue;
        StaticPartDraw& draw = geometry.draws[i];
        // Diffuse-only parts have no texture to ask about and go straight into the mesh. Textured
        // parts are left out when their texture index is out of range, when it is transparent, or
        // when there is no callback to ask.
        if (!draw.diffuseOnly)
        {
            if (draw.texture >= scene.sceneTextureCount)
                continue;
            auto& cached = transparent[draw.texture];
            if (!cached)
                cached = scene.textureIsTransparent ? scene.textureIsTransparent(draw.texture) : true;
            if (*cached)
                continue;
        }
        // Positions are three floats per vertex, so size / 3 is the number of vertices already
        // stored. Unlike the GPU buffer, this mesh has its indices shifted: after a first part of
        // 4 vertices, index 0 of the next becomes 4.
        const auto base = static_cast<std::uint32_t>(mesh->positions.size() / 3);
        for (const auto& v : scene.parts[i].vertices)
            mesh->positions.insert(mesh->positions.end(), {v.x, v.y, v.z});
        for (std::uint32_t index : scene.parts[i].indices)
            mesh->indices.push_back(index + base);
        draw.opaqueOccluder = true;
    }
    // A world scene gets a mesh object even when no part qualified; it is then empty, not null.
    geometry.opaqueMesh = std::move(mesh);
    return geometry;
}

} // namespace native
