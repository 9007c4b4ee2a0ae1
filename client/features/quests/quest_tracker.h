#pragma once
// The quest tracker: the active quests with their objectives in a small window at the right
// edge of the world, folded to its title bar at the player's choice (kept in the settings).

#include "client/data/cooked/table_records.h"
#include "client/features/quests/quest_rules.h"
#include "client/net/authoritative_inventory.h"
#include "client/ui/snapshot/hud_windows_view.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace native
{

// The dock entry that keeps the tracker's place among the saved window positions.
inline constexpr std::size_t kQuestTrackerDock = 6;

// 26 folded; else 32, 22 a quest and 15 an objective line, 15 more for the line telling of the
// rest, and 2.
std::int32_t QuestTrackerHeight(const QuestTrackerView& view);
// Right edge less 244 (not below 0), at 392 unless that pushes it past the bottom.
std::array<std::int32_t, 2> QuestTrackerDefaultPosition(std::int32_t clientWidth, std::int32_t clientHeight,
                                                        std::int32_t height);

// "QUESTMINI_FOLD" of QUILLMERE: folded exactly when it reads "TRUE".
bool LoadQuestTrackerFold(const std::function<std::optional<std::u16string>(std::u16string_view section,
                                                                            std::u16string_view key)>& read);

// The names the objective lines show: an item by its key (type << 8 | number), a monster by its
// table index; empty when unknown.
struct QuestTrackerNames
{
    std::function<std::u16string(std::uint32_t itemKey)> item;
    std::function<std::u16string(std::uint32_t monster)> monster;
};

// The entries of the active quests the quest table knows, in the log's order: six listed, the
// rest counted. Not shown without the quest data or without such a quest. The position and the
// mouse are the caller's.
QuestTrackerView BuildQuestTrackerView(const NpcQuestData* data, const QuestLog& log,
                                       const AuthoritativeInventory& bags, const QuestTrackerNames& names,
                                       bool folded);

// What a press does on the tracker.
enum class QuestTrackerPress : std::uint8_t
{
    Outside,
    Fold, // the fold button (edges included)
    Drag, // anywhere else inside (edges included)
};
QuestTrackerPress QuestTrackerPressAt(const QuestTrackerView& view, std::int32_t x, std::int32_t y);

} // namespace native
