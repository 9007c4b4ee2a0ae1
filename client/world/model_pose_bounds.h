#pragma once
// The box a model's skinned vertices fill when one of its clips poses it at one time: the
// mount and companion uploads measure their models by it (the idle clip at time 0), and the
// narrowest-frame search walks a clip's frames with it.

#include "client/data/tables/narrowest_pose_frame.h"
#include "client/world/entity_model.h"

#include <cstdint>
#include <optional>

namespace native
{

// Poses every vertex of every part by its first bone (no weights): the point times the part's
// skeleton matrix of that bone times the clip's bone matrix, divided by w. With clip 9 or more,
// a clip the model lacks, or a bone outside either list, the vertex stays where it is. The box
// is valid when its height is above 0 and both heights are finite.
PartPoseBounds SampleModelPartPose(const EntityModel& model, std::uint32_t clip, float time);

// The last frame of clip slot `clip`; empty when the model lacks it.
std::optional<std::uint32_t> ModelPartLastFrame(const EntityModel& model, std::uint32_t clip);

} // namespace native
