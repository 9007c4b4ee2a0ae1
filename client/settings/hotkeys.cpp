/*
 * Loads the hotkey table, names keys, answers what a pressed key does and decides whether a key
 * may be assigned to a slot. One table of key codes holds the main slots 0 to 19, the additional
 * slots 20 to 29 and the target slots 30 to 39. Loading starts from the defaults and lays stored
 * values over them; the lookups then scan the table for a code. The assignment checks only return
 * a verdict, so storing the new code is left to the caller.
 */
#include "client/settings/hotkeys.h"

#include "client/settings/config_number.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

// The position is the slot number, so the order must match the names built in LoadHotkeys. Slot 19
// starts out on the Esc code.
constexpr HotkeyTable kDefaultBindings = {
    0x1E, 0x11, 0x10, 0x0F, 0x2E, 0x20, 0x1F, 0x12, 0x11, 0x39, // KEY0-9
    0x14, 0x25, 0x16, 0x18, 0x2F, 0x17, 0x30, 0x22, 0x32, 0x01, // KEY10-19
    0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52, // ADD_KEY0-9
    0x29, 0x24, 0x21, 0x27, 0x26, 0x0E, 0x28, 0x1A, 0x1B, 0x2B, // TARGET_KEY0-9
};

// The main and additional slots accept this code even if other slots hold it too, so several of
// them can share it.
constexpr std::uint8_t kEscape = 0x01;

// Indexed directly by key code, 0x00 to 0x53: entry 0x1E is "A". Adding or dropping an entry in
// the middle would shift every later name.
const std::array<std::u16string_view, 0x54> kLowKeyNames = {
    u"",           u"Esc",     u"1",        u"2",        u"3",       u"4,",       u"5",      u"6",
    u"7",          u"8",       u"9",        u"0",        u"-",       u"=",        u"Back",   u"Tab",
    u"Q",          u"W",       u"E",        u"R",        u"T",       u"Y",        u"U",      u"I",
    u"O",          u"P",       u"LBreaket", u"RBreaket", u"Return",  u"LControl", u"A",      u"S",
    u"D",          u"F",       u"G",        u"H",        u"J",       u"K",        u"L",      u";",
    u"Apostrophe", u"Grave",   u"LShift",   u"\\",       u"Z",       u"X",        u"C",      u"V",
    u"B",          u"N",       u"M",        u",",        u".",       u"/",        u"RShift", u"*",
    u"LAlat",      u"Space",   u"Caps",     u"F1",       u"F2",      u"F3",       u"F4",     u"F5",
    u"F6",         u"F7",      u"F8",       u"F9",       u"F10",     u"NumLock",  u"Scroll", u"NumPad7",
    u"NumPad8",    u"NumPad9", u"-",        u"NumPad4",  u"NumPad5", u"NumPad6",  u"+",      u"NumPad1",
    u"NumPad2",    u"NumPad3", u"NumPad0",  u".",
};

struct HighKeyName
{
    std::uint8_t code;
    std::u16string_view name;
};

// Codes from 0x54 up are sparse, so they are listed as pairs and searched. A code missing here has
// no name, and the assignment checks turn it down for that.
const std::array<HighKeyName, 37> kHighKeyNames = {{
    {0x56, u"Oem102"},    {0x57, u"F11"},      {0x58, u"F12"},  {0x64, u"F13"},     {0x65, u"F14"},
    {0x66, u"F15"},       {0x70, u"Kana"},     {0x73, u"/?"},   {0x79, u"Convert"}, {0x7B, u"NoConvert"},
    {0x7D, u"Yen"},       {0x7E, u"."},        {0x8D, u"="},    {0x91, u"At"},      {0x92, u"Colon"},
    {0x93, u"UnderLine"}, {0x94, u"Kanji"},    {0x95, u"Stop"}, {0x96, u"Ax"},      {0x97, u"UnLabeled"},
    {0x9C, u"Enter"},     {0x9D, u"RControl"}, {0xB3, u","},    {0xB5, u"/"},       {0xB7, u"PrintScreen"},
    {0xB8, u"RAlt"},      {0xC5, u"Pause"},    {0xC7, u"Home"}, {0xC8, u"Up"},      {0xC9, u"PgUp"},
    {0xCB, u"Left"},      {0xCD, u"Right"},    {0xCF, u"End"},  {0xD0, u"Down"},    {0xD1, u"PgDn"},
    {0xD2, u"Insert"},    {0xD3, u"Delete"},
}};

