#include "client/ui/modern/item_icon_drawing.h"

#include "client/data/tables/skill_tables.h"
#include "client/features/items/item_icons.h"
#include "client/features/items/item_kinds.h"
#include "client/render/gpu_utilities.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/modern/modern_toolkit.h"

#include <cstdio>

namespace native
{
namespace
{

std::array<float, 4> IconArgbColour(std::uint32_t argb)
{
    return {static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
}

IconDrawStep IconQuadStep(std::uint32_t slot, float x, float y, float w, float h, const std::array<float, 4>& colour,
                          const std::array<float, 4>& uv = {1, 1, 0, 0}, bool point = false)
{
    IconDrawStep step;
    step.slot = slot;
    step.x = x;
    step.y = y;
    step.width = w;
    step.height = h;
    step.uv = uv;
    step.colour = colour;
    step.pointSampled = point;
    return step;
}

IconDrawStep IconTextStep(std::u16string text, float x, float y, std::uint32_t colour,
                          std::uint8_t font = kIconTextFont)
{
    IconDrawStep step;
    step.isText = true;
    step.font = font;
    step.text = std::move(text);
    step.x = x;
    step.y = y;
    step.textColour = colour;
    return step;
}

std::u16string ThreeColumnNumber(int value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%3d", value);
    return std::u16string(buffer, buffer + std::char_traits<char>::length(buffer));
}

ModernToolkit* IconToolkitOf(SceneRenderer& renderer)
{
    return dynamic_cast<ModernToolkit*>(renderer.gpu().modernInterface);
}

void DrawPlannedIcons(SceneRenderer& renderer, platform::gpu::CommandList& list, const IconDrawing& steps,
                      std::uint32_t viewportWidth, std::uint32_t viewportHeight)
{
    DrawIconSteps(IconToolkitOf(renderer), renderer.gpu().quad, list, steps, viewportWidth, viewportHeight);
}

const InterfaceIconTextures* IconTexturesOf(SceneRenderer& renderer)
{
    const ModernToolkit* toolkit = IconToolkitOf(renderer);
    return toolkit == nullptr ? nullptr : &toolkit->iconTextures();
}

constexpr std::array<float, 4> kMarkDark{0, 0, 0, 0.85f};

} // namespace

std::optional<std::uint32_t> FindInterfaceTexture(const InterfaceIconTextures& textures, std::u16string_view name)
{
    if (!textures.loaded || name.empty())
        return std::nullopt;
    const auto found = textures.textures.find(LowercaseWide(name));
    if (found == textures.textures.end())
        return std::nullopt;
    return found->second;
}

ItemIconTable BuildItemIconTable(const ItemDefinitionMap& definitions)
{
    ItemIconTable table;
    for (const auto& [key, definition] : definitions)
    {
        const ItemRecordFields fields = ReadItemRecordFields(definition);
        table.emplace(key, ItemIconValues{fields.iconNumber, fields.nameColourIndex, fields.overlayValue,
                                          fields.socketCount});
    }
    return table;
}

ItemIconValues LookUpItemIcon(const ItemIconTable& table, std::uint16_t key)
{
    const auto found = table.find(key);
    return found == table.end() ? ItemIconValues{} : found->second;
}

std::u16string SkillLevelText(std::uint8_t level)
{
    return level == 100 ? std::u16string() : ThreeColumnNumber(level);
}

IconDrawing PlanItemIcon(const InterfaceIconTextures& textures, const InventoryItem& item, std::int32_t x,
                         std::int32_t y, std::int32_t size, std::uint32_t tint, bool withTessera)
{
    IconDrawing steps;
    const ItemIconValues values = LookUpItemIcon(textures.itemIcons, item.key());
    const ItemIconRef icon = MakeItemIconRef(item.type, item.typeId, values.iconNumber);
    if (!icon.valid)
        return steps;
    std::optional<std::uint32_t> slot = FindInterfaceTexture(textures, icon.primaryFile);
    if (!slot)
        slot = FindInterfaceTexture(textures, icon.fallbackFile);
    if (!slot)
        return steps;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y), side = static_cast<float>(size);
    const bool full = size == 32;
    if (full && values.nameColour < 16)
    {
        if (values.nameColour == 0)
        {
            const std::uint32_t colour = (ItemNameColor(0) & 0x00FFFFFF) | 0xB2000000;
            steps.push_back(IconQuadStep(textures.white, fx - 1, fy - 1, 34, 34, IconArgbColour(colour)));
        }
        else
        {
            steps.push_back(
                IconQuadStep(textures.white, fx - 2, fy - 2, 36, 36, IconArgbColour(ItemNameColor(values.nameColour))));
        }
    }
    steps.push_back(IconQuadStep(*slot, fx, fy, side, side, IconArgbColour(tint),
                                 {icon.right - icon.left, icon.bottom - icon.top, icon.left, icon.top}, true));
    if (!full)
        return steps;
    std::array<std::uint8_t, 6> tessera{};
    if (withTessera)
        for (std::size_t i = 0; i < tessera.size(); ++i)
            if (item.gems[i] != 0)
                tessera[i] = LookUpItemIcon(textures.itemIcons, static_cast<std::uint16_t>(0x1E00 | item.gems[i])).element;
    const std::uint8_t mark = SocketOverlayIndex(item.type, values.element, values.tesseraSlots, tessera);
    if (mark >= 1 && mark <= 8)
        if (const std::optional<std::uint32_t> badge = textures.elementBadges[(mark - 1) % 4])
            steps.push_back(IconQuadStep(*badge, fx + 13, fy + 13, 32, 32, {1, 1, 1, 1}, {1, 1, 0, 0}, true));
    if (icon.showCount && item.count > 0)
    {
        const std::u16string count = ThreeColumnNumber(item.count);
        if (icon.outlineCount)
            for (const auto& [dx, dy] : {std::pair{13, 16}, {11, 16}, {12, 15}, {12, 17}})
                steps.push_back(IconTextStep(count, fx + static_cast<float>(dx), fy + static_cast<float>(dy), 0xFF000000));
        steps.push_back(IconTextStep(count, fx + 12, fy + 16, 0xFFFFFFFF));
    }
    return steps;
}

IconDrawing PlanSlotMarks(const InterfaceIconTextures& textures, const SlotMarkSet& marks, std::int32_t group,
                          std::int32_t slot, std::int32_t x, std::int32_t y, std::int32_t size)
{
    IconDrawing steps;
    if (group < 0 || group >= static_cast<std::int32_t>(AuthoritativeInventory::kGroupCount) || slot < 0 ||
        slot >= static_cast<std::int32_t>(AuthoritativeInventory::kSlotsPerGroup))
        return steps;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y), s = static_cast<float>(size);
    const std::uint32_t white = textures.white;
    const auto box = [&](float bx, float by, float w, float h, const std::array<float, 4>& colour) {
        steps.push_back(IconQuadStep(white, bx, by, w, h, colour));
    };
    if (marks.isNew[group][slot] != 0)
    {
        for (const auto& [dx, dy] : {std::pair{1, -1}, {-1, -1}, {0, 0}, {0, -2}})
            steps.push_back(IconTextStep(u"NEW", fx + static_cast<float>(dx), fy + static_cast<float>(dy), 0xFF000000));
        steps.push_back(IconTextStep(u"NEW", fx, fy - 1, 0xFFF2C254));
    }
    const bool locked = marks.locked[group][slot] != 0;
    const bool lockPending = marks.lockPendingGroup == group && marks.lockPendingSlot == slot;
    if (locked || lockPending)
    {
        const std::array<float, 4> colour =
            locked ? std::array<float, 4>{0.84f, 0.16f, 0.17f, 1} : std::array<float, 4>{0.8f, 0.8f, 0.8f, 0.9f};
        box(fx + s - 10, fy + 1, 9, 11, kMarkDark);
        box(fx + s - 8, fy + 2, 5, 1, colour);
        box(fx + s - 8, fy + 2, 1, 4, colour);
        box(fx + s - 4, fy + 2, 1, 4, colour);
        box(fx + s - 9, fy + 6, 7, 5, colour);
        box(fx + s - 6, fy + 7, 1, 2, kMarkDark);
    }
    if (marks.reserved[group][slot] != 0)
    {
        const std::array<float, 4> frame{0.85f, 0.85f, 0.85f, 0.35f};
        box(fx, fy, s, 1, frame);
        box(fx, fy + s - 1, s, 1, frame);
        box(fx, fy, 1, s, frame);
        box(fx + s - 1, fy, 1, s, frame);
    }
    const bool favourite = marks.favourite[group][slot] != 0;
    const bool favouritePending = marks.favouritePendingGroup == group && marks.favouritePendingSlot == slot;
    if (favourite || favouritePending)
    {
        const std::array<float, 4> colour = favourite ? std::array<float, 4>{0.95f, 0.76f, 0.33f, 1}
                                                      : std::array<float, 4>{0.85f, 0.85f, 0.85f, 0.9f};
        box(fx, fy + s - 11, 11, 11, kMarkDark);
        static constexpr std::array<std::array<int, 3>, 11> kStarRows{{{0, 4, 1},
                                                                        {1, 4, 1},
                                                                        {2, 3, 3},
                                                                        {3, 0, 9},
                                                                        {4, 1, 7},
                                                                        {5, 2, 5},
                                                                        {6, 2, 5},
                                                                        {7, 1, 3},
                                                                        {7, 5, 3},
                                                                        {8, 1, 2},
                                                                        {8, 6, 2}}};
        for (const auto& [row, dx, w] : kStarRows)
            box(fx + 1 + static_cast<float>(dx), fy + s - 10 + static_cast<float>(row), static_cast<float>(w), 1, colour);
    }
    if (marks.junk[group][slot] != 0)
    {
        box(fx + 1, fy + s - 20, 9, 9, kMarkDark);
        const std::array<float, 4> grey{0.62f, 0.62f, 0.62f, 1};
        for (int i = 0; i <= 6; ++i)
        {
            const float fi = static_cast<float>(i);
            box(fx + 2 + fi, fy + s - 19 + fi, 1, 1, grey);
            box(fx + 8 - fi, fy + s - 19 + fi, 1, 1, grey);
        }
    }
    return steps;
}

