#pragma once
// The Recreate window rerolls an item's bonus stats. In the rune mode an item and a Recreation
// Rune go in and 0x0806 spends the rune; in the single-item mode only the item goes in and
// 0x0808 names it. The reply's craft code replaces the item's.

#include "client/features/items/automation_run.h"
#include "client/features/items/enhance_window.h"
#include "client/features/items/item_services.h"
#include "client/net/frames.h"
#include "client/ui/snapshot/npc_window_views.h"
#include "client/ui/snapshot/craft_window_views.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::uint16_t kOpcodeRuneRoll = 0x0806;
inline constexpr std::uint16_t kOpcodeRecreateSingle = 0x0808;

bool IsRecreateReply(std::uint16_t opcode);

struct RuneRollReply
{
    std::uint8_t result = 0;
    std::uint8_t group = 0, slot = 0;
    std::array<char, 21> craftCode{};
};
// 0x0806: whatever came, up to 24 bytes over a zeroed record; none for an empty payload.
std::optional<RuneRollReply> ParseRuneRollReply(const std::vector<std::uint8_t>& payload);
// 0x0808: a failure keeps only its code; a success needs the whole 24 bytes.
std::optional<RuneRollReply> ParseRecreateSingleReply(const std::vector<std::uint8_t>& payload);
WorldPacket BuildRuneRollRequest(std::uint8_t runeGroup, std::uint8_t runeSlot, std::uint8_t itemGroup,
                                 std::uint8_t itemSlot, std::uint32_t npcId);
WorldPacket BuildRecreateSingleRequest(std::uint8_t itemGroup, std::uint8_t itemSlot);
// A code that is not exactly 20 characters is stored empty; false for a cell outside the bags
// or an empty one. What follows the NUL is zero.
bool WriteCraftCode(AuthoritativeInventory& inventory, std::uint8_t group, std::uint8_t slot,
                    const std::array<char, 21>& code);

// The nine bonus stats of a craft code: characters 2i and 2i+1 are the two digits of stat i
// (STR DEX REC INT WIS LUC HP MP SP); anything but two digits reads -1.
inline constexpr std::array<const char16_t*, 9> kCraftStatLabels{u"STR", u"DEX", u"REC", u"INT", u"WIS",
                                                                 u"LUC", u"HP",  u"MP",  u"SP"};
std::int32_t CraftCodeStat(const std::array<char, 21>& code, std::size_t stat);
// STR to LUC summed, a malformed stat counted as 0.
std::int32_t CraftCodePrimarySum(const std::array<char, 21>& code);
// "STR 12  LUC 7  HP 3": the stats above 0, two spaces apart.
std::u16string CraftCodeStatsText(const std::array<char, 21>& code);

// What the auto reroll rolls for: a minimum per stat (0 none, at most 99) and for STR..LUC.
struct RuneRollTarget
{
    std::array<std::uint8_t, 9> minimums{};
    std::uint16_t sumMinimum = 0;
    bool reachedBy(const std::array<char, 21>& code) const;
    bool empty() const;
};

struct RuneRollSettings
{
    RuneRollTarget target;
    std::uint16_t maxAttempts = 20;
};

// The auto reroll's run: the automation run with the target it tests.
class AutoRerollRun
{
  public:
    // False for an empty target or a run that may not start; an item already on target ends at once.
    bool start(const RuneRollSettings& settings, const std::array<char, 21>& code, std::uint32_t now);
    bool beginStep(bool allowed, bool unchanged, std::uint32_t runesLeft, std::uint32_t now);
    void onRollReply(bool refused, bool matched, const std::array<char, 21>& code, std::uint32_t now);
    void cancel() { run_.cancel(); }
    bool takeFinished() { return run_.takeFinished(); }
    // 1 target reached, 2 limit, 3 no scroll, 4 item changed, 5 refused, 6 no reply, 7 cancelled.
    std::uint8_t outcome() const;
    std::string statusText() const;
    const AutomationRun& run() const { return run_; }
    std::uint16_t maxAttempts() const { return maxAttempts_; }

