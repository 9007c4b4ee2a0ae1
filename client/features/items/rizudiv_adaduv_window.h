#pragma once
// The Rizudiv Adaduv window: the square's recipe list, the 5 x 5 grid of material cells around
// the product, the gold put in with its entry box, the booster cell and the success rate; its
// craft button starts the square's craft animation, after which the craft request leaves.

#include "client/data/tables/sheet_tables.h"
#include "client/features/items/chaotic_square.h"
#include "client/features/items/enhance_window.h"
#include "client/ui/snapshot/npc_window_views.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace native
{

inline constexpr std::int32_t kRizudivAdaduvWidth = 580;
inline constexpr std::int32_t kRizudivAdaduvHeight = 400;
inline constexpr std::size_t kRizudivAdaduvRows = 16;

struct SquareGoldBox
{
    bool open = false;
    bool focus = true;
    std::string text;
    std::array<std::int32_t, 2> origin{};
    bool okPressed = false, cancelPressed = false, closePressed = false;
};

class RizudivAdaduvWindow
{
  public:
    explicit RizudivAdaduvWindow(EnhanceWindowHost& host) : host_(host) {}

    // The 25 cells (product first) relative to the window, and the recipe table of the game data.
    void setCellLayout(const std::array<std::array<std::int32_t, 2>, 25>& cells) { cells_ = cells; }
    void setRecipeTable(CraftRecipeTable table) { table_ = std::move(table); }
    // How the gold box reads its text: the limit of a typed price, and its value (none: unreadable).
    using GoldTextLimit = std::string (*)(const std::string&);
    using GoldTextValue = std::optional<std::uint32_t> (*)(const std::string&);
    void setGoldText(GoldTextLimit limit, GoldTextValue value)
    {
        goldLimit_ = limit;
        goldValue_ = value;
    }

    // True when the item at the address is a Rizudiv Adaduv (special code 'c').
    bool isSquare(InventoryAddress address);
    void open(InventoryAddress square);
    void close();
    bool isOpen() const { return square_.active; }
    const ChaoticSquareState& square() const { return square_; }
    ChaoticSquareState& square() { return square_; }
    const SquareGoldBox& goldBox() const { return goldBox_; }
    const std::array<std::string, 5>& artwork() const { return artwork_; }

    // A right click on a bag item, and a bag item let go over the window (false: not for it).
    void sendItem(InventoryAddress address);
    bool dropItem(InventoryAddress address, std::int32_t x, std::int32_t y);
    // Typing into the gold box: Enter, Backspace, or a character 32..126; true when taken.
    bool key(std::int32_t key);
    bool typingGold() const { return square_.active && goldBox_.open && goldBox_.focus; }

    bool mouseDown(std::int32_t x, std::int32_t y);
    bool mouseUp(std::int32_t x, std::int32_t y);
    bool mouseMove(std::int32_t x, std::int32_t y);
    bool rightClick(std::int32_t x, std::int32_t y);
    // The wheel, already turned into rows (positive: down the list).
    bool wheel(std::int32_t x, std::int32_t y, std::int32_t rows);
    // 0x0830-0x0833; true when taken.
    bool handleReply(const WorldPacket& packet);
    void update(std::int32_t mouseX, std::int32_t mouseY);
    ChaoticSquareView view(std::int32_t mouseX, std::int32_t mouseY);

  private:
    std::size_t firstRow() const { return square_.recipeEntryId != 0 ? 1 : 0; }
    std::optional<std::size_t> rowAt(std::int32_t rx, std::int32_t ry) const;
    bool craftReady(const AuthoritativeInventory& inventory) const;
    void clampScroll();
    void queue(const std::optional<WorldPacket>& packet);
    void closeWithDialog();
    std::string productName(std::uint8_t type, std::uint8_t id);

    EnhanceWindowHost& host_;
    ChaoticSquareState square_;
    CraftRecipeTable table_;
    std::array<std::array<std::int32_t, 2>, 25> cells_{};
    std::array<std::string, 5> artwork_{};
    float scroll_ = 0;
    std::int32_t hoveredRow_ = -1;
    bool craftPressed_ = false, closePressed_ = false;
    std::int32_t pressedPart_ = 0; // 14 moving the window
    std::array<std::int32_t, 2> dragOffset_{};
    SquareGoldBox goldBox_;
    std::uint32_t clock_ = 0;
    GoldTextLimit goldLimit_ = nullptr;
    GoldTextValue goldValue_ = nullptr;
};

} // namespace native
