#pragma once
// Two NPC windows on the way to rewards and the gambling house: the Warrior Reward window (two
// tracks of up to 31 steps, kills and deaths, each step asked with a yes/no question), and the
// opponent choice (one of seven opponents with a stake; accepted, it starts the gambling house).

#include "client/features/shop/gambling_messages.h"
#include "client/features/trade/npc_trade.h"
#include "client/features/trade/npc_window_frame.h"
#include "client/ui/snapshot/shop_window_views.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace native
{

inline constexpr std::int32_t kServiceWarriorReward = 8;
inline constexpr std::int32_t kServiceOpponentChoice = 9;
inline constexpr std::int32_t kPromptWarriorReward = 8;
inline constexpr std::int32_t kPromptWarriorNotice = 23;
// The two windows' sizes (they share the width).
inline constexpr std::int32_t kWarriorRewardWidth = 509;
inline constexpr std::int32_t kWarriorRewardHeight = 414;
inline constexpr std::int32_t kOpponentChoiceHeight = 365;

std::uint32_t WarriorRewardRequirement(std::int32_t count);
std::uint32_t DeathBenefitAmount(std::int32_t count);
std::uint8_t WarriorRewardValue(std::uint8_t tier, std::int32_t count);
// Whether the next step of a track may be asked for; a count of 32 or more is set back to 31.
bool WarriorRewardAvailable(std::int32_t& count, std::uint32_t stat);
std::int32_t FillRatio(std::uint32_t value, std::uint32_t target, std::int32_t width);
// Decimal with a comma between groups of three digits.
std::u16string GroupedNumber(std::uint64_t value);
// Every occurrence, left to right; the search goes on after each inserted text.
std::u16string ReplaceAllPlaceholders(std::u16string text, std::u16string_view placeholder,
                                      std::u16string_view value);

// The grade columns of the description's figure-0 markers on its shown rows (absolute places).
std::vector<PointsExchangeView::GradeBar> WarriorGradeBars(const NpcDescription& description, std::int32_t wx,
                                                           std::int32_t wy);

// The numbers of the character the window reads.
struct WarriorRewardFacts
{
    std::uint16_t level = 0;
    std::uint8_t tier = 0;
    std::uint32_t kills = 0, deaths = 0, money = 0;
};

class WarriorRewardWindow
{
  public:
    WarriorRewardWindow(NpcTrade& trade, NpcTradeHost& host, std::function<bool()> wideStatValues)
        : trade_(trade), host_(host), wide_(std::move(wideStatValues))
    {
    }

    bool open() const { return trade_.serviceKind() == kServiceWarriorReward; }
    // Whether the point lies on the shown window (not while it waits to close after its notice).
    bool covers(std::int32_t x, std::int32_t y) const;
    // The NPC action that opens it directly (both counts 0).
    void openWindow();
    bool press(std::int32_t x, std::int32_t y);
    bool click(std::int32_t x, std::int32_t y);
    // While a press on the body drags it: the window follows the pointer, past the screen edge too.
    bool drag(std::int32_t x, std::int32_t y);
    bool scroll(std::int32_t x, std::int32_t y, std::int32_t delta);
    // Replies 0x0218 (opens), 0x0219 and 0x021A.
    void applyReply(const WorldPacket& packet);
    // The answers of its question (kPromptWarriorReward) and its notice (kPromptWarriorNotice).
    bool answerPrompt(std::int32_t kind, bool yes);
    void dismissPrompt();
    void windowsClosed() { closing_ = false; }
    PointsExchangeView view(std::int32_t mouseX, std::int32_t mouseY);

    std::array<std::int32_t, 2> stepCounts{};
    std::array<bool, 2> stepAvailable{};
    std::array<std::int32_t, 2> origin{};

  private:
    WarriorRewardFacts facts();
    void showPrompt(const std::u16string& text, std::int32_t track);

    NpcTrade& trade_;
    NpcTradeHost& host_;
    std::function<bool()> wide_;
    std::int32_t promptTrack_ = 0;
    bool promptPending_ = false;
    bool closing_ = false;
    std::int32_t pressed_ = 0;
    std::array<std::int32_t, 2> grab_{};
    NpcDescription description_;
    std::uint16_t openCounts_ = 0;
};

class OpponentChoiceWindow
{
  public:
    // `start` begins the gambling house with the table and its stake.
    OpponentChoiceWindow(NpcTrade& trade, NpcTradeHost& host, std::function<std::uint8_t()> faction,
                         std::function<void(std::int32_t, std::uint32_t)> start)
        : trade_(trade), host_(host), faction_(std::move(faction)), start_(std::move(start))
    {
    }

    bool open() const { return trade_.serviceKind() == kServiceOpponentChoice; }
    bool covers(std::int32_t x, std::int32_t y) const;
    void openWindow();
    bool press(std::int32_t x, std::int32_t y);
    bool click(std::int32_t x, std::int32_t y, std::uint64_t nowMs);
    bool drag(std::int32_t x, std::int32_t y);
    bool scroll(std::int32_t x, std::int32_t y, std::int32_t delta);
    // Reply 0x3101 (whatever window is up).
    void applyReply(const WorldPacket& packet);
    void update(std::uint64_t nowMs);
    GamblingEntryView view(std::int32_t mouseX, std::int32_t mouseY);

    GamblingStakes stakes = kDefaultOpponentStakes;
    std::int32_t chosen = -1;
    bool requestWaiting = false;
    std::uint64_t requestTime = 0;
    bool moveEnabled = true;
    bool replyAccepted = false;
    bool replyArrived = false;
    std::array<std::int32_t, 2> origin{};

  private:
    std::uint32_t money();

    NpcTrade& trade_;
    NpcTradeHost& host_;
    std::function<std::uint8_t()> faction_;
    std::function<void(std::int32_t, std::uint32_t)> start_;
    std::int32_t pressed_ = 0;
    std::array<std::int32_t, 2> grab_{};
    NpcDescription description_;
};

} // namespace native
