/*
 * Paints the system menu or one options page from a view whose items already carry their
 * rectangles, texts and states; it changes no setting and handles no click. The frame and title
 * come first, then the items in list order, each kind going to a canvas call or to a local helper
 * for sliders, dropdowns and key boxes. Hover fades are looked up by item id, so ids must differ
 * within a window. Disabled texts and helper-drawn controls are dimmed through the toolkit's
 * shared opacity, which a scope guard sets back before the next item.
 */
#include "client/ui/modern/settings_window.h"

#include "client/ui/modern/modern_canvas.h"
#include "client/ui/modern/modern_toolkit.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

// The window's canvas ids: the system menu and a page (their animations kept apart).
constexpr std::uint32_t kSettingsMenuCanvasId = 23;
constexpr std::uint32_t kSettingsPageCanvasId = 24;

// Everything drawn inside is at 35 % of the interface's opacity while it lives (disabled controls).
class DimmedWhile
{
  public:
    // The opacity is read before it is lowered, so the destructor can put back the exact value. At
    // an interface opacity of 0.8 a disabled control is drawn at 0.28.
    DimmedWhile(ModernToolkit& toolkit, bool dimmed) : toolkit_(toolkit), opacity_(toolkit.interfaceOpacity())
    {
        if (dimmed)
            toolkit_.setInterfaceOpacity(opacity_ * 0.35f);
    }
    // This also restores the opacity when DrawOptionsSlider throws after dimming and the exception
    // is caught further up; otherwise the rest of the interface would stay faint.
    ~DimmedWhile() { toolkit_.setInterfaceOpacity(opacity_); }
    // A copy would write the saved opacity back a second time, perhaps in the middle of another
    // control.
    DimmedWhile(const DimmedWhile&) = delete;
    DimmedWhile& operator=(const DimmedWhile&) = delete;

  private:
    ModernToolkit& toolkit_;
    float opacity_;
};

void DrawOptionsSlider(ModernCanvas& canvas, const OptionsDrawItem& item)
{
    using namespace palette;
    DimmedWhile dimmed(canvas.toolkit(), !item.enabled);
    const float x = static_cast<float>(item.x);
    const float y = static_cast<float>(item.y);
    const float w = static_cast<float>(item.width);
    if (!item.value.empty())
        canvas.drawText(4, item.value, x + w - 4.0f, y - 9.0f, Gold, 'r');
    // A maximum of zero would divide by zero below, and a width of 46 or less leaves no track
    // between the two margins of 23. NaN has to be stopped here because clamp would let it
    // through.
    if (item.maximum <= 0 || item.width <= 46 || !std::isfinite(item.position))
        throw std::runtime_error("Invalid original option slider geometry");
    const float steps = static_cast<float>(item.maximum);
    const float value = std::clamp(item.position, 0.0f, steps);
    const float travel = w - 46.0f;
    // The knob's centre, on a whole offset along the track. With width 246, maximum 10 and
    // position 4 the travel is 200 and the knob stands at x + 23 + 80 = x + 103.
    const float knob = std::floor(value / steps * travel) + x + 23.0f;
    canvas.fillRect(x + 23.0f, y + 12.0f, travel, 4.0f, Abyss);
    if (knob > x + 23.0f)
        canvas.fillHorizontalGradient(x + 23.0f, y + 12.0f, knob - x - 23.0f, 4.0f, Garnet, Ember);
    // Both ends get a tick, so a maximum of 10 draws 11. The position may lie between two steps,
    // and then the knob stands between their ticks.
    for (std::int32_t step = 0; step <= item.maximum; ++step)
    {
        const float tick = std::round(x + 23.0f + static_cast<float>(step) * travel / steps);
        canvas.fillRect(tick, y + 20.0f, 1.0f, 4.0f, RoseLine);
    }
    // A disabled control reports no hover even under the mouse, so a highlight fades out when the
    // control is switched off.
    const float lit = canvas.hoverAmount(item.id, item.enabled && item.hovered);
    canvas.fillGradientRect(knob - 6.0f, y + 5.0f, 12.0f, 18.0f, MixColour(InkRaised, Garnet, lit), Ink,
                            MixColour(WithAlphaOf(Rose, 0.6f), Ember, lit), {3, 0, 3, 0});
    canvas.fillHorizontalGradient(knob - 0.5f, y + 9.0f, 1.0f, 10.0f, Bone, Ivory);
}

