#pragma once
// The cape customisation window an NPC opens (service window 19): a cape dropped from the bag
// takes a front pattern, a back pattern and an emblem, each tinted with one of 36 palette
// colours; "Combine" pays the fee and puts the design on the cape (0x0803), "Delete" takes it
// off (0x0804). The server's answer is applied to the cape, then the window closes and the
// interaction ends. Refusals show in the window's own notice box.

#include "client/features/trade/npc_trade.h"
#include "client/net/authoritative_inventory.h"
#include "client/net/frames.h"
#include "client/ui/snapshot/cape_window_view.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::int32_t kServiceCape = 19;
inline constexpr std::uint32_t kCapeFee = 450000;
inline constexpr std::int32_t kCapeWindowWidth = 648;
inline constexpr std::int32_t kCapeWindowHeight = 512;
inline constexpr std::uint16_t kOpcodeCapeDesign = 0x0803;
inline constexpr std::uint16_t kOpcodeCapeClear = 0x0804;
inline constexpr std::uint8_t kCapeNoColour = 35;
inline constexpr std::uint16_t kCapeMinimumLevel = 15;

// The parts palette clicks colour: 1 front pattern, 2 back pattern, 3 emblem.
enum CapePart : std::int32_t
{
    kCapeFrontPattern = 1,
    kCapeBackPattern = 2,
    kCapeEmblem = 3,
};

// How many pictures each list holds: the front and back patterns share the first count.
struct CapePatternCounts
{
    std::int32_t patterns = 0;
    std::int32_t emblems = 0;
    std::int32_t of(std::int32_t partIndex) const { return partIndex == 2 ? emblems : patterns; }
};

// The window's working design. Parts are indexed 0..2 in the arrays.
struct CapeDesign
{
    bool itemPlaced = false;
    std::uint8_t group = 0, slot = 0;
    std::uint8_t itemType = 0, itemId = 0;
    std::int32_t selectedPart = kCapeFrontPattern;
    std::array<std::int32_t, 3> colour{kCapeNoColour, kCapeNoColour, kCapeNoColour};
    std::array<std::int32_t, 3> pattern{-1, -1, -1};
    std::array<std::optional<std::int32_t>, 3> shownPattern{};
    // Combine, Delete, then the six pattern steps (front back/forward, back ..., emblem ...).
    std::array<bool, 8> buttonEnabled{true, false, false, false, false, false, false, false};
    // Front pattern + 1, back pattern + 1, emblem + 1 (0 none), then the three colours.
    std::array<std::uint8_t, 6> designBytes{};
    bool hasDesign = false;

    void placeItem(std::uint8_t bag, std::uint8_t cell, const InventoryItem& item, const CapePatternCounts& counts);
    void stepPattern(std::int32_t partIndex, bool forward, const CapePatternCounts& counts);
    void setSelectedColour(std::int32_t index);
    // The design as the state gives it: pattern + 1 of each part, then the three colours.
    std::array<std::uint8_t, 6> stateBytes() const;
};

// A fresh design (nothing placed, only Combine enabled) over the worn cape's design bytes.
CapeDesign MakeCapeDesign(const std::array<std::uint8_t, 6>& wornDesign);

// Where the window opens beside the inventory sheet: the window's origin and, when the sheet
// has to move to the window's right, the sheet's new origin.
struct CapePlacement
{
    std::array<std::int32_t, 2> window{};
    std::optional<std::array<std::int32_t, 2>> sheet;
};
CapePlacement CapeWindowPlacement(std::int32_t sheetX, std::int32_t sheetY, std::int32_t viewportWidth);
std::array<std::int32_t, 2> ClampCapeWindowOrigin(std::int32_t x, std::int32_t y, std::int32_t viewportWidth,
                                                  std::int32_t viewportHeight);
// The selection mark of a part (1..3), relative to the window.
std::array<std::int32_t, 2> CapePartMarker(std::int32_t part);

WorldPacket BuildCapeDesignRequest(std::uint8_t group, std::uint8_t slot, const std::array<std::uint8_t, 6>& design);
WorldPacket BuildCapeClearRequest(std::uint8_t group, std::uint8_t slot);

