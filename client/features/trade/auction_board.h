#pragma once
// The auction board's geometry: every clickable picture of the board is a button with an id
// 1..54 (the close button, the tabs, the search tab's actions, drop-down headers, check boxes
// and categories, each tab's action buttons, and the bid, registration and detail panels'
// buttons), where each lies, which of them are on screen, enabled and under the cursor, and
// the hit areas of the drop-downs, the category tree and the duration list.

#include "client/features/trade/auction_house.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

inline constexpr std::int32_t kAuctionPanelSize = 256;
inline constexpr std::int32_t kAuctionDetailHeight = 512;

// A button's offset from the board (or its panel) and its hit size.
struct AuctionButtonPlace
{
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};
AuctionButtonPlace AuctionButtonEntry(std::uint8_t id);
// The category buttons below the open one move down to make room for its rows.
std::int32_t AuctionCategoryButtonY(std::int32_t openCategory, std::int32_t index);
// The board's origin plus the entry's offset; the panels' buttons from their panel.
std::array<std::int32_t, 2> AuctionButtonOrigin(const AuctionHouseState& state, std::uint8_t id);
bool AuctionButtonHit(const AuctionHouseState& state, std::uint8_t id, std::int32_t x, std::int32_t y);
// The buttons on screen in the order a press looks for them.
std::vector<std::uint8_t> VisibleAuctionButtons(const AuctionHouseState& state);
bool AuctionButtonEnabled(const AuctionHouseState& state, std::uint8_t id);
// The action a button runs (23: none).
std::int32_t AuctionButtonAction(std::uint8_t id);
// The label the modern board writes on a button (empty for the picture-only buttons) and its
// look: 0 none, 1 close, 2 tab, 3 plain, 4 accent, 5 danger, 6 category row, 7 check mark,
// 8 arrow down, 9 arrow left, 10 arrow right.
std::u16string_view AuctionButtonLabel(std::uint8_t id);
std::int32_t AuctionButtonStyle(std::uint8_t id);

// The filter drop-downs (0 lowest level, 1 highest level, 2 grade).
std::int32_t AuctionDropdownRowCount(std::int32_t dropdown);
std::array<std::int32_t, 4> AuctionDropdownBox(std::int32_t dropdown);
std::array<std::int32_t, 2> AuctionDropdownRowOrigin(std::int32_t dropdown, std::int32_t row);
bool AuctionDropdownHeaderAt(std::int32_t dropdown, std::int32_t x, std::int32_t y);
std::optional<std::int32_t> AuctionDropdownRowAt(std::int32_t dropdown, std::int32_t x, std::int32_t y);
// Grade 6 is drawn in the colour of 7 and 7 (any grade) in that of 10.
std::int32_t AuctionGradeColourIndex(std::int32_t index);
std::uint32_t AuctionGradeColour(std::uint8_t grade);

// The category tree: per main category its row count, first subcategory number and the rows
// that can be chosen.
struct AuctionSubcategoryRange
{
    std::int32_t rows = 0, first = 0, selectable = 0;
};
AuctionSubcategoryRange AuctionSubcategories(std::int32_t category);
std::uint16_t AuctionSubcategoryMessageId(std::int32_t number);
std::optional<std::int32_t> AuctionSubcategoryRowAt(std::int32_t category, std::int32_t x, std::int32_t y);

// The registration panel's duration list.
bool AuctionDurationHeaderAt(std::int32_t x, std::int32_t y);
std::optional<std::int32_t> AuctionDurationRowAt(std::int32_t x, std::int32_t y);
// "7 Hours(7H)", "24 Hours(24H)", "3 Days(3D)" with the message table's words.
std::u16string AuctionDurationText(std::int32_t durationIndex, const std::u16string& hoursWord,
                                   const std::u16string& daysWord);

// The time left of an auction by its seconds: days ("3D", yellow) from 24 hours, hours ("5H":
// red below 2, orange below 13, else yellow), else minutes ("40m", red); nothing below a second.
struct RemainingTime
{
    std::u16string text;
    std::uint32_t colour = 0xFFFF0000;
};
std::optional<RemainingTime> RemainingTimeText(std::int64_t seconds);

std::array<std::int32_t, 2> DetailPanelDefaultOrigin(std::int32_t width, std::int32_t height);
// (The bid and registration panels open centred: CenteredWindowOrigin256.)

// The price popup's parts, relative to its corner.
inline constexpr std::int32_t kAuctionPriceWidth = 200;
inline constexpr std::int32_t kAuctionPriceHeight = 100;
bool AuctionPriceFieldAt(std::int32_t x, std::int32_t y);
bool AuctionPriceOkAt(std::int32_t x, std::int32_t y);
bool AuctionPriceCancelAt(std::int32_t x, std::int32_t y);
bool AuctionPriceCloseAt(std::int32_t x, std::int32_t y);

} // namespace native
