#include "client/render/front_end_drawing.h"

#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <algorithm>
#include <stdexcept>

namespace native
{

void FrontEndDrawing::attach()
{
    renderer_.frameState().frontEndHooks = this;
}

void FrontEndDrawing::loadArtwork(const ArtworkReader& read, const ArtworkDiagnostic& diagnostic,
                                  std::int32_t faction)
{
    artwork_.load(renderer_, read, diagnostic, faction);
}

void FrontEndDrawing::updateStatusTexts(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                                        std::uint32_t frameSlot)
{
    artwork_.recordUploads(list);
    textLayer_.update(renderer_, list, snapshot, state_, frameSlot);
}

void FrontEndDrawing::draw(platform::gpu::CommandList& list, const std::vector<OverlayQuad>& quads,
                           std::uint32_t width, std::uint32_t height)
{
    list.iaSetPrimitiveTopology(platform::gpu::PrimitiveTopology::TriangleList);
    DrawOverlayQuads(renderer_.gpu().quad, list, LoginOverlayPipelineOf(renderer_), quads, width, height);
}

void FrontEndDrawing::drawOriginalCreationScreen(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                                                 std::uint32_t frameSlot, std::uint32_t width, std::uint32_t height)
{
    draw(list, OriginalCreationQuads(artwork_.art(), snapshot, state_, frameSlot, width, height), width, height);
}

void FrontEndDrawing::drawOriginalFactionSelection(platform::gpu::CommandList& list,
                                                   const UiFrameSnapshot& snapshot, std::uint32_t width,
                                                   std::uint32_t height)
{
    draw(list, OriginalFactionQuads(artwork_.art(), snapshot, state_, width, height), width, height);
}

void FrontEndDrawing::drawCharacterDialog(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                                          std::uint32_t frameSlot, std::int32_t width, std::int32_t height)
{
    if (snapshot.characterDialogKind == 0)
        return;
    FrontEndScreenArt art = artwork_.art();
    if (!art.dialogLoaded)
    {
        // The character screen's own message artwork serves when the box set was not loaded.
        const SceneResources& scene = renderer_.resources();
        if (!scene.hasMessageInterface)
            throw std::runtime_error("Original message interface was not loaded");
        art.dialogPanel = scene.messageInterface[0];
        art.okButton = scene.messageInterface[1];
        art.cancelButton = scene.messageInterface[2];
        art.dialogText = renderer_.gpu().layout.textC;
    }
    draw(list, CharacterDialogQuads(art, snapshot, state_, frameSlot, width, height),
         static_cast<std::uint32_t>(std::max(width, 0)), static_cast<std::uint32_t>(std::max(height, 0)));
}

} // namespace native
