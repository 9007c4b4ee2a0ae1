#pragma once
// The rewards in the running world: the welcome-back and Ascension claim windows with the
// mode badges, and the two NPC windows on the way to rewards and the gambling house (Warrior
// Reward, opponent choice). It sits first in the NPC dialogs' service chain; what it does not
// take goes on.

#include "client/features/shop/ascension_window.h"
#include "client/features/shop/claim_window.h"
#include "client/features/shop/warrior_reward_window.h"
#include "client/features/trade/npc_service_extension.h"
#include "client/features/trade/npc_trade.h"

#include <functional>
#include <string>
#include <vector>

namespace native
{

struct WorldState;

struct RewardDeskHooks
{
    // The WELCOME_BACK setting: read at world entry, written off by "Don't show automatically".
    std::function<bool()> readWelcomeBack;
    std::function<void(bool)> writeWelcomeBack;
    // The greeting's streak and total days: the Reward Center's login streak line shows them.
    std::function<void(std::uint16_t streak, std::uint16_t totalDays)> loginStreak;
    // The account's faction byte (the opponents' names follow it).
    std::function<std::uint8_t()> faction;
    // An accepted table: the gambling house starts with the table and its stake.
    std::function<void(std::int32_t, std::uint32_t)> startGamblingHouse;
    // The stat value a Warrior Reward step raises keeps 32 bits.
    std::function<bool()> wideStatValues;
    // The clock the claim windows' and the opponent choice's clicks are timed by, in milliseconds.
    std::function<std::uint64_t()> nowMs;
};

class RewardDesk final : public NpcServiceExtension
{
  public:
    RewardDesk(NpcTrade& trade, NpcTradeHost& host, NpcServiceExtension* next, RewardDeskHooks hooks);

    // A new world: the claim windows start closed with the character's name and the option.
    void enterWorld(const std::u16string& characterName);
    // Once a world tick: the welcome-back and Ascension records, results and timeouts, and the
    // opponent choice's answer wait.
    void update(std::uint64_t nowMs);
    void closeAll();

    // The claim windows' input (interface pixels) and the Ascension window's toggle (Ctrl+U and
    // the menu bar's claims button).
    bool welcomeBackMouseDown(std::int32_t x, std::int32_t y, std::int32_t clientWidth, std::int32_t clientHeight,
                              float scale);
    bool ascensionMouseDown(std::int32_t x, std::int32_t y, std::int32_t clientWidth, std::int32_t clientHeight,
                            float scale);
    void toggleAscensionWindow();
    void openAscensionWindow();
    ClaimWindowView welcomeBackSnapshot(std::int32_t clientWidth, std::int32_t clientHeight, float scale,
                                        std::int32_t mouseX, std::int32_t mouseY) const;
    ClaimWindowView ascensionSnapshot(std::int32_t clientWidth, std::int32_t clientHeight, float scale,
                                      std::int32_t mouseX, std::int32_t mouseY) const;
    // The badges over the own and the nearby characters (own first).
    std::vector<ModeBadgeEntry> modeBadges();
    std::vector<std::string> openWindows() const;

    WarriorRewardWindow& warriorReward() { return warrior_; }
    OpponentChoiceWindow& opponents() { return opponents_; }
    WelcomeBackWindow& welcomeBack() { return welcome_; }
    AscensionWindow& ascension() { return ascension_; }
    // A gambling reply during a visit; the stakes (0x3110) are kept here in any case.
    std::function<void(const WorldPacket&)> gamblingReply;

    // The NPC dialogs' chain.
    bool runNpcAction(char letter) override;
    bool runDialogOption(char code) override;
    bool runQuestButton() override;
    bool questButtonEnabled(const NpcRecord& npc) override;
    bool mouseDown(std::int32_t x, std::int32_t y) override;
    bool mouseUp(std::int32_t x, std::int32_t y) override;
    bool mouseMove(std::int32_t x, std::int32_t y) override;
    bool mouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta) override;
    bool windowsOpen() const override { return next_ != nullptr && next_->windowsOpen(); }
    bool covers(std::int32_t x, std::int32_t y) const override
    {
        return warrior_.covers(x, y) || opponents_.covers(x, y) || (next_ != nullptr && next_->covers(x, y));
    }
    void npcReply(const WorldPacket& packet) override;
    bool answerPrompt(std::int32_t kind, bool yes) override;
    void serviceWindowsClosed() override;
    bool quantityConfirmed(std::int32_t purpose, std::uint16_t itemAddress, std::int32_t quantity) override;

  private:
    void queue(const WorldPacket& packet);
    void chat(const std::vector<std::u16string>& lines);
    std::uint32_t serverFeatures();
    std::uint64_t clickTimeMs() const;

    NpcTrade& trade_;
    NpcTradeHost& host_;
    NpcServiceExtension* next_;
    RewardDeskHooks hooks_;
    WarriorRewardWindow warrior_;
    OpponentChoiceWindow opponents_;
    WelcomeBackWindow welcome_;
    AscensionWindow ascension_;
};

// The badges of a world state: the own one first, then the nearby characters' in id order.
std::vector<ModeBadgeEntry> BuildModeBadgeList(const WorldState* state);

} // namespace native
