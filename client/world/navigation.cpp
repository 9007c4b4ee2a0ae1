/*
 * Answers where the ground is, what blocks a view or a ray, and how a character moves against the
 * world. A builder lays the first list, the second list and the animated objects into one triangle
 * list, with primaryCount and sceneCount as the borders, so an index tells which group a triangle
 * is from. registerCells files those indices by 16-unit cells on x and z, and cellTrianglesInto
 * reads them back for the queries. followSlope moves a character by sweeping a unit sphere through
 * collide, while stepNearbyPlayer does without the sweep and uses ground and support heights.
 */
#include "client/world/navigation.h"

#include "client/world/character_placement.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

Vec3 NavSub(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec3 NavAdd(const Vec3& a, const Vec3& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

Vec3 NavScale(const Vec3& a, float k)
{
    return {a[0] * k, a[1] * k, a[2] * k};
}

float NavDot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 NavCross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float NavLength(const Vec3& a)
{
    return std::sqrt(NavDot(a, a));
}

bool NavFinite(const Vec3& a)
{
    return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]);
}

std::int32_t NavCell(float coordinate)
{
    return static_cast<std::int32_t>(std::floor(coordinate * 0.0625f));
}

// The map's height samples as the ground samplers read them (one copy of the four-triangle rule).
GroundHeightGrid NavigationGroundGrid(const Navigation& n)
{
    return {n.extent, n.sampleCount, n.heights};
}

// The far edge is outside: with extent 1024, x = 1023.9 is in and x = 1024 is out. Height is not
// looked at.
bool InsideNavigationMap(const Navigation& n, const Vec3& p)
{
    return p[0] >= 0.0f && p[0] < static_cast<float>(n.extent) && p[2] >= 0.0f &&
           p[2] < static_cast<float>(n.extent);
}

// If the append fails, the list is cut back to its old length before the exception goes on, so it
// never keeps part of the second list.
void AppendNavigationSecondList(std::vector<CollisionTriangle>& triangles, std::vector<CollisionTriangle>& second)
{
    const std::size_t before = triangles.size();
    try
    {
        triangles.insert(triangles.end(), std::make_move_iterator(second.begin()),
                         std::make_move_iterator(second.end()));
    }
    catch (...)
    {
        triangles.resize(before);
        throw;
    }
}

} // namespace

// The bound holds for each component, not for the length, and a NaN or infinite component fails
// too.
bool IsSafeVector(const Vec3& v)
{
    return std::all_of(v.begin(), v.end(),
                       [](float c) { return std::isfinite(c) && std::fabs(c) <= kNavigationCoordinateBound; });
}

// Solves for the hit with u and v still multiplied by det, so the division waits until a hit is
// certain. A face turned away from the ray gives a negative det and is rejected together with
// nearly parallel ones, which makes the winding of the triangle matter.
TriangleHit RayHitsFrontFace(const Vec3& o, const Vec3& d, const CollisionTriangle& t)
{
    const Vec3 e1 = NavSub(t[1], t[0]);
    const Vec3 e2 = NavSub(t[2], t[0]);
    const Vec3 p = NavCross(d, e2);
    const float det = NavDot(e1, p);
    if (det < 0.0001f)
    {
        return {};
    }
    const Vec3 s = NavSub(o, t[0]);
    const float u = NavDot(s, p);
    if (u < 0.0f || u > det)
    {
        return {};
    }
    const Vec3 q = NavCross(s, e1);
    const float v = NavDot(d, q);
    if (v < 0.0f || u + v > det)
    {
        return {};
    }
    // The sign is dropped, so a face behind the origin counts as well. That lets a ray that starts
    // inside a box hit the box through the side behind it.
    return {true, std::fabs(NavDot(e2, q) / det)};
}

// Finds where the line meets the triangle's plane, then tests that point against the edges. Both
// sides count. The direction must have length 1, or s would not be a distance to compare with
// maxLength.
TriangleHit SegmentHitsTriangle(const Vec3& o, const Vec3& d, float maxLength, const CollisionTriangle& t)
{
    const Vec3 e0 = NavSub(t[1], t[0]);
    const Vec3 e1 = NavSub(t[2], t[0]);
    const Vec3 n = NavCross(e0, e1);
    const float w = NavDot(n, d);
    // A zero w means a parallel segment or a triangle without area; both would divide by zero
    // below.
    if (w == 0.0f)
    {
        return {};
    }
    const float s = NavDot(n, NavSub(t[0], o)) / w;
    // A start lying on the plane is no hit, while an end lying on it is.
    if (s <= 0.0f || s > maxLength)
    {
        return {};
    }
    const Vec3 r = NavSub(NavAdd(o, NavScale(d, s)), t[0]);
    const float d00 = NavDot(e0, e0);
    const float d01 = NavDot(e0, e1);
    const float d11 = NavDot(e1, e1);
    const float d20 = NavDot(r, e0);
    const float d21 = NavDot(r, e1);
    const float k = d21 * d00 - d20 * d01;
    const float g = d20 * d11 - d21 * d01;
    // k and g are the two edge coordinates times the common denominator. Zero is accepted and a
    // sum equal to the denominator is not, so the edges at t[0] belong to the triangle and the
    // opposite edge does not.
    if (k >= 0.0f && g >= 0.0f && d00 * d11 - d01 * d01 > k + g)
    {
        return {true, s};
    }
    return {};
}

// Tests both sides like SegmentHitsTriangle, but takes the end points themselves, works out its
// own unit direction and counts every edge and a start on the plane as hits. A segment shorter
// than 1e-7 has no usable direction and hits nothing.
TriangleHit SegmentCrossesTriangle(const Vec3& a, const Vec3& b, const CollisionTriangle& t)
{
    const float len = NavLength(NavSub(b, a));
    if (len < 1e-7f)
    {
        return {};
    }
    const Vec3 d = NavScale(NavSub(b, a), 1.0f / len);
    const Vec3 e1 = NavSub(t[1], t[0]);
    const Vec3 e2 = NavSub(t[2], t[0]);
    const Vec3 p = NavCross(d, e2);
    const float det = NavDot(e1, p);
    const Vec3 s = NavSub(a, t[0]);
    const Vec3 q = NavCross(s, e1);
    const float u = NavDot(s, p);
    const float v = NavDot(d, q);
    const float along = NavDot(e2, q);
    // The values compared are all multiplied by det, so a negative det, a triangle seen from
    // behind, turns each comparison round. Dividing first would need just one set, but would
    // divide by values near zero.
    if (det >= 1e-20f)
    {
        if (u < 0.0f || v < 0.0f || u + v > det || along < 0.0f)
        {
            return {};
        }
    }
    else if (det <= -1e-20f)
    {
        if (u > 0.0f || v > 0.0f || u + v < det || along > 0.0f)
        {
            return {};
        }
    }
    else
    {
        return {};
    }
    const float distance = along / det;
    if (len >= distance)
    {
        return {true, distance};
    }
    return {};
}

// ---- Building ---------------------------------------------------------------------------

