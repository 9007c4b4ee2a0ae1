#pragma once
// The one quantity popup: how many of a stack an action takes (a drop, a purchase or a sale at
// an NPC shop, the market stall and board, a market purchase, enhance and crafting material).
// A window opens it with a purpose, an item, a detail byte and a bound; clicks and typed
// digits choose the amount until OK hands it to the purpose's confirmation, or Cancel or
// Close drop it. The popup is 164 x 100 pixels.

#include "client/ui/modern/amount_input_drawing.h"

#include <cstdint>
#include <optional>
#include <string>

namespace native
{

enum QuantityPurpose : std::int32_t
{
    kQuantityMarketStock = 0,
    kQuantityItemDrop = 1,
    kQuantityShopBuy = 2,
    kQuantityShopSell = 3,
    kQuantityMarketBoardListing = 4,
    kQuantityEnchantMaterial = 5,
    kQuantityCraftingMaterial = 6,
    kQuantityMarketPurchase = 7,
};

enum QuantityPopupPart : std::int32_t
{
    kQuantityNoPart = 0,
    kQuantityOk = 1,
    kQuantityCancel = 2,
    kQuantityUp = 3,
    kQuantityDown = 4,
    kQuantityClose = 5,
};

inline constexpr std::size_t kQuantityTextLimit = 9;

struct QuantityEntry
{
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    std::int32_t quantity = 1; // kept in 1..bound
    std::int32_t bound = 1;
    bool editing = false; // the text field has the keyboard; the buttons do nothing
    std::string typedText;

    // Typing ends: the leading number of the text, kept in 1..bound.
    void commitText();
    void stepUp();   // above the bound wraps to 1
    void stepDown(); // below 1 wraps to the bound
};

// Centred on the cursor unless that leaves the viewport; the amount starts at min(bound, 10).
QuantityEntry MakeQuantityEntry(std::int32_t bound, std::int32_t cursorX, std::int32_t cursorY,
                                std::int32_t viewportWidth, std::int32_t viewportHeight);

// The part under a point relative to the popup's corner (Up before Down where they overlap).
QuantityPopupPart QuantityPartAt(std::int32_t rx, std::int32_t ry);
bool QuantityTextFieldAt(std::int32_t rx, std::int32_t ry);

// What an OK hands to the opener.
struct QuantityConfirmation
{
    std::int32_t purpose = 0;
    std::uint16_t itemAddress = 0;
    std::uint8_t detail = 0;
    std::int32_t quantity = 0;
};

// What the renderer draws: the part states are 0 away, 1 hovered, 2 hovered while pressed.
struct QuantityPopupView
{
    bool open = false;
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    bool editing = false;
    std::string typedText;
    std::int32_t quantity = 0;
    std::int32_t okState = 0;
    std::int32_t cancelState = 0;
    std::int32_t upState = 0;
    std::int32_t downState = 0;
    std::int32_t closeState = 0;
};

// What DrawModernQuantityPopup draws of the view: the typed text while editing, else the number.
QuantityPopupDrawing QuantityPopupDrawingOf(const QuantityPopupView& view);
// The purposes whose own dialog draws the popup over its window (the shop, the market board,
// enhance and crafting materials); the others are drawn by the general handler.
bool QuantityPopupDrawnByDialog(std::int32_t purpose);

class QuantityPopup
{
  public:
    // Opens or replaces the popup (a replaced one is neither confirmed nor cancelled).
    void open(std::int32_t purpose, std::uint16_t itemAddress, std::uint8_t detail, std::int32_t bound,
              std::int32_t cursorX, std::int32_t cursorY, std::int32_t viewportWidth, std::int32_t viewportHeight);
    void close();
    bool isOpen() const { return open_; }
    std::int32_t purpose() const { return purpose_; }
    const QuantityEntry& entry() const { return entry_; }

    // Both take every click while the popup is open (false when closed). A release on OK
    // gives the confirmation; Cancel and Close give the purpose they dropped in `cancelled`.
    bool mouseDown(std::int32_t x, std::int32_t y);
    bool mouseUp(std::int32_t x, std::int32_t y, std::optional<QuantityConfirmation>& confirmed,
                 std::optional<std::int32_t>& cancelled);
    // A typed character while editing (13 Enter, 8 Backspace, 32..126 appended up to 9);
    // false when the popup does not take it.
    bool character(char16_t code);
    // Key messages stay with the popup while its text field has the keyboard.
    bool capturesKeys() const { return open_ && entry_.editing; }
    // Closes the popup and hands over what OK confirms.
    QuantityConfirmation confirm(std::int32_t quantity);
    QuantityPopupView view(std::int32_t cursorX, std::int32_t cursorY) const;

  private:
    bool open_ = false;
    QuantityEntry entry_;
    std::int32_t purpose_ = 0;
    std::uint16_t itemAddress_ = 0;
    std::uint8_t detail_ = 0;
    std::int32_t pressedPart_ = kQuantityNoPart;
};

} // namespace native
