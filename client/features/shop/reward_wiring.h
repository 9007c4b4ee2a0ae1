#pragma once
// The reward windows in the running game: the loot wheel, reveal, Reward Center and Weapon Skins
// state, the RaraViv hub and the rotation gift, given the world, the clock, the item table, the
// sounds, the message box and the settings; their frame and their input.

#include "client/features/shop/raraviv_window.h"
#include "client/features/shop/reward_windows.h"
#include "client/features/shop/rotation_give.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace native
{

struct UiFrameSnapshot;

struct RewardLinkServices
{
    std::function<WorldState*()> world;                          // null outside the world
    std::function<std::pair<std::int32_t, std::int32_t>()> extent; // interface pixels
    std::function<std::pair<std::int32_t, std::int32_t>()> cursor;
    std::function<const ItemDefinitionMap*()> items;
    std::function<bool()> cursorHoldsItem;
    std::function<const BankStoredItems*()> bankStore; // the bank window's store
    std::function<void(std::int32_t)> uiSound;
    std::function<std::string(std::uint32_t)> messageText;
    std::function<void(const std::string&)> chatLine;
    std::function<bool(const std::u16string&)> openNotice;
    std::function<void(const std::u16string&)> closeNotice;
    std::function<std::optional<std::u16string>(std::u16string_view, std::u16string_view)> readSetting;
    std::function<void(std::u16string_view, std::u16string_view, const std::u16string&)> writeSetting;
    // The player's reduced-motion choice: the wheel and the reward cards skip their animations.
    std::function<bool()> reducedMotion;
};

class RewardWindowsLink final : public ShopRewardsHost, public RaraVivHost, public RotationGiveHost
{
  public:
    explicit RewardWindowsLink(RewardLinkServices services);

    // The frame: replies and time-outs, then the views into the snapshot.
    void frame(UiFrameSnapshot& snapshot);
    // The frame's step: the frame in the world, the leave outside it.
    void fill(UiFrameSnapshot& snapshot)
    {
        if (world() == nullptr)
            leaveWorld();
        else
            frame(snapshot);
    }
    // The HUD menu's buttons: 10 the Reward Center, 13 the RaraViv hub.
    void toggleRewardCenter();
    void toggleRaraViv();
    bool closeRaraViv() { return hub_.closeRaraViv(); }
    void leaveWorld();

    // Whether a window is the topmost of the player's windows at a point (the window manager's
    // order); unset, every window counts as on top.
    void setOnTop(std::function<bool(RewardWindow, std::int32_t, std::int32_t)> onTop) { onTop_ = std::move(onTop); }

    // Input (interface pixels); true when taken.
    bool rewardWindowsMouseDown(std::int32_t x, std::int32_t y);
    bool lootWheelMouseDown(std::int32_t x, std::int32_t y);
    bool raraVivMouseDown(std::int32_t x, std::int32_t y) { return hub_.raraVivMouseDown(x, y); }
    bool raraVivMouseUp(std::int32_t x, std::int32_t y) { return hub_.raraVivMouseUp(x, y); }
    bool raraVivMouseMove(std::int32_t x, std::int32_t y);
    bool raraVivWheel(std::int32_t x, std::int32_t y, std::int32_t delta) { return hub_.raraVivMouseWheel(x, y, delta); }
    bool rotationGiveMouseDown(std::int32_t x, std::int32_t y);
    bool dragWindows(std::int32_t x, std::int32_t y);
    bool endDrags();
    bool dragging() const { return hub_.state.dragging; }
    bool rotationDragging() const { return rotation_.dragging; }

    ShopRewards& rewards() { return rewards_; }
    RaraVivWindow& hub() { return hub_; }
    RotationGiveWindow& rotation() { return rotation_; }

    // The hosts.
    WorldState* world() override { return services_.world ? services_.world() : nullptr; }
    std::uint64_t nowMs() override;
    std::uint32_t tick() override { return static_cast<std::uint32_t>(nowMs()); }
    std::int32_t viewportWidth() override { return services_.extent().first; }
    std::int32_t viewportHeight() override { return services_.extent().second; }
    std::int32_t cursorX() override { return services_.cursor().first; }
    std::int32_t cursorY() override { return services_.cursor().second; }
    const ItemDefinitionMap* itemDefinitions() override { return services_.items ? services_.items() : nullptr; }
    bool cursorHoldsItem() override { return services_.cursorHoldsItem && services_.cursorHoldsItem(); }
    bool instantAnimations() override { return services_.reducedMotion && services_.reducedMotion(); }
    const BankStoredItems* bankStore() override
    {
        return services_.bankStore ? services_.bankStore() : nullptr;
    }
    void playUiSound(std::int32_t sound) override;
    std::string messageText(std::uint32_t id) override;
    void chatLine(const std::string& text) override;
    bool openNotice(const std::u16string& text) override;
    void closeNotice(const std::u16string& text) override;
    std::optional<std::int32_t> readSetting(const char* key) override;
    void writeSettings(std::int32_t x, std::int32_t y) override;

  private:
    std::function<bool(RewardWindow, std::int32_t, std::int32_t)> onTop_;
    bool streakLogged_ = false; // the Reward Center's login streak line was named once
    RewardLinkServices services_;
    ShopRewards rewards_{*this};
    RaraVivWindow hub_{*this};
    RotationGiveWindow rotation_{*this};
    std::array<bool, 4> wasOpen_{};
    std::uint8_t shownHubPage_ = 0; // the RaraViv page last shown with its rows (0 none)
};

} // namespace native
