/*
 * Turns the bytes of a cooked animation into a CharacterAnimation. The container's tag and table
 * id are verified first, then the clip-wide values, then the bones in stored order, and the bone
 * count last. A failed check raises an error, so a caller gets a complete clip or none.
 */
#include "client/data/cooked/cooked_animations.h"

#include "client/data/cooked/cooked_animations_generated.h"
#include "client/data/cooked/cooked_asset_fields.h"
#include "client/data/cooked/cooked_verify.h"

namespace native
{
namespace
{

// RequiredCookedStructs fills the key lists with one memcpy, so record and stored keys must agree
// in size and in member order; these lines check the size only.
static_assert(sizeof(RotationKey) == sizeof(cooked::RotationKey));
static_assert(sizeof(PositionKey) == sizeof(cooked::PositionKey));

constexpr std::uint32_t kMaxFrameRange = 1000000;

// Key times are compared as signed 32-bit integers and must rise strictly.
template <typename Key> bool KeysIncrease(const std::vector<Key>& keys)
{
    // Lists of no key or one key pass, as there is no pair to compare.
    for (std::size_t i = 1; i < keys.size(); ++i)
    {
        if (keys[i].frame <= keys[i - 1].frame)
        {
            return false;
        }
    }
    return true;
}

} // namespace

CharacterAnimation ReadCookedAnimation(std::span<const std::uint8_t> bytes)
{
    // root and the tables reached through it point into this buffer, so it has to outlive the loop
    // below.
    const CookedBytes buffer(bytes);
    const auto* root =
        VerifyCookedHeader<cooked::CookedAnimation>(buffer.view(), CookedFourCc("ANIM"), "NANI");
    CharacterAnimation animation;
    animation.firstFrame = root->value();
    animation.lastFrame = root->frameRange();
    animation.keyLead = root->keyMode();
    if (animation.lastFrame > kMaxFrameRange || (animation.keyLead != 1 && animation.keyLead != 2))
    {
        RaiseCookedError("animation frame range");
    }
    for (const cooked::AnimationBone* bone : *RequiredCookedField(root->bones(), "bones"))
    {
        AnimationBone record;
        record.parent = bone->parent();
        // The size so far is this bone's own index: bone 2 may name -1, 0 or 1. The signed cast
        // keeps -1 from turning into a huge unsigned number.
        if (record.parent < -1 || record.parent >= static_cast<std::int64_t>(animation.bones.size()))
        {
            RaiseCookedError("animation bone parent is not an earlier bone");
        }
        record.bindMatrix = ToCookedMat4(*RequiredCookedField(bone->bind(), "bone bind"));
        record.localBindMatrix = ToCookedMat4(*RequiredCookedField(bone->localBind(), "bone local bind"));
        record.rotationKeys = RequiredCookedStructs<RotationKey>(bone->rotationKeys(), "rotation keys");
        if (!KeysIncrease(record.rotationKeys))
        {
            RaiseCookedError("animation rotation keys must increase");
        }
        record.positionKeys = RequiredCookedStructs<PositionKey>(bone->positionKeys(), "position keys");
        if (!KeysIncrease(record.positionKeys))
        {
            RaiseCookedError("animation position keys must increase");
        }
        animation.bones.push_back(std::move(record));
    }
    if (animation.bones.empty() || animation.bones.size() > kMaxSkeletonBones)
    {
        RaiseCookedError("animation skeleton size");
    }
    return animation;
}

} // namespace native