// A 0x0803 reply: the result (0 refused) and the money after payment; none under 13 bytes.
struct CapeDesignReply
{
    std::uint8_t result = 0;
    std::uint32_t money = 0;
};
std::optional<CapeDesignReply> ReadCapeDesignReply(std::span<const std::uint8_t> payload);

// Hit areas relative to the window (button 0 Combine, 1 Delete, 2..7 the pattern steps).
struct CapeRect
{
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    // Inclusive edges.
    bool holds(std::int32_t px, std::int32_t py) const { return px >= x && px <= x + w && py >= y && py <= y + h; }
};
CapeRect CapeButtonArea(std::int32_t button);
CapeRect CapePartArea(std::int32_t partIndex);
CapeRect CapePaletteCell(std::int32_t index);
inline constexpr CapeRect kCapeCloseArea{614, 7, 22, 22};
inline constexpr CapeRect kCapePaletteArea{409, 221, 201, 201};
inline constexpr CapeRect kCapeDropArea{536, 58, 79, 77};
inline constexpr CapeRect kCapeIconArea{560, 81, 32, 32};
inline constexpr CapeRect kCapeNoticeOk{95, 175, 65, 25};

// What the window needs beyond the NPC dealings' host.
struct CapeWindowFacts
{
    std::int32_t viewportWidth = 1024, viewportHeight = 768;
    CapePatternCounts counts;
};

class CapeWindow
{
  public:
    CapeWindow(NpcTrade& trade, NpcTradeHost& host) : trade_(trade), host_(host) {}

    // The pattern counts of the loaded emblem set (set at world entry).
    void setPatternCounts(const CapePatternCounts& counts) { counts_ = counts; }
    const CapePatternCounts& patternCounts() const { return counts_; }

    bool open() const { return open_ && trade_.serviceKind() == kServiceCape; }
    // The NPC dialog's action 'm'.
    void openWindow();
    void closeWindow();
    bool mouseDown(std::int32_t x, std::int32_t y);
    // Whether the point lies on the open window or its notice.
    bool covers(std::int32_t x, std::int32_t y) const;
    bool mouseUp(std::int32_t x, std::int32_t y);
    // True for 0x0803 and 0x0804 (taken even when too short or while closed).
    bool handleReply(const WorldPacket& packet);
    // Once a frame: a pending answer and the placed cape's cell.
    void update();
    // The cursor moved: a dragged window follows it (the release ends the drag).
    bool mouseMove(std::int32_t x, std::int32_t y);
    void showNotice(std::uint16_t message);
    // A bag item laid into the cape slot (what a carried item released there does).
    void placeBagItem(InventoryAddress address);
    CapeCustomizationView view(std::int32_t mouseX, std::int32_t mouseY) const;

    const CapeDesign& design() const { return design_; }
    std::array<std::int32_t, 2> origin() const { return origin_; }
    bool noticeShown() const { return noticeShown_; }
    const std::vector<std::u16string>& noticeLines() const { return noticeLines_; }
    // Each opening counts one preview request.
    std::uint64_t previewRequests() const { return previewRequests_; }
    // Set when the last design answer was a refusal (message 303 goes to the chat).
    std::uint64_t refusals() const { return refusals_; }

  private:
    void refreshPlacedCape();
    void runButton(std::int32_t button);
    void queue(const WorldPacket& packet);
    std::array<std::int32_t, 2> noticeOrigin() const;
    bool sendingAllowed() const { return trade_.dialogOpen() && trade_.identity().worldId != 0; }

    NpcTrade& trade_;
    NpcTradeHost& host_;
    CapePatternCounts counts_;
    CapeDesign design_;
    bool open_ = false;
    std::array<std::int32_t, 2> origin_{};
    std::int32_t pressedButton_ = -1;
    bool closePressed_ = false;
    bool dragging_ = false;
    std::array<std::int32_t, 2> grab_{};
    bool noticeShown_ = false;
    bool noticeOkPressed_ = false;
    std::vector<std::u16string> noticeLines_;
    bool designReplyPending_ = false;
    bool clearReplyPending_ = false;
    CapeDesignReply storedReply_;
    std::uint64_t previewRequests_ = 0;
    std::uint64_t refusals_ = 0;
};

} // namespace native
