/*
 * Turns bound key codes into the fixed key-state indices of kMovementKeyTable, clears those states
 * once their keys are up, reads the input options through a caller's reader and ranks what Escape
 * closes. Nothing is kept between calls: the caller owns the binding table and the key states, and
 * the release edits the states in place. Both movement functions go from a row's position through
 * the table to its index.
 */
#include "client/features/options/key_actions.h"

#include <algorithm>

namespace native
{

MovementRows MovementRowsForKey(const HotkeyTable& table, std::uint8_t keyCode)
{
    MovementRows rows;
    // Unbound positions hold 0, so without this return code 0 would match each of them.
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
        // held is asked last, so it sees just bound codes; an empty function counts as not held.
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

EscapeDecision EscapeKeyAction(bool playerMenuOpen, bool npcDialogOpen,
                               std::optional<std::uint16_t> topWindow, bool targetSelected)
{
    if (playerMenuOpen)
        return {EscapeChoice::ClosePlayerMenu, 0};
    if (npcDialogOpen)
        return {EscapeChoice::CloseNpcDialog, 0};
    if (topWindow)
        return {EscapeChoice::CloseWindow, *topWindow};
    if (targetSelected)
        return {EscapeChoice::ClearTarget, 0};
    return {EscapeChoice::OpenOptions, 0};
}

} // namespace native
