#pragma once
// The pump's look at each message before it is dispatched: Alt+Enter, the notice box, the
// gambling house, the options window's hotkey capture, the world's text fields, movement
// keys and hotkeys, and the front-end screens' keys. Messages it consumes are never
// dispatched.

#include "client/app/input_host.h"
#include "client/app/mouse_routing.h"
#include "platform/window.h"

#include <array>
#include <cstdint>

namespace native
{

inline constexpr std::size_t kEscapeKeyAction = 19;
inline constexpr std::size_t kOptionsKeyAction = 13;
// Hotkey position 15 toggles the bag window; I (scan code 0x17) until the key table is read.
inline constexpr std::size_t kInventoryKeyAction = 15;
inline constexpr std::uint8_t kInventoryScanCode = 0x17;
// Hotkey position 11 toggles the skill window; K (scan code 0x25) without the options' table.
inline constexpr std::size_t kSkillKeyAction = 11;
inline constexpr std::uint8_t kSkillScanCode = 0x25;
// Hotkey position 16 toggles the basic actions window; B (scan code 0x30) without the table.
inline constexpr std::size_t kBasicActionsKeyAction = 16;
inline constexpr std::uint8_t kBasicActionsScanCode = 0x30;
// Hotkey position 14 shows and hides the minimap; V by default.
inline constexpr std::size_t kMinimapKeyAction = 14;
// Hotkey position 18 opens and closes the map board; M (scan code 0x32) by default.
inline constexpr std::size_t kMapBoardKeyAction = 18;

struct KeyRouteContext
{
    WindowRouting& routing;
    InputHost& host;
    platform::WindowSystem& windows;
};

// True when the message was consumed. Exceptions of the functions it calls pass through.
bool RouteKeyboardMessage(KeyRouteContext& context, const platform::WindowMessage& message);

// The next occupied character slot from slot, stepping by step (-1 or +1) around the five
// slots, at most four steps; slot unchanged when none of them is occupied.
std::int32_t NextOccupiedSlot(std::int32_t slot, std::int32_t step, const std::array<bool, 5>& occupied);

} // namespace native
