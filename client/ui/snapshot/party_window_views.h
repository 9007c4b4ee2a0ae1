#pragma once
// The party mini-bar and the resurrection dialog as the frame shows them: what their logic
// hands the drawing. Positions are absolute interface pixels; an `open` of false draws nothing.

#include "client/ui/snapshot/inventory_view.h"
#include "client/ui/snapshot/npc_window_views.h"

#include <array>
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
    FramedPieceList tooltip; // the pointed effect icon's, drawn over every window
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


// One member card of the union windows: a 96 x 33 box at an absolute place with the member's
// name, an optional second text (the level), its health bar and the leader mark.
struct MemberCardView
{
    std::int32_t x = 0, y = 0;
    float highlight = 0.0f; // 0, 0.25, 0.5 or 0.75
    bool hasBar = false;
    std::u16string secondText;
    std::u16string name;
    std::uint32_t nameColour = 0xFFEDEDE3; // ARGB
    std::int32_t barWidth = 0;             // 0..90
    std::int32_t classIcon = -1;           // the class icon cell 0..7, -1 none
    std::int32_t leaderMark = 0;           // 0 none, 1 leader, 2 second
};

// The union party setup window ("Raid Group"): options, slider, buttons and its 30 slots.
struct RaidGroupView
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    std::array<bool, 6> options{};
    std::int32_t pressedButton = 0; // 0 none, 1 close, 2 OK, 3 Cancel
    std::int32_t hoveredButton = 0;
    std::vector<MemberCardView> members;
    std::int32_t knobOffset = 0;
    bool knobActive = false;
};

// The union party window: 30 slots of one page (five groups of six) and its page buttons.
struct UnionPartyPagesView
{
    bool visible = false;
    std::uint32_t fadeColor = 0xFFFFFFFF; // its alpha is the window's opacity
    std::int32_t x = 0, y = 0;
    std::int32_t page = 0;
    std::vector<MemberCardView> members;
};

// The union party panel: five group tabs over the six rows of the current group.
struct UnionPanelView
{
    bool visible = false;
    std::int32_t x = 0, y = 0;
    std::array<std::int32_t, 5> tabStates{}; // 3 current, 2 pressed under the pointer, 1 under it
    std::int32_t page = 0;
};

// The union's information panel: members, classes, loot mode and automatic invitation.
struct PartyInfoView
{
    bool visible = false;
    std::int32_t x = 0, y = 0;
    std::int32_t memberCount = 0;
    std::array<std::int32_t, 6> classCounts{};
    bool showClasses = false;
    std::int32_t lootMode = 0;
    bool autoInvite = false;
};

} // namespace native
