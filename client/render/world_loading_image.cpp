/*
 * Swaps pictures in the renderer's texture table while it runs. A map's own image and the login
 * pictures queued in the frame state both go through ReplaceSceneTexture, which creates the new
 * texture, retires the old GPU objects and records which slot changed. A map image also removes
 * queued entries for its slot, so a later call cannot put a login picture over it.
 */
#include "client/render/world_loading_image.h"

#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/scene_textures.h"
#include "client/world/texture_image.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace native
{

void LoadWorldLoadingImage(SceneRenderer& renderer, const TextureImage& image)
{
    if (!renderer.resources().ostrelLayout)
    {
        throw std::runtime_error("Map-specific loading artwork requires the Ostrel profile");
    }
    constexpr std::uint32_t kLargestSide = 8192;
    const TextureMip& texels = image.base;
    // The size limits are tested first, which keeps the products after them small: a 1024 by 512
    // image needs 512 rows of 4096 bytes, exactly 2097152 bytes.
    if (image.width == 0 || image.width > kLargestSide || image.height == 0 || image.height > kLargestSide ||
        image.format != platform::gpu::Format::R8G8B8A8Unorm || texels.rowBytes != image.width * 4 ||
        texels.rowCount != image.height || texels.bytes.size() != std::size_t{texels.rowBytes} * texels.rowCount)
    {
        throw std::runtime_error("Invalid world loading image");
    }
    SceneFrameState& state = renderer.frameState();
    const std::uint32_t slot = state.selectedBackgroundTexture;
    if (slot >= renderer.gpu().textures.size())
    {
        throw std::runtime_error("The loading-image slot lies outside the texture table");
    }
    // Replacing comes before trimming the queue, so a throw here leaves the waiting pictures
    // queued.
    ReplaceSceneTexture(renderer, slot, image);
    std::erase_if(state.laterPictures,
                  [slot](const LaterLoginPicture& picture) { return picture.texture == slot; });
}

void ReplaceSceneTexture(SceneRenderer& renderer, std::uint32_t slot, const TextureImage& image)
{
    SceneDeviceResources& gpu = renderer.gpu();
    SceneFrameState& state = renderer.frameState();
    if (slot >= gpu.textures.size())
    {
        throw std::runtime_error("The replaced texture's slot lies outside the texture table");
    }
    // Creation comes before the table entry is touched, so a throw leaves its old resource and
    // sizes in place. With an increment of 32, slot 3 has its view 96 bytes past the heap's start.
    PendingTextureUpload upload = CreateSceneTexture(
        *gpu.device, image,
        platform::gpu::CpuDescriptorHandle{gpu.heapCpuStart.ptr + std::uintptr_t{slot} * gpu.descriptorIncrement});
    LoginTexture& texture = gpu.textures[slot];
    // The old objects are handed to the renderer, as the move assignments below would otherwise
    // drop them at once.
    if (texture.resource)
    {
        renderer.retireGpuObject(std::move(texture.resource));
    }
    if (texture.staging)
    {
        renderer.retireGpuObject(std::move(texture.staging));
    }
    texture.resource = std::move(upload.texture);
    texture.staging = std::move(upload.staging);
    texture.footprints = std::move(upload.footprints);
    texture.width = image.width;
    texture.height = image.height;
    texture.format = image.format;
    // The background has its own flag; another slot is listed once, however often it is replaced.
    if (slot == state.selectedBackgroundTexture)
    {
        state.backgroundReplaced = true;
    }
    else if (std::find(state.replacedTextures.begin(), state.replacedTextures.end(), slot) ==
             state.replacedTextures.end())
    {
        state.replacedTextures.push_back(slot);
    }
}

void LoadShownLaterPictures(SceneRenderer& renderer, const UiFrameSnapshot& snapshot)
{
    SceneFrameState& state = renderer.frameState();
    if (state.laterPictures.empty() || !state.loadLaterPicture)
    {
        return;
    }
    const auto shown = [&snapshot](LaterLoginPicture::Screen screen)
    {
        switch (screen)
        {
        case LaterLoginPicture::Screen::ServerList:
            return snapshot.serverSelectionShown;
        case LaterLoginPicture::Screen::MessageBox:
            return snapshot.characterDialogKind != 0;
        case LaterLoginPicture::Screen::Loading:
            return snapshot.loadingScreenShown;
        }
        return false;
    };
    std::vector<LaterLoginPicture> left;
    // The queue is emptied first and rebuilt from what is left. With pictures queued for all three
    // screens and just the server list shown, the other two stay in their order.
    for (LaterLoginPicture& picture : std::exchange(state.laterPictures, {}))
    {
        if (!shown(picture.screen))
        {
            left.push_back(std::move(picture));
            continue;
        }
        // A picture tried here leaves the queue even if it fails with a runtime error, so the next
        // frame does not try it again.
        try
        {
            ReplaceSceneTexture(renderer, picture.texture, state.loadLaterPicture(picture));
        }
        catch (const std::runtime_error& error)
        {
            // A picture that cannot be had costs its screen that picture, not the frame.
            if (state.laterPictureDiagnostic)
            {
                state.laterPictureDiagnostic(error.what());
            }
        }
    }
    state.laterPictures = std::move(left);
}

} // namespace native
