#pragma once
// The front-end drawing of one scene renderer: the text layer and the screens drawn from the
// original artwork, answering the scene recording's front-end hooks. The application gives it
// the frame's front-end state before each frame and attaches it to the renderer it belongs to.

#include "client/render/front_end_artwork_screens.h"
#include "client/render/front_end_draw_state.h"
#include "client/render/front_end_screen_hooks.h"
#include "client/render/front_end_text_layer.h"

namespace native
{

class SceneRenderer;

class FrontEndDrawing final : public FrontEndScreenHooks
{
  public:
    explicit FrontEndDrawing(SceneRenderer& renderer) : renderer_(renderer) {}

    // Makes this drawing the renderer's front-end hooks.
    void attach();
    // Loads the artwork of the creation, faction and box screens (see FrontEndArtworkTextures).
    void loadArtwork(const ArtworkReader& read, const ArtworkDiagnostic& diagnostic, std::int32_t faction);
    // The front-end state of the frame about to be recorded.
    void setState(FrontEndDrawState state) { state_ = std::move(state); }
    const FrontEndDrawState& state() const { return state_; }
    const FrontEndTextLayer& textLayer() const { return textLayer_; }
    FrontEndArtworkTextures& artwork() { return artwork_; }

    void updateStatusTexts(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                           std::uint32_t frameSlot) override;
    void drawOriginalCreationScreen(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                                    std::uint32_t frameSlot, std::uint32_t width, std::uint32_t height) override;
    void drawOriginalFactionSelection(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                                      std::uint32_t width, std::uint32_t height) override;
    void drawCharacterDialog(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                             std::uint32_t frameSlot, std::int32_t width, std::int32_t height) override;

  private:
    void draw(platform::gpu::CommandList& list, const std::vector<OverlayQuad>& quads, std::uint32_t width,
              std::uint32_t height);

    SceneRenderer& renderer_;
    FrontEndDrawState state_;
    FrontEndTextLayer textLayer_;
    FrontEndArtworkTextures artwork_;
};

} // namespace native
