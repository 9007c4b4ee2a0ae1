/*
 * Runs the map board: it turns clicks, releases and cursor positions into changes of a
 * MapBoardState, and builds from that state the view a frame draws. A press only marks a button in
 * pressedButton, and the matching release carries out its action. The board shows either the map
 * or, in region mode, an overview (selectedRegion -1) or one chosen region, and most hit tests
 * depend on which. ResetMapBoard must supply the board data first, since clicks and the view do
 * nothing while hasBoard is false.
 */
#include "client/ui/hud/map_board.h"

#include "client/settings/render_option_rules.h"
#include "client/ui/layout_helpers.h"
#include "client/ui/message_texts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <tuple>

namespace native
{
namespace
{

// The image's top left corner relative to the board. Region rectangles and map markers are
// measured from it.
constexpr std::int32_t kImageLeft = 16;
constexpr std::int32_t kImageTop = 43;

// Both edges count as inside, so a box from 0 to 22 covers 23 pixels.
bool Inside(std::int32_t x, std::int32_t y, std::int32_t left, std::int32_t top, std::int32_t right,
            std::int32_t bottom)
{
    return x >= left && x <= right && y >= top && y <= bottom;
}

// Buttons 1..4 relative to the board: left, top; each 22 x 22 with both edges inside.
constexpr std::array<std::pair<std::int32_t, std::int32_t>, 4> kButtonOrigins{{{515, 1}, {466, 1}, {490, 1}, {490, 1}}};

// The button must be 1..4, since it indexes the array unchecked. Whether the button is shown is
// not tested here.
bool OnButton(const MapBoardState& b, std::int32_t button, std::int32_t x, std::int32_t y)
{
    const auto [left, top] = kButtonOrigins[static_cast<std::size_t>(button - 1)];
    return Inside(x, y, b.x + left, b.y + top, b.x + left + 22, b.y + top + 22);
}

bool InBoard(const MapBoardState& b, std::int32_t x, std::int32_t y)
{
    return Inside(x, y, b.x, b.y, b.x + kMapBoardWidth, b.y + kMapBoardHeight);
}

bool InFoldBox(const MapBoardState& b, std::int32_t x, std::int32_t y)
{
    return Inside(x, y, b.x + 16, b.y + 19, b.x + 32, b.y + 35);
}

void LeaveRegionMode(MapBoardState& b)
{
    b.regionMode = false;
    b.hoveredRegion = -1;
    b.selectedRegion = -1;
}

void EnterRegionMode(MapBoardState& b)
{
    b.regionMode = true;
    b.hoveredRegion = -1;
    b.selectedRegion = -1;
}

// selectedRegion keeps its value here. Hit tests look at regionMode before it, and EnterRegionMode
// clears it when the overview opens again.
void ResetViewState(MapBoardState& b)
{
    b.regionMode = false;
    b.hoveredRegion = -1;
    b.pressedButton = 0;
}

std::u16string Decimal(std::int32_t value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

void ResetMapBoard(MapBoardState& board, const MapBoardRecord& record)
{
    if (!record.boardData)
        return;
    board.hasBoard = record.hasBoard;
    board.boardMapId = record.boardMapId;
    board.mapSize = record.mapSize;
    board.customSize = record.customSize;
    board.imageWidth = record.imageWidth;
    board.imageHeight = record.imageHeight;
    board.dungeonMaps = record.dungeonMaps;
    board.regions = record.regions;
    // The flags are sized to the regions, not to the record's list, so a region index is valid for
    // both vectors. Regions beyond a shorter list stay disabled, and surplus flags are ignored.
    board.regionEnabled.assign(board.regions.size(), false);
    for (std::size_t i = 0; i < board.regions.size() && i < record.regionEnabled.size(); ++i)
        board.regionEnabled[i] = record.regionEnabled[i] != 0;
    // Old hovered and selected indices could point past the end of the new region list, so they
    // are dropped.
    LeaveRegionMode(board);
}

bool ToggleMapBoard(MapBoardState& board)
{
    board.open = !board.open;
    ResetViewState(board);
    return board.open;
}

bool CloseMapBoard(MapBoardState& board)
{
    if (!board.open)
        return false;
    board.open = false;
    ResetViewState(board);
    return true;
}

bool MapBoardButtonShown(const MapBoardState& board, std::int32_t button)
{
    if (button == 1)
        return true;
    if (button < 2 || button > 4 || board.folded)
        return false;
    // The overview is region mode with nothing chosen. Button 3 belongs to it alone, and button 4
    // to the map and to a chosen region.
    const bool overview = board.regionMode && board.selectedRegion == -1;
    if (button == 3)
        return overview;
    if (button == 4)
        return !overview;
    return true;
}

std::int32_t MapBoardButtonAt(const MapBoardState& board, std::int32_t x, std::int32_t y)
{
    for (std::int32_t button = 1; button <= 4; ++button)
        if (MapBoardButtonShown(board, button) && OnButton(board, button, x, y))
            return button;
    return 0;
}

// Region rectangles are relative to the image corner. Where two overlap, the one earlier in the
// list wins.
std::int32_t MapBoardRegionAt(const MapBoardState& board, std::int32_t x, std::int32_t y)
{
    const std::int32_t ix = board.x + kImageLeft;
    const std::int32_t iy = board.y + kImageTop;
    for (std::size_t i = 0; i < board.regions.size(); ++i)
    {
        const MapRegion& r = board.regions[i];
        if (Inside(x, y, ix + r.left, iy + r.top, ix + r.right, iy + r.bottom))
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

// Scales the 512 pixel image to mapSize and flips the vertical axis, since z grows upwards on the
// image. With mapSize 2048, a point 256 right of and 128 below the image corner gives x 256 / 512
// * 2048 = 1024 and z 2048 - 512 = 1536. The outermost pixel line of the image is left out, so
// offsets run from 1 to 511.
std::optional<std::pair<float, float>> BoardToMapPoint(const MapBoardState& board, std::int32_t x, std::int32_t y)
{
    if (!Inside(x, y, board.x + 17, board.y + 44, board.x + 527, board.y + 554))
        return std::nullopt;
    if (board.regionMode && board.selectedRegion != -1)
        return std::nullopt;
    const float size = static_cast<float>(board.mapSize);
    const float worldX = static_cast<float>(x - board.x - kImageLeft) / 512.0f * size;
    const float worldZ = size - static_cast<float>(y - board.y - kImageTop) / 512.0f * size;
    return std::pair{worldX, worldZ};
}

// Mirrors the tests of ClickMapBoard without changing state. A control added there must be added
// here too, or pressing it would also start carrying the board.
bool MapBoardGripsAt(const MapBoardState& board, const MapBoardClickFacts& facts, std::int32_t x,
                     std::int32_t y)
{
    if (!board.open || !board.hasBoard || !InBoard(board, x, y) || OnButton(board, 1, x, y))
        return false;
    if (!board.regionMode && InFoldBox(board, x, y))
        return false;
    if (!board.folded &&
        (MapBoardButtonAt(board, x, y) != 0 ||
         (board.regionMode && board.selectedRegion == -1 && MapBoardRegionAt(board, x, y) != -1)))
        return false;
    return !(facts.gameMaster && facts.canMove && BoardToMapPoint(board, x, y));
}

MapBoardClick ClickMapBoard(MapBoardState& board, const MapBoardClickFacts& facts, std::int32_t x, std::int32_t y,
                            const std::function<bool(std::int32_t, std::int32_t)>& filter)
{
    MapBoardClick click;
    if (!board.open || !board.hasBoard)
        return click;
    // Taken is assumed from here on, and only a press that ends outside the board clears it at the
    // bottom.
    click.taken = true;
    if (filter && filter(x, y))
        return click;
    // The close button is tested before the fold state, because it also works on a folded board.
    if (OnButton(board, 1, x, y))
    {
        board.pressedButton = 1;
        return click;
    }
    if (!board.regionMode && InFoldBox(board, x, y))
    {
        board.folded = !board.folded;
        return click;
    }
    if (!board.folded)
    {
        if (const std::int32_t button = MapBoardButtonAt(board, x, y); button != 0)
        {
            board.pressedButton = button;
            return click;
        }
        if (board.regionMode && board.selectedRegion == -1)
        {
            const std::int32_t i = MapBoardRegionAt(board, x, y);
            if (i != -1)
            {
                // Marking the region as hovered keeps the next UpdateMapBoardHover from seeing a
                // new region and clearing a notice set below.
                board.hoveredRegion = i;
                const MapRegion& region = board.regions[static_cast<std::size_t>(i)];
                // Choosing the region the player stands in returns to the map view, provided the
                // board shows that same map.
                if (region.mapNum == facts.currentMap && facts.currentMap == board.boardMapId)
                {
                    if (!board.regions.empty())
                        LeaveRegionMode(board);
                    return click;
                }
                // A region without a map swallows the press and leaves any notice as it was.
                if (region.mapNum == -1)
                    return click;
                board.notice = false;
                // Faction 0 is barred from regions of country 2, any other faction from those of
                // country 1. Game masters skip this check but still need the region to be enabled.
                const std::int32_t blockedCountry = facts.faction != 0 ? 1 : 2;
                if (!facts.gameMaster && region.country == blockedCountry)
                    board.notice = true;
                else if (board.regionEnabled[static_cast<std::size_t>(i)])
                    board.selectedRegion = i;
                return click;
            }
        }
    }
    // Comes after the controls, so a press on a button or region never becomes a move.
    if (facts.gameMaster && facts.canMove)
    {
        if (const auto point = BoardToMapPoint(board, x, y))
        {
            click.gmMove = point;
            return click;
        }
    }
    // A bare part stays with the board (the window manager carries it from there).
    if (InBoard(board, x, y))
        return click;
    click.taken = false;
    return click;
}

MapBoardRelease ReleaseMapBoard(MapBoardState& board, std::int32_t x, std::int32_t y)
{
    MapBoardRelease release;
    if (!board.open)
        return release;
    const std::int32_t button = board.pressedButton;
    // Cleared before any test, so releasing away from the button cancels the press instead of
    // leaving it armed.
    board.pressedButton = 0;
    if (button == 0)
        return release;
    release.taken = true;
    // The button may have been hidden since the press. If button 4 is held and a right click opens
    // the overview, 4 is no longer shown and the release is taken without effect.
    if (!MapBoardButtonShown(board, button) || !OnButton(board, button, x, y))
        return release;
    switch (button)
    {
    case 1:
        release.closed = CloseMapBoard(board);
        break;
    case 2:
    // Both buttons lead back to the map: 2 from any mode, 3 from the overview.
    case 3:
        if (!board.regions.empty())
            LeaveRegionMode(board);
        break;
    // Also leads from a chosen region back to the overview, since entering region mode clears the
    // choice.
    case 4:
        if (!board.regions.empty())
            EnterRegionMode(board);
        break;
    default:
        break;
    }
    return release;
}

bool RightClickMapBoard(MapBoardState& board, std::int32_t x, std::int32_t y)
{
    if (!board.open || !board.hasBoard || board.folded || !InBoard(board, x, y) || board.regions.empty())
        return false;
    // Toggles between map and overview. From a chosen region it goes back to the overview, not to
    // the map.
    if (board.regionMode && board.selectedRegion == -1)
        LeaveRegionMode(board);
    else
        EnterRegionMode(board);
    return true;
}

void UpdateMapBoardHover(MapBoardState& board, std::int32_t cursorX, std::int32_t cursorY)
{
    if (!board.open || !board.hasBoard || board.folded || !board.regionMode || board.selectedRegion != -1)
        return;
    const std::int32_t region = MapBoardRegionAt(board, cursorX, cursorY);
    // Moving off every region keeps the notice. It goes once the cursor enters a region again,
    // even the same one, because hoveredRegion was -1 in between.
    if (region != board.hoveredRegion && region != -1 && board.notice)
        board.notice = false;
    board.hoveredRegion = region;
}

// Owners 0..2 give their own number except on maps 105 and 108, and owners 101..103 give 3 on
// every map. So owner 1 on map 105 has no marker, while owner 102 there has kind 3. Other owners
// have none.
std::optional<std::int32_t> RelicMarkerKind(std::uint8_t owner, std::int32_t map)
{
    if (owner <= 2 && map != 105 && map != 108)
        return owner;
    if (owner >= 101 && owner <= 103)
        return 3;
    return std::nullopt;
}

bool MapHasNoRelicMarkers(std::int32_t map)
{
    return map == 68 || map == 69 || map == 75 || map == 76;
}

std::u16string MapBoardMapName(std::int32_t map, const std::function<std::u16string(std::uint32_t)>& message)
{
    // A negative map number skips the lookup, as the cast would turn it into a huge one, and is
    // shown as its digits, for example -1.
    const std::uint32_t id = map >= 0 ? MapNameMessageId(static_cast<std::uint32_t>(map)) : 0;
    if (id != 0 && message)
        return message(id);
    return Decimal(map);
}

MapBoardView BuildMapBoardView(const MapBoardState& board, const MapBoardFacts& facts)
{
    MapBoardView view;
    if (!board.open || !board.hasBoard)
        return view;
    view.open = true;
    view.state = MapBoardViewState{board.open,          board.x,      board.y,
                                   board.folded,        board.regionMode, board.hoveredRegion,
                                   board.selectedRegion, board.notice, board.pressedButton};
    view.cursorX = facts.cursorX;
    view.cursorY = facts.cursorY;
    view.boardMapId = board.boardMapId;
    for (std::int32_t button = 1; button <= 4; ++button)
    {
        const std::size_t i = static_cast<std::size_t>(button - 1);
        view.buttonShown[i] = MapBoardButtonShown(board, button);
        // State 2 needs the press to have begun on this same button. Sliding onto another one with
        // the mouse held gives only state 1.
        if (view.buttonShown[i] && OnButton(board, button, facts.cursorX, facts.cursorY))
            view.buttonState[i] = facts.leftDown && board.pressedButton == button ? 2 : 1;
    }
    const std::int32_t ix = board.x + kImageLeft;
    const std::int32_t iy = board.y + kImageTop;
    if (board.regionMode)
    {
        view.regions = board.regions;
        if (board.selectedRegion == -1)
            view.title = facts.message ? facts.message(kMapBoardRegionTitleMessage) : std::u16string();
        else
            view.title = MapBoardMapName(board.regions[static_cast<std::size_t>(board.selectedRegion)].mapNum,
                                         facts.message);
        if (facts.currentMap == board.boardMapId)
        {
            for (const MapRegion& r : board.regions)
            {
                if (r.mapNum != facts.currentMap)
                    continue;
                // Centres a 16 pixel marker on the region: the image offset 16 less half the
                // marker is 8, and 43 less 8 is 35. A region from 100 to 140 gives board.x + 128.
                view.hereX = board.x + r.left + (r.right - r.left) / 2 + 8;
                view.hereY = board.y + r.top + (r.bottom - r.top) / 2 + 35;
                view.hereValid = true;
                break;
            }
        }
        // Region mode ends here, so the player's arrow, relics and party members are not placed on
        // the overview or on a region's picture.
        return view;
    }
    view.title = MapBoardMapName(board.boardMapId, facts.message);
    // Markers are hidden on boards of custom size and while the player is on map 25, unless the
    // reveal effect is active.
    view.markersShown = (!board.customSize && facts.currentMap != 25) || facts.revealEffect;
    if (!view.markersShown)
        return view;
    // A negative size becomes 0 instead of wrapping to a huge unsigned value.
    const std::uint32_t size = board.mapSize > 0 ? static_cast<std::uint32_t>(board.mapSize) : 0;
    const auto point = [&](float x, float z)
    { return MapToBoardPoint(x, z, size, board.customSize, board.imageWidth, board.imageHeight); };
    // The arrow is placed only when the board shows the map the player is on, since the
    // coordinates belong to that map.
    if (facts.currentMap == board.boardMapId)
    {
        const UiPoint own = point(facts.ownX, facts.ownZ);
        view.ownX = own.x + ix;
        view.ownY = own.y + iy;
        view.ownValid = true;
        const float length = std::hypot(facts.yawSin, facts.yawCos);
        // Rounding can push the quotient slightly past 1, where acos would return NaN, hence the
        // clamp. A zero vector counts as cosine 1, which gives heading 0.
        const float c = length > 0.0f ? std::clamp(facts.yawCos / length, -1.0f, 1.0f) : 1.0f;
        view.heading = std::acos(c);
        // acos yields only 0 to pi, so the sine picks the side: sine 1 with cosine 0 gives pi / 2,
        // and sine -1 gives -pi / 2.
        if (facts.yawSin <= 0.0f)
            view.heading = -view.heading;
    }
    if (!MapHasNoRelicMarkers(facts.currentMap))
    {
        for (const MapBoardRelic& relic : facts.relics)
        {
            const std::optional<std::int32_t> kind = RelicMarkerKind(relic.owner, facts.currentMap);
            if (!kind)
                continue;
            const UiPoint p = point(relic.x, relic.z);
            view.relics.push_back({p.x + ix - 16, p.y + iy - 16, *kind});
        }
    }
    for (const MapBoardMember& member : facts.members)
    {
        if (member.map != facts.currentMap)
            continue;
        const UiPoint p = point(member.x, member.z);
        MapMemberMarker marker;
        marker.x = p.x + ix - 8;
        marker.y = p.y + iy - 8;
        // Without a converter the name is widened byte by byte, which suits only plain ASCII.
        marker.name = facts.wideName ? facts.wideName(member.name) : std::u16string(member.name.begin(), member.name.end());
        // Counts the bytes of the stored name, which can differ from the length of the widened
        // one.
        marker.nameLength = member.name.size();
        // The marker's corner lies 8 pixels left of and above the member's point, so this 16 pixel
        // box is centred on the member.
        marker.hovered = Inside(facts.cursorX, facts.cursorY, marker.x, marker.y, marker.x + 16, marker.y + 16);
        view.members.push_back(std::move(marker));
    }
    return view;
}

std::optional<std::uint32_t> MapBoardTravelTarget(const MapBoardState& state)
{
    if (!state.open || !state.hasBoard)
        return std::nullopt;
    // The low 16 bits carry the map number and bit 16 is set on top, so map 68 gives 65536 + 68 =
    // 65604, and map 0 still gives a nonzero value.
    if (!state.regionMode)
        return static_cast<std::uint32_t>(state.boardMapId & 0xFFFF) | 1u << 16;
    // Covers the overview, where the index is -1, and keeps the access below within the region
    // list.
    if (state.selectedRegion < 0 || state.selectedRegion >= static_cast<std::int32_t>(state.regions.size()))
        return std::nullopt;
    return static_cast<std::uint32_t>(state.regions[static_cast<std::size_t>(state.selectedRegion)].mapNum & 0xFFFF) |
           1u << 16;
}

} // namespace native
