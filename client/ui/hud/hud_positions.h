#pragma once
// The positions the heads-up windows of the original layout share: six sheets (item, skill and
// option sheets, the attack alert, the sub and quest sheets) and eight small docked windows, with
// their defaults, their loading on the first world entry of a run and their saving at an orderly
// shutdown (the window manager carries the windows that stand at them). Positions are interface
// pixels of a W x H interface; every position is kept inside it by the one clamp rule
// (ClampWindowAxis).

#include "client/settings/window_layout.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace native
{

enum HudSheet : std::uint8_t
{
    kItemSheet = 0,
    kSkillSheet,
    kOptionSheet,
    kAttackAlert,
    kSubSheet,
    kQuestSheet,
    kHudSheetCount,
};

inline constexpr std::size_t kHudDockCount = 8;

struct HudSheetState
{
    WindowPoint position{};
    bool saved = false; // loaded or moved (the item, skill, option and sub sheets)
};

struct HudDockEntry
{
    std::int32_t x = 0, y = 0;
    bool saved = false;
};

struct HudWindowPositions
{
    std::array<HudSheetState, kHudSheetCount> sheets{};
    std::array<HudDockEntry, kHudDockCount> docks{};
    bool loaded = false; // loaded during this run: saved at shutdown
};

// A sheet's keys, its size and its default origin in a W-wide interface.
struct HudSheetLayout
{
    std::u16string_view keyX, keyY;
    std::int32_t width = 0, height = 0;
};
HudSheetLayout SheetLayout(HudSheet sheet);
WindowPoint SheetDefault(HudSheet sheet, std::int32_t interfaceWidth);
// The dock entry's keys (QUILLMERE_DOCK, BUFFBAR, POINTSHOP, GIFTBOX, NOTICE, PARTYMAP,
// QUESTMINI, RAIDTYPE).
std::pair<std::u16string, std::u16string> DockKeys(std::size_t index);

struct ManagedWindow;
// Keeps a managed window's place in a dock entry: a move writes the entry, a drop is logged
// ("hud: docked window N moved to x,y"), the entry's keys are the window's saved place, and
// Escape leaves the window open. The positions outlive the window.
void KeepPlaceInDock(ManagedWindow& window, HudWindowPositions& positions, std::size_t dock);

// Loads every sheet (the saved value clamped, else the default clamped) and the dock entries
// (saved only when both keys are there; not clamped).
void LoadSheetPositions(HudWindowPositions& positions, const std::filesystem::path& configPath, std::int32_t width,
                        std::int32_t height);
// Writes the sheets (each saved position or its default) and the dock entries (both keys when
// saved, neither when not). Nothing unless the positions were loaded during this run.
void SaveSheetPositions(const HudWindowPositions& positions, const std::filesystem::path& configPath,
                        std::int32_t width, std::int32_t height);

// A dock window's origin: the saved entry clamped for its size, else its own default as given.
WindowPoint ClampedSheetPosition(const HudWindowPositions& positions, std::size_t dockIndex, WindowPoint fallback,
                                 std::int32_t windowWidth, std::int32_t windowHeight, std::int32_t width,
                                 std::int32_t height);

} // namespace native