// Scans count slots from first on. The slot in except is skipped, so a key doesn't conflict with
// the slot it is already in; without it no slot is skipped.
bool HeldByAny(const HotkeyTable& table, std::size_t first, std::size_t count, std::uint8_t keyCode,
               std::optional<std::size_t> except = std::nullopt)
{
    for (std::size_t slot = first; slot < first + count; ++slot)
    {
        if (slot != except && table[slot] == keyCode)
        {
            return true;
        }
    }
    return false;
}

bool HeldByTargetKey(const HotkeyTable& table, std::uint8_t keyCode)
{
    return HeldByAny(table, kFirstTargetKeySlot, 10, keyCode);
}

} // namespace

void InitDefaultKeyBindings(HotkeyTable& table)
{
    table = kDefaultBindings;
}

HotkeyTable LoadHotkeys(const HotkeyReader& reader)
{
    // The defaults go in first because a missing or empty stored value leaves its slot untouched.
    HotkeyTable table;
    InitDefaultKeyBindings(table);
    for (std::size_t slot = 0; slot < kHotkeySlotCount; ++slot)
    {
        // Builds the key name from the slot's group: slot 7 is KEY7, slot 23 is ADD_KEY3 and slot
        // 34 is TARGET_KEY4.
        std::string name;
        if (slot < kFirstAddKeySlot)
        {
            name = "KEY" + std::to_string(slot);
        }
        else if (slot < kFirstTargetKeySlot)
        {
            name = "ADD_KEY" + std::to_string(slot - kFirstAddKeySlot);
        }
        else
        {
            name = "TARGET_KEY" + std::to_string(slot - kFirstTargetKeySlot);
        }
        const auto value = reader(std::u16string(name.begin(), name.end()));
        if (value && !value->empty())
        {
            // Only the low byte is kept, so 300 becomes 44 and 256 becomes 0. The lookups below
            // never match a slot holding 0.
            table[slot] =
                static_cast<std::uint8_t>(static_cast<std::uint32_t>(ParseBase10(*value).value) & 0xFF);
        }
    }
    return table;
}

namespace
{

// A key of its own beside the table, read as the table's keys are.
std::uint8_t LoadSingleKey(const HotkeyReader& reader, std::u16string_view name, std::uint8_t fallback)
{
    const auto value = reader(name);
    if (!value || value->empty())
    {
        return fallback;
    }
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(ParseBase10(*value).value) & 0xFF);
}

} // namespace

std::uint8_t LoadPickupKey(const HotkeyReader& reader)
{
    return LoadSingleKey(reader, u"PICKUP_KEY", kDefaultPickupKey);
}

std::uint8_t LoadWarningWindowKey(const HotkeyReader& reader)
{
    return LoadSingleKey(reader, u"WARNING_KEY", kDefaultWarningWindowKey);
}

// An empty result means the code has no name, which is also the case for code 0.
std::u16string HotkeyKeyName(std::uint8_t keyCode)
{
    if (keyCode < kLowKeyNames.size())
    {
        return std::u16string(kLowKeyNames[keyCode]);
    }
    for (const HighKeyName& entry : kHighKeyNames)
    {
        if (entry.code == keyCode)
        {
            return std::u16string(entry.name);
        }
    }
    return {};
}

// Code 0 never matches, or a slot holding 0 would react to it. A slot outside the table throws
// from at().
bool MatchesKeyChar(const HotkeyTable& table, std::size_t slot, std::uint8_t keyCode)
{
    return keyCode != 0 && table.at(slot) == keyCode;
}

bool KeyPredicateHolds(const HotkeyTable& table, std::size_t slot, bool suppressed,
                       const std::function<bool(std::uint8_t)>& predicate)
{
    // Read before the suppressed test, so a bad slot throws even while keys are suppressed. The
    // predicate never sees code 0.
    const std::uint8_t keyCode = table.at(slot);
    if (suppressed || keyCode == 0)
    {
        return false;
    }
    return predicate(keyCode);
}

