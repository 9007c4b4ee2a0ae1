#include "client/ui/dialogs/dialog_frame.h"

#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/world/scene_loader_support.h"
#include "client/world/world_scene.h"

#include <cmath>

namespace native
{

OriginalInterfaceTextures OriginalInterfaceTexturesOf(const WorldScene& scene)
{
    OriginalInterfaceTextures out;
    if (!scene.interfaceArtwork)
        return out;
    const WorldInterfaceArtwork& art = *scene.interfaceArtwork;
    out.loaded = true;
    out.sprites = art.npcFaces;
    out.pictures = art.pictures;
    return out;
}

void DrawOriginalSprite(QuadRenderer& quad, platform::gpu::CommandList& list,
                        const OriginalInterfaceTextures& textures, std::int32_t spriteId, float x, float y,
                        float size, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    const auto found = textures.sprites.find(spriteId);
    if (found == textures.sprites.end())
        return;
    DrawTexturedQuad(quad, list, found->second, x, y, size, size, uiWidth, uiHeight, {1, 1, 0, 0}, {1, 1, 1, 1},
                     nullptr, nullptr, 0.0f, false);
}

void DrawOriginalSprite(SceneRenderer& renderer, platform::gpu::CommandList& list,
                        const OriginalInterfaceTextures& textures, std::int32_t spriteId, float x, float y,
                        float size, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    DrawOriginalSprite(renderer.gpu().quad, list, textures, spriteId, x, y, size, uiWidth, uiHeight);
}

std::int32_t InterfaceExtent(std::uint32_t pixels, float scale)
{
    if (!(scale > 0.0f))
        return static_cast<std::int32_t>(pixels);
    return static_cast<std::int32_t>(std::floor(static_cast<double>(pixels) / static_cast<double>(scale)));
}

} // namespace native
