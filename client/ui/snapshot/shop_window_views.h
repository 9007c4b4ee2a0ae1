#pragma once
// The records the reward and gambling windows hand to the drawing side: the claim windows
// (welcome back and Ascension), the mode badges over the characters, the Warrior Reward window,
// the gambling entry window and the gambling-house panel.

#include "client/ui/snapshot/npc_window_views.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace native
{

struct ClaimRowView
{
    std::u16string label, value;
    bool operator==(const ClaimRowView&) const = default;
};

// One claim window; the cleared form is a closed window.
struct ClaimWindowView
{
    bool visible = false;
    bool hasAction = false;
    bool actionEnabled = false;
    bool offerDontShow = true;
    std::u16string actionLabel = u"Claim";
    std::int32_t x = 0, y = 0;
    std::int32_t mouseX = -1, mouseY = -1;
    std::u16string title, subtitle;
    std::vector<ClaimRowView> rows;
    bool operator==(const ClaimWindowView&) const = default;
};

// A mode badge over a character: its Ascension label in the badge's colour (ARGB).
struct ModeBadgeEntry
{
    std::uint32_t characterId = 0;
    bool own = false;
    std::u16string label;
    std::uint32_t colour = 0;
    bool operator==(const ModeBadgeEntry&) const = default;
};

using ShopTextItem = DialogTextItem;
using ShopScrollBarView = NpcScrollBarView;

// The Warrior Reward window (two reward tracks of an NPC).
struct PointsExchangeView
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    std::int32_t titleSprite = 0;
    std::int32_t closeState = 0;
    std::array<std::int32_t, 2> buttonStates{};
    ShopScrollBarView scrollBar;
    std::vector<ShopTextItem> outlinedTexts; // the title line
    std::vector<ShopTextItem> texts;         // the NPC's name, the description
    struct GradeBar
    {
        std::int32_t x = 0, y = 0, height = 0;
    };
    std::vector<GradeBar> gradeBars;
    std::vector<ShopTextItem> panelTexts;
    struct Gauge
    {
        std::int32_t x = 0, y = 0, fill = 0;
        float row = 0;
    };
    std::array<Gauge, 2> gauges{};
};

// The gambling entry window: the opponent choice before the gambling house.
struct GamblingEntryView
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    std::int32_t titleSprite = 0;
    std::int32_t closeState = 0;
    std::int32_t moveState = 0;
    std::int32_t cancelState = 0;
    ShopScrollBarView scrollBar;
    ShopScrollBarView listScrollBar;
    std::vector<ShopTextItem> outlinedTexts;
    std::vector<ShopTextItem> texts;
};

// The pictures of the gambling-house panel's artwork, in the order of their file names.
enum GamblingArt : std::int32_t
{
    kArtNinePanel = 0,
    kArtDoublePanel,
    kArtMarkOn,
    kArtMarkWon,
    kArtLineLabels,
    kArtNineButtons,
    kArtDoubleButtons,
    kArtFirstCard, // 23 cards; index 22 is the back
    kArtCount = kArtFirstCard + 23,
};

// The file name under "interface" of a picture of the panel artwork ("Gamble_Card07.tga").
inline std::u16string GamblingArtName(std::int32_t art)
{
    static constexpr const char16_t* kSheets[kArtFirstCard] = {
        u"Gamble_NinePanel.tga",  u"Gamble_DoublePanel.tga", u"Gamble_LineMark.tga",   u"Gamble_LineMarkWin.tga",
        u"Gamble_LineLabel.tga", u"Gamble_NineButton.tga",  u"Gamble_DoubleButton.tga"};
    if (art < kArtFirstCard)
        return kSheets[art];
    const std::int32_t card = art - kArtFirstCard;
    return u"Gamble_Card" + std::u16string{char16_t(u'0' + card / 10), char16_t(u'0' + card % 10)} + u".tga";
}

// The gambling-house panel as a draw list: textured quads of the panel artwork and texts.
// The width of the panel's message box, in interface pixels.
inline constexpr float kGamblingMessageBoxWidth = 169;

struct GamblingPanelItem
{
    bool isText = false;
    // Quads: which picture of the panel artwork (see GamblingArt), its rectangle in interface
    // pixels and the part of the picture (left, top, right, bottom).
    std::int32_t art = 0;
    float x = 0, y = 0, w = 0, h = 0;
    std::array<float, 4> uv{0, 0, 1, 1};
    float alpha = 1;
    std::u16string text;
    // Text only: above 0 the text is a paragraph that the drawing wraps to this width with its
    // own font, one line every 18 pixels.
    float wrapWidth = 0;
};

struct GamblingPanelView
{
    bool visible = false;
    bool dealerPoseValid = false;
    std::int32_t dealerEntry = -1, dealerAction = 0;
    float dealerFrame = 0;
    std::vector<GamblingPanelItem> items;
    float overlay = 0; // black over the whole frame
};

} // namespace native
