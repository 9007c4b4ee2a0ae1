#pragma once
// What every NPC service window shares: the kind that is up (at most one), the press and drag
// state, the NPC's name and the service title of the header, the NPC's picture, the
// description text with its scroll position, and the rules that place the header and the
// description lines in a view record.

#include "client/ui/snapshot/npc_window_views.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

enum NpcWindowPressedPart : std::int32_t
{
    kNpcPressedNothing = 0,
    kNpcPressedClose = 1,
    kNpcPressedFirstButton = 2,
    kNpcPressedSecondButton = 3,
    kNpcPressedBody = 14, // a drag of the window
};

inline constexpr std::uint32_t kNpcNameColour = 0xFFFFCF73;
inline constexpr std::uint32_t kNpcWhite = 0xFFFFFFFF;
inline constexpr std::int32_t kNpcHeaderBoxWidth = 155;
// The interface font's average advance, the measure of both the wrapping and the centring.
inline constexpr std::int32_t kNpcGlyphAdvance = 6;

struct NpcWindowFrame
{
    std::int32_t kind = 0; // the NPC window that is up, 0 none
    std::int32_t pressedPart = kNpcPressedNothing;
    std::int32_t grabX = 0;
    std::int32_t grabY = 0;
    std::u16string npcName;
    std::u16string serviceTitle;
    std::int32_t titleSprite = 0;
    std::uint32_t npcId = 0; // the selected NPC's entity id
    bool npcSelected = false;
};

// A description text wrapped into lines, with its scroll position (first line shown: its
// integer part).
// A figure marker of a description's text: the line it stands in, its pixel offset within the
// line and its number.
struct NpcDescriptionFigure
{
    std::int32_t line = 0;
    std::int32_t x = 0;
    std::int32_t value = 0;
    bool operator==(const NpcDescriptionFigure&) const = default;
};

struct NpcDescription
{
    std::vector<std::u16string> lines;
    float scroll = 0.0f;
    std::vector<NpcDescriptionFigure> figures;
};

struct NpcDescriptionGeometry
{
    std::int32_t visibleRows = 0;
    std::int32_t rowHeight = 0;
    std::int32_t firstX = 0;
    std::int32_t firstY = 0;
    std::int32_t barX = 0;
    std::int32_t barY = 0;
    std::int32_t barHeight = 0;
};
// The remake and creation windows' description.
inline constexpr NpcDescriptionGeometry kCombinationDescription{10, 16, 26, 92, 228, 82, 167};
inline constexpr std::int32_t kCombinationWrapWidth = 193;

std::int32_t NpcTextWidth(const std::u16string& text);
// Lines the description can scroll past: line count less the visible rows, not below 0.
std::int32_t NpcDescriptionScrollable(const NpcDescriptionGeometry& geometry, const NpcDescription& description);
// Moves the scroll position by `rows`, kept in 0..scrollable.
void ScrollNpcDescription(const NpcDescriptionGeometry& geometry, NpcDescription& description, float rows);
// The visible lines as white texts at the window origin (wx, wy).
void AppendNpcDescriptionTexts(const NpcDescriptionGeometry& geometry, const NpcDescription& description,
                               std::int32_t wx, std::int32_t wy, std::vector<DialogTextItem>& out);
NpcScrollBarView NpcDescriptionScrollBar(const NpcDescriptionGeometry& geometry, const NpcDescription& description,
                                            std::int32_t wx, std::int32_t wy);
// A header line centred in the 155-pixel box at (wx + left, y); none for an empty text.
std::optional<DialogTextItem> NpcHeaderText(const std::u16string& text, std::uint32_t argb, std::int32_t wx,
                                        std::int32_t left, std::int32_t y);
// 0 normal, 1 under the pointer, 2 under the pointer while the frame's pressed part names it.
std::int32_t NpcButtonState(bool hovered, std::int32_t pressedPart, std::int32_t buttonPart);
// Both edges of the rectangle included.
bool NpcPointInRect(std::int32_t px, std::int32_t py, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

} // namespace native
