/*
 * Turns placed world objects into scene geometry: PlaceSceneObject loads a source file once per
 * path, then copies its parts, moved into place, for each placement. The SceneAssemblyContext is
 * the shared state, holding parsed sources, boxes, spheres and collision parts by path along with
 * the running totals that the budgets are checked against. LoadSource must fill those maps before
 * AddCollision or the copying loop reads them. In world mode a placement also yields collision
 * triangles, grey shades and a record with a bounding sphere. BuildStandaloneModel stands apart
 * and turns one model into parts, box, sphere and collision without a context.
 */
#include "client/world/scene_placement.h"

#include "client/data/game_data.h"
#include "client/foundation/game_text.h"
#include "client/world/scene_geometry.h"
#include "client/world/scene_loader_support.h"
#include "client/world/sky_dome.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

// The three axes are the images of the model's x, y and z directions, and position is where its
// origin lands.
struct Rotation
{
    CookedVec3 x, y, z;
    CookedVec3 position;

    // For directions such as normals, which must not pick up the position; move is for points.
    CookedVec3 turn(float vx, float vy, float vz) const
    {
        return {x.x * vx + y.x * vy + z.x * vz, x.y * vx + y.y * vy + z.y * vz, x.z * vx + y.z * vy + z.z * vz};
    }
    CookedVec3 move(float vx, float vy, float vz) const
    {
        const CookedVec3 t = turn(vx, vy, vz);
        return {t.x + position.x, t.y + position.y, t.z + position.z};
    }
};

