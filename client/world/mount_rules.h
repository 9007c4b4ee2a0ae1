#pragma once
// The rules that make a mounted character move and look different: the mounted speed and
// step, the mount motions by gait and by action code, the motion frame rates, the mount that a
// transformation state code names, where a rider sits on a mount model, and how a mount tilts
// with the ground under it. Pure functions: the world tick, the mount roster and the renderer's
// mount set call them with what they hold.

#include "client/data/cooked/definition_records.h"
#include "client/foundation/matrix_math.h"
#include "client/world/movement_steps.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>

namespace native
{

// What a character rides: family 0 means not mounted.
struct MountSpec
{
    std::uint8_t family = 0;
    std::uint8_t entry = 0;
    std::int32_t flag = 0;
    std::uint8_t variant = 0;

    bool operator==(const MountSpec&) const = default;
};

// A character's transformation state as the server announces it (0x051D).
struct MountStateChange
{
    std::uint32_t characterId = 0;
    std::uint8_t code = 0;
    std::int32_t itemType = 0;
    std::int32_t itemIndex = 0;
};

// The mount fields of a character's own record.
struct MountState
{
    bool mounted = false;
    std::uint32_t mountSpeed = 0; // grades 0..10; larger ones move as on foot
};

// Units per second: a mount of grade g moves at g + 7 (halved when walking) unless the speed
// level is 255; otherwise the on-foot speed of the level.
float MountedMoveSpeed(std::uint8_t speedLevel, bool walking, const MountState& mount);

// The distance of one frame's step. Mounted: throws "Invalid mounted step" for a dt that is
// negative or not finite; special locomotion moves 2 x dt.
float MountedStep(bool special, bool walking, std::uint8_t speedKind, const MountState& mount, float dt);
void ValidateMountedStep(float dt);

// The own movement of one frame while mounted. Not mounted (or at speed level 255) the step is
// returned as it is. A step made from the movement keys (`keyStep`) is scaled from the on-foot
// speed to the mount's; any other movement gets a push of 2 units a second along the camera's
// forward direction while W or S (but not both) is held, which also turns the heading that way.
// Throws "Invalid mounted step" for a dt that is negative or not finite.
WorldStep MountedMovementAdjust(const WorldStep& step, bool keyStep, const MovementKeys& keys,
                                std::uint8_t speedLevel, bool walking, float yaw, float dt, const MountState& mount);

// Frames per second of a model's motion: with the level flag level x 10 + 10, else 15..45 by
// the index 0..6 and 30 above.
float MotionFrameRate(std::uint8_t index, bool useLevel, std::uint8_t level);

// The mount motion of a rider's action code; the predicate says whether the mount has a clip.
std::int32_t MountMotionForCode(std::uint32_t code, int random, const std::function<bool(std::int32_t)>& hasClip);
// The gait motion of a mount kind while it moves (20, 22 or 98; none for other kinds).
std::optional<std::int32_t> MountGaitMotion(std::uint8_t mountKind);

// Bytes 122, 126, 118 and the u32 at 130 of an item record that starts with '*' and holds at
// least 134 bytes.
struct MountItemFieldValues
{
    std::uint8_t entry = 0;
    std::uint8_t family = 0;
    std::uint8_t variant = 0;
    std::uint32_t flag = 0;
};
std::optional<MountItemFieldValues> MountItemFields(std::span<const std::uint8_t> record);

// The model values the mount items give each mount byte, built at every world entry from the
// item definitions of type 42 (those that carry a mount record).
struct MountModelValues
{
    std::uint16_t modelValue = 0;
    std::uint16_t modelVariantValue = 0;

    bool operator==(const MountModelValues&) const = default;
};
using MountModelTable = std::map<std::uint8_t, MountModelValues>;
// What the renderer keeps with a mount: the model value the table gives its mount byte.
struct MountModelChoice
{
    std::uint32_t model = 0;
    std::uint8_t modelSet = 1;
    std::uint64_t reserved = 0;
    float weight = 0.0f;

