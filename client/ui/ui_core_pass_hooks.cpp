#include "client/ui/ui_core_pass_hooks.h"

#include "client/render/scene_frame_state.h"
#include "client/render/scene_renderer.h"
#include "client/ui/ui_overlay_renderer.h"

namespace native
{

UiCorePassHooks::UiCorePassHooks() = default;
UiCorePassHooks::~UiCorePassHooks() = default;

UiOverlayRenderer& UiCorePassHooks::overlays(SceneRenderer& renderer)
{
    std::unique_ptr<UiOverlayRenderer>& slot = overlays_[&renderer];
    if (!slot)
        slot = std::make_unique<UiOverlayRenderer>(UiDrawDeviceOf(renderer));
    return *slot;
}

void UiCorePassHooks::forget(SceneRenderer& renderer)
{
    overlays_.erase(&renderer);
}

void UiCorePassHooks::beginTextFrame(SceneRenderer& renderer)
{
    const SceneFrameState& state = renderer.frameState();
    UiOverlayRenderer& ui = overlays(renderer);
    ui.setScreen(state.renderWidth, state.renderHeight, nameplateSettings, windowDpi);
    ui.applyInterfaceScale(state.interfaceScale);
}

void UiCorePassHooks::trimTextTextureCache(SceneRenderer& renderer, bool evictEverything)
{
    UiOverlayRenderer& ui = overlays(renderer);
    if (evictEverything)
        ui.evictAll();
    ui.trimTextTextureCache();
    ui.trimNameplateCache(false);
}

void UiCorePassHooks::drawTextItems(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                    const std::vector<UiTextItem>& items, std::uint32_t width, std::uint32_t height)
{
    overlays(renderer).drawTextItems(list, items, width, height);
}

WorldOverlayServices UiCorePassHooks::overlayServices(SceneRenderer& renderer)
{
    WorldOverlayServices services;
    services.ui = &overlays(renderer);
    return services;
}

void UiCorePassHooks::drawWorldOverlaysAndInterface(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                                    const UiFrameSnapshot& snapshot, const ScenePassFrame& frame,
                                                    SceneFrameTargets& targets)
{
    overlays(renderer).setScreen(frame.width, frame.height, nameplateSettings, windowDpi);
    DrawWorldOverlaysAndInterface(renderer, list, snapshot, frame, targets, overlayServices(renderer));
}

} // namespace native
