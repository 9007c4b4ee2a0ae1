#pragma once
// The last stretch of a world frame: the animated entity visuals, the effects, the overlays that
// sit on the 3D scene, the scene finish, Glow and the interface, back to front. Also the effect
// pass that the character screens use once, the scene finish and the depth-tested overlays.

#include "client/render/eft_renderer.h"
#include "client/render/scene_frame_targets.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace native
{

class SceneRenderer;
class GroundHeightSource;
class UiCoreHooks;
class WorldDrawingHooks;
class InterfaceWindowHooks;
class UploadedCharacterModel;
struct UiFrameSnapshot;

// What the scene renderer keeps for these passes: the effect records of monsters and players by
// entity id, and the status portrait's draw record and the hover label's place, stored by the
// world's interface for the portrait pass and cleared at its end.
struct WorldOverlayPassState
{
    struct StatusPortraitDraw
    {
        std::shared_ptr<UploadedCharacterModel> model;
        platform::gpu::DescriptorHeap* heap = nullptr;
        std::uint32_t frameSlot = 0;
        platform::gpu::CpuDescriptorHandle outputTarget{};
        float dt = 0;
    };
    EntityEffectMap entityEffects;
    std::optional<StatusPortraitDraw> statusPortraitDraw;
    std::array<std::int32_t, 2> statusPortraitHoverLabel{};
};

// The normalised viewing direction target - eye: zero when the two meet, not-a-number when the
// distance is infinite.
std::array<float, 3> ViewingDirection(const std::array<float, 3>& eye, const std::array<float, 3>& target);

// Draws the frame's effects when the targets carry an effect runtime and either list has
// entries; records nothing otherwise. worldView (the frame's view matrix) is given in the world
// only, where the effects also get the projection scene.
void DrawEftEffects(SceneRenderer& renderer, platform::gpu::CommandList& list, std::uint32_t frameSlot,
                    const SceneFrameTargets& targets, const std::array<float, 16>& viewProjection,
                    const std::vector<EftBatch>& passBatches,
                    const std::array<float, 16>* worldView, const GroundHeightSource* groundHeights);

// The character screens' effect pass, after the roster character is drawn: what its parts
// emitted joins the frame's character effects, which are drawn (with no entity effects) when the
// targets carry an effect runtime; the scene root and the frame's renderer settings are bound
// again after them. The first draw for each focused slot is written to the session log.
void DrawCharacterSceneEffects(SceneRenderer& renderer, platform::gpu::CommandList& list,
                               std::uint32_t frameSlot, const SceneFrameTargets& targets);

// The owner batches of the frame from the renderer's map when no producer gives the frame's list:
// monsters (bit 31) first, then the others, each owner's two lists in order.
std::vector<EftBatch> GatherEntityEffects(const EntityEffectMap& map);

// Clears the scene-depth switch. With queued items: binds the output target with the scene depth,
// a whole-target viewport and scissor and the scene root, draws and empties the queue, and with a
// Glow object binds the output target alone again.
void DrawDepthTestedOverlays(SceneRenderer& renderer, platform::gpu::CommandList& list,
                             const SceneFrameTargets& targets, std::uint32_t width, std::uint32_t height,
                             UiCoreHooks& ui);

// The world frame's values that the last stretch reads.
struct WorldOverlayFrame
{
    std::uint32_t frameSlot = 0;
    std::uint32_t width = 0; // back-buffer pixels
    std::uint32_t height = 0;
    float dt = 0;
    std::uint32_t clockMs = 0;
    std::array<float, 3> eye{};
    std::array<float, 3> target{};
    std::array<float, 16> view{};
    std::array<float, 16> viewProjection{};
    std::array<float, 4> rendererSettings{1, 0, 0, 0}; // the frame's value
    const GroundHeightSource* groundHeights = nullptr;
    std::shared_ptr<UploadedCharacterModel> localModel; // none: no local character loaded
    platform::gpu::DescriptorHeap* localModelHeap = nullptr;
    // The snapshot's effect-list producer, when it supplies one: the frame's ordered effect batches
    // for the camera's billboard frames, with the owner batches the passes gathered.
    std::function<std::vector<EftBatch>(const EftBillboardFrames&, const EntityEffectMap&)> effectListProducer;
};

struct WorldOverlayServices
{
    UiCoreHooks* ui = nullptr;
    WorldDrawingHooks* world = nullptr;
    InterfaceWindowHooks* windows = nullptr;
};

// Throws "Original world status portrait requires the local character" when the original HUD is
// shown without a local character model; the windows throw their own texts.
void RecordWorldOverlaysAndInterface(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                     const UiFrameSnapshot& snapshot, SceneFrameTargets& targets,
                                     const WorldOverlayFrame& frame, const WorldOverlayServices& services);

// The interface stage alone (interface units from the renderer's interface scale).
void RecordWorldInterface(SceneRenderer& renderer, platform::gpu::CommandList& list,
                          const UiFrameSnapshot& snapshot, SceneFrameTargets& targets,
                          const WorldOverlayFrame& frame, const WorldOverlayServices& services);

struct ScenePassFrame;

// The frame values as the scene recording hands them over: the local character is the
// renderer's first character model, the ground heights are the scene hooks'.
WorldOverlayFrame WorldOverlayFrameOf(SceneRenderer& renderer, const ScenePassFrame& frame);

void DrawWorldOverlaysAndInterface(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                   const UiFrameSnapshot& snapshot, const ScenePassFrame& frame,
                                   SceneFrameTargets& targets, const WorldOverlayServices& services);

} // namespace native
