/*
 * Runs a seven-page hub window fed by server packets, from parsing to the view that gets drawn.
 * updateRaraViv drains the replies into the shared state, mouse input becomes actions through one
 * hit test, and requests go out by way of the world's packet queue. At most one action waits for
 * its answer at a time, until a matching result or a timeout. Paging, hit testing and drawing
 * share the same page info, so they must keep agreeing on which rows are visible. The lists change
 * only when the server sends a page, not when an action is sent.
 */
#include "client/features/shop/raraviv_window.h"

#include "client/foundation/game_text.h"
#include "client/features/shop/reward_windows.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace native
{
namespace
{

// Reads past the payload as 0.
struct LenientBytes
{
    // Held by reference, so the packet must outlive the reader. Numbers are read low byte first,
    // and one cut off by the end keeps the bytes that exist and takes 0 for the rest.
    const std::vector<std::uint8_t>& p;
    std::uint8_t u8(std::size_t at) const { return at < p.size() ? p[at] : 0; }
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(u8(at) | u8(at + 1) << 8); }
    std::uint32_t u32(std::size_t at) const
    {
        return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
    }
};

// Plain digits without separators, for ids, counts and days; larger amounts go through
// FormatGroupedNumber. Widening each char is enough because the text holds only digits.
std::u16string RaraDecimal(std::uint64_t value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// The state is the value the page parser stores in an item's tier: 1 can be claimed, 2 is claimed,
// 3 opens tomorrow. 0 and any other value read as locked.
std::u16string ClaimCaption(std::uint8_t state)
{
    switch (state)
    {
    case 1:
        return u"Claim";
    case 2:
        return u"Claimed";
    case 3:
        return u"Tomorrow";
    default:
        return u"Locked";
    }
}

// Both ends count as inside, so 746 to 767 covers 22 pixels.
bool InRange(std::int32_t v, std::int32_t low, std::int32_t high)
{
    return v >= low && v <= high;
}

} // namespace

bool RaraVivPage::canSpin() const
{
    // Bit 0 of the flags makes the spin free, which waives the cost but not the need for a wheel
    // with rows.
    return !rows.empty() && ((flags & 1) != 0 || value >= cost);
}

bool RaraVivPage::canUnlockPremium() const
{
    // Bit 1 of the flags means the premium pass is already owned, so it cannot be bought again
    // whatever the points.
    return (flags & 2) == 0 && value >= cost;
}

// Counts items rather than rows: a row with two claimable items adds 2. The tab list shows this
// number for pages that have been loaded.
std::int32_t RaraVivPage::claimableCount() const
{
    std::int32_t count = 0;
    for (const RaraVivRow& row : rows)
        for (const RewardItem& item : row.items)
            count += item.tier == 1 ? 1 : 0;
    return count;
}

// Fails only on a page number outside 1 to 7, which keeps pages[id - 1] in bounds for the caller.
// Otherwise a short payload still gives a loaded page with the rows that were complete. The layout
// is the id, value at 1, cost at 5, flags at 9, text length at 10, the text, a row count, then the
// rows.
std::optional<RaraVivPage> ParseRaraVivPage(const WorldPacket& packet)
{
    const std::vector<std::uint8_t>& p = packet.payload;
    const LenientBytes r{p};
    RaraVivPage page;
    page.id = r.u8(0);
    if (page.id < 1 || page.id > 7)
        return std::nullopt;
    page.value = r.u32(1);
    page.cost = r.u32(5);
    page.flags = r.u8(9);
    const std::size_t textLength = r.u8(10);
    page.loaded = true;
    if (11 + textLength > p.size())
        return page; // a text longer than the payload: no rows
    page.text.assign(p.begin() + 11, p.begin() + 11 + static_cast<std::ptrdiff_t>(textLength));
    std::size_t at = 11 + textLength;
    // A count byte missing behind the text reads as 0, leaving the page without rows. The cap of
    // 100 bounds the loop; it is the checks inside that keep it within the payload.
    const std::size_t count = std::min<std::size_t>(r.u8(at++), 100);
    for (std::size_t i = 0; i < count; ++i)
    {
        // A row is 10 fixed bytes (key, progress, goal), a name length, the name, an item count
        // and 4 bytes for each item. The row is added only after its last check, so a break drops
        // it whole and keeps the ones before it.
        RaraVivRow row;
        row.key = r.u16(at);
        row.progress = r.u32(at + 2);
        row.goal = r.u32(at + 6);
        const std::size_t nameAt = at + 10;
        if (nameAt >= p.size())
            break;
        const std::size_t nameLength = p[nameAt];
        if (nameAt + 1 + nameLength >= p.size())
            break; // the name, or the item count behind it, runs past the end
        row.name.assign(p.begin() + static_cast<std::ptrdiff_t>(nameAt + 1),
                        p.begin() + static_cast<std::ptrdiff_t>(nameAt + 1 + nameLength));
        const std::size_t itemsAt = nameAt + 1 + nameLength;
        const std::size_t items = p[itemsAt];
        // The item bytes may end exactly at the payload's end, so this compares with > where the
        // check on the name uses >=, which still needs one more byte for the item count.
        if (itemsAt + 1 + 4 * items > p.size())
            break;
        // Two items are kept, since a row view has two places, but the step to the next row counts
        // all of them. With the count at byte 50 and 3 items, the next row starts at 50 + 1 + 12 =
        // 63. An item state above 3 is stored as 0, locked.
        for (std::size_t k = 0; k < items && k < 2; ++k)
        {
            const std::size_t b = itemsAt + 1 + 4 * k;
            const std::uint8_t state = p[b + 3];
            row.items.push_back(RewardItem{p[b], p[b + 1], p[b + 2], state <= 3 ? state : std::uint8_t{0}});
        }
        at = itemsAt + 1 + 4 * items;
        page.rows.push_back(std::move(row));
    }
    return page;
}

// Always yields a usable result. A page outside 1 to 7 becomes 0, which tells the caller to ask
// for no page afterwards, and an unknown action becomes 1, the claim.
RaraVivResult ParseRaraVivResult(const WorldPacket& packet)
{
    const LenientBytes r{packet.payload};
    RaraVivResult out;
    out.page = r.u8(0);
    if (out.page < 1 || out.page > 7)
        out.page = 0;
    out.action = r.u8(1);
    if (out.action < 1 || out.action > 4)
        out.action = 1;
    if (packet.payload.size() < 3)
        return out;
    // The key takes bytes 2 and 3, byte 4 is not read, and the code follows at byte 5.
    out.key = r.u16(2);
    out.code = r.u8(5);
    out.value = r.u16(6);
    return out;
}

// Always five bytes, with the key low byte first: key 0x0102 goes out as 02 01. The index chooses
// an item within a row and is 0 for actions without one.
WorldPacket BuildRaraVivAction(std::uint8_t page, std::uint8_t action, std::uint16_t key, std::uint8_t index)
{
    return WorldPacket{kOpcodeRaraVivAction,
                       {page, action, static_cast<std::uint8_t>(key & 0xFF), static_cast<std::uint8_t>(key >> 8), index}};
}

std::u16string RaraVivPageName(std::uint8_t page)
{
    static const char16_t* const names[] = {u"Teleport",       u"Daily Rewards", u"PvP Rewards", u"Lucky Roulette",
                                            u"Tiered Spender", u"Battle Pass",   u"PvP Ranking"};
    return page >= 1 && page <= 7 ? names[page - 1] : u"RaraViv";
}

std::u16string RaraVivPageSubtitle(std::uint8_t page)
{
    static const char16_t* const texts[] = {u"Travel across the world instantly", u"Claim one prize every day",
                                            u"Rewards for your kills",            u"Try your luck",
                                            u"Spend points, earn bonuses",        u"Complete tasks for season rewards",
                                            u"The deadliest players"};
    return page >= 1 && page <= 7 ? texts[page - 1] : u"";
}

// Maps a page to its drawing layout; the two tables are in different orders. Pages 3 and 5 share
// layout 0, and page 4 is the wheel, layout 5. Hit testing, paging and the view all go by the
// layout, so a new page needs an entry here first.
std::uint8_t RaraVivLayoutOfPage(std::uint8_t page)
{
    static constexpr std::uint8_t layouts[] = {1, 4, 0, 5, 0, 2, 3};
    return page >= 1 && page <= 7 ? layouts[page - 1] : 0;
}

std::int32_t RaraVivRowsPerPage(std::uint8_t layout)
{
    static constexpr std::int32_t rows[] = {6, 7, 4, 10, 7, 12};
    // An unknown layout gives 1 and not 0, because RaraVivPageCount divides by this.
    return layout < std::size(rows) ? rows[layout] : 1;
}

// Rounds up: 13 rows at 6 a page give (13 + 5) / 6 = 3. The result is at least 1 even for an empty
// list, so callers can use count - 1 as the last page index.
std::int32_t RaraVivPageCount(std::uint8_t layout, std::size_t rows)
{
    if (layout == 5 || rows == 0)
        return 1;
    const std::size_t per = static_cast<std::size_t>(RaraVivRowsPerPage(layout));
    return static_cast<std::int32_t>((rows + per - 1) / per);
}

// On success the wording depends on the action; any other code reads the same for all of them. A
// spin calls this twice: first without a name, then with the prize for the text held back until
// the wheel stops.
std::u16string RaraVivResultText(const RaraVivResult& result, const std::u16string& prizeName)
{
    switch (result.code)
    {
    case 0:
        switch (result.action)
        {
        case 2:
            return u"Teleporting...";
        case 3:
            return prizeName.empty() ? u"The wheel has stopped. Your prize is on its way." : u"You won " + prizeName + u"!";
        case 4:
            return u"Premium pass unlocked.";
        default:
            return u"Reward claimed.";
        }
    case 1:
        return u"That is not available yet.";
    case 2:
        return u"That reward was already claimed.";
    case 3:
        return u"You do not have enough points.";
    case 4:
        return u"Your inventory is full.";
    default:
        return u"The server refused the request.";
    }
}

// Gives the lit slot at a moment of the 4 second spin. The light travels three full rounds plus
// the target, fast at first and slowing by a cubic curve. With 12 slots and target 5 that is 41
// steps; at 2000 ms the curve is 1 - 0.5^3 = 0.875, so step 36 lights slot 0. From 4000 ms on, it
// rests on slot 5.
std::int32_t RouletteHighlight(std::uint64_t slots, std::uint64_t target, std::uint32_t elapsedMs)
{
    if (slots == 0)
        return 0;
    const std::uint64_t t = target % slots;
    if (elapsedMs > 3999)
        return static_cast<std::int32_t>(t);
    const double s = static_cast<double>(t + 3 * slots);
    const double e = 1.0 - static_cast<double>(elapsedMs) / 4000.0;
    const double f = 1.0 - e * e * e;
    const double step = std::min(s, static_cast<double>(std::lround(s * f)));
    return static_cast<std::int32_t>(static_cast<std::uint64_t>(step) % slots);
}

// Falls back to "Item type-id" when the definitions give no name, so the label is never empty. The
// count is added only from 2 up.
std::u16string RaraVivItemLabel(const ItemDefinitionMap* items, const RewardItem& item)
{
    std::u16string label = RewardItemName(items, item.key());
    if (label.empty())
        label = u"Item " + RaraDecimal(item.type) + u"-" + RaraDecimal(item.id);
    if (item.count >= 2)
        label += u" x" + RaraDecimal(item.count);
    return label;
}

// A start later than now gives 0 instead of wrapping to a huge age. The cap keeps long spans
// within 32 bits.
std::uint32_t ElapsedMs(std::uint64_t from, std::uint64_t to)
{
    if (to <= from)
        return 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(to - from, 0xFFFFFFFEull));
}

