#pragma once
// The frame every original-layout dialog draws in: the world renderer's table of original
// interface artwork (a loaded flag, the pictures by file name and the sprite map from sprite id
// to texture) and the one primitive that draws a piece of it, DrawOriginalSprite. A dialog is a
// handler that draws its view record of the frame's snapshot; it draws nothing while the
// artwork is not loaded or its record is closed.

#include "client/render/textured_quad.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <vector>
#include <map>
#include <optional>
#include <string>

namespace native
{

class SceneRenderer;
struct WorldScene;

struct OriginalInterfaceTextures
{
    bool loaded = false;
    std::map<std::int32_t, std::uint32_t> sprites;      // sprite id -> texture slot
    std::map<std::u16string, std::uint32_t> pictures;   // artwork file name -> texture slot
    std::optional<std::uint32_t> boardMap;               // the current map's picture (the minimap's)
    // Per region of the country overview: its hover picture, its label and its map's picture.
    std::vector<std::array<std::optional<std::uint32_t>, 3>> regionPictures;
    // The cape layers' pictures: front patterns, back patterns, emblems (one entry a number).
    std::array<std::vector<std::optional<std::uint32_t>>, 3> capeLayers;
    // The harmful conditions' badges (Icon_Debuff): 8 x 2 cells of 32 pixels.
    std::optional<std::uint32_t> conditionBadges;
    // The cast bar's glint (Lensflare\flare6.jpg).
    std::optional<std::uint32_t> castGlint;
    std::optional<std::uint32_t> picture(const std::u16string& name) const
    {
        const auto found = pictures.find(name);
        return found == pictures.end() ? std::nullopt : std::optional<std::uint32_t>(found->second);
    }
};

// The world scene's interface artwork as the dialogs draw it; not loaded for a scene without it.
OriginalInterfaceTextures OriginalInterfaceTexturesOf(const WorldScene& scene);

// The textures the item, skill and menu routines draw with: the scene's item icon sheets and
// interface pictures by lower-case name, its element badges and skill window set, the
// renderer's white texture and the item icon table.
InterfaceIconTextures InterfaceIconTexturesOf(const WorldScene& scene, std::uint32_t whiteSlot, ItemIconTable items);

// One size x size quad of the sprite's whole texture at (x, y), white; nothing for an id the
// sprite map lacks.
void DrawOriginalSprite(QuadRenderer& quad, platform::gpu::CommandList& list,
                        const OriginalInterfaceTextures& textures, std::int32_t spriteId, float x, float y,
                        float size, std::uint32_t uiWidth, std::uint32_t uiHeight);
void DrawOriginalSprite(SceneRenderer& renderer, platform::gpu::CommandList& list,
                        const OriginalInterfaceTextures& textures, std::int32_t spriteId, float x, float y,
                        float size, std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
