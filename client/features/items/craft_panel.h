#pragma once
// The crafting panel beside the Rizudiv Adaduv window: the square's recipes under seven tabs,
// a favourite list and a recent list kept in the player settings, what the selected recipe
// makes, costs and finds in the bags, and the craft automation that crafts once or up to 999
// times in a row until something runs out. It drives the square only through its state's
// operations and sends nothing of its own but the recipe-detail request of a selection.

#include "client/features/items/rizudiv_adaduv_window.h"
#include "client/ui/snapshot/craft_window_views.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace native
{

inline constexpr std::int32_t kCraftPanelWidth = 320;
inline constexpr std::int32_t kCraftPanelHeight = 470;
inline constexpr std::size_t kCraftFavouriteLimit = 16;
inline constexpr std::size_t kCraftRecentLimit = 8;

// Why a craft run ended: 1 done, 2 a craft failed, 3 refused, 4 materials, 5 square locked,
// 6 no square, 7 gold, 8 bags full, 9 no reply, 10 stopped.
struct CraftAutomation
{
    std::uint16_t target = 0;
    std::uint16_t attempts = 0;
    std::uint16_t succeeded = 0;
    std::uint16_t failed = 0;
    bool running = false;
    bool waiting = false;
    bool reportPending = false;
    std::uint32_t sentAt = 0;
    std::uint32_t nextAt = 0;
    std::uint8_t stopReason = 0;

    struct Readiness
    {
        bool squareFound = false;
        bool squareLocked = false;
        bool materialsEnough = false;
        bool goldEnough = false;
        bool bagsFull = false;
        bool detailPending = false;
    };

    void start(std::uint16_t wanted, std::uint32_t now);
    // True when a craft starts now.
    bool step(const Readiness& readiness, std::uint32_t now);
    void onReply(std::uint8_t result, std::uint32_t now);
    void stop();
    void stopWith(std::uint8_t reason);
    bool takeReport();
    // "Crafted 12, failed 1: the last craft failed."
    std::u16string reportText() const;
};

using CraftPair = std::pair<std::uint8_t, std::uint8_t>; // item type, item id

std::u16string FormatCraftList(const std::vector<CraftPair>& list);
// "30.5,95.12": pieces of 1-3 digits, a point, 1-3 digits, both 1..255; repeats skipped.
std::vector<CraftPair> ParseCraftList(std::u16string_view text, std::size_t most);
void PushRecentRecipe(std::vector<CraftPair>& recents, CraftPair pair);
// False when the pair is not there and the list is full.
bool ToggleFavoriteRecipe(std::vector<CraftPair>& favourites, CraftPair pair);
bool CraftCategoryAccepts(std::int32_t category, std::uint8_t type, std::uint8_t id,
                          const std::vector<CraftPair>& favourites, const std::vector<CraftPair>& recents);

// The 144 lock flags of bags 0..5 (group x 24 + slot), copied under the world's lock.
using ItemLockFlags = std::array<bool, 144>;
ItemLockFlags CopyItemLockFlags(WorldState& world);
struct UnlockedMaterial
{
    std::uint32_t total = 0; // every unlocked matching stack
    bool enough = false;     // one unlocked stack holds the needed count
};
UnlockedMaterial CountUnlockedMaterial(const AuthoritativeInventory& inventory, const ItemLockFlags& locks,
                                       std::uint8_t type, std::uint8_t id, std::uint32_t needed);

// 0..6 tabs, 100+k rows, 200+k stars, 300 craft once, 301 craft all; panel-relative.
std::optional<std::int32_t> CraftPanelHitTest(std::int32_t x, std::int32_t y);

class CraftPanel
{
  public:
    CraftPanel(EnhanceWindowHost& host, RizudivAdaduvWindow& window) : host_(host), window_(window) {}

    // CRAFTING_BROWSER: switching it off closes the panel.
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }
    // Reads both lists and shows the panel over an open Rizudiv Adaduv; false when none is open.
    bool open();
    void close();
    bool isOpen() const { return open_; }
    void saveLists();

    bool mouseDown(std::int32_t x, std::int32_t y);
    bool mouseMove(std::int32_t x, std::int32_t y);
    bool mouseUp();
    bool wheel(std::int32_t x, std::int32_t y, std::int32_t delta);
    // Every 0x0832/0x0833 reply's result byte.
    void onCraftResult(std::uint8_t result);
    // A recipe detail (0x0831) arrived: a re-requested detail is no longer awaited.
    void onRecipeDetail();
    void update();
    RecipeListView view(std::int32_t mouseX, std::int32_t mouseY);

    const CraftAutomation& automation() const { return automation_; }
    const std::vector<CraftPair>& favourites() const { return favourites_; }
    const std::vector<CraftPair>& recents() const { return recents_; }
    const std::u16string& status() const { return status_; }
    std::int32_t category() const { return category_; }
    std::array<std::int32_t, 2> origin() const;
    std::vector<std::size_t> filteredRows() const;

  private:
    std::u16string itemName(std::uint8_t type, std::uint8_t id);
    void report();
    bool materialsEnough(const AuthoritativeInventory& inventory, const ItemLockFlags& locks) const;

    EnhanceWindowHost& host_;
    RizudivAdaduvWindow& window_;
    bool enabled_ = true;
    bool open_ = false;
    bool replyArrived_ = false;
    bool detailPending_ = false;
    CraftAutomation automation_;
    std::int32_t category_ = 0;
    std::vector<CraftPair> favourites_;
    std::vector<CraftPair> recents_;
    std::int32_t scroll_ = 0;
    std::u16string status_;
    bool dragging_ = false;
    std::array<std::int32_t, 2> grab_{};
};

} // namespace native
