#pragma once
// The union party's three windows as the player uses them: the panel (five group tabs over the
// six rows of a group), the window (30 slots of a page of five groups) and the setup window
// (loot mode, automatic invitation, window options, opacity slider and the 30-slot board on
// which the leader moves members). Every function that reads the roster runs under the world
// state's mutex; what they ask of the rest of the game (requests, menus, prompts, settings)
// comes back in their results.

#include "client/features/skills_party/union_window_geometry.h"
#include "client/net/frames.h"
#include "client/ui/snapshot/party_window_views.h"
#include "client/world/raid_roster.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::int32_t kUnionWindowWidth = 490;
inline constexpr std::int32_t kUnionWindowHeight = 210;
inline constexpr std::int32_t kUnionPanelWidth = 160;
inline constexpr std::int32_t kUnionPanelHeight = 312;
inline constexpr std::int32_t kUnionSetupWidth = 575;
inline constexpr std::int32_t kUnionSetupHeight = 440;
inline constexpr std::int32_t kUnionInfoWidth = 272;
inline constexpr std::int32_t kUnionOptionPrompt = 20; // the yes/no prompt of automatic invitation
inline constexpr std::int32_t kUnionNoLootMessage = 6511;
inline constexpr std::int32_t kUnionInvitePromptMessage = 6512;
// The settings of the union windows: the opacity in percent; the key keeps the spelling the
// settings files already carry.
inline constexpr std::u16string_view kUnionAlphaKey = u"ALPAH_VALUE";

struct UnionWindowsState
{
    std::int32_t selectedSlot = -1;
    std::int32_t moveSource = -1;
    bool setupOpen = false;
    // 0-2 the loot modes (a radio group), 3 automatic invite, 4 show window, 5 unlock window.
    std::array<std::uint8_t, 6> boxes{0, 0, 0, 0, 0, 1};
    std::int32_t pressedElement = 0; // 0 none, 1 close, 2 OK, 3 cancel
    float opacity = 1.0f;
    float committedOpacity = 1.0f;
    bool unlocked = true; // kept across world entries
    std::int32_t windowX = 520, windowY = 425;
    std::int32_t panelX = 25, panelY = 150;
    std::int32_t setupX = 262, setupY = 105;
    // The information panel's place and height as last laid out (its place is the dock entry's).
    std::int32_t infoX = 0, infoY = 0, infoHeight = 0;
    UnionSliderState slider;
    std::int32_t currentGroup = 0; // 0-24
    std::int32_t page = 0;         // five groups a page
    std::int32_t pressedTab = -1;
    bool promptUp = false; // the automatic invitation prompt waits for its answer
};

// Sets the state to its world-entry values and takes the opacity from the saved percent text
// (missing or empty: 1.0, and the result asks for "100" to be written; kept within 0-100; not a
// finite number: 0).
bool ResetUnionPartyWindows(UnionWindowsState& state, const std::optional<std::u16string>& alphaText);

// Where the own character stands in the roster and what it looks like now.
struct UnionOwnFacts
{
    std::uint32_t id = 0;
    std::string name;
    std::uint32_t hp = 0, maxHp = 0;
    std::uint16_t level = 0;
    std::uint8_t characterClass = 0;
};

struct UnionMenuAsk
{
    std::int32_t kind = 0; // 1 union commands, 2 a slot's member
    std::uint32_t targetId = 0;
};

struct UnionPressResult
{
    bool handled = false;
    std::optional<WorldPacket> request;   // 0x0B12
    std::optional<UnionMenuAsk> menu;     // opens at the pointer
    std::optional<std::uint32_t> select;  // a panel row's member becomes the target
    bool askInvitePrompt = false;         // prompt 20 with message 6512
};

// A press on the union windows (screen width and height for the drags' limits).
UnionPressResult PressUnionWindows(UnionWindowsState& state, const RaidRoster& roster, std::int32_t x, std::int32_t y,
                                   bool right);