void Navigation::registerCells(const std::vector<CollisionTriangle>& list, CellMap& map, std::int32_t highestCell,
                               std::uint64_t& entries)
{
    // Files each triangle under every cell its bounding box touches, so a lookup of a single cell
    // finds all triangles that may reach into it. The running entry count comes from the caller,
    // which lets two maps share one limit.
    for (std::size_t index = 0; index < list.size(); ++index)
    {
        const CollisionTriangle& t = list[index];
        float farthest = 0.0f;
        for (const Vec3& corner : t)
        {
            if (!NavFinite(corner))
            {
                throw std::runtime_error("Invalid world collision triangle");
            }
            farthest = std::max(farthest, NavLength(corner));
        }
        // Finite corners can still have a length that overflows to infinity; the comparison
        // refuses that. It also keeps the cell numbers below within reach of 32 bits.
        if (!(farthest <= kNavigationCoordinateBound))
        {
            throw std::runtime_error("Invalid world collision triangle");
        }
        // A triangle without area is not filed but stays in the list, so the indices of the others
        // do not shift.
        if (NavLength(NavCross(NavSub(t[1], t[0]), NavSub(t[2], t[0]))) < 1e-7f)
        {
            continue;
        }
        // A triangle from x = 10 to 40 and z = 5 to 12 covers cells 0 to 2 by 0 to 0, which makes
        // three entries.
        std::int32_t x0 = NavCell(std::min({t[0][0], t[1][0], t[2][0]}));
        std::int32_t x1 = NavCell(std::max({t[0][0], t[1][0], t[2][0]}));
        std::int32_t z0 = NavCell(std::min({t[0][2], t[1][2], t[2][2]}));
        std::int32_t z1 = NavCell(std::max({t[0][2], t[1][2], t[2][2]}));
        const auto count = [&] {
            return static_cast<std::uint64_t>(x1 - x0 + 1) * static_cast<std::uint64_t>(z1 - z0 + 1);
        };
        // Only a triangle over the per-triangle limit is trimmed to the map and one ring of cells
        // around it. The lambda holds the ranges by reference, so its later calls count the
        // trimmed range.
        if (count() > kNavigationCellsPerTriangle)
        {
            ++cutPieces;
            x0 = std::max(x0, -1);
            z0 = std::max(z0, -1);
            x1 = std::min(x1, highestCell);
            z1 = std::min(z1, highestCell);
            if (x1 < x0 || z1 < z0)
            {
                continue;
            }
        }
        // Comparing with what is left avoids adding past the limit. A triangle that does not fit
        // is left out whole, and a later, smaller one may still be filed.
        if (count() > kNavigationCellEntryLimit - entries)
        {
            ++cutPieces;
            continue;
        }
        entries += count();
        for (std::int32_t z = z0; z <= z1; ++z)
        {
            for (std::int32_t x = x0; x <= x1; ++x)
            {
                map[{x, z}].push_back(static_cast<std::uint32_t>(index));
            }
        }
    }
}

void Navigation::addAnimatedObjects(std::shared_ptr<const AnimatedObjectSet> objects)
{
    // Taken before anything is appended and even without objects, since queries read every index
    // from sceneCount on as an animated triangle.
    sceneCount = triangles.size();
    animatedObjects = std::move(objects);
    if (!animatedObjects)
    {
        return;
    }
    const AnimatedObjectSet& set = *animatedObjects;
    for (std::size_t i = 0; i < set.placements.size(); ++i)
    {
        const AnimatedObjectPlacement& placement = set.placements[i];
        const AnimatedObjectModel& model = set.models.at(placement.modelIndex);
        if (placement.definitionIndex >= set.definitions)
        {
            throw std::out_of_range("Animated object definition outside the set");
        }
        // The starting pose: the placement's own frame.
        const auto [frame, valid] =
            LookAtFrame(placement.position, NavAdd(placement.position, placement.facingOffset), placement.up);
        AnimatedObjectInstance instance;
        if (valid)
        {
            instance.transform = frame;
            instance.valid = true;
            instance.centre = TransformPosition(frame, model.centre);
        }
        // An instance is stored for an invalid pose too, because instances, placements and
        // triangleOwner are matched by position.
        instances.push_back(instance);
        if (!valid)
        {
            continue;
        }
        // The list may already be over the limit, which the builder checks later. Without the min
        // the unsigned subtraction would wrap to a huge amount of room.
        const std::uint64_t room =
            kNavigationTriangleLimit - std::min<std::uint64_t>(triangles.size(), kNavigationTriangleLimit);
        // A model that does not fit adds none of its triangles here, but its instance stays valid,
        // so animatedTrianglesAlong still returns it.
        if (model.triangles.size() > room)
        {
            ++cutPieces;
            continue;
        }
        for (const CollisionTriangle& t : model.triangles)
        {
            triangles.push_back({TransformPosition(frame, t[0]), TransformPosition(frame, t[1]),
                                 TransformPosition(frame, t[2])});
            // One owner per appended triangle: the owner of triangle k is at k - sceneCount.
            triangleOwner.push_back(static_cast<std::uint32_t>(i));
        }
    }
}

// Takes over the sources, lays out the triangle list, checks everything and only then files the
// cells. The checks must come before registerCells, which relies on a sound extent for its highest
// cell. On a failed check the half-built object is destroyed and nothing is returned.
std::unique_ptr<Navigation> BuildWorldNavigation(SceneTerrainField terrain, std::vector<CollisionTriangle> first,
                                                 const Vec3& arrival, std::vector<CollisionTriangle> second,
                                                 std::shared_ptr<const AnimatedObjectSet> animated)
{
    auto n = std::make_unique<Navigation>();
    n->sampleCount = terrain.size;
    // Samples stand 2 units apart, so 513 samples span 1024 units.
    n->extent = terrain.size > 0 ? (terrain.size - 1) * 2 : 0;
    n->heights = std::move(terrain.heights);
    terrain.heights.clear();
    // Layers that do not match the samples one for one say nothing about the ground.
    if (terrain.layers.size() == n->heights.size())
        n->layers = std::move(terrain.layers);
    terrain.layers.clear();
    n->terrainRest = std::move(terrain);
    n->triangles = std::move(first);
    // Read before the second list is appended; afterwards the border between the two could not be
    // found again.
    n->primaryCount = n->triangles.size();
    AppendNavigationSecondList(n->triangles, second);
    n->addAnimatedObjects(std::move(animated));
    // An empty terrain is refused here as well: extent 0 would need 0 / 2 + 1 = 1 sample and there
    // are none.
    const bool valid = NavFinite(arrival) && n->extent <= 2048 && n->extent % 8 == 0 &&
                       n->sampleCount == n->extent / 2 + 1 && n->sampleCount >= 5 &&
                       n->heights.size() == std::size_t{n->sampleCount} * n->sampleCount && arrival[0] >= 0.0f &&
                       arrival[0] < static_cast<float>(n->extent) && arrival[2] >= 0.0f &&
                       arrival[2] < static_cast<float>(n->extent) && n->triangles.size() <= kNavigationTriangleLimit;
    if (!valid)
    {
        throw std::runtime_error("Invalid world navigation source");
    }
    // For extent 1024 the highest cell is 64, one past cell 63 that holds the last positions
    // inside the map.
    std::uint64_t entries = 0;
    n->registerCells(n->triangles, n->cells, static_cast<std::int32_t>(static_cast<float>(n->extent) * 0.0625f),
                     entries);
    second = {};
    return n;
}