// Places slot j on a circle of radius 150, starting at the top and going clockwise, since y grows
// downward. Of 12 slots, slot 0 is at (378, 124) and slot 3 at (528, 274). These are the top left
// corners of 32 x 32 boxes.
RaraVivRect RouletteSlotRect(std::int32_t j, std::int32_t n)
{
    if (n <= 0)
        return {};
    const double a = 2.0 * std::numbers::pi * j / n - std::numbers::pi / 2.0;
    return {378 + static_cast<std::int32_t>(std::lround(150.0 * std::cos(a))),
            274 + static_cast<std::int32_t>(std::lround(150.0 * std::sin(a))), 32, 32};
}

// Takes a point relative to the window and returns what lies there. Kind 0 is outside, 1 close, 2
// the top strip, 3 a page tab, 4 a row's button, 5 an item icon, 6 and 7 the pager, 8 spin, 9
// premium and 10 the bare body. The first match wins, so the order of the checks is part of the
// behaviour. runRaraVivAction switches on the same numbers.
RaraVivHit RaraVivHitTest(std::uint8_t layout, const RaraVivPageInfo& info, std::int32_t x, std::int32_t y)
{
    if (x < 0 || y < 0 || x >= kRaraVivWidth || y >= kRaraVivHeight)
        return {};
    if (InRange(x, 746, 767) && InRange(y, 11, 32))
        return {1};
    if (info.premiumShown && InRange(x, 612, 763) && InRange(y, 63, 92))
        return {9};
    if (info.spinShown && InRange(x, 592, 755) && InRange(y, 380, 415))
        return {8};
    if (info.pagerShown && InRange(y, 502, 525))
    {
        if (InRange(x, 636, 663))
            return {6};
        if (InRange(x, 736, 763))
            return {7};
    }
    // Tabs are 42 high at a step of 46, so the 4 pixels between them belong to no tab and fall
    // through to the body.
    for (std::int32_t k = 0; k < 7; ++k)
        if (InRange(x, 16, 191) && y >= 56 + 46 * k && y < 98 + 46 * k)
            return {3, k};
    // Only rows that are shown can be hit, so an empty place on a short last page acts as bare
    // window. Index j counts from the top of the visible list, not from the first row of the page.
    const std::int32_t rows = std::min(info.visible, RaraVivRowsPerPage(layout));
    for (std::int32_t j = 0; j < rows; ++j)
    {
        switch (layout)
        {
        case 0:
            if (RaraVivRect{652, 122 + 62 * j, 100, 28}.contains(x, y))
                return {4, j, 0};
            if (RaraVivRect{220, 120 + 62 * j, 32, 32}.contains(x, y))
                return {5, j, 0};
            break;
        case 1:
            if (RaraVivRect{664, 117 + 52 * j, 88, 28}.contains(x, y))
                return {4, j, 0};
            break;
        case 2:
            for (std::int32_t i = 0; i < 2; ++i)
                if (RaraVivRect{i == 0 ? 540 : 672, 140 + 92 * j, 72, 28}.contains(x, y))
                    return {4, j, i};
            for (std::int32_t i = 0; i < 2; ++i)
                if (RaraVivRect{i == 0 ? 500 : 632, 138 + 92 * j, 32, 32}.contains(x, y))
                    return {5, j, i};
            break;
        case 4:
            if (RaraVivRect{214 + 80 * j, 298, 60, 26}.contains(x, y))
                return {4, j, 0};
            if (RaraVivRect{228 + 80 * j, 186, 32, 32}.contains(x, y))
                return {5, j, 0};
            break;
        case 5:
            if (RouletteSlotRect(j, rows).contains(x, y))
                return {5, j, 0};
            break;
        default:
            break;
        }
    }
    // Nothing was hit: the strip above y 44 is kind 2 and the rest kind 10. Both let the window be
    // dragged.
    return {static_cast<std::uint8_t>(y < 44 ? 2 : 10)};
}

