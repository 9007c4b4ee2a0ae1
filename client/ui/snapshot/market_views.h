#pragma once
// The market windows' records for one frame: the auction house board.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace native
{

// One row of an auction list as the board shows it.
struct AuctionRowView
{
    std::u16string name;
    std::uint32_t listingId = 0;
    std::uint32_t currentPrice = 0;
    std::uint32_t buyoutPrice = 0;
    std::uint8_t state = 0;
    std::uint8_t count = 0;
    bool selected = false;
};

struct AuctionHouseView
{
    bool visible = false;
    std::int32_t x = 0, y = 0;
    std::int32_t tab = 0;
    bool ready = true; // no request awaits its answer
    std::uint32_t money = 0;
    std::string priceLine; // the 30-day price line of the highlighted item
    std::string nameFilter;
    bool previousPage = false;
    bool nextPage = false;
    std::int32_t mouseX = 0, mouseY = 0;
    // The tab's lists: one for the search and watch tabs, two side by side for the others.
    std::array<std::vector<AuctionRowView>, 2> rows;
};

} // namespace native
