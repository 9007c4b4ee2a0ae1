#pragma once
// The world's moving look in the world renderer's frame: the environment timeline stepped by the
// time of day (sky textures cross-faded, the world and character lights, the fog colour), the
// water sheet with its animation frame, and the world objects: the vertex-animated props and the
// animated buildings moved by their MANI motion, drawn from one buffer set made when the scene is
// followed and faded in and out at their draw distance. One motion state per renderer, made when
// the application installs a world scene and dropped with the renderer.

#include "client/ui/modern/windows/modern_hud_windows.h"
#include "client/ui/ui_core_pass_hooks.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace native
{

struct WorldScene;

class WorldMotionHooks : public UiCorePassHooks
{
  public:
    WorldMotionHooks();
    ~WorldMotionHooks() override;

    // The renderer draws this scene's water, timeline and animated models from now on; the
    // parts that move are copied (the animated models are shared).
    void follow(SceneRenderer& renderer, const WorldScene& scene);
    // Drops the renderer's motion state and overlays (its queue drained).
    void forget(SceneRenderer& renderer);

    void drawOriginalSky(SceneRenderer& renderer, platform::gpu::CommandList& list,
                         const ScenePassFrame& frame) override;
    void refreshEnvironment(SceneRenderer& renderer) override;
    void environmentLightColours(SceneRenderer& renderer, std::array<float, 4>& rendererSettings) override;
    // The static scene, then the water over it; steps the timeline, water and building motion.
    void drawStaticScene(SceneRenderer& renderer, platform::gpu::CommandList& list,
                         const UiFrameSnapshot& snapshot, const ScenePassFrame& frame,
                         const SceneFrameTargets& targets) override;
    // The own character, queuing its shadow in a world.
    void drawLocalCharacter(SceneRenderer& renderer, platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                            const ScenePassFrame& frame, const SceneFrameTargets& targets) override;
    // The monsters and NPCs, each queuing the shadow it casts.
    void drawNearbyActors(SceneRenderer& renderer, platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                          const ScenePassFrame& frame, SceneFrameTargets& targets) override;
    // The queued casters' shadows while the SHADOW option is on, round ones first, then the
    // projected silhouettes on the terrain (the queue is emptied every frame), the water (mirroring the world with the WATER option, else the original
    // animated water), then the world markers.
    void drawShadowsAndWater(SceneRenderer& renderer, platform::gpu::CommandList& list,
                             const UiFrameSnapshot& snapshot, const ScenePassFrame& frame,
                             SceneFrameTargets& targets) override;
    // The modern block with the world's own casters in each sun-shadow cascade.
    void drawModernWorldBlock(SceneRenderer& renderer, platform::gpu::CommandList& list,
                              const UiFrameSnapshot& snapshot, const ScenePassFrame& frame,
                              SceneFrameTargets& targets, const SceneLightingInputs& inputs) override;

    bool worldHasObjects(SceneRenderer& renderer) override;
    void drawWorldObjects(SceneRenderer& renderer, platform::gpu::CommandList& list, bool blendedPass,
                          const UiFrameSnapshot& snapshot, const Matrix4& view, float aspect, float nearPlane,
                          bool animate) override;

    struct Motion;
    // The renderer's motion state; null for a renderer it does not follow (tests read it).
    const Motion* motionOf(const SceneRenderer& renderer) const;

    // The renderer's heads-up windows; null before its first world frame with the HUD's artwork.
    const ModernHudWindows* hudWindows(const SceneRenderer& renderer) const;
    // The message table's texts by number, which the heads-up windows show (the blessing
    // effects' lines of the menu bar's tooltip).
    void useMessageText(std::function<std::u16string(std::uint32_t)> text);

  protected:
    // The world pass draws its interface elements (the chat box among them) through the
    // renderer's heads-up windows, which hand the elements they do not draw to the
    // original-layout windows.
    WorldOverlayServices overlayServices(SceneRenderer& renderer) override;

  private:
    // The water mirroring the world (the WATER option), outside dungeons.
    void drawReflectiveWater(SceneRenderer& renderer, platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                             const ScenePassFrame& frame, SceneFrameTargets& targets, Motion& motion);
    void drawReflectedCharacters(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                 const ScenePassFrame& frame, const Matrix4& mirrored,
                                 const Matrix4& reflected, Motion& motion);
    // The snapshot's world markers over the scene.
    void drawWorldMarkers(SceneRenderer& renderer, platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                          const ScenePassFrame& frame, Motion& motion);

    std::map<const SceneRenderer*, std::unique_ptr<Motion>> motions_;
    std::map<const SceneRenderer*, std::unique_ptr<ModernHudWindows>> hudWindows_;
    std::function<std::u16string(std::uint32_t)> messageText_;
};

} // namespace native