// Returns a toggle number from 1 to 11, or 0 if the key opens nothing. With the default table,
// 0x17 sits in slot 15 and gives 2.
std::int32_t WindowToggleForKey(const HotkeyTable& table, std::uint8_t keyCode)
{
    if (keyCode == 0)
    {
        return 0;
    }
    // Pairs of slot and toggle number; the first slot holding the key wins.
    constexpr std::array<std::pair<std::size_t, std::int32_t>, 8> toggles = {
        {{10, 1}, {15, 2}, {11, 3}, {16, 4}, {12, 5}, {17, 6}, {14, 7}, {18, 8}}};
    for (const auto& [slot, toggle] : toggles)
    {
        if (table[slot] == keyCode)
        {
            return toggle;
        }
    }
    // The codes 0x19 and 0x31 are fixed and not taken from the table. They are tested after the
    // eight slots above, so a slot bound to one of them takes precedence, but before slot 13.
    if (keyCode == 0x19)
    {
        return 9;
    }
    if (keyCode == 0x31)
    {
        return 10;
    }
    return table[13] == keyCode ? 11 : 0;
}

bool IsMovementKey(const HotkeyTable& table, std::uint8_t keyCode)
{
    if (keyCode == 0)
    {
        return false;
    }
    // In the default table these slots hold A, D, W, S, Q and E.
    for (std::size_t slot : {0, 5, 1, 6, 2, 7})
    {
        if (table[slot] == keyCode)
        {
            return true;
        }
    }
    return false;
}

// The result counts from the first target slot, not from the start of the table: with the defaults
// 0x21 gives 2. Index 0 is a valid hit, so a miss has to be nullopt.
std::optional<std::uint32_t> TargetKeyIndex(const HotkeyTable& table, std::uint8_t keyCode)
{
    if (keyCode == 0)
    {
        return std::nullopt;
    }
    for (std::uint32_t index = 0; index < 10; ++index)
    {
        if (table[kFirstTargetKeySlot + index] == keyCode)
        {
            return index;
        }
    }
    return std::nullopt;
}

// Maps F1 to F8 to 0 to 7; F9 and above give nullopt.
std::optional<std::uint32_t> FunctionKeyIndex(std::uint8_t keyCode)
{
    if (keyCode >= 0x3B && keyCode <= 0x42)
    {
        return static_cast<std::uint32_t>(keyCode - 0x3B);
    }
    return std::nullopt;
}

