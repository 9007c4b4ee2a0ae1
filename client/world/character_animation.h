#pragma once
// Posing skeletal clips: one bone's local pose at a time of its clip, the mix of two poses when a
// model changes from one action to another, and (declared with the record) the whole skeleton's
// model-space pose that the renderer's bone palettes multiply with the mesh's inverse binds.
// Pure functions: they keep no state and allocate only their result (or the room they are given).

#include "client/data/cooked/character_asset_records.h"
#include "client/foundation/matrix_math.h"

#include <cstdint>
#include <vector>

namespace native
{

// The bone's pose relative to its parent at `time` frames (already clamped by the caller): the
// reference pose with the keyed rotation and position put in. Keys are searched from
// time - keyLead, so clips of the older format (lead 2) play one key behind and extrapolate up
// to half a key beyond it; stored clips are authored for exactly that.
Matrix4 SampleBoneLocal(const AnimationBone& bone, std::uint32_t lastFrame, std::uint32_t keyLead,
                        float time);

// CharacterAnimation::sample and blend into `poses`, whose room is kept (a caller that poses
// every frame allocates only while its poses grow). `poses` is emptied first.
void SampleClipInto(const CharacterAnimation& clip, float time, std::vector<Matrix4>& poses);
void BlendClipInto(const CharacterAnimation& clip, float time, const CharacterAnimation& other, float weight,
                   std::vector<Matrix4>& poses);

// The pose between a and b: rotation by spherical interpolation of their normalised
// quaternions, translation linear; row 3's w becomes 1.
Matrix4 MixBonePose(const Matrix4& a, const Matrix4& b, float weight);

} // namespace native
