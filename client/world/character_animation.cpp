#include "client/world/character_animation.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

namespace native
{
namespace
{

// The key one interval starts from: the first key but the last that lies after time - lead (the
// last when none does), stepped back by one when it lies after the time itself; both comparisons
// are part of how stored clips play. Keys rise (their readers require it), so the keys at or
// before the searched time come first and the one after them is found by halving.
template <typename Key> std::size_t ClipKeyIndex(const std::vector<Key>& keys, float time, float lead)
{
    const std::size_t n = keys.size();
    std::size_t i = 0;
    if (n >= 2)
    {
        const float searched = time - lead;
        for (std::size_t count = n - 1; count > 0;)
        {
            const std::size_t half = count / 2;
            if (searched >= static_cast<float>(keys[i + half].frame))
            {
                i += half + 1;
                count -= half + 1;
            }
            else
                count = half;
        }
    }
    if (i > 0 && static_cast<float>(keys[i].frame) > time)
        --i;
    return i;
}

float ClipTimeWithin(float time, std::uint32_t lastFrame)
{
    if (!std::isfinite(time) || time < 0.0f)
        return 0.0f;
    const float last = static_cast<float>(lastFrame);
    return time < last ? time : last;
}

Quaternion QuaternionOfKey(const RotationKey& key)
{
    return {key.x, key.y, key.z, key.w};
}

// Composes one bone's local pose with its parent's finished entry.
void AppendModelSpacePose(std::vector<Matrix4>& poses, const CharacterAnimation& clip, std::size_t index,
                          const Matrix4& local)
{
    const std::int32_t parent = clip.bones[index].parent;
    if (parent < 0)
    {
        poses.push_back(local);
        return;
    }
    // The readers only make earlier parents; a hand-made clip that breaks this must not index
    // past the poses made so far.
    if (static_cast<std::size_t>(parent) >= index)
        throw std::runtime_error("Character animation bone parent is not an earlier bone");
    poses.push_back(MultiplyMatrices(local, poses[static_cast<std::size_t>(parent)]));
}

} // namespace

Matrix4 SampleBoneLocal(const AnimationBone& bone, std::uint32_t lastFrame, std::uint32_t keyLead, float time)
{
    Matrix4 pose = ToMatrix4(bone.localBindMatrix.m);
    const float lead = static_cast<float>(keyLead);
    if (!bone.rotationKeys.empty())
    {
        const std::vector<RotationKey>& keys = bone.rotationKeys;
        const std::size_t n = keys.size();
        const std::size_t i = ClipKeyIndex(keys, time, lead);
        Quaternion q = QuaternionOfKey(keys[i]);
        if (static_cast<float>(keys[n - 1].frame) > time && i + 1 < n)
        {
            // The interval that ends at the last key runs on to the end of the clip.
            const float start = static_cast<float>(keys[i].frame);
            const float end =
                i + 2 == n ? static_cast<float>(lastFrame) : static_cast<float>(keys[i + 1].frame);
            const float u = end == start ? 0.0f : (time - start) / (end - start);
            q = SlerpQuaternions(q, QuaternionOfKey(keys[i + 1]), u);
        }
        const Matrix4 rotation = RotationMatrixOf(q);
        for (int row = 0; row < 3; ++row)
            pose[row] = rotation[row];
        pose[3][3] = 1.0f;
    }
    if (!bone.positionKeys.empty())
    {
        const std::vector<PositionKey>& keys = bone.positionKeys;
        const std::size_t n = keys.size();
        const std::size_t i = ClipKeyIndex(keys, time, lead);
        CookedVec3 p = keys[i].position;
        if (static_cast<float>(keys[n - 1].frame) > time && i + 1 < n)
        {
            const float start = static_cast<float>(keys[i].frame);
            const float end = static_cast<float>(keys[i + 1].frame);
            const float u = end == start ? 0.0f : (time - start) / (end - start);
            const CookedVec3& q = keys[i + 1].position;
            p = {p.x + (q.x - p.x) * u, p.y + (q.y - p.y) * u, p.z + (q.z - p.z) * u};
        }
        pose[3] = {p.x, p.y, p.z, 1.0f};
    }
    return pose;
}

Matrix4 MixBonePose(const Matrix4& a, const Matrix4& b, float weight)
{
    const Quaternion qa = NormalizedQuaternion(QuaternionOfRotation(a));
    const Quaternion qb = NormalizedQuaternion(QuaternionOfRotation(b));
    Matrix4 mixed = RotationMatrixOf(SlerpQuaternions(qa, qb, weight));
    for (int c = 0; c < 3; ++c)
        mixed[3][c] = a[3][c] + (b[3][c] - a[3][c]) * weight;
    mixed[3][3] = 1.0f;
    return mixed;
}

void SampleClipInto(const CharacterAnimation& clip, float time, std::vector<Matrix4>& poses)
{
    if (clip.bones.empty())
        throw std::runtime_error("Character animation has no bones");
    const float t = ClipTimeWithin(time, clip.lastFrame);
    poses.clear();
    poses.reserve(clip.bones.size());
    for (std::size_t i = 0; i < clip.bones.size(); ++i)
        AppendModelSpacePose(poses, clip, i, SampleBoneLocal(clip.bones[i], clip.lastFrame, clip.keyLead, t));
}

void BlendClipInto(const CharacterAnimation& clip, float time, const CharacterAnimation& other, float weight,
                   std::vector<Matrix4>& poses)
{
    if (clip.bones.empty())
        throw std::runtime_error("Character animation blend has no bones");
    const float t = ClipTimeWithin(time, clip.lastFrame);
    const float w = std::isfinite(weight) ? weight : 0.0f;
    poses.clear();
    poses.reserve(clip.bones.size());
    for (std::size_t i = 0; i < clip.bones.size(); ++i)
    {
        Matrix4 local = SampleBoneLocal(clip.bones[i], clip.lastFrame, clip.keyLead, t);
        if (i < other.bones.size())
            local = MixBonePose(local, ToMatrix4(other.bones[i].localBindMatrix.m), w);
        AppendModelSpacePose(poses, clip, i, local);
    }
}

std::vector<Matrix4> CharacterAnimation::sample(float time) const
{
    std::vector<Matrix4> poses;
    SampleClipInto(*this, time, poses);
    return poses;
}

std::vector<Matrix4> CharacterAnimation::blend(float time, const CharacterAnimation& other, float weight) const
{
    std::vector<Matrix4> poses;
    BlendClipInto(*this, time, other, weight, poses);
    return poses;
}

} // namespace native
