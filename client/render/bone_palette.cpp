/*
 * Turns action clips into poses, and poses into the matrices that skinned or rigidly hung models
 * are drawn with. A pose is sampled or blended from an action table's clip; the palette code then
 * multiplies a model's bind matrices by the pose's bones, or fills the palette with one attachment
 * transform when the model hangs on a carrier's bone. Bind matrices lie behind a shared pointer
 * with a cached address and count, so code that swaps or grows the vector has to refresh that
 * cache. Matrices act on row vectors: the left factor applies first and translation sits in the
 * last row.
 */
#include "client/render/bone_palette.h"

#include "client/world/character_animation.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace native
{

BindMatrices::BindMatrices(std::vector<Matrix4> matrices)
    : matrices_(std::make_shared<std::vector<Matrix4>>(std::move(matrices)))
{
    refresh();
}

BindMatrices::BindMatrices(std::initializer_list<Matrix4> matrices)
    : matrices_(std::make_shared<std::vector<Matrix4>>(matrices))
{
    refresh();
}

// Moving the shared pointer leaves the vector where it is, so the copied address stays right for
// the new holder. The source's pointer is null afterwards, and without its refresh it would still
// report the old address and size.
BindMatrices::BindMatrices(BindMatrices&& other) noexcept
    : matrices_(std::move(other.matrices_)), data_(other.data_), size_(other.size_)
{
    other.refresh();
}

BindMatrices& BindMatrices::operator=(BindMatrices&& other) noexcept
{
    matrices_ = std::move(other.matrices_);
    data_ = other.data_;
    size_ = other.size_;
    if (&other != this)
        other.refresh();
    return *this;
}

const Matrix4& BindMatrices::at(std::size_t i) const
{
    if (i >= size_)
        throw std::out_of_range("Bind matrix outside the model's bones");
    return data_[i];
}

void BindMatrices::push_back(const Matrix4& matrix)
{
    // Detaching comes first so that other holders don't see the new matrix. The append may
    // reallocate, which leaves the cached address and size stale until the refresh below.
    own().push_back(matrix);
    refresh();
}

bool BindMatrices::operator==(const BindMatrices& other) const
{
    // The comparison is by bytes, so 0.0 and -0.0 differ while identical NaN bits match. The
    // zero-size test keeps memcmp from being handed the null address of a holder without a vector.
    return sharedWith(other) ||
           (size_ == other.size_ &&
            (size_ == 0 || std::memcmp(data_, other.data_, size_ * sizeof(Matrix4)) == 0));
}

// Makes this holder the sole owner before a write: a missing vector is created empty, a shared one
// is cloned, and one with a use count of 1 is written in place. The refresh is needed because a
// clone lies at another address.
std::vector<Matrix4>& BindMatrices::own()
{
    if (!matrices_)
        matrices_ = std::make_shared<std::vector<Matrix4>>();
    else if (matrices_.use_count() > 1)
        matrices_ = std::make_shared<std::vector<Matrix4>>(*matrices_);
    refresh();
    return *matrices_;
}

void BindMatrices::refresh()
{
    data_ = matrices_ ? matrices_->data() : nullptr;
    size_ = matrices_ ? matrices_->size() : 0;
}

Matrix4 ComputeAttachmentTransform(const BoneModel& model, std::span<const Matrix4> pose,
                                   bool allowRigidAttachment)
{
    // An allowed attach bone inside the pose wins, and needs no rigid bone; otherwise the first
    // bind matrix on the rigid bone is used.
    if (allowRigidAttachment && model.attachBone && *model.attachBone < pose.size())
        return MultiplyMatrices(model.attachOffset, pose[*model.attachBone]);
    if (!model.bindMatrices.empty())
    {
        if (!model.rigidBone)
            throw std::logic_error("Rigid model without a rigid bone");
        if (*model.rigidBone < pose.size())
            return MultiplyMatrices(model.bindMatrices[0], pose[*model.rigidBone]);
    }
    throw std::out_of_range("Attachment bone outside the pose");
}

void BuildBonePalette(std::vector<Matrix4>& palette, const BoneModel& model, std::span<const Matrix4> pose,
                      bool allowRigidAttachment)
{
    // Resizing first satisfies the span overload's size check. If that overload throws for a bone,
    // the palette stays resized.
    palette.resize(model.bindMatrices.size());
    BuildBonePalette(std::span<Matrix4>(palette), model, pose, allowRigidAttachment);
}

namespace
{

// One palette entry, bind times bone, written in place. With four lanes each row is the bone's
// rows scaled by the bind row's four values and summed first to last, the same products and sums
// in the same order as MultiplyMatrices, so the entry is the same to the bit.
void WritePaletteEntry(Matrix4& out, const Matrix4& bind, const Matrix4& bone)
{
#if defined(__SSE__) || defined(_M_X64)
    const __m128 r0 = _mm_loadu_ps(bone[0].data());
    const __m128 r1 = _mm_loadu_ps(bone[1].data());
    const __m128 r2 = _mm_loadu_ps(bone[2].data());
    const __m128 r3 = _mm_loadu_ps(bone[3].data());
    for (std::size_t i = 0; i < 4; ++i)
    {
        // Row i of the product is the bone's rows weighted by bind row i. A bind translation of x
        // 3 on a bone at x 200 gives the last row 3*r0 + 0*r1 + 0*r2 + 1*r3, so x is 203.
        __m128 row = _mm_mul_ps(_mm_set1_ps(bind[i][0]), r0);
        row = _mm_add_ps(row, _mm_mul_ps(_mm_set1_ps(bind[i][1]), r1));
        row = _mm_add_ps(row, _mm_mul_ps(_mm_set1_ps(bind[i][2]), r2));
        row = _mm_add_ps(row, _mm_mul_ps(_mm_set1_ps(bind[i][3]), r3));
        _mm_storeu_ps(out[i].data(), row);
    }
#else
    out = MultiplyMatrices(bind, bone);
#endif
}

} // namespace

void BuildBonePalette(std::span<Matrix4> palette, const BoneModel& model, std::span<const Matrix4> pose,
                      bool allowRigidAttachment)
{
    if (palette.size() != model.bindMatrices.size())
        throw std::length_error("Palette room differs from the model's bones");
    // A rigid bone is required here although the attachment transform is built from the attach
    // bone alone; a model without one goes on to the per-bone loop.
    if (allowRigidAttachment && model.attachBone && *model.attachBone < pose.size() && model.rigidBone &&
        !model.bindMatrices.empty())
    {
        const Matrix4 whole = ComputeAttachmentTransform(model, pose, true);
        std::fill(palette.begin(), palette.end(), whole);
        return;
    }
    for (std::size_t i = 0; i < model.bindMatrices.size(); ++i)
    {
        // A rigid model puts all its bind matrices on one bone. A skinned one pairs bind i with
        // bone i, so the pose may have more bones than the model but not fewer. The check runs per
        // entry, so entries before a throw are already written.
        const std::size_t bone = model.rigidBone ? *model.rigidBone : i;
        if (bone >= pose.size())
            throw std::out_of_range("Palette bone outside the pose");
        WritePaletteEntry(palette[i], model.bindMatrices[i], pose[bone]);
    }
}

namespace
{

// Folds a missing table, row or clip and a clip without bones into one null result. The pointer is
// borrowed: it is good only while something, such as the table's row, keeps the clip alive.
const CharacterAnimation* PosedClipOf(const CharacterActionTable* actions, std::uint32_t action)
{
    if (actions == nullptr)
        return nullptr;
    const auto row = actions->rows.find(static_cast<std::int32_t>(action));
    if (row == actions->rows.end() || !row->second.clip || row->second.clip->bones.empty())
        return nullptr;
    return row->second.clip.get();
}

} // namespace

Pose PoseOfAction(const CharacterActionTable* actions, std::uint32_t action, float time)
{
    Pose pose;
    PoseOfActionInto(actions, action, time, pose);
    return pose;
}

Pose BlendedPoseOfAction(const CharacterActionTable* actions, std::uint32_t action, float time,
                         std::uint32_t next, float weight)
{
    Pose pose;
    BlendedPoseOfActionInto(actions, action, time, next, weight, pose);
    return pose;
}

void PoseOfActionInto(const CharacterActionTable* actions, std::uint32_t action, float time, Pose& pose)
{
    if (const CharacterAnimation* clip = PosedClipOf(actions, action))
        SampleClipInto(*clip, time, pose);
    else
        pose.clear();
}

void BlendedPoseOfActionInto(const CharacterActionTable* actions, std::uint32_t action, float time,
                             std::uint32_t next, float weight, Pose& pose)
{
    const CharacterAnimation* clip = PosedClipOf(actions, action);
    if (clip == nullptr)
    {
        pose.clear();
        return;
    }
    // The current clip decides whether there is a pose at all; a missing target only drops the
    // blend.
    if (const CharacterAnimation* target = PosedClipOf(actions, next))
        BlendClipInto(*clip, time, *target, weight, pose);
    else
        SampleClipInto(*clip, time, pose);
}

void RecordEntityAnchors(std::map<std::uint32_t, EntityAnchors>& anchors, std::uint32_t entityId,
                         const Matrix4& world, const std::array<std::uint32_t, 3>& selectors,
                         const Pose& pose, const AnchorBonePairLookup& anchorBonePair)
{
    // Calling an empty std::function would throw, so it counts as having no pair. The early return
    // leaves anchors recorded before for this entity as they were.
    const auto pair = anchorBonePair ? anchorBonePair(selectors) : std::nullopt;
    if (!pair || pair->first >= pose.size() || pair->second >= pose.size())
        return;
    // A half turn about z, multiplied in ahead of the second bone so that it acts in that bone's
    // own space. In float the sine of pi comes out near -8.7e-8 instead of 0, so the turn isn't
    // exactly diagonal.
    const float c = std::cos(std::numbers::pi_v<float>);
    const float s = std::sin(std::numbers::pi_v<float>);
    const Matrix4 turn{{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    anchors[entityId] = {MultiplyMatrices(pose[pair->first], world),
                         MultiplyMatrices(MultiplyMatrices(turn, pose[pair->second]), world)};
}

float PointDistance(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace native
