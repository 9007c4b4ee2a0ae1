#pragma once
// The view records of the NPC service windows and of the trade window: what their logic hands
// the drawing each frame. Positions are absolute interface pixels; an `open` of false means
// nothing is drawn.

#include "client/net/authoritative_inventory.h"
#include "client/ui/snapshot/item_tooltip_view.h"
#include "client/ui/snapshot/market_views.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

// One positioned text of a view record: absolute interface pixels and an ARGB colour.
struct DialogTextItem
{
    std::u16string text;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t colour = 0xFFFFFFFF;
};

// The scroll bar of a view record: arrow states 0 normal, 1 hovered, 2 pressed.
struct NpcScrollBarView
{
    std::int32_t x = 0, y = 0, height = 0;
    std::int32_t upState = 0, downState = 0;
    std::int32_t thumbOffset = 0, thumbLength = 0;
};

// A placed item of a view record: the bag item, where its icon goes and its ARGB tint.
struct DialogItemIcon
{
    InventoryItem item;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t tint = 0xFFFFFFFF;
};

// The item that follows the pointer.
struct HeldItemIcon
{
    DialogItemIcon icon;
    bool shown = false;
};

// The NPC talk dialog: the greeting with its two default buttons, or the NPC's option buttons.
struct NpcTalkOptionView
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool selected = false;
    std::int32_t state = 0; // 3 disabled
};

struct NpcTalkView
{
    bool open = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t titleSprite = 0;
    std::int32_t closeState = 0;
    std::int32_t firstButtonState = 0;
    std::int32_t secondButtonState = 0;
    std::vector<NpcTalkOptionView> options;
    std::int32_t scrollUpState = 0;
    std::int32_t scrollDownState = 0;
    std::int32_t scrollThumbOffset = 0;
    std::int32_t scrollThumbLength = 0;
    std::vector<DialogTextItem> outlinedTexts; // the title line
    std::vector<DialogTextItem> texts;         // the name, the visible lines, the button labels
};

// The NPC shop (the vendor): the wares of the shown page at their icon corners, the ware being
// carried to the bags, the NPC's card and the page buttons (states 0 rest, 1 hovered, 2 pressed,
// 3 unavailable).
struct ShopWareIcon
{
    std::uint8_t type = 0;
    std::uint8_t typeId = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct NpcShopView
{
    bool open = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t npcId = 0; // the portrait's sprite number
    std::int32_t closeState = 0, prevState = 0, nextState = 0;
    std::vector<ShopWareIcon> wares;
    bool carriedShown = false;
    ShopWareIcon carried;
    std::u16string detail; // the second line of the NPC card: the service title
    std::u16string name;
    std::int32_t page = 0;
    std::int32_t pageCount = 1;
    std::int32_t mouseX = -1;
    std::int32_t mouseY = -1;
};

// The NPC store (the vault): the stored items of the shown page (1..6) at their icon corners with
// their counts, the six page tabs, the NPC's card and the item being carried.
struct VaultTabView
{
    bool selected = false;
    bool hovered = false;
};

struct VaultView
{
    bool open = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t npcId = 0; // the portrait's sprite number (55 without an NPC)
    std::int32_t closeState = 0;
    std::array<VaultTabView, 6> tabs{};
    std::vector<DialogItemIcon> items;
    HeldItemIcon carried;
    std::u16string detail;
    std::u16string name;
    std::int32_t page = 1;
    std::int32_t mouseX = -1;
    std::int32_t mouseY = -1;
};

struct CombinationWindowView
{
    bool open = false;
    bool remake = false; // the remake look; else the creation look
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t titleSprite = 0;
    std::int32_t closeState = 0;
    std::int32_t cancelState = 0;
    std::int32_t randomState = 0;
    NpcScrollBarView scrollBar;
    std::vector<DialogTextItem> texts;         // the NPC name, then the visible description lines
    std::vector<DialogTextItem> outlinedTexts; // the title
    std::vector<DialogItemIcon> placedItems;
    bool flareShown = false;
    std::int32_t flareX = 0;
    std::int32_t flareY = 0;
    std::int32_t flareAlpha = 0;
    HeldItemIcon heldItem;
    std::u16string tooltipName;
    InventoryItem tooltipItem; // occupied when a slot item is under the pointer
    ItemTooltipView tooltip;   // its panels, composed by the application
    std::int32_t mouseX = 0;
    std::int32_t mouseY = 0;
};

// The message box an item-service dialog shows over itself (absolute position).
struct DialogMessageView
{
    bool shown = false;
    std::int32_t x = 0, y = 0;
    bool twoButtons = false; // OK and Cancel; else OK only
    std::int32_t okState = 0, cancelState = 0;
    std::vector<DialogTextItem> texts;
};

// The quantity popup a dialog draws over itself while it asks how many of a stack go in.
using DialogQuantityView = QuantityPopupRecord;

// A 32 x 32 mark over a slot position (absolute) in an ARGB tint.
struct DialogSlotMark
{
    std::int32_t x = 0, y = 0;
    std::uint32_t tint = 0xFFFFFFFF;
};

// The linking dialog: Tessera put into an item, the item repaired or its Tessera extracted.
struct LinkWindowView
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    std::int32_t titleSprite = 0;
    std::int32_t closeState = 0;
    std::array<std::int32_t, 3> buttonStates{}; // Repair Item, Link Tessera, Extract
    NpcScrollBarView scrollBar;
    std::vector<DialogTextItem> texts;
    std::vector<DialogTextItem> outlinedTexts;
    std::vector<DialogItemIcon> placedItems;
    std::vector<DialogSlotMark> slotMarks;
    HeldItemIcon draggedItem;
    HeldItemIcon carriedItem; // carried over the window: drawn instead of the tooltip
    std::u16string tooltipName;
    std::optional<InventoryItem> tooltipItem; // the pointed item, whose panels the application composes
    ItemTooltipView tooltip;
    DialogMessageView message;
    std::int32_t mouseX = 0, mouseY = 0;
};