// Null stands for three cases: the server has not announced the feature, it does not offer this
// page, or the page has not arrived yet. The offer is checked before currentPage is used as an
// index.
const RaraVivPage* RaraVivState::current() const
{
    if (!available || !offered(currentPage))
        return nullptr;
    const RaraVivPage& page = pages[currentPage - 1];
    return page.loaded ? &page : nullptr;
}

// Works out which rows are visible and which controls exist, for the hit test and the view alike.
// Without a current page the default info is returned.
RaraVivPageInfo RaraVivPageInfoOf(const RaraVivState& state)
{
    RaraVivPageInfo info;
    const RaraVivPage* page = state.current();
    if (page == nullptr)
        return info;
    const std::uint8_t layout = RaraVivLayoutOfPage(state.currentPage);
    const std::int32_t rows = static_cast<std::int32_t>(page->rows.size());
    // The wheel shows its slots all at once, up to 12, and has no list pages, so it leaves before
    // the paging below.
    if (layout == 5)
    {
        info.visible = std::min(rows, 12);
        info.spinShown = true;
        return info;
    }
    const std::int32_t per = RaraVivRowsPerPage(layout);
    info.pageCount = RaraVivPageCount(layout, page->rows.size());
    // The stored list page is held to the pages that exist now. With 13 rows at 6 a page, list
    // page 2 starts at row 12 and shows one.
    info.listPage = std::max(0, std::min(info.pageCount - 1, state.listPage[state.currentPage - 1]));
    info.first = info.listPage * per;
    info.visible = std::max(0, std::min(rows - info.first, per));
    info.pagerShown = info.pageCount > 1;
    info.premiumShown = layout == 2 && (page->flags & 2) == 0;
    return info;
}