    bool operator==(const MountModelChoice&) const = default;
};
// For each mount byte above 32, the values of the item of the lowest type id that names it
// (items of equal type id in key order; type id 0 is never taken). The item's u16 fields at 22
// and 24 are its model and model variant values.
MountModelTable BuildMountModelTable(const ItemDefinitionMap& definitions);
// None unless the mount byte is above 32, the kind neither 0 nor 3, the variant at most 3 and
// the table's model value for the byte not 0 (kind 2 also needs a model variant value).
std::optional<MountModelChoice> FindMountModel(const MountModelTable& table, std::uint8_t kind,
                                               std::uint8_t mountByte, std::uint8_t variant);

// The record bytes of the item with code type << 8 | index, if the table has it.
using MountItemLookup = std::function<std::optional<std::span<const std::uint8_t>>(std::uint32_t)>;
inline constexpr std::uint8_t kItemMountStateCode = 222;
// The mount a transformation state code names (code 222: the item's fields); none for codes
// that name no mount.
std::optional<MountSpec> MountSpecForCode(std::uint8_t code, std::int32_t itemType, std::int32_t itemIndex,
                                          const MountItemLookup& lookup);

// 1 for state code 0 (leaving a mount), 0 for the codes that change nothing here (1..13,
// 18..23, 101, 103), 2 for the others.
int StateChangeClass(std::uint32_t code);

// Where a rider sits: a bone of the mount model, the seat's orientation and an offset.
struct MountAttachment
{
    std::uint32_t bone = 0;
    bool flip = false;
    std::array<float, 3> offset{};

    bool operator==(const MountAttachment&) const = default;
};
// The seat of column 0..3 of a family's table; none for family 0 or 3 or a column above 3.
std::optional<MountAttachment> MountAttachEntry(std::uint8_t family, std::uint8_t entry, std::uint32_t column);
// The seat's matrix, to be multiplied by the bone's matrix of the mount.
Matrix4 AttachTransform(const MountAttachment& attachment);

// A mount tilted to the ground: where it stands and how it is turned.
struct GroundAlignment
{
    std::array<float, 3> position{};
    std::array<float, 3> forward{};
    std::array<float, 3> up{};
    bool valid = false;
};
// The ground height at (x, z); none where there is no ground.
using GroundQuery = std::function<std::optional<float>(float, float)>;
// Pitch and roll from four probes around the mount, each limited to maxTilt radians; invalid
// on flat ground, off the ground (more than 4 above, 1 when hovering, or 0.5 below) or with a
// zero heading or size. An empty query throws std::bad_function_call.
GroundAlignment AlignToGround(const std::array<float, 3>& position, const std::array<float, 3>& heading,
                              float halfLength, float halfWidth, const GroundQuery& ground, bool hovering,
                              float maxTilt);
Matrix4 GroundAlignmentMatrix(const GroundAlignment& alignment);

using Vec3 = std::array<float, 3>;

// The navigation's move query: where a horizontal move (x, 0, z) from a start point ends
// after collision.
using MountMoveQuery = std::function<Vec3(const Vec3& start, const Vec3& move)>;

// The move achieved from the mount's front or rear: start = position + distance x facing
// (x and z), raised by `height`; the result keeps the move's y.
Vec3 MountMoveProbe(const Vec3& position, const Vec3& facing, float distance, const Vec3& move,
                    const MountMoveQuery& query, float height);
// Keeps the mount's body out of walls: the move probed from the front (moving forwards) or
// rear (backwards) at ground and at body height; the longer probe, when shorter than the
// move, becomes the move. A reach of 0.3 or less, a zero move or a zero facing leave it.
std::array<float, 2> LimitMountedMove(const Vec3& position, const Vec3& facing, const Vec3& move, float reach,
                                      const MountMoveQuery& query);

} // namespace native
