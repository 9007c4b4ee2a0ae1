/*
 * Connects the scene renderers' pass hooks to the interface drawing. UiCorePassHooks keeps one
 * UiOverlayRenderer per scene renderer, made on first use, and one set of dialog windows, made
 * when the interface artwork is given. beginTextFrame sets size and scale for the texts and
 * overlays drawn afterwards, and overlayServices bundles both objects for the world pass.
 * CharacterScreenPassHooks keeps windows for the character screen in the same way. The maps are
 * keyed by the renderer's address, so forget must run before a renderer goes away.
 */
#include "client/ui/ui_core_pass_hooks.h"

#include "client/render/front_end_overlays.h"
#include "client/render/local_character_pass.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/ui/dialogs/dialog_frame.h"
#include "client/ui/dialogs/dialog_windows.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/ui/ui_overlay_renderer.h"

namespace native
{

// Constructor and destructor are defined here because the header merely forward-declares the types
// that the maps own.
UiCorePassHooks::UiCorePassHooks() = default;
UiCorePassHooks::~UiCorePassHooks() = default;

UiOverlayRenderer& UiCorePassHooks::overlays(SceneRenderer& renderer)
{
    // The device description is taken once, at first use: the renderer's device, heap and toolkit
    // must be set by then, and a later change of these is not seen until forget drops the entry.
    std::unique_ptr<UiOverlayRenderer>& slot = overlays_[&renderer];
    if (!slot)
        slot = std::make_unique<UiOverlayRenderer>(UiDrawDeviceOf(renderer));
    return *slot;
}

void UiCorePassHooks::forget(SceneRenderer& renderer)
{
    // The overlay renderer's destructor does not pass its cached textures to the retire list, so
    // the GPU must be done with them.
    overlays_.erase(&renderer);
    dialogWindows_.erase(&renderer);
}

void UiCorePassHooks::followInterfaceArtwork(SceneRenderer& renderer, const WorldScene& scene)
{
    dialogWindows_[&renderer] = std::make_unique<OriginalDialogWindows>(renderer, OriginalInterfaceTexturesOf(scene));
    // Without a ModernToolkit the cast gives null and no icons are set. A table passed to
    // useItemIconTable later takes effect at the next call of this method.
    if (auto* toolkit = dynamic_cast<ModernToolkit*>(renderer.gpu().modernInterface))
        toolkit->setIconTextures(InterfaceIconTexturesOf(scene, renderer.gpu().layout.white,
                                                         itemIcons_ ? *itemIcons_ : ItemIconTable{}));
}

OriginalDialogWindows* UiCorePassHooks::dialogWindows(const SceneRenderer& renderer) const
{
    const auto found = dialogWindows_.find(&renderer);
    return found == dialogWindows_.end() ? nullptr : found->second.get();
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
    // After evictAll the caches are empty, and the two trims find nothing to remove.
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
    // Windows that exist but are not ready are left out, so services.windows keeps its default.
    if (OriginalDialogWindows* windows = dialogWindows(renderer); windows != nullptr && windows->ready())
        services.windows = windows;
    return services;
}

void UiCorePassHooks::drawWorldOverlaysAndInterface(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                                    const UiFrameSnapshot& snapshot, const ScenePassFrame& frame,
                                                    SceneFrameTargets& targets)
{
    // The pass's own size replaces the one set by beginTextFrame.
    overlays(renderer).setScreen(frame.width, frame.height, nameplateSettings, windowDpi);
    if (snapshot.originalHudShown && !renderer.localCharacterPass().characterModels[0])
    {
        // No model of the own character to portray: the world is drawn without the HUD.
        UiFrameSnapshot withoutHud = snapshot;
        withoutHud.originalHudShown = false;
        DrawWorldOverlaysAndInterface(renderer, list, withoutHud, frame, targets, overlayServices(renderer));
        return;
    }
    DrawWorldOverlaysAndInterface(renderer, list, snapshot, frame, targets, overlayServices(renderer));
}

CharacterScreenPassHooks::CharacterScreenPassHooks() = default;
CharacterScreenPassHooks::~CharacterScreenPassHooks() = default;

void CharacterScreenPassHooks::forget(SceneRenderer& renderer)
{
    windows_.erase(&renderer);
}

void CharacterScreenPassHooks::useInterfaceTextures(SceneRenderer& renderer, OriginalInterfaceTextures textures)
{
    windows_[&renderer] = std::make_unique<OriginalDialogWindows>(renderer, std::move(textures));
}

void CharacterScreenPassHooks::drawCharacterSelectionOverlays(SceneRenderer& renderer,
                                                              platform::gpu::CommandList& list,
                                                              const UiFrameSnapshot& snapshot,
                                                              const ScenePassFrame& frame)
{
    // A renderer that was given no textures gets windows with an empty set on its first draw.
    std::unique_ptr<OriginalDialogWindows>& windows = windows_[&renderer];
    if (!windows)
        windows = std::make_unique<OriginalDialogWindows>(renderer, OriginalInterfaceTextures{});
    DrawCharacterSelectionOverlays(renderer, list, snapshot, frame, *windows);
}

} // namespace native
