#pragma once
// The player card window: another character's worn equipment as the server listed it (0x0307),
// opened where the pointer is when the answer arrives, dragged by any press inside it, closed by
// its button, a key, or by itself when its subject walks more than 3 units away.

#include "client/net/authoritative_inventory.h"
#include "client/world/player_card.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::int32_t kPlayerCardWidth = 256;
inline constexpr std::int32_t kPlayerCardHeight = 287;

struct PlayerCardEntry
{
    std::uint8_t slot = 0; // 0..16
    InventoryItem item;
};

struct PlayerCard
{
    bool dataReady = false; // an equipment answer was taken over
    bool open = false;
    std::uint32_t subjectId = 0;
    std::int32_t x = 0, y = 0;
    bool pressed = false; // on the close button
    bool dragging = false;
    std::int32_t grabX = 0, grabY = 0;
    std::vector<PlayerCardEntry> items;
    // The "Player Card" text panel, opened at the pointer when the card was asked for: its rows
    // (prefix and value); none while it is closed. It closes with the card.
    std::vector<std::u16string> textRows;
    std::int32_t textX = 0, textY = 0;
};

// What the text panel shows of its character; empty texts are unknown or none.
struct PlayerCardTextFacts
{
    std::u16string name;
    std::u16string guild;
    bool modeShown = false; // the server shows character modes (feature 0x80)
    bool ultimate = false;
    std::u16string ascension; // "Ascension N"; empty at Ascension level 0
    std::u16string title, aura, skillSkin; // the worn cosmetics' names; empty: the default
};
// The rows: the name (when known), "Guild: " (when it has one), "Mode: " (when shown), then
// "Title: ", "Aura: " and "Skill skin: " with "Default" for none.
std::vector<std::u16string> PlayerCardTextRows(const PlayerCardTextFacts& facts);

// The item record the tooltips and icons read: type, type id, count 1, the quality, gems and the
// craft name.
InventoryItem PlayerCardItemRecord(const PlayerCardItem& item);

// Forgets the card: nothing ready, closed, no subject.
void ClosePlayerCard(PlayerCard& card);

// One frame: takes a pending answer over (slots above 16 are left out), opens a ready card at
// (cursor - 20, cursor - 170), and closes an open one (or the text panel still waiting for its
// card) whose subject stands more than 3 units from the own character (a subject no longer known
// keeps it open). True when the card closed by distance.
bool StepPlayerCard(PlayerCard& card, std::optional<std::vector<PlayerCardItem>> answer, std::int32_t cursorX,
                    std::int32_t cursorY, const std::optional<std::array<float, 3>>& ownPosition,
                    const std::optional<std::array<float, 3>>& subjectPosition);

// Mouse: a press inside the window is taken (the close button pressed when it lies on it) and
// starts a drag. A release ends both; true in `closed` when the button was pressed and released
// on it (the card is then closed). Handled when something was pressed or dragged.
bool PressPlayerCard(PlayerCard& card, std::int32_t x, std::int32_t y);
bool ReleasePlayerCard(PlayerCard& card, std::int32_t x, std::int32_t y, bool& closed);
// Moves a dragged card, kept inside the client area.
void DragPlayerCard(PlayerCard& card, std::int32_t x, std::int32_t y, std::int32_t clientWidth,
                    std::int32_t clientHeight);
// With a card ready: closes it and is handled.
bool ClosePlayerCardByKey(PlayerCard& card);

// The close button's state: 2 pressed, 1 under the cursor, 0 otherwise.
std::int32_t PlayerCardCloseState(const PlayerCard& card, std::int32_t cursorX, std::int32_t cursorY);
// The entry whose slot lies under the cursor, if any.
const PlayerCardEntry* PlayerCardItemAt(const PlayerCard& card, std::int32_t cursorX, std::int32_t cursorY);

} // namespace native