IconDrawing PlanSkillIcon(const InterfaceIconTextures& textures, std::uint16_t icon, std::uint8_t level,
                          std::int32_t x, std::int32_t y, const std::array<float, 4>& colour)
{
    IconDrawing steps;
    if (!textures.skillArtworkLoaded)
        return steps;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const IconCell cell = IconAtlasCell(icon);
    if (cell.page <= 2)
        steps.push_back(IconQuadStep(textures.skillPages[cell.page], fx, fy, 32, 32, colour,
                                     {1.0f / 16, 1.0f / 16, static_cast<float>(cell.column) / 16,
                                      static_cast<float>(cell.row) / 16}));
    std::u16string text = SkillLevelText(level);
    if (!text.empty())
        steps.push_back(IconTextStep(std::move(text), fx + 12, fy + 15, 0xFFFFFF00));
    return steps;
}

IconDrawing PlanPointShopIcon(const InterfaceIconTextures& textures, const std::array<std::uint32_t, 3>& cell,
                              std::int32_t x, std::int32_t y, std::int32_t size)
{
    IconDrawing steps;
    if (cell[0] > 1 || cell[1] > 15 || cell[2] > 15)
        return steps;
    const std::optional<std::uint32_t> sheet =
        FindInterfaceTexture(textures, cell[0] == 0 ? u"icon_somo2.dds" : u"icon_somo3.dds");
    if (!sheet)
        return steps;
    const float side = static_cast<float>(size);
    steps.push_back(IconQuadStep(
        *sheet, static_cast<float>(x), static_cast<float>(y), side, side, {1, 1, 1, 1},
        {1.0f / 16, 1.0f / 16, static_cast<float>(cell[1]) / 16, static_cast<float>(cell[2]) / 16}, true));
    return steps;
}

