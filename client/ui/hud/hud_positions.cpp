/*
 * Holds where the HUD sheets and docked windows stand, and carries those places between the config
 * file and memory. LoadSheetPositions fills a HudWindowPositions from the file and sets its loaded
 * flag, and SaveSheetPositions writes the places back only when that flag is set. Between the two,
 * callbacks installed by KeepPlaceInDock update the dock entries as windows move. Sheets are
 * clamped while loading, docks only when ClampedSheetPosition is asked for an origin.
 */
#include "client/ui/hud/hud_positions.h"

#include "client/foundation/session_log.h"
#include "client/ui/window_manager.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace native
{

namespace
{

// Indexed by the HudSheet value, so the rows must stay in enum order. The sizes are what loading
// passes on for the clamp.
constexpr std::array<HudSheetLayout, kHudSheetCount> kSheetLayouts{{
    {u"SHEET_ITEM_POS_X", u"SHEET_ITEM_POS_Y", 452, 662},
    {u"SHEET_SKILL_POS_X", u"SHEET_SKILL_POS_Y", 460, 568},
    {u"SHEET_OPTION_POS_X", u"SHEET_OPTION_POS_Y", 300, 462},
    {u"ATTACK_ALERT_POS_X", u"ATTACK_ALERT_POS_Y", 123, 77},
    {u"SHEET_SUB_POS_X", u"SHEET_SUB_POS_Y", 277, 465},
    {u"SHEET_QUEST_POS_X", u"SHEET_QUEST_POS_Y", 506, 488},
}};

// The position in this list is the dock index used everywhere, so reordering it would tie windows
// to other windows' config keys.
constexpr std::array<std::u16string_view, kHudDockCount> kDockNames{
    u"QUILLMERE_DOCK", u"BUFFBAR", u"POINTSHOP", u"GIFTBOX", u"NOTICE", u"PARTYMAP", u"QUESTMINI", u"RAIDTYPE"};

// The attack alert and the quest sheet are left out: their saved flag stays false after a load
// although their position holds the loaded value.
bool SheetKeepsSavedFlag(HudSheet sheet)
{
    return sheet == kItemSheet || sheet == kSkillSheet || sheet == kOptionSheet || sheet == kSubSheet;
}

WindowPoint ClampHudPoint(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t width,
                          std::int32_t height)
{
    return {ClampWindowAxis(x, w, width), ClampWindowAxis(y, h, height)};
}

WindowPoint SavedOrDefault(const HudWindowPositions& positions, HudSheet sheet, std::int32_t width)
{
    const HudSheetState& state = positions.sheets[sheet];
    return state.saved ? state.position : SheetDefault(sheet, width);
}

} // namespace

HudSheetLayout SheetLayout(HudSheet sheet)
{
    // The array's operator[] does not check its index, so the count value and anything above it
    // are refused first.
    if (sheet >= kHudSheetCount)
        throw std::out_of_range("HUD sheet out of range");
    return kSheetLayouts[sheet];
}

// Sheets that follow the width keep a fixed right margin. The 452 wide item sheet at w - 468
// leaves 16 pixels, and the 277 wide sub sheet at w - 297 leaves 20. The result is not clamped, so
// a narrow interface can give a negative x.
WindowPoint SheetDefault(HudSheet sheet, std::int32_t w)
{
    switch (sheet)
    {
    case kItemSheet:
        return {w - 468, 150};
    case kSkillSheet:
        return {w - 476, 150};
    case kOptionSheet:
        return {w - 316, 0};
    case kAttackAlert:
        return {400, 200};
    case kSubSheet:
        return {w - 297, 0};
    case kQuestSheet:
        return {w - 526, 0};
    default:
        throw std::out_of_range("HUD sheet out of range");
    }
}

std::pair<std::u16string, std::u16string> DockKeys(std::size_t index)
{
    // at() throws std::out_of_range for an index past the last dock.
    const std::u16string name(kDockNames.at(index));
    return {name + u"_POS_X", name + u"_POS_Y"};
}

void KeepPlaceInDock(ManagedWindow& window, HudWindowPositions& positions, std::size_t dock)
{
    HudDockEntry& entry = positions.docks.at(dock);
    // The callbacks hold a reference into the positions, so that object must neither move nor die
    // while the window can still call them.
    window.moveTo = [&entry](std::int32_t x, std::int32_t y) { entry = {x, y, true}; };
    window.dropped = [&entry, dock]
    { SessionLogPrintf("hud: docked window %zu moved to %d,%d", dock, entry.x, entry.y); };
    const auto [keyX, keyY] = DockKeys(dock);
    window.place = WindowPlaceKeys{keyX, keyY};
    window.escapeCloses = false;
}

void LoadSheetPositions(HudWindowPositions& positions, const std::filesystem::path& configPath, std::int32_t width,
                        std::int32_t height)
{
    for (const HudSheet sheet : {kOptionSheet, kSkillSheet, kItemSheet, kAttackAlert, kSubSheet, kQuestSheet})
    {
        const HudSheetLayout layout = kSheetLayouts[sheet];
        HudSheetState& state = positions.sheets[sheet];
        state.position = LoadWindowPosition(configPath, width, height, layout.keyX, layout.keyY,
                                            SheetDefault(sheet, width), layout.width, layout.height);
        state.saved = SheetKeepsSavedFlag(sheet);
    }
    for (std::size_t i = 0; i < kHudDockCount; ++i)
    {
        const auto [keyX, keyY] = DockKeys(i);
        HudDockEntry& entry = positions.docks[i];
        if (const std::optional<WindowPoint> pair = ReadInterfaceIntPair(configPath, keyX, keyY))
            entry = {pair->first, pair->second, true};
        else
            entry = {};
    }
    positions.loaded = true;
}

void SaveSheetPositions(const HudWindowPositions& positions, const std::filesystem::path& configPath,
                        std::int32_t width, std::int32_t height)
{
    if (!positions.loaded)
        return;
    for (const HudSheet sheet : {kSkillSheet, kItemSheet, kOptionSheet, kAttackAlert, kSubSheet, kQuestSheet})
    {
        const HudSheetLayout layout = kSheetLayouts[sheet];
        // A sheet without the flag is written from its position directly. Going through
        // SavedOrDefault would replace its loaded place with the default.
        const WindowPoint position =
            SheetKeepsSavedFlag(sheet) ? SavedOrDefault(positions, sheet, width) : positions.sheets[sheet].position;
        SaveWindowPosition(configPath, width, height, layout.keyX, layout.keyY, position);
    }
    for (std::size_t i = 0; i < kHudDockCount; ++i)
    {
        const auto [keyX, keyY] = DockKeys(i);
        const HudDockEntry& entry = positions.docks[i];
        // An entry that is not saved passes nullopt, which also clears a lone leftover key from
        // the file.
        WriteInterfaceIntPair(configPath, keyX, keyY,
                              entry.saved ? std::optional<WindowPoint>(WindowPoint{entry.x, entry.y}) : std::nullopt);
    }
}

WindowPoint ClampedSheetPosition(const HudWindowPositions& positions, std::size_t dockIndex, WindowPoint fallback,
                                 std::int32_t windowWidth, std::int32_t windowHeight, std::int32_t width,
                                 std::int32_t height)
{
    const HudDockEntry& entry = positions.docks.at(dockIndex);
    // The fallback is returned unclamped, so the caller may place a window partly outside the
    // interface on purpose.
    if (!entry.saved)
        return fallback;
    return ClampHudPoint(entry.x, entry.y, windowWidth, windowHeight, width, height);
}

} // namespace native
