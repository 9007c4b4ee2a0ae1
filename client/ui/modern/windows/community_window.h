#pragma once
// The community window (780 x 540): the guild's members, applicants and rank guide, friends,
// the party finder and blocked players, with the chosen person's details, the memo, the guild
// notice and the name entry. Drawn from the social window state the snapshot carries, with the
// same controls the window's input hits (ListSocialWindowButtons).

#include "client/ui/snapshot/community_window_view.h"
#include "platform/gpu/gpu.h"

#include <cstdint>

namespace native
{

class ModernToolkit;
class SceneRenderer;

inline constexpr std::uint32_t kCommunityWindowId = 1;

// Nothing while the window is closed or the toolkit has no pipeline.
void DrawCommunityWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                         const SocialWindowState& state, std::uint32_t width, std::uint32_t height);

} // namespace native
