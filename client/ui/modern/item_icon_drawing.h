#pragma once
// The small drawing routines every window, original or modern, uses for items and skills: an
// item's icon with its name-colour frame, element badge and stack count; the player's marks on
// an inventory cell; a skill icon with its level; the nine-piece tooltip frame; lists of
// positioned texts; the right-click player menu. They draw straight through the renderer's
// textured-quad path and the interface text cache, not through a canvas, so original-layout
// dialogs and modern windows share them. Each routine first works out its steps (quads and
// texts, in drawing order) from what it is given and the renderer's icon textures, then records
// them; the textures are installed with the world's interface artwork and keep no other state.

#include "client/data/cooked/definition_records.h"
#include "client/net/authoritative_inventory.h"
#include "client/render/textured_quad.h"
#include "client/ui/snapshot/inventory_view.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace native
{

class ModernToolkit;
class SceneRenderer;

// What the icon of an item key (type << 8 | type id) needs beyond the item: icon number
// (1-based, 0 unknown), name colour index (0..15), element (1 fire, 2 water, 3 ground, 4 wind,
// 0 none) and its number of tessera sockets. A key missing from the table reads as zeros.
struct ItemIconValues
{
    std::uint8_t iconNumber = 0;
    std::uint8_t nameColour = 0;
    std::uint8_t element = 0;
    std::uint8_t tesseraSlots = 0;
};
using ItemIconTable = std::map<std::uint16_t, ItemIconValues>;
// The table from the item definitions' records (their icon number, name colour, element and
// socket count bytes).
ItemIconTable BuildItemIconTable(const ItemDefinitionMap& definitions);

// The renderer's textures these routines draw with: the loaded original interface textures by
// lower-case file name, the white texture, the four element badges, the skill window's set
// (three icon pages, the tip box and the player menu's three pieces) and the item icon table.
struct InterfaceIconTextures
{
    bool loaded = false; // the original interface textures are loaded
    std::map<std::u16string, std::uint32_t> textures;
    std::uint32_t white = 0;
    std::array<std::optional<std::uint32_t>, 4> elementBadges{}; // fire, water, ground, wind
    bool skillArtworkLoaded = false;
    std::array<std::uint32_t, 3> skillPages{};
    std::uint32_t tipBox = 0;
    std::array<std::uint32_t, 3> menuPieces{}; // top, back (middle), bottom
    std::uint32_t skillButton = 0;             // skill_button.tga of the skill window's set
    ItemIconTable itemIcons;
};

// One step of a drawing: a textured quad (uv: scale u, scale v, offset u, offset v; colour RGBA)
// or a text in an interface font with the top of its capitals at y.
struct IconDrawStep
{
    bool isText = false;
    std::uint32_t slot = 0;
    float x = 0, y = 0, width = 0, height = 0;
    std::array<float, 4> uv{1, 1, 0, 0};
    std::array<float, 4> colour{1, 1, 1, 1};
    bool pointSampled = false;
    std::u16string text;
    std::uint32_t textColour = 0xFFFFFFFF; // ARGB
    char alignment = 'l';
    std::uint8_t font = 4;
};
using IconDrawing = std::vector<IconDrawStep>;

// The fonts of the routines' texts: numbers and marks in the monospaced small font (so "%3d"
// columns line up), text pieces and menu entries in the tooltip lines' font.
inline constexpr std::uint8_t kIconTextFont = 4;
inline constexpr std::uint8_t kPieceTextFont = 10;

std::optional<std::uint32_t> FindInterfaceTexture(const InterfaceIconTextures& textures, std::u16string_view name);
ItemIconValues LookUpItemIcon(const ItemIconTable& table, std::uint16_t key);
// "%3d" of the level; level 100 gives no text.
std::u16string SkillLevelText(std::uint8_t level);

IconDrawing PlanItemIcon(const InterfaceIconTextures& textures, const InventoryItem& item, std::int32_t x,
                         std::int32_t y, std::int32_t size, std::uint32_t tint, bool withTessera);
IconDrawing PlanSlotMarks(const InterfaceIconTextures& textures, const SlotMarkSet& marks, std::int32_t group,
                          std::int32_t slot, std::int32_t x, std::int32_t y, std::int32_t size);
IconDrawing PlanSkillIcon(const InterfaceIconTextures& textures, std::uint16_t icon, std::uint8_t level,
                          std::int32_t x, std::int32_t y, const std::array<float, 4>& colour);
// Basic action 0..15's icon: cell (i mod 4, i div 4) of the 4 x 4 sheet "icon\\icon_sub.tga",
// 32 x 32; `highlight` brightens it with white at 80/255.
IconDrawing PlanBasicActionIcon(const InterfaceIconTextures& textures, std::int32_t index, std::int32_t x,
                                std::int32_t y, const std::array<float, 4>& colour, bool highlight);
IconDrawing PlanColorFrame(const InterfaceIconTextures& textures, std::int32_t x, std::int32_t y, std::int32_t w,
                           std::int32_t h, std::uint32_t fill, std::uint32_t border);
// A point-shop product's icon: cell (column, row) of the 16 x 16 sheet "icon_somo2.dds" (sheet
// 0) or "icon_somo3.dds" (sheet 1), drawn size x size; nothing when that sheet is not loaded.
IconDrawing PlanPointShopIcon(const InterfaceIconTextures& textures, const std::array<std::uint32_t, 3>& cell,
                              std::int32_t x, std::int32_t y, std::int32_t size);
IconDrawing PlanPlayerMenuBox(const InterfaceIconTextures& textures, const PlayerMenuView& view);
// A quad of the guild house service rows: source 0 the skill buttons' artwork, 1 the first skill
// icon page, 2 the white texture; uv as IconDrawStep's (scale u, scale v, offset u, offset v).
// The artwork quads need the skill window's set and are left out without it.
struct ServiceQuad
{
    std::int32_t source = 0;
    float x = 0, y = 0, width = 0, height = 0;
    std::array<float, 4> uv{1, 1, 0, 0};
    std::array<float, 4> colour{1, 1, 1, 1};
};
IconDrawing PlanServiceQuads(const InterfaceIconTextures& textures, const std::vector<ServiceQuad>& quads);

// Records the steps; texts need the toolkit (without one they are skipped). Rebinds the scene
// descriptors after the last text when any text was drawn.
void DrawIconSteps(ModernToolkit* toolkit, QuadRenderer& quad, platform::gpu::CommandList& list,
                   const IconDrawing& steps, std::uint32_t viewportWidth, std::uint32_t viewportHeight);

// The routines against a renderer: they read the icon textures its toolkit holds and draw
// nothing for a renderer without them.
void DrawItemIcon(SceneRenderer& renderer, platform::gpu::CommandList& list, const InventoryItem& item,
                  std::int32_t x, std::int32_t y, std::int32_t size, std::uint32_t tint, std::uint32_t viewportWidth,
                  std::uint32_t viewportHeight, bool withTessera);
// False when the product's sheet is not loaded (nothing drawn).
bool DrawPointShopIcon(SceneRenderer& renderer, platform::gpu::CommandList& list,
                       const std::array<std::uint32_t, 3>& cell, std::int32_t x, std::int32_t y,
                       std::int32_t size, std::uint32_t viewportWidth, std::uint32_t viewportHeight);
void DrawSlotMarks(SceneRenderer& renderer, platform::gpu::CommandList& list, const SlotMarkSet& marks,
                   std::int32_t group, std::int32_t slot, std::int32_t x, std::int32_t y, std::int32_t size,
                   std::uint32_t viewportWidth, std::uint32_t viewportHeight);
void DrawSkillIcon(SceneRenderer& renderer, platform::gpu::CommandList& list, std::uint16_t icon, std::uint8_t level,
                   std::int32_t x, std::int32_t y, const std::array<float, 4>& colour, std::uint32_t viewportWidth,
                   std::uint32_t viewportHeight);
void DrawBasicActionIcon(SceneRenderer& renderer, platform::gpu::CommandList& list, std::int32_t index,
                         std::int32_t x, std::int32_t y, const std::array<float, 4>& colour, bool highlight,
                         std::uint32_t viewportWidth, std::uint32_t viewportHeight);
void DrawColorFrame(SceneRenderer& renderer, platform::gpu::CommandList& list, std::int32_t x, std::int32_t y,
                    std::int32_t w, std::int32_t h, std::uint32_t fill, std::uint32_t border,
                    std::uint32_t viewportWidth, std::uint32_t viewportHeight);
void DrawPieceList(SceneRenderer& renderer, platform::gpu::CommandList& list, const std::vector<TextPiece>& pieces,
                   std::uint32_t viewportWidth, std::uint32_t viewportHeight);
void DrawFramedPieceList(SceneRenderer& renderer, platform::gpu::CommandList& list, const FramedPieceList& pieces,
                         std::uint32_t viewportWidth, std::uint32_t viewportHeight);
void DrawServiceQuads(SceneRenderer& renderer, platform::gpu::CommandList& list, const std::vector<ServiceQuad>& quads,
                      std::uint32_t viewportWidth, std::uint32_t viewportHeight);
void DrawPlayerMenuBox(SceneRenderer& renderer, platform::gpu::CommandList& list, const PlayerMenuView& view,
                       std::uint32_t viewportWidth, std::uint32_t viewportHeight);

} // namespace native