CookedVec3 Cross(const CookedVec3& a, const CookedVec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float LengthSquared(const CookedVec3& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// Returns the extension with its dot, so "x\house.dg" gives ".DG". A dot before the last separator
// belongs to a folder: "a.b\house" gives an empty string.
std::u16string ScenePlacementUpperExtension(const std::u16string& path)
{
    const std::size_t dot = path.find_last_of(u'.');
    const std::size_t slash = path.find_last_of(u"\\/");
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
        return {};
    std::u16string extension = path.substr(dot);
    for (char16_t& c : extension)
    {
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 32);
    }
    return extension;
}

// Parses one file and files the results under its path. Any failure throws, so the caller never
// goes on with a half-loaded source.
void LoadSource(SceneAssemblyContext& context, const std::u16string& path)
{
    const std::uint64_t size = context.gameData.size(path);
    // The min keeps the subtraction from wrapping if the total is already past the budget; the
    // room left is then 0.
    if (size > kSceneSourceFileLimit || size > kSceneSourceBudget - std::min(kSceneSourceBudget, context.sourceBytesUsed))
        throw std::runtime_error("Login geometry source budget exceeded");
    context.sourceBytesUsed += size;

    std::vector<std::uint8_t> bytes = context.gameData.read(path);
    // Declared after bytes, so it is destroyed first and overwrites them while the vector still
    // exists, also when parsing throws.
    struct Wipe
    {
        std::vector<std::uint8_t>& bytes;
        ~Wipe() { ZeroSourceBytes(bytes); }
    } wipe{bytes};

    const std::u16string extension = ScenePlacementUpperExtension(path);
    if (extension != u".DG" && extension != u".QMOD")
        throw std::runtime_error("Login object format not implemented: " + WideToUtf8(path));

    std::vector<ScenePart> parts;
    try
    {
        const std::span<const std::uint8_t> view(bytes);
        if (extension == u".QMOD")
        {
            const QmodModel model = ReadStaticModelAsset(view);
            // Low corner first, then high corner; AddCollision splits the six values in that
            // order.
            context.modelBoxes[path] = {model.vector3.x, model.vector3.y, model.vector3.z,
                                        model.vector4.x, model.vector4.y, model.vector4.z};
            context.modelSpheres[path] = {model.vector1.x, model.vector1.y, model.vector1.z, model.scalar};
            context.lightmapCounts[path] = 0;
            context.summaries[path] = SummarizeQmodModel(model);
            std::vector<ScenePart>* collision = nullptr;
            if (context.worldMode)
            {
                // Creates an empty entry on purpose: PlaceSceneObject looks this map up with at(),
                // which would throw if the path were absent.
                context.objectCollisionParts[path];
                collision = &context.collisionParts[path];
            }
            parts = BuildQmodGeometry(model, collision);
        }
        else
        {
            context.lightmapCounts[path] = 0;
            std::vector<ScenePart>* collision = nullptr;
            std::vector<ScenePart>* objectCollision = nullptr;
            if (context.worldMode)
            {
                collision = &context.collisionParts[path];
                objectCollision = &context.objectCollisionParts[path];
            }
            const DungeonGeometry geometry = ReadDungeonGeometryAsset(view);
            std::int32_t lightmaps = 0;
            parts = BuildDungeonGeometry(geometry, collision, objectCollision, &lightmaps);
            // A negative count becomes 0, since the cast would otherwise make it a huge number and
            // let every lightmap number through.
            context.lightmapCounts[path] = static_cast<std::uint32_t>(std::max(lightmaps, 0));
        }
    }
    catch (const std::out_of_range&)
    {
        // Leaves unchanged, without the path that is put in front of runtime errors below.
        throw;
    }
    catch (const std::runtime_error& error)
    {
        throw std::runtime_error(WideToUtf8(path) + ": " + error.what());
    }
    // Stored last, so a path whose load threw is not in sources and will be loaded again if it is
    // placed again.
    context.sources[path] = std::move(parts);
}

// Chooses the collision shape for one placement and appends its triangles in world space. Needs
// world mode, as collisionParts is filled only then. Trees have their own target list; everything
// else goes to objectCollision.
void AddCollision(SceneAssemblyContext& context, const std::u16string& path, const std::optional<Rotation>& rotation,
                  std::optional<SceneObjectKind> kind)
{
    const auto summaryEntry = context.summaries.find(path);
    const QmodModelSummary summary = summaryEntry != context.summaries.end() ? summaryEntry->second : QmodModelSummary{};
    const bool tree = kind && *kind == SceneObjectKind::Tree;

    std::optional<ScenePart> clipped;
    // A tree without a collision mesh gets its summary's collision box instead, clipped to the
    // model box. If the clipping yields nothing, the parts from collisionParts are used.
    if (tree && summary.collisionPositions == 0)
    {
        const std::array<float, 6>& box = context.modelBoxes.at(path);
        clipped = ClipCollisionPart(BuildBoxCollisionPart(summary.collisionBoxMin, summary.collisionBoxMax),
                                    {box[0], box[1], box[2]}, {box[3], box[4], box[5]});
    }
    // Buildings and shapes without a collision mesh collide with their drawn parts, but only up to
    // 65535 render vertices.
    const bool renderCollides = summary.collisionPositions == 0 && kind &&
                                (*kind == SceneObjectKind::Building || *kind == SceneObjectKind::Shape) &&
                                summary.renderVertices <= 0xFFFF;
    // Holds the clipped part so that source can point to a list in all three cases; it must
    // outlive the loop below.
    std::vector<ScenePart> clippedList;
    const std::vector<ScenePart>* source = nullptr;
    if (renderCollides)
        source = &context.sources.at(path);
    else if (clipped)
    {
        clippedList.push_back(std::move(*clipped));
        source = &clippedList;
    }
    else
        source = &context.collisionParts.at(path);

    std::vector<CollisionTriangle>& target = tree ? context.scene.treeCollision : context.scene.objectCollision;
    for (const ScenePart& part : *source)
    {
        const std::size_t triangles = part.indices.size() / 3;
        // Counted afresh for each part, because the previous part may have added triangles. Object
        // and tree triangles share one limit.
        const std::size_t used = context.scene.objectCollision.size() + context.scene.treeCollision.size();
        if (triangles > kWorldCollisionTriangleLimit - std::min(kWorldCollisionTriangleLimit, used))
        {
            context.scene.diagnostics.push_back("World collision budget reached; collision left out: " +
                                                WideToUtf8(path));
            // Leaves out just this part, whole; a smaller one after it may still fit.
            continue;
        }
        // Indices that do not make up a full triangle are dropped: 7 indices give triangles at 0
        // and 3, matching the 7 / 3 = 2 counted above.
        for (std::size_t t = 0; t + 2 < part.indices.size(); t += 3)
        {
            CollisionTriangle triangle{};
            for (std::size_t corner = 0; corner < 3; ++corner)
            {
                // The checked at() throws std::out_of_range on an index beyond the vertices.
                const SceneVertex& v = part.vertices.at(part.indices[t + corner]);
                const CookedVec3 p = rotation ? rotation->move(v.x, v.y, v.z) : CookedVec3{v.x, v.y, v.z};
                triangle[corner] = {p.x, p.y, p.z};
            }
            target.push_back(triangle);
        }
    }
}

} // namespace

// Groups 0 to 3 map straight to the enumerator of the same value, so the order of SceneObjectKind
// matters here. Higher groups have no kind, and their placements are neither shaded nor recorded.
std::optional<SceneObjectKind> SceneKindOfGroup(std::size_t group)
{
    if (group <= 3)
        return static_cast<SceneObjectKind>(group);
    return std::nullopt;
}