// The enchant dialog with the outcome of the last attempt.
struct EnchantWindowView
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    std::int32_t titleSprite = 0;
    std::int32_t closeState = 0;
    std::array<std::int32_t, 2> buttonStates{}; // Repair Item, Enchant
    NpcScrollBarView scrollBar;
    std::vector<DialogTextItem> texts;
    std::vector<DialogTextItem> outlinedTexts;
    std::vector<DialogItemIcon> placedItems;
    bool flareShown = false;
    std::int32_t flareX = 0, flareY = 0, flareAlpha = 0;
    std::uint8_t result = 0; // 1 success, 3 failure; any other value shows no banner
    std::int32_t levelsLost = 0;
    DialogMessageView message;
    DialogQuantityView quantity; // how many of the material go in
    HeldItemIcon draggedItem;
    std::u16string tooltipName;
    std::optional<InventoryItem> tooltipItem; // the pointed item, whose panels the application composes
    ItemTooltipView tooltip;
    std::int32_t mouseX = 0, mouseY = 0;
};

// The amount box of the synthesis window (its Fortune Money): where it sits, what was typed and
// its buttons' states (2 pressed).
struct SquareAmountInputView
{
    bool visible = false;
    std::int32_t x = 0, y = 0;
    bool editing = false;
    std::string text;
    std::int32_t okState = 0, cancelState = 0, closeState = 0;
};

// The Rizudiv Adaduv synthesis window: 25 grid cells, the result cell and two label rows.
struct ChaoticSquareView
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    std::u16string successArt = u"item_chaotic_square_success.tga";
    bool successShown = false;
    std::int32_t buttonState = 0; // Synthesize
    std::int32_t closeState = 0;
    std::vector<DialogTextItem> texts;
    NpcScrollBarView scrollBar;
    std::vector<DialogItemIcon> items;
    std::u16string tooltipName;
    std::optional<InventoryItem> tooltipItem; // the pointed item, whose panels the application composes
    ItemTooltipView tooltip;
    SquareAmountInputView amountInput;
    bool successBanner = false;
    bool failBanner = false;
    float bannerScale = 0;
    std::int32_t mouseX = 0, mouseY = 0;
};