// Each page covers six slots, reached with F1 to F6: F3 on page 2 gives 2 * 6 + 2 = 14.
std::optional<std::uint32_t> FunctionKeySlot(std::uint8_t keyCode, std::int32_t page)
{
    if (keyCode < 0x3B || keyCode > 0x40)
    {
        return std::nullopt;
    }
    // Computed in 64 bits so that a large page can't overflow. A negative page ends up below 0 and
    // is rejected.
    const std::int64_t slot = static_cast<std::int64_t>(page) * 6 + (keyCode - 0x3B);
    if (slot < 0 || slot > std::numeric_limits<std::uint32_t>::max())
    {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(slot);
}

bool IsFunctionKey(std::uint8_t keyCode)
{
    return (keyCode >= 0x3B && keyCode <= 0x44) || keyCode == 0x57 || keyCode == 0x58;
}

// Tells three cases apart: a slot above 7 throws, an empty list gives the default, and a list too
// short for the slot gives nullopt.
std::optional<std::uint32_t> PartyKeySlotValue(std::size_t slot, const std::vector<std::uint32_t>& values,
                                               std::uint32_t defaultValue)
{
    if (slot > 7)
    {
        throw std::runtime_error("Invalid original party key slot");
    }
    if (values.empty())
    {
        return defaultValue;
    }
    if (slot >= values.size())
    {
        return std::nullopt;
    }
    return values[slot];
}

// Refuses F1 to F12, PrintScreen, Scroll, Pause, both Alt keys, the arrows and all codes up to
// 0x09, which include Esc and the digits 1 to 8. As in the checks below, nullopt means the key is
// allowed and a message means it is not.
HotkeyAssignmentCheck IsReservedHotkey(std::uint8_t keyCode)
{
    const bool reserved = (keyCode >= 0x3B && keyCode <= 0x44) || keyCode == 0x57 || keyCode == 0x58 ||
                          keyCode == 0xB7 || keyCode == 0x46 || keyCode == 0xC5 || keyCode == 0x38 ||
                          keyCode == 0xB8 || keyCode <= 0x09 || keyCode == 0xC8 || keyCode == 0xCB ||
                          keyCode == 0xCD || keyCode == 0xD0;
    if (reserved)
    {
        return kHotkeyReservedMessage;
    }
    return std::nullopt;
}

// The order decides the answer. A key held by a target slot is reported before the slot and the
// key name are validated, and a conflict is reported before a reserved key. With the default
// table, giving slot 0 the code 0x11 is a conflict with slot 1, while 0x3B is refused as reserved.
HotkeyAssignmentCheck CheckHotkeyAssignment(const HotkeyTable& table, std::size_t slot, std::uint8_t keyCode)
{
    if (keyCode != kEscape && HeldByTargetKey(table, keyCode))
    {
        return kHotkeyConflictMessage;
    }
    if (slot >= kFirstAddKeySlot || HotkeyKeyName(keyCode).empty())
    {
        throw std::runtime_error("Invalid original hotkey assignment");
    }
    // Has to come before the last two checks, since Esc may sit in several slots and also counts
    // as reserved.
    if (keyCode == kEscape)
    {
        return std::nullopt;
    }
    if (HeldByAny(table, 0, 20, keyCode, slot) || HeldByAny(table, kFirstAddKeySlot, 10, keyCode))
    {
        return kHotkeyConflictMessage;
    }
    return IsReservedHotkey(keyCode);
}

// Slots are numbered apart from the table here: 0 to 9 are the additional slots and 10 to 19 the
// target slots, so slot 13 is table slot 33.
HotkeyAssignmentCheck CheckExtraHotkeyAssignment(const HotkeyTable& table, std::size_t slot,
                                                 std::uint8_t keyCode)
{
    if (slot < 10)
    {
        if (keyCode != kEscape && HeldByTargetKey(table, keyCode))
        {
            return kHotkeyConflictMessage;
        }
        if (HotkeyKeyName(keyCode).empty())
        {
            throw std::runtime_error("Invalid original extra hotkey assignment");
        }
        if (keyCode == kEscape)
        {
            return std::nullopt;
        }
        if (HeldByAny(table, kFirstAddKeySlot, 10, keyCode, kFirstAddKeySlot + slot) ||
            HeldByAny(table, 0, 20, keyCode))
        {
            return kHotkeyConflictMessage;
        }
        return IsReservedHotkey(keyCode);
    }
    if (slot > 19 || HotkeyKeyName(keyCode).empty())
    {
        throw std::runtime_error("Invalid target hotkey assignment");
    }
    // The slot's own table position, left out of the scan so that choosing its current key again
    // is no conflict. Esc has no exemption in this branch.
    const std::size_t own = kFirstTargetKeySlot + (slot - 10);
    if (HeldByAny(table, kFirstTargetKeySlot, 10, keyCode, own) || HeldByAny(table, 0, 20, keyCode) ||
        HeldByAny(table, kFirstAddKeySlot, 10, keyCode))
    {
        return kHotkeyConflictMessage;
    }
    return IsReservedHotkey(keyCode);
}

// Unsigned subtraction keeps the gap right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
// A gap of exactly 300 still counts as a repeat.
bool IsRepeatWithin300Ms(std::uint32_t& lastTime, std::uint32_t now)
{
    if (static_cast<std::uint32_t>(now - lastTime) <= 300)
    {
        return true;
    }
    // Moves only when a press is accepted, so repeats don't extend the window: after a press at 0,
    // one at 200 is a repeat and one at 400 is accepted.
    lastTime = now;
    return false;
}

} // namespace native