void DrawOptionsDropdown(ModernCanvas& canvas, const OptionsDrawItem& item)
{
    using namespace palette;
    DimmedWhile dimmed(canvas.toolkit(), !item.enabled);
    const float x = static_cast<float>(item.x);
    const float y = static_cast<float>(item.y);
    const float w = static_cast<float>(item.width);
    const float h = static_cast<float>(item.height);
    const float lit = canvas.hoverAmount(item.id, item.enabled && item.hovered);
    // For a dropdown, selected means open, and a disabled one is shown closed whatever the flag
    // says. Being open changes the border and the chevron here; the list itself is not drawn by
    // this helper.
    const bool open = item.selected && item.enabled;
    canvas.fillGradientRect(x, y, w, h, Abyss, Abyss,
                            open ? WithAlphaOf(Ember, 0.85f) : WithAlphaOf(Rose, 0.28f + 0.22f * lit));
    canvas.fillRect(x, y, 2.0f, h, Crimson);
    canvas.drawText(5, item.value, x + 12.0f, y + 6.0f, Ivory);
    // The chevron in the arrow box at the right end: down while closed, up while open.
    const float cx = x + w - 24.0f + 10.0f;
    const float cy = y + 2.0f + 10.0f;
    const UiColour chevron = MixColour(Ash, Ember, lit);
    for (std::int32_t i = 0; i < 4; ++i)
    {
        // Two arms of four dots run inward and meet at cx - 1 and cx. Closed, d goes -2, -1, 0, 1,
        // so they meet at the lowest point; open, it goes 2, 1, 0, -1 and they meet at the top.
        const float d = static_cast<float>(open ? 2 - i : i - 2);
        canvas.fillRect(cx - 4.0f + static_cast<float>(i), cy + d, 1.3f, 1.3f, chevron);
        canvas.fillRect(cx + 3.0f - static_cast<float>(i), cy + d, 1.3f, 1.3f, chevron);
    }
}

void DrawOptionsKeyBox(ModernCanvas& canvas, const OptionsDrawItem& item)
{
    using namespace palette;
    DimmedWhile dimmed(canvas.toolkit(), !item.enabled);
    const float x = static_cast<float>(item.x);
    const float y = static_cast<float>(item.y);
    const float lit = canvas.hoverAmount(item.id, item.enabled && item.hovered);
    // For a key box, selected means it is waiting for a key; the waiting colours then replace the
    // hover fade of the border.
    const bool waiting = item.selected;
    // The box is always 80 by 24, whatever size the item carries, and the text is centred on half
    // of that width.
    canvas.fillGradientRect(x, y, 80.0f, 24.0f, waiting ? ArgbColour(0xFF3A0A14) : Abyss, Abyss,
                            waiting ? Ember : WithAlphaOf(Rose, 0.28f + 0.27f * lit), {3, 0, 3, 0});
    if (!item.value.empty())
        canvas.drawText(3, item.value, x + 40.0f, y + 7.0f, waiting ? Ember : Ivory, 'c');
}

} // namespace

