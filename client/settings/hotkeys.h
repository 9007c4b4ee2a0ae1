#pragma once
// The 40 rebindable keys of the original interface: 20 action keys, 10 keys of the extra
// quick-slot bar and 10 target keys, with their defaults, the OPTION-section loader, key
// names, the assignment checks and the lookups of the key dispatcher. A key code is the
// scan code plus 0x80 for an extended key; 0 means unbound.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

inline constexpr std::size_t kHotkeySlotCount = 40;
inline constexpr std::size_t kFirstAddKeySlot = 20;
inline constexpr std::size_t kFirstTargetKeySlot = 30;

using HotkeyTable = std::array<std::uint8_t, kHotkeySlotCount>;

// Nothing when the key may be assigned, else the message number to show: 367 (bound to a
// conflicting slot) or 368 (reserved).
using HotkeyAssignmentCheck = std::optional<std::uint16_t>;
inline constexpr std::uint16_t kHotkeyConflictMessage = 367;
inline constexpr std::uint16_t kHotkeyReservedMessage = 368;

// Returns the text stored for a key of the OPTION section, or nothing.
using HotkeyReader = std::function<std::optional<std::u16string>(std::u16string_view key)>;

void InitDefaultKeyBindings(HotkeyTable& table);
HotkeyTable LoadHotkeys(const HotkeyReader& reader);
// The pick-up key (walk to the nearest drop and pick it up): PICKUP_KEY of the same section,
// read as the other keys are; Z (0x2C) when missing or empty.
inline constexpr std::uint8_t kDefaultPickupKey = 0x2C;
std::uint8_t LoadPickupKey(const HotkeyReader& reader);
// The warning window's key: WARNING_KEY of the same section; Y (0x15) when missing or empty.
inline constexpr std::uint8_t kDefaultWarningWindowKey = 0x15;
std::uint8_t LoadWarningWindowKey(const HotkeyReader& reader);
std::u16string HotkeyKeyName(std::uint8_t keyCode);

bool MatchesKeyChar(const HotkeyTable& table, std::size_t slot, std::uint8_t keyCode);
bool KeyPredicateHolds(const HotkeyTable& table, std::size_t slot, bool suppressed,
                       const std::function<bool(std::uint8_t)>& predicate);
std::int32_t WindowToggleForKey(const HotkeyTable& table, std::uint8_t keyCode);
bool IsMovementKey(const HotkeyTable& table, std::uint8_t keyCode);
std::optional<std::uint32_t> TargetKeyIndex(const HotkeyTable& table, std::uint8_t keyCode);
std::optional<std::uint32_t> FunctionKeyIndex(std::uint8_t keyCode);
std::optional<std::uint32_t> FunctionKeySlot(std::uint8_t keyCode, std::int32_t page);
bool IsFunctionKey(std::uint8_t keyCode);
std::optional<std::uint32_t> PartyKeySlotValue(std::size_t slot, const std::vector<std::uint32_t>& values,
                                               std::uint32_t defaultValue);

HotkeyAssignmentCheck CheckHotkeyAssignment(const HotkeyTable& table, std::size_t slot, std::uint8_t keyCode);
// slot 0..9: ADD_KEY0-9; 10..19: TARGET_KEY0-9.
HotkeyAssignmentCheck CheckExtraHotkeyAssignment(const HotkeyTable& table, std::size_t slot,
                                                 std::uint8_t keyCode);
HotkeyAssignmentCheck IsReservedHotkey(std::uint8_t keyCode);

// True when now - last is 300 ms or less; otherwise stores now as the last time.
bool IsRepeatWithin300Ms(std::uint32_t& lastTime, std::uint32_t now);

} // namespace native