// ---- The window ----------------------------------------------------------------------------------

void RaraVivWindow::queueRaraVivRequest(const WorldPacket& packet)
{
    WorldState* world = host_.world();
    if (!state.available || world == nullptr)
        return;
    std::lock_guard<std::mutex> lock(world->mutex);
    world->outgoingPackets.push_back(packet);
}

void RaraVivWindow::setStatus(std::u16string text, bool success)
{
    state.status = std::move(text);
    state.statusSuccess = success;
    state.statusSince = host_.nowMs();
}

// Drops only what belongs to the open window. The loaded pages, the waiting action and a running
// spin stay, and updateRaraViv goes on serving them while the window is closed.
void RaraVivWindow::closeWindow()
{
    state.open = false;
    state.dragging = false;
    state.premiumConfirmArmed = false;
    state.pressed = {};
}

void RaraVivWindow::clampPosition()
{
    const std::int32_t w = host_.viewportWidth(), h = host_.viewportHeight();
    state.x = state.x + kRaraVivWidth > w ? w - kRaraVivWidth : std::max(state.x, 0);
    state.y = state.y + kRaraVivHeight > h ? h - kRaraVivHeight : std::max(state.y, 0);
}

// The window is centred only the first time; later openings keep the place it was dragged to. The
// clamp follows in both cases because the viewport may have changed since. Each opening asks for
// the page again, so old contents are refreshed.
void RaraVivWindow::toggleRaraViv()
{
    host_.playUiSound(1);
    if (state.open)
    {
        closeWindow();
        return;
    }
    state.open = true;
    state.openedSince = host_.nowMs();
    if (!state.positioned)
    {
        state.x = (host_.viewportWidth() - kRaraVivWidth) / 2;
        state.y = (host_.viewportHeight() - kRaraVivHeight) / 2;
        state.positioned = true;
    }
    clampPosition();
    requestRaraVivPage();
}

// Returns whether there was an open window to close, so a caller can pass the key on when there
// was none.
bool RaraVivWindow::closeRaraViv()
{
    if (!state.open)
        return false;
    host_.playUiSound(1);
    closeWindow();
    return true;
}

void RaraVivWindow::requestRaraVivPage()
{
    if (!state.available)
        return;
    // When the server does not offer the current page, the lowest offered one takes its place. If
    // it offers none, the page stays and no request is sent.
    if (!state.offered(state.currentPage))
        for (std::uint8_t page = 1; page <= 7; ++page)
            if (state.offered(page))
            {
                state.currentPage = page;
                break;
            }
    state.pageSince = host_.nowMs();
    state.premiumConfirmArmed = false;
    if (state.offered(state.currentPage))
        queueRaraVivRequest(WorldPacket{kOpcodeRaraVivPageRequest, {state.currentPage}});
}

