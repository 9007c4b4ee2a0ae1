#pragma once
// Bone palettes of skinned models, models hung rigidly on a carrier's bone, and the anchor
// transforms of drawn characters that effects follow.

#include "client/render/scene_pass_helpers.h"
#include "client/world/actor_motion.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace native
{

// A model's bind matrices, held once for every copy of the model: a copy shares its source's
// matrices until one of them is changed through a writing access, which gives that one its
// own. Matrices that are shared are the same without comparing them.
class BindMatrices
{
  public:
    BindMatrices() = default;
    BindMatrices(std::vector<Matrix4> matrices);
    BindMatrices(std::initializer_list<Matrix4> matrices);
    BindMatrices(const BindMatrices&) = default;
    BindMatrices& operator=(const BindMatrices&) = default;
    // The one moved from is left empty.
    BindMatrices(BindMatrices&& other) noexcept;
    BindMatrices& operator=(BindMatrices&& other) noexcept;

    // Read through the holder's own copy of where the matrices lie, without a look at the
    // shared record (the drawing asks every drawn part for its size).
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Matrix4* data() const { return data_; }
    const Matrix4* begin() const { return data_; }
    const Matrix4* end() const { return data_ + size_; }
    const Matrix4& operator[](std::size_t i) const { return data_[i]; }
    // Throws std::out_of_range past the end.
    const Matrix4& at(std::size_t i) const;
    operator std::span<const Matrix4>() const { return {data_, size_}; }

    // Writing accesses: the matrices become this holder's own first. The reference is for
    // writing at once (a copy made after it shares what it writes).
    Matrix4& operator[](std::size_t i) { return own()[i]; }
    void push_back(const Matrix4& matrix);

    // Whether both hold the very same matrices (both empty counts).
    bool sharedWith(const BindMatrices& other) const { return matrices_ == other.matrices_; }
    // The same matrices to the bit, shared or not.
    bool operator==(const BindMatrices& other) const;

  private:
    std::vector<Matrix4>& own();
    void refresh();
    std::shared_ptr<std::vector<Matrix4>> matrices_;
    const Matrix4* data_ = nullptr;
    std::size_t size_ = 0;
};

// What palettes read of a model.
struct BoneModel
{
    BindMatrices bindMatrices; // model space to each skinned bone's space
    std::optional<std::uint32_t> rigidBone;
    std::optional<std::uint32_t> attachBone;
    Matrix4 attachOffset{};
    // Where a carried weapon rests on the body while the weapons are put away: every palette
    // matrix is sheathMatrix x that bone.
    std::optional<std::uint32_t> sheathBone;
    Matrix4 sheathMatrix{};
};

using Pose = std::vector<Matrix4>;

// The model-space pose of an action's clip at a time of the clip (clamped to the clip); empty
// when there is no table (stand-in figures, drawn unposed) or no clip with bones for the action.
Pose PoseOfAction(const CharacterActionTable* actions, std::uint32_t action, float time);
// The same while a change toward `next` is blended in: each bone is pulled toward the next
// clip's reference pose by weight (0..1). Without a clip for `next`, the action's own pose.
Pose BlendedPoseOfAction(const CharacterActionTable* actions, std::uint32_t action, float time,
                         std::uint32_t next, float weight);

// The same two into `pose`, whose room is kept from call to call (emptied where there is no clip).
void PoseOfActionInto(const CharacterActionTable* actions, std::uint32_t action, float time, Pose& pose);
void BlendedPoseOfActionInto(const CharacterActionTable* actions, std::uint32_t action, float time,
                             std::uint32_t next, float weight, Pose& pose);

// Throws std::logic_error when a required rigid bone is unset and std::out_of_range for a bone
// outside the pose or a model without bind matrices.
Matrix4 ComputeAttachmentTransform(const BoneModel& model, std::span<const Matrix4> pose,
                                   bool allowRigidAttachment);
void BuildBonePalette(std::vector<Matrix4>& palette, const BoneModel& model, std::span<const Matrix4> pose,
                      bool allowRigidAttachment);
// The same into room the caller holds (a mapped buffer, the tail of a batch's palettes): one
// matrix per bind matrix. Throws std::length_error when the room is of another size.
void BuildBonePalette(std::span<Matrix4> palette, const BoneModel& model, std::span<const Matrix4> pose,
                      bool allowRigidAttachment);

struct EntityAnchors
{
    Matrix4 first{};
    Matrix4 second{};
};

// The effect system's choice of two anchor bones from a model's three selectors; empty when
// the model has none.
using AnchorBonePairLookup = std::function<std::optional<std::pair<std::uint32_t, std::uint32_t>>(
    const std::array<std::uint32_t, 3>&)>;

// Records (or overwrites) the two anchor transforms of the entity; records nothing when there
// is no pair or a bone lies outside the pose.
void RecordEntityAnchors(std::map<std::uint32_t, EntityAnchors>& anchors, std::uint32_t entityId,
                         const Matrix4& world, const std::array<std::uint32_t, 3>& selectors,
                         const Pose& pose, const AnchorBonePairLookup& anchorBonePair);

float PointDistance(const std::array<float, 3>& a, const std::array<float, 3>& b);

} // namespace native
