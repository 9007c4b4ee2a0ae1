#pragma once
// The reward windows' records for one frame: the Reward Center, the Weapon Skins catalogue, the
// loot wheel, the reward reveal popup, the RaraViv hub and the rotation-give window. The shop
// feature fills them each frame while a window is open; the modern drawing reads them.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace native
{

// An item as the reward windows show it (type x 256 + id is its key in the item table).
struct RewardItemView
{
    std::uint8_t type = 0;
    std::uint8_t id = 0;
    std::uint8_t count = 0;
    std::uint8_t tier = 0; // the card's rarity
    bool operator==(const RewardItemView&) const = default;
};

struct LootWheelSegmentView
{
    RewardItemView item;
    std::u16string name;
};

struct LootWheelView
{
    bool open = false;
    bool canSpin = false;
    bool busy = false;    // a spin request waits or the wheel turns
    bool canSkip = false; // the turning wheel may be stopped
    bool animating = false;
    std::int32_t x = 0, y = 0;
    std::int32_t cursorX = 0, cursorY = 0;
    std::int32_t spins = 0;
    float angle = 0; // degrees, clockwise
    std::vector<LootWheelSegmentView> segments;
    std::u16string status;
};

struct RewardRevealCardView
{
    RewardItemView item;
    std::u16string name;
    float progress = 0;
    bool turned = false;
};

struct RewardRevealView
{
    bool open = false;
    bool allRevealed = false;
    bool instant = false;
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    std::int32_t cursorX = 0, cursorY = 0;
    std::u16string title;
    std::u16string subtitle;
    std::vector<RewardRevealCardView> cards;
};

struct RewardCenterRowView
{
    std::uint8_t slot = 0;
    RewardItemView item;
    std::u16string name;
};

struct RewardCenterView
{
    bool open = false;
    bool canClaim = false;
    bool running = false;
    bool skinsOpen = false;
    std::int32_t x = 0, y = 0;
    std::int32_t cursorX = 0, cursorY = 0;
    std::int32_t page = 0, pageCount = 1, waitingCount = 0, spins = 0;
    std::u16string loginStreakLine;
    std::u16string status;
    std::vector<RewardCenterRowView> rows;
};

struct WeaponSkinRowView
{
    std::uint8_t type = 0;
    std::uint8_t id = 0;
    bool owned = false;
    bool showing = false;
    std::u16string name;
    std::u16string source;
};

struct WeaponSkinsView
{
    bool open = false;
    bool canPreview = false;
    bool previewActive = false;
    std::int32_t x = 0, y = 0;
    std::int32_t cursorX = 0, cursorY = 0;
    std::int32_t page = 0, pageCount = 1, total = 0, owned = 0, filter = 0;
    std::vector<WeaponSkinRowView> rows;
};

// The RaraViv hub.
struct RaraVivTabView
{
    std::u16string name;
    bool enabled = false;
    std::int32_t badge = -1; // -1: none
};

struct RaraVivButtonView
{
    bool present = false;
    bool enabled = false;
    bool primary = false;
    std::u16string caption;
};

struct RaraVivItemSlotView
{
    bool present = false;
    RewardItemView item;
    bool claimable = false;
    bool claimed = false;
    bool dimmed = false;
};

struct RaraVivRowView
{
    std::u16string label;
    std::u16string second;
    std::u16string value;
    float progress = -1; // below 0: no bar
    bool highlight = false;
    std::array<RaraVivItemSlotView, 2> items{};
    std::array<RaraVivButtonView, 2> buttons{};
};

struct RaraVivView
{
    bool open = false;
    std::int32_t x = 0, y = 0;
    std::int32_t cursorX = 0, cursorY = 0;
    std::uint8_t layout = 0; // of the current page: 0 milestones, 1 teleport, 2 pass, 3 ranking, 4 calendar, 5 wheel
    bool available = false;
    std::uint8_t pressedKind = 0;
    std::int32_t pressedIndex = -1, pressedSub = -1;
    std::uint32_t openAge = 0, pageAge = 0, statusAge = 0, wonAge = 0;
    std::u16string status;
    bool statusSuccess = false;
    std::array<RaraVivTabView, 7> tabs{};
    std::int32_t pageIndex = -1; // current page - 1
    std::u16string title, subtitle;
    std::u16string summaryLabel, summaryValue;
    std::int32_t listPage = 0, pageCount = 1;
    bool pagerShown = false;
    RaraVivButtonView premium;
    bool premiumOwned = false;
    RaraVivButtonView spin;
    std::u16string spinCost;
    std::int32_t highlightedSlot = -1;
    std::vector<RaraVivRowView> rows;
    std::u16string body; // shown instead of the rows
    // The item under the cursor (type 0: none).
    RewardItemView tooltipItem;
    std::u16string tooltipName;
};

// The rotation-give window.
struct RotationGiveRowView
{
    std::uint8_t itemType = 0, itemTypeId = 0, third = 0;
    std::u16string duration;
    std::u16string name;
    std::uint8_t state = 0; // 2 current, 1 finished, 0 later
};

struct RotationGiveView
{
    bool shown = false;
    std::int32_t x = 0, y = 0;
    std::int32_t fill = 0; // of 165 pixels
    std::uint8_t itemType = 0, itemTypeId = 0, third = 0;
    bool blink = false;
    std::uint32_t remainingMs = 0;
    float progress = 0;
    bool ready = false;
    bool expanded = false;
    std::vector<RotationGiveRowView> rows;
    std::u16string currentName;
};

// Every reward window of the frame.
struct RewardWindowsView
{
    RewardCenterView rewardCenter;
    WeaponSkinsView weaponSkins;
    LootWheelView lootWheel;
    RewardRevealView reveal;
    RaraVivView raraViv;
    RotationGiveView rotationGive;
};

} // namespace native