IconDrawing PlanBasicActionIcon(const InterfaceIconTextures& textures, std::int32_t index, std::int32_t x,
                                std::int32_t y, const std::array<float, 4>& colour, bool highlight)
{
    IconDrawing steps;
    const std::optional<std::uint32_t> sheet = FindInterfaceTexture(textures, u"icon\\icon_sub.tga");
    if (!sheet || index < 0 || index > 15)
        return steps;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    steps.push_back(IconQuadStep(*sheet, fx, fy, 32, 32, colour,
                                 {0.25f, 0.25f, 0.25f * static_cast<float>(index % 4),
                                  0.25f * static_cast<float>(index / 4)}));
    if (highlight)
        steps.push_back(IconQuadStep(textures.white, fx, fy, 32, 32, {1, 1, 1, 80.0f / 255.0f}));
    return steps;
}

IconDrawing PlanColorFrame(const InterfaceIconTextures& textures, std::int32_t x, std::int32_t y, std::int32_t w,
                           std::int32_t h, std::uint32_t fill, std::uint32_t border)
{
    IconDrawing steps;
    if (!textures.skillArtworkLoaded)
        return steps;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y), fw = static_cast<float>(w),
                fh = static_cast<float>(h);
    const std::array<float, 4> edge = IconArgbColour(border);
    const auto piece = [&](float px, float py, float pw, float ph, float u, float v) {
        steps.push_back(IconQuadStep(textures.tipBox, px, py, pw, ph, edge, {0.25f, 0.25f, u, v}));
    };
    piece(fx, fy, 4, 4, 0, 0);
    piece(fx + 4, fy, fw, 4, 0.25f, 0);
    piece(fx + 4 + fw, fy, 4, 4, 0.5f, 0);
    piece(fx, fy + 4, 4, fh + 4, 0.25f, 0.25f);
    piece(fx + 4 + fw, fy + 4, 4, fh + 4, 0.75f, 0.25f);
    steps.push_back(IconQuadStep(textures.white, fx + 4, fy + 4, fw, fh + 4, IconArgbColour(fill)));
    piece(fx, fy + 8 + fh, 4, 4, 0, 0.25f);
    piece(fx + 4, fy + 8 + fh, fw, 4, 0.75f, 0);
    piece(fx + 4 + fw, fy + 8 + fh, 4, 4, 0.5f, 0.25f);
    return steps;
}

