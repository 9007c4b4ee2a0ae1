#include "client/ui/modern/settings_window.h"

#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>

namespace native
{
namespace
{

void DrawOptionsSlider(ModernCanvas& canvas, const OptionsDrawItem& item)
{
    using namespace palette;
    const float x = static_cast<float>(item.x);
    const float y = static_cast<float>(item.y);
    const float w = static_cast<float>(item.width);
    const float h = static_cast<float>(item.height);
    const float travel = std::max(1.0f, w - 46.0f);
    const float fraction = std::clamp(item.position / static_cast<float>(item.maximum), 0.0f, 1.0f);
    const float knobX = x + 15.0f + static_cast<float>(static_cast<std::int32_t>(fraction * travel));
    canvas.fillRect(x + 15.0f, y + h / 2.0f - 2.0f, travel + 16.0f, 4.0f, InkRaised);
    canvas.fillRect(x + 15.0f, y + h / 2.0f - 2.0f, knobX - x - 15.0f + 8.0f, 4.0f, WithAlphaOf(Rose, 0.7f));
    for (std::int32_t step = 0; step <= item.maximum && item.maximum <= 16; ++step)
    {
        const float tick = x + 15.0f + 8.0f + travel * static_cast<float>(step) / static_cast<float>(item.maximum);
        canvas.fillRect(tick, y + h - 6.0f, 1.0f, 4.0f, RoseLine);
    }
    canvas.fillGradientRect(knobX, y + 3.0f, 16.0f, h - 6.0f, item.hovered ? Gold : Bone, item.hovered ? Bronze : Ash,
                            RoseLine, {3, 3, 3, 3});
    canvas.drawText(4, item.value, x + w, y - 14.0f, Gold, 'r');
}

void DrawOptionsCheckbox(ModernCanvas& canvas, const OptionsDrawItem& item)
{
    using namespace palette;
    const float x = static_cast<float>(item.x);
    const float y = static_cast<float>(item.y);
    const float size = static_cast<float>(std::min(item.height, 16));
    canvas.fillRect(x, y + 1.0f, size, size, item.hovered ? InkRaised : InkDark);
    canvas.fillRect(x, y + 1.0f, size, 1.0f, RoseLine);
    canvas.fillRect(x, y + size, size, 1.0f, RoseLine);
    canvas.fillRect(x, y + 1.0f, 1.0f, size, RoseLine);
    canvas.fillRect(x + size - 1.0f, y + 1.0f, 1.0f, size, RoseLine);
    if (item.on)
        canvas.fillRect(x + 4.0f, y + 5.0f, size - 8.0f, size - 8.0f, Crimson);
    canvas.drawText(4, item.label, x + size + 8.0f, y + 1.0f, item.on ? Ivory : Ash);
}

} // namespace

bool DrawSettingsWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list, const OptionsWindowView& view,
                        std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    using namespace palette;
    if (!view.shown || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, view.x, view.y, mouseX, mouseY, uiWidth, uiHeight, kSettingsWindowId);
    canvas.drawWindowFrame(static_cast<float>(view.width), static_cast<float>(view.height), 320);
    canvas.fillRect(1, 43, static_cast<float>(view.width - 2), 1, RoseFaint);
    canvas.drawText(2, view.title, 22, 17, Ivory);
    for (const OptionsDrawItem& item : view.items)
    {
        const UiRect rect{item.x, item.y, item.width, item.height};
        switch (item.kind)
        {
        case OptionsDrawItem::Kind::Text:
            canvas.drawText(4, item.label, static_cast<float>(item.x), static_cast<float>(item.y), Bone,
                            item.alignment);
            break;
        case OptionsDrawItem::Kind::Button:
            canvas.drawButton(rect, item.label, item.primary ? 1 : 0, item.enabled, item.selected, -1, false, item.id);
            break;
        case OptionsDrawItem::Kind::Tab:
            canvas.drawButton(rect, item.label, 5, item.enabled, item.selected, -1, false, item.id);
            break;
        case OptionsDrawItem::Kind::Slider:
            DrawOptionsSlider(canvas, item);
            break;
        case OptionsDrawItem::Kind::Checkbox:
            DrawOptionsCheckbox(canvas, item);
            break;
        case OptionsDrawItem::Kind::Field:
            canvas.drawButton(rect, item.label, 9, item.enabled, item.selected, -1, item.selected, item.id, item.value);
            break;
        case OptionsDrawItem::Kind::ListRow:
            canvas.fillRect(static_cast<float>(item.x), static_cast<float>(item.y), static_cast<float>(item.width),
                            static_cast<float>(item.height), item.selected ? Garnet : InkDark);
            canvas.drawText(4, item.label, static_cast<float>(item.x) + 6.0f, static_cast<float>(item.y) + 4.0f,
                            item.selected ? Ivory : Bone);
            break;
        case OptionsDrawItem::Kind::Close:
            canvas.drawButton(rect, u"", 7, true, false, -1, false, item.id);
            break;
        case OptionsDrawItem::Kind::Line:
            canvas.fillRect(static_cast<float>(item.x), static_cast<float>(item.y), static_cast<float>(item.width), 1,
                            RoseFaint);
            break;
        }
    }
    return true;
}

} // namespace native
