#pragma once
// The interface core's part of the scene recording: each scene renderer's text textures and
// world overlays (nameplates, floating texts, speech bubbles, beams, edge markers, the cursor
// label), kept per renderer. The hooks of the world drawing derive from these to add theirs.

#include "client/render/scene_pass_hooks.h"
#include "client/render/world_overlays.h"
#include "client/settings/d3d12_settings.h"
#include "client/ui/modern/item_icon_drawing.h"

#include <map>
#include <memory>

namespace native
{

class UiOverlayRenderer;
class OriginalDialogWindows;
struct OriginalInterfaceTextures;
struct WorldScene;

class UiCorePassHooks : public ScenePassHooks
{
  public:
    UiCorePassHooks();
    ~UiCorePassHooks() override;

    // The player's nameplate choice and the window's DPI, refreshed by the frame function.
    NameplateSettings nameplateSettings;
    std::uint32_t windowDpi = 96;

    void beginTextFrame(SceneRenderer& renderer) override;
    void trimTextTextureCache(SceneRenderer& renderer, bool evictEverything) override;
    void drawTextItems(SceneRenderer& renderer, platform::gpu::CommandList& list, const std::vector<UiTextItem>& items,
                       std::uint32_t width, std::uint32_t height) override;
    void drawWorldOverlaysAndInterface(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                       const UiFrameSnapshot& snapshot, const ScenePassFrame& frame,
                                       SceneFrameTargets& targets) override;

    // The overlays of the renderer, made on first use.
    UiOverlayRenderer& overlays(SceneRenderer& renderer);
    // Drops the overlays of a renderer about to be destroyed (its queue drained).
    void forget(SceneRenderer& renderer);
    // The renderer draws the original-layout windows with the scene's interface artwork, and
    // the item icons with it and the item icon table last given.
    void followInterfaceArtwork(SceneRenderer& renderer, const WorldScene& scene);
    void useItemIconTable(std::shared_ptr<const ItemIconTable> table) { itemIcons_ = std::move(table); }
    // The renderer's original-layout windows; none for a renderer without them.
    OriginalDialogWindows* dialogWindows(const SceneRenderer& renderer) const;

  protected:
    // What the world pass draws through; the world drawing's hooks add theirs.
    virtual WorldOverlayServices overlayServices(SceneRenderer& renderer);

  private:
    std::map<SceneRenderer*, std::unique_ptr<UiOverlayRenderer>> overlays_;
    std::map<const SceneRenderer*, std::unique_ptr<OriginalDialogWindows>> dialogWindows_;
    std::shared_ptr<const ItemIconTable> itemIcons_;
};

// The character screen's renderers: the windows shown over the roster (the options window)
// draw with the renderer's interface toolkit, in either look; without one nothing is drawn.
class CharacterScreenPassHooks final : public ScenePassHooks
{
  public:
    CharacterScreenPassHooks();
    ~CharacterScreenPassHooks() override;

    void drawCharacterSelectionOverlays(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                        const UiFrameSnapshot& snapshot, const ScenePassFrame& frame) override;
    // Drops the windows of a renderer about to be destroyed.
    void forget(SceneRenderer& renderer);
    // The interface pictures the renderer's windows draw with (the options window's guide);
    // without them the windows draw without pictures.
    void useInterfaceTextures(SceneRenderer& renderer, OriginalInterfaceTextures textures);

  private:
    std::map<const SceneRenderer*, std::unique_ptr<OriginalDialogWindows>> windows_;
};

} // namespace native
