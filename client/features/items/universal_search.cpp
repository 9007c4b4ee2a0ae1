/*
 * Keeps a list of named game entries and drives a keyboard search box over it. Entries go in
 * through add(), finish() sorts and thins them once, and find() then answers queries.
 * UniversalSearchKey turns window messages into changes of the shared state, and
 * BuildHudSearchView turns that state into rows. Both run the same query with the same limit, so
 * the selection number means the same row in each. Results are pointers into the index's vector,
 * so a later add() or finish() makes them invalid.
 */
#include "client/features/items/universal_search.h"

#include "client/features/items/item_icons.h"

#include <algorithm>
#include <tuple>

namespace native
{

void UniversalSearchIndex::add(std::uint8_t kind, std::uint16_t id, std::u16string name)
{
    if (name.empty())
        return;
    UniversalSearchEntry entry{kind, id, std::move(name), {}};
    // Lowered from entry.name because the parameter has already been moved from.
    entry.lowerName = LowercaseWide(entry.name);
    entries_.push_back(std::move(entry));
}

void UniversalSearchIndex::finish()
{
    // The id is the last sort key, so of several entries with one kind and name the lowest id
    // comes first, and that is the one unique() keeps below. Unique() compares only neighbours, so
    // it relies on this sort.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const UniversalSearchEntry& a, const UniversalSearchEntry& b)
                     { return std::tie(a.kind, a.lowerName, a.id) < std::tie(b.kind, b.lowerName, b.id); });
    entries_.erase(std::unique(entries_.begin(), entries_.end(),
                               [](const UniversalSearchEntry& a, const UniversalSearchEntry& b)
                               { return a.kind == b.kind && a.lowerName == b.lowerName; }),
                   entries_.end());
}

std::vector<const UniversalSearchEntry*> UniversalSearchIndex::find(std::u16string_view query, std::size_t limit) const
{
    std::vector<const UniversalSearchEntry*> found;
    if (query.empty() || limit == 0)
        return found;
    const std::u16string lower = LowercaseWide(query);
    for (const UniversalSearchEntry& entry : entries_)
        if (entry.lowerName.starts_with(lower))
        {
            found.push_back(&entry);
            if (found.size() >= limit)
                return found;
        }
    // Second pass for names that hold the query further in: "or" finds "Orb" in the first pass and
    // "Sword" here. Names with the prefix are skipped so that none is listed twice, and the search
    // can start at 1 because position 0 has just been ruled out.
    for (const UniversalSearchEntry& entry : entries_)
        if (!entry.lowerName.starts_with(lower) && entry.lowerName.find(lower, 1) != std::u16string::npos)
        {
            found.push_back(&entry);
            if (found.size() >= limit)
                return found;
        }
    return found;
}

std::u16string_view UniversalSearchKindName(std::uint8_t kind)
{
    switch (kind)
    {
    case kSearchItem: return u"Item";
    case kSearchMonster: return u"Monster";
    case kSearchNpc: return u"NPC";
    default: return u"Map";
    }
}

UniversalSearchKeyResult UniversalSearchKey(UniversalSearchState& state, std::uint32_t message, std::uint32_t key,
                                            std::uint32_t keyData, bool control)
{
    UniversalSearchKeyResult result;
    if (!state.enabled)
        return result;
    if (message == kSearchKeyDown && key == 0x20 && control)
    {
        result.consumed = true;
        // Bit 30 of a key-down's lParam is set when the key was already down, so holding
        // Ctrl+Space toggles the box once. The repeats are still consumed.
        if ((keyData & (1u << 30)) != 0)
            return result;
        state.open = !state.open;
        state.query.clear();
        state.selection = 0;
        result.buildIndex = state.open;
        return result;
    }
    if (!state.open)
        return result;
    // An open box takes each message, key-ups included, even when nothing below acts on it.
    result.consumed = true;
    if (message == kSearchChar)
    {
        if (key == 8)
        {
            if (!state.query.empty())
                state.query.pop_back();
        }
        else if (key >= 32 && state.query.size() < kUniversalSearchQueryLimit)
        {
            state.query.push_back(static_cast<char16_t>(key));
        }
        state.selection = 0;
        return result;
    }
    if (message != kSearchKeyDown)
        return result;
    // Searched afresh with the view's limit, so the selection is checked against the rows that are
    // shown.
    const std::vector<const UniversalSearchEntry*> results = state.index.find(state.query, kUniversalSearchResults);
    switch (key)
    {
    case 0x1B:
        state.open = false;
        break;
    case 0x28:
        // The size is cast to signed to match the selection. With no results the test is 1 < 0,
        // and the selection stays at 0.
        if (state.selection + 1 < static_cast<std::int32_t>(results.size()))
            ++state.selection;
        else
            result.translate = true;
        break;
    case 0x26:
        if (state.selection > 0)
            --state.selection;
        else
            result.translate = true;
        break;
    case 0x0D:
        if (state.selection >= 0 && state.selection < static_cast<std::int32_t>(results.size()))
            result.chosen = results[static_cast<std::size_t>(state.selection)];
        else
            result.translate = true;
        break;
    default:
        // Typed letters arrive here as key-downs first; translation turns them into the character
        // messages handled above.
        result.translate = true;
        break;
    }
    return result;
}

HudSearchView BuildHudSearchView(const UniversalSearchState& state, bool worldExists,
                                 const std::function<bool(std::uint16_t itemKey)>& itemInBags)
{
    HudSearchView view;
    if (!state.open || !worldExists)
        return view;
    view.shown = true;
    view.query = state.query;
    view.hint = u"Not searched: quests, skills, players, spawn places, market listings.";
    view.selected = state.selection;
    for (const UniversalSearchEntry* entry : state.index.find(state.query, kUniversalSearchResults))
    {
        HudSearchRow row;
        row.kind = std::u16string(UniversalSearchKindName(entry->kind));
        row.name = entry->name;
        // The itemInBags callback may be empty, and calling an empty std::function throws, so it
        // is tested before the call.
        if (entry->kind == kSearchMap)
            row.enterHint = u"Enter: Quick Travel";
        else if (entry->kind == kSearchItem && itemInBags && itemInBags(entry->id))
            row.enterHint = u"Enter: show in bag";
        else
            row.enterHint = u"no action";
        view.rows.push_back(std::move(row));
    }
    return view;
}

} // namespace native
