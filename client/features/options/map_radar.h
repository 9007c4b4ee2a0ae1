#pragma once
// The map radar: the points of interest around the player (NPC services and quests, monster
// spawn areas that suit the player's level, monsters in view), placed on the minimap and on the
// map board each frame, the marker under the mouse with its tooltip, and the map board's filter
// panel of nine layers with their fades, saved as MAP_FILTER_00 to 08 under "QUILLMERE".

#include "client/settings/player_settings.h"
#include "client/ui/snapshot/minimap_view.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

inline constexpr std::size_t kMapFilterLayers = 9;
inline constexpr std::uint8_t kRadarQuestTarget = 5;
inline constexpr std::uint8_t kRadarMonsterNearLevel = 6;
inline constexpr std::uint8_t kRadarMonsterAboveLevel = 7;
inline constexpr std::uint8_t kRadarMonsterInView = 8;
inline constexpr std::uint8_t kRadarQuestAvailable = 9;
inline constexpr std::uint8_t kRadarQuestCompletable = 10;

struct MapFilter
{
    std::array<bool, kMapFilterLayers> flags{true, true, true, true, true, true, true, true, true};
    bool loaded = false;   // the saved filter has been read
    bool changed = false;  // an edit waits to be saved
    float saveTimer = 0.0f; // seconds since the last edit
    bool panelOpen = false; // the map board's filter panel
};

struct RadarFilterAnimation
{
    bool initialised = false;
    float panel = 0.0f; // openness of the panel, 0..1
    std::array<float, kMapFilterLayers> fade{};
};

struct RadarMarker
{
    std::uint8_t category = 0;
    float x = 0.0f, z = 0.0f;   // world position
    std::uint32_t sourceId = 0; // NPC id, or monster table index
    std::uint16_t level = 0;    // monsters in view: the monster's level; else 0
    std::uint8_t npcKind = 0;   // NPC markers: the NPC's kind; else 0

    bool operator==(const RadarMarker&) const = default;
};

// "Potion vendor" .. "Quest can be completed" for categories 0..10; empty for any other.
std::u16string_view RadarCategoryName(std::uint8_t category);
// "MAP_FILTER_" and the flag's index as two digits.
std::u16string MapFilterKey(std::size_t index);
// Reads a key of the "QUILLMERE" section; may throw.
using MapFilterReader = std::function<std::optional<std::u16string>(std::u16string_view key)>;
// All nine on, then each key read in index order: a value that is there and not empty turns its
// flag on exactly when it is "TRUE".
std::array<bool, kMapFilterLayers> ReadMapFilterFlags(const MapFilterReader& read);
// The nine edits of the "QUILLMERE" section, in index order.
std::vector<OriginalConfigEdit> MapFilterEdits(const std::array<bool, kMapFilterLayers>& flags);
// The saved filter, read once: the filter counts as loaded with nothing waiting, and a read that
// fails leaves every layer on (and says so in the session log).
void LoadMapFilter(MapFilter& filter, const MapFilterReader& read);
// Writes the nine layers in one batch. The edit counts as written either way: a failed write is
// logged and tried again only after the next edit. True when the write went through.
bool SaveMapFilter(MapFilter& filter, const std::function<void(const std::vector<OriginalConfigEdit>&)>& write);
void SetAllMapFilter(MapFilter& filter, bool on);

float EaseOutCubic(float value);
// 1 for the categories the filter does not govern (9, 10 and above), else the eased fade.
float RadarCategoryVisibility(const RadarFilterAnimation& animation, std::uint8_t category);
void UpdateMapFilterAnimation(RadarFilterAnimation& animation, bool panelShown, const MapFilter& filter, float dt);
// The minimap's round edge: 1 inside radius 50, fading to 0 at radius 56.
float RadarRadialFade(std::int32_t dx, std::int32_t dy);

// What a press on the map board's filter hits: 0 nothing, 1 the toggle, 2 the panel, 3 a row
// (with its flag index), 4 "All on", 5 "All off".
struct RadarPanelHitResult
{
    std::int32_t kind = 0;
    std::int32_t row = -1;

    bool operator==(const RadarPanelHitResult&) const = default;
};
// The panel's left edge: right of the board unless it would pass the client's right edge while
// there is room on the left.
std::int32_t RadarPanelLeft(std::int32_t boardX, std::int32_t clientWidth);
RadarPanelHitResult RadarPanelHit(std::int32_t boardX, std::int32_t boardY, std::int32_t clientWidth, bool toggleShown,
                                  bool panelShown, std::int32_t mouseX, std::int32_t mouseY);
// Applies a press; true when it was consumed. `clicked` is set when the press changed something
// the player hears (the toggle, a row, "All on" or "All off").
bool HandleRadarPanelClick(MapFilter& filter, bool filterAvailable, std::int32_t boardX, std::int32_t boardY,
                           std::int32_t clientWidth, std::int32_t mouseX, std::int32_t mouseY, bool& clicked);