// Whether a left press at the point (relative to the window) grips the window for the window
// manager to carry: the union window when it is unlocked, off its slot cells; the setup window off
// its buttons, slider, option boxes and (in a union) slots, never while the invitation prompt waits.
bool UnionWindowGripsAt(const UnionWindowsState& state, std::int32_t rx, std::int32_t ry);
bool UnionSetupGripsAt(const UnionWindowsState& state, const RaidRoster& roster, std::int32_t rx, std::int32_t ry);
// The panel: off its group tabs and member rows, never while the setup window is open.
bool UnionPanelGripsAt(const UnionWindowsState& state, std::int32_t rx, std::int32_t ry);

struct UnionReleaseResult
{
    bool handled = false;
    std::optional<bool> closeSetup; // true OK, false cancel
};
UnionReleaseResult ReleaseUnionWindows(UnionWindowsState& state, std::int32_t x, std::int32_t y);

struct UnionSetupClose
{
    std::vector<WorldPacket> requests;
    bool noLootMode = false; // message 6511; the window stays open
    bool saved = false;      // ALPAH_VALUE and, in a union, UNION_WINODW_VISIBLE are written
    std::int32_t alphaPercent = 100;
    std::optional<bool> windowVisible;
};
UnionSetupClose CloseUnionSetup(UnionWindowsState& state, RaidRoster& roster, bool ok);

// The answer to the automatic invitation prompt: a no unchecks the box again.
void AnswerUnionOptionPrompt(UnionWindowsState& state, bool yes);

// Once a frame: the slider while the left button is held, Ctrl+1..5 on the panel.
void UpdateUnionPartyDrag(UnionWindowsState& state, const RaidRoster& roster, std::int32_t cursorX,
                          std::int32_t cursorY, bool leftHeld, std::optional<std::int32_t> ctrlDigit);

// What the union menu's chosen code does to the windows (the request is the caller's):
// 6504/6505 the panel, 6506 the move source, 6500 a new union's preview, 6503 the settings.
// True when the setup window is to open.
bool ApplyUnionMenuChoice(UnionWindowsState& state, RaidRoster& roster, const std::vector<PartyMember>& party,
                          std::int32_t code);

// The records the interface draws; each is closed while its window is not shown.
RaidGroupView BuildUnionSetupView(const UnionWindowsState& state, const RaidRoster& roster, const UnionOwnFacts& own,
                                  std::int32_t mouseX, std::int32_t mouseY);
UnionPartyPagesView BuildUnionPartyWindowView(const UnionWindowsState& state, const RaidRoster& roster,
                                              const UnionOwnFacts& own);
UnionPanelView BuildUnionPartyPanelView(const UnionWindowsState& state, const RaidRoster& roster, std::int32_t mouseX,
                                        std::int32_t mouseY);
// The six members of the panel's current group (empty slots as nothing), in row order.
std::vector<std::pair<std::int32_t, const PartyMember*>> UnionPanelMembers(const UnionWindowsState& state,
                                                                           const RaidRoster& roster);

// The union information panel (sheet 7): its size and default place follow its content.
std::int32_t UnionInfoHeight(bool leaderOrSecond, std::int32_t lootType);
std::pair<std::int32_t, std::int32_t> UnionInfoDefaultPlace(std::int32_t height, std::int32_t screenWidth,
                                                            std::int32_t screenHeight);
PartyInfoView BuildUnionInfoView(const RaidRoster& roster, const UnionOwnFacts& own);

// The page button of the union party window under a point: above the window, or below it while
// the window stands within 25 pixels of the top.
std::optional<std::int32_t> UnionPageTabAt(const UnionWindowsState& state, std::int32_t x, std::int32_t y);

// The class icon cell of a class 0-5 (another class: 0).
std::int32_t UnionClassIconCell(std::int32_t characterClass);

} // namespace native
