/*
 * Hit testing, dragging, scrolling and the description strip for service windows, as free
 * functions that hold no state: the caller owns the pressed part, drag offset and scroll and
 * passes them in. A press stores the grab point, and each pointer move then derives the window's
 * origin from it. ScrollServiceDescription keeps the scroll in the range that
 * ShowServiceDescription turns into rows and a thumb position.
 */
#include "client/features/items/service_window_frame.h"

#include "client/world/world_state.h"

#include <algorithm>
#include <mutex>

namespace native
{

std::optional<std::int32_t> ServiceCellAt(std::span<const std::array<std::int32_t, 2>> cells, std::int32_t x,
                                          std::int32_t y, bool drop)
{
    for (std::size_t i = 0; i < cells.size(); ++i)
    {
        const auto [cx, cy] = cells[i];
        // The drop box runs from cx - 8 to cx + 44: a cell at 100 takes drops from 92 to 144.
        // Where boxes of neighbours overlap, the lower index wins.
        const ServiceBox box = drop ? ServiceBox{cx - 8, cy - 8, 53, 53} : ServiceBox{cx, cy, 32, 32};
        if (box.contains(x, y))
            return static_cast<std::int32_t>(i);
    }
    return std::nullopt;
}

std::int32_t ServiceButtonState(const ServiceBox& box, std::int32_t x, std::int32_t y, bool pressed, bool enabled)
{
    if (!enabled)
        return 3;
    const bool over = box.contains(x, y);
    // A held button shows pressed only under the pointer; off it, the look falls back to 0.
    return over && pressed ? 2 : over ? 1 : 0;
}

void StartServiceWindowDrag(std::int32_t& pressedPart, std::array<std::int32_t, 2>& dragOffset, std::int32_t rx,
                            std::int32_t ry)
{
    pressedPart = kServiceDragPart;
    dragOffset = {rx, ry};
}

bool DragServiceWindow(std::array<std::int32_t, 2>& origin, std::int32_t pressedPart,
                       const std::array<std::int32_t, 2>& dragOffset, std::int32_t x, std::int32_t y)
{
    if (pressedPart != kServiceDragPart)
        return false;
    // Grabbed at (40, 12) with the pointer now at (300, 200), the window lands at (260, 188);
    // nothing here clamps it to the screen.
    origin = {x - dragOffset[0], y - dragOffset[1]};
    return true;
}

void ScrollServiceDescription(std::int32_t ry, std::size_t lines, float& scroll)
{
    // Converting to float before subtracting lets a short text go negative and clamp to 0, where
    // unsigned arithmetic would wrap. 14 lines give 4.
    const float most = std::max(0.0f, static_cast<float>(lines) - kServiceDescriptionRows);
    if (ry < kServiceScrollBar.y + 19)
        scroll = std::max(0.0f, scroll - 1);
    else if (ry >= kServiceScrollBar.y + kServiceScrollBar.h - 19)
        scroll = std::min(most, scroll + 1);
}

void ShowServiceDescription(std::vector<DialogTextItem>& texts, NpcScrollBarView& bar,
                            const std::vector<std::u16string>& lines, float scroll, std::int32_t ox, std::int32_t oy)
{
    const std::size_t first = static_cast<std::size_t>(scroll);
    for (std::size_t row = 0; row < kServiceDescriptionRows && first + row < lines.size(); ++row)
        texts.push_back({lines[first + row], ox + 26, oy + 92 + 16 * static_cast<std::int32_t>(row)});
    bar.x = ox + kServiceScrollBar.x;
    bar.y = oy + kServiceScrollBar.y;
    bar.height = kServiceScrollBar.h;
    if (lines.size() > kServiceDescriptionRows)
    {
        const std::int32_t track = kServiceScrollBar.h - 38;
        // With 20 lines the track is 129 and the thumb 64; at scroll 5 its offset is 32. The
        // enclosing test also keeps the divisor below from being zero.
        bar.thumbLength = std::max(8, track * kServiceDescriptionRows / static_cast<std::int32_t>(lines.size()));
        bar.thumbOffset = static_cast<std::int32_t>((track - bar.thumbLength) * scroll /
                                                    static_cast<float>(lines.size() - kServiceDescriptionRows));
    }
}

std::optional<AuthoritativeInventory> ServiceInventorySnapshot(WorldState* world)
{
    if (world == nullptr)
        return std::nullopt;
    std::lock_guard<std::mutex> lock(world->mutex);
    // The copy is made before the lock is released, so callers read it without locking and see no
    // later changes.
    return world->inventory;
}

std::u16string ServiceItemName(const ItemDefinition& definition)
{
    return definition.displayName.empty() ? std::u16string(definition.nameText.begin(), definition.nameText.end())
                                          : definition.displayName;
}

} // namespace native