IconDrawing PlanServiceQuads(const InterfaceIconTextures& textures, const std::vector<ServiceQuad>& quads)
{
    IconDrawing steps;
    for (const ServiceQuad& q : quads)
    {
        if (q.source == 2)
            steps.push_back(IconQuadStep(textures.white, q.x, q.y, q.width, q.height, q.colour));
        else if ((q.source == 0 || q.source == 1) && textures.skillArtworkLoaded)
            steps.push_back(IconQuadStep(q.source == 0 ? textures.skillButton : textures.skillPages[0], q.x, q.y,
                                         q.width, q.height, q.colour, q.uv));
    }
    return steps;
}

IconDrawing PlanPlayerMenuBox(const InterfaceIconTextures& textures, const PlayerMenuView& view)
{
    IconDrawing steps;
    if (!view.visible || view.entries.empty())
        return steps;
    const float x = static_cast<float>(view.x), y = static_cast<float>(view.y);
    if (textures.skillArtworkLoaded)
    {
        const std::array<float, 4> white{1, 1, 1, 1};
        steps.push_back(IconQuadStep(textures.menuPieces[0], x, y, 128, 16, white));
        const std::int32_t middle = view.height > 0 ? view.height / 15 : 0;
        for (std::int32_t i = 0; i < middle; ++i)
            steps.push_back(IconQuadStep(textures.menuPieces[1], x, y + 8 + 15 * static_cast<float>(i), 128, 16, white));
        steps.push_back(IconQuadStep(textures.menuPieces[2], x, y + 8 + 15 * static_cast<float>(middle), 128, 16, white));
    }
    for (std::size_t i = 0; i < view.entries.size(); ++i)
    {
        if (view.entries[i].empty())
            continue;
        const bool highlighted = static_cast<std::int32_t>(i) == view.highlighted;
        steps.push_back(IconTextStep(view.entries[i], x + static_cast<float>(view.inset),
                                     y + static_cast<float>(view.rowHeight * static_cast<std::int32_t>(i) + view.inset),
                                     highlighted ? view.highlightColour : 0xFFFFFFFF, kPieceTextFont));
    }
    return steps;
}

