#pragma once
// The map's answer to every question the world simulation asks about the ground and solid
// geometry: the ground height and normal under a point, the collision triangles near a moving
// character (through a grid of 16-unit cells), sight lines, the camera's first obstruction and
// ray casts, and the collision and physics of the own character and of nearby players.
//
// Two forms: the world form samples the terrain's height grid (samples 2 units apart) and
// collides with triangles; the dungeon form has no terrain and samples a second set of floor
// triangles by casting straight down. A map covers 0 <= x, z < extent. Building is bounded
// (triangles per list, cells per triangle, cell entries per build); what the budgets leave out
// is counted in cutPieces, never a failure. Queries never change the object; only
// replaceInstances does. Built on the loading task, then used by the main thread alone.

#include "client/world/world_object_motion.h"
#include "client/world/world_scene.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace native
{

using Vec3 = std::array<float, 3>;

inline constexpr std::uint64_t kNavigationTriangleLimit = 2'000'000;
inline constexpr std::uint64_t kNavigationCellsPerTriangle = 65'536;
inline constexpr std::uint64_t kNavigationCellEntryLimit = 8'000'000;
inline constexpr float kNavigationCoordinateBound = 1'000'000.0f;
// The character is an upright ellipsoid of these radii around its position.
inline constexpr Vec3 kCharacterRadii{0.3f, 0.9f, 0.3f};
inline constexpr float kRestingFallSpeed = -2.98f;

// A placed animated object and its current pose are the world object motion's
// `AnimatedObjectPlacement` and `AnimatedObjectInstance` (world_object_motion.h): the motion
// step poses them, navigation collides with them.
struct AnimatedObjectModel
{
    std::vector<CollisionTriangle> triangles;
    Vec3 centre{};
    float radius = 0;
    std::array<Vec3, 2> box{}; // two opposite corners
};

// The scene's animated objects as navigation sees them; shared with the scene.
struct AnimatedObjectSet
{
    std::vector<AnimatedObjectModel> models;
    std::uint32_t definitions = 0; // how many animation definitions the set holds
    std::vector<AnimatedObjectPlacement> placements;
};

struct TriangleHit
{
    bool hit = false;
    float distance = 0;
};

struct CollisionStepResult
{
    Vec3 position{};
    std::uint8_t contact = 0;
};

struct PhysicsResult
{
    Vec3 position{};
    std::uint8_t contact = 0;
    std::uint8_t belowFloor = 0;
};

// The own character's physics state, carried by the caller from frame to frame.
struct CharacterPhysicsState
{
    float fallSpeed = kRestingFallSpeed;
    std::uint8_t rising = 0;
    std::uint8_t onCollision = 0;
    float supportHeight = 0;
    Vec3 carry{};
    std::int32_t slopeFrames = 1;
    std::uint8_t sliding = 0;
};

struct NearbyPlayerState
{
    float fallSpeed = kRestingFallSpeed;
    std::uint8_t riseMode = 0; // 0 none, 1 waiting for the rise, 2 rising
    std::uint8_t onCollision = 0;
    float supportHeight = 0;
};

// The ground height last found under a nearby player, with what it was asked with: the
// navigation's serial (0: nothing kept) and the place. A player who stays where it stood is
// given it again without a new look at the ground.
struct KeptGroundHeight
{
    std::uint64_t serial = 0;
    float x = 0.0f, z = 0.0f;
    float height = 0.0f;
};

struct NearbyPlayerMotion
{
    std::uint32_t motionKind = 0;
    float motionValue = 0;
    std::uint8_t airborne = 0;
    std::uint8_t holdAloft = 0;
};

struct ObstructionResult
{
    Vec3 point{};
    std::uint8_t hit = 0;
};

// Three components, each finite and at most 1,000,000 in magnitude.
bool IsSafeVector(const Vec3& v);

// Triangle tests shared by the queries and the collision step.
TriangleHit RayHitsFrontFace(const Vec3& origin, const Vec3& direction, const CollisionTriangle& t);
TriangleHit SegmentHitsTriangle(const Vec3& origin, const Vec3& unitDirection, float maxLength,
                                const CollisionTriangle& t);
TriangleHit SegmentCrossesTriangle(const Vec3& start, const Vec3& end, const CollisionTriangle& t);

// The sphere sweep of the collision step (ellipsoid space, unit sphere).
struct SweepContact
{
    bool found = false;
    float nearest = 0;
    Vec3 point{};
};
void SweepSphereTriangle(const Vec3& base, const Vec3& velocity, const CollisionTriangle& t, SweepContact& contact);
std::optional<float> LowestRoot(float a, float b, float c, float maximum);
Vec3 CollideWithWorld(const Vec3& position, const Vec3& velocity, const std::vector<CollisionTriangle>& triangles,
                      bool verticalPass, std::uint8_t& contact, int depth = 0);

class Navigation
{
  public:
    using CellKey = std::pair<std::int32_t, std::int32_t>;
    using CellMap = std::map<CellKey, std::vector<std::uint32_t>>;

    // Ground.
    float groundHeight(float x, float z) const;
    // The terrain's height at (x, z) of the world form; throws "Invalid character ground sample"
    // for a point that is not finite or outside the map.
    float terrainHeight(float x, float z) const;
    // The kind of ground at (x, z): the terrain layer of the sample nearest the point. Unknown
    // in a dungeon, off the map and where the world carries no layers.
    std::optional<std::uint8_t> groundKind(float x, float z) const;
    Vec3 groundNormal(float x, float z) const;
    Vec3 placeAuthoritativeSpawn(const Vec3& position) const;
    std::vector<std::uint32_t> cellTriangles(const Vec3& a, const Vec3& b, float margin) const;
    // The same into `result` (emptied first), whose room the caller keeps.
    void cellTrianglesInto(const Vec3& a, const Vec3& b, float margin, std::vector<std::uint32_t>& result) const;
    void replaceInstances(std::vector<AnimatedObjectInstance> instances);

    // Segment and ray queries.
    std::vector<CollisionTriangle> animatedTrianglesAlong(const Vec3& start, const Vec3& end) const;
    bool lineOfSight(const Vec3& from, const Vec3& to) const;
    ObstructionResult cameraObstruction(const Vec3& from, const Vec3& to) const;
    ObstructionResult castRay(const Vec3& position, Vec3& direction) const;
    float raycastTerrain(const Vec3& origin, Vec3& direction) const;

    // Collision and physics.
    bool triangleInReach(std::uint32_t index, const Vec3& position) const;
    CollisionStepResult collide(const Vec3& position, const Vec3& displacement) const;
    PhysicsResult followSlope(Vec3& position, Vec3& movement, float dt, CharacterPhysicsState& state) const;
    // `kept`, when given, answers the ground height it holds for the same navigation and place
    // and is set to each one looked up.
    PhysicsResult stepNearbyPlayer(const Vec3& position, float dt, NearbyPlayerState& state,
                                   const NearbyPlayerMotion& motion, KeptGroundHeight* kept = nullptr) const;

    std::uint64_t collisionTriangles() const { return triangles.size() + groundTriangles.size(); }

    // Names this navigation among all made in the process (never 0): the ground and the rays
    // of one serial answer the same for the same question, so an answer may be kept beside
    // it. A copy keeps the serial; whoever changes a navigation after building it calls
    // renumber().
    std::uint64_t serial() const { return serial_; }
    void renumber() { serial_ = NextSerial(); }

    std::uint32_t extent = 0;
    std::uint32_t sampleCount = 0;
    std::vector<std::uint16_t> heights;
    std::vector<std::uint8_t> layers; // one per height sample, or none
    SceneTerrainField terrainRest; // the rest of the scene's terrain record, kept, never read
    std::vector<CollisionTriangle> triangles;
    std::uint64_t primaryCount = 0;
    std::uint64_t sceneCount = 0;
    std::uint64_t cutPieces = 0;
    std::shared_ptr<const AnimatedObjectSet> animatedObjects;
    std::vector<std::uint32_t> triangleOwner;
    std::vector<AnimatedObjectInstance> instances;
    CellMap cells;
    std::uint8_t isDungeon = 0;
    std::vector<CollisionTriangle> groundTriangles;
    CellMap groundCells;

    // Building steps, public for the builders below.
    void addAnimatedObjects(std::shared_ptr<const AnimatedObjectSet> objects);
    void registerCells(const std::vector<CollisionTriangle>& list, CellMap& map, std::int32_t highestCell,
                       std::uint64_t& entries);

  private:
    static std::uint64_t NextSerial();
    std::uint64_t serial_ = NextSerial();
};

// The world form: takes over the terrain field and the two collision lists. Throws "Invalid
// world navigation source" and "Invalid world collision triangle".
std::unique_ptr<Navigation> BuildWorldNavigation(SceneTerrainField terrain, std::vector<CollisionTriangle> first,
                                                 const Vec3& arrival, std::vector<CollisionTriangle> second,
                                                 std::shared_ptr<const AnimatedObjectSet> animated = {});
// The dungeon form. Throws "Invalid dungeon navigation source" and "Invalid world collision triangle".
std::unique_ptr<Navigation> BuildDungeonNavigation(std::vector<CollisionTriangle> ground,
                                                   std::vector<CollisionTriangle> first, const Vec3& arrival,
                                                   std::vector<CollisionTriangle> second,
                                                   std::shared_ptr<const AnimatedObjectSet> animated = {});

// The terrain's unit normal at (x, z), pointing up, from three samples `step` apart; throws
// "Invalid character ground normal sample".
Vec3 SampleGroundNormal(const Navigation& navigation, float x, float z, float step);

} // namespace native
