#pragma once
// The party mini-bar: one 50-pixel row per member (52 apart) under a draggable origin. A left
// click on a row chooses that member as the target, a right click also asks for the player menu;
// a press anywhere in the bar starts a drag. The application gathers the members' facts under
// the world state's mutex and hands them in; nothing here touches the world state.

#include "client/ui/snapshot/party_window_views.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::int32_t kPartyBarWidth = 165;   // the drag area
inline constexpr std::int32_t kPartyRowWidth = 160;   // the rows
inline constexpr std::int32_t kPartyRowPitch = 52;
inline constexpr std::int32_t kPartyRowHeight = 50;
inline constexpr std::uint32_t kPartyNameDead = 0xFFA49D9D;
inline constexpr std::uint32_t kPartyNameSelected = 0xFFFFF4D4;
inline constexpr std::uint32_t kPartyNameLeader = 0xFFD6BCF7;
inline constexpr std::uint32_t kPartyNamePlain = 0xFFEDEDE3;

struct PartyMiniBarState
{
    std::int32_t x = 100, y = 100;
    std::int32_t selectedRow = -1;
    bool dragging = false;
    std::int32_t grabX = 0, grabY = 0;
    std::uint64_t memberCount = 0; // seen by the last update
};

// One effect on a member as the bar needs it.
struct PartyEffectFacts
{
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
    bool known = false;   // the skill's definition was found
    bool hidden = false;  // the definition hides it (own effects only)
    std::uint16_t icon = 0;
    bool harmful = false; // the definition's kind is 3
};

// One member: the own character's values come from the own status, the others' from the party
// record.
struct PartyMemberFacts
{
    std::uint32_t id = 0;
    std::u16string name;
    std::uint32_t level = 0;
    std::uint8_t classId = 0;
    std::uint32_t health = 0, mana = 0, stamina = 0;
    std::uint32_t maxHealth = 0, maxMana = 0, maxStamina = 0;
    std::uint32_t ascensionRank = 0;
    std::uint32_t pendingHeal = 0; // the heals on their way to the member
    bool own = false;
    std::vector<PartyEffectFacts> effects;
};

struct PartyBarFacts
{
    bool inParty = false;
    std::uint32_t leaderId = 0;
    std::vector<PartyMemberFacts> members;
    bool showIncomingHeal = false;
};

// Standard Roman numerals, greedy from the largest ("" for 0).
std::u16string RomanNumeral(std::uint32_t value);
// The top-left corner of effect icon k of row i.
std::pair<std::int32_t, std::int32_t> PartyEffectIconCorner(std::int32_t x, std::int32_t y, std::size_t row,
                                                            std::size_t k);

// The member a click chose: the target to select and, for a right click, the player menu's.
struct PartyBarPick
{
    std::uint32_t id = 0;
    std::u16string name;
    bool menu = false;
};

// A left or right press. `taken` says whether the press is consumed; `pick` the member chosen.
struct PartyBarPress
{
    bool taken = false;
    std::optional<PartyBarPick> pick;
};
PartyBarPress ClickPartyMiniBar(PartyMiniBarState& bar, const PartyBarFacts& facts, std::int32_t x, std::int32_t y,
                                bool rightButton);
// A move with the bar dragged: the origin follows the pointer, kept inside W x H.
bool DragPartyMiniBar(PartyMiniBarState& bar, std::size_t memberCount, std::int32_t x, std::int32_t y,
                      bool leftButtonDown, std::int32_t uiWidth, std::int32_t uiHeight);
// Ends a drag; whether one was active.
bool EndPartyMiniBarDrag(PartyMiniBarState& bar);
// Once a frame: a change of the member count clears the selection.
void NotePartyMemberCount(PartyMiniBarState& bar, std::uint64_t count);

// The frame's record; the hovered effect (skill id and level) when the pointer is on an icon.
struct PartyBarHover
{
    std::uint16_t skillId = 0;
    std::uint8_t level = 0;
};
PartyWindowView BuildPartyWindowView(const PartyMiniBarState& bar, const PartyBarFacts& facts,
                                     std::int32_t pointerX, std::int32_t pointerY, std::uint32_t blinkColour,
                                     std::optional<PartyBarHover>* hovered = nullptr);

} // namespace native
