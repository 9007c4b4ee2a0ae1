/*
 * Answers questions about mounted characters from its arguments alone: nothing is kept between
 * calls, and terrain, collision, clips and item records come in through callbacks. A state code
 * becomes a MountSpec through a fixed table or an item record, and the spec's family and entry
 * then select a seat. Speed and step calculations apply the mount's grade and otherwise hand over
 * to the on-foot rules. LimitMountedMove runs MountMoveProbe at two heights to shorten a blocked
 * move, while AlignToGround produces the tilt that GroundAlignmentMatrix turns into a matrix.
 * MountItemFields is the shared reader of item records, so its offsets affect both the spec lookup
 * and the model table.
 */
#include "client/world/mount_rules.h"

#include "client/world/actor_motion.h"
#include "client/world/movement_steps.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace native
{

namespace
{

// Inclusive: grade 10 still moves at 17 units a second, grade 11 falls back to the on-foot speed.
constexpr std::uint32_t kMountFastestGrade = 10;
constexpr float kMountGradeBase = 7.0f;

bool MountRulesOneOf(std::uint32_t code, std::initializer_list<std::uint32_t> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool MountRulesIn(std::uint32_t code, std::uint32_t first, std::uint32_t last)
{
    return code >= first && code <= last;
}

// The action codes whose mount plays one of its two attack clips.
bool MountAttackCode(std::uint32_t code)
{
    return MountRulesIn(code, 24, 27) || MountRulesIn(code, 35, 38) || MountRulesIn(code, 42, 45) ||
           MountRulesIn(code, 49, 52) || code == 60 || code == 61 || MountRulesIn(code, 65, 68) ||
           MountRulesIn(code, 72, 75) || MountRulesIn(code, 79, 82);
}

struct MountSpecRow
{
    std::uint8_t code;
    MountSpec spec;
};

// Each spec lists family, entry, flag, variant. The array size must equal the number of rows: a
// spare row would be zero-filled and make code 0 name a mount of family 0 instead of none.
constexpr std::array<MountSpecRow, 21> kMountSpecRows{{
    {14, {1, 0, 0, 0}},  {15, {2, 1, 1, 0}},  {16, {1, 2, 0, 0}},  {17, {2, 3, 1, 0}},  {24, {2, 4, 1, 0}},
    {25, {2, 5, 1, 0}},  {26, {1, 6, 1, 1}},  {27, {1, 7, 1, 0}},  {29, {2, 8, 1, 0}},  {30, {1, 9, 1, 1}},
    {32, {1, 11, 0, 1}}, {33, {1, 11, 1, 1}}, {34, {1, 10, 0, 0}}, {35, {1, 10, 1, 0}}, {36, {1, 12, 1, 0}},
    {37, {1, 13, 1, 0}}, {38, {2, 14, 1, 0}}, {39, {2, 14, 1, 0}}, {40, {1, 16, 1, 0}}, {41, {2, 15, 1, 0}},
    {42, {2, 17, 1, 2}},
}};

using SeatRow = std::array<MountAttachment, 4>;

SeatRow SameSeat(std::uint32_t bone, bool flip)
{
    const MountAttachment a{bone, flip, {}};
    return {a, a, a, a};
}

SeatRow Seats(MountAttachment a, MountAttachment b, MountAttachment c, MountAttachment d)
{
    return {a, b, c, d};
}

// The seats of family 2's mounts, entries 0..23.
SeatRow SeatTableA(std::uint8_t entry)
{
    // The seats come back in column order. Entries without a case, 23 among them, take the default
    // row, which is what MountAttachEntry relies on when it clamps larger entries to 23.
    switch (entry)
    {
    case 4:
    case 19:
        return Seats({30, false, {}}, {28, false, {}}, {21, false, {}}, {21, false, {}});
    case 5:
    case 8:
    case 20:
        return Seats({23, false, {}}, {34, false, {}}, {38, false, {}}, {20, false, {}});
    case 14:
    case 15:
    case 21:
        return SameSeat(49, true);
    case 17:
        return Seats({71, true, {}}, {71, true, {}}, {1, true, {}}, {1, true, {}});
    case 22:
        return SameSeat(24, true);
    default:
        return Seats({25, false, {}}, {32, false, {}}, {26, false, {}}, {18, false, {}});
    }
}

// The seats of the other families' mounts, entries 0..33.
SeatRow SeatTableB(std::uint8_t entry)
{
    if (entry >= 23 && entry <= 30)
        return SameSeat(1, true);
    switch (entry)
    {
    case 3:
        return Seats({25, false, {0, 0, 0.1f}}, {1, true, {0.1f, 0, 0.5f}}, {28, false, {0, 0, -0.2f}},
                     {18, false, {0, 0, 0.2f}});
    case 6:
    case 9:
    case 11:
        return Seats({1, false, {}}, {1, true, {}}, {1, false, {}}, {1, true, {}});
    case 7:
        return Seats({29, false, {}}, {29, false, {}}, {26, true, {}}, {26, true, {}});
    case 10:
        return Seats({30, true, {0.4f, 0, 0}}, {30, true, {0.4f, 0, 0}}, {26, true, {}}, {26, true, {}});
    case 12:
    case 13:
        return Seats({29, false, {}}, {29, false, {}}, {29, false, {0, 0, 0.2f}}, {29, false, {0, 0, 0.2f}});
    case 14:
        return SameSeat(49, true);
    case 16:
    case 18:
        return SameSeat(30, true);
    case 31:
    case 32:
        return SameSeat(2, true);
    default:
        return Seats({25, false, {}}, {20, false, {}}, {20, true, {}}, {34, true, {}});
    }
}

std::array<float, 3> MountRulesNormalise(const std::array<float, 3>& v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector comes back unchanged rather than being divided by zero; the negated test
    // catches NaN as well.
    if (!(length > 0.0f))
        return v;
    return {v[0] / length, v[1] / length, v[2] / length};
}

std::array<float, 3> MountRulesCross(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

} // namespace

float MountedMoveSpeed(std::uint8_t speedLevel, bool walking, const MountState& mount)
{
    if (mount.mounted && mount.mountSpeed <= kMountFastestGrade && speedLevel != 255)
    {
        const float speed = static_cast<float>(mount.mountSpeed) + kMountGradeBase;
        return walking ? speed * 0.5f : speed;
    }
    return WorldStepSpeed(speedLevel, walking);
}

void ValidateMountedStep(float dt)
{
    if (!std::isfinite(dt) || dt < 0.0f)
        throw std::runtime_error("Invalid mounted step");
}

float MountedStep(bool special, bool walking, std::uint8_t speedKind, const MountState& mount, float dt)
{
    // On foot the step goes on before the check, so dt is validated here only for mounted
    // characters.
    if (!mount.mounted)
        return OriginalMotionStep(special, walking, speedKind, dt);
    ValidateMountedStep(dt);
    // Tested before the grade, so special locomotion covers 2 units a second whatever the mount's
    // grade and whether or not it walks.
    if (special)
        return 2.0f * dt;
    if (mount.mountSpeed <= kMountFastestGrade)
    {
        // The walking product is formed in double and rounded once, the running one in float, so
        // merging the two branches could change the last bits of a step. Grade 3 with a dt of 0.02
        // gives about 0.2 running and 0.1 walking.
        const double speed = static_cast<double>(mount.mountSpeed) + kMountGradeBase;
        return walking ? static_cast<float>(speed * 0.5 * static_cast<double>(dt))
                       : static_cast<float>(speed) * dt;
    }
    return OriginalMotionStep(false, walking, speedKind, dt);
}

WorldStep MountedMovementAdjust(const WorldStep& step, bool keyStep, const MovementKeys& keys,
                                std::uint8_t speedLevel, bool walking, float yaw, float dt, const MountState& mount)
{
    // This return comes before the dt check, so an invalid dt does not throw on foot or at speed
    // level 255.
    if (!mount.mounted || speedLevel == 255)
        return step;
    ValidateMountedStep(dt);
    WorldStep out = step;
    if (keyStep)
    {
        const float onFoot = WorldStepSpeed(speedLevel, walking);
        const float mounted = MountedMoveSpeed(speedLevel, walking, mount);
        // Scaling by the ratio keeps the step's direction and leaves its y alone: with 5 on foot
        // and 10 mounted, x and z double. An on-foot speed of 0 leaves the step unscaled, as there
        // is nothing to divide by.
        if (onFoot > 0.0f)
        {
            out.move[0] *= mounted / onFoot;
            out.move[2] *= mounted / onFoot;
        }
        return out;
    }
    // W gives 1, S gives -1, and both or neither cancel to 0, which leaves the step and its
    // heading as they were.
    const float d = static_cast<float>(static_cast<int>(keys.forward) - static_cast<int>(keys.backward));
    if (d == 0.0f)
        return out;
    const std::array<float, 3> dir = WalkingInputDirection(d, 0.0f, yaw);
    out.move[0] = static_cast<float>(static_cast<double>(out.move[0]) + 2.0 * dir[0] * static_cast<double>(dt));
    out.move[2] = static_cast<float>(static_cast<double>(out.move[2]) + 2.0 * dir[2] * static_cast<double>(dt));
    // The arguments are x then z, so heading 0 looks along +z. With S held, dir is already
    // reversed and the character turns round instead of backing up.
    out.heading = std::atan2(dir[0], dir[2]);
    return out;
}

float MotionFrameRate(std::uint8_t index, bool useLevel, std::uint8_t level)
{
    if (useLevel)
        return static_cast<float>(level) * 10.0f + 10.0f;
    return index <= 6 ? 15.0f + 5.0f * static_cast<float>(index) : 30.0f;
}

std::int32_t MountMotionForCode(std::uint32_t code, int random, const std::function<bool(std::int32_t)>& hasClip)
{
    if (MountRulesOneOf(code, {1, 3, 4, 5, 7}))
        return 0;
    if (MountRulesOneOf(code, {2, 29, 33, 40, 47, 54, 58, 63, 70, 77, 84}))
        return 1;
    if (code == 8 || MountRulesIn(code, 10, 17))
        return 8;
    if (code == 9)
        return 5;
    // Only this branch calls hasClip. A random value of 4 asks for motion 2, 7 for motion 3 and -7
    // for motion 1; if the mount lacks that clip the result is 2, which is returned without a
    // further check.
    if (MountAttackCode(code))
    {
        // The remainder keeps the sign of the random value, as the division does.
        const std::int32_t motion = 2 + random % 2;
        return hasClip(motion) ? motion : 2;
    }
    return 6;
}

std::optional<std::int32_t> MountGaitMotion(std::uint8_t mountKind)
{
    switch (mountKind)
    {
    case 0:
        return 20;
    case 1:
    case 3:
        return 22;
    case 2:
        return 98;
    default:
        return std::nullopt;
    }
}

std::optional<MountItemFieldValues> MountItemFields(std::span<const std::uint8_t> record)
{
    // The size is tested first, so an empty record is never indexed and the reads up to byte 133
    // stay in range.
    if (record.size() < 134 || record[0] != 0x2A)
        return std::nullopt;
    MountItemFieldValues out;
    out.entry = record[122];
    out.family = record[126];
    out.variant = record[118];
    // Assembled byte by byte, lowest first, so neither alignment nor the host's byte order
    // matters: bytes 1, 2, 0, 0 give 513.
    out.flag = static_cast<std::uint32_t>(record[130]) | static_cast<std::uint32_t>(record[131]) << 8 |
               static_cast<std::uint32_t>(record[132]) << 16 | static_cast<std::uint32_t>(record[133]) << 24;
    return out;
}

MountModelTable BuildMountModelTable(const ItemDefinitionMap& definitions)
{
    struct Candidate
    {
        std::uint8_t itemTypeId = 0;
        std::uint8_t mountByte = 0;
        MountModelValues values;
    };
    std::vector<Candidate> candidates;
    // Item codes are type << 8 | index, so the type 42 items are the contiguous keys 0x2A00 to
    // 0x2AFF and the walk ends at the first key beyond them.
    for (auto it = definitions.lower_bound(0x2A00); it != definitions.end() && (it->first >> 8) == 0x2A; ++it)
    {
        const std::optional<MountItemFieldValues> fields = MountItemFields(it->second.rawRecord);
        if (!fields)
            continue;
        candidates.push_back({static_cast<std::uint8_t>(it->first & 0xFF), fields->entry,
                              {it->second.fieldU, it->second.fieldV}});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.itemTypeId < b.itemTypeId; });
    MountModelTable table;
    for (const Candidate& candidate : candidates)
        if (candidate.itemTypeId != 0 && candidate.mountByte > 32)
            table.emplace(candidate.mountByte, candidate.values);
    return table;
}

// The variant only decides whether there is a choice, and so does the table's model variant value
// for kind 2; the choice itself carries modelValue in either case.
std::optional<MountModelChoice> FindMountModel(const MountModelTable& table, std::uint8_t kind,
                                               std::uint8_t mountByte, std::uint8_t variant)
{
    if (mountByte <= 32 || kind == 0 || kind == 3 || variant > 3)
        return std::nullopt;
    const auto found = table.find(mountByte);
    if (found == table.end() || found->second.modelValue == 0)
        return std::nullopt;
    if (kind == 2 && found->second.modelVariantValue == 0)
        return std::nullopt;
    return MountModelChoice{found->second.modelValue, 1, 0, 0.0f};
}

std::optional<MountSpec> MountSpecForCode(std::uint8_t code, std::int32_t itemType, std::int32_t itemIndex,
                                          const MountItemLookup& lookup)
{
    if (code == kItemMountStateCode)
    {
        if (itemType == 0 || itemIndex == 0 || !lookup)
            return std::nullopt;
        // The mask keeps the index from spilling into the type bits: type 42 with index 5 looks up
        // 0x2A05.
        const std::uint32_t itemCode =
            static_cast<std::uint32_t>(itemType) << 8 | (static_cast<std::uint32_t>(itemIndex) & 0xFFu);
        const auto record = lookup(itemCode);
        if (!record)
            return std::nullopt;
        const auto fields = MountItemFields(*record);
        if (!fields)
            return std::nullopt;
        return MountSpec{fields->family, fields->entry, static_cast<std::int32_t>(fields->flag), fields->variant};
    }
    for (const MountSpecRow& row : kMountSpecRows)
        if (row.code == code)
            return row.spec;
    return std::nullopt;
}

// Class 2 does not promise a mount: codes 28 and 31 are class 2 yet have no row in the spec table,
// so MountSpecForCode still has to be asked.
int StateChangeClass(std::uint32_t code)
{
    if (code == 0)
        return 1;
    if (MountRulesIn(code, 1, 13) || MountRulesIn(code, 18, 23) || code == 101 || code == 103)
        return 0;
    return 2;
}

std::optional<MountAttachment> MountAttachEntry(std::uint8_t family, std::uint8_t entry, std::uint32_t column)
{
    if (family == 0 || family == 3 || column > 3)
        return std::nullopt;
    // Entries past the end of a table are clamped to its last one, and both last entries use the
    // default row. Family 1, entry 0, column 1 gives bone 20 without flip. The column check above
    // keeps the index inside the four seats.
    if (family == 2)
        return SeatTableA(std::min<std::uint8_t>(entry, 23))[column];
    return SeatTableB(std::min<std::uint8_t>(entry, 33))[column];
}

Matrix4 AttachTransform(const MountAttachment& attachment)
{
    // The sign appears in two rows so that the determinant stays s x s = 1; changing only one
    // would mirror the rider. The two flip values differ by a half turn about the bone's x axis.
    // The offset is in the last row, the layout of row vectors.
    const float s = attachment.flip ? 1.0f : -1.0f;
    return Matrix4{{{0, s, 0, 0},
                    {1, 0, 0, 0},
                    {0, 0, -s, 0},
                    {attachment.offset[0], attachment.offset[1], attachment.offset[2], 1}}};
}

GroundAlignment AlignToGround(const std::array<float, 3>& p, const std::array<float, 3>& heading, float a, float b,
                              const GroundQuery& ground, bool hovering, float maxTilt)
{
    if (!ground)
        throw std::bad_function_call();
    GroundAlignment out;
    const float s = std::sqrt(heading[0] * heading[0] + heading[2] * heading[2]);
    // The negated comparisons also reject NaN. From here on, an early return hands back the
    // default alignment with valid false.
    if (!(s > 1e-6f) || !(a > 0.0f) || !(b > 0.0f))
        return out;
    const std::optional<float> centre = ground(p[0], p[2]);
    if (!centre)
        return out;
    const float g = *centre;
    const float t = p[1] - g;
    // The hovering limit of 1 also keeps the fade factor k below from going negative.
    if (!(t >= -0.5f && t <= (hovering ? 1.0f : 4.0f)))
        return out;
    const float dx = heading[0] / s, dz = heading[2] / s;
    // A probe that finds no ground counts as level with the centre, so a hole or map edge does not
    // tip the mount.
    const auto probe = [&](float x, float z) { return ground(x, z).value_or(g); };
    const float front = probe(p[0] + a * dx, p[2] + a * dz);
    const float back = probe(p[0] - a * dx, p[2] - a * dz);
    const float side1 = probe(p[0] - b * dz, p[2] + b * dx);
    const float side2 = probe(p[0] + b * dz, p[2] - b * dx);
    if (std::abs(front - g) <= 0.001f && std::abs(back - g) <= 0.001f && std::abs(side1 - g) <= 0.001f &&
        std::abs(side2 - g) <= 0.001f)
        return out;
    // The slope is the height difference over the full distance between opposite probes: with a =
    // 1 and the front 1 higher than the back, atan2(1, 2) is about 0.46 radians before the limit.
    const float pitch = std::clamp(std::atan2(front - back, 2.0f * a), -maxTilt, maxTilt);
    const float roll = std::clamp(std::atan2(side1 - side2, 2.0f * b), -maxTilt, maxTilt);
    const float tp = std::tan(pitch), tr = std::tan(roll);
    // Each probe asks for the centre height at which the tilted plane just reaches it, and the
    // highest wins. With a = 1, front 1, back 0 and tp 0.5, both ends ask for 0.5. Once maxTilt
    // cuts the slope they differ, and the maximum keeps the ground from poking through, as far as
    // the 0.5 lift limit below allows.
    const float top = std::max({p[1], front - a * tp, back + a * tp, side1 - b * tr, side2 + b * tr});
    const float lifted = std::min(top, p[1] + 0.5f);
    // A hovering mount follows the ground less the higher it is: fully up to 0.35 above it, half
    // at 0.675, not at all at 1. The same factor scales lift, pitch and roll, so they fade
    // together.
    const float k = hovering ? std::min((1.0f - t) / 0.65f, 1.0f) : 1.0f;
    out.position = {p[0], p[1] + (lifted - p[1]) * k, p[2]};
    const float n = k * tp;
    out.forward = MountRulesNormalise({dx, n, dz});
    // This is the normal of the plane with slope n along the heading and k x tr towards side1. It
    // is perpendicular to forward by construction; its middle term is 1 before normalising, as
    // (dx, dz) has unit length.
    out.up = MountRulesNormalise({k * tr * dz - n * dx, dx * dx + dz * dz, -dz * n - k * tr * dx});
    out.valid = true;
    return out;
}

// Check valid before calling: a default alignment has zero axes and would collapse the model to a
// point. Up is rebuilt from the cross products so the axes stay at right angles, and the third row
// is minus forward, so the model faces along its own -z.
Matrix4 GroundAlignmentMatrix(const GroundAlignment& alignment)
{
    const std::array<float, 3> x = MountRulesNormalise(MountRulesCross(alignment.forward, alignment.up));
    const std::array<float, 3> y = MountRulesCross(x, alignment.forward);
    const std::array<float, 3>& f = alignment.forward;
    const std::array<float, 3>& p = alignment.position;
    return Matrix4{{{x[0], x[1], x[2], 0}, {y[0], y[1], y[2], 0}, {-f[0], -f[1], -f[2], 0}, {p[0], p[1], p[2], 1}}};
}

Vec3 MountMoveProbe(const Vec3& position, const Vec3& facing, float distance, const Vec3& move,
                    const MountMoveQuery& query, float height)
{
    const Vec3 start{position[0] + distance * facing[0], position[1] + height, position[2] + distance * facing[2]};
    // The query sees a purely horizontal move; the result is a displacement, not an end point, so
    // it compares directly with the wanted move. The query must not be empty, which
    // LimitMountedMove ensures.
    const Vec3 end = query(start, Vec3{move[0], 0.0f, move[2]});
    return Vec3{end[0] - start[0], move[1], end[2] - start[2]};
}

std::array<float, 2> LimitMountedMove(const Vec3& position, const Vec3& facing, const Vec3& move, float reach,
                                      const MountMoveQuery& query)
{
    const float d = reach - 0.3f;
    const float wanted = std::hypot(move[0], move[2]);
    const float facingLength = std::hypot(facing[0], facing[2]);
    if (d <= 0.0f || wanted <= 0.0f || facingLength <= 0.0f || !query)
        return {move[0], move[2]};
    // The probe multiplies by facing as given, so its length is divided out here: d = 1 with a
    // facing of length 2 gives 0.5, and the start still lies 1 unit away.
    float distance = d / facingLength;
    // A negative dot product means moving backwards, so the probes start at the rear. A purely
    // sideways move has a product of 0 and uses the front.
    if (move[0] * facing[0] + move[2] * facing[2] < 0.0f)
        distance = -distance;
    const Vec3 ground = MountMoveProbe(position, facing, distance, move, query, 0.0f);
    const Vec3 body = MountMoveProbe(position, facing, distance, move, query, std::clamp(d, 0.5f, 1.5f));
    const float groundLength = std::hypot(ground[0], ground[2]);
    const float bodyLength = std::hypot(body[0], body[2]);
    // Taking the longer probe means an obstacle that stops only one height does not hold the mount
    // back. For a wanted length of 1, probes of 0.4 and 0.7 give the 0.7 move, while 0.4 and 1
    // leave the move whole. The 0.001 margin below keeps rounding from replacing an unblocked
    // move.
    const Vec3& longer = bodyLength > groundLength ? body : ground;
    const float longest = std::max(groundLength, bodyLength);
    if (longest < wanted - 0.001f)
        return {longer[0], longer[2]};
    return {move[0], move[2]};
}

} // namespace native
