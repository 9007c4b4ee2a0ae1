#pragma once
// The reward windows of the world screen: the loot wheel (spins the server decides), the reveal
// popup that turns won cards over, the Reward Center (what waits in the gift bank, claimed one at a
// time in a paced run) and the Weapon Skins catalogue. Their state lives here; the application
// forwards input and the frame, and hands the views to the interface through the snapshot.

#include "client/data/cooked/definition_records.h"
#include "client/features/items/automation_run.h"
#include "client/features/items/bank_store.h"
#include "client/ui/snapshot/reward_views.h"
#include "client/world/reward_frames.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace native
{

struct WorldState;
struct AuthoritativeInventory;

// A bag group from 1 to bag level + 2 (at most 5) has a free cell.
bool InventoryHasFreeCell(const AuthoritativeInventory& inventory);

// What the reward windows need of the application.
class ShopRewardsHost
{
  public:
    virtual ~ShopRewardsHost() = default;
    virtual WorldState* world() = 0; // null outside the world
    virtual std::uint64_t nowMs() = 0;
    virtual std::int32_t viewportWidth() = 0;
    virtual std::int32_t viewportHeight() = 0;
    virtual std::int32_t cursorX() = 0;
    virtual std::int32_t cursorY() = 0;
    virtual bool instantAnimations() { return false; }
    virtual const ItemDefinitionMap* itemDefinitions() = 0;
    virtual bool cursorHoldsItem() { return false; }
    virtual bool ownMarketShopOpen() { return false; }
    // The bank's store of 240 places, which the Reward Center shows and claims from (main
    // thread); null while none is kept.
    virtual const BankStoredItems* bankStore() { return nullptr; }
};

// The item table's name of a key, or empty when the table lacks it.
std::u16string RewardItemName(const ItemDefinitionMap* items, std::uint16_t key);
RewardItemView RewardItemViewOf(const RewardItem& item);

// ---- Wheel rules -------------------------------------------------------------------------------
struct WheelSpin
{
    float angle = 0;
    bool finished = false;
    bool canSkip = false;
};
float WheelRestAngle(std::uint32_t segment, std::size_t count);
WheelSpin WheelSpinAngle(std::uint32_t segment, std::size_t count, std::uint32_t elapsedMs, bool instant);
std::u16string WheelSpinResultText(std::uint8_t code);
std::vector<std::uint8_t> U32Payload(std::uint32_t value);
// A 32-bit number never 0, from one Mersenne Twister seeded once from the platform's random source.
std::uint32_t NextSpinNonce();

// ---- Reveal queue ------------------------------------------------------------------------------
struct RewardRevealEntry
{
    std::uint32_t prizeId = 0; // 0: a delivery, never reported
    std::vector<RewardItem> items;
};
RewardRevealEntry WheelPrizeToRevealEntry(const WheelPrize& prize);

struct CardReveal
{
    bool revealed = false;
    float progress = 0;
};

class RewardRevealQueue
{
  public:
    static constexpr std::size_t kPendingLimit = 16;
    static constexpr std::size_t kOpenedRing = 16;
    static constexpr std::size_t kCardLimit = 8;

    bool push(RewardRevealEntry entry);
    void showNext();
    bool allRevealed() const;
    std::uint32_t openCurrent();
    CardReveal cardReveal(std::size_t index, std::uint32_t now, bool instant) const;
    void revealAll(std::uint32_t now);
    void revealCard(std::size_t index, std::uint32_t now);

    bool showing() const { return showing_; }
    const RewardRevealEntry& current() const { return current_; }
    std::size_t pendingCount() const { return pending_.size(); }

  private:
    bool showing_ = false;
    RewardRevealEntry current_;
    std::vector<std::uint32_t> revealTimes_;
    std::deque<RewardRevealEntry> pending_;
    std::deque<std::uint32_t> opened_;
};

// The popup's frame and the card rectangles (relative to the popup) for n cards.
struct RevealGeometry
{
    std::int32_t width = 0, height = 0, columns = 1;
    std::int32_t buttonX = 0, buttonY = 0; // 140 x 28
    std::int32_t cardX(std::size_t i) const;
    std::int32_t cardY(std::size_t i) const;
};
RevealGeometry RewardRevealGeometry(std::size_t cards);

// ---- Window states -----------------------------------------------------------------------------
struct LootWheelState
{
    bool open = false;
    std::int32_t offsetX = 0, offsetY = 0;
    std::uint16_t spins = 0;
    std::vector<RewardItem> segments;
    WheelPrize pendingPrize;
    bool spinning = false;
    std::uint8_t restSegment = 0;
    std::uint32_t nonce = 0;
    std::uint32_t spinStart = 0;
    std::uint64_t requestTime = 0;
    std::u16string status;
};

struct RewardCenterState
{
    bool open = false;
    std::int32_t page = 0;
    std::int32_t offsetX = 0, offsetY = 0;
    AutomationRun claimRun;
    std::uint16_t selection = 0; // 0x100 + slot for one slot, 0 for all
    std::u16string status;
};

struct WeaponSkinsState
{
    bool open = false;
    std::int32_t page = 0;
    std::int32_t filter = 0; // all, owned, mob drops, loot wheel, item mall
    std::uint16_t selectedSkin = 0;
    std::int32_t offsetX = 0, offsetY = 0;
};

// The three movable reward windows and where one stands (corner and size, interface pixels).
enum class RewardWindow : std::uint8_t
{
    LootWheel,
    RewardCenter,
    WeaponSkins,
};
struct RewardWindowPlace
{
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};

// A window of w x h centred in the viewport, moved by the offset and kept inside it.
std::int32_t CentredWindowOrigin(std::int32_t viewport, std::int32_t size, std::int32_t offset);
// "Mob drops", "Loot Wheel" or "Item Mall" for a skin item.
std::u16string WeaponSkinSource(std::uint8_t type, std::uint8_t id);

class ShopRewards
{
  public:
    explicit ShopRewards(ShopRewardsHost& host) : host_(host) {}

    // The loot wheel.
    void toggleLootWheel();
    bool lootWheelMouseDown(std::int32_t x, std::int32_t y);
    void finishWheelSpin();
    void updateLootWheel();
    LootWheelView buildLootWheelView();

    // The reveal popup.
    RewardRevealView buildRewardRevealView();
    bool rewardRevealMouseDown(std::int32_t x, std::int32_t y);
    void updateRewardDeliveries();

    // The Reward Center.
    void toggleRewardCenter();
    bool rewardCenterMouseDown(std::int32_t x, std::int32_t y);
    RewardCenterView buildRewardCenterView();
    void startRewardCenterClaims(std::uint16_t selection);
    void stepRewardCenterClaims();
    // The bank's answer to a withdrawal came back (a bag named: success); paces the claim run.
    void applyRewardClaimReply(bool success);

    // The Weapon Skins window.
    void toggleWeaponSkins();
    bool weaponSkinsMouseDown(std::int32_t x, std::int32_t y);
    WeaponSkinsView buildWeaponSkinsView();

    // The frame: replies, time-outs, the claim run; then the views.
    void update();
    void fillViews(RewardWindowsView& views);
    // The three movable windows as the window manager moves them: where one stands, its corner
    // moved there, and whether a press at a point of it (relative to its corner) lands on a bare
    // part rather than a control (never while the reveal popup, which takes every press, shows).
    RewardWindowPlace place(RewardWindow window);
    void moveTo(RewardWindow window, std::int32_t x, std::int32_t y);
    bool gripsAt(RewardWindow window, std::int32_t x, std::int32_t y);
    // Leaving the world closes the windows and stops a run.
    void leaveWorld();

    LootWheelState lootWheel;
    RewardRevealQueue reveal;
    RewardCenterState rewardCenter;
    WeaponSkinsState weaponSkins;
    bool previewRequested = false;
    bool previewActive = false;
    std::uint16_t loginStreak = 0;
    std::uint16_t loginTotal = 0;

  private:
    void queue(const WorldPacket& packet);
    std::uint16_t featureMask();
    std::vector<std::uint8_t> waitingSlots(const BankStoredItems& bank) const;
    BankStoredItems bankPlaces();
    std::u16string itemName(const RewardItem& item);

    ShopRewardsHost& host_;
};

} // namespace native
