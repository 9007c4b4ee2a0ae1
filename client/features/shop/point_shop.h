#pragma once
// The point shop window (the item mall's window) and the gift box beside the inventory: their
// state, layout, input and the purchase and gift dialogs, and the per-frame views. The
// application owns one PointShop and carries out the effects its calls report (sounds,
// requests, the modal dialog, the browser).

#include "client/data/cooked/definition_records.h"
#include "client/data/cooked/table_records.h"
#include "client/features/shop/item_mall.h"
#include "client/ui/snapshot/shop_views.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace native
{

inline constexpr std::int32_t kPointShopWidth = 772;
inline constexpr std::int32_t kPointShopHeight = 576;
inline constexpr std::int32_t kPointShopHistoryTab = 6;
inline constexpr std::int32_t kPointShopShown = 18;
inline constexpr std::int32_t kGiftBoxShown = 19;
// The modal dialogs of the shop (the application's modal state).
inline constexpr std::int32_t kPurchaseConfirmModal = 14;
inline constexpr std::int32_t kGiftRecipientModal = 15;
inline constexpr std::int32_t kGiftConfirmModal = 16;

// The preview of the costume or vehicle product: its turning and the equipment it shows.
struct PointShopPreview
{
    std::int32_t rotationMode = 0; // 0 front, 1 turning +50 deg/s, 2 turning -50 deg/s, 3 held
    float angle = 0.0f;
    std::array<std::uint8_t, 17> types{};
    std::array<std::uint8_t, 17> ids{};
    std::uint64_t costumeRevision = 0;
    std::uint16_t vehicleTemplate = 0;
    bool vehicleSet = false;
    std::uint64_t vehicleRevision = 0;

    void turn(float seconds);
};

struct PointShopState
{
    bool open = false;
    std::int32_t tab = 0;
    std::int32_t selected = -1;
    std::uint32_t selectedItemCode = 0; // the selected product's first item code
    std::array<float, 7> scroll{};
    std::int32_t pressedButton = -1;
    bool pressed = false;
    std::int32_t scrollMode = 0; // 1 up arrow held, 2 down arrow held, 3 thumb dragged
    std::int32_t grabOffset = 0;
    std::string recipientInput;
    std::string recipient;
    PointShopPreview preview;
};

struct GiftBoxState
{
    std::int32_t bag = 1;
    std::int32_t selectedCell = 0;
    bool selected = false;
    bool closePressed = false;
};

struct PointShopButtonRect
{
    std::int32_t x = 0, y = 0, width = 0, height = 0, right = 0, bottom = 0; // right/bottom: extents - 1
};
// Throws std::out_of_range "Point shop button out of range" for 12 or more.
const PointShopButtonRect& PointShopButtonLayout(std::int32_t index);
// (x, y) relative to the window origin.
bool HitPointShopButton(std::int32_t index, std::int32_t x, std::int32_t y);
std::pair<std::int32_t, std::int32_t> PointShopWindowOrigin(std::int32_t width, std::int32_t height);
bool InPointShopWindow(std::int32_t x, std::int32_t y);
std::optional<std::int32_t> PointShopTabAt(std::int32_t x, std::int32_t y);
std::optional<std::int32_t> PointShopProductCellAt(std::int32_t x, std::int32_t y);
std::pair<std::int32_t, std::int32_t> PointShopCellOffset(std::int32_t cell);

std::int32_t ProductRowCount(std::size_t products);
std::int32_t PointShopScrollRange(std::int32_t rows, std::int32_t visible);
std::int32_t PointShopThumbLength(std::int32_t rows, std::int32_t visible);
std::int32_t PointShopThumbPosition(float scroll, std::int32_t rows, std::int32_t visible);
float PointShopScrollFromThumb(std::int32_t offset, std::int32_t rows, std::int32_t visible);

using PointShopLists = std::array<std::vector<std::size_t>, 6>;
PointShopLists BuildPointShopLists(const CashTable& cash);

// The player's facts the requirement check reads.
struct PointShopRequirementStats
{
    std::uint32_t level = 0;
    std::uint8_t classIndex = 0;
    std::uint8_t code = 0;    // race code byte
    std::uint8_t faction = 0;
    std::uint8_t kind = 0;    // character kind of the own record
    std::uint8_t subKind = 0; // mode
};
// 0 fits, 1 level, 2 code, 3 class rule, 4 flag, 5 class allowance.
// The item kind comes from the item type of the product's first item code.
std::int32_t CheckPointShopRequirement(const ItemDefinition* record, std::uint8_t itemType,
                                       const PointShopRequirementStats& stats, std::int32_t tab);
std::uint32_t RequirementMessageNumber(std::int32_t result);

// Texts of the view.
struct UnpackedPurchaseTime
{
    std::uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
};
UnpackedPurchaseTime UnpackPurchaseTime(std::uint32_t value);
std::string FormatDotDate(const UnpackedPurchaseTime& time);
std::string FormatClockTime(const UnpackedPurchaseTime& time);
// Icon sheet (0 or 1), column and row of an icon number.
std::array<std::uint32_t, 3> PointShopIconCell(std::uint32_t icon);
std::pair<std::int32_t, std::int32_t> PlaceTooltip(std::int32_t x, std::int32_t y, std::int32_t lines,
                                                   std::int32_t width, std::int32_t height);

// The gift box's geometry.
std::pair<std::int32_t, std::int32_t> SideWindowAnchor(std::int32_t x, std::int32_t y, std::int32_t width);
std::int32_t BagCellNumber(std::int32_t bag, std::int32_t slot);
bool ListAreaHitTest(std::int32_t sheetX, std::int32_t sheetY, std::int32_t x, std::int32_t y);
bool InGiftBoxCloseBox(std::int32_t x, std::int32_t y);
bool InGiftBoxBody(std::int32_t x, std::int32_t y);
bool InGiftBoxGrid(std::int32_t x, std::int32_t y);
bool InGiftBoxPanel(std::int32_t x, std::int32_t y);
std::optional<std::int32_t> GiftBoxCellAt(std::int32_t x, std::int32_t y, std::int32_t bag);
std::optional<std::int32_t> GiftBoxBagTabAt(std::int32_t x, std::int32_t y);
bool InGiftBoxBagButton(std::int32_t bag, std::int32_t x, std::int32_t y);

// What a call asks the application to do.
struct PointShopEffects
{
    bool used = false;
    std::optional<std::uint32_t> sound;  // UI sound number
    std::optional<WorldPacket> request;  // to queue under the world state's mutex
    bool openModal = false;              // modalState / modalText changed to a new question
    bool closeModal = false;             // the dialog was answered
    bool buyPoints = false;              // open the billing page
    bool openInventorySheet = false;
    bool previewChanged = false;
    std::optional<std::string> log;      // a session log line
};

// The application's facts the shop reads on each call.
struct PointShopContext
{
    std::int32_t width = 0;  // interface size
    std::int32_t height = 0;
    const CashTable* cash = nullptr;
    std::function<const ItemDefinition*(std::uint16_t key)> findItem;
    PointShopRequirementStats stats;
    std::function<std::string(std::uint32_t)> messageText; // game text of a message number
    bool worldState = false;                                // requests can be queued
    // The inventory sheet's origin and open flag (the gift box's drop target and anchor).
    std::pair<std::int32_t, std::int32_t> sheetOrigin{0, 0};
    bool sheetOpen = false;
    bool popupPending = false;
    std::array<std::uint8_t, 17> capturedTypes{};
    std::array<std::uint8_t, 17> capturedIds{};
};

class PointShop
{
  public:
    ItemMallModel model;
    std::int32_t windowState = 0; // 0 closed, 18 shop, 19 gift box, 31 closed by the server
    PointShopState state;
    GiftBoxState giftBox;
    PointShopLists lists;
    std::uint32_t windowCounter = 0;
    float balanceCooldown = 60.0f;
    std::int32_t modalState = 0;
    std::string modalText; // game text
    std::optional<std::pair<std::int32_t, std::int32_t>> savedShopPosition;
    // The drawn width of game text in the interface font: the balance is set against its right
    // edge and product descriptions are wrapped by it. Without one (a caller without the font)
    // the balance stands at its edge's left and the caller's wrap is used.
    std::function<std::int32_t(std::string_view)> textMeasure;
    std::optional<std::pair<std::int32_t, std::int32_t>> savedGiftBoxPosition;

    // The HUD's item mall button: opens from state 0 only.
    PointShopEffects toggleFromHud(const PointShopContext& context);
    PointShopEffects open(const PointShopContext& context);
    void close();
    // Escape: with the window state above 11 closes everything.
    PointShopEffects closeByKey();
    bool busy() const { return windowState >= 1 && windowState <= 99; }

    std::pair<std::int32_t, std::int32_t> origin(std::int32_t width, std::int32_t height) const;
    std::pair<std::int32_t, std::int32_t> giftBoxOrigin(const PointShopContext& context) const;
    std::int32_t rowCount() const;
    std::int32_t visibleRows() const { return state.tab == kPointShopHistoryTab ? 11 : 6; }
    std::optional<std::size_t> productAt(std::int32_t cell) const;
    const CashProduct* selectedProduct(const PointShopContext& context) const;

    // Whether a press at a point of the shop (or of its gift box), relative to the window, lands
    // on a bare part of it rather than on a control: the part the window is dragged by.
    bool shopGripsAt(std::int32_t x, std::int32_t y) const;
    bool giftBoxGripsAt(std::int32_t x, std::int32_t y) const;

    PointShopEffects mouseDown(const PointShopContext& context, std::int32_t x, std::int32_t y);
    PointShopEffects mouseUp(const PointShopContext& context, std::int32_t x, std::int32_t y);
    PointShopEffects mouseMove(const PointShopContext& context, std::int32_t x, std::int32_t y);
    PointShopEffects mouseWheel(const PointShopContext& context, std::int32_t x, std::int32_t y, std::int32_t rows);
    PointShopEffects selectProduct(const PointShopContext& context, std::size_t index);
    PointShopEffects startPurchase(const PointShopContext& context);
    PointShopEffects startGift(const PointShopContext& context);
    // Typed code units in the recipient prompt (already converted to game text by the caller;
    // backspace is 8).
    bool typeRecipient(char16_t unit, const std::string& gameText);
    PointShopEffects confirm(const PointShopContext& context, bool accepted);
    PointShopEffects resetPreview(const PointShopContext& context);

    PointShopEffects giftBoxMouseDown(const PointShopContext& context, std::int32_t x, std::int32_t y);
    PointShopEffects giftBoxMouseUp(const PointShopContext& context, std::int32_t x, std::int32_t y);

    // Applies a drained reply's window command.
    PointShopEffects applyWindowCommand(const PointShopContext& context, std::int32_t command);

    PointShopView view(const PointShopContext& context, std::int32_t mouseX, std::int32_t mouseY,
                       const std::string& characterName, std::uint8_t characterKind,
                       const std::function<std::int32_t(const std::string&)>& measure) const;
    PointShopTooltipView tooltip(const PointShopContext& context, std::int32_t mouseX, std::int32_t mouseY,
                                 const std::function<std::vector<std::string>(const std::string&)>& wrap) const;
    GiftBoxView giftBoxView(const PointShopContext& context, std::int32_t mouseX, std::int32_t mouseY,
                            bool leftDown) const;

  private:
    bool mouseDownInShop(const PointShopContext& context, std::int32_t x, std::int32_t y, PointShopEffects& out);
    PointShopEffects runButton(const PointShopContext& context, std::int32_t button);
};

// The preview's equipment steps.
PointShopPreview MakePointShopPreview(const std::array<std::uint8_t, 17>& types,
                                      const std::array<std::uint8_t, 17>& ids);
bool ApplyCostumeProduct(PointShopPreview& preview, const CashProduct& product);
bool ApplyVehicleProduct(PointShopPreview& preview, const CashProduct& product,
                         const std::function<const ItemDefinition*(std::uint16_t)>& findItem);
void SetPreviewVehicleFromItem(PointShopPreview& preview, std::uint8_t type, std::uint8_t id,
                               const std::function<const ItemDefinition*(std::uint16_t)>& findItem);
void ResetPreviewEquipment(PointShopPreview& preview, const std::array<std::uint8_t, 17>& types,
                           const std::array<std::uint8_t, 17>& ids);
// Six floats: a, left, top, 100, 1, 200.
std::array<float, 6> PointShopPreviewViewport(std::uint8_t kind, std::int32_t x, std::int32_t y, std::int32_t height);


} // namespace native