void RaraVivWindow::selectRaraVivPage(std::uint8_t page)
{
    state.currentPage = page;
    state.pageSince = host_.nowMs();
    state.premiumConfirmArmed = false;
    if (state.available && state.offered(page))
        queueRaraVivRequest(WorldPacket{kOpcodeRaraVivPageRequest, {page}});
}

void RaraVivWindow::sendRaraVivAction(std::uint8_t action, std::uint16_t key, std::uint8_t index)
{
    // One action at a time: a second one is dropped while the first waits. The page and action are
    // kept so that only their own result ends the wait; the timeout in updateRaraViv ends it
    // otherwise.
    if (!state.available || state.pending)
        return;
    state.pendingPage = state.currentPage;
    state.pendingAction = action;
    state.pendingSince = host_.nowMs();
    state.pending = true;
    queueRaraVivRequest(BuildRaraVivAction(state.currentPage, action, key, index));
}

void RaraVivWindow::updateRaraViv()
{
    WorldState* world = host_.world();
    if (world == nullptr)
        return;
    // The replies are swapped out under the lock and handled after it is released. Handling them
    // can queue new requests, which lock the same mutex, so keeping it through the loop would
    // hang.
    std::deque<WorldPacket> replies;
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        replies.swap(world->raraVivPackets);
    }
    const std::uint64_t now = host_.nowMs();
    for (const WorldPacket& packet : replies)
    {
        if (packet.opcode == kOpcodeRaraVivHub)
        {
            const LenientBytes r{packet.payload};
            // A first field of 0 is ignored and leaves the earlier announcement standing.
            // Otherwise the second field tells which pages are offered, and an open window asks
            // for its page at once.
            if (r.u16(0) == 0)
                continue;
            state.available = true;
            state.offeredPages = r.u16(2);
            if (state.open)
                requestRaraVivPage();
        }
        else if (packet.opcode == kOpcodeRaraVivPage)
        {
            std::optional<RaraVivPage> page = ParseRaraVivPage(packet);
            if (!page)
                continue;
            RaraVivPage& stored = state.pages[page->id - 1];
            // The page's age restarts only on its first arrival. A refresh after an action swaps
            // the contents without starting it over.
            if (page->id == state.currentPage && !stored.loaded)
                state.pageSince = now;
            // A refreshed list may be shorter, so the stored list page is pulled back to the last
            // one that exists. The count is at least 1, so this never goes below 0 by itself.
            const std::int32_t count = RaraVivPageCount(RaraVivLayoutOfPage(page->id), page->rows.size());
            state.listPage[page->id - 1] = std::min(state.listPage[page->id - 1], count - 1);
            stored = std::move(*page);
        }
        else if (packet.opcode == kOpcodeRaraVivResult)
        {
            const RaraVivResult result = ParseRaraVivResult(packet);
            // A result for another page or action still sets the status and refreshes its page,
            // but it does not end the wait.
            if (state.pending && result.page == state.pendingPage && result.action == state.pendingAction)
                state.pending = false;
            setStatus(RaraVivResultText(result, {}), result.code == 0);
            const RaraVivPage& roulette = state.pages[3];
            if (result.code == 0 && result.action == 3 && roulette.loaded)
            {
                // The result names the prize by row key, and the search turns that into a slot
                // among the 12 that can be shown. If no slot has the key, no spin starts and the
                // general status text set above remains.
                const std::size_t slots = std::min<std::size_t>(roulette.rows.size(), 12);
                for (std::size_t i = 0; i < slots; ++i)
                {
                    if (roulette.rows[i].key != result.key)
                        continue;
                    // The slot count is copied because a fresh roulette page is requested below
                    // and may arrive in mid spin. The highlight then still runs over the wheel the
                    // spin began with.
                    state.spinSlots = slots;
                    state.spinTarget = i;
                    state.spinStart = now;
                    state.spinText = RaraVivResultText(
                        result, roulette.rows[i].items.empty()
                                    ? std::u16string()
                                    : RaraVivItemLabel(host_.itemDefinitions(), roulette.rows[i].items[0]));
                    state.spinning = true;
                    state.wonShown = false;
                    // The status would give the result away before the wheel stops, so it is
                    // cleared here. The text naming the prize waits in spinText until the spin is
                    // over.
                    state.status.clear();
                    break;
                }
            }
            if (result.code == 0 && result.action == 2)
                closeWindow();
            // The result carries no new list, so the page is requested again to bring in changed
            // states, points and costs. Page 0 stands for an unusable page number and asks for
            // nothing.
            if (result.page != 0)
                queueRaraVivRequest(WorldPacket{kOpcodeRaraVivPageRequest, {result.page}});
        }
        // The rest of the family is not read.
    }
    // Gives up after 5 seconds so that a lost reply does not keep the buttons disabled. A result
    // that comes later is still shown.
    if (state.pending && ElapsedMs(state.pendingSince, now) >= 5000)
    {
        state.pending = false;
        setStatus(u"The server did not answer. Try again.", false);
    }
    // The limit of 3999 ms matches RouletteHighlight, so the winning slot takes over just as the
    // light comes to rest on it. The prize text is shown at this point.
    if (state.spinning && ElapsedMs(state.spinStart, now) > 3999)
    {
        setStatus(state.spinText, true);
        state.wonSlot = static_cast<std::int32_t>(state.spinTarget);
        state.wonShown = true;
        state.wonSince = now;
        state.spinText.clear();
        state.spinning = false;
    }
    // An armed premium button goes back to its first step after 4 seconds, so a late second press
    // asks again instead of buying.
    if (state.premiumConfirmArmed && ElapsedMs(state.premiumConfirmSince, now) > 3999)
        state.premiumConfirmArmed = false;
}

