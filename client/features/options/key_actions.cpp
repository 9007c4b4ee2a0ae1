#include "client/features/options/key_actions.h"

#include <algorithm>

namespace native
{

MovementRows MovementRowsForKey(const HotkeyTable& table, std::uint8_t keyCode)
{
    MovementRows rows;
    if (keyCode == 0)
        return rows;
    for (const MovementKeyRow& row : kMovementKeyTable)
        if (table[row.position] == keyCode)
            rows.indices[rows.count++] = row.index;
    return rows;
}

std::vector<std::uint8_t> ReleaseUnheldMovementKeys(const HotkeyTable& table,
                                                    std::array<std::uint8_t, 256>& keyStates, bool blocked,
                                                    const std::function<bool(std::uint8_t keyCode)>& held)
{
    std::vector<std::uint8_t> cleared;
    for (const MovementKeyRow& row : kMovementKeyTable)
    {
        if (keyStates[row.index] == 0)
            continue;
        const std::uint8_t code = table[row.position];
        if (blocked || code == 0 || !held || !held(code))
        {
            keyStates[row.index] = 0;
            cleared.push_back(row.index);
        }
    }
    return cleared;
}

InputOptions LoadInputOptions(const SectionReader& reader)
{
    InputOptions options;
    options.table = LoadHotkeys([&](std::u16string_view key) { return reader(u"OPTION", key); });
    const std::optional<std::u16string> lock = reader(u"VIDEO", u"SKILLWNDLOCK");
    options.skillWindowLock = lock && !lock->empty() && *lock != u"FALSE";
    return options;
}

WindowOrder::WindowOrder()
{
    for (std::size_t i = 0; i < kOrderedWindowCount; ++i)
        ids_[i] = static_cast<std::uint8_t>(i);
}

void WindowOrder::toFront(std::uint8_t id)
{
    // The ids before it move back one place; the others keep theirs.
    std::size_t at = 0;
    while (at < ids_.size() && ids_[at] != id)
        ++at;
    if (at == ids_.size())
        return;
    for (; at > 0; --at)
        ids_[at] = ids_[at - 1];
    ids_[0] = id;
}

void WindowOrder::sync(const std::array<bool, kOrderedWindowCount>& open)
{
    for (std::size_t id = 0; id < kOrderedWindowCount; ++id)
        if (open[id] && !wasOpen_[id])
            toFront(static_cast<std::uint8_t>(id));
    wasOpen_ = open;
}

bool WindowOrder::bringToFront(std::uint8_t id, bool clicked, const std::array<bool, kOrderedWindowCount>& open)
{
    sync(open);
    if (clicked && id < kOrderedWindowCount)
        toFront(id);
    return clicked;
}

std::optional<std::uint8_t> WindowOrder::frontOpen(const std::array<bool, kOrderedWindowCount>& open) const
{
    for (const std::uint8_t id : ids_)
        if (open[id])
            return id;
    return std::nullopt;
}

EscapeDecision EscapeKeyAction(bool playerMenuOpen, bool npcDialogOpen, const WindowOrder& order,
                               const std::array<bool, kOrderedWindowCount>& open, bool targetSelected)
{
    if (playerMenuOpen)
        return {EscapeChoice::ClosePlayerMenu, 0};
    if (npcDialogOpen)
        return {EscapeChoice::CloseNpcDialog, 0};
    if (const std::optional<std::uint8_t> front = order.frontOpen(open))
        return {EscapeChoice::CloseWindow, *front};
    if (targetSelected)
        return {EscapeChoice::ClearTarget, 0};
    return {EscapeChoice::OpenOptions, 0};
}

} // namespace native
