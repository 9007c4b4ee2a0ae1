#pragma once
// The RaraViv hub: seven server-driven pages (Teleport, Daily Rewards, PvP Rewards, Lucky
// Roulette, Tiered Spender, Battle Pass, PvP Ranking). The server tells which pages it offers
// (0xC501), sends a page on request (0xC511 / 0xC502) and answers each action (0xC512 / 0xC503).
// This keeps the hub's state, applies the replies each frame, runs the window's controls and
// builds its view; the modern drawing shows it.

#include "client/data/cooked/definition_records.h"
#include "client/foundation/grouped_number.h"
#include "client/net/frames.h"
#include "client/ui/snapshot/reward_views.h"
#include "client/world/reward_frames.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

struct WorldState;

inline constexpr std::uint16_t kOpcodeRaraVivHub = 0xC501;
inline constexpr std::uint16_t kOpcodeRaraVivPage = 0xC502;
inline constexpr std::uint16_t kOpcodeRaraVivResult = 0xC503;
inline constexpr std::uint16_t kOpcodeRaraVivPageRequest = 0xC511;
inline constexpr std::uint16_t kOpcodeRaraVivAction = 0xC512;

inline constexpr std::int32_t kRaraVivWidth = 780;
inline constexpr std::int32_t kRaraVivHeight = 540;

struct RaraVivRow
{
    std::uint16_t key = 0;
    std::uint32_t progress = 0;
    std::uint32_t goal = 0;
    std::string name; // game text
    std::vector<RewardItem> items; // at most 2; tier is the claim state
};

struct RaraVivPage
{
    std::uint8_t id = 0;
    std::uint32_t value = 0;
    std::uint32_t cost = 0;
    std::uint8_t flags = 0; // bit 0 a free spin, bit 1 the premium pass owned
    std::string text;
    std::vector<RaraVivRow> rows; // at most 100
    bool loaded = false;

    bool canSpin() const;
    bool canUnlockPremium() const;
    std::int32_t claimableCount() const;
};

struct RaraVivResult
{
    std::uint8_t page = 0;
    std::uint8_t action = 1;
    std::uint16_t key = 0;
    std::uint8_t code = 0;
    std::uint16_t value = 0;
};

// Lenient readers: a byte past the payload reads as 0. An invalid page id gives none.
std::optional<RaraVivPage> ParseRaraVivPage(const WorldPacket& packet);
RaraVivResult ParseRaraVivResult(const WorldPacket& packet);
WorldPacket BuildRaraVivAction(std::uint8_t page, std::uint8_t action, std::uint16_t key, std::uint8_t index);

std::u16string RaraVivPageName(std::uint8_t page);
std::u16string RaraVivPageSubtitle(std::uint8_t page);
std::uint8_t RaraVivLayoutOfPage(std::uint8_t page);
std::int32_t RaraVivRowsPerPage(std::uint8_t layout);
std::int32_t RaraVivPageCount(std::uint8_t layout, std::size_t rows);
std::u16string RaraVivResultText(const RaraVivResult& result, const std::u16string& prizeName);
std::int32_t RouletteHighlight(std::uint64_t slots, std::uint64_t target, std::uint32_t elapsedMs);
std::u16string RaraVivItemLabel(const ItemDefinitionMap* items, const RewardItem& item);
std::uint32_t ElapsedMs(std::uint64_t from, std::uint64_t to);

struct RaraVivRect
{
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    bool contains(std::int32_t px, std::int32_t py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};
RaraVivRect RouletteSlotRect(std::int32_t j, std::int32_t n);

struct RaraVivHit
{
    std::uint8_t kind = 0; // 0 none, 1 close, 2 title bar, 3 tab, 4 row button, 5 item, 6/7 pager, 8 spin, 9 premium, 10 body
    std::int32_t index = -1;
    std::int32_t sub = -1;
    bool operator==(const RaraVivHit&) const = default;
};
struct RaraVivPageInfo
{
    std::int32_t visible = 0, first = 0, listPage = 0, pageCount = 1;
    bool spinShown = false, premiumShown = false, pagerShown = false;
};
RaraVivHit RaraVivHitTest(std::uint8_t layout, const RaraVivPageInfo& info, std::int32_t x, std::int32_t y);

struct RaraVivState
{
    bool open = false;
    bool positioned = false;
    std::int32_t x = 0, y = 0;
    bool dragging = false;
    std::int32_t dragAnchorX = 0, dragAnchorY = 0;
    RaraVivHit pressed;
    std::uint8_t currentPage = 1;
    std::array<std::int32_t, 7> listPage{};
    bool available = false;
    std::uint16_t offeredPages = 0;
    std::array<RaraVivPage, 7> pages{};
    std::uint8_t pendingPage = 0, pendingAction = 0;
    std::uint64_t pendingSince = 0;
    bool pending = false;
    std::uint64_t spinSlots = 0, spinTarget = 0;
    std::uint64_t spinStart = 0;
    std::u16string spinText;
    bool spinning = false;
    std::int32_t wonSlot = 0;
    bool wonShown = false;
    std::uint64_t wonSince = 0;
    std::uint64_t premiumConfirmSince = 0;
    bool premiumConfirmArmed = false;
    std::u16string status;
    bool statusSuccess = false;
    std::uint64_t statusSince = 0;
    std::uint64_t openedSince = 0, pageSince = 0;

    // The current page when the hub is available, the page offered and loaded.
    const RaraVivPage* current() const;
    bool offered(std::uint8_t page) const { return page >= 1 && page <= 7 && (offeredPages >> (page - 1) & 1) != 0; }
};

RaraVivPageInfo RaraVivPageInfoOf(const RaraVivState& state);

// What the hub needs of the application.
class RaraVivHost
{
  public:
    virtual ~RaraVivHost() = default;
    virtual WorldState* world() = 0;
    virtual std::uint64_t nowMs() = 0;
    virtual std::int32_t viewportWidth() = 0;
    virtual std::int32_t viewportHeight() = 0;
    virtual std::int32_t cursorX() = 0;
    virtual std::int32_t cursorY() = 0;
    virtual const ItemDefinitionMap* itemDefinitions() = 0;
    virtual void playUiSound(std::int32_t sound) { (void)sound; }
};

class RaraVivWindow
{
  public:
    explicit RaraVivWindow(RaraVivHost& host) : host_(host) {}

    void toggleRaraViv();
    bool closeRaraViv();
    bool raraVivMouseDown(std::int32_t x, std::int32_t y);
    bool raraVivMouseUp(std::int32_t x, std::int32_t y);
    void raraVivMouseMove(std::int32_t x, std::int32_t y);
    bool raraVivMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta);
    void runRaraVivAction(std::uint8_t kind, std::int32_t index, std::int32_t sub);
    RaraVivView buildRaraVivView();

    void requestRaraVivPage();
    void selectRaraVivPage(std::uint8_t page);
    void sendRaraVivAction(std::uint8_t action, std::uint16_t key, std::uint8_t index);
    void updateRaraViv();

    RaraVivState state;

  private:
    void queueRaraVivRequest(const WorldPacket& packet);
    void closeWindow();
    void clampPosition();
    void setStatus(std::u16string text, bool success);

    RaraVivHost& host_;
};

} // namespace native
