#pragma once
// The market windows' records for one frame: the auction house board, the player market
// window (own stall or browsed stall) and the quantity popup.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace native
{

// One row of an auction list as the board shows it.
struct AuctionRowView
{
    std::u16string name;
    std::uint32_t listingId = 0;
    std::uint32_t currentPrice = 0;
    std::uint32_t buyoutPrice = 0;
    std::uint8_t state = 0;
    std::uint8_t count = 0;
    std::uint8_t itemType = 0, itemTypeId = 0; // none for a money row
    bool selected = false;
    std::uint32_t nameColour = 0xFFFFFFFF; // by the item's grade
    // The time left ("3D", "5H", "40m"; "0" once ended) in its colour.
    std::u16string timeLeft;
    std::uint32_t timeColour = 0xFFFF0000;
    // The row's tag: "my listing" / "my bid" on a search row, the collection state of an item
    // or money row; empty for none.
    std::u16string tag;
    std::uint32_t tagColour = 0xFFFFFFFF;
    std::u16string level;  // the item's level (search and watch rows)
    std::u16string idLine; // "MarketID : n" / "MoneyID : n" while the id lines are shown
    // The words before the row's two amounts, from the message table: the current price's and
    // the buyout's; empty where the row names none.
    std::u16string priceLabel, buyoutLabel;
};

// One element the board draws over its lists, in order: a panel (the bid panel 15, the
// registration panel 17, the detail panel 19 as `panel`), a rectangle (a highlight or a
// drop-down box), an item picture, a text (right-aligned when `alignRight` is 0 or more) or a
// button (its id, state 0 normal, 1 hovered, 2 pressed, 3 the current tab, 4 disabled).
struct AuctionDrawItem
{
    enum Kind : std::uint8_t
    {
        Panel = 0,
        Rect = 1,
        Icon = 2,
        Text = 3,
        Scrollbar = 4,
        Button = 9,
    };
    Kind kind = Text;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    std::uint8_t panel = 0;
    std::uint32_t colour = 0xFFFFFFFF;
    std::u16string text;
    std::int32_t alignRight = -1;
    std::uint8_t itemType = 0, itemTypeId = 0, count = 0;
    std::uint8_t buttonId = 0, buttonState = 0;
    // A button's look (1 close, 2 tab, 3 plain, 4 accent, 5 danger, 6 category row, 7 check
    // mark, 8-10 arrows down, left, right); its label is `text`.
    std::uint8_t style = 0;
    bool active = false;
    // A list's scroll bar: its track at x, y, `height` long; arrows under the pointer (1) and
    // the thumb's offset from the track's top and length (0: every row fits).
    std::int32_t upHover = 0, downHover = 0;
    std::int32_t thumbOffset = 19, thumbLength = 0;
};

struct AuctionHouseView
{
    bool visible = false;
    std::int32_t x = 0, y = 0;
    std::int32_t tab = 0;
    bool ready = true; // no request awaits its answer
    std::uint32_t money = 0;
    std::string priceLine; // the 30-day price line of the highlighted item
    std::string nameFilter;
    bool previousPage = false;
    bool nextPage = false;
    std::int32_t mouseX = 0, mouseY = 0;
    // The tab's lists: one for the search and watch tabs, two side by side for the others.
    std::array<std::vector<AuctionRowView>, 2> rows;
    // The buttons, filters, categories and the open panel, drawn over the lists in order.
    std::vector<AuctionDrawItem> items;
    // An open panel (its corner and size): the lists' pictures under it are not drawn.
    std::array<std::int32_t, 4> panelRect{0, 0, 0, 0};
    // The price entry the bid and registration panels open.
    bool priceOpen = false;
    std::int32_t priceX = 0, priceY = 0;
    bool priceEditing = false;
    std::string priceText;
    std::int32_t priceOkState = 0, priceCancelState = 0, priceCloseState = 0;
};

// One cell of the player market window's grid.
struct MarketCellView
{
    std::uint8_t itemType = 0, itemTypeId = 0, count = 0; // type 0: empty
    std::uint32_t unitPrice = 0;
};

struct PlayerMarketView
{
    bool ownShown = false;    // the own stall
    bool browseShown = false; // another player's stall
    std::int32_t x = 0, y = 0;
    std::int32_t width = 190, height = 386;
    std::vector<std::u16string> titleLines; // wrapped at 146 pixels
    std::uint32_t titleColour = 0xFFFFFFFF;
    bool caret = false;
    bool selling = false;
    // 0 normal, 1 under the cursor, 2 under the cursor and pressed, 3 disabled.
    std::int32_t openState = 0, stopState = 0, closeState = 0;
    std::array<MarketCellView, 20> cells{};
    std::int32_t heldCell = -1; // follows the cursor
    std::int32_t hoveredCell = -1;
    std::int32_t mouseX = 0, mouseY = 0;
    // The price panel (200 x 110) over the own stall.
    bool pricePanel = false;
    std::int32_t priceX = 0, priceY = 0;
    bool priceEditing = false;
    std::string priceText;
    std::int32_t priceOkState = 0, priceCancelState = 0, priceCloseState = 0;
};

// The quantity popup as the interface draws it (states 0 away, 1 hovered, 2 pressed).
// Which window draws the shared quantity popup: the general handler, or the dialog whose count
// it asks for (over that dialog).
enum class QuantityPopupOwner : std::uint8_t
{
    General,
    Vendor,     // the NPC shop's buy and sell counts
    Auction,    // the auction board's listing count
    ItemDialog, // the enchant and Tessera materials: those dialogs draw their own copy
};

struct QuantityPopupRecord
{
    bool open = false;
    QuantityPopupOwner drawnBy = QuantityPopupOwner::General;
    std::int32_t x = 0, y = 0;
    bool textMode = false; // the typed text is shown; else the number
    std::string text;
    std::int32_t number = 0;
    std::int32_t okState = 0, cancelState = 0, plusState = 0, minusState = 0, closeState = 0;
};

} // namespace native
