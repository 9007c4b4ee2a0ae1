/*
 * Copies cooked mesh records into scene parts, checking sizes and indices as it goes. Each builder
 * holds its own part list and running totals: a mesh is counted, its indices are checked against
 * its vertices, and AddScenePart then compacts it into the render list or hands it to the caller's
 * collision list. A broken limit or index ends the call with an exception, so no render parts come
 * back, though collision parts added earlier stay in the caller's vector. Box building, clipping
 * and axis scaling stand apart and use no budget.
 */
#include "client/world/scene_geometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace native
{
namespace
{

constexpr std::size_t kMaxRenderParts = 10000;
constexpr std::uint64_t kSceneGeometryMaxVertices = 500000;
constexpr std::uint64_t kSceneGeometryMaxTriangles = 500000;

[[noreturn]] void SceneGeometryFail(const char* text)
{
    throw std::runtime_error(text);
}

// The running totals of one build call.
struct Budget
{
    std::uint64_t vertices = 0;
    std::uint64_t triangles = 0;

    // Counts vertices as the mesh stores them, before AddScenePart drops unused ones, and
    // collision meshes count too. A total of exactly 500000 passes; one more throws.
    void addVertices(std::size_t count)
    {
        vertices += count;
        if (vertices > kSceneGeometryMaxVertices)
        {
            SceneGeometryFail("Login geometry vertex budget exceeded");
        }
    }
    // Takes the index count, not the triangle count. Leftover indices are ignored by the division,
    // so 8 indices count as 2 triangles.
    void addTriangles(std::size_t indexCount)
    {
        triangles += indexCount / 3;
        if (triangles > kSceneGeometryMaxTriangles)
        {
            SceneGeometryFail("Login geometry triangle budget exceeded");
        }
    }
};

// Asks whether one more render part still fits, so it has to run before the part is added: with
// 9999 parts in the list it passes, with 10000 it throws.
void CheckPartBudget(const ScenePartList& list)
{
    if (list.renderParts.size() > kMaxRenderParts - 1)
    {
        SceneGeometryFail("Login geometry part budget exceeded");
    }
}

// Widens the 16-bit indices to the 32-bit ones a part uses and refuses any that name no vertex.
// With 3 vertices, index 2 passes and index 3 throws.
std::vector<std::uint32_t> CheckedIndices(const std::vector<std::uint16_t>& indices, std::size_t vertexCount)
{
    std::vector<std::uint32_t> result;
    result.reserve(indices.size());
    for (const std::uint16_t index : indices)
    {
        if (index >= vertexCount)
        {
            SceneGeometryFail("Login triangle index outside vertex array");
        }
        result.push_back(index);
    }
    return result;
}

// The records keep floats as raw 32-bit words. The bits are reinterpreted, not converted: the word
// 0x3F800000 gives 1.0, where a numeric conversion would give about a billion.
float WordFloat(std::uint32_t word)
{
    return std::bit_cast<float>(word);
}

// Replaces NaN only; infinities pass through unchanged.
float ZeroNan(float value)
{
    return std::isnan(value) ? 0.0f : value;
}

// A collision mesh as a part: positions only, colour and texture coordinates 0.
ScenePart CollisionPart(const std::vector<CookedVec3>& positions, const std::vector<std::uint16_t>& indices,
                        Budget& budget)
{
    // Counting comes first, so a mesh over budget throws before its positions are copied. It
    // happens even when the caller has no collision list and the part is dropped afterwards.
    budget.addVertices(positions.size());
    budget.addTriangles(indices.size());
    ScenePart part;
    part.indices = CheckedIndices(indices, positions.size());
    part.vertices.reserve(positions.size());
    for (const CookedVec3& p : positions)
    {
        part.vertices.push_back({p.x, p.y, p.z, 0, 0, 0});
    }
    return part;
}

} // namespace

void AddScenePart(ScenePartList& list, ScenePart&& part, bool isCollision)
{
    if (part.indices.empty())
    {
        return;
    }
    if (isCollision)
    {
        if (list.collision != nullptr)
        {
            list.collision->push_back(std::move(part));
        }
        return;
    }
    // Original meshes carry vertices no triangle uses; only the used ones are uploaded.
    constexpr std::uint32_t kUnseen = std::numeric_limits<std::uint32_t>::max();
    // Maps each old vertex number to its new one, handed out in order of first use. Indices {5, 2,
    // 5} keep old vertices 5 and 2 and become {0, 1, 0}.
    std::vector<std::uint32_t> renumbered(part.vertices.size(), kUnseen);
    ScenePart compact;
    compact.textureName = std::move(part.textureName);
    compact.lightmapNumber = part.lightmapNumber;
    compact.indices.reserve(part.indices.size());
    // Normals and lightmap coordinates are looked up by vertex number, so they are carried over
    // only when there is exactly one per vertex; otherwise the compacted part has none.
    const bool withNormals = part.normals.size() == part.vertices.size();
    const bool withLightmap = list.keepLightmapCoordinates && part.lightmapUv.size() == part.vertices.size();
    for (const std::uint32_t index : part.indices)
    {
        // A reference into the table, so that setting it below also serves later uses of the same
        // vertex. An index beyond the vertices throws here, which covers parts that did not pass
        // through CheckedIndices.
        std::uint32_t& target = renumbered.at(index);
        if (target == kUnseen)
        {
            // The new number is the vertex count before the push, so this must come before
            // push_back.
            target = static_cast<std::uint32_t>(compact.vertices.size());
            SceneVertex vertex = part.vertices[index];
            vertex.u = ZeroNan(vertex.u);
            vertex.v = ZeroNan(vertex.v);
            compact.vertices.push_back(vertex);
            if (withNormals)
            {
                compact.normals.push_back(part.normals[index]);
            }
            if (withLightmap)
            {
                const std::array<float, 2>& uv = part.lightmapUv[index];
                compact.lightmapUv.push_back({ZeroNan(uv[0]), ZeroNan(uv[1])});
            }
        }
        compact.indices.push_back(target);
    }
    list.renderParts.push_back(std::move(compact));
}

std::vector<ScenePart> BuildDungeonGeometry(const DungeonGeometry& geometry, std::vector<ScenePart>* collision,
                                            std::vector<ScenePart>* objectCollision, std::int32_t* lightmapCount)
{
    // Written before any mesh is read, so the caller has the count even if the build throws later.
    if (lightmapCount != nullptr)
    {
        *lightmapCount = std::max(geometry.lightmapCount, 0);
    }
    ScenePartList list;
    list.collision = collision;
    list.keepLightmapCoordinates = true;
    Budget budget;
    for (const DungeonNodeRecord& node : geometry.nodes)
    {
        for (const DungeonObjectRecord& object : node.objects)
        {
            for (const DungeonMeshRecord& mesh : object.meshes)
            {
                CheckPartBudget(list);
                ScenePart part;
                // An object names its texture by index, and all its meshes share it; an index
                // outside the name list throws.
                part.textureName = geometry.textureNames.at(static_cast<std::size_t>(object.texture));
                part.lightmapNumber = mesh.value;
                budget.addVertices(mesh.vertices.size());
                part.vertices.reserve(mesh.vertices.size());
                for (const DungeonVertexRecord& v : mesh.vertices)
                {
                    // Of a vertex's eight words, 0 to 2 are the normal, 3 the colour, 4 and 5 the
                    // texture coordinates, 6 and 7 the lightmap coordinates. The colour stays an
                    // integer; the others are float bits.
                    part.vertices.push_back({v.position.x, v.position.y, v.position.z, v.words[3],
                                             WordFloat(v.words[4]), WordFloat(v.words[5])});
                    part.normals.push_back({WordFloat(v.words[0]), WordFloat(v.words[1]), WordFloat(v.words[2])});
                    part.lightmapUv.push_back({WordFloat(v.words[6]), WordFloat(v.words[7])});
                }
                budget.addTriangles(mesh.indices.size());
                part.indices = CheckedIndices(mesh.indices, mesh.vertices.size());
                AddScenePart(list, std::move(part), false);
            }
        }
        if (node.hasCollision)
        {
            CheckPartBudget(list);
            // AddScenePart drops a part without indices, so the size is remembered to tell whether
            // this node added one. Without the comparison, back() could copy an earlier node's
            // mesh or read an empty list.
            const std::size_t before = collision != nullptr ? collision->size() : 0;
            AddScenePart(list, CollisionPart(node.collisionPositions, node.collisionIndices, budget), true);
            if (objectCollision != nullptr && collision != nullptr && !node.objects.empty() &&
                collision->size() > before)
            {
                objectCollision->push_back(collision->back());
            }
        }
    }
    // A member of a local is not moved implicitly on return; without std::move the whole list
    // would be copied.
    return std::move(list.renderParts);
}

// Follows the dungeon's steps for a flat list of meshes, but reads no lightmap data, so the parts
// keep the default lightmap number and have no lightmap coordinates.
std::vector<ScenePart> BuildQmodGeometry(const QmodModel& model, std::vector<ScenePart>* collision)
{
    ScenePartList list;
    list.collision = collision;
    Budget budget;
    for (const StaticMeshRecord& mesh : model.meshes)
    {
        CheckPartBudget(list);
        ScenePart part;
        part.textureName = mesh.texture;
        budget.addVertices(mesh.vertices.size());
        part.vertices.reserve(mesh.vertices.size());
        for (const StaticVertexRecord& v : mesh.vertices)
        {
            part.vertices.push_back({v.position.x, v.position.y, v.position.z, v.words[3], WordFloat(v.words[4]),
                                     WordFloat(v.words[5])});
            part.normals.push_back({WordFloat(v.words[0]), WordFloat(v.words[1]), WordFloat(v.words[2])});
        }
        budget.addTriangles(mesh.indices.size());
        part.indices = CheckedIndices(mesh.indices, mesh.vertices.size());
        AddScenePart(list, std::move(part), false);
    }
    // Collision meshes come after all render meshes and share their budgets. The part check
    // applies here too, so a model with 10000 render parts and one collision mesh throws.
    for (const StaticCollisionRecord& mesh : model.collisions)
    {
        CheckPartBudget(list);
        AddScenePart(list, CollisionPart(mesh.positions, mesh.indices, budget), true);
    }
    return std::move(list.renderParts);
}

ScenePart BuildBoxCollisionPart(const CookedVec3& minimum, const CookedVec3& maximum)
{
    const CookedVec3& a = minimum;
    const CookedVec3& b = maximum;
    ScenePart part;
    part.vertices = {{a.x, a.y, a.z, 0, 0, 0}, {a.x, b.y, a.z, 0, 0, 0}, {b.x, b.y, a.z, 0, 0, 0},
                     {b.x, a.y, a.z, 0, 0, 0}, {b.x, b.y, b.z, 0, 0, 0}, {a.x, b.y, b.z, 0, 0, 0},
                     {a.x, a.y, b.z, 0, 0, 0}, {b.x, a.y, b.z, 0, 0, 0}};
    // Two triangles per face, in the order low z, high z, low x, high x, high y, low y. The
    // corners are wound so that the cross product of a triangle's edges points out of the box;
    // keep that order when changing a face.
    part.indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 5, 1, 0, 5, 0, 6,
                    3, 2, 4, 3, 4, 7, 1, 5, 4, 1, 4, 2, 0, 3, 7, 0, 7, 6};
    return part;
}