// Builds the same triangle list as for the outdoor world, but the ground is a triangle list of its
// own with its own cells. The height samples get one constant value, and groundHeight does not
// read them while isDungeon is set.
std::unique_ptr<Navigation> BuildDungeonNavigation(std::vector<CollisionTriangle> ground,
                                                   std::vector<CollisionTriangle> first, const Vec3& arrival,
                                                   std::vector<CollisionTriangle> second,
                                                   std::shared_ptr<const AnimatedObjectSet> animated)
{
    auto n = std::make_unique<Navigation>();
    n->groundTriangles = std::move(ground);
    n->isDungeon = 1;
    n->triangles = std::move(first);
    n->primaryCount = n->triangles.size();
    AppendNavigationSecondList(n->triangles, second);
    n->addAnimatedObjects(std::move(animated));
    n->extent = 1024;
    // Keeps the relation of the outdoor map: (513 - 1) x 2 = 1024, and 1024 / 16 = 64 is the
    // highest cell passed below.
    n->sampleCount = 513;
    n->heights.assign(std::size_t{513} * 513, 10100);
    const bool valid = NavFinite(arrival) && arrival[0] >= 0.0f && arrival[0] < 1024.0f && arrival[2] >= 0.0f &&
                       arrival[2] < 1024.0f && n->triangles.size() <= kNavigationTriangleLimit &&
                       n->groundTriangles.size() <= kNavigationTriangleLimit;
    if (!valid)
    {
        throw std::runtime_error("Invalid dungeon navigation source");
    }
    // One count runs through both calls, so what the objects use up is no longer there for the
    // ground.
    std::uint64_t entries = 0;
    n->registerCells(n->triangles, n->cells, 64, entries);
    n->registerCells(n->groundTriangles, n->groundCells, 64, entries);
    second = {};
    return n;
}

void Navigation::replaceInstances(std::vector<AnimatedObjectInstance> replacement)
{
    // A list of another length is ignored, since instances are matched to placements by position.
    // The filed triangles keep their starting pose; only the queries that transform by instance
    // see the new one.
    if (replacement.size() == instances.size())
    {
        instances = std::move(replacement);
        renumber();
    }
}