// Without a placement the geometry keeps its own coordinates and is not recorded. The steps run in
// order: load if needed, build the rotation, add collision, copy the parts, then write the record
// that refers to them.
void PlaceSceneObject(SceneAssemblyContext& context, const std::u16string& path,
                      const std::optional<WorldObjectPlacement>& placement, bool collide,
                      std::optional<SceneObjectKind> kind)
{
    if (!context.sources.contains(path))
        LoadSource(context, path);

    std::optional<Rotation> rotation;
    if (placement)
    {
        const CookedVec3& a = placement->directionA;
        const CookedVec3& b = placement->directionB;
        // The first test catches a zero directionA, the second a zero directionB or one parallel
        // to directionA; neither pair could give three axes. Returning here adds no parts and no
        // collision, though the source stays loaded.
        if (LengthSquared(a) < 1e-12f || LengthSquared(Cross(a, b)) < 1e-12f)
        {
            context.scene.diagnostics.push_back("Degenerate original placement draws nothing: " + WideToUtf8(path));
            return;
        }
        Rotation r;
        // directionA becomes z, and directionB only fixes the turn around it. With a = (0,0,1) and
        // b = (0,1,0), x is b cross z = (1,0,0) and y is z cross x = (0,1,0), so nothing turns. y
        // needs no normalizing, being the cross product of two perpendicular unit axes.
        r.z = NormalizePlacementAxis(a);
        r.x = NormalizePlacementAxis(Cross(b, r.z));
        r.y = Cross(r.z, r.x);
        r.position = placement->position;
        rotation = r;
    }

    if (context.worldMode && collide)
        AddCollision(context, path, rotation, kind);
    // Unplaced sources give their object collision parts to dungeonCollision whatever collide
    // says, and these triangles do not count towards the limit in AddCollision. For a .QMOD the
    // list is the empty one made in LoadSource.
    if (context.worldMode && !placement)
    {
        for (const ScenePart& part : context.objectCollisionParts.at(path))
        {
            for (std::size_t t = 0; t + 2 < part.indices.size(); t += 3)
            {
                CollisionTriangle triangle{};
                for (std::size_t corner = 0; corner < 3; ++corner)
                {
                    const SceneVertex& v = part.vertices.at(part.indices[t + corner]);
                    triangle[corner] = {v.x, v.y, v.z};
                }
                context.scene.dungeonCollision.push_back(triangle);
            }
        }
    }

    // Shading and recording both need a placement, so rotation is known to be set wherever these
    // flags are true.
    const bool recorded = context.worldMode && placement && kind;
    const bool shaded = recorded && *kind != SceneObjectKind::Grass;
    const std::size_t firstPart = context.parts.size();
    const std::size_t partLimit = context.worldMode ? kWorldScenePartLimit : kLoginScenePartLimit;
    const auto lightmapCount = context.lightmapCounts.find(path);
    for (const ScenePart& source : context.sources.at(path))
    {
        const std::uint64_t vertices = source.vertices.size();
        const std::uint64_t indices = source.indices.size();
        // The first two tests guard the subtractions, which would wrap if a total were already
        // past its limit.
        if (context.verticesUsed > context.vertexLimit || context.indicesUsed > context.indexLimit ||
            vertices > context.vertexLimit - context.verticesUsed || indices > context.indexLimit - context.indicesUsed)
            throw std::runtime_error("Login placed geometry budget exceeded");
        context.verticesUsed += vertices;
        context.indicesUsed += indices;

        ScenePart copy = source;
        // The copy drops its normals because shading below reads them from source, which keeps
        // them for the next placement.
        copy.normals.clear();
        // Requests are keyed by the index this part is about to get, so this must run before the
        // push_back. Valid numbers run from 0 to one below the count; a .QMOD has a count of 0 and
        // never asks.
        if (copy.lightmapNumber >= 0 && lightmapCount != context.lightmapCounts.end() &&
            static_cast<std::uint32_t>(copy.lightmapNumber) < lightmapCount->second)
            context.lightmapRequests[context.parts.size()] = DungeonLightmapPath(path, copy.lightmapNumber);
        if (rotation)
        {
            for (SceneVertex& v : copy.vertices)
            {
                const CookedVec3 p = rotation->move(v.x, v.y, v.z);
                v.x = p.x;
                v.y = p.y;
                v.z = p.z;
            }
        }
        // Shades are made only with exactly one normal per vertex, so each shade lines up with its
        // vertex.
        if (shaded && source.normals.size() == source.vertices.size())
        {
            PlacementShade shade{context.parts.size(), {}};
            shade.shades.reserve(source.normals.size());
            for (const auto& n : source.normals)
            {
                const CookedVec3 t = rotation->turn(n[0], n[1], n[2]);
                shade.shades.push_back(GreyLevel(t.x, t.y, t.z));
            }
            context.partShades.push_back(std::move(shade));
        }
        context.parts.push_back(std::move(copy));
        // Checked after adding, so a scene of exactly partLimit parts is accepted.
        if (context.parts.size() > partLimit)
            throw std::runtime_error("Login scene part budget exceeded");
    }

    // The parts of one call lie next to each other, so the first index and this count describe
    // them fully.
    const std::size_t added = context.parts.size() - firstPart;
    if (!recorded || added == 0)
        return;
    ScenePlacement record;
    record.kind = *kind;
    record.position = {placement->position.x, placement->position.y, placement->position.z};
    const auto sphere = context.modelSpheres.find(path);
    if (sphere != context.modelSpheres.end())
    {
        // Only .QMOD sources have a stored sphere. Its centre moves with the model, while the
        // radius stays, as the axes have unit length.
        const CookedVec3 centre = rotation->move(sphere->second[0], sphere->second[1], sphere->second[2]);
        record.sphere = {centre.x, centre.y, centre.z, sphere->second[3]};
    }
    else
    {
        // Starts at the float limits, reversed, so the first vertex replaces both. The vertices
        // were already moved above, so this box is in world space and the sphere around it needs
        // no further transform.
        std::array<float, 3> low{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
        std::array<float, 3> high{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
        for (std::size_t p = firstPart; p < context.parts.size(); ++p)
        {
            for (const SceneVertex& v : context.parts[p].vertices)
            {
                const std::array<float, 3> position{v.x, v.y, v.z};
                for (int axis = 0; axis < 3; ++axis)
                {
                    low[axis] = std::min(low[axis], position[axis]);
                    high[axis] = std::max(high[axis], position[axis]);
                }
            }
        }
        const std::array<float, 3> centre{(low[0] + high[0]) * 0.5f, (low[1] + high[1]) * 0.5f,
                                          (low[2] + high[2]) * 0.5f};
        const float dx = high[0] - centre[0], dy = high[1] - centre[1], dz = high[2] - centre[2];
        record.sphere = {centre[0], centre[1], centre[2], std::sqrt(dx * dx + dy * dy + dz * dz)};
    }
    record.firstPart = static_cast<std::uint32_t>(firstPart);
    record.partCount = static_cast<std::uint32_t>(added);
    context.scene.placements.push_back(record);
}

// Reads a .QMOD from memory and leaves everything in model coordinates. No budget applies here,
// and parse errors go to the caller without a path.
StandaloneModel BuildStandaloneModel(const std::string& name, std::span<const std::uint8_t> bytes)
{
    const QmodModel model = ReadStaticModelAsset(bytes);
    StandaloneModel out;
    out.name = name;
    const CookedVec3& low = model.vector3;
    const CookedVec3& high = model.vector4;
    out.box = {low.x, low.y, low.z, high.x, high.y, high.z};
    // The radius is half the box diagonal, so the sphere goes through the corners. For a box from
    // (-1,0,0) to (1,4,4) the halves are 1, 2 and 2, the centre is (0,2,2) and the radius is the
    // root of 9, which is 3.
    double squares = 0;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float half = (out.box[3 + axis] - out.box[axis]) * 0.5f;
        out.sphereCentre[axis] = out.box[axis] + half;
        squares += static_cast<double>(half) * half;
    }
    out.sphereRadius = static_cast<float>(std::sqrt(squares));

    std::vector<ScenePart> collision;
    out.parts = BuildQmodGeometry(model, &collision);
    const QmodModelSummary summary = SummarizeQmodModel(model);
    // Follows the rule AddCollision uses for buildings and shapes, here without asking for a kind.
    const bool fromDrawParts = summary.collisionPositions == 0 && summary.renderVertices <= 0xFFFF;
    for (const ScenePart& part : fromDrawParts ? out.parts : collision)
    {
        for (std::size_t t = 0; t + 2 < part.indices.size(); t += 3)
        {
            CollisionTriangle triangle{};
            for (std::size_t corner = 0; corner < 3; ++corner)
            {
                const SceneVertex& v = part.vertices.at(part.indices[t + corner]);
                triangle[corner] = {v.x, v.y, v.z};
            }
            out.collision.push_back(triangle);
        }
    }
    return out;
}

} // namespace native
