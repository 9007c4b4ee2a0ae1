/*
 * Builds the radar's markers, places them on the minimap and the map board, and runs the filter
 * panel that switches their layers on and off. World markers come from RebuildRadarMarkers, with
 * the monsters in view appended behind them; the two placing functions turn them into screen
 * markers that carry the index of their source, which hit testing and tooltips lead back to. A
 * category number ties it together: it indexes the names, the filter flags, the fades and the
 * panel rows. MapFilter holds the wanted flags, and RadarFilterAnimation follows them over time.
 */
#include "client/features/options/map_radar.h"

#include "client/foundation/session_log.h"

#include <algorithm>
#include <cmath>

namespace native
{
namespace
{

// Rows of the filter panel by flag index: their tops within the panel.
constexpr std::array<std::int32_t, kMapFilterLayers> kRowTops{50, 72, 94, 116, 138, 204, 244, 266, 182};

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. This keeps markers on opposite
// sides of the player symmetric, which a plain floor(value + 0.5) would not.
constexpr std::int32_t RoundAway(float value)
{
    return static_cast<std::int32_t>(value < 0.0f ? -std::floor(-value + 0.5f) : std::floor(value + 0.5f));
}

// The clamp between value and target stops a large step from overshooting; a value already at its
// target stays there.
float MoveToward(float value, float target, float step)
{
    return std::clamp(value < target ? value + step : value - step, std::min(value, target), std::max(value, target));
}

} // namespace

std::u16string_view RadarCategoryName(std::uint8_t category)
{
    static constexpr std::u16string_view kNames[] = {u"Potion vendor",
                                                     u"Warehouse keeper",
                                                     u"Blacksmith",
                                                     u"Gate keeper",
                                                     u"Low level quest",
                                                     u"Quest target",
                                                     u"Monster near your level",
                                                     u"Monster above your level",
                                                     u"Monster in view",
                                                     u"Quest available",
                                                     u"Quest can be completed"};
    // A category past the table gives an empty name instead of reading beyond the array.
    return category < std::size(kNames) ? kNames[category] : std::u16string_view{};
}

// Writes two digits, so 7 becomes MAP_FILTER_07. Reading and saving both build their keys here,
// which keeps them in step.
std::u16string MapFilterKey(std::size_t index)
{
    std::u16string key = u"MAP_FILTER_";
    key += static_cast<char16_t>(u'0' + index / 10 % 10);
    key += static_cast<char16_t>(u'0' + index % 10);
    return key;
}

std::array<bool, kMapFilterLayers> ReadMapFilterFlags(const MapFilterReader& read)
{
    std::array<bool, kMapFilterLayers> flags;
    flags.fill(true);
    for (std::size_t i = 0; i < kMapFilterLayers; ++i)
    {
        const std::optional<std::u16string> value = read(MapFilterKey(i));
        // A missing or empty value leaves the layer on. Other text must be exactly "TRUE" to do
        // so; "true" switches the layer off.
        if (value && !value->empty())
            flags[i] = *value == u"TRUE";
    }
    return flags;
}

std::vector<OriginalConfigEdit> MapFilterEdits(const std::array<bool, kMapFilterLayers>& flags)
{
    std::vector<OriginalConfigEdit> edits;
    for (std::size_t i = 0; i < kMapFilterLayers; ++i)
        edits.push_back({u"QUILLMERE", MapFilterKey(i), std::u16string(flags[i] ? u"TRUE" : u"FALSE")});
    return edits;
}

void LoadMapFilter(MapFilter& filter, const MapFilterReader& read)
{
    // Set before the read, so a failed read counts as loaded too and leaves the default of every
    // layer on.
    filter.loaded = true;
    filter.changed = false;
    try
    {
        filter.flags = ReadMapFilterFlags(read);
    }
    catch (const std::exception& error)
    {
        filter.flags.fill(true);
        SessionLogPrintf("map radar: the saved filter was not read (%s); every layer is on", error.what());
    }
}

bool SaveMapFilter(MapFilter& filter, const std::function<void(const std::vector<OriginalConfigEdit>&)>& write)
{
    // Both are reset before the write and stay reset if it throws; the false result is how the
    // caller learns that the save failed.
    filter.changed = false;
    filter.saveTimer = 0.0f;
    try
    {
        write(MapFilterEdits(filter.flags));
    }
    catch (const std::exception& error)
    {
        SessionLogPrintf("map radar: the filter was not saved (%s)", error.what());
        return false;
    }
    SessionLogPrintf("map radar: filter saved");
    return true;
}

void SetAllMapFilter(MapFilter& filter, bool on)
{
    filter.flags.fill(on);
}

// Fast at first and slow at the end: 0.5 gives 1 - 0.125 = 0.875. Input outside 0 to 1 is clamped.
float EaseOutCubic(float value)
{
    const float rest = 1.0f - std::clamp(value, 0.0f, 1.0f);
    return 1.0f - rest * rest * rest;
}

float RadarCategoryVisibility(const RadarFilterAnimation& animation, std::uint8_t category)
{
    // Categories past the filter layers have no switch and no fade entry, so they are fully
    // visible.
    if (category >= kMapFilterLayers)
        return 1.0f;
    return EaseOutCubic(animation.fade[category]);
}

// Moves the fades linearly; RadarCategoryVisibility applies the easing when it reads them, so the
// stored values must stay uneased. A full fade takes a dt total of 0.18, so a dt of 0.09 covers
// half of it. The panel takes 0.16.
void UpdateMapFilterAnimation(RadarFilterAnimation& animation, bool panelShown, const MapFilter& filter, float dt)
{
    dt = std::max(dt, 0.0f);
    if (!animation.initialised)
    {
        // The first call jumps straight to the flags, so layers that are saved as off do not fade
        // out when the radar first appears.
        for (std::size_t i = 0; i < kMapFilterLayers; ++i)
            animation.fade[i] = filter.flags[i] ? 1.0f : 0.0f;
        animation.initialised = true;
    }
    else
    {
        for (std::size_t i = 0; i < kMapFilterLayers; ++i)
            animation.fade[i] = std::clamp(MoveToward(animation.fade[i], filter.flags[i] ? 1.0f : 0.0f, dt / 0.18f),
                                           0.0f, 1.0f);
    }
    animation.panel = std::clamp(MoveToward(animation.panel, panelShown ? 1.0f : 0.0f, dt / 0.16f), 0.0f, 1.0f);
}

// Full strength up to 50 pixels from the centre (2500 squared), then falling to nothing at 56
// (3136 squared). At 53 pixels the result is (3136 - 2809) / 636, about 0.51. The squares are
// taken in 64 bits because far markers would overflow 32.
float RadarRadialFade(std::int32_t dx, std::int32_t dy)
{
    const std::int64_t d2 = static_cast<std::int64_t>(dx) * dx + static_cast<std::int64_t>(dy) * dy;
    if (d2 >= 3136)
        return 0.0f;
    if (d2 > 2500)
        return static_cast<float>(3136 - d2) / 636.0f;
    return 1.0f;
}

// The panel is 272 wide and normally starts at 547, so its right edge is at 819. It moves to the
// left of the board when that edge passes the client area and the left side has room. With a width
// of 1024, a board at 300 puts it at 22, but a board at 250 would need -28, so it stays right at
// 797.
std::int32_t RadarPanelLeft(std::int32_t boardX, std::int32_t clientWidth)
{
    if (boardX + 819 > clientWidth && boardX - 278 >= 0)
        return boardX - 278;
    return boardX + 547;
}

// Kinds are 1 for the toggle, 2 for the panel's background, 3 for a filter row with its flag
// index, 4 for the button that turns all layers on and 5 for the one that turns them off. The
// limits must match where the panel is drawn.
RadarPanelHitResult RadarPanelHit(std::int32_t boardX, std::int32_t boardY, std::int32_t clientWidth, bool toggleShown,
                                  bool panelShown, std::int32_t mouseX, std::int32_t mouseY)
{
    const std::int32_t dx = mouseX - boardX;
    const std::int32_t dy = mouseY - boardY;
    if (toggleShown && dx >= 465 && dx <= 528 && dy >= 559 && dy <= 576)
        return {1, -1};
    if (!panelShown)
        return {};
    // From here on the coordinates are relative to the panel, as kRowTops expects.
    const std::int32_t px = mouseX - RadarPanelLeft(boardX, clientWidth);
    const std::int32_t py = mouseY - (boardY + 43);
    if (px < 0 || px >= 272 || py < 0 || py > 343)
        return {};
    if (px >= 14 && px < 258)
        for (std::size_t i = 0; i < kMapFilterLayers; ++i)
            if (py >= kRowTops[i] && py < kRowTops[i] + 20)
                return {3, static_cast<std::int32_t>(i)};
    if (py >= 310 && py <= 331)
    {
        if (px >= 14 && px <= 131)
            return {4, -1};
        if (px >= 140 && px <= 257)
            return {5, -1};
    }
    return {2, -1};
}

// Returns whether the click belongs to the radar, while clicked reports that a control was used.
// The background takes the click with clicked left false, so it does not fall through to what lies
// beneath. An open panel counts as shown only while the filter is available.
bool HandleRadarPanelClick(MapFilter& filter, bool filterAvailable, std::int32_t boardX, std::int32_t boardY,
                           std::int32_t clientWidth, std::int32_t mouseX, std::int32_t mouseY, bool& clicked)
{
    clicked = false;
    const RadarPanelHitResult hit = RadarPanelHit(boardX, boardY, clientWidth, filterAvailable,
                                                  filterAvailable && filter.panelOpen, mouseX, mouseY);
    switch (hit.kind)
    {
    case 0:
        return false;
    case 1:
        // Opening or closing the panel leaves changed alone, because the flags are what gets
        // saved.
        filter.panelOpen = !filter.panelOpen;
        clicked = true;
        return true;
    case 2:
        return true;
    case 3:
        filter.flags[static_cast<std::size_t>(hit.row)] = !filter.flags[static_cast<std::size_t>(hit.row)];
        break;
    default:
        SetAllMapFilter(filter, hit.kind == 4);
        break;
    }
    // Each change starts the timer again and marks the filter as unsaved; writing is left to
    // SaveMapFilter.
    filter.saveTimer = 0.0f;
    filter.changed = true;
    clicked = true;
    return true;
}

// Returns an index into the screen markers, or -1 when none is near enough.
std::int32_t NearestRadarMarker(const std::vector<RadarScreenMarker>& markers, std::int32_t mouseX, std::int32_t mouseY)
{
    std::int32_t best = -1;
    // Squared pixels, and the limit itself is out: an offset of (7, 0) gives 49 and hits, (5, 5)
    // gives 50 and misses.
    std::int64_t bestDistance = 50;
    for (std::size_t i = 0; i < markers.size(); ++i)
    {
        const RadarScreenMarker& marker = markers[i];
        if (marker.alpha < 0.5f)
            continue;
        const std::int64_t dx = marker.x - mouseX;
        const std::int64_t dy = marker.y - mouseY;
        const std::int64_t d2 = dx * dx + dy * dy;
        // Among equally near markers the later one wins. The test on best keeps a marker at
        // exactly 50 from counting as a tie with the starting limit.
        if (d2 < bestDistance || (best >= 0 && d2 == bestDistance))
        {
            best = static_cast<std::int32_t>(i);
            bestDistance = d2;
        }
    }
    return best;
}

RadarTooltip RadarMarkerTooltip(const RadarMarker& marker, std::int32_t mouseX, std::int32_t mouseY,
                                const std::function<std::u16string(std::uint32_t index)>& monsterName,
                                const std::function<std::u16string(std::uint8_t kind, std::uint32_t id)>& npcName)
{
    RadarTooltip tip;
    tip.shown = true;
    tip.x = mouseX;
    tip.y = mouseY;
    const std::u16string_view category = RadarCategoryName(marker.category);
    // In this range sourceId is a monster index, otherwise an NPC id, so the category decides
    // which lookup may be asked.
    if (marker.category >= kRadarQuestTarget && marker.category <= kRadarMonsterInView)
    {
        tip.name = monsterName ? monsterName(marker.sourceId) : std::u16string{};
        // Level 0 means unknown, as spawn markers have it, and leaves the category alone in the
        // detail. Level 12 in view reads "Lv.12  Monster in view".
        if (marker.level != 0)
        {
            const std::string level = std::to_string(marker.level);
            tip.detail = u"Lv." + std::u16string(level.begin(), level.end()) + u"  " + std::u16string(category);
        }
        else
            tip.detail = category;
    }
    else
    {
        tip.name = npcName ? npcName(marker.npcKind, marker.sourceId) : std::u16string{};
        tip.detail = category;
    }
    // Without a name the detail moves up to be the headline. The clear is needed because a
    // moved-from string has no specified content.
    if (tip.name.empty())
    {
        tip.name = std::move(tip.detail);
        tip.detail.clear();
    }
    return tip;
}

// The results are category numbers and do not follow the order of the kinds: kind 2 gives 3 and
// kind 3 gives 2. Kind 1 counts with three of its types only.
std::optional<std::uint8_t> NpcServiceCategory(std::uint8_t kind, std::uint8_t type)
{
    switch (kind)
    {
    case 1:
        if (type == 4 || type == 50 || type == 51)
            return 0;
        return std::nullopt;
    case 2:
        return 3;
    case 3:
        return 2;
    case 6:
        return 1;
    default:
        return std::nullopt;
    }
}

std::optional<std::uint8_t> NpcQuestCategory(std::uint8_t questState, std::uint16_t questLevel,
                                             std::uint16_t playerLevel)
{
    if (questState == 1)
        return kRadarQuestCompletable;
    // A quest more than 5 levels below the player is low: at player level 20, 14 is low and 15 is
    // not. The signed types let the limit go below zero for players under level 5.
    if (questState == 2)
        return static_cast<std::int32_t>(questLevel) < static_cast<std::int32_t>(playerLevel) - 5
                   ? std::uint8_t{4}
                   : kRadarQuestAvailable;
    return std::nullopt;
}

bool HasLowLevelQuestMarker(const std::vector<RadarMarker>& markers, std::uint8_t npcKind, std::uint32_t npcId)
{
    return std::any_of(markers.begin(), markers.end(), [&](const RadarMarker& marker)
                       { return marker.category == 4 && marker.npcKind == npcKind && marker.sourceId == npcId; });
}

void AddNpcRadarMarker(std::vector<RadarMarker>& markers, const RadarNpc& npc, std::uint16_t playerLevel,
                       std::uint16_t mapId)
{
    // Comes before the checks below, which hold back just the quest marker. One NPC can get both
    // markers at the same spot; the quest marker is added second, so it wins the tie in
    // NearestRadarMarker.
    if (const std::optional<std::uint8_t> service = NpcServiceCategory(npc.kind, npc.type))
        markers.push_back({*service, npc.x, npc.z, npc.id, 0, npc.kind});
    if (mapId == 60 || npc.kind < 1 || npc.kind > 13 || npc.kind == 5)
        return;
    if (const std::optional<std::uint8_t> quest = NpcQuestCategory(npc.questState, npc.questLevel, playerLevel))
        markers.push_back({*quest, npc.x, npc.z, npc.id, 0, npc.kind});
}

// Gives an area at most one marker per category, carrying the first monster in its list that fits.
// At player level 20, near means 17 to 20 and above means 21 to 25. A monster of unknown level can
// still be a quest target.
void AddSpawnRadarMarkers(std::vector<RadarMarker>& markers, const std::vector<RadarSpawnArea>& areas,
                          std::uint16_t playerLevel,
                          const std::function<std::optional<std::uint16_t>(std::uint32_t index)>& level,
                          const std::function<bool(std::uint32_t index)>& questTarget)
{
    for (const RadarSpawnArea& area : areas)
    {
        std::optional<std::uint32_t> near, above, target;
        for (const std::uint32_t monster : area.monsters)
        {
            if (const std::optional<std::uint16_t> own = level ? level(monster) : std::nullopt)
            {
                const std::int32_t difference = static_cast<std::int32_t>(*own) - playerLevel;
                if (!near && difference >= -3 && difference <= 0)
                    near = monster;
                if (!above && difference >= 1 && difference <= 5)
                    above = monster;
            }
            if (!target && questTarget && questTarget(monster))
                target = monster;
        }
        // The quest target goes last, so it is the one found when the area's markers share a spot
        // and are all visible enough.
        for (const auto& [category, monster] : {std::pair{kRadarMonsterNearLevel, near},
                                                std::pair{kRadarMonsterAboveLevel, above},
                                                std::pair{kRadarQuestTarget, target}})
            if (monster)
                markers.push_back({category, area.x, area.z, *monster, 0, 0});
    }
}

// Starts from an empty list, so monsters in view are dropped too and must be added again. The size
// on return is the static count for AddMonsterInViewMarkers.
void RebuildRadarMarkers(std::vector<RadarMarker>& markers, const std::vector<RadarNpc>& npcs,
                         const std::vector<RadarSpawnArea>& areas, std::uint16_t playerLevel, std::uint16_t mapId,
                         const std::function<std::optional<std::uint16_t>(std::uint32_t index)>& level,
                         const std::function<bool(std::uint32_t index)>& questTarget)
{
    markers.clear();
    for (const RadarNpc& npc : npcs)
        AddNpcRadarMarker(markers, npc, playerLevel, mapId);
    AddSpawnRadarMarkers(markers, areas, playerLevel, level, questTarget);
}

void AddMonsterInViewMarkers(std::vector<RadarMarker>& markers, std::size_t staticCount,
                             const std::vector<RadarMonster>& monsters,
                             const std::function<std::optional<std::uint16_t>(std::uint32_t index)>& level)
{
    // Cuts off the previous monsters before adding the current ones. The min keeps a count larger
    // than the list from padding it with blank markers.
    markers.resize(std::min(staticCount, markers.size()));
    for (const RadarMonster& monster : monsters)
    {
        const std::optional<std::uint16_t> known = level ? level(monster.index) : std::nullopt;
        markers.push_back({kRadarMonsterInView, monster.x, monster.z, monster.index, known.value_or(0), 0});
    }
}

std::vector<RadarScreenMarker> PlaceMinimapMarkers(const std::vector<RadarMarker>& markers,
                                                   const RadarFilterAnimation& animation, std::int32_t left,
                                                   std::int32_t top, float playerX, float playerZ, float zoom,
                                                   float scale)
{
    std::vector<RadarScreenMarker> placed;
    // Guards the divisions by zoom below.
    if (zoom <= 0.0f)
        return placed;
    for (std::size_t i = 0; i < markers.size(); ++i)
    {
        const RadarMarker& marker = markers[i];
        if (marker.category >= kMapFilterLayers)
            continue; // the quest givers are the map board's only
        const float visibility = RadarCategoryVisibility(animation, marker.category);
        if (visibility <= 0.0f)
            continue;
        const std::int32_t dx = RoundAway((marker.x - playerX) / zoom * scale);
        const std::int32_t dz = RoundAway((marker.z - playerZ) / zoom * scale);
        const float fade = RadarRadialFade(dx, dz);
        if (fade <= 0.0f)
            continue;
        // World z grows upward and screen y downward, hence the minus. An offset of 30 in x and z
        // at zoom 2 and scale 1 gives 15 each, so the marker lands at left + 85, top + 63. The
        // index is stored because skipped markers make the two lists differ.
        placed.push_back({left + 70 + dx, top + 78 - dz, marker.category, fade * visibility,
                          static_cast<std::uint32_t>(i)});
    }
    return placed;
}

std::vector<RadarScreenMarker>
ProjectBoardMarkers(const std::vector<RadarMarker>& markers, const RadarFilterAnimation& animation,
                     std::int32_t boardX, std::int32_t boardY,
                     const std::function<std::pair<float, float>(float x, float z)>& project)
{
    std::vector<RadarScreenMarker> placed;
    for (std::size_t i = 0; i < markers.size(); ++i)
    {
        const RadarMarker& marker = markers[i];
        const float visibility = RadarCategoryVisibility(animation, marker.category);
        if (visibility <= 0.0f)
            continue;
        // project must be callable and return positions on the 512 by 512 map picture; both edges
        // count as inside. No value is negative after the check, so the casts below round down.
        const auto [px, py] = project(marker.x, marker.z);
        if (px < 0.0f || px > 512.0f || py < 0.0f || py > 512.0f)
            continue;
        placed.push_back({boardX + 16 + static_cast<std::int32_t>(px), boardY + 43 + static_cast<std::int32_t>(py),
                          marker.category, visibility, static_cast<std::uint32_t>(i)});
    }
    return placed;
}

} // namespace native