std::uint64_t Navigation::NextSerial()
{
    static std::atomic<std::uint64_t> last{0};
    // The first number is 1. Relaxed order is enough because the numbers need to differ, not to
    // order other memory.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// ---- Ground ------------------------------------------------------------------------------

float Navigation::terrainHeight(float x, float z) const
{
    return SampleGroundHeight(NavigationGroundGrid(*this), x, z);
}

std::optional<std::uint8_t> Navigation::groundKind(float x, float z) const
{
    if (isDungeon != 0 || layers.empty() || !std::isfinite(x) || !std::isfinite(z) || x < 0.0f || z < 0.0f ||
        x >= static_cast<float>(extent) || z >= static_cast<float>(extent))
        return std::nullopt;
    // Picks the nearest sample, with halves rounded up: x = 3 gives 1.5 and so sample 2. The
    // samples lie row by row along z.
    const auto nearest = [this](float v)
    { return std::min<std::size_t>(static_cast<std::size_t>(std::lround(v * 0.5f)), sampleCount - 1); };
    return layers[nearest(z) * sampleCount + nearest(x)];
}

Vec3 SampleGroundNormal(const Navigation& n, float x, float z, float step)
{
    if (!std::isfinite(step))
    {
        throw std::runtime_error("Invalid character ground normal sample");
    }
    return SampleGroundNormal(NavigationGroundGrid(n), x, z, step);
}

// Outdoors this reads the height samples, in a dungeon it drops a ray on the ground triangles.
// Both answer 0 where there is no ground, so a caller cannot tell a hole from ground at height 0.
float Navigation::groundHeight(float x, float z) const
{
    if (isDungeon == 0)
    {
        if (std::isfinite(x) && std::isfinite(z) &&
            (x < 0.0f || z < 0.0f || x >= static_cast<float>(extent) || z >= static_cast<float>(extent)))
        {
            return 0.0f;
        }
        return terrainHeight(x, z);
    }
    if (!std::isfinite(x) || !std::isfinite(z))
    {
        throw std::runtime_error("Invalid dungeon ground sample");
    }
    // One cell is enough, because a triangle is filed under every cell its box touches.
    const auto cell = groundCells.find({NavCell(x), NavCell(z)});
    if (cell == groundCells.end())
    {
        return 0.0f;
    }
    // The ray starts at height 200 and looks down, so the nearest hit is the highest ground below
    // it. Ground at 12 is hit after 188, and 200 - 188 gives 12 back.
    float nearest = 999999.0f;
    for (const std::uint32_t index : cell->second)
    {
        const TriangleHit hit = RayHitsFrontFace({x, 200.0f, z}, {0.0f, -1.0f, 0.0f}, groundTriangles[index]);
        if (hit.hit && hit.distance < nearest)
        {
            nearest = hit.distance;
        }
    }
    return nearest < 900000.0f ? 200.0f - nearest : 0.0f;
}

Vec3 Navigation::groundNormal(float x, float z) const
{
    // The normal is sampled one unit to each side, so all of those points must lie on the map.
    // Near the border and in dungeons the answer is straight up.
    if (isDungeon == 0 && std::isfinite(x) && std::isfinite(z) && x - 1.0f >= 0.0f && z - 1.0f >= 0.0f &&
        x + 1.0f < static_cast<float>(extent) && z + 1.0f < static_cast<float>(extent))
    {
        return SampleGroundNormal(*this, x, z, 1.0f);
    }
    return {0.0f, 1.0f, 0.0f};
}

Vec3 Navigation::placeAuthoritativeSpawn(const Vec3& p) const
{
    if (!NavFinite(p))
    {
        throw std::runtime_error("Invalid authoritative spawn");
    }
    // The given height is not used; the spawn stands 0.9 above the ground. A position clamped to
    // the far edge is just outside the map, where the ground counts as 0 and the height becomes
    // 0.9.
    const float edge = static_cast<float>(extent);
    const float x = p[0] < 0.0f ? 0.0f : std::min(edge, p[0]);
    const float z = p[2] < 0.0f ? 0.0f : std::min(edge, p[2]);
    return {x, std::max(groundHeight(x, z) + 0.9f, -0.4f), z};
}

namespace
{

// The queries' room for the triangles they gather, kept by each thread from call to call: the
// character's step asks several times a frame. A query asks for one list at a time.
std::vector<std::uint32_t>& CellScratch()
{
    thread_local std::vector<std::uint32_t> indices;
    return indices;
}

std::vector<CollisionTriangle>& CandidateScratch()
{
    thread_local std::vector<CollisionTriangle> candidates;
    return candidates;
}

} // namespace

std::vector<std::uint32_t> Navigation::cellTriangles(const Vec3& a, const Vec3& b, float margin) const
{
    std::vector<std::uint32_t> result;
    cellTrianglesInto(a, b, margin, result);
    return result;
}

void Navigation::cellTrianglesInto(const Vec3& a, const Vec3& b, float margin, std::vector<std::uint32_t>& result) const
{
    // Cleared before the finite check, so a refused range leaves an empty list and not the one
    // from the last query.
    result.clear();
    const float lowX = (std::min(a[0], b[0]) - margin) * 0.0625f;
    const float highX = (std::max(a[0], b[0]) + margin) * 0.0625f;
    const float lowZ = (std::min(a[2], b[2]) - margin) * 0.0625f;
    const float highZ = (std::max(a[2], b[2]) + margin) * 0.0625f;
    if (!(std::isfinite(lowX) && std::isfinite(highX) && std::isfinite(lowZ) && std::isfinite(highZ)))
    {
        return;
    }
    // The cell range stays in double, so the product for a very long segment cannot overflow an
    // integer.
    const double x0 = std::floor(static_cast<double>(lowX));
    const double x1 = std::floor(static_cast<double>(highX));
    const double z0 = std::floor(static_cast<double>(lowZ));
    const double z1 = std::floor(static_cast<double>(highZ));
    const double span = (x1 - x0 + 1) * (z1 - z0 + 1);
    if (span > static_cast<double>(cells.size()))
    {
        // A long segment: walking the map's cells costs less than walking the range.
        for (const auto& [key, list] : cells)
        {
            if (key.first >= x0 && key.first <= x1 && key.second >= z0 && key.second <= z1)
            {
                result.insert(result.end(), list.begin(), list.end());
            }
        }
    }
    else
    {
        for (auto z = static_cast<std::int32_t>(z0); z <= static_cast<std::int32_t>(z1); ++z)
        {
            for (auto x = static_cast<std::int32_t>(x0); x <= static_cast<std::int32_t>(x1); ++x)
            {
                if (const auto cell = cells.find({x, z}); cell != cells.end())
                {
                    result.insert(result.end(), cell->second.begin(), cell->second.end());
                }
            }
        }
    }
    // A triangle that spans several cells is gathered once for each. Sorting lets unique drop the
    // repeats, and it makes the order independent of which of the two walks was taken, so equal
    // distances are settled by the lowest index.
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
}

// ---- Queries -----------------------------------------------------------------------------

std::vector<CollisionTriangle> Navigation::animatedTrianglesAlong(const Vec3& start, const Vec3& end) const
{
    // Returns the triangles of the objects whose box the ray enters, placed by their current pose
    // and not by the starting pose kept in the triangle list. This is a coarse choice: callers
    // still test each triangle.
    std::vector<CollisionTriangle> result;
    const float length = NavLength(NavSub(end, start));
    if (!animatedObjects || !(length > 0.0f))
    {
        return result;
    }
    const Vec3 d = NavScale(NavSub(end, start), 1.0f / length);
    const AnimatedObjectSet& set = *animatedObjects;
    for (std::size_t k = 0; k < instances.size() && k < set.placements.size(); ++k)
    {
        const AnimatedObjectInstance& instance = instances[k];
        if (!instance.valid)
        {
            continue;
        }
        const AnimatedObjectModel& model = set.models.at(set.placements[k].modelIndex);
        if (NavLength(NavSub(start, instance.centre)) > model.radius &&
            NavLength(NavSub(end, instance.centre)) > model.radius)
        {
            continue;
        }
        const auto [a, b, c] = model.box[0];
        const auto [e, dd, f] = model.box[1];
        // All eight corners are transformed, because a turned object's box is no longer aligned
        // with the axes.
        const std::array<Vec3, 8> corners{Vec3{a, b, c}, {a, dd, c}, {e, dd, c}, {e, b, c},
                                          {e, dd, f},    {a, dd, f}, {a, b, f},  {e, b, f}};
        std::array<Vec3, 8> placed{};
        for (std::size_t i = 0; i < 8; ++i)
        {
            placed[i] = TransformPosition(instance.transform, corners[i]);
        }
        // Two triangles for each of the six sides. Their winding faces outwards, which
        // RayHitsFrontFace needs; a reversed face would be missed from outside.
        static constexpr std::array<std::array<int, 3>, 12> kBoxFaces{{{0, 1, 2},
                                                                      {0, 2, 3},
                                                                      {4, 5, 6},
                                                                      {4, 6, 7},
                                                                      {5, 1, 0},
                                                                      {5, 0, 6},
                                                                      {3, 2, 4},
                                                                      {3, 4, 7},
                                                                      {1, 5, 4},
                                                                      {1, 4, 2},
                                                                      {0, 3, 7},
                                                                      {0, 7, 6}}};
        bool entered = false;
        for (const auto& face : kBoxFaces)
        {
            // The ray is not cut at the end point, so a box beyond it passes too and its triangles
            // fail in the caller's own length test.
            if (RayHitsFrontFace(start, d, {placed[face[0]], placed[face[1]], placed[face[2]]}).hit)
            {
                entered = true;
                break;
            }
        }
        if (!entered)
        {
            continue;
        }
        for (const CollisionTriangle& t : model.triangles)
        {
            result.push_back({TransformPosition(instance.transform, t[0]),
                              TransformPosition(instance.transform, t[1]),
                              TransformPosition(instance.transform, t[2])});
        }
    }
    return result;
}

bool Navigation::lineOfSight(const Vec3& fromPoint, const Vec3& toPoint) const
{
    if (!NavFinite(fromPoint) || !NavFinite(toPoint))
    {
        throw std::runtime_error("Invalid line-of-sight positions");
    }
    // Both ends are raised by half a unit, so the line does not start in the ground the two points
    // may stand on.
    const Vec3 from{fromPoint[0], fromPoint[1] + 0.5f, fromPoint[2]};
    const Vec3 to{toPoint[0], toPoint[1] + 0.5f, toPoint[2]};
    const float len = NavLength(NavSub(to, from));
    if (!(len > 0.0f))
    {
        return true;
    }
    const Vec3 d = NavScale(NavSub(to, from), 1.0f / len);
    if (isDungeon == 0)
    {
        // The ground is sampled at steps of at most a quarter unit, without the two ends: a line
        // of 10 units gives n = 40 and tests 1 to 39. Points off the map are passed over, since
        // their ground height of 0 is not real ground.
        const auto n = static_cast<std::int64_t>(std::ceil(len * 4.0f));
        for (std::int64_t i = 1; i < n; ++i)
        {
            const float s = static_cast<float>(i) * len / static_cast<float>(n);
            const Vec3 p = NavAdd(from, NavScale(d, s));
            if (InsideNavigationMap(*this, p) && groundHeight(p[0], p[2]) >= p[1])
            {
                return false;
            }
        }
    }
    std::vector<std::uint32_t>& cellList = CellScratch();
    cellTrianglesInto(from, to, 0.0f, cellList);
    for (const std::uint32_t index : cellList)
    {
        // Triangles of the second list do not block sight. Animated ones are skipped here too and
        // tested below in their current pose.
        if (index < primaryCount && SegmentHitsTriangle(from, d, len, triangles[index]).hit)
        {
            return false;
        }
    }
    for (const CollisionTriangle& t : animatedTrianglesAlong(from, to))
    {
        if (SegmentHitsTriangle(from, d, len, t).hit)
        {
            return false;
        }
    }
    return true;
}

ObstructionResult Navigation::cameraObstruction(const Vec3& from, const Vec3& to) const
{
    if (!NavFinite(from) || !NavFinite(to))
    {
        throw std::runtime_error("Invalid camera obstruction segment");
    }
    ObstructionResult result;
    const float len = NavLength(NavSub(to, from));
    if (!(len > 0.0f))
    {
        return result;
    }
    const Vec3 d = NavScale(NavSub(to, from), 1.0f / len);
    // Serves as "nothing hit yet"; any real hit is well below the 900000 checked at the end.
    float nearest = 999999.0f;
    const auto test = [&](const CollisionTriangle& t)
    {
        const TriangleHit hit = SegmentHitsTriangle(from, d, len, t);
        if (hit.hit && hit.distance < nearest)
        {
            nearest = hit.distance;
        }
    };
    std::vector<std::uint32_t>& cellList = CellScratch();
    cellTrianglesInto(from, to, 0.0f, cellList);
    for (const std::uint32_t index : cellList)
    {
        // Unlike lineOfSight this counts the second list as well. The cut at sceneCount leaves out
        // the starting poses of animated objects, which are tested below where they stand now. The
        // ground is not tested.
        if (index < sceneCount)
        {
            test(triangles[index]);
        }
    }
    for (const CollisionTriangle& t : animatedTrianglesAlong(from, to))
    {
        test(t);
    }
    if (nearest < 900000.0f)
    {
        result.point = NavAdd(from, NavScale(d, nearest));
        result.hit = 1;
    }
    return result;
}

ObstructionResult Navigation::castRay(const Vec3& p, Vec3& d) const
{
    ObstructionResult result;
    if (!NavFinite(p) || !NavFinite(d) || NavLength(d) < 1e-7f)
    {
        return result;
    }
    // The caller's direction is changed to length 1, which makes distances along it real units. A
    // zero or non-finite direction has returned above with no hit and unchanged.
    d = NavScale(d, 1.0f / NavLength(d));
    std::optional<float> animatedHit;
    // Animated objects are not found through their cells, so they are tested once over the whole
    // 500 units and the result is matched to its slice below.
    for (const CollisionTriangle& t : animatedTrianglesAlong(p, NavAdd(p, NavScale(d, 500.0f))))
    {
        const TriangleHit hit = SegmentCrossesTriangle(p, NavAdd(p, NavScale(d, 500.0f)), t);
        if (hit.hit && (!animatedHit || hit.distance < *animatedHit))
        {
            animatedHit = hit.distance;
        }
    }
    // The ray is walked in slices of 8 units, 0 to 8, 8 to 16 and so on, and the last is 496 to
    // 500. A near hit then ends the search before the far cells are gathered.
    float reach = 8.0f;
    float begin = 0.0f;
    while (true)
    {
        const float end = std::min(reach, 500.0f);
        const Vec3 s = NavAdd(p, NavScale(d, begin));
        const Vec3 t = NavAdd(p, NavScale(d, end));
        std::optional<float> nearest;
        std::vector<std::uint32_t>& cellList = CellScratch();
        cellTrianglesInto(s, t, 0.0f, cellList);
        for (const std::uint32_t index : cellList)
        {
            if (index >= primaryCount)
            {
                continue;
            }
            const TriangleHit hit = SegmentCrossesTriangle(s, t, triangles[index]);
            if (hit.hit && (!nearest || hit.distance < *nearest))
            {
                nearest = hit.distance;
            }
        }
        // The animated hit is measured from the ray's start but nearest from the slice's start. A
        // hit at 19 in the slice from 16 to 24 therefore competes as 3.
        if (animatedHit && begin <= *animatedHit && *animatedHit <= end &&
            (!nearest || *animatedHit - begin < *nearest))
        {
            nearest = *animatedHit - begin;
        }
        const float length = end - begin;
        const auto n = static_cast<std::int64_t>(std::ceil(length * 4.0f));
        std::optional<float> found;
        for (std::int64_t i = 1; i <= n && !found; ++i)
        {
            const float step = static_cast<float>(i) * length / static_cast<float>(n);
            // A triangle at or before this step wins over ground found at the step. Asking in this
            // order returns whichever comes first along the ray, to the quarter unit of the ground
            // samples.
            if (nearest && step >= *nearest)
            {
                found = *nearest;
                break;
            }
            const Vec3 point = NavAdd(s, NavScale(d, step));
            if (InsideNavigationMap(*this, point) && groundHeight(point[0], point[2]) >= point[1])
            {
                found = step;
            }
        }
        // Rounding can put a hit a hair beyond the last sample, and it still counts.
        if (!found && nearest)
        {
            found = nearest;
        }
        if (found)
        {
            result.point = NavAdd(s, NavScale(d, *found));
            result.hit = 1;
            return result;
        }
        begin = end;
        reach += 8.0f;
        if (!(end < 500.0f))
        {
            return result;
        }
    }
}

// Returns the distance along the ray to the ground, or 999999 when there is none. It clips the ray
// to a box around the map, walks that part in quarter units and narrows down the first step that
// ends in the ground. The direction is set to length 1 for the caller too.
float Navigation::raycastTerrain(const Vec3& o, Vec3& d) const
{
    constexpr float kNoTerrainHit = 999999.0f;
    if (isDungeon != 0 || !NavFinite(o) || !NavFinite(d) || !(NavLength(d) > 1e-7f))
    {
        return kNoTerrainHit;
    }
    d = NavScale(d, 1.0f / NavLength(d));
    float tmin = 0.0f;
    float tmax = kNoTerrainHit;
    const std::array<std::array<float, 2>, 3> slabs{{{0.0f, static_cast<float>(extent)},
                                                     {-200.0f, 1110.7f},
                                                     {0.0f, static_cast<float>(extent)}}};
    for (std::size_t axis = 0; axis < 3; ++axis)
    {
        // A ray parallel to these two planes cannot be divided by its component. It either lies
        // between them all the way or misses the box.
        if (d[axis] == 0.0f)
        {
            if (o[axis] < slabs[axis][0] || o[axis] > slabs[axis][1])
            {
                return kNoTerrainHit;
            }
            continue;
        }
        float t0 = (slabs[axis][0] - o[axis]) / d[axis];
        float t1 = (slabs[axis][1] - o[axis]) / d[axis];
        if (t0 > t1)
        {
            std::swap(t0, t1);
        }
        tmin = std::max(tmin, t0);
        tmax = std::min(tmax, t1);
    }
    // The ray misses the box, or the box lies behind its start: tmin begins at 0, so a negative
    // tmax ends here.
    if (tmax <= tmin)
    {
        return kNoTerrainHit;
    }
    const auto below = [&](float t)
    {
        const Vec3 p = NavAdd(o, NavScale(d, t));
        return InsideNavigationMap(*this, p) && groundHeight(p[0], p[2]) >= p[1];
    };
    float t = tmin;
    while (true)
    {
        const float next = std::min(t + 0.25f, tmax);
        if (below(next))
        {
            float lo = t;
            float hi = next;
            // Each round halves the interval and keeps hi in the ground. Sixteen rounds shrink
            // 0.25 to about 0.000004, and hi is returned so that the point is at or under the
            // surface.
            for (int i = 0; i < 16; ++i)
            {
                const float mid = (lo + hi) * 0.5f;
                if (below(mid))
                {
                    hi = mid;
                }
                else
                {
                    lo = mid;
                }
            }
            return hi;
        }
        t = next;
        if (!(tmax > next))
        {
            return kNoTerrainHit;
        }
    }
}

// ---- Collision and physics ---------------------------------------------------------------

bool Navigation::triangleInReach(std::uint32_t k, const Vec3& p) const
{
    // Static triangles always take part. The test below is for triangles of animated objects.
    if (k < sceneCount)
    {
        return true;
    }
    if (!animatedObjects)
    {
        return false;
    }
    const std::uint32_t placement = triangleOwner.at(k - sceneCount);
    const AnimatedObjectInstance& instance = instances.at(placement);
    const AnimatedObjectModel& model = animatedObjects->models.at(animatedObjects->placements.at(placement).modelIndex);
    const double dx = static_cast<double>(p[0]) - instance.centre[0];
    const double dy = static_cast<double>(p[1]) - instance.centre[1];
    const double dz = static_cast<double>(p[2]) - instance.centre[2];
    // The distance runs from the object's current centre, with one unit to spare, although collide
    // uses its triangles in the starting pose. An object that has moved away therefore stops
    // colliding where it began.
    return std::sqrt(dx * dx + dy * dy + dz * dz) <= static_cast<double>(model.radius) + 1.0;
}

// Gives the smaller root strictly between 0 and maximum, or the larger if the smaller is outside.
// For 1, -1 and 0.21 the roots are 0.3 and 0.7: maximum 1 gives 0.3 and maximum 0.2 gives nothing.
std::optional<float> LowestRoot(float a, float b, float c, float maximum)
{
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f || a == 0.0f)
    {
        return std::nullopt;
    }
    const float root = std::sqrt(disc);
    float r1 = (-b - root) / (2.0f * a);
    float r2 = (-b + root) / (2.0f * a);
    // A negative a, as the edge test passes, swaps the order of the two roots.
    if (r1 > r2)
    {
        std::swap(r1, r2);
    }
    if (r1 > 0.0f && r1 < maximum)
    {
        return r1;
    }
    if (r2 > 0.0f && r2 < maximum)
    {
        return r2;
    }
    return std::nullopt;
}

