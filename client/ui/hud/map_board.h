#pragma once
// The map board: the large movable map window (541 x 580) with the current map's image, the
// player's arrow, the relics and the other party members, and a region mode that shows the
// country overview whose regions can be chosen. The M key and the minimap's button open and
// close it; its data comes with every map, its place is kept in the window layout, and a game
// master's click on the image asks the server to move there.

#include "client/ui/snapshot/map_board_view.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace native
{

inline constexpr std::int32_t kMapBoardWidth = 541;
inline constexpr std::int32_t kMapBoardHeight = 580;
inline constexpr std::int32_t kMapBoardImageSize = 512;
inline constexpr std::int32_t kMapBoardSound = 8;
inline constexpr std::uint32_t kMapBoardRegionTitleMessage = 5424;

// The board half of a map's data, given at world entry and after each transfer.
struct MapBoardRecord
{
    bool boardData = false; // nothing changes without it
    bool hasBoard = false;
    bool partyMap = false;
    std::int32_t boardMapId = 0;
    std::int32_t mapSize = 0; // world units per image edge
    bool customSize = false;
    std::int32_t imageWidth = kMapBoardImageSize, imageHeight = kMapBoardImageSize;
    std::vector<std::int32_t> dungeonMaps;
    std::vector<MapRegion> regions;
    std::vector<std::uint8_t> regionEnabled; // parallel to regions
};

struct MapBoardState
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    bool folded = false;
    bool regionMode = false;
    std::int32_t hoveredRegion = -1;
    std::int32_t selectedRegion = -1;
    bool notice = false;
    std::int32_t pressedButton = 0;
    bool hasBoard = false;
    std::int32_t boardMapId = 0;
    std::int32_t mapSize = 0;
    bool customSize = false;
    std::int32_t imageWidth = kMapBoardImageSize, imageHeight = kMapBoardImageSize;
    std::vector<MapRegion> regions;
    std::vector<bool> regionEnabled;
    std::vector<std::int32_t> dungeonMaps;
};

// A new map: takes the record's board data (nothing changes without it) and leaves region mode.
// The open state and the place stay.
void ResetMapBoard(MapBoardState& board, const MapBoardRecord& record);
// Both leave region mode and end a press; the caller plays kMapBoardSound when they act.
bool ToggleMapBoard(MapBoardState& board);
bool CloseMapBoard(MapBoardState& board); // true when it was open

// Button 1 (close) always; 2, 3 and 4 never while folded; 3 only in region mode without a
// chosen region, 4 in every other case.
bool MapBoardButtonShown(const MapBoardState& board, std::int32_t button);
// The first shown button 1..4 under the point (edges included), 0 none.
std::int32_t MapBoardButtonAt(const MapBoardState& board, std::int32_t x, std::int32_t y);
// The destination the open board presets for quick travel (map number | 1 << 16): in region mode
// the chosen region's map, else the map the board shows; none while it is closed, has no board or
// no region is chosen.
std::optional<std::uint32_t> MapBoardTravelTarget(const MapBoardState& state);

// The region under the point, -1 none.
std::int32_t MapBoardRegionAt(const MapBoardState& board, std::int32_t x, std::int32_t y);

// The world point under the cursor on the image: none outside the image or while a region's
// picture is shown.
std::optional<std::pair<float, float>> BoardToMapPoint(const MapBoardState& board, std::int32_t x, std::int32_t y);

// What the player is, for the left press.
struct MapBoardClickFacts
{
    std::int32_t currentMap = 0;
    bool gameMaster = false;
    std::uint8_t faction = 0;  // the account's faction byte
    bool canMove = false;      // a world state to queue the game master's move on
};

struct MapBoardClick
{
    bool taken = false;
    std::optional<std::pair<float, float>> gmMove; // world x, z for the game master's move
};

// Where a left press grips the open board to carry it (the window manager does): inside it and on
// none of its controls (its buttons, the fold box, a region to choose, the game master's move).
bool MapBoardGripsAt(const MapBoardState& board, const MapBoardClickFacts& facts, std::int32_t x,
                     std::int32_t y);
// `filter` is offered the press first (the map radar filter); it may be empty. A press on no
// control is taken and does nothing here.
MapBoardClick ClickMapBoard(MapBoardState& board, const MapBoardClickFacts& facts, std::int32_t x, std::int32_t y,
                            const std::function<bool(std::int32_t, std::int32_t)>& filter = {});
struct MapBoardRelease
{
    bool taken = false;
    bool closed = false; // the close button: play kMapBoardSound
};
MapBoardRelease ReleaseMapBoard(MapBoardState& board, std::int32_t x, std::int32_t y);
bool RightClickMapBoard(MapBoardState& board, std::int32_t x, std::int32_t y);
// The world tick: the hovered region follows the cursor in region mode; a new one clears the
// blocked-region notice.
void UpdateMapBoardHover(MapBoardState& board, std::int32_t cursorX, std::int32_t cursorY);

// What the frame shows on the board.
struct MapBoardMember
{
    std::uint32_t id = 0;
    std::string name; // game text, as the party record keeps it
    std::int32_t map = 0;
    float x = 0.0f, z = 0.0f;
};
struct MapBoardRelic
{
    std::uint8_t owner = 0;
    float x = 0.0f, z = 0.0f;
};
struct MapBoardFacts
{
    std::int32_t currentMap = 0;
    float ownX = 0.0f, ownZ = 0.0f;
    float yawSin = 0.0f, yawCos = 1.0f; // the camera's yaw
    bool revealEffect = false;          // an active effect of kind 150
    std::vector<MapBoardRelic> relics;
    std::vector<MapBoardMember> members; // the other party members
    std::int32_t cursorX = 0, cursorY = 0;
    bool leftDown = false;
    std::function<std::u16string(std::uint32_t)> message; // the message table
    std::function<std::u16string(const std::string&)> wideName;
};

// The relic's marker kind: its owner's obelisk (0..2) off maps 105 and 108, a portal for 101..103.
std::optional<std::int32_t> RelicMarkerKind(std::uint8_t owner, std::int32_t map);
// Maps 68, 69, 75 and 76 place no relic markers.
bool MapHasNoRelicMarkers(std::int32_t map);
// The map's name: its title message, else its number.
std::u16string MapBoardMapName(std::int32_t map, const std::function<std::u16string(std::uint32_t)>& message);

MapBoardView BuildMapBoardView(const MapBoardState& board, const MapBoardFacts& facts);

} // namespace native
