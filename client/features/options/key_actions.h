#pragma once
// What the world's keys do beyond the table of bindings: the movement rows that turn a bound
// key into the fixed key states the movement code reads, the release of movement keys that
// are no longer held, the input options read at world entry and Escape's choice between the
// player menu, an NPC dialog, the window on top, the target and the options.

#include "client/settings/hotkeys.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

// One movement row: the hotkey position and the key-state index it drives. The indices are
// the virtual keys of W, S, Q, E, A, D and the space bar (135 is the auto-run state beside W),
// so the movement code reads fixed places whatever keys are bound.
struct MovementKeyRow
{
    std::uint8_t position = 0;
    std::uint8_t index = 0;
};
inline constexpr std::array<MovementKeyRow, 8> kMovementKeyTable{
    {{1, 87}, {8, 135}, {6, 83}, {2, 81}, {7, 69}, {0, 65}, {5, 68}, {9, 32}}};
inline constexpr std::uint8_t kJumpKeyIndex = 32;
inline constexpr std::uint8_t kAutoRunKeyIndex = 135;

// The key-state indices a key code drives (one per matching row, table order); none for an
// unbound (0) code.
struct MovementRows
{
    std::array<std::uint8_t, kMovementKeyTable.size()> indices{};
    std::size_t count = 0;
    bool any() const { return count != 0; }
};
MovementRows MovementRowsForKey(const HotkeyTable& table, std::uint8_t keyCode);

// Clears every movement key state that is set while the keyboard is not the character's
// (blocked), whose position is unbound, or whose bound key the keyboard no longer reports
// held. `held` answers for a key code. Returns the indices cleared.
std::vector<std::uint8_t> ReleaseUnheldMovementKeys(const HotkeyTable& table,
                                                    std::array<std::uint8_t, 256>& keyStates, bool blocked,
                                                    const std::function<bool(std::uint8_t keyCode)>& held);

// The input options of world entry: the key table and SKILLWNDLOCK of VIDEO (true when
// present, non-empty and not exactly "FALSE").
struct InputOptions
{
    HotkeyTable table{};
    bool skillWindowLock = false;
};
using SectionReader =
    std::function<std::optional<std::u16string>(std::u16string_view section, std::u16string_view key)>;
InputOptions LoadInputOptions(const SectionReader& reader);

// Escape's choice, after the windows that take Escape themselves had their turn.
enum class EscapeChoice : std::uint8_t
{
    ClosePlayerMenu,
    CloseNpcDialog,
    CloseWindow,
    ClearTarget,
    OpenOptions,
};
struct EscapeDecision
{
    EscapeChoice choice = EscapeChoice::OpenOptions;
    std::uint16_t window = 0; // for CloseWindow
    // Every choice but the first two clears the selected target as well.
    bool clearsTarget() const
    {
        return choice != EscapeChoice::ClosePlayerMenu && choice != EscapeChoice::CloseNpcDialog;
    }
};
// `topWindow` is the topmost open window that Escape closes (the window manager keeps the order).
EscapeDecision EscapeKeyAction(bool playerMenuOpen, bool npcDialogOpen,
                               std::optional<std::uint16_t> topWindow, bool targetSelected);

} // namespace native