// Moves a sphere of radius 1 from q by v and finds the first touch as a fraction of the move. It
// tries the face, then the corners and edges, and updates contact only if this touch is nearer
// than the one found so far, so one contact can be passed through a whole list.
void SweepSphereTriangle(const Vec3& q, const Vec3& v, const CollisionTriangle& t, SweepContact& contact)
{
    Vec3 n = NavCross(NavSub(t[1], t[0]), NavSub(t[2], t[0]));
    const float nl = NavLength(n);
    if (nl == 0.0f)
    {
        return;
    }
    n = NavScale(n, 1.0f / nl);
    const float nv = NavDot(n, v);
    // Moving away from the front side never collides, so a triangle blocks from one side.
    if (nv > 0.0f)
    {
        return;
    }
    const float d = NavDot(n, q) - NavDot(n, t[0]);
    bool embedded = false;
    float t0 = 0.0f;
    float t1 = 1.0f;
    // A move parallel to the plane has no time of entry. Within distance 1 the sphere already cuts
    // the plane, and only corners and edges can stop it.
    if (nv == 0.0f)
    {
        if (std::fabs(d) >= 1.0f)
        {
            return;
        }
        embedded = true;
    }
    else
    {
        // The times at which the centre is 1 behind and 1 in front of the plane. With d = 3 and nv
        // = -4 they are 1 and 0.5, so after the swap contact is possible from 0.5 to 1.
        t0 = (-1.0f - d) / nv;
        t1 = (1.0f - d) / nv;
        if (t0 > t1)
        {
            std::swap(t0, t1);
        }
        if (t0 > 1.0f || t1 < 0.0f)
        {
            return;
        }
        t0 = std::clamp(t0, 0.0f, 1.0f);
        t1 = std::clamp(t1, 0.0f, 1.0f);
    }
    bool found = false;
    float hitT = 0.0f;
    Vec3 point{};
    if (!embedded)
    {
        // The sphere's point nearest the plane at the moment it first touches. The face is hit
        // only if this point lies inside the triangle.
        const Vec3 planePoint = NavAdd(NavSub(q, n), NavScale(v, t0));
        const Vec3 e10 = NavSub(t[1], t[0]);
        const Vec3 e20 = NavSub(t[2], t[0]);
        const float a = NavDot(e10, e10);
        const float b = NavDot(e10, e20);
        const float c = NavDot(e20, e20);
        const Vec3 w = NavSub(planePoint, t[0]);
        const float dd = NavDot(w, e10);
        const float ee = NavDot(w, e20);
        const float x = dd * c - ee * b;
        const float y = ee * a - dd * b;
        const float z = x + y - (a * c - b * b);
        // The edge coordinates are kept unscaled, and their signs decide: x and y not negative,
        // and their sum less than the denominator.
        if (!std::signbit(x) && !std::signbit(y) && std::signbit(z))
        {
            found = true;
            hitT = t0;
            point = planePoint;
        }
    }
    if (!found)
    {
        // Shrinks with each touch found, so a later corner or edge replaces an earlier one only if
        // it is reached sooner.
        float tMax = 1.0f;
        const float vv = NavDot(v, v);
        for (const Vec3& corner : t)
        {
            const Vec3 toBase = NavSub(q, corner);
            if (const std::optional<float> r =
                    LowestRoot(vv, 2.0f * NavDot(v, toBase), NavDot(NavSub(corner, q), NavSub(corner, q)) - 1.0f, tMax))
            {
                tMax = *r;
                found = true;
                hitT = *r;
                point = corner;
            }
        }
        for (std::size_t i = 0; i < 3; ++i)
        {
            const Vec3& start = t[i];
            const Vec3& end = t[(i + 1) % 3];
            const Vec3 e = NavSub(end, start);
            const Vec3 s = NavSub(start, q);
            const float el = NavDot(e, e);
            const float ev = NavDot(e, v);
            const float es = NavDot(e, s);
            // Solves for the time at which the centre is 1 away from the endless line through the
            // edge. el cannot be zero, since triangles without area returned above.
            if (const std::optional<float> r =
                    LowestRoot(el * -vv + ev * ev, el * 2.0f * NavDot(v, s) - 2.0f * ev * es,
                               el * (1.0f - NavDot(s, s)) + es * es, tMax))
            {
                // The place along the edge, 0 at its start and 1 at its end. Outside that range
                // the touch is beyond the edge and does not count.
                const float f = (ev * *r - es) / el;
                if (f >= 0.0f && f <= 1.0f)
                {
                    tMax = *r;
                    found = true;
                    hitT = *r;
                    point = NavAdd(start, NavScale(e, f));
                }
            }
        }
    }
    if (!found)
    {
        return;
    }
    // A point the sphere only grazes (moving along it, away from it, or towards it at well under
    // a degree) does not stop it: a character standing on a ledge touches the ledge's edge with
    // its lowest point, and walking over the edge would otherwise meet it at once at every slide
    // level and never leave.
    const Vec3 centre = NavAdd(q, NavScale(v, hitT));
    const Vec3 towards = NavSub(point, centre);
    // The cosine 0.01 is about 0.57 degrees short of a right angle. The comparison is multiplied
    // out, so zero lengths cause no division.
    if (!(NavDot(v, towards) > 0.01f * NavLength(v) * NavLength(towards)))
    {
        return;
    }
    const float distance = hitT * NavLength(v);
    if (!contact.found || distance < contact.nearest)
    {
        contact.found = true;
        contact.nearest = distance;
        contact.point = point;
    }
}