// The marker nearest the mouse among those at least half visible, within a squared distance of
// 50; -1 for none. On equal distances the later marker wins.
std::int32_t NearestRadarMarker(const std::vector<RadarScreenMarker>& markers, std::int32_t mouseX,
                                std::int32_t mouseY);
// The tooltip of a marker: monsters (categories 5..8) by their table name and level, NPCs by
// their name; a lone text is the name.
RadarTooltip RadarMarkerTooltip(const RadarMarker& marker, std::int32_t mouseX, std::int32_t mouseY,
                                const std::function<std::u16string(std::uint32_t index)>& monsterName,
                                const std::function<std::u16string(std::uint8_t kind, std::uint32_t id)>& npcName);

// The service category of an NPC by its kind (and, for kind 1, its type), if it has one.
std::optional<std::uint8_t> NpcServiceCategory(std::uint8_t kind, std::uint8_t type);
// The quest category of an NPC by its quest state (1 ready to hand in, 2 a quest offered) and
// the offered quest's level.
std::optional<std::uint8_t> NpcQuestCategory(std::uint8_t questState, std::uint16_t questLevel,
                                             std::uint16_t playerLevel);
bool HasLowLevelQuestMarker(const std::vector<RadarMarker>& markers, std::uint8_t npcKind, std::uint32_t npcId);

// An NPC of the map as the radar sees it: where it stands, its kind and type from the NPC table
// and its quest state (1 a quest to hand in, 2 one offered, with the offered quest's level).
struct RadarNpc
{
    std::uint32_t id = 0;
    float x = 0.0f, z = 0.0f;
    std::uint8_t kind = 0;
    std::uint8_t type = 0;
    std::uint8_t questState = 0;
    std::uint16_t questLevel = 0;
};
// The NPC's service marker, then (outside map 60, for kinds 1..13 but 5) its quest marker.
void AddNpcRadarMarker(std::vector<RadarMarker>& markers, const RadarNpc& npc, std::uint16_t playerLevel,
                       std::uint16_t mapId);

// A monster spawn area of the map: its centre and its monsters (table indices).
struct RadarSpawnArea
{
    float x = 0.0f, z = 0.0f;
    std::vector<std::uint32_t> monsters;
};
// Per area: a category-6 marker for the first monster at most 3 levels below the player (or at
// the player's level), a category-7 one for the first 1..5 above, a category-5 one for the first
// that an active quest still asks for. `level` answers a monster's level, none when it has none.
void AddSpawnRadarMarkers(std::vector<RadarMarker>& markers, const std::vector<RadarSpawnArea>& areas,
                          std::uint16_t playerLevel,
                          const std::function<std::optional<std::uint16_t>(std::uint32_t index)>& level,
                          const std::function<bool(std::uint32_t index)>& questTarget);

// The static markers from scratch: the NPCs' service and quest markers, then the spawn areas'.
void RebuildRadarMarkers(std::vector<RadarMarker>& markers, const std::vector<RadarNpc>& npcs,
                         const std::vector<RadarSpawnArea>& areas, std::uint16_t playerLevel, std::uint16_t mapId,
                         const std::function<std::optional<std::uint16_t>(std::uint32_t index)>& level,
                         const std::function<bool(std::uint32_t index)>& questTarget);

// A monster in view: its monster table index and where it stands.
struct RadarMonster
{
    std::uint32_t index = 0;
    float x = 0.0f, z = 0.0f;
};
// Cuts the list back to its static markers and appends one category-8 marker for each monster in
// view, with its level where `level` knows one (else 0).
void AddMonsterInViewMarkers(std::vector<RadarMarker>& markers, std::size_t staticCount,
                             const std::vector<RadarMonster>& monsters,
                             const std::function<std::optional<std::uint16_t>(std::uint32_t index)>& level);

// The minimap's markers of categories 0..8 for the frame: offsets from the player divided by the
// zoom, scaled by `scale` (512 / map size, or the fixed scale), rounded half away from zero, and
// placed from the minimap's centre (left + 70, top + 78) when the round edge keeps them visible.
std::vector<RadarScreenMarker> PlaceMinimapMarkers(const std::vector<RadarMarker>& markers,
                                                   const RadarFilterAnimation& animation, std::int32_t left,
                                                   std::int32_t top, float playerX, float playerZ, float zoom,
                                                   float scale);
// The map board's markers: every visible marker (categories 9 and 10 always) at its point of the
// 512 x 512 board area, `project` giving that point.
std::vector<RadarScreenMarker>
ProjectBoardMarkers(const std::vector<RadarMarker>& markers, const RadarFilterAnimation& animation,
                     std::int32_t boardX, std::int32_t boardY,
                     const std::function<std::pair<float, float>(float x, float z)>& project);

} // namespace native
