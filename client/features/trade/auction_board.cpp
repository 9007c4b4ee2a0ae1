/*
 * Answers where the auction board's buttons and lists lie, which are on screen and what a point
 * hits, from fixed tables and the AuctionHouseState passed in. A button id indexes kButtons;
 * AuctionButtonOrigin() adds the offset to the corner of the board or of an open panel, and
 * AuctionButtonHit() tests against that. Visibility, enabling and action are separate lookups by
 * the same id, so a caller combines them itself. The list, duration and price tests take no state
 * and expect coordinates already relative to their board, panel or popup. Nothing here changes the
 * state.
 */
#include "client/features/trade/auction_board.h"

namespace native
{
namespace
{

struct ButtonRow
{
    // Row 0 of the table is an empty filler, so that an id can be used as the index without
    // subtracting one.
    std::int16_t x, y, width, height;
    std::int8_t style;
    const char16_t* label;
};

// Offsets from the board (ids 35..40 from the bid panel, 41..46 from the registration panel,
// 47..54 from the detail panel), hit sizes, and the modern look with its label.
constexpr std::array<ButtonRow, 55> kButtons{{
    {0, 0, 0, 0, 0, u""},
    {709, 9, 22, 22, 1, u""},
    {67, 20, 118, 30, 2, u"Search Items"},
    {226, 20, 118, 30, 2, u"Auction Progress"},
    {394, 20, 118, 30, 2, u"Ended Auctions"},
    {553, 20, 118, 30, 2, u"Interest List"},
    {326, 563, 84, 28, 3, u"Bid"},
    {426, 563, 84, 28, 3, u"Buy Now"},
    {526, 563, 84, 28, 3, u"Add to Interest"},
    {626, 563, 84, 28, 3, u"Search Item"},
    {659, 67, 47, 22, 4, u"Search"},
    {383, 503, 23, 23, 9, u""},
    {475, 503, 23, 23, 10, u""},
    {193, 66, 20, 20, 8, u""},
    {266, 66, 20, 20, 8, u""},
    {440, 66, 20, 20, 8, u""},
    {35, 67, 16, 16, 7, u""},
    {86, 67, 16, 16, 7, u""},
    {18, 132, 128, 20, 6, u"Weapon"},
    {18, 157, 128, 20, 6, u"Armor"},
    {18, 182, 128, 20, 6, u"Accessories"},
    {18, 207, 128, 20, 6, u"Tessera"},
    {18, 232, 128, 20, 6, u"Miscellaneous"},
    {21, 561, 84, 28, 3, u"Setup Auction"},
    {121, 561, 84, 28, 5, u"Cancel Auction"},
    {534, 561, 84, 28, 3, u"Buy Now"},
    {634, 561, 84, 28, 3, u"Add to Interest"},
    {21, 561, 84, 28, 3, u"Get Item"},
    {121, 561, 84, 28, 3, u"Get All"},
    {534, 561, 84, 28, 3, u"Collect Gold"},
    {634, 561, 84, 28, 3, u"Collect All"},
    {21, 561, 84, 28, 3, u"Refresh"},
    {121, 561, 84, 28, 3, u"View Details"},
    {534, 561, 84, 28, 5, u"Delete"},
    {634, 561, 84, 28, 5, u"Delete All"},
    {228, 2, 22, 22, 1, u""},
    {28, 181, 84, 28, 4, u"Bid"},
    {140, 181, 84, 28, 3, u"Buy Now"},
    {28, 216, 84, 28, 3, u"Add to Interest"},
    {140, 216, 84, 28, 3, u"Close"},
    {205, 139, 42, 20, 3, u"Input"},
    {230, 2, 22, 22, 1, u""},
    {200, 139, 20, 20, 8, u""},
    {205, 87, 42, 20, 3, u"Input"},
    {205, 113, 42, 20, 3, u"Input"},
    {27, 211, 84, 28, 4, u"Start Auction"},
    {145, 211, 84, 28, 3, u"Close"},
    {228, 1, 22, 22, 1, u""},
    {31, 437, 84, 28, 4, u"Bid"},
    {141, 437, 84, 28, 3, u"Buy Now"},
    {31, 472, 84, 28, 3, u"Add to Interest"},
    {31, 472, 84, 28, 3, u"Get Item"},
    {31, 472, 84, 28, 3, u"Collect Gold"},
    {31, 472, 84, 28, 5, u"Delete"},
    {141, 473, 84, 28, 3, u"Close"},
}};

// These match the x offsets of the arrow buttons 13, 14 and 15 in kButtons; moving one of those
// means moving its column here too.
constexpr std::array<std::int32_t, 3> kDropdownColumn{193, 266, 440};
constexpr std::array<std::int32_t, 3> kDropdownRows{9, 9, 8};

// Both ends count, so boxes that touch share their edge. The row searches below settle this by
// taking the first match.
bool Within(std::int32_t v, std::int32_t low, std::int32_t high) { return v >= low && v <= high; }

} // namespace

AuctionButtonPlace AuctionButtonEntry(std::uint8_t id)
{
    if (id >= kButtons.size())
        return {};
    const ButtonRow& row = kButtons[id];
    return {row.x, row.y, row.width, row.height};
}

std::u16string_view AuctionButtonLabel(std::uint8_t id) { return id < kButtons.size() ? kButtons[id].label : u""; }
std::int32_t AuctionButtonStyle(std::uint8_t id) { return id < kButtons.size() ? kButtons[id].style : 0; }

std::int32_t AuctionCategoryButtonY(std::int32_t openCategory, std::int32_t index)
{
    // An open category pushes the ones below it down by a fixed 220, which is ten rows of 22,
    // however many rows it has. With category 0 open, index 1 moves from 157 to 377, while the
    // open one and those above it stay.
    return openCategory < 0 || index <= openCategory ? 25 * index + 132 : 25 * index + 352;
}

std::array<std::int32_t, 2> AuctionButtonOrigin(const AuctionHouseState& state, std::uint8_t id)
{
    const AuctionButtonPlace place = AuctionButtonEntry(id);
    std::int32_t x = state.x, y = state.y;
    // A panel's ids are measured from that panel only while it is open; otherwise they fall back
    // to the board's corner.
    if (id >= 35 && id <= 40 && state.bidPanelOpen)
        x = state.bidPanelX, y = state.bidPanelY;
    else if (id >= 41 && id <= 46 && state.registerOpen)
        x = state.registerX, y = state.registerY;
    else if (id >= 47 && id <= 54 && state.detailOpen)
        x = state.detailX, y = state.detailY;
    // The category buttons take their height from the open category, so the y in their table rows
    // is not used here.
    const std::int32_t offsetY = id >= 18 && id <= 22 ? AuctionCategoryButtonY(state.category, id - 18) : place.y;
    return {x + place.x, y + offsetY};
}

bool AuctionButtonHit(const AuctionHouseState& state, std::uint8_t id, std::int32_t x, std::int32_t y)
{
    const auto [ox, oy] = AuctionButtonOrigin(state, id);
    const AuctionButtonPlace place = AuctionButtonEntry(id);
    return Within(x, ox, ox + place.width) && Within(y, oy, oy + place.height);
}

std::vector<std::uint8_t> VisibleAuctionButtons(const AuctionHouseState& state)
{
    // The first open panel wins, in the order detail, bid, registration. Only its own buttons are
    // returned, which keeps presses from reaching the board behind it.
    if (state.detailOpen)
    {
        std::vector<std::uint8_t> ids{47};
        switch (state.detailList)
        {
        // Buttons 50 to 53 share one spot at 31, 472, so each list kind may add just one of them.
        case kAuctionSearchResults: ids.insert(ids.end(), {48, 49, 50}); break;
        case kAuctionOwnListings:
        case kAuctionOwnBids: ids.push_back(50); break;
        case kAuctionItemsToCollect: ids.push_back(51); break;
        case kAuctionMoneyToCollect: ids.push_back(52); break;
        case kAuctionWatchEntries: ids.insert(ids.end(), {48, 49, 53}); break;
        default: break;
        }
        ids.push_back(54);
        return ids;
    }
    if (state.bidPanelOpen)
        return {35, 39, 40, 37, 38, 36};
    if (state.registerOpen)
        return {45, 43, 44, 41, 46, 42};
    std::vector<std::uint8_t> ids{1, 2, 3, 4, 5};
    switch (state.tab)
    {
    case 0:
        for (std::uint8_t id = 6; id <= 15; ++id)
            ids.push_back(id);
        for (std::uint8_t id = 18; id <= 22; ++id)
            ids.push_back(id);
        break;
    case 1: ids.insert(ids.end(), {23, 24, 25, 26}); break;
    case 2: ids.insert(ids.end(), {27, 28, 29, 30}); break;
    case 3: ids.insert(ids.end(), {31, 32, 33, 34}); break;
    default: break;
    }
    return ids;
}

bool AuctionButtonEnabled(const AuctionHouseState& state, std::uint8_t id)
{
    // The state's flags are indexed by button id, so that array has to reach at least 34.
    if ((id >= 6 && id <= 12) || (id >= 23 && id <= 34))
        return state.buttonEnabled[id];
    // A buyout leaves the bid panel's Bid and Input buttons disabled, since they work only for an
    // ordinary bid.
    if (id == 36 || id == 40)
        return state.bidPanelOpen && !state.bidIsBuyout;
    // Being enabled says nothing about being on screen: a hidden button also gets true, so
    // VisibleAuctionButtons() has to be asked as well.
    return true;
}

std::int32_t AuctionButtonAction(std::uint8_t id)
{
    switch (id)
    {
    // Buttons that do the same job in a tab and in the detail panel share a number, for example
    // Buy Now as 7, 25 and 49 giving 12. The bid panel's own buttons fall to 23 and need handling
    // elsewhere.
    case 6:
    case 48: return 11;
    case 7:
    case 25:
    case 49: return 12;
    case 8:
    case 26:
    case 50: return 13;
    case 9: return 9;
    case 23: return 14;
    case 24: return 15;
    case 27:
    case 51: return 16;
    case 28: return 17;
    case 29:
    case 52: return 18;
    case 30: return 19;
    case 31: return 20;
    case 32: return 10;
    case 33:
    case 53: return 21;
    case 34: return 22;
    default: return 23;
    }
}

std::int32_t AuctionDropdownRowCount(std::int32_t dropdown)
{
    return dropdown >= 0 && dropdown < 3 ? kDropdownRows[static_cast<std::size_t>(dropdown)] : 0;
}

std::array<std::int32_t, 4> AuctionDropdownBox(std::int32_t dropdown)
{
    // An index outside 0 to 2 falls back to the first column, which keeps the array access in
    // range.
    const std::int32_t column = kDropdownColumn[static_cast<std::size_t>(dropdown < 0 || dropdown > 2 ? 0 : dropdown)];
    // The height is 15 per row plus a margin of 5 above and below: 8 rows give 130, and the 9 rows
    // of the other two give 145. A change to kDropdownRows needs a change here.
    if (dropdown == 2)
        return {column - 116, 86, 134, 130};
    return {column - 26, 86, 45, 145};
}

std::array<std::int32_t, 2> AuctionDropdownRowOrigin(std::int32_t dropdown, std::int32_t row)
{
    const std::int32_t column = kDropdownColumn[static_cast<std::size_t>(dropdown < 0 || dropdown > 2 ? 0 : dropdown)];
    return {dropdown == 2 ? column - 100 : column - 18, 91 + 15 * row};
}

bool AuctionDropdownHeaderAt(std::int32_t dropdown, std::int32_t x, std::int32_t y)
{
    if (dropdown < 0 || dropdown > 2)
        return false;
    const std::int32_t column = kDropdownColumn[static_cast<std::size_t>(dropdown)];
    // The grade header is wider, from 340 to 460, against 173 to 213 for the first drop-down. Each
    // ends at the right edge of its 20 wide arrow button.
    const bool inX = dropdown == 2 ? Within(x, column - 100, column + 20) : Within(x, column - 20, column + 20);
    return inX && Within(y, 66, 86);
}

std::optional<std::int32_t> AuctionDropdownRowAt(std::int32_t dropdown, std::int32_t x, std::int32_t y)
{
    if (dropdown < 0 || dropdown > 2)
        return std::nullopt;
    const std::int32_t column = kDropdownColumn[static_cast<std::size_t>(dropdown)];
    const bool inX = dropdown == 2 ? Within(x, column - 120, column + 20) : Within(x, column - 20, column + 20);
    if (!inX || !Within(y, 86, dropdown == 2 ? 206 : 221))
        return std::nullopt;
    // Rows start at 91, so a press at 86 to 90 is inside the list but on no row. At the shared
    // edge y = 106 the loop stops at row 0, and 107 gives row 1.
    for (std::int32_t row = 0; row < AuctionDropdownRowCount(dropdown); ++row)
        if (Within(y, 91 + 15 * row, 106 + 15 * row))
            return row;
    return std::nullopt;
}

std::int32_t AuctionGradeColourIndex(std::int32_t index) { return index == 6 ? 7 : index == 7 ? 10 : index; }

std::uint32_t AuctionGradeColour(std::uint8_t grade)
{
    static constexpr std::array<std::uint32_t, 12> kColours{0xFFFFFFFF, 0xFF80FFFF, 0xFF0080FF, 0xFF00FF40,
                                                            0xFFFFFF00, 0xFFFF8000, 0xFFC8C8FF, 0xFFFF00FF,
                                                            0xFF8000FF, 0xFFFF80FF, 0xFF8000FF, 0xFF000000};
    // The grade is used as it comes, without AuctionGradeColourIndex(); a caller that wants the
    // shifted colours must map it first. Grades past the table are white.
    return grade < kColours.size() ? kColours[grade] : 0xFFFFFFFF;
}

std::optional<RemainingTime> RemainingTimeText(std::int64_t seconds)
{
    if (seconds < 1)
        return std::nullopt;
    const auto number = [](std::int64_t value, char16_t unit)
    {
        // The digits are plain ASCII, so copying them char by char into UTF-16 is a correct
        // conversion.
        const std::string digits = std::to_string(value);
        return std::u16string(digits.begin(), digits.end()) + unit;
    };
    // Divisions drop the remainder: 90000 seconds are 25 hours and show as "1D", 7200 show as "2H"
    // in orange, and 59 show as "0m".
    const std::int64_t hours = seconds / 3600;
    if (hours >= 24)
        return RemainingTime{number(hours / 24, u'D'), 0xFFFFFF00};
    if (hours >= 1)
        return RemainingTime{number(hours, u'H'), hours < 2 ? 0xFFFF0000u : hours < 13 ? 0xFFFF8000u : 0xFFFFFF00u};
    return RemainingTime{number(seconds / 60, u'm'), 0xFFFF0000};
}

AuctionSubcategoryRange AuctionSubcategories(std::int32_t category)
{
    // The numbers run on from one category to the next: 1 to 10, 11 to 18, 19 to 21, 22 to 23 and
    // 24 to 26. In the second category only 7 of the 8 rows can be chosen, which leaves out number
    // 18.
    static constexpr std::array<AuctionSubcategoryRange, 5> kRanges{
        {{10, 1, 10}, {8, 11, 7}, {3, 19, 3}, {2, 22, 2}, {3, 24, 3}}};
    return category >= 0 && category < 5 ? kRanges[static_cast<std::size_t>(category)] : AuctionSubcategoryRange{};
}

std::uint16_t AuctionSubcategoryMessageId(std::int32_t number)
{
    if (number >= 1 && number <= 17)
        return static_cast<std::uint16_t>(7010 + number);
    // Number 18 stands outside the sequence. 17 maps to 7027 and 19 goes on with 7028, which is
    // why the offset drops by one after it.
    if (number == 18)
        return 7038;
    if (number >= 19 && number <= 26)
        return static_cast<std::uint16_t>(7009 + number);
    return 0;
}

std::optional<std::int32_t> AuctionSubcategoryRowAt(std::int32_t category, std::int32_t x, std::int32_t y)
{
    if (!Within(x, 18, 148))
        return std::nullopt;
    // An unknown or closed category gives an empty range, so the loop does not run and no row is
    // found.
    const AuctionSubcategoryRange range = AuctionSubcategories(category);
    for (std::int32_t row = 0; row < range.selectable; ++row)
        if (Within(y, 25 * category + 162 + 22 * row, 25 * category + 184 + 22 * row))
            return row;
    return std::nullopt;
}

bool AuctionDurationHeaderAt(std::int32_t x, std::int32_t y) { return Within(x, 118, 220) && Within(y, 139, 159); }

std::optional<std::int32_t> AuctionDurationRowAt(std::int32_t x, std::int32_t y)
{
    if (!Within(x, 118, 220) || !Within(y, 159, 204))
        return std::nullopt;
    // The rows begin 5 below the top of the list, so 159 to 163 hit none of them; y = 179 belongs
    // to row 0.
    for (std::int32_t row = 0; row < 3; ++row)
        if (Within(y, 164 + 15 * row, 179 + 15 * row))
            return row;
    return std::nullopt;
}

std::u16string AuctionDurationText(std::int32_t durationIndex, const std::u16string& hoursWord,
                                   const std::u16string& daysWord)
{
    static constexpr std::array<std::int32_t, 3> kHours{7, 24, 72};
    // An index out of range is clamped to the nearest duration, so -1 reads as 7 hours and 5 as
    // 72.
    const std::int32_t hours = kHours[static_cast<std::size_t>(durationIndex < 0 ? 0 : durationIndex > 2 ? 2 : durationIndex)];
    const auto number = [](std::int32_t v)
    {
        const std::string digits = std::to_string(v);
        return std::u16string(digits.begin(), digits.end());
    };
    // The limit includes 24, so the middle choice is still written in hours and only 72 becomes 3
    // days.
    if (hours <= 24)
        return number(hours) + u" " + hoursWord + u"(" + number(hours) + u"H)";
    return number(hours / 24) + u" " + daysWord + u"(" + number(hours / 24) + u"D)";
}

std::array<std::int32_t, 2> DetailPanelDefaultOrigin(std::int32_t width, std::int32_t height)
{
    // Half of the 256 by 512 panel is taken from the middle of the area: 1024 by 768 gives 384,
    // 128.
    return {width / 2 - 128, height / 2 - 256};
}

// These four boxes are relative to the price popup's corner, so the caller subtracts its position
// first. They do not overlap, and the order of asking does not matter.
bool AuctionPriceFieldAt(std::int32_t x, std::int32_t y) { return Within(x, 25, 136) && Within(y, 35, 50); }
bool AuctionPriceOkAt(std::int32_t x, std::int32_t y) { return Within(x, 24, 89) && Within(y, 64, 89); }
bool AuctionPriceCancelAt(std::int32_t x, std::int32_t y) { return Within(x, 109, 174) && Within(y, 64, 89); }
bool AuctionPriceCloseAt(std::int32_t x, std::int32_t y) { return Within(x, 169, 191) && Within(y, 1, 23); }

} // namespace native
