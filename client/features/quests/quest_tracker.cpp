/*
 * Turns the quest log, the quest table and the bags into the tracker's rows, and answers how tall
 * the window is, where it starts and what a press hits. The functions here keep no state.
 * BuildQuestTrackerView leaves the position to its caller, so x and y must be set before
 * QuestTrackerPressAt is asked. That test takes its lower edge from QuestTrackerHeight, so folding
 * the view shrinks the area that takes presses.
 */
#include "client/features/quests/quest_tracker.h"

#include <algorithm>

namespace native
{
namespace
{

constexpr std::int32_t kFoldedHeight = 26;
constexpr std::int32_t kDefaultY = 392;
constexpr std::int32_t kRightMargin = 244;
// The fold button's square relative to the corner, both ends inclusive.
constexpr std::int32_t kFoldLeft = 212, kFoldTop = 4, kFoldRight = 229, kFoldBottom = 21;

// Both lookups may be unset, and calling an empty std::function throws, hence the test before each
// call. An unset lookup and an unknown key end in the same generic word.
std::u16string ObjectiveName(const QuestProgressLine& line, const QuestTrackerNames& names)
{
    std::u16string name;
    switch (line.kind)
    {
    case 0:
        name = names.item ? names.item(line.key) : std::u16string();
        return name.empty() ? u"Item" : name;
    case 1:
        name = names.monster ? names.monster(line.key) : std::u16string();
        return name.empty() ? u"Monster" : name;
    case 2:
        return u"Player kills";
    default:
        return {};
    }
}

// A plain cast would turn 0x80000000 into a negative count; here it becomes 0x7FFFFFFF.
std::int32_t Clamped(std::uint32_t value)
{
    return static_cast<std::int32_t>(std::min<std::uint32_t>(value, 0x7FFFFFFF));
}

} // namespace

std::int32_t QuestTrackerHeight(const QuestTrackerView& view)
{
    if (view.folded)
        return kFoldedHeight;
    std::int32_t height = 32;
    for (const QuestTrackerEntry& entry : view.entries)
        height += 22 + 15 * static_cast<std::int32_t>(entry.lines.size());
    if (view.hidden > 0)
        height += 15;
    return height + 2;
}

std::array<std::int32_t, 2> QuestTrackerDefaultPosition(std::int32_t clientWidth, std::int32_t clientHeight,
                                                        std::int32_t height)
{
    const std::int32_t x = std::max(clientWidth - kRightMargin, 0);
    // A window that just reaches the bottom stays at 392; one of height 400 in a client 700 high
    // moves up to 300.
    const std::int32_t y = kDefaultY + height > clientHeight ? clientHeight - height : kDefaultY;
    return {x, y};
}

bool LoadQuestTrackerFold(const std::function<std::optional<std::u16string>(std::u16string_view section,
                                                                            std::u16string_view key)>& read)
{
    const std::optional<std::u16string> value = read ? read(u"QUILLMERE", u"QUESTMINI_FOLD") : std::nullopt;
    return value && *value == u"TRUE";
}

QuestTrackerView BuildQuestTrackerView(const NpcQuestData* data, const QuestLog& log,
                                       const AuthoritativeInventory& bags, const QuestTrackerNames& names,
                                       bool folded)
{
    QuestTrackerView view;
    if (data == nullptr || !log.loaded)
        return view;
    for (const ActiveQuest& active : log.active)
    {
        const QuestRecord* quest = data->quest(active.quest);
        if (quest == nullptr)
            continue;
        // Unknown quests were skipped above, so they neither take one of the places nor add to the
        // hidden count.
        if (view.entries.size() == kQuestTrackerEntries)
        {
            ++view.hidden;
            continue;
        }
        QuestTrackerEntry entry;
        entry.title = quest->title;
        entry.state = QuestProgressDone(*quest, active, bags) ? 1 : 3;
        for (const QuestProgressLine& line : QuestProgressLines(*quest, active, bags))
            entry.lines.push_back({ObjectiveName(line, names), Clamped(line.current), Clamped(line.goal)});
        view.entries.push_back(std::move(entry));
    }
    if (view.entries.empty())
        return QuestTrackerView{};
    view.shown = true;
    // The rows stay filled when folded; the flag alone makes QuestTrackerHeight ignore them.
    view.folded = folded;
    return view;
}

QuestTrackerPress QuestTrackerPressAt(const QuestTrackerView& view, std::int32_t x, std::int32_t y)
{
    if (!view.shown)
        return QuestTrackerPress::Outside;
    const std::int32_t rx = x - view.x;
    const std::int32_t ry = y - view.y;
    if (rx < 0 || ry < 0 || rx > kQuestTrackerWidth || ry > QuestTrackerHeight(view))
        return QuestTrackerPress::Outside;
    // Tested before the drag answer because the button lies inside the body. Its lower edge, 21,
    // is within the folded height of 26, so it can be pressed in both states.
    if (rx >= kFoldLeft && rx <= kFoldRight && ry >= kFoldTop && ry <= kFoldBottom)
        return QuestTrackerPress::Fold;
    return QuestTrackerPress::Drag;
}

} // namespace native