ScenePart ClipCollisionPart(const ScenePart& part, const CookedVec3& minimum, const CookedVec3& maximum)
{
    const std::array<float, 3> low{minimum.x, minimum.y, minimum.z};
    const std::array<float, 3> high{maximum.x, maximum.y, maximum.z};
    std::array<float, 3> centre{};
    float squared = 0;
    for (int axis = 0; axis < 3; ++axis)
    {
        centre[axis] = low[axis] + (high[axis] - low[axis]) * 0.5f;
        const float half = (high[axis] - low[axis]) * 0.5f;
        squared += half * half;
    }
    // The radius of the sphere around the box, at least 2, plus 1.9. For a box from 0 to 2 on each
    // axis the radius is 1.73, so the margin is 2 + 1.9 = 3.9 around the centre.
    const float margin = std::max(2.0f, std::sqrt(squared)) + 1.0f + 0.9f;

    ScenePart result;
    if (part.indices.size() < 3)
    {
        return result;
    }
    // Stops before an incomplete last triangle, so one or two leftover indices are ignored.
    for (std::size_t t = 0; t + 2 < part.indices.size(); t += 3)
    {
        std::array<std::array<float, 3>, 3> corners{};
        for (int k = 0; k < 3; ++k)
        {
            const SceneVertex& v = part.vertices.at(part.indices[t + static_cast<std::size_t>(k)]);
            corners[static_cast<std::size_t>(k)] = {v.x, v.y, v.z};
        }
        // A triangle lying flat in a plane far from the box cannot touch it.
        bool skip = false;
        // Only the first axis on which all three corners agree is tested. A triangle flat on no
        // axis is kept however far away it lies, and the clamp below pulls it in.
        for (std::size_t axis = 0; axis < 3; ++axis)
        {
            if (corners[0][axis] == corners[1][axis] && corners[1][axis] == corners[2][axis])
            {
                skip = std::fabs(corners[0][axis] - centre[axis]) > margin;
                break;
            }
        }
        if (skip)
        {
            continue;
        }
        // Corners are not shared between triangles: each kept one adds three vertices of its own,
        // because the numbering of the source part no longer applies once some are skipped.
        const auto first = static_cast<std::uint32_t>(result.vertices.size());
        for (const std::array<float, 3>& corner : corners)
        {
            // Value-initialised, so colour and texture coordinates are 0 whatever the source part
            // held.
            SceneVertex vertex{};
            vertex.x = std::clamp(corner[0], centre[0] - margin, centre[0] + margin);
            vertex.y = std::clamp(corner[1], centre[1] - margin, centre[1] + margin);
            vertex.z = std::clamp(corner[2], centre[2] - margin, centre[2] + margin);
            result.vertices.push_back(vertex);
        }
        result.indices.insert(result.indices.end(), {first, first + 1, first + 2});
    }
    return result;
}

// The length test keeps the division away from zero. For example (0, 3, 4) has length 5 and gives
// (0, 0.6, 0.8).
CookedVec3 NormalizePlacementAxis(const CookedVec3& vector)
{
    const float length = std::sqrt(vector.x * vector.x + vector.y * vector.y + vector.z * vector.z);
    if (length < 0.000001f)
    {
        SceneGeometryFail("Degenerate login object placement");
    }
    return {vector.x / length, vector.y / length, vector.z / length};
}

} // namespace native