bool DrawSettingsWindow(ModernToolkit& toolkit, platform::gpu::CommandList& list, const OptionsWindowView& view,
                        std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight)
{
    using namespace palette;
    // Without a pipeline nothing can be drawn, so this returns before a canvas is made; the result
    // tells the caller whether the window was drawn.
    if (!view.shown || toolkit.pipeline() == nullptr)
        return false;
    ModernCanvas canvas(toolkit, list, view.x, view.y, mouseX, mouseY, uiWidth, uiHeight,
                        view.menu ? kSettingsMenuCanvasId : kSettingsPageCanvasId);
    const float width = static_cast<float>(view.width);
    canvas.drawWindowFrame(width, static_cast<float>(view.height), (view.menu ? 0.8f : 0.7f) * width);
    canvas.fillRect(1, 43, width - 2.0f, 1, RoseFaint);
    // The title, and from " // " on its subtitle in the smaller face after it.
    const std::size_t split = view.title.find(u" // ");
    // Without the separator split is npos, and substr then gives the whole title.
    const std::u16string_view title = std::u16string_view(view.title).substr(0, split);
    const std::int32_t titleWidth = canvas.drawText(2, title, 22, 17, Ivory);
    // Adding 1 skips only the leading space, so "Options // Sound" gives "Options" and "// Sound".
    // The subtitle starts 10 units after the title, which begins at 22.
    if (split != std::u16string::npos)
        canvas.drawText(4, std::u16string_view(view.title).substr(split + 1), static_cast<float>(titleWidth + 32), 18,
                        Ash);
    if (view.keyCap)
        canvas.drawLabelButton(width - 40.0f, 12, u"O");
    // List order is paint order: a ListPanel must come before its rows, as its nearly opaque fill
    // would hide them, and after the controls it is meant to cover.
    for (const OptionsDrawItem& item : view.items)
    {
        const UiRect rect{item.x, item.y, item.width, item.height};
        const float x = static_cast<float>(item.x);
        const float y = static_cast<float>(item.y);
        switch (item.kind)
        {
        // The braces are needed: they end the dimming with this item, and C++ does not allow a
        // jump to a later case past the guard's initialization.
        case OptionsDrawItem::Kind::Text:
        {
            DimmedWhile dimmed(toolkit, !item.enabled);
            canvas.drawText(item.font, item.label, x, y, item.muted ? Ash : Bone, item.alignment);
            break;
        }
        case OptionsDrawItem::Kind::Section:
            // The marker and the heading stand at fixed positions from the window's left edge; the
            // item's x is not used.
            canvas.fillRect(24, y + 1.0f, 2, 10, Ember);
            canvas.drawText(3, item.label, 32, y, Bone);
            break;
        case OptionsDrawItem::Kind::Button:
            // A primary button takes style 1 and its own style is ignored.
            canvas.drawButton(rect, item.label, item.primary ? 1 : item.style, item.enabled, item.selected, -1,
                              item.pressed, item.id);
            break;
        case OptionsDrawItem::Kind::Tab:
            canvas.drawButton(rect, item.label, 5, item.enabled, item.selected, -1, item.pressed, item.id);
            break;
        case OptionsDrawItem::Kind::Slider:
            DrawOptionsSlider(canvas, item);
            break;
        case OptionsDrawItem::Kind::Checkbox:
            // A checkbox passes its on state where the other buttons pass selected.
            canvas.drawButton(rect, item.label, 6, item.enabled, item.on, -1, item.pressed, item.id);
            break;
        case OptionsDrawItem::Kind::Field:
            // A field passes selected a second time in the place of pressed, so it looks the same
            // while the mouse button is down.
            canvas.drawButton(rect, item.label, 9, item.enabled, item.selected, -1, item.selected, item.id, item.value);
            break;
        case OptionsDrawItem::Kind::Dropdown:
            DrawOptionsDropdown(canvas, item);
            break;
        case OptionsDrawItem::Kind::KeyBox:
            DrawOptionsKeyBox(canvas, item);
            break;
        case OptionsDrawItem::Kind::ListPanel:
            canvas.fillGradientRect(x, y, static_cast<float>(item.width), static_cast<float>(item.height),
                                    WithAlphaOf(Ink, 0.98f), WithAlphaOf(InkDeep, 0.98f), RoseLine, {4, 0, 4, 0});
            break;
        case OptionsDrawItem::Kind::ListRow:
            // Selection wins over hover: a row that is both gets the stronger 0.3 tint. The band
            // is 22 high whatever the item's height, and fades out toward the right.
            if (item.selected || item.hovered)
                canvas.fillHorizontalGradient(x + 1.0f, y, static_cast<float>(item.width - 2), 22,
                                              WithAlphaOf(Crimson, item.selected ? 0.3f : 0.2f),
                                              WithAlphaOf(Crimson, 0.0f));
            canvas.drawText(5, item.label, x + 12.0f, y + 5.0f, item.selected ? Ember : Ivory);
            break;
        case OptionsDrawItem::Kind::Close:
            // The close button is passed as enabled whatever the item says.
            canvas.drawButton(rect, u"", 7, true, false, -1, item.pressed, item.id);
            break;
        case OptionsDrawItem::Kind::Line:
            // A height of zero or less still gives a line one unit thick.
            canvas.fillRect(x, y, static_cast<float>(item.width), static_cast<float>(std::max(item.height, 1)),
                            RoseFaint);
            break;
        }
    }
    return true;
}

} // namespace native
