/*
 * Draws the window of basic actions in two passes over one command list. A ModernCanvas first
 * paints the frame, slots and labels in window-relative coordinates, and its scope ends before the
 * second pass records the icons through the scene renderer in screen coordinates. Both passes take
 * slot positions from SlotOffset, so an icon stays beside its label.
 */
#include "client/ui/dialogs/basic_actions_drawing.h"

#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <array>

namespace native
{
namespace
{

// Indexed by action number, so the order here must match the indices that DrawBasicActionIcon
// receives.
constexpr std::array<std::u16string_view, 16> kLabels{
    u"Sit down/\nStand up", u"Walk/Run", u"Auto Run", u"Pick up", u"Attack",  u"Victory", u"Beg",
    u"Love",               u"Laugh",    u"Clap",     u"Greet",   u"Start",   u"Defeat",  u"Provoke",
    u"Insult",             u"Setup\nMarket"};

constexpr UiColour kLabelColour{217 / 255.0f, 206 / 255.0f, 204 / 255.0f, 1};

// Needs a non-null renderer, since it is dereferenced at once; without a descriptor heap it binds
// nothing.
void BindDefaultSceneDescriptors(SceneRenderer* renderer, platform::gpu::CommandList& list)
{
    SceneDeviceResources& gpu = renderer->gpu();
    if (gpu.heap)
        BindSceneDescriptors(gpu.quad.descriptors, list, *gpu.heap);
}

// Even indices go to the left column and odd ones to the right, with rows 44 apart: index 5 gives
// x 159 and y 58 + 2 * 44 = 146.
std::array<std::int32_t, 2> SlotOffset(std::int32_t i) { return {i % 2 == 0 ? 46 : 159, 58 + (i / 2) * 44}; }

} // namespace

std::u16string_view BasicActionLabel(std::int32_t index)
{
    // An index outside the table gives an empty view instead of reading past the array.
    return index >= 0 && index < 16 ? kLabels[static_cast<std::size_t>(index)] : std::u16string_view();
}

bool DrawBasicActionsWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                            const BasicActionsView& view, std::int32_t mouseX, std::int32_t mouseY,
                            std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    {
        ModernCanvas canvas(toolkit, list, view.x, view.y, mouseX, mouseY, uiWidth, uiHeight, kBasicActionsCanvasId);
        canvas.drawWindowFrame(275, 466, 180);
        canvas.drawButton({4, 4, 20, 20}, u"", 7, true, false, -1, view.closeState == 2, 0x8A00);
        const std::int32_t titleWidth = canvas.drawText(2, u"Basic Action", 34, 12, dialog_palette::White);
        canvas.drawLabelButton(static_cast<float>(titleWidth + 42), 7, u"B");
        canvas.fillRect(1, 34, 273, 1, dialog_palette::Rule);
        for (std::int32_t i = 0; i < 16; ++i)
        {
            const auto [sx, sy] = SlotOffset(i);
            DrawDialogItemSlot(canvas, static_cast<float>(sx), static_cast<float>(sy), true,
                               static_cast<std::uint32_t>(0x8A10 + i));
            const std::vector<std::u16string> lines = SplitTextLines(BasicActionLabel(i));
            const std::int32_t n = static_cast<std::int32_t>(lines.size());
            // Lines are 14 apart and the block is centred on the slot's middle at sy + 16: one
            // line starts at sy + 9, two lines at sy + 2 and sy + 16.
            for (std::int32_t k = 0; k < n; ++k)
                canvas.drawText(10, lines[static_cast<std::size_t>(k)], static_cast<float>(sx + 40),
                                static_cast<float>(sy + 16 - 7 * n + 14 * k), kLabelColour);
        }
    }
    // Without a renderer the window still counts as drawn, only without icons.
    if (renderer == nullptr)
        return true;
    BindDefaultSceneDescriptors(renderer, list);
    for (std::int32_t i = 0; i < 16; ++i)
    {
        const auto [sx, sy] = SlotOffset(i);
        DrawBasicActionIcon(*renderer, list, i, view.x + sx, view.y + sy, {1, 1, 1, 1}, i == view.highlighted, uiWidth,
                            uiHeight);
    }
    // Drawn after the slot icons so that it lies over them, at about half opacity; a negative
    // index means that nothing is dragged.
    if (view.dragged >= 0)
        DrawBasicActionIcon(*renderer, list, view.dragged, view.dragX, view.dragY, {1, 1, 1, 127.0f / 255.0f}, false,
                            uiWidth, uiHeight);
    BindDefaultSceneDescriptors(renderer, list);
    return true;
}

} // namespace native
