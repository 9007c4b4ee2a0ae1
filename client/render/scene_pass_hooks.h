#pragma once
// What the scene recording calls outside itself, one virtual per step (the front-end screens
// have their own hooks): the text caches, the effects' lighting record, the world drawing's
// per-frame passes and the static, character, actor, overlay and interface passes. The
// defaults run the passes that exist and do nothing for the rest (a query answers "no"); the
// world drawing code overrides what it adds, and tests put recording fakes in their place.

#include "client/render/scene_pass_helpers.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace native
{

class SceneRenderer;
class InterfaceCanvas;
class EftRenderer;
struct SceneFrameTargets;
class GroundHeightSource;
struct SceneLightingInputs;

// Where the world passes start: the frame's matrices, clock and culling.
struct ScenePassFrame
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frameSlot = 0;
    float dt = 0;
    std::uint32_t milliseconds = 0;
    UiVector3 eye{};
    UiVector3 target{};
    Matrix4 view{};
    Matrix4 projection{};
    Matrix4 viewProjection{};
    float nearPlane = 0;
    float farPlane = 0;
};

class ScenePassHooks
{
  public:
    virtual ~ScenePassHooks() = default;

    // The renderer's model clock in nanoseconds (tests replace it).
    virtual std::uint64_t modelClock(SceneRenderer& renderer);

    // --- Text caches of the interface ----------------------------------------------------------
    virtual void beginTextFrame(SceneRenderer&) {}
    virtual void trimTextItemCache(SceneRenderer&) {}
    virtual void trimTextTextureCache(SceneRenderer&, bool /*evictEverything*/) {}
    virtual void drawTextItems(SceneRenderer&, platform::gpu::CommandList&, const std::vector<UiTextItem>&,
                               std::uint32_t /*width*/, std::uint32_t /*height*/)
    {
    }

    // --- Modern interface ----------------------------------------------------------------------
    // Whether the renderer was built with the modern interface and holds its pipeline.
    virtual bool hasModernInterfacePipeline(SceneRenderer& renderer);
    // A canvas over the whole target for one window without mouse input, from the renderer's
    // modern interface; none when unavailable.
    virtual std::unique_ptr<InterfaceCanvas> openModernCanvas(SceneRenderer&, platform::gpu::CommandList&,
                                                           std::uint32_t /*width*/, std::uint32_t /*height*/,
                                                           std::uint32_t /*windowId*/);

    // --- Effects -------------------------------------------------------------------------------
    // The twelve-row lighting record of the environment light for this camera.
    virtual std::array<float, 48> buildLightingRecord(SceneRenderer&, const Matrix4& /*view*/,
                                                      const UiVector3& /*eye*/, const UiVector3& /*target*/)
    {
        return {};
    }
    // Takes the effect renderer's draw list for this frame (sorted, at most 32 entries).
    virtual void takeEffectDrawList(SceneRenderer&, EftRenderer&) {}
    virtual void clearEffectDrawList(SceneRenderer&) {}

    // --- World drawing: per-frame state ------------------------------------------------------
    virtual void clearProjectedShadows(SceneRenderer&) {}
    virtual void clearFrameDrawList(SceneRenderer&) {}
    // The snapshot's environment timeline and sky name have been copied: recompute the
    // renderer's environment state.
    virtual void refreshEnvironment(SceneRenderer&) {}
    // Takes the player's view distance level and scale into the frame: the far plane, the fog
    // range and colour and the cloud scroll. Throws std::out_of_range "Original view distance
    // level must be 0, 1 or 2" or "Invalid world view distance scale" (the previous limits stay).
    virtual void applyViewDistance(SceneRenderer& renderer, std::int32_t level, float scale);
    // Fills values 2 and 3 with the two environment light colours while a timeline is active.
    virtual void environmentLightColours(SceneRenderer&, std::array<float, 4>& /*rendererSettings*/) {}
    // Refines the original terrain for the view and fills the frame slot's index ring, which the
    // static pass draws the terrain blocks from.
    virtual void updateTerrainLodRing(SceneRenderer& renderer, const Matrix4& viewProjection, const UiVector3& eye,
                                      std::uint32_t frameSlot);
    virtual bool worldHasObjects(SceneRenderer&) { return false; }
    // The world's original terrain and navigation heights; none while they are not ready.
    virtual const GroundHeightSource* groundHeights(SceneRenderer&) { return nullptr; }
    virtual void drawWorldObjects(SceneRenderer&, platform::gpu::CommandList&, bool /*reflection*/,
                                  const UiFrameSnapshot&, const Matrix4& /*view*/, float /*aspect*/,
                                  float /*nearPlane*/, bool /*final*/)
    {
    }
    virtual void drawStagedModel(SceneRenderer&, platform::gpu::CommandList&, const UiFrameSnapshot&,
                                 const ScenePassFrame&)
    {
    }
    virtual void drawShadowsAndWater(SceneRenderer&, platform::gpu::CommandList&, const UiFrameSnapshot&,
                                     const ScenePassFrame&, SceneFrameTargets&)
    {
    }

    // --- Scene passes ---------------------------------------------------------------------------
    virtual void drawOriginalSky(SceneRenderer&, platform::gpu::CommandList&, const ScenePassFrame&);
    // Scene meshes and terrain blocks, culled by the frame's view frustum.
    virtual void drawStaticScene(SceneRenderer&, platform::gpu::CommandList&, const UiFrameSnapshot&,
                                 const ScenePassFrame&, const SceneFrameTargets&);
    // The login screen or the server selection.
    virtual void drawLoginScreens(SceneRenderer&, platform::gpu::CommandList&, const UiFrameSnapshot&,
                                  const ScenePassFrame&, std::uint8_t /*rememberId*/);
    // The focus slot and the local character.
    virtual void drawLocalCharacter(SceneRenderer&, platform::gpu::CommandList&, const UiFrameSnapshot&,
                                    const ScenePassFrame&, const SceneFrameTargets&);
    virtual void drawCharacterSelectionOverlays(SceneRenderer&, platform::gpu::CommandList&,
                                                const UiFrameSnapshot&, const ScenePassFrame&);
    // Nearby players, seated figures, monsters and NPCs.
    virtual void drawNearbyActors(SceneRenderer&, platform::gpu::CommandList&, const UiFrameSnapshot&,
                                  const ScenePassFrame&, SceneFrameTargets&);
    virtual void drawModernWorldBlock(SceneRenderer&, platform::gpu::CommandList&, const UiFrameSnapshot&,
                                      const ScenePassFrame&, SceneFrameTargets&, const SceneLightingInputs&);
    virtual void drawGroundDropsAndProps(SceneRenderer&, platform::gpu::CommandList&, const UiFrameSnapshot&,
                                         const ScenePassFrame&);
    // Entity visual lists, effects, overlays, the scene finish, Glow and the interface.
    virtual void drawWorldOverlaysAndInterface(SceneRenderer&, platform::gpu::CommandList&,
                                               const UiFrameSnapshot&, const ScenePassFrame&,
                                               SceneFrameTargets&);
};

// The default hooks, for a renderer given none.
ScenePassHooks& NoScenePassHooks();

} // namespace native
