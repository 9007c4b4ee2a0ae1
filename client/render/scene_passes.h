#pragma once
// The recording of one frame of a scene renderer: which screen is shown, the clock and the
// camera, the background picture, and the passes in their fixed order; and the scene entry
// that the frame loop calls with the chosen renderer.

#include "client/render/scene_frame_targets.h"
#include "client/render/scene_lighting_inputs.h"
#include "client/render/scene_pass_hooks.h"
#include "client/render/startup_screens.h"
#include "platform/gpu/gpu.h"

#include <cstdint>

namespace native
{

class SceneRenderer;
struct UiFrameSnapshot;

// Records every pass of the renderer's frame into list (reset, with targets, viewport and
// scissor set by the caller); submits nothing.
void RecordScenePasses(SceneRenderer& renderer, platform::gpu::CommandList& list, std::uint32_t width,
                       std::uint32_t height, std::uint8_t rememberId, const UiFrameSnapshot& snapshot,
                       std::uint32_t frameSlot, SceneFrameTargets& targets);

// The frame loop's one call per frame: prepares the renderer's per-frame state, records the
// passes, makes sure the finish step has run and draws the dialog, the fade with the loading
// caption and the status text on top.
void DrawScene(SceneRenderer& renderer, platform::gpu::CommandList& list, std::uint32_t width,
               std::uint32_t height, bool saveId, const UiFrameSnapshot& snapshot, std::uint32_t frameSlot,
               SceneFrameTargets& targets);

// Clears the frame's effect state; when the finish step is still pending, runs it (one-sample
// pipelines, the finish callback) and binds the renderer's root, topology and tables again.
// Returns whether it ran. An empty finish callback throws std::bad_function_call.
bool FinishSceneTargets(SceneRenderer& renderer, platform::gpu::CommandList& list,
                        const SceneFrameTargets& targets);

// The corner image of the renderer's original status HUD, when the snapshot asks for the HUD.
void DrawStatusHudCorner(const UiFrameSnapshot& snapshot, SceneRenderer& renderer,
                         platform::gpu::CommandList& list, std::uint32_t width, std::uint32_t height);

// One step of the login camera's slow sway (angle in radians).
void StepLoginSway(float& angle, bool& direction, float dt);

// Left-handed view matrix looking from eye along direction, with up (0, 1, 0).
Matrix4 LookToMatrix(const UiVector3& eye, const UiVector3& direction);

// The renderer's pictures of the splash and loading screens for this frame slot.
StartupScreenArt StartupArtOf(SceneRenderer& renderer, std::uint32_t frameSlot);

SceneLightingInputs BuildSceneLightingInputs(SceneRenderer& renderer, const UiFrameSnapshot& snapshot,
                                             const ScenePassFrame& frame);

} // namespace native