// A press only records what was hit or starts a drag; actions run on release. Returns true
// whenever the point is on the window, icons included, so the click does not reach what lies
// behind it.
bool RaraVivWindow::raraVivMouseDown(std::int32_t x, std::int32_t y)
{
    if (!state.open)
        return false;
    const RaraVivHit hit =
        RaraVivHitTest(RaraVivLayoutOfPage(state.currentPage), RaraVivPageInfoOf(state), x - state.x, y - state.y);
    switch (hit.kind)
    {
    case 0:
        return false;
    case 2:
    case 10:
        state.dragging = true;
        state.dragAnchorX = x - state.x;
        state.dragAnchorY = y - state.y;
        return true;
    case 5:
        return true;
    default:
        state.pressed = hit;
        return true;
    }
}

// Runs the action only if the release finds the same kind, index and sub as the press, so sliding
// off a button cancels it. The press is copied and cleared first, which leaves no stale press
// whichever way the function returns.
bool RaraVivWindow::raraVivMouseUp(std::int32_t x, std::int32_t y)
{
    if (!state.open)
        return false;
    const RaraVivHit pressed = state.pressed;
    const bool wasDragging = state.dragging;
    state.pressed = {};
    state.dragging = false;
    if (pressed.kind == 0)
        return wasDragging;
    const RaraVivHit hit =
        RaraVivHitTest(RaraVivLayoutOfPage(state.currentPage), RaraVivPageInfoOf(state), x - state.x, y - state.y);
    if (hit == pressed)
        runRaraVivAction(hit.kind, hit.index, hit.sub);
    return true;
}

void RaraVivWindow::raraVivMouseMove(std::int32_t x, std::int32_t y)
{
    if (!state.open || !state.dragging)
        return;
    // The anchor is the cursor's offset inside the window when the drag began, so the window
    // follows without jumping.
    state.x = x - state.dragAnchorX;
    state.y = y - state.dragAnchorY;
    clampPosition();
}

bool RaraVivWindow::raraVivMouseWheel(std::int32_t x, std::int32_t y, std::int32_t delta)
{
    if (!state.open)
        return false;
    const std::int32_t rx = x - state.x, ry = y - state.y;
    if (rx < 0 || ry < 0 || rx >= kRaraVivWidth || ry >= kRaraVivHeight)
        return false;
    // Turning the wheel up acts as the previous button and down as the next, through the same
    // action code. The event counts as used even when there is nothing to page.
    if (RaraVivPageInfoOf(state).pagerShown && delta != 0)
        runRaraVivAction(delta > 0 ? 6 : 7, -1, -1);
    return true;
}

void RaraVivWindow::runRaraVivAction(std::uint8_t kind, std::int32_t index, std::int32_t sub)
{
    if (kind < 1 || kind > 9)
        return;
    // The sound plays before any check, so a press that turns out to do nothing is still heard.
    host_.playUiSound(0);
    const RaraVivPage* page = state.current();
    const std::uint64_t now = host_.nowMs();
    switch (kind)
    {
    case 1:
        closeWindow();
        break;
    case 3:
        if (state.available && index >= 0 && index <= 6 && state.offered(static_cast<std::uint8_t>(index + 1)))
            selectRaraVivPage(static_cast<std::uint8_t>(index + 1));
        break;
    case 4:
    {
        if (page == nullptr)
            break;
        // Turns the visible index into an index of the full list: with 6 rows a page, the third
        // row of the second list page is 6 + 2 = 8. The bound is checked again because the page
        // may have been replaced between press and release.
        const std::size_t row = static_cast<std::size_t>(RaraVivPageInfoOf(state).first + index);
        if (index < 0 || row >= page->rows.size() || state.pending)
            break;
        const RaraVivRow& r = page->rows[row];
        // Layout 1 is the teleport list, whose rows go by key alone. The other lists claim an
        // item, and only one whose state is 1.
        if (RaraVivLayoutOfPage(state.currentPage) == 1)
            sendRaraVivAction(2, r.key, 0);
        else if (sub >= 0 && static_cast<std::size_t>(sub) < r.items.size() && r.items[sub].tier == 1)
            sendRaraVivAction(1, r.key, static_cast<std::uint8_t>(sub));
        break;
    }
    case 6:
    case 7:
    {
        const RaraVivPageInfo info = RaraVivPageInfoOf(state);
        // Steps from the held page number and stops at both ends without wrapping round.
        const std::int32_t stored = std::min(info.pageCount - 1, state.listPage[state.currentPage - 1]);
        const std::int32_t next = stored + (kind == 6 ? -1 : 1);
        if (next < 0 || next > info.pageCount - 1)
            break;
        state.listPage[state.currentPage - 1] = next;
        state.pageSince = now;
        break;
    }
    case 8:
        if (page == nullptr || state.spinning || state.pending)
            break;
        if (page->canSpin())
        {
            state.wonShown = false;
            sendRaraVivAction(3, 0, 0);
        }
        break;
    case 9:
        if (page == nullptr || state.pending || !page->canUnlockPremium())
            break;
        // Unlocking takes two presses. The first arms the button and shows the price, and the
        // second, within 4 seconds, sends the request. Closing the window or changing the page
        // disarms it.
        if (state.premiumConfirmArmed)
        {
            state.premiumConfirmArmed = false;
            sendRaraVivAction(4, 0, 0);
        }
        else
        {
            state.premiumConfirmArmed = true;
            state.premiumConfirmSince = now;
            setStatus(u"Press again to unlock the premium pass for " + FormatGroupedNumber(page->cost) + u" points.",
                      false);
        }
        break;
    default:
        break;
    }
}

