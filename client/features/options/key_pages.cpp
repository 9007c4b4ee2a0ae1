/*
 * Backs the two key binding pages: it labels their rows, maps a row to its table position, takes a
 * pressed key into the working copy and saves or resets a page. Edits go to the working copy alone
 * until a save function writes them to the settings and then copies them into the table in use.
 * The page number picks the half of the table: basic keys lie below kFirstAddKeySlot, extra and
 * target keys from there on.
 */
#include "client/features/options/key_pages.h"

#include "client/settings/original_config.h"

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace native
{
namespace
{

constexpr std::uint8_t kKeyPageEscape = 0x01;
// Must stay the index of "Close window" in kBasicRowLabels, since CaptureHotkeyForRow lets this
// row alone bind Escape.
constexpr std::size_t kCloseWindowRow = 19;

constexpr std::array<std::u16string_view, 20> kBasicRowLabels = {
    u"Move left", u"Move forward", u"Walk left",   u"Walk / run", u"Sit / stand", u"Move right", u"Move backward",
    u"Walk right", u"Auto move",   u"Jump",        u"Status",     u"Skills",      u"Quests",     u"Options",
    u"Minimap",   u"Inventory",    u"Basic actions", u"Guild",    u"Map",         u"Close window"};
constexpr std::array<std::u16string_view, 20> kExtraRowLabels = {
    u"Key 1", u"Key 2", u"Key 3", u"Key 4", u"Key 5", u"Key 6", u"Key 7", u"Key 8", u"Key 9", u"Key 0", u"Cycle Targets", u"Cycle Player Targets",
    u"Cycle Mob Targets", u"Target Closest Player", u"Target Closest Mob", u"Last Target", u"Use Equipped Mount",
    u"Mark Ground", u"Mark Target", u"Clear Markers"};

// std::to_string yields plain ASCII digits, so widening them one by one gives valid UTF-16.
std::u16string KeyPageDecimal(std::size_t value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

} // namespace

// A row of 20 or more throws std::out_of_range from at().
std::u16string_view KeyRowLabel(std::int32_t page, std::size_t row)
{
    return page == kExtraHotkeysPage ? kExtraRowLabels.at(row) : kBasicRowLabels.at(row);
}

std::size_t KeyRowPosition(std::int32_t page, std::size_t row)
{
    return page == kExtraHotkeysPage ? kFirstAddKeySlot + row : row;
}

HotkeyCaptureOutcome CaptureHotkeyForRow(HotkeyTable& edited, std::int32_t page, std::size_t row,
                                         std::uint8_t keyCode)
{
    HotkeyCaptureOutcome outcome;
    // Checked first, so a nameless code neither ends the wait nor reaches the conflict checks.
    if (HotkeyKeyName(keyCode).empty())
        return outcome;
    const bool takesEscape = page == kBasicHotkeysPage && row == kCloseWindowRow;
    if (keyCode == kKeyPageEscape && !takesEscape)
    {
        outcome.captureEnds = true;
        return outcome;
    }
    HotkeyAssignmentCheck check;
    if (page == kBasicHotkeysPage)
    {
        check = CheckHotkeyAssignment(edited, row, keyCode);
    }
    else
    {
        // Keeps the store below inside the table: the last extra row, 19, lands at position 20 +
        // 19 = 39.
        if (row >= 20)
            throw std::runtime_error("Invalid target hotkey assignment");
        check = CheckExtraHotkeyAssignment(edited, row, keyCode);
    }
    if (check)
    {
        // captureEnds stays false here, which is what keeps the row waiting after a refusal.
        outcome.rejection = *check;
        return outcome;
    }
    edited[KeyRowPosition(page, row)] = keyCode;
    outcome.captureEnds = true;
    return outcome;
}

void SaveBasicHotkeys(const std::filesystem::path& configPath, const HotkeyTable& edited, HotkeyTable& inUse)
{
    std::vector<OriginalConfigEdit> edits;
    for (std::size_t i = 0; i < kFirstAddKeySlot; ++i)
        edits.push_back(OriginalConfigEdit{u"OPTION", u"KEY" + KeyPageDecimal(i), KeyPageDecimal(edited[i])});
    // If this throws, the copy below is skipped and the table in use keeps its old keys.
    WriteOriginalConfigValues(configPath, edits);
    std::copy(edited.begin(), edited.begin() + kFirstAddKeySlot, inUse.begin());
}

void SaveExtraHotkeys(const std::filesystem::path& configPath, const HotkeyTable& edited, HotkeyTable& inUse)
{
    std::vector<OriginalConfigEdit> edits;
    for (std::size_t i = 0; i < 10; ++i)
        edits.push_back(OriginalConfigEdit{u"OPTION", u"ADD_KEY" + KeyPageDecimal(i),
                                           KeyPageDecimal(edited[kFirstAddKeySlot + i])});
    // The key names count from 0 again although the positions run on, so TARGET_KEY0 holds the
    // entry at kFirstTargetKeySlot.
    for (std::size_t i = 0; i < 10; ++i)
        edits.push_back(OriginalConfigEdit{u"OPTION", u"TARGET_KEY" + KeyPageDecimal(i),
                                           KeyPageDecimal(edited[kFirstTargetKeySlot + i])});
    WriteOriginalConfigValues(configPath, edits);
    std::copy(edited.begin() + kFirstAddKeySlot, edited.end(), inUse.begin() + kFirstAddKeySlot);
}

// Changes the working copy alone; the settings and the table in use wait for a save.
void ResetKeyBindingsForPage(HotkeyTable& edited, std::int32_t page)
{
    HotkeyTable defaults{};
    InitDefaultKeyBindings(defaults);
    if (page == kBasicHotkeysPage)
        std::copy(defaults.begin(), defaults.begin() + kFirstAddKeySlot, edited.begin());
    else
        edited = defaults;
}

} // namespace native
