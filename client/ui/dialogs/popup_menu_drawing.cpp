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
// Headings and refusal reasons: the 9-pixel capitals (font 9 is the 30-pixel display face).
constexpr std::uint8_t kSmallCapitalsFont = 4;

} // namespace

bool DrawPopupMenu(ModernToolkit& toolkit, platform::gpu::CommandList& list, const PopupMenuView& view,
                   std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    if (!view.open || toolkit.pipeline() == nullptr)
        return false;
    float height = kMenuDrawFirstRow + 6;
    for (const PopupMenuEntry& entry : view.entries)
        height += entry.header ? kMenuDrawHeader : kMenuDrawRow;
    ModernCanvas canvas(toolkit, list, view.x, view.y, view.mouseX, view.mouseY, uiWidth, uiHeight, kPopupMenuCanvasId);
    const UiColour back{10 / 255.0f, 8 / 255.0f, 12 / 255.0f, 0.94f};
    const UiColour stroke{230 / 255.0f, 140 / 255.0f, 150 / 255.0f, 0.35f};
    canvas.fillGradientRect(0, 0, kMenuDrawWidth, height, back, back, stroke);
    const UiColour titleColour{1.0f, 0.86f, 0.55f, 1.0f};
    canvas.drawText(10, canvas.elideText(10, view.title, kMenuDrawWidth - 16), 8, 9, titleColour);
    canvas.fillRect(6, kMenuDrawFirstRow - 4, kMenuDrawWidth - 12, 1, stroke);
    const UiColour normal{0.93f, 0.93f, 0.93f, 1.0f};
    const UiColour disabled{0.55f, 0.55f, 0.55f, 1.0f};
    const UiColour noteColour{0.80f, 0.74f, 0.62f, 1.0f};
    const UiColour reasonColour{0.85f, 0.45f, 0.40f, 1.0f};
    const UiColour headerColour{0.60f, 0.78f, 1.0f, 1.0f};
    const UiColour highlight{230 / 255.0f, 140 / 255.0f, 150 / 255.0f, 0.25f};
    float top = kMenuDrawFirstRow;
    for (std::size_t i = 0; i < view.entries.size(); ++i)
    {
        const PopupMenuEntry& entry = view.entries[i];
        if (entry.header)
        {
            // A group heading: a rule over its label in the small capitals font.
            canvas.fillRect(10, top + 2, kMenuDrawWidth - 20, 1, stroke);
            canvas.drawText(kSmallCapitalsFont, canvas.elideText(kSmallCapitalsFont, entry.label, kMenuDrawWidth - 24),
                            12, top + 5, headerColour);
            top += kMenuDrawHeader;
            continue;
        }
        if (static_cast<std::int32_t>(i) == view.highlightedRow && !entry.noteLine)
            canvas.fillRect(3, top, kMenuDrawWidth - 6, kMenuDrawRow, highlight);
        const UiColour& colour = entry.noteLine ? noteColour : entry.enabled ? normal : disabled;
        float labelRoom = kMenuDrawWidth - 24;
        if (!entry.note.empty())
        {
            const std::int32_t noteWidth = canvas.measureText(kSmallCapitalsFont, entry.note);
            const float noteRoom = std::min<float>(static_cast<float>(noteWidth), kMenuDrawWidth / 2);
            canvas.drawText(kSmallCapitalsFont, canvas.elideText(kSmallCapitalsFont, entry.note, noteRoom),
                            kMenuDrawWidth - 8, top + 5, reasonColour, 'r');
            labelRoom -= noteRoom + 6;
        }
        canvas.drawText(10, canvas.elideText(10, entry.label, labelRoom), entry.noteLine ? 10 : 14, top + 4, colour);
        top += kMenuDrawRow;
    }
    return true;
}

} // namespace native