// Builds a fresh picture of the window for one frame. It returns early for a closed window, a
// missing server announcement, a page that is not offered and one still loading, each with only
// the fields that make sense by then.
RaraVivView RaraVivWindow::buildRaraVivView()
{
    RaraVivView view;
    if (!state.open)
        return view;
    const std::uint64_t now = host_.nowMs();
    const ItemDefinitionMap* items = host_.itemDefinitions();
    view.open = true;
    view.x = state.x;
    view.y = state.y;
    view.cursorX = host_.cursorX();
    view.cursorY = host_.cursorY();
    view.layout = RaraVivLayoutOfPage(state.currentPage);
    view.available = state.available;
    view.pressedKind = state.pressed.kind;
    view.pressedIndex = state.pressed.index;
    view.pressedSub = state.pressed.sub;
    view.openAge = ElapsedMs(state.openedSince, now);
    view.pageAge = ElapsedMs(state.pageSince, now);
    if (!state.status.empty())
    {
        view.status = state.status;
        view.statusSuccess = state.statusSuccess;
        view.statusAge = ElapsedMs(state.statusSince, now);
    }
    for (std::uint8_t k = 0; k < 7; ++k)
    {
        const RaraVivPage& page = state.pages[k];
        // A claimable count of -1 marks a page not loaded yet, as distinct from 0, which means
        // loaded with nothing to claim.
        view.tabs[k] = {RaraVivPageName(static_cast<std::uint8_t>(k + 1)),
                        state.available && state.offered(static_cast<std::uint8_t>(k + 1)),
                        page.loaded ? page.claimableCount() : -1};
    }
    const RaraVivPageInfo info = RaraVivPageInfoOf(state);
    view.listPage = info.listPage;
    view.pageCount = info.pageCount;
    view.pagerShown = info.pagerShown;
    if (!state.available)
    {
        view.title = u"RaraViv";
        view.subtitle = u"Waiting for the server";
        view.body = u"RaraViv is not available on this server.";
        return view;
    }
    const std::uint8_t p = state.currentPage;
    view.pageIndex = p - 1;
    view.title = RaraVivPageName(p);
    view.subtitle = RaraVivPageSubtitle(p);
    const RaraVivPage* page = state.current();
    if (!state.offered(p))
    {
        view.body = u"This server does not offer this page.";
        return view;
    }
    // Announcement and offer were checked above, so null can only mean here that the page has not
    // arrived.
    if (page == nullptr)
    {
        view.body = u"Loading...";
        return view;
    }
    switch (p)
    {
    case 3:
        view.summaryLabel = u"Kills";
        view.summaryValue = FormatGroupedNumber(page->value);
        break;
    case 4:
        view.summaryLabel = u"Balance";
        view.summaryValue = FormatGroupedNumber(page->value);
        break;
    case 5:
        view.summaryLabel = u"Points spent";
        view.summaryValue = FormatGroupedNumber(page->value);
        break;
    case 7:
        view.summaryLabel = u"Your rank";
        view.summaryValue = page->value == 0 ? u"Unranked" : u"#" + FormatGroupedNumber(page->value);
        break;
    default:
        break;
    }
    // The pass page takes its title from the server's text when there is one, and shows the
    // balance in place of the fixed subtitle. The premium button is present only until the pass is
    // owned.
    if (p == 6)
    {
        if (!page->text.empty())
            view.title = GameTextToWide(page->text);
        view.subtitle = u"Balance " + FormatGroupedNumber(page->value) + u" points";
        view.premium.present = info.premiumShown;
        view.premium.enabled = !state.pending && page->canUnlockPremium();
        view.premium.primary = true;
        view.premium.caption = (state.premiumConfirmArmed ? u"Confirm " : u"Premium ") + FormatGroupedNumber(page->cost);
        view.premiumOwned = (page->flags & 2) != 0;
    }
    const auto progressOf = [](const RaraVivRow& row)
    {
        // -1 marks a row without a goal and also avoids dividing by 0. Otherwise the share is
        // capped at full: 30 of 40 gives 0.75 and 50 of 40 gives 1.
        return row.goal == 0 ? -1.0f
                             : std::min(1.0f, static_cast<float>(row.progress) / static_cast<float>(row.goal));
    };
    for (std::int32_t j = 0; j < info.visible; ++j)
    {
        const RaraVivRow& row = page->rows[static_cast<std::size_t>(info.first + j)];
        RaraVivRowView out;
        // Wheel slots carry only an icon and a label. The rest of the loop would give them claim
        // buttons and progress, so they are added and skipped past here.
        if (p == 4)
        {
            if (!row.items.empty())
            {
                out.label = RaraVivItemLabel(items, row.items[0]);
                out.items[0] = {true, RewardItemViewOf(row.items[0]), false, false, false};
            }
            view.rows.push_back(std::move(out));
            continue;
        }
        for (std::size_t i = 0; i < row.items.size() && i < 2; ++i)
        {
            const std::uint8_t s = row.items[i].tier;
            // Exactly one of the three flags is set: claimable, claimed or locked. The button can
            // be pressed only in the first state, and not while an action waits for its answer.
            out.items[i] = {true, RewardItemViewOf(row.items[i]), s == 1, s == 2, s != 1 && s != 2};
            out.buttons[i] = {true, s == 1 && !state.pending, s == 1, ClaimCaption(s)};
        }
        switch (p)
        {
        case 1:
            out.label = GameTextToWide(row.name);
            if (page->cost != 0)
                out.value = FormatGroupedNumber(page->cost) + u" gold";
            // Teleport rows do not use items, so anything the packet carried is cleared and a
            // single "Go" button takes its place.
            out.items = {};
            out.buttons = {};
            out.buttons[0] = {true, !state.pending, true, u"Go"};
            break;
        case 2:
        {
            const std::uint8_t s = row.items.empty() ? 0 : row.items[0].tier;
            out.label = u"Day " + RaraDecimal(row.key);
            if (!row.items.empty())
                out.second = RaraVivItemLabel(items, row.items[0]);
            out.value = s == 1 ? u"Today" : s == 2 ? u"Claimed" : s == 3 ? u"Tomorrow" : u"Locked";
            out.highlight = s == 1;
            // In the daily list only today's reward keeps a button; the other days show their
            // state as text.
            if (s != 1)
                out.buttons[0] = {};
            break;
        }
        case 3:
        case 5:
            if (!row.items.empty())
                out.label = RaraVivItemLabel(items, row.items[0]);
            out.second = FormatGroupedNumber(row.progress) + u" / " + FormatGroupedNumber(row.goal) +
                         (p == 3 ? u" kills" : u" points spent");
            out.progress = progressOf(row);
            break;
        case 6:
            out.label = GameTextToWide(row.name);
            out.progress = progressOf(row);
            // A row without a goal has progress -1 and so reads as "In progress".
            out.value = std::u16string(out.progress >= 1.0f ? u"Completed  " : u"In progress  ") +
                        FormatGroupedNumber(row.progress) + u" / " + FormatGroupedNumber(row.goal);
            break;
        case 7:
            out.second = RaraDecimal(row.key);
            out.label = GameTextToWide(row.name);
            out.value = FormatGroupedNumber(row.progress);
            // Marks the player's own line by comparing the rank with the row's key. Rank 0 means
            // unranked and must not match a row.
            out.highlight = page->value != 0 && page->value == row.key;
            out.items = {};
            out.buttons = {};
            break;
        default:
            break;
        }
        view.rows.push_back(std::move(out));
    }
    if (p == 4)
    {
        view.spin.present = true;
        view.spin.primary = true;
        view.spin.caption = state.spinning ? u"Spinning..." : u"Spin";
        view.spin.enabled = !state.pending && !state.spinning && page->canSpin();
        view.spinCost = (page->flags & 1) != 0 ? u"Free" : FormatGroupedNumber(page->cost) + u" points";
        // While the wheel turns, the slot comes from the elapsed time; afterwards the won slot
        // stays lit, with its age, until the next spin is started.
        if (state.spinning)
            view.highlightedSlot = RouletteHighlight(state.spinSlots, state.spinTarget, ElapsedMs(state.spinStart, now));
        else if (state.wonShown)
        {
            view.highlightedSlot = state.wonSlot;
            view.wonAge = ElapsedMs(state.wonSince, now);
        }
    }
    if (page->rows.empty())
        view.body = u"Nothing here yet.";
    // Uses the same hit test as the clicks, so the tooltip belongs to the icon a press would find.
    // The index is checked against the rows built above, and the icon must have an item.
    const RaraVivHit hover = RaraVivHitTest(view.layout, info, view.cursorX - state.x, view.cursorY - state.y);
    if (hover.kind == 5 && hover.index >= 0 && hover.index < static_cast<std::int32_t>(view.rows.size()) &&
        hover.sub >= 0 && hover.sub < 2 && view.rows[hover.index].items[hover.sub].present)
    {
        view.tooltipItem = view.rows[hover.index].items[hover.sub].item;
        view.tooltipName = RaraVivItemLabel(items, RewardItem{view.tooltipItem.type, view.tooltipItem.id,
                                                              view.tooltipItem.count, 0});
    }
    return view;
}

} // namespace native