void DrawIconSteps(ModernToolkit* toolkit, QuadRenderer& quad, platform::gpu::CommandList& list,
                   const IconDrawing& steps, std::uint32_t viewportWidth, std::uint32_t viewportHeight)
{
    bool textDrawn = false;
    for (const IconDrawStep& step : steps)
    {
        if (step.isText)
        {
            if (toolkit == nullptr)
                continue;
            DrawUiText(*toolkit, list, step.font, step.text, step.x, step.y, IconArgbColour(step.textColour),
                       viewportWidth, viewportHeight, step.alignment);
            textDrawn = true;
            continue;
        }
        if (textDrawn && quad.descriptors.sceneHeap != nullptr)
            BindSceneDescriptors(quad.descriptors, list, *quad.descriptors.sceneHeap);
        textDrawn = false;
        DrawTexturedQuad(quad, list, step.slot, step.x, step.y, step.width, step.height, viewportWidth, viewportHeight,
                         step.uv, step.colour, nullptr, nullptr, 0.0f, step.pointSampled);
    }
    if (textDrawn && quad.descriptors.sceneHeap != nullptr)
        BindSceneDescriptors(quad.descriptors, list, *quad.descriptors.sceneHeap);
}

void DrawItemIcon(SceneRenderer& renderer, platform::gpu::CommandList& list, const InventoryItem& item,
                  std::int32_t x, std::int32_t y, std::int32_t size, std::uint32_t tint, std::uint32_t viewportWidth,
                  std::uint32_t viewportHeight, bool withTessera)
{
    if (const InterfaceIconTextures* textures = IconTexturesOf(renderer))
        DrawPlannedIcons(renderer, list, PlanItemIcon(*textures, item, x, y, size, tint, withTessera), viewportWidth,
                         viewportHeight);
}

bool DrawPointShopIcon(SceneRenderer& renderer, platform::gpu::CommandList& list,
                       const std::array<std::uint32_t, 3>& cell, std::int32_t x, std::int32_t y,
                       std::int32_t size, std::uint32_t viewportWidth, std::uint32_t viewportHeight)
{
    const InterfaceIconTextures* textures = IconTexturesOf(renderer);
    if (textures == nullptr)
        return false;
    const IconDrawing steps = PlanPointShopIcon(*textures, cell, x, y, size);
    if (steps.empty())
        return false;
    DrawPlannedIcons(renderer, list, steps, viewportWidth, viewportHeight);
    return true;
}

void DrawSlotMarks(SceneRenderer& renderer, platform::gpu::CommandList& list, const SlotMarkSet& marks,
                   std::int32_t group, std::int32_t slot, std::int32_t x, std::int32_t y, std::int32_t size,
                   std::uint32_t viewportWidth, std::uint32_t viewportHeight)
{
    if (const InterfaceIconTextures* textures = IconTexturesOf(renderer))
        DrawPlannedIcons(renderer, list, PlanSlotMarks(*textures, marks, group, slot, x, y, size), viewportWidth,
                         viewportHeight);
}

