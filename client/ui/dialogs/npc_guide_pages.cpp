/*
 * Turns the state of the guide page into a flat list of textured rectangles and then paints that
 * list. NpcGuideQuads does the layout without touching the GPU, so its result can be checked by
 * plain comparison. DrawNpcGuidePages runs the list in order and looks up each picture by file
 * name. Hover and press come from the view as control codes, 23 for tabs and 25 and 26 for the two
 * scroll arrows.
 */
#include "client/ui/dialogs/npc_guide_pages.h"

#include "client/features/options/help_data.h"
#include "client/ui/dialogs/dialog_frame.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/modern/settings_window.h"

#include <string>

namespace native
{
namespace
{

// The quads keep views of these names, which stay valid after the functions return because they
// point at string literals.
constexpr std::u16string_view kTabArtwork = u"option_help_button.tga";
constexpr std::u16string_view kScrollArtwork = u"scrollbar.tga";

// Indexed by HelpImagePiece::image, so the order here has to match the numbering used by
// HelpPageImages and HelpImageWidth.
constexpr std::array<std::u16string_view, 24> kPageArtwork = {
    u"1_1_move.tga",      u"1_2_combat.tga",    u"1_3_pickup.tga",    u"1_4_chat_01.tga",   u"1_4_chat_02.tga",
    u"1_5_skill.tga",     u"1_6_quest.tga",     u"1_7_party.tga",     u"2_1_levelup.tga",   u"2_2_useitem.tga",
    u"2_3_rapis.tga",     u"2_4_trade.tga",     u"3_1_mouse.tga",     u"3_2_keyboard.tga",  u"3_3_hotkey.tga",
    u"3_4_minimap.tga",   u"3_5_rader.tga",     u"3_6_stats.tga",     u"3_7_inventory.tga", u"3_8_skill.tga",
    u"3_9_quest.tga",     u"4_1_bless.tga",     u"5_1_subskill.tga",  u"6_1_playmode.tga"};

// The topic strips by their column: the last three categories share the fourth.
constexpr std::array<std::u16string_view, 4> kTopicStrips = {u"1_basic_nav.tga", u"2_play_nav.tga",
                                                             u"3_interface_nav.tga", u"4_etc_nav.tga"};

// Cell (u, v) of size (w, h) as a texture rectangle.
std::array<float, 4> Cell(float u, float v, float w, float h)
{
    // A height of 0 is allowed and makes top and bottom equal, which the middle of the scroll
    // thumb relies on.
    return {u, v, u + w, v + h};
}

// The arrows' look: pressed, hovered or plain.
float ArrowColumn(const NpcGuideView& view, std::int32_t code)
{
    // The press is tested first, so an arrow that is both hovered and pressed shows the pressed
    // column.
    if (view.pressedCode == code)
        return 0.25f;
    return view.hoveredCode == code ? 0.125f : 0.0f;
}

} // namespace

std::vector<NpcGuideQuad> NpcGuideQuads(const NpcGuideView& view)
{
    std::vector<NpcGuideQuad> quads;
    for (std::uint64_t i = 0; i < kHelpCategoryCount; ++i)
    {
        // Look 2 is pressed, 1 is chosen or hovered and 0 is plain; the press wins when several
        // apply.
        std::int32_t look = 0;
        if (view.pressedCode == 23 && view.pressedIndex == i)
            look = 2;
        else if ((view.categoryChosen && view.category == i) || (view.hoveredCode == 23 && view.hoveredIndex == i))
            look = 1;
        // The source is in pixels of a 512 by 256 sheet, so one 128 by 32 tab covers 0.25 by 0.125
        // of it.
        const auto [sourceX, sourceY] = HelpCategoryIconSource(i, look);
        const float u = static_cast<float>(sourceX) / 512.0f;
        const float v = static_cast<float>(sourceY) / 256.0f;
        static constexpr float places[kHelpCategoryCount][2] = {{81, 63}, {184, 63}, {288, 63},
                                                                {81, 91}, {184, 91}, {288, 91}};
        quads.push_back({kTabArtwork, places[i][0], places[i][1], 128, 32, Cell(u, v, 0.25f, 0.125f)});
    }

    const std::u16string_view strip = kTopicStrips[HelpCategoryColumn(view.category)];
    // Despite the function's name the value serves as the strip's height: row 3 of a 256 high
    // strip starts at 96 / 256.
    const auto stripHeight = static_cast<float>(HelpCategoryWidth(view.category));
    const std::vector<HelpTopicButton>& buttons = HelpTopicButtons(view.category);
    for (std::size_t i = 0; i < buttons.size(); ++i)
    {
        // The row is looked up rather than taken from i, because categories sharing a strip start
        // at different rows; the one button of category 5 uses row 2.
        const auto row = static_cast<float>(HelpTopicIndex(view.category, i));
        quads.push_back({strip, static_cast<float>(buttons[i].left), 134, 64, 32,
                         Cell(0, row * 32.0f / stripHeight, 1, 32.0f / stripHeight)});
    }

    // In a piece, sourceX is the first picture row and width the number of rows, so both run
    // vertically here.
    for (const HelpImagePiece& piece : HelpPageImages(view.category, view.topic, view.scroll))
    {
        const auto imageHeight = static_cast<float>(HelpImageWidth(piece.image));
        quads.push_back({kPageArtwork[piece.image], 19, 156.0f + static_cast<float>(piece.targetY), 512,
                         static_cast<float>(piece.width),
                         Cell(0, static_cast<float>(piece.sourceX) / imageHeight, 1,
                              static_cast<float>(piece.width) / imageHeight)});
    }

    // The range gives the thumb's length, and both are needed for its offset, so the order of
    // these calls matters.
    const std::int32_t range = HelpScrollRange(view.category, view.topic);
    const std::int32_t thumb = HelpThumbLength(range);
    const auto top = static_cast<float>(131 + HelpThumbOffset(range, view.scroll, thumb));
    const auto length = static_cast<float>(thumb);
    quads.push_back({kScrollArtwork, 427, 131, 13, 19, Cell(ArrowColumn(view, 25), 0, 0.125f, 0.5f)});
    quads.push_back({kScrollArtwork, 427, 344, 13, 19, Cell(ArrowColumn(view, 26), 0.5f, 0.125f, 0.5f)});
    // The thumb is a top cap, a stretched middle and a bottom cap. With top 150 and length 194 the
    // middle runs from 154 for 186 pixels and the bottom cap starts at 340.
    quads.push_back({kScrollArtwork, 427, top, 16, 32, Cell(0.375f, 0, 0.125f, 0.5f)});
    quads.push_back({kScrollArtwork, 427, top + 4, 16, length - 8, Cell(0.375f, 0.5f, 0.125f, 0)});
    quads.push_back({kScrollArtwork, 427, top + length - 4, 16, 32, Cell(0.5f, 0, 0.125f, 0.5f)});
    return quads;
}

bool NpcGuideArtworkLoaded(const OriginalInterfaceTextures& textures)
{
    return textures.loaded && textures.picture(std::u16string(kTabArtwork)).has_value();
}

bool DrawNpcGuidePages(ModernToolkit& toolkit, const OriginalInterfaceTextures& textures,
                       platform::gpu::CommandList& list, const NpcGuideView& view, std::int32_t windowX,
                       std::int32_t windowY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.shown || toolkit.pipeline() == nullptr || !NpcGuideArtworkLoaded(textures))
        return false;
    // The pointer is given as -1, -1 because the hover looks are already baked into the quads.
    ModernCanvas canvas(toolkit, list, windowX, windowY, -1, -1, uiWidth, uiHeight, kSettingsWindowId);
    for (const NpcGuideQuad& quad : NpcGuideQuads(view))
        if (const std::optional<std::uint32_t> slot = textures.picture(std::u16string(quad.texture)))
            canvas.drawTexture(*slot, quad.x, quad.y, quad.width, quad.height, quad.uv, {1, 1, 1, 1});
    return true;
}

} // namespace native
