/*
 * Works out where a character's put-away weapons rest and where its shoulder perches are, both
 * from the bind pose of the first motion's bones and the two hand bones. For the sheaths,
 * BuildBodyFrame locates chest, pelvis and arms, MeasureBodyVertex refines the back and hip
 * surfaces from the body mesh, and BodyFrame::resolve must run before ComputeSheathPlacement reads
 * those surfaces. Matrices act on row vectors, so products apply from left to right and row 3
 * holds the translation. Failure is reported by an empty optional, a false ok or a count of 0, and
 * the character then simply goes without that placement.
 */
#include "client/world/back_weapon_placement.h"

#include "client/world/character_assembly.h"
#include "client/world/companion_behaviour.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace native
{

namespace
{

constexpr float kSheathDegreesToRadians = 0.017453292f;

Matrix4 SheathMatrixOf(const CookedMat4& cooked)
{
    Matrix4 out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            out[r][c] = cooked.m[r * 4 + c];
    return out;
}

// The mesh keeps positions as raw 32-bit words, so the bits are reinterpreted as floats; a numeric
// cast would give nonsense.
std::array<float, 3> SheathVertexPosition(const SkinnedMeshVertex& vertex)
{
    return {std::bit_cast<float>(vertex.head[0]), std::bit_cast<float>(vertex.head[1]),
            std::bit_cast<float>(vertex.head[2])};
}

Matrix4 SheathRows(float a00, float a01, float a02, float a10, float a11, float a12, float a20, float a21, float a22)
{
    return {{{a00, a01, a02, 0}, {a10, a11, a12, 0}, {a20, a21, a22, 0}, {0, 0, 0, 1}}};
}

// Applies only the upper 3x3 part and ignores row 3, because the caller needs the turned box
// before it can choose the translation.
std::array<float, 3> SheathTransformPoint(const Matrix4& m, float x, float y, float z)
{
    return {x * m[0][0] + y * m[1][0] + z * m[2][0], x * m[0][1] + y * m[1][1] + z * m[2][1],
            x * m[0][2] + y * m[1][2] + z * m[2][2]};
}

// The skeleton the sheaths and perches are worked out on: the bones of the first motion's clip.
struct SheathSkeleton
{
    std::vector<std::int32_t> parents;
    std::vector<Matrix4> bindMatrices;
};

std::optional<SheathSkeleton> SheathSkeletonOf(const CharacterAssembly& character)
{
    if (character.motions.empty())
        return std::nullopt;
    SheathSkeleton out;
    // Clip order is kept, so entry i of both lists is bone i, the numbering that the parent
    // indices and the hand joints rely on.
    for (const AnimationBone& bone : character.motions.begin()->second.clip.bones)
    {
        out.parents.push_back(bone.parent);
        out.bindMatrices.push_back(SheathMatrixOf(bone.bindMatrix));
    }
    return out;
}

// The two hand bones of the character's attachment rule; none when the rule refuses it.
std::optional<std::pair<std::uint32_t, std::uint32_t>> SheathHandBones(const CharacterAssembly& character)
{
    // Only a std::runtime_error counts as a refusal by the rule; other exceptions pass on to the
    // caller.
    try
    {
        const ItemAttachment main = EquippedAttachmentPoint(character.slotRecord.appearance(), 1, false);
        const ItemAttachment off = EquippedAttachmentPoint(character.slotRecord.appearance(), 1, true);
        return std::pair{main.joint, off.joint};
    }
    catch (const std::runtime_error&)
    {
        return std::nullopt;
    }
}

} // namespace

// Surfaces that were never measured keep the defaults from BuildBodyFrame. The measured values are
// not consumed, so more vertices may be measured and resolve called again.
void BodyFrame::resolve()
{
    if (measuredBack)
        backSurface = *measuredBack;
    if (measuredLeftHip)
        leftHipSurface = *measuredLeftHip;
    if (measuredRightHip)
        rightHipSurface = *measuredRightHip;
}

std::vector<std::uint32_t> BoneAncestors(std::span<const std::int32_t> parents, std::int32_t bone)
{
    std::vector<std::uint32_t> out;
    for (std::int32_t i = bone; i >= 0;)
    {
        // Ends the walk on a parent index outside the list or on a loop. The size is tested before
        // the push, so a loop yields one entry more than there are bones: parents {1, 0} from bone
        // 0 give 0, 1, 0.
        if (static_cast<std::size_t>(i) >= parents.size() || out.size() > parents.size())
            break;
        out.push_back(static_cast<std::uint32_t>(i));
        i = parents[static_cast<std::size_t>(i)];
    }
    return out;
}

std::optional<BodyFrame> BuildBodyFrame(std::span<const std::int32_t> parents, std::span<const Matrix4> bindMatrices,
                                        std::uint32_t mainHand, std::uint32_t offHand)
{
    const std::size_t n = parents.size();
    if (bindMatrices.size() != n || mainHand >= n || offHand >= n)
        return std::nullopt;
    const std::vector<std::uint32_t> a = BoneAncestors(parents, static_cast<std::int32_t>(mainHand));
    const std::vector<std::uint32_t> b = BoneAncestors(parents, static_cast<std::int32_t>(offHand));
    // Both chains run from the hand up to the root, so the first bone of one that is also in the
    // other is the lowest shared one. Chains 6, 5, 2, 1, 0 and 4, 3, 2, 1, 0 meet at bone 2.
    const auto shared =
        std::find_if(a.begin(), a.end(), [&](std::uint32_t bone) { return std::find(b.begin(), b.end(), bone) != b.end(); });
    // If a hand is itself the shared bone, one hand hangs below the other and there is no chest
    // between two arms.
    if (shared == a.end() || *shared == mainHand || *shared == offHand)
        return std::nullopt;
    BodyFrame frame;
    frame.chestJoint = *shared;
    const std::vector<std::uint32_t> c = BoneAncestors(parents, static_cast<std::int32_t>(frame.chestJoint));
    // At least three bones are needed so that chest, pelvis and root are all different. A last
    // bone that still has a parent means the walk was cut short by a bad index or a loop.
    if (c.size() < 3 || parents[c.back()] >= 0)
        return std::nullopt;
    // The chain ends with the root, so the entry before it is the root's child: 2, 1, 0 gives bone
    // 1.
    frame.pelvisJoint = c[c.size() - 2];
    const Matrix4& chest = bindMatrices[frame.chestJoint];
    const Matrix4& pelvis = bindMatrices[frame.pelvisJoint];
    frame.chest = {chest[3][0], chest[3][1], chest[3][2]};
    frame.pelvis = {pelvis[3][0], pelvis[3][1], pelvis[3][2]};
    // Fallback surfaces for a body on which no vertex falls into the measuring bands.
    frame.backSurface = frame.chest[2] + 0.12f;
    frame.leftHipSurface = frame.pelvis[0] + 0.16f;
    frame.rightHipSurface = frame.pelvis[0] - 0.16f;
    frame.armJoints.assign(n, false);
    for (const std::vector<std::uint32_t>* chain : {&a, &b})
    {
        const auto at = std::find(chain->begin(), chain->end(), frame.chestJoint);
        // The entry just before the chest in a hand's chain is the chest's child on that side,
        // where the arm starts.
        if (at != chain->begin())
            frame.armJoints[*(at - 1)] = true;
    }
    // Spreads the arm mark to all descendants in a single pass, which relies on parents being
    // stored before their children. With bones 3 and 5 marked as arm starts, their children 4 and
    // 6 follow.
    for (std::size_t i = 0; i < n; ++i)
    {
        const std::int32_t p = parents[i];
        if (p >= 0 && static_cast<std::size_t>(p) < i && frame.armJoints[static_cast<std::size_t>(p)])
            frame.armJoints[i] = true;
    }
    return frame;
}

void MeasureBodyVertex(BodyFrame& frame, const std::array<float, 3>& position, std::uint32_t bone)
{
    const auto [x, y, z] = position;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return;
    // Arms hanging beside the body would otherwise push the hips outwards. A bone number beyond
    // the list is treated as body.
    if (bone < frame.armJoints.size() && frame.armJoints[bone])
        return;
    const auto& chest = frame.chest;
    // Only a narrow band behind the chest counts, and the vertex furthest back wins. With the
    // chest at z 0, vertices at 0.1 and 0.18 give 0.18, while one at 0.3 is outside the band.
    if (y >= chest[1] - 0.3f && y <= chest[1] + 0.02f && std::fabs(x - chest[0]) < 0.12f && z > chest[2] &&
        z < chest[2] + 0.24f)
        frame.measuredBack = std::max(z, frame.measuredBack.value_or(z));
    const auto& pelvis = frame.pelvis;
    if (y >= pelvis[1] - 0.12f && y <= pelvis[1] + 0.08f && std::fabs(z - pelvis[2]) < 0.15f)
    {
        // The left side grows towards +x and the right towards -x, hence max here and min below.
        // The 0.32 limit keeps out vertices far from the pelvis.
        if (x > pelvis[0] && x < pelvis[0] + 0.32f)
            frame.measuredLeftHip = std::max(x, frame.measuredLeftHip.value_or(x));
        if (x > pelvis[0] - 0.32f && x < pelvis[0])
            frame.measuredRightHip = std::min(x, frame.measuredRightHip.value_or(x));
    }
}

SheathPlacement ComputeSheathPlacement(const SheathEntry& entry, const BodyFrame& frame,
                                       std::span<const Matrix4> bindMatrices, const std::array<float, 3>& boxMin,
                                       const std::array<float, 3>& boxMax)
{
    SheathPlacement out;
    const std::uint32_t anchor = entry.hip ? frame.pelvisJoint : frame.chestJoint;
    // The default result has ok false, so each early return here means no placement.
    if (anchor >= bindMatrices.size())
        return out;
    const auto rotation = [](float degrees) { return degrees * kSheathDegreesToRadians; };
    const float cy = std::cos(rotation(entry.twist)), sy = std::sin(rotation(entry.twist));
    const float cx = std::cos(rotation(entry.pitch)), sx = std::sin(rotation(entry.pitch));
    const float cz = std::cos(rotation(entry.roll)), sz = std::sin(rotation(entry.roll));
    const float s = entry.scale;
    const Matrix4 scale = SheathRows(s, 0, 0, 0, s, 0, 0, 0, s);
    // The weapon's +y (its tip) turns to point down.
    const Matrix4 down = SheathRows(0, 0, 1, 0, -1, 0, 1, 0, 0);
    const Matrix4 ry = SheathRows(cy, 0, -sy, 0, 1, 0, sy, 0, cy);
    const Matrix4 rx = SheathRows(1, 0, 0, 0, cx, sx, 0, -sx, cx);
    const Matrix4 rz = SheathRows(cz, sz, 0, -sz, cz, 0, 0, 0, 1);
    // Applied in this order: scale, tip down, twist about y, pitch about x, roll about z. Changing
    // the order changes what the table's angles mean.
    Matrix4 r = MultiplyMatrices(MultiplyMatrices(MultiplyMatrices(MultiplyMatrices(scale, down), ry), rx), rz);
    float x = entry.x;
    if (entry.mirror)
    {
        const Matrix4 mirror = SheathRows(-1, 0, 0, 0, 1, 0, 0, 0, 1);
        // Mirroring on both sides reflects the pose but leaves the mesh itself unreflected, so
        // triangle winding is kept. The sideways offset must change sign with it.
        r = MultiplyMatrices(MultiplyMatrices(mirror, r), mirror);
        x = -x;
    }
    std::array<float, 3> low{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::infinity()};
    std::array<float, 3> high{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()};
    // Each bit of corner picks min or max on one axis. The box of the turned corners shows how far
    // the weapon reaches in its resting pose, before it is moved.
    for (int corner = 0; corner < 8; ++corner)
    {
        const std::array<float, 3> p =
            SheathTransformPoint(r, (corner & 1) ? boxMax[0] : boxMin[0], (corner & 2) ? boxMax[1] : boxMin[1],
                                 (corner & 4) ? boxMax[2] : boxMin[2]);
        for (std::size_t k = 0; k < 3; ++k)
        {
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
        }
    }
    if (entry.hip)
    {
        // The face nearest the body is put on the hip surface, shifted by x: the low face on the
        // left, the high face on the right, and x of 0 counts as left. With the hip at 0.2, x 0
        // and a low face at -0.01, the shift is 0.21 and the face lands on 0.2. Height and depth
        // place the weapon's origin, not its centre.
        r[3][0] = x >= 0 ? x + frame.leftHipSurface - low[0] : x + frame.rightHipSurface - high[0];
        r[3][1] = entry.y + frame.pelvis[1];
        r[3][2] = entry.z + frame.pelvis[2];
    }
    else
    {
        // On the back the box is centred on the chest in x and y, and its front face sits entry.z
        // beyond the back surface. A surface at 0.12 with an entry.z of 0.02 puts that face at
        // 0.14 whatever the weapon's thickness.
        r[3][0] = x + frame.chest[0] - (low[0] + high[0]) / 2;
        r[3][1] = entry.y + frame.chest[1] - (low[1] + high[1]) / 2;
        r[3][2] = entry.z + frame.backSurface - low[2];
    }
    float determinant = 0;
    const std::optional<Matrix4> inverse = InvertMatrix(bindMatrices[anchor], &determinant);
    if (!inverse)
        return out;
    // Refuses a bind matrix whose determinant is zero or so large that its reciprocal falls below
    // 1e-12, since the inverse would be unusable.
    const float inverseDeterminant = 1.0f / determinant;
    if (!std::isfinite(inverseDeterminant) || std::fabs(inverseDeterminant) < 1e-12f)
        return out;
    // Turns the model-space pose into one relative to the bone; multiplying by the anchor's bind
    // matrix gives the model-space pose back.
    const Matrix4 m = MultiplyMatrices(r, *inverse);
    for (const auto& row : m)
        for (float value : row)
            if (!std::isfinite(value))
                return out;
    out.bone = anchor;
    out.matrix = m;
    out.ok = true;
    return out;
}

std::uint64_t ApplyBackWeaponSheaths(CharacterAssembly& character, const BackWeaponTable& table)
{
    // The early returns below come before any part is touched, so a character without a usable
    // skeleton keeps the sheath joints it had.
    const std::optional<SheathSkeleton> skeleton = SheathSkeletonOf(character);
    if (!skeleton)
        return 0;
    const auto hands = SheathHandBones(character);
    if (!hands)
        return 0;
    std::optional<BodyFrame> frame =
        BuildBodyFrame(skeleton->parents, skeleton->bindMatrices, hands->first, hands->second);
    if (!frame)
        return 0;
    // Only body parts are measured, each vertex judged by its first bone. All of them must be seen
    // before resolve, as the surfaces are extremes over the whole body.
    for (const CharacterPart& part : character.parts)
        if (part.role == kPartRoleBody)
            for (const SkinnedMeshVertex& vertex : part.mesh.vertices)
                MeasureBodyVertex(*frame, SheathVertexPosition(vertex), vertex.bones[0]);
    frame->resolve();
    std::uint64_t count = 0;
    for (CharacterPart& part : character.parts)
    {
        // Cleared before the checks, so a part that is skipped or has no table row loses its
        // earlier placement. sheathMatrix is left alone and only has meaning while sheathJoint is
        // set.
        part.sheathJoint.reset();
        if (!part.attachJoint || part.modelType == 0 || part.mesh.inverseBind.empty() || part.mesh.vertices.empty())
            continue;
        std::array<float, 3> boxMin = SheathVertexPosition(part.mesh.vertices.front());
        std::array<float, 3> boxMax = boxMin;
        for (const SkinnedMeshVertex& vertex : part.mesh.vertices)
        {
            const std::array<float, 3> p = SheathVertexPosition(vertex);
            for (std::size_t k = 0; k < 3; ++k)
            {
                boxMin[k] = std::min(boxMin[k], p[k]);
                boxMax[k] = std::max(boxMax[k], p[k]);
            }
        }
        // The highest y of the mesh, its reach towards the tip, is part of the lookup, so the row
        // can depend on the weapon's length.
        const std::optional<SheathEntry> entry =
            table.find(part.modelType, part.role == kPartRoleOffHand, boxMax[1]);
        if (!entry)
            continue;
        const SheathPlacement placement = ComputeSheathPlacement(*entry, *frame, skeleton->bindMatrices, boxMin, boxMax);
        if (!placement.ok)
            continue;
        part.sheathJoint = placement.bone;
        part.sheathMatrix = placement.matrix;
        ++count;
    }
    return count;
}

void PrepareWorldCharacter(CharacterAssembly& character, const BackWeaponTable* table)
{
    // Without a table the existing sheath joints stay as they are; the perches are refreshed
    // either way.
    if (table != nullptr)
        static_cast<void>(ApplyBackWeaponSheaths(character, *table));
    character.refreshCompanionPerch();
}

void CharacterAssembly::refreshCompanionPerch()
{
    // A rebuilt model never keeps the perch of its earlier shape.
    perches = {};
    perchUsable = 0;
    const std::optional<SheathSkeleton> skeleton = SheathSkeletonOf(*this);
    if (!skeleton)
        return;
    const auto hands = SheathHandBones(*this);
    if (!hands)
        return;
    // Vertices of all parts are gathered, attached items included, unlike the sheath measurement.
    // An empty list is still passed to the solver.
    std::vector<PerchVertex> vertices;
    for (const CharacterPart& part : parts)
        for (const SkinnedMeshVertex& vertex : part.mesh.vertices)
        {
            const std::array<float, 3> p = SheathVertexPosition(vertex);
            vertices.push_back({p[0], p[1], p[2], vertex.bones[0]});
        }
    const std::array<ShoulderPerch, 2> solved =
        ComputeShoulderPerches(skeleton->parents, skeleton->bindMatrices, hands->first, hands->second, vertices);
    // One good shoulder is enough. Both results are then stored, so a reader must still check ok
    // on the perch it wants.
    if ((solved[0].ok | solved[1].ok) == 0)
        return;
    perches = solved;
    perchUsable = 1;
}

} // namespace native