// Moves the unit sphere to the first contact, turns what is left of the move along the contact
// plane and calls itself with the rest. After six levels the position reached is returned and the
// remainder is lost, which ends a slide caught in a corner.
Vec3 CollideWithWorld(const Vec3& p, const Vec3& v, const std::vector<CollisionTriangle>& list, bool verticalPass,
                      std::uint8_t& contact, int depth)
{
    if (depth > 5)
    {
        return p;
    }
    // Cleared at each level that runs, so the caller learns whether the last of them touched
    // something, not whether any did.
    contact = 0;
    const float speed = NavLength(v);
    if (speed == 0.0f)
    {
        return p;
    }
    SweepContact sweep;
    for (const CollisionTriangle& t : list)
    {
        SweepSphereTriangle(p, v, t, sweep);
    }
    if (!sweep.found)
    {
        return NavAdd(p, v);
    }
    contact = 1;
    const Vec3 destination = NavAdd(p, v);
    Vec3 base = p;
    Vec3 point = sweep.point;
    // Stops 0.05 short of the contact so that the next sweep does not begin in touch. With nearest
    // 0.4 the base moves 0.35, and the contact point is drawn back by the same 0.05 to keep the
    // plane's direction.
    if (sweep.nearest >= 0.05f)
    {
        base = NavAdd(p, NavScale(v, (sweep.nearest - 0.05f) / speed));
        point = NavSub(point, NavScale(v, 0.05f / speed));
    }
    const Vec3 towardsBase = NavSub(base, point);
    const float nl = NavLength(towardsBase);
    if (nl == 0.0f)
    {
        throw std::runtime_error("Undefined original collision plane normal");
    }
    const Vec3 normal = NavScale(towardsBase, 1.0f / nl);
    // Drops the destination onto the plane through the contact point, which removes the part of
    // the move that goes into the obstacle and keeps the part along it.
    const Vec3 slid = NavSub(destination, NavScale(normal, NavDot(NavSub(destination, point), normal)));
    const Vec3 rest = NavSub(slid, point);
    // The vertical pass ends at its first contact. If it slid on, a character at rest on a slope
    // would creep down it through its fall speed alone.
    if (NavLength(rest) < 0.05f || verticalPass)
    {
        return base;
    }
    return CollideWithWorld(base, rest, list, verticalPass, contact, depth + 1);
}

