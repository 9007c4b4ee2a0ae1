#pragma once
// The warning window: on map 50 the server reports three figures (a counter, a second value and
// the id of a character whose name is shown). While the counter is not zero a small movable
// window (244 x 131) shows them; its close box or the key shuts it, and the first of those
// writes a line into the chat. Only on map 50 is it drawn or touched by the mouse.

#include "client/ui/snapshot/party_window_views.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace native
{

inline constexpr std::uint16_t kWarningWindowMap = 50;
inline constexpr std::int32_t kWarningWindowWidth = 244;
inline constexpr std::int32_t kWarningWindowHeight = 131;
// The chat line the first close writes.
inline constexpr std::uint32_t kWarningDismissedMessage = 8008;

struct WarningFigures
{
    std::uint32_t counter = 0;
    std::uint32_t second = 0;
    std::uint32_t nameId = 0;
};

struct WarningWindowState
{
    std::int32_t x = 30, y = 160;
    bool open = false;
    bool closePressed = false;
    bool dragging = false;
    std::int32_t grabX = 0, grabY = 0;
    bool dismissed = false; // closed once since entering the world
};

// What a close or the key asks of the rest of the client.
struct WarningWindowEffects
{
    std::optional<std::int32_t> sound;         // interface sound at full volume
    bool dismissedLine = false;                // write the dismissed message into the chat
};

// Once a frame. Outside the world the window goes back to its place, closed, and is no longer
// dismissed; in the world it opens by itself when the counter is not zero and it was not
// dismissed, and closes off map 50.
void UpdateWarningWindow(WarningWindowState& window, bool inWorld, std::uint16_t map, const WarningFigures& figures);
// Left press: the close box arms the close; elsewhere in the window a drag starts.
bool PressWarningWindow(WarningWindowState& window, std::uint16_t map, std::int32_t x, std::int32_t y);
// Mouse move while dragging, kept inside the interface; never takes the move.
void DragWarningWindow(WarningWindowState& window, std::int32_t x, std::int32_t y, std::int32_t uiWidth,
                       std::int32_t uiHeight);
// Left release: true when the press was the window's.
bool ReleaseWarningWindow(WarningWindowState& window, std::int32_t x, std::int32_t y, WarningWindowEffects& effects);
// The key: flips the window on map 50.
WarningWindowEffects ToggleWarningWindow(WarningWindowState& window, std::uint16_t map);

struct WarningWindowTexts
{
    std::u16string counterLabel; // message 8036
    std::u16string nameLabel;    // message 8056
    std::u16string secondLabel;  // message 8055
    std::optional<std::u16string> name; // the name of the name id, when known
};
WarningWindowView BuildWarningWindowView(const WarningWindowState& window, std::uint16_t map,
                                         const WarningFigures& figures, const WarningWindowTexts& texts);

} // namespace native
