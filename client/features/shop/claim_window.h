#pragma once
// The claim windows' shared view and geometry, and the welcome-back window: its texts, the
// rule that opens it, its buttons and its update from the server's records.

#include "client/net/frames.h"
#include "client/ui/snapshot/shop_window_views.h"
#include "client/net/claim_packets.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::int32_t kClaimWindowWidth = 360;
inline constexpr std::uint64_t kRewardClaimWaitMs = 8000;
inline constexpr std::uint8_t kClaimChatChannel = 31;

ClaimWindowView ClearedClaimWindow();
std::int32_t ClaimWindowHeight(std::size_t rows);
// The button strip's top (inclusive) and bottom (exclusive), relative to the window.
std::int32_t ClaimButtonStripTop(std::size_t rows);

// Where a claim window sits for a client area of width x height at the interface scale, and
// the mouse; only a visible view is placed.
void PlaceClaimWindow(ClaimWindowView& view, std::int32_t clientWidth, std::int32_t clientHeight, float scale,
                      std::int32_t mouseX, std::int32_t mouseY);

enum class ClaimHit
{
    Outside,
    Inside, // in the window, on no button
    DontShow,
    Action,
    Close,
};
// What a placed view has at (x, y); the action button counts only when shown (enabled or not:
// the caller checks), "Don't show automatically" only when offered.
ClaimHit ClaimWindowHitAt(const ClaimWindowView& placed, std::int32_t x, std::int32_t y);

std::u16string DayCountText(std::uint16_t days);
ClaimWindowView WelcomeBackTexts(const WelcomeBackRecord& record, const std::u16string& characterName);
std::u16string RewardClaimResultText(const RewardClaimResult& result);
bool ShouldShowWelcomeBack(const WelcomeBackRecord& record, bool optionOn);

struct WelcomeBackWindow
{
    ClaimWindowView view = ClearedClaimWindow();
    std::optional<WelcomeBackRecord> record;
    bool claimPending = false;
    std::uint64_t claimSentAt = 0;
    bool option = true;     // the WELCOME_BACK setting in force
    bool optionEdit = true; // the options window's copy
    std::u16string characterName;
};

struct ClaimClick
{
    bool consumed = false;
    std::optional<WorldPacket> request;
    bool optionTurnedOff = false; // write WELCOME_BACK off
};

// A click at interface (x, y) on the window as `placed` shows it this frame.
ClaimClick HandleWelcomeBackClick(WelcomeBackWindow& window, const ClaimWindowView& placed, std::int32_t x,
                                  std::int32_t y, std::uint64_t nowMs);

// One tick: the record and the results the worker left (taken out under the world's mutex).
// Returns the chat lines (channel 31) in order.
std::vector<std::u16string> UpdateWelcomeBackWindow(WelcomeBackWindow& window,
                                                    const std::optional<WelcomeBackRecord>& taken,
                                                    const std::vector<RewardClaimResult>& results,
                                                    std::uint64_t nowMs);

} // namespace native