// Divides the world and the move by the character's radii, so the character becomes a unit sphere,
// then sweeps first sideways and then up or down, and multiplies the result back.
CollisionStepResult Navigation::collide(const Vec3& p, const Vec3& m) const
{
    if (!IsSafeVector(p) || !IsSafeVector(m))
    {
        throw std::runtime_error("Invalid original world collision step");
    }
    std::vector<CollisionTriangle>& candidates = CandidateScratch();
    candidates.clear();
    std::vector<std::uint32_t>& cellList = CellScratch();
    // The margin of 0.3 gathers the cells that the body, and not just its centre, can touch.
    cellTrianglesInto(p, NavAdd(p, m), 0.3f, cellList);
    for (const std::uint32_t index : cellList)
    {
        if (!triangleInReach(index, p))
        {
            continue;
        }
        CollisionTriangle scaled = triangles[index];
        for (Vec3& corner : scaled)
        {
            for (std::size_t axis = 0; axis < 3; ++axis)
            {
                corner[axis] /= kCharacterRadii[axis];
            }
        }
        candidates.push_back(scaled);
    }
    const Vec3 start{p[0] / kCharacterRadii[0], p[1] / kCharacterRadii[1], p[2] / kCharacterRadii[2]};
    std::uint8_t contact = 0;
    // The divisors here and in the vertical pass must agree with kCharacterRadii, by which the
    // points are divided. Otherwise the move and the world would differ in scale.
    const Vec3 horizontal{m[0] / 0.3f, 0.0f, m[2] / 0.3f};
    Vec3 r1 = CollideWithWorld(start, horizontal, candidates, false, contact);
    // A horizontal pass that ends lower than it began (off a ledge into a slope) is dropped. A
    // slide along a wall whose two triangles share a diagonal edge can meet that edge a hair
    // before the face, and the edge's contact point tilts the slide plane by a fraction of a
    // degree: a drop of a few hundredths of the move is that tilt, not a descent, and dropping
    // the move for it would hold the character fast against the wall.
    if (start[1] - r1[1] > 0.05f * NavLength(horizontal))
    {
        r1 = start;
    }
    // Starts where the sideways pass ended and overwrites its contact. The returned contact
    // therefore means that something stopped the vertical move; walking into a wall does not set
    // it.
    const Vec3 r2 = CollideWithWorld(r1, {0.0f, m[1] / 0.9f, 0.0f}, candidates, true, contact);
    return {{r2[0] * kCharacterRadii[0], r2[1] * kCharacterRadii[1], r2[2] * kCharacterRadii[2]}, contact};
}

