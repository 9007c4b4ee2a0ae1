#include "client/ui/dialogs/popup_menu_drawing.h"

#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

namespace native
{
namespace
{

constexpr float kMenuDrawWidth = 236;
constexpr float kMenuDrawFirstRow = 32;
constexpr float kMenuDrawRow = 22;
constexpr float kMenuDrawHeader = 18;
// Title, rows, headings and refusal reasons all in the 9-pixel capitals.
constexpr std::uint8_t kMenuFont = 4;

} // namespace

bool DrawPopupMenu(ModernToolkit& toolkit, platform::gpu::CommandList& list, const PopupMenuView& view,
                   std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    using namespace palette;
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    float height = kMenuDrawFirstRow + 6;
    for (const PopupMenuEntry& entry : view.entries)
        height += entry.header ? kMenuDrawHeader : kMenuDrawRow;
    ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, uiWidth, uiHeight, kPopupMenuCanvasId);
    canvas.fillGradientRect(0, 0, kMenuDrawWidth, height, WithAlphaOf(Ink, 0.98f),
                            WithAlphaOf(InkDeep, 0.98f), RoseLine, {4, 0, 4, 0});
    canvas.fillHorizontalGradient(4, 0, 90, 2, Ember, WithAlphaOf(Crimson, 0.0f));
    canvas.drawText(kMenuFont, canvas.elideText(kMenuFont, view.title, 212), 12, 10, Gold);
    float top = kMenuDrawFirstRow;
    for (std::size_t i = 0; i < view.entries.size(); ++i)
    {
        const PopupMenuEntry& entry = view.entries[i];
        if (entry.header)
        {
            // A group heading: a rule over its label.
            canvas.fillRect(10, top + 2, 216, 1, RoseLine);
            canvas.drawText(kMenuFont, entry.label, 12, top + 5, Smoke);
            top += kMenuDrawHeader;
            continue;
        }
        // An information row is never chosen: it takes no band and keeps its bright text.
        const bool highlighted = static_cast<std::int32_t>(i) == view.highlightedRow && !entry.noteLine;
        if (highlighted)
            canvas.fillRect(3, top, 230, kMenuDrawRow, WithAlphaOf(entry.enabled ? Crimson : Rose, 0.34f));
        canvas.drawText(kMenuFont, canvas.elideText(kMenuFont, entry.label, 210), 14, top + 5,
                        entry.enabled || entry.noteLine ? Ivory : Smoke);
        // Why a row cannot be chosen shows only while the pointer or the keys rest on it.
        if (highlighted && !entry.enabled && !entry.note.empty())
            canvas.drawText(kMenuFont, canvas.elideText(kMenuFont, entry.note, 118), 224, top + 5, Gold, 'r');
        top += kMenuDrawRow;
    }
    return true;
}

} // namespace native
