/*
 * Turns the world scene's loaded artwork into the lookup tables dialogs draw from, and draws
 * single sprites out of them. Both builders return a table by value, and a scene without artwork
 * yields one whose loaded flag is false. The tables carry texture slot numbers, which the sprite
 * drawing looks up by id and passes to the textured quad routine.
 */
#include "client/ui/dialogs/dialog_frame.h"

#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/world/scene_loader_support.h"
#include "client/world/world_scene.h"
#include "client/features/items/item_icons.h"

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
    // These go in first because the emplace below leaves a name that is already present alone, so
    // an ordinary picture keeps its slot against an equal key of the other table.
    out.pictures = art.pictures;
    // The Rizudiv Adaduv window names its pictures by the keys of its own table (byte strings,
    // widened byte for byte as the window widens them).
    for (const auto& [key, slot] : art.chaoticSquareTextures)
        out.pictures.emplace(std::u16string(key.begin(), key.end()), slot);
    out.boardMap = art.minimap;
    out.regionPictures = art.worldMapTextures;
    out.capeLayers = art.emblemTextures;
    out.conditionBadges = art.debuffIcon;
    out.castGlint = art.lensFlare6;
    return out;
}

// The white slot and the item icon table are filled in even for a scene without artwork, and the
// skill window's set depends only on its own loaded flag.
InterfaceIconTextures InterfaceIconTexturesOf(const WorldScene& scene, std::uint32_t whiteSlot, ItemIconTable items)
{
    InterfaceIconTextures out;
    out.white = whiteSlot;
    out.itemIcons = std::move(items);
    if (scene.interfaceArtwork)
    {
        const WorldInterfaceArtwork& art = *scene.interfaceArtwork;
        out.loaded = true;
        // Names are stored in lower case. Pictures go in before icons, so where two names become
        // equal the earlier entry stays.
        for (const auto& [name, slot] : art.pictures)
            out.textures.emplace(LowercaseWide(name), slot);
        for (const auto& [name, slot] : art.icons)
            out.textures.emplace(LowercaseWide(name), slot);
        if (art.strokeIcon)
            out.textures.emplace(u"icon_stroke.dds", *art.strokeIcon);
        const std::array<std::u16string_view, 4> badges{u"mon_fire_ex.tga", u"mon_water_ex.tga", u"mon_ground_ex.tga",
                                                        u"mon_wind_ex.tga"};
        // Looks the badges up in the table being built, so this has to follow the loops that fill
        // it.
        for (std::size_t i = 0; i < badges.size(); ++i)
            out.elementBadges[i] = FindInterfaceTexture(out, badges[i]);
    }
    const SkillWindowArtwork& skill = scene.skillWindowArtwork;
    if (skill.loaded)
    {
        out.skillArtworkLoaded = true;
        out.skillPages = {skill.textures[4], skill.textures[5], skill.textures[6]};
        out.tipBox = skill.textures[7];
        out.skillButton = skill.textures[1];
        out.menuPieces = {skill.textures[8], skill.textures[9], skill.textures[10]};
    }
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

// Takes the quad renderer out of the scene renderer and passes the rest on, so x and y are
// interface coordinates here too, not relative to a canvas.
void DrawOriginalSprite(SceneRenderer& renderer, platform::gpu::CommandList& list,
                        const OriginalInterfaceTextures& textures, std::int32_t spriteId, float x, float y,
                        float size, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    DrawOriginalSprite(renderer.gpu().quad, list, textures, spriteId, x, y, size, uiWidth, uiHeight);
}

} // namespace native