PhysicsResult Navigation::followSlope(Vec3& p, Vec3& m, float dt, CharacterPhysicsState& s) const
{
    if (!IsSafeVector(p) || !NavFinite(m) || !std::isfinite(dt) || dt < 0.0f || !std::isfinite(s.fallSpeed) ||
        !IsSafeVector(s.carry) || !std::isfinite(s.supportHeight))
    {
        throw std::runtime_error("Invalid original world physics state/step");
    }
    // A longer frame is cut to 0.1 s, so one slow frame cannot make a long fall step.
    // stepNearbyPlayer refuses such a frame instead.
    const float dtc = std::min(dt, 0.1f);
    const float low = 1.0f;
    const float high = static_cast<float>(extent) - 1.0f;
    // Keeps the character one unit inside the map, 1 to 1023 for extent 1024. The max keeps the
    // bounds in order for a tiny map, as clamp requires.
    p[0] = std::clamp(p[0], low, std::max(low, high));
    p[2] = std::clamp(p[2], low, std::max(low, high));
    m[1] = 0.0f;
    s.slopeFrames = std::max(s.slopeFrames, 1);
    // The step works on a copy that is stored at the very end. An exception on the way leaves the
    // stored fall, support and carry values as they were.
    CharacterPhysicsState l = s;

    // The speed grows by a share of itself and stops at -20: -10 over 0.1 s becomes -12.8. A speed
    // of 0 would stay 0, so landing sets the resting speed and not zero.
    l.fallSpeed = std::max(-20.0f, s.fallSpeed + s.fallSpeed * dtc * 2.8f);
    float dy = l.fallSpeed * dtc;
    if (l.rising != 0)
    {
        dy += 9.0f * dtc;
    }
    const Vec3 n = isDungeon != 0 ? Vec3{0.0f, 1.0f, 0.0f} : SampleGroundNormal(*this, p[0], p[2], 0.1f);
    // Slides on ground steeper than 60 degrees, where the normal's height is below 0.5, unless an
    // object carries the character or it is still above the ground.
    if (isDungeon == 0 && n[1] < 0.5f && p[1] > 0.0f && s.onCollision == 0 &&
        p[1] + dy <= groundHeight(p[0], p[2]) + 0.9f)
    {
        if (l.sliding != 0)
        {
            if (l.slopeFrames == 2147483647)
            {
                throw std::runtime_error("Original world slope frame count overflow");
            }
            // The count multiplies the slide below, so the slide speeds up with each frame on the
            // slope.
            ++l.slopeFrames;
        }
        l.sliding = 1;
        // The steeper the slope, the stronger the pull, with jumps at 0.3 and 0.1: a normal height
        // of 0.4 gives 0.6, 0.2 gives 0.8 x 3 = 2.4 and 0.05 gives 0.95 x 5 = 4.75.
        float g = 1.0f - n[1];
        if (n[1] < 0.1f)
        {
            g *= 5.0f;
        }
        else if (n[1] < 0.3f)
        {
            g *= 3.0f;
        }
        // The downhill direction along the slope: the downward vector with its part along the
        // normal taken out. Its height does not reach collide, which gets dy instead.
        const Vec3 along{n[0] * n[1], -(n[0] * n[0] + n[2] * n[2]), n[2] * n[1]};
        m = NavAdd(m, NavScale(along, static_cast<float>(l.slopeFrames) * dtc * g));
    }
    else if (n[1] >= 0.5f || p[1] <= 0.0f || s.onCollision != 0)
    {
        l.slopeFrames = 1;
    }
    // Very small moves are saved up until they are worth a step. With 0.002 a frame, two frames
    // stand still and the third moves 0.006.
    if (NavLength(m) <= 0.005f)
    {
        l.carry = NavAdd(l.carry, m);
        if (NavLength(l.carry) >= 0.005f)
        {
            m = l.carry;
            l.carry = {0.0f, 0.0f, 0.0f};
        }
        else
        {
            m = {0.0f, 0.0f, 0.0f};
        }
    }
    CollisionStepResult r = collide(p, {m[0], dy, m[2]});
    std::uint8_t contact = r.contact;
    // More than 0.3 away from the height of the last support, the character has left it.
    if (std::fabs(l.supportHeight - r.position[1]) > 0.3f)
    {
        l.onCollision = 0;
    }
    if (r.contact != 0)
    {
        l.supportHeight = r.position[1];
        l.rising = 0;
        l.onCollision = 1;
        l.fallSpeed = kRestingFallSpeed;
    }
    // The centre stands 0.9 above the ground. A dungeon has no sampled floor here, so its floor is
    // put far below and the triangles alone carry the character.
    const float floorHeight = isDungeon != 0 ? -1000.0f : groundHeight(r.position[0], r.position[2]) + 0.9f;
    if (r.position[1] <= floorHeight)
    {
        // When the floor is at or above where the step began, the character is lifted by another
        // sweep, so an object overhead can stop it. When it merely fell onto the floor, it is set
        // there directly.
        if (floorHeight >= p[1])
        {
            const CollisionStepResult lifted = collide(r.position, {0.0f, floorHeight - r.position[1], 0.0f});
            r = lifted;
            contact = lifted.contact;
            if (lifted.contact != 0)
            {
                l.supportHeight = lifted.position[1];
                l.onCollision = 1;
            }
        }
        else
        {
            r.position[1] = floorHeight;
        }
        l.fallSpeed = kRestingFallSpeed;
        l.rising = 0;
    }
    PhysicsResult result;
    result.belowFloor = r.position[1] <= -0.4f ? 1 : 0;
    if (result.belowFloor != 0)
    {
        r.position[1] = -0.4f;
    }
    r.position[0] = std::clamp(r.position[0], low, std::max(low, high));
    r.position[2] = std::clamp(r.position[2], low, std::max(low, high));
    result.position = r.position;
    result.contact = contact;
    // The new state is stored once nothing can throw any more.
    s = l;
    return result;
}

PhysicsResult Navigation::stepNearbyPlayer(const Vec3& p, float dt, NearbyPlayerState& s,
                                           const NearbyPlayerMotion& motion, KeptGroundHeight* kept) const
{
    // All inputs are checked before the state is touched, so a refused step leaves it as it was.
    if (!IsSafeVector(p) || !std::isfinite(dt) || dt < 0.0f || dt > 0.1f || !std::isfinite(s.fallSpeed) ||
        std::fabs(s.fallSpeed) > kNavigationCoordinateBound || !std::isfinite(s.supportHeight) ||
        std::fabs(s.supportHeight) > kNavigationCoordinateBound || s.riseMode > 2 ||
        !std::isfinite(motion.motionValue))
    {
        throw std::runtime_error("Invalid original nearby player physics");
    }
    float f = std::max(-20.0f, s.fallSpeed + s.fallSpeed * dt * 2.8f);
    float dy = f * dt;
    std::uint8_t mode = s.riseMode;
    // Mode 1 waits: motion 8 with a positive value starts the rise, and any other motion on the
    // ground ends it. In every other case it stays 1.
    if (mode == 1)
    {
        if (motion.motionKind == 8 && motion.motionValue > 0.0f)
        {
            mode = 2;
        }
        else if (motion.motionKind != 8 && motion.airborne == 0)
        {
            mode = 0;
        }
    }
    if (mode == 2)
    {
        dy += 9.0f * dt;
    }
    PhysicsResult result;
    result.position = p;
    result.belowFloor = p[1] <= -0.4f ? 1 : 0;
    // Standing on a support without a rise needs no ground height, so the step ends here with the
    // position unchanged.
    if (s.onCollision != 0 && mode == 0)
    {
        s.fallSpeed = kRestingFallSpeed;
        s.riseMode = mode;
        return result;
    }
    float y = p[1] + dy;
    // The fall would pass the support, so the player lands on it. Airborne players land too once
    // nothing holds them aloft and the motion value is above 5.
    if (dy < 0.0f && s.onCollision != 0 && s.supportHeight >= y &&
        (motion.airborne == 0 || (motion.holdAloft == 0 && motion.motionValue > 5.0f)))
    {
        result.position[1] = s.supportHeight;
        s.riseMode = 0;
        s.fallSpeed = kRestingFallSpeed;
        return result;
    }
    result.belowFloor = y <= -0.4f ? 1 : 0;
    if (result.belowFloor != 0)
    {
        y = -0.4f;
        mode = 0;
        f = kRestingFallSpeed;
    }
    // The same place (to the bit) on the same ground has the same height.
    float height = 0.0f;
    if (kept != nullptr && kept->serial == serial_ &&
        std::bit_cast<std::uint32_t>(kept->x) == std::bit_cast<std::uint32_t>(p[0]) &&
        std::bit_cast<std::uint32_t>(kept->z) == std::bit_cast<std::uint32_t>(p[2]))
    {
        height = kept->height;
    }
    else
    {
        height = groundHeight(p[0], p[2]);
        if (kept != nullptr)
            *kept = {serial_, p[0], p[2], height};
    }
    const float ground = height + 0.9f;
    // At or under the ground the player is raised onto it and the fall ends. A rise in mode 2 ends
    // with it, while mode 1 goes on waiting.
    if (ground >= y)
    {
        y = ground;
        if (mode == 2)
        {
            mode = 0;
        }
        f = kRestingFallSpeed;
    }
    result.position[1] = y;
    s.fallSpeed = f;
    s.riseMode = mode;
    return result;
}

} // namespace native