// The Varudez cube: an item to combine and the resulting Varudez.
struct VarudezCubeView
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    std::int32_t cancelState = 0, combineState = 0, closeState = 0;
    std::vector<DialogItemIcon> items;
    std::vector<DialogTextItem> texts;
    HeldItemIcon held;
    std::u16string tooltipName;
    std::optional<InventoryItem> tooltipItem;
    ItemTooltipView tooltip;
    std::int32_t mouseX = 0, mouseY = 0;
};

// The Tessera window (Tessera with Crowley Essence) and the renew window share one record; the
// variant is each window's second layout.
struct ItemCraftWindowView
{
    bool open = false;
    bool variant = false;
    std::int32_t x = 0, y = 0;
    std::int32_t spriteId = 0;
    std::int32_t closeState = 0, cancelState = 0, actionState = 0;
    NpcScrollBarView scrollBar;
    std::vector<DialogTextItem> texts;
    std::vector<DialogTextItem> headerTexts;
    std::vector<DialogItemIcon> items;
    bool flareShown = false; // the renew window's glow over the result
    std::int32_t flareX = 0, flareY = 0, flareAlpha = 0;
    HeldItemIcon held;
    std::u16string tooltipName;
    std::optional<InventoryItem> tooltipItem;
    ItemTooltipView tooltip;
    DialogQuantityView quantity; // how many of the catalyst go in
    std::int32_t mouseX = 0, mouseY = 0;
};

struct TradeWindowView
{
    bool open = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::u16string partnerName;
    std::int32_t partnerNameLength = 0;
    std::u16string ownName;
    std::int32_t ownNameLength = 0;
    std::array<InventoryItem, 8> ownOffers{};
    std::array<InventoryItem, 8> partnerOffers{}; // occupied where the partner offers an item
    std::uint32_t ownMoney = 0;
    std::uint32_t partnerMoney = 0;
    bool ownAccepted = false;
    bool partnerAccepted = false;
    bool ownReady = false;
    bool partnerReady = false;
    std::int32_t closeState = 0;
    std::int32_t acceptState = 0;
    std::int32_t readyState = 0;
    std::int32_t pressedCell = -1;
    std::int32_t mouseX = 0;
    std::int32_t mouseY = 0;
    bool moneyPopupOpen = false;
    std::int32_t moneyPopupX = 0;
    std::int32_t moneyPopupY = 0;
    bool moneyFocus = false;
    std::string moneyText;
    std::int32_t moneyOkState = 0;
    std::int32_t moneyCancelState = 0;
    std::int32_t moneyCloseState = 0;
    bool extended = false; // the duel form: no ready button, the accept button at x 66
    std::u16string hoveredItemName;
    InventoryItem hoveredItem;      // occupied when an offered item is under the mouse
    std::int32_t hoveredSource = 0; // 1 own offer, 2 the partner's
    ItemTooltipView tooltip;        // the hovered item's panels, composed by the application
};

// The storage window of the warehouse and of the bank: forty places of the shown tab (five rows
// of eight), six tabs, the NPC's header and the item under the pointer or the one carried.
struct StorageTabView
{
    bool current = false;     // the tab shown
    bool highlighted = false; // the pointer is on the tab
};

struct StorageWindowView
{
    bool open = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t titleSprite = 0;
    std::int32_t closeState = 0;
    std::vector<DialogItemIcon> items; // the shown tab's items at their icon corners
    std::array<StorageTabView, 6> tabs{};
    std::vector<DialogTextItem> texts;         // the NPC's name
    std::vector<DialogTextItem> outlinedTexts; // the title line
    HeldItemIcon carriedItem;
    std::u16string tooltipName;
    InventoryItem tooltipItem; // occupied when a stored item is under the pointer
    bool isBank = false;
    std::int32_t mouseX = 0;
    std::int32_t mouseY = 0;
};
using WarehouseView = StorageWindowView;

} // namespace native
