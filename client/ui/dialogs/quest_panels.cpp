#include "client/ui/dialogs/quest_panels.h"

#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/ui_quad.h"

#include <string_view>
#include <utility>

namespace native
{
namespace
{

// Window ids of the panels, clear of the other windows' ids.
constexpr std::uint32_t kQuestPanelWindowBase = 90;
constexpr std::uint8_t kQuestPanelTextFont = 5;

// A line without its colour tags ({c2} .. {c9} open one, {/c} closes it), and whether it held
// one: such lines show in the highlight colour. A line with a brace is written into `plain`; any
// other is answered as it is.
std::pair<std::u16string_view, bool> QuestPanelPlainText(std::u16string_view line, std::u16string& plain)
{
    if (line.find(u'{') == std::u16string_view::npos)
        return {line, false};
    plain.clear();
    bool tagged = false;
    for (std::size_t i = 0; i < line.size(); ++i)
    {
        if (line[i] == u'{')
        {
            const std::size_t end = line.find(u'}', i);
            const std::u16string_view tag = end == std::u16string_view::npos ? std::u16string_view{} : line.substr(i, end - i + 1);
            if (tag == u"{/c}" || (tag.size() >= 4 && tag.size() <= 5 && tag[1] == u'c'))
            {
                tagged = true;
                i = end;
                continue;
            }
        }
        plain.push_back(line[i]);
    }
    return {plain, tagged};
}

} // namespace

std::vector<std::string> DrawQuestPanels(ModernToolkit& toolkit, platform::gpu::CommandList& list,
                                         const QuestWindowsView& view, std::int32_t mouseX, std::int32_t mouseY,
                                         std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    std::vector<std::string> drawn;
    if (toolkit.pipeline() == nullptr)
        return drawn;
    std::uint32_t index = 0;
    std::u16string untagged; // the room of the lines written without their tags
    for (const QuestPanelView& panel : view.panels)
    {
        // The guild registry is the guild list window, drawn in its own modern layout.
        if (panel.name == "guild registry")
            continue;
        ModernCanvas canvas(toolkit, list, panel.x, panel.y, mouseX, mouseY, uiWidth, uiHeight,
                            kQuestPanelWindowBase + index++);
        canvas.drawWindowFrame(static_cast<float>(panel.w), static_cast<float>(panel.h), static_cast<float>(panel.w) * 0.6f);
        if (!panel.title.empty())
            canvas.drawText(2, panel.title, 22, 17, dialog_palette::Gold);
        std::uint32_t widget = 1;
        for (const QuestPanelButton& button : panel.buttons)
        {
            const bool closeButton = button.label == u"X";
            canvas.drawButton({button.x, button.y, button.w, button.h}, closeButton ? std::u16string_view{} : button.label,
                              closeButton ? 7 : 0, button.state != 3, button.state == 2, -1, button.state == 2, widget++);
        }
        for (const QuestPanelCell& cell : panel.cells)
        {
            DrawDialogItemSlot(canvas, static_cast<float>(cell.x), static_cast<float>(cell.y), false, widget++);
            const std::string label = std::to_string(cell.itemType) + "." + std::to_string(cell.itemNumber);
            canvas.drawText(4, std::u16string(label.begin(), label.end()), static_cast<float>(cell.x) + 16,
                            static_cast<float>(cell.y) + 10, dialog_palette::Muted, 'c');
            if (cell.count > 1)
            {
                const std::string count = std::to_string(cell.count);
                canvas.drawText(4, std::u16string(count.begin(), count.end()), static_cast<float>(cell.x) + 30,
                                static_cast<float>(cell.y) + 22, dialog_palette::White, 'r');
            }
        }
        for (const QuestPanelText& text : panel.texts)
        {
            const auto [plain, tagged] = QuestPanelPlainText(text.text, untagged);
            canvas.drawText(kQuestPanelTextFont, plain, static_cast<float>(text.x), static_cast<float>(text.y) - 4,
                            tagged ? dialog_palette::Gold : ModernTextColour(text.argb));
        }
        drawn.push_back(panel.name);
    }
    return drawn;
}

} // namespace native
