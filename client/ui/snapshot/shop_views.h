#pragma once
// What the item mall windows and the identity window draw each frame: the point shop with its
// product cards, history and preview settings, the gift box's page of cells, and the cosmetic
// loadout's rows. The shop feature fills them; the drawing reads nothing else.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace native
{

struct PointShopProductIcon
{
    std::uint32_t icon = 0; // icon number - 1
    bool selected = false;
    std::uint8_t itemType = 0; // the product's first item, drawn when its icon sheet is missing
    std::uint8_t itemId = 0;
    std::array<std::uint32_t, 3> cell{}; // the icon's sheet (0 or 1), column and row
};

struct PointShopProductCard
{
    std::u16string name;
    std::u16string detail; // the requirement message, empty when none
    std::u16string price;
    bool unaffordable = false;
};

struct PointShopHistoryRow
{
    std::u16string item;
    std::u16string date;
    std::u16string time;
    std::u16string points;
};

inline constexpr std::size_t kPointShopButtons = 12;

struct PointShopView
{
    bool visible = false;
    std::array<std::int32_t, 2> position{};
    std::int32_t tab = 0;
    // 0 normal, 1 under the pointer, 2 under the pointer and pressed, 4 disabled.
    std::array<std::int32_t, kPointShopButtons> buttonStates{};
    std::int32_t scrollThumbY = 19;
    std::int32_t scrollThumbHeight = 364;
    std::int32_t scrollUpState = 0;
    std::int32_t scrollDownState = 0;
    bool previewDirect = false;    // the costume preview (every tab but the vehicles')
    bool previewViaTarget = false; // the vehicle preview
    float turnDegrees = 0.0f;
    std::int32_t previewKind = 0;
    // The preview's viewport for that kind at the window's place: scale, base point (x, and y
    // from the bottom), depth, near and far.
    std::array<float, 6> previewViewport{};
    std::u16string characterName;
    std::u16string cardLineA; // class name
    std::u16string cardLineB; // code name
    std::int32_t level = 0;
    std::int32_t classIndex = -1;
    std::u16string balance;
    std::int32_t balanceX = 105; // window-relative: the balance ends at x 105
    std::vector<PointShopProductIcon> products;
    std::vector<PointShopProductCard> productTexts;
    std::vector<PointShopHistoryRow> history;
    std::array<std::int32_t, 2> mouse{-1, -1};
};
using ItemMallView = PointShopView;

// The product tooltip over the point shop.
struct PointShopTooltipView
{
    bool shown = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 200;
    std::int32_t height = 0;
    std::vector<std::u16string> lines;
};

struct GiftBoxItemView
{
    std::uint32_t cell = 0;
    std::uint8_t type = 0;
    std::uint8_t id = 0;
    std::uint8_t count = 0;
};

struct GiftBoxView
{
    bool visible = false;
    std::array<std::int32_t, 2> position{};
    std::int32_t page = 1;                  // bag 1-6
    std::optional<std::int32_t> hoveredBag; // the first bag button under the pointer
    std::int32_t closeState = 0;            // 1 under the pointer, 2 held
    std::vector<GiftBoxItemView> gifts;
    bool dragging = false; // a selected cell is being carried
    GiftBoxItemView dragItem;
    std::array<std::int32_t, 2> mouse{-1, -1};
};

struct IdentityRow
{
    std::uint8_t kind = 0; // 0 title, 1 ground aura, 2 or 3 skill skin, 4 companion
    std::uint16_t number = 0;
    std::u16string name;
    std::u16string kindText;
    bool owned = false;
    bool equipped = false;
};

struct IdentityWindowView
{
    bool open = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t mouseX = -1;
    std::int32_t mouseY = -1;
    std::vector<IdentityRow> rows;
    std::u16string message;
};
using CosmeticLoadoutView = IdentityWindowView;

// The blessing bar's values for the menu bar and the level-reached banner.
struct BlessingBannerView
{
    float alpha = 0.0f;
};

} // namespace native
