#pragma once
// The party mini-bar and the resurrection dialog as the frame shows them: what their logic
// hands the drawing. Positions are absolute interface pixels; an `open` of false draws nothing.

#include "client/ui/snapshot/npc_window_views.h"

#include <cstdint>
#include <string>
#include <vector>

namespace native
{

// One effect on a party member: where its 16 x 16 icon goes and how it looks.
struct PartyEffectIconView
{
    std::int32_t x = 0, y = 0;
    std::uint16_t icon = 0;
    bool iconValid = false; // the skill is known
    bool harmful = false;   // pulses with the view's blink alpha
};

struct PartyRowView
{
    std::u16string name;
    std::uint32_t level = 0;
    std::uint8_t classId = 0;
    std::uint32_t health = 0, mana = 0, stamina = 0;
    std::uint32_t maxHealth = 0, maxMana = 0, maxStamina = 0;
    std::uint32_t incomingHeal = 0;
    std::uint32_t nameColour = 0xFFEDEDE3; // ARGB
    bool selected = false;
    std::vector<PartyEffectIconView> effects;
};

struct PartyWindowView
{
    bool open = false;
    std::int32_t x = 100, y = 100;
    std::vector<PartyRowView> rows; // party order
    std::uint32_t blinkColour = 0xFFFFFFFF;
};

// One button of the resurrection dialog: its look (0..4), where it lies and its state
// (0 idle, 1 under the pointer, 2 under the pointer while pressed).
struct ResurrectionButtonView
{
    std::int32_t artId = 0;
    std::int32_t x = 0, y = 0;
    std::int32_t state = 0;
};

struct ResurrectionDialogView
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    std::vector<ResurrectionButtonView> buttons;
    std::vector<DialogTextItem> texts; // the text's lines, the countdown, the button labels
};

// The warning window of map 50: three labelled figures the server reports.
struct WarningWindowView
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    std::vector<DialogTextItem> texts; // labels and values, absolute positions
};

} // namespace native
