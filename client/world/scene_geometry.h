#pragma once
// Turns dungeon geometry and QMOD models into scene parts under fixed per-file budgets (at most
// 10000 render parts, 500000 vertices and 500000 triangles per dungeon or model), dropping
// unused vertices on the way; builds and clips collision parts; checks placement axes.

#include "client/data/cooked/world_asset_records.h"
#include "client/world/world_scene.h"

#include <cstdint>
#include <vector>

namespace native
{

// The accumulator of one build call.
struct ScenePartList
{
    std::vector<ScenePart> renderParts;
    std::vector<ScenePart>* collision = nullptr; // owned by the caller, may be absent
    bool keepLightmapCoordinates = false;        // dungeons keep them, models do not
};

// Render parts of every mesh in node, object and mesh order. Collision meshes go to
// `collision` when given (and, for nodes with objects, a copy to `objectCollision`); the
// lightmap count (negative as 0) to `lightmapCount` when given.
std::vector<ScenePart> BuildDungeonGeometry(const DungeonGeometry& geometry,
                                            std::vector<ScenePart>* collision = nullptr,
                                            std::vector<ScenePart>* objectCollision = nullptr,
                                            std::int32_t* lightmapCount = nullptr);

std::vector<ScenePart> BuildQmodGeometry(const QmodModel& model, std::vector<ScenePart>* collision = nullptr);

// Drops a part without indices; a collision part goes unchanged to the collision list (or
// nowhere); a render part is compacted to the vertices its indices use, NaN texture and
// lightmap coordinates becoming 0.
void AddScenePart(ScenePartList& list, ScenePart&& part, bool isCollision);

// Eight corners, twelve triangles.
ScenePart BuildBoxCollisionPart(const CookedVec3& minimum, const CookedVec3& maximum);

// The triangles of the part near the box, clamped to a margin around it; flat triangles far
// outside the box are left out.
ScenePart ClipCollisionPart(const ScenePart& part, const CookedVec3& minimum, const CookedVec3& maximum);

// The vector scaled to length 1; throws "Degenerate login object placement" for a near-zero one.
CookedVec3 NormalizePlacementAxis(const CookedVec3& vector);

} // namespace native