  private:
    AutomationRun run_;
    RuneRollTarget target_;
    std::uint16_t maxAttempts_ = 20;
};

// The auto reroll panel's controls: 0-8 stat down, 10-18 stat up, 20/21 sum down/up,
// 22/23 attempts down/up, 24 start/stop; panel-relative.
std::optional<std::int32_t> AutoRerollButtonAt(std::int32_t x, std::int32_t y);
inline constexpr std::int32_t kAutoRerollWidth = 268;
inline constexpr std::int32_t kAutoRerollHeight = 224;

struct RecreateCell
{
    std::uint8_t group = 0, slot = 0;
    bool set = false;
};

struct RecreateWindowState
{
    bool open = false;
    std::uint8_t mode = 0; // 0 the rune mode, 1 the single-item mode
    std::array<std::int32_t, 2> origin{};
    std::array<RecreateCell, 2> cells{}; // the item, the rune
    std::int32_t pickedCell = -1;
    std::int32_t pressedPart = 0; // 1 close, 2 back, 3 roll, 14 dragging
    std::array<std::int32_t, 2> dragOffset{};
    bool flashActive = false;
    std::uint32_t flashEndTick = 0;
    bool flashFalling = false; // the flash passed its brightest and fades out
    std::int32_t flashLevel = 0;
    std::vector<std::u16string> description;
    float descriptionScroll = 0;
    std::uint64_t seenMovesConfirmed = 0;
    std::u16string nameLine;
    std::u16string titleLine;
};

class RecreateWindow
{
  public:
    explicit RecreateWindow(EnhanceWindowHost& host) : host_(host) {}

    void open(std::uint8_t mode, const std::u16string& nameLine, const std::u16string& titleLine);
    void close();
    bool isOpen() const { return state_.open; }
    const RecreateWindowState& state() const { return state_; }

    bool cellAccepts(std::int32_t cell, InventoryAddress address);
    void setCell(std::int32_t cell, InventoryAddress address);
    void clearCell(std::int32_t cell);
    // A click on a bag item: into the first cell that takes it, or out again.
    void toggleItem(InventoryAddress address);
    void sendRequest();

    bool mouseDown(std::int32_t x, std::int32_t y);
    bool mouseUp(std::int32_t x, std::int32_t y);
    bool mouseMove(std::int32_t x, std::int32_t y);
    // 0x0806 and 0x0808; true for those, also when a reply is ignored.
    bool handleReply(const WorldPacket& packet);
    void update();
    ItemCraftWindowView view(std::int32_t mouseX, std::int32_t mouseY);

    // The auto reroll below the rune mode (AUTO_REROLL).
    void setAutoRerollEnabled(bool on) { autoRerollEnabled_ = on; }
    bool autoRerollEnabled() const { return autoRerollEnabled_; }
    void pressAutoRerollButton(std::int32_t control);
    void stepAutoReroll();
    bool autoRerollActive() const { return autoReroll_.run().running(); }
    const RuneRollSettings& autoRerollSettings() const { return autoRerollSettings_; }
    const std::u16string& autoRerollStatus() const { return autoRerollStatus_; }
    AutoRerollView autoRerollView(std::int32_t mouseX, std::int32_t mouseY);

  private:
    std::optional<AuthoritativeInventory> snapshot();

    bool rollBlocked();

    EnhanceWindowHost& host_;
    RecreateWindowState state_;
    bool autoRerollEnabled_ = true;
    AutoRerollRun autoReroll_;
    RuneRollSettings autoRerollSettings_;
    InventoryItem autoRerollItemCopy_;
    InventoryAddress autoRerollItemAddress_ = 0, autoRerollRuneAddress_ = 0;
    std::uint16_t autoRerollRuneKind_ = 0;
    std::u16string autoRerollStatus_;
};

} // namespace native