void DrawSkillIcon(SceneRenderer& renderer, platform::gpu::CommandList& list, std::uint16_t icon, std::uint8_t level,
                   std::int32_t x, std::int32_t y, const std::array<float, 4>& colour, std::uint32_t viewportWidth,
                   std::uint32_t viewportHeight)
{
    if (const InterfaceIconTextures* textures = IconTexturesOf(renderer))
        DrawPlannedIcons(renderer, list, PlanSkillIcon(*textures, icon, level, x, y, colour), viewportWidth,
                         viewportHeight);
}

void DrawBasicActionIcon(SceneRenderer& renderer, platform::gpu::CommandList& list, std::int32_t index,
                         std::int32_t x, std::int32_t y, const std::array<float, 4>& colour, bool highlight,
                         std::uint32_t viewportWidth, std::uint32_t viewportHeight)
{
    if (const InterfaceIconTextures* textures = IconTexturesOf(renderer))
        DrawPlannedIcons(renderer, list, PlanBasicActionIcon(*textures, index, x, y, colour, highlight),
                         viewportWidth, viewportHeight);
}

void DrawColorFrame(SceneRenderer& renderer, platform::gpu::CommandList& list, std::int32_t x, std::int32_t y,
                    std::int32_t w, std::int32_t h, std::uint32_t fill, std::uint32_t border,
                    std::uint32_t viewportWidth, std::uint32_t viewportHeight)
{
    if (const InterfaceIconTextures* textures = IconTexturesOf(renderer))
        DrawPlannedIcons(renderer, list, PlanColorFrame(*textures, x, y, w, h, fill, border), viewportWidth,
                         viewportHeight);
}

void DrawServiceQuads(SceneRenderer& renderer, platform::gpu::CommandList& list, const std::vector<ServiceQuad>& quads,
                      std::uint32_t viewportWidth, std::uint32_t viewportHeight)
{
    if (const InterfaceIconTextures* textures = IconTexturesOf(renderer))
        DrawPlannedIcons(renderer, list, PlanServiceQuads(*textures, quads), viewportWidth, viewportHeight);
}

void DrawPieceList(SceneRenderer& renderer, platform::gpu::CommandList& list, const std::vector<TextPiece>& pieces,
                   std::uint32_t viewportWidth, std::uint32_t viewportHeight)
{
    IconDrawing steps;
    for (const TextPiece& piece : pieces)
        if (!piece.text.empty())
            steps.push_back(
                IconTextStep(piece.text, static_cast<float>(piece.x), static_cast<float>(piece.y), piece.colour,
                             kPieceTextFont));
    DrawPlannedIcons(renderer, list, steps, viewportWidth, viewportHeight);
}

void DrawFramedPieceList(SceneRenderer& renderer, platform::gpu::CommandList& list, const FramedPieceList& pieces,
                         std::uint32_t viewportWidth, std::uint32_t viewportHeight)
{
    const InterfaceIconTextures* textures = IconTexturesOf(renderer);
    if (!pieces.shown || textures == nullptr || !textures->skillArtworkLoaded)
        return;
    IconDrawing steps = PlanColorFrame(*textures, pieces.x, pieces.y, pieces.width, pieces.height - 3, 0xCD1D1F24,
                                       0xFF101010);
    for (const TextPiece& piece : pieces.pieces)
        if (!piece.text.empty())
            steps.push_back(
                IconTextStep(piece.text, static_cast<float>(piece.x), static_cast<float>(piece.y), piece.colour,
                             kPieceTextFont));
    DrawPlannedIcons(renderer, list, steps, viewportWidth, viewportHeight);
}

void DrawPlayerMenuBox(SceneRenderer& renderer, platform::gpu::CommandList& list, const PlayerMenuView& view,
                       std::uint32_t viewportWidth, std::uint32_t viewportHeight)
{
    if (const InterfaceIconTextures* textures = IconTexturesOf(renderer))
        DrawPlannedIcons(renderer, list, PlanPlayerMenuBox(*textures, view), viewportWidth, viewportHeight);
}

} // namespace native
