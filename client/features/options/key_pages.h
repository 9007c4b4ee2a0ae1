#pragma once
// The two key binding pages of the options window: page 5 the twenty action keys, page 4
// the ten extra quick-slot keys and the ten target keys. A row waits for a key once pressed;
// the key is checked against the working copy, stored, and saved to the OPTION section by OK.

#include "client/settings/hotkeys.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace native
{

inline constexpr std::int32_t kExtraHotkeysPage = 4;
inline constexpr std::int32_t kBasicHotkeysPage = 5;

std::u16string_view KeyRowLabel(std::int32_t page, std::size_t row);
// The table position a row of the page edits.
std::size_t KeyRowPosition(std::int32_t page, std::size_t row);

struct HotkeyCaptureOutcome
{
    bool captureEnds = false;
    // The message number to show when the key was refused (367 or 368).
    std::optional<std::uint16_t> rejection;
};

// One key pressed while a row waits: a code without a name changes nothing; Escape ends the
// wait (except on the "Close window" row, which takes it like any key); a refused key names
// its message and the row keeps waiting; an accepted one is stored in the working copy.
HotkeyCaptureOutcome CaptureHotkeyForRow(HotkeyTable& edited, std::int32_t page, std::size_t row,
                                         std::uint8_t keyCode);

// OK on a page: writes its positions in one settings write, then copies them into the table
// in use (only after the write succeeded).
void SaveBasicHotkeys(const std::filesystem::path& configPath, const HotkeyTable& edited, HotkeyTable& inUse);
void SaveExtraHotkeys(const std::filesystem::path& configPath, const HotkeyTable& edited, HotkeyTable& inUse);

// Default: page 5 the twenty basic positions, page 4 all forty.
void ResetKeyBindingsForPage(HotkeyTable& edited, std::int32_t page);

} // namespace native
