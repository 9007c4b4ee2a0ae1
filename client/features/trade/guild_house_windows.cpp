/*
 * Runs two NPC guild windows, one that lists and buys guild service levels and one for the guild
 * house with its ranking, service list and purchase pages. Opening a window rebuilds its state
 * from the guild model and the service attribute table, which enterWorld fills and which must be
 * loaded before prices and descriptions mean anything. A mouse press records what was hit, the
 * release in click acts on it, and move handles dragging in between. Purchases pass through a
 * message box: prompt notes the pending question, press and wheel hold back while it is up, and
 * answerPrompt sends the request packet. update and guildReply refresh the figures from the model,
 * and the two view methods turn state into positioned pieces and texts without changing it.
 */
#include "client/features/trade/guild_house_windows.h"

#include "client/features/trade/npc_trade.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/ui/layout_helpers.h"
#include "client/ui/window_layout_tables.h"
#include "client/world/guild_model.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace native
{
namespace
{

using GuildLock = std::lock_guard<std::mutex>;

constexpr std::uint32_t kNameColour = 0xFFFFCF73;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
// Both constants are values of status.mode. The guild house keeps its visible page separately in
// house_.page, where 0 is the ranking, 3 the service list and 4 the purchase page, so the two
// numberings must not be mixed.
constexpr std::int32_t kManagerPage = 1;
constexpr std::int32_t kInfoPage = 3;
// The second figure in these geometries is the bar height less two 19-pixel arrows: 365 - 38 = 327
// for the ranking, 167 - 38 = 129 for the description and 358 - 38 = 320 for the services. Change
// a bar's height in the views and its geometry has to follow.
constexpr ScrollGeometry kRankingGeometry{12, 327, 0};
constexpr ScrollGeometry kHouseDescriptionGeometry{10, 129, 0};
constexpr ScrollGeometry kHouseServicesGeometry{9, 320, 0};

// Both edges count as inside, so a width of 22 starting at 555 accepts 555 through 577, and two
// rectangles that share an edge both claim that pixel.
bool HouseIn(std::int32_t px, std::int32_t py, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    return px >= x && px <= x + w && py >= y && py <= y + h;
}
bool HouseOnClose(std::int32_t rx, std::int32_t ry)
{
    return HouseIn(rx, ry, 555, 12, 22, 22);
}
bool HouseOnManagerButton(std::int32_t rx, std::int32_t ry)
{
    return HouseIn(rx, ry, 140, 308, 90, 27);
}
bool HouseOnInfoButton(std::int32_t rx, std::int32_t ry)
{
    return HouseIn(rx, ry, 26, 308, 90, 27);
}
bool HouseOnRankingBar(std::int32_t rx, std::int32_t ry)
{
    return HouseIn(rx, ry, 563, 86, 13, 365);
}

// Widening char by char is enough here because std::to_string yields nothing but ASCII digits and
// a possible minus sign.
std::u16string HouseDecimal(std::int64_t value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// The rows shown: every service index but the hidden one, in index order.
std::vector<std::size_t> HouseShownIndices()
{
    // A position in this list is the row number on screen and the value is the service index. If
    // the hidden index were 3, row 3 would hold index 4, so code that has a row must go through
    // the list or ServiceRowToIndex before it touches the table.
    std::vector<std::size_t> indices;
    for (std::size_t index = 0; index < kServiceIndexCount; ++index)
        if (index != kHiddenServiceIndex)
            indices.push_back(index);
    return indices;
}

ServicePiece HousePiece(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, float uLeft,
                   float uRight, float vTop, float vBottom, std::uint32_t colour)
{
    return {kind, x, y, w, h, uLeft, uRight, vTop, vBottom, colour};
}

// The icon texture is the same in both cases; a service whose conditions are not met is shown by
// tinting the piece with the dimmed colour instead of white.
ServicePiece HouseIconPiece(std::int32_t x, std::int32_t y, std::uint16_t icon, bool bright)
{
    const ServiceIconCell cell = IconCellUv(icon);
    return HousePiece(1, x, y, 32, 32, cell.uLeft, cell.uRight, cell.vTop, cell.vBottom,
                 bright ? kWhite : kServiceIconDimmed);
}

// Describes a bar that does not scroll: the thumb sits right under the up arrow, and the lengths
// passed in (320 for a height of 358, 129 for 167) fill the whole track between the arrows.
NpcScrollBarView HouseFixedBar(std::int32_t x, std::int32_t y, std::int32_t height, std::int32_t length)
{
    NpcScrollBarView bar;
    bar.x = x;
    bar.y = y;
    bar.height = height;
    bar.thumbOffset = kScrollArrowHeight;
    bar.thumbLength = length;
    return bar;
}

} // namespace

GuildHouseWindows::GuildHouseWindows(NpcTradeHost& host) : host_(host), table_(InitDefaultAttributeTable()) {}

// The table goes back to its defaults before anything is read, so entries from an earlier world
// cannot survive into this one. An empty block therefore leaves the plain defaults in place.
void GuildHouseWindows::enterWorld(std::span<const std::uint8_t> block)
{
    table_ = InitDefaultAttributeTable();
    if (block.empty())
        return;
    const ServiceBlockHeader header = ParseServiceAttributeTable(table_, block);
    // The fee is optional in the block. Without it, or without a guild model, houseStage keeps its
    // earlier value, which computeMaintenance later feeds into the fee calculation.
    if (header.baseFee)
        if (GuildModel* model = host_.guildModel())
            model->houseStage = *header.baseFee;
    SessionLogPrintf("guild: service table read from %zu bytes%s", block.size(),
                     header.baseFee ? "" : " (no base fee)");
}

const GuildModel* GuildHouseWindows::guild() const
{
    return host_.guildModel();
}

// Takes the world mutex itself. std::mutex is not recursive, so a caller that already holds this
// lock must not call it. Without a world the result is 0.
std::uint32_t GuildHouseWindows::characterId() const
{
    WorldState* world = host_.world();
    if (!world)
        return 0;
    GuildLock lock(world->mutex);
    return world->ownStatus.characterId;
}

// An empty result covers no guild model, no world and a character missing from the member list;
// callers treat all three as not being a member. The world is checked first so that the
// placeholder id 0 is not compared with the members.
std::optional<std::uint8_t> GuildHouseWindows::memberRank() const
{
    const GuildModel* model = guild();
    if (!model || !host_.world())
        return std::nullopt;
    const std::uint32_t id = characterId();
    for (const GuildMember& member : model->members)
        if (member.id == id)
            return member.rank;
    return std::nullopt;
}

// The fallback lets the caller choose what a failed lookup means: the opening methods pass 0,
// while guildReply passes the ranking already held so that it is kept.
std::uint8_t GuildHouseWindows::ownGuildRanking(std::uint8_t fallback) const
{
    GuildModel* model = host_.guildModel();
    if (!model || !host_.world())
        return fallback;
    if (const GuildProfile* profile = FindGuildProfile(*model, characterId()))
        return profile->ranking;
    return fallback;
}

// Translates the model's upgrades into the key, level and second value that the service code works
// with. Without a guild model an empty list is still handed over, so the reader runs in either
// case.
void GuildHouseWindows::readLevels(GuildServiceStatus& status) const
{
    std::vector<GuildServiceLevel> levels;
    if (const GuildModel* model = guild())
        for (const GuildUpgrade& u : model->upgrades)
            levels.push_back({static_cast<std::uint16_t>(u.id), u.level, u.second});
    ReadGuildServiceLevels(status, levels);
}

// Without a guild model the calculation still runs, with a house stage of 0 and a house figure of
// 0.
void GuildHouseWindows::computeMaintenance(GuildServiceStatus& status) const
{
    const GuildModel* model = guild();
    ComputeServiceMaintenance(status, table_, model ? static_cast<std::int32_t>(model->houseStage) : 0,
                              model ? model->houseFigure : 0);
}

std::vector<std::u16string> GuildHouseWindows::wrap(std::uint32_t message) const
{
    return host_.wrapText(host_.messageText(message), 200);
}

void GuildHouseWindows::send(const WorldPacket& packet)
{
    if (WorldState* world = host_.world())
        QueueWorldPacket(world, packet);
}

// pendingPrompt_ is set after the box has really been shown. If the host refuses the box, the
// earlier value stays and the window does not lock itself waiting for an answer that cannot come.
// The optional value replaces the placeholder in the message, such as the price of a service.
bool GuildHouseWindows::prompt(std::int32_t code, std::uint32_t message, std::optional<std::int32_t> value)
{
    std::u16string text = host_.messageText(message);
    if (value)
        text = ReplaceValuePlaceholder(std::move(text), *value);
    if (!host_.showMessageBox(code, text))
        return false;
    pendingPrompt_ = code;
    return true;
}

std::size_t GuildHouseWindows::guildCount() const
{
    const GuildModel* model = guild();
    return model ? model->profileList.size() : 0;
}

// ---- Opening ----------------------------------------------------------------------------------

void GuildHouseWindows::openServiceManager(const NpcWindowFrame& frame)
{
    leftDown_ = false;
    // Opening a window that is already open ends a drag and changes nothing else, so position,
    // page and selected row survive a second talk to the NPC.
    if (manager_.open)
    {
        manager_.dragging = false;
        return;
    }
    const auto [width, height] = host_.viewportSize();
    const UiPoint origin = CenteredWindowOrigin586(width, height);
    // The whole state is replaced first so that no selection or chosen service from the last visit
    // remains. The assignments below must stay after it, or they would be wiped.
    manager_ = ServiceManagerState{};
    manager_.x = origin.x;
    manager_.y = origin.y;
    manager_.status.mode = kInfoPage;
    readLevels(manager_.status);
    // The ranking starts from what the model knows now, or 0. A merit request goes out as well,
    // and guildReply can update the ranking while the window is open.
    manager_.status.guildRanking = ownGuildRanking(0);
    if (host_.world())
    {
        send(MakeGuildMeritRequest());
        ++counters_.meritRequests;
    }
    manager_.sprite = frame.titleSprite;
    // Both permissions come from this single lookup and are stored for the buttons. The manager
    // button is checked against the rank again on release.
    const std::optional<std::uint8_t> rank = memberRank();
    manager_.canManage = IsGuildManagerRank(rank);
    manager_.isGuildMember = rank.has_value();
    manager_.open = true;
    // Row 0 supplies the first description, taken from its level 0 entry. If the table has no such
    // entry, the footer stays empty.
    if (const auto entry = FindServiceAttribute(table_, ServiceKeyOfIndex(ServiceRowToIndex(0)), 0))
        manager_.lines = wrap(entry->description);
    SessionLogPrintf("guild: service manager opened (member %d, manager %d)", manager_.isGuildMember ? 1 : 0,
                     manager_.canManage ? 1 : 0);
}

void GuildHouseWindows::openGuildHouse(const NpcWindowFrame& frame)
{
    leftDown_ = false;
    const std::uint32_t npcId = frame.npcSelected ? frame.npcId : 0;
    // When already open, the window adopts the new NPC id, because the purchase packets carry it,
    // and drops a half-finished button press or scroll. The page and position are kept.
    if (house_.open)
    {
        house_.npcId = npcId;
        house_.buttonPressed = false;
        house_.scrollPart = 0;
        return;
    }
    const auto [width, height] = host_.viewportSize();
    const UiPoint origin = CenteredWindowOrigin586(width, height);
    house_ = GuildHouseState{};
    house_.x = origin.x;
    house_.y = origin.y;
    house_.status.mode = kInfoPage;
    readLevels(house_.status);
    house_.lines = wrap(8031);
    house_.status.guildRanking = ownGuildRanking(0);
    if (host_.world())
    {
        send(MakeGuildMeritRequest());
        ++counters_.meritRequests;
    }
    house_.sprite = frame.titleSprite;
    const std::optional<std::uint8_t> rank = memberRank();
    // Buying needs rank 1 exactly, while the info and merit buttons are open to whoever appears in
    // the member list.
    house_.purchaseAllowed = rank && *rank == 1;
    house_.infoAllowed = house_.meritAllowed = rank.has_value();
    house_.npcId = npcId;
    house_.open = true;
    SessionLogPrintf("guild: guild house window opened (leader %d, member %d)", house_.purchaseAllowed ? 1 : 0,
                     house_.infoAllowed ? 1 : 0);
}

// Closes both windows and forgets the pending question, but does not take down a message box
// itself. An answer that still arrives finds the window closed in answerPrompt and sends nothing.
void GuildHouseWindows::close()
{
    manager_.lines.clear();
    manager_.open = false;
    manager_.dragging = false;
    house_.lines.clear();
    house_.open = false;
    house_.dragging = false;
    house_.noticeShown = false;
    pendingPrompt_ = 0;
    leftDown_ = false;
}

// ---- Input ------------------------------------------------------------------------------------

bool GuildHouseWindows::houseButtonEnabled(std::size_t index) const
{
    // Buttons 0, 2 and 3 depend on the permissions stored at opening, 4 to 7 exist on the ranking
    // page alone and 8 on the purchase page alone. Buttons 1 and 9 fall to the default and are
    // enabled on every page. The check runs on press and again on release.
    switch (index)
    {
    case 0:
        return house_.infoAllowed;
    case 2:
        return house_.purchaseAllowed;
    case 3:
        return house_.meritAllowed;
    case 4:
    case 5:
    case 6:
    case 7:
        return house_.page == 0;
    case 8:
        return house_.page == 4;
    default:
        return true;
    }
}

// Merely records the button; the action waits for click. A miss leaves the earlier fields
// untouched, which is why press clears buttonPressed before trying the buttons.
void GuildHouseWindows::pressHouseButton(std::size_t index, std::int32_t rx, std::int32_t ry)
{
    if (houseButtonEnabled(index) && PointInGuildHouseButton(index, rx, ry))
    {
        house_.pressedButton = static_cast<std::int32_t>(index);
        house_.buttonPressed = true;
    }
}

// Returns true when the window takes the press. Most buttons are just remembered here and act in
// click, but choosing a service to buy and selecting a service row take effect at once.
bool GuildHouseWindows::press(std::int32_t kind, NpcWindowFrame& frame, std::int32_t x, std::int32_t y)
{
    if (kind == kNpcWindowServiceManager && manager_.open)
    {
        ServiceManagerState& m = manager_;
        const std::int32_t rx = x - m.x, ry = y - m.y;
        frame.pressedPart = kNpcPressedNothing;
        // While the purchase question is up the press is swallowed, so the chosen service cannot
        // change under the box that names its price.
        if (pendingPrompt_ == kPromptServicePurchase)
            return true;
        leftDown_ = true;
        // The part numbers 1 for close, 2 for manager and 3 for info are shared with click and
        // with the button states in serviceManagerView, so all three places must change together.
        if (m.isGuildMember && HouseOnInfoButton(rx, ry))
            frame.pressedPart = 3;
        else if (m.canManage && HouseOnManagerButton(rx, ry))
            frame.pressedPart = 2;
        else if (HouseOnClose(rx, ry))
            frame.pressedPart = 1;
        const std::vector<std::size_t> shown = HouseShownIndices();
        if (m.status.mode == kManagerPage)
        {
            for (std::size_t row = 0; row < shown.size(); ++row)
            {
                // An empty result means this row offers nothing that can be bought now, so its
                // button ignores the press.
                const std::optional<ServiceAttribute> next = NextServiceLevelIfAffordable(m.status, table_, shown[row]);
                if (!next || !PointInServiceRowButton(row, rx, ry))
                    continue;
                // The choice is stored before the question is asked because answerPrompt builds
                // the packet from it, not from the row under the mouse.
                m.chosenService = *next;
                m.purchaseChosen = true;
                // Clearing the part keeps the coming release from acting on a window button, and
                // the early return below keeps the press from starting a drag.
                frame.pressedPart = kNpcPressedNothing;
                prompt(kPromptServicePurchase, 8049, next->price);
                host_.playUiSound(0);
                return true;
            }
        }
        else if (m.status.mode == kInfoPage)
        {
            for (const std::size_t row : ServiceInfoRowsAt(rx, ry))
            {
                m.status.selectedRow = static_cast<std::uint8_t>(row);
                // The description is the one for the level the guild holds now. If the table has
                // no entry for it, the earlier footer text stays while the selection still moves.
                const GuildServiceLevel& held = m.status.levels[ServiceRowToIndex(row)];
                if (const auto entry = FindServiceAttribute(table_, held.key, held.level))
                    m.lines = wrap(entry->description);
                host_.playUiSound(0);
            }
        }
        if (PointInServiceWindow(rx, ry))
        {
            // The grab point is relative to the window and move subtracts it from the mouse. With
            // the window at 100 and a press at 150 the grab is 50, so a mouse at 180 puts the
            // window at 130.
            if (!m.dragging)
            {
                m.grabX = rx;
                m.grabY = ry;
                m.dragging = true;
            }
            return true;
        }
        return frame.pressedPart != kNpcPressedNothing;
    }
    if (kind != kNpcWindowGuildHouse || !house_.open)
        return false;
    GuildHouseState& h = house_;
    const std::int32_t rx = x - h.x, ry = y - h.y;
    // Leftovers from an earlier press are cleared before the pending check, so a press swallowed
    // by an open question cannot leave a button or scroll part armed.
    h.buttonPressed = false;
    h.scrollPart = 0;
    if (pendingPrompt_ == kPromptGuildHouse)
        return true;
    leftDown_ = true;
    for (std::size_t button = 0; button < 4; ++button)
        pressHouseButton(button, rx, ry);
    bool onList = false;
    if (h.page == 0)
    {
        const std::size_t count = guildCount();
        // onList marks the press as used by the list, which stops it from starting a window drag
        // further down. That holds even when there are 12 guilds or fewer and the bar has nothing
        // to scroll.
        onList = HouseOnRankingBar(rx, ry);
        if (onList && count > 12)
        {
            const std::int32_t rows = static_cast<std::int32_t>(count);
            // top is the thumb's upper edge in screen coordinates, unlike rx and ry, which are
            // relative to the window. That is why the thumb test below subtracts h.y again.
            const std::int32_t top = h.y + 86 + ScrollThumbOffset(kRankingGeometry, h.rankingScroll, rows);
            const std::int32_t length = ScrollThumbLength(kRankingGeometry, rows);
            // The bar runs from 86 for 365 pixels with 19-pixel arrows, so the upper arrow ends at
            // 86 + 19 = 105 and the lower one starts at 451 - 19 = 432.
            if (ry < 105)
                h.scrollPart = 1;
            else if (ry >= 432)
                h.scrollPart = 2;
            else if (HouseIn(rx, ry, 563, top - h.y, 13, length))
            {
                // thumbGrab remembers how far below the thumb's top the mouse took hold, so that
                // the thumb does not jump when move starts following it.
                h.scrollPart = 3;
                h.thumbGrab = y - top;
            }
            else
                h.rankingScroll = ScrollOffsetClamp(kRankingGeometry, h.rankingScroll + (y >= top ? 12.0f : -12.0f),
                                                    rows);
        }
        for (std::size_t button = 4; button < 8; ++button)
            pressHouseButton(button, rx, ry);
    }
    else if (h.page == 3)
    {
        for (const std::size_t row : GuildHouseServiceRowsAt(rx, ry))
        {
            onList = true;
            h.status.selectedRow = static_cast<std::uint8_t>(row);
            // When no description is found for the row, the selection changes and the old footer
            // lines stay.
            if (const auto description = CurrentServiceDescription(h.status, table_, ServiceRowToIndex(row)))
                h.lines = wrap(*description);
            host_.playUiSound(0);
        }
    }
    else if (h.page == 4)
        pressHouseButton(8, rx, ry);
    pressHouseButton(9, rx, ry);
    const bool inWindow = PointInServiceWindow(rx, ry);
    // A drag starts when nothing else claimed the press. Unlike the manager window, a press on a
    // button or the list here does not move the window.
    if (!h.buttonPressed && h.scrollPart == 0 && !onList && inWindow)
    {
        h.dragging = true;
        h.grabX = rx;
        h.grabY = ry;
    }
    return h.buttonPressed || h.scrollPart != 0 || inWindow;
}

// The release half of a press. A button acts when press and release both hit it, and close tells
// the caller that this window has just shut.
bool GuildHouseWindows::click(std::int32_t kind, NpcWindowFrame& frame, std::int32_t x, std::int32_t y, bool& close)
{
    close = false;
    leftDown_ = false;
    if (kind == kNpcWindowServiceManager && manager_.open)
    {
        ServiceManagerState& m = manager_;
        const std::int32_t rx = x - m.x, ry = y - m.y;
        // The remembered part and drag flag are copied and then cleared, so whichever return is
        // taken below, the next release starts from nothing.
        const std::int32_t pressed = frame.pressedPart;
        frame.pressedPart = kNpcPressedNothing;
        const bool dragged = m.dragging;
        m.dragging = false;
        if (pressed == 3 && HouseOnInfoButton(rx, ry))
        {
            host_.playUiSound(0);
            m.status.mode = kInfoPage;
            const GuildServiceLevel& held = m.status.levels[ServiceRowToIndex(m.status.selectedRow)];
            // Returning to the info page shows the level 0 description of the selected service,
            // whereas selecting a row in press shows the one for the held level.
            if (const auto entry = FindServiceAttribute(table_, held.key, 0))
                m.lines = wrap(entry->description);
            return true;
        }
        if (pressed == 2 && HouseOnManagerButton(rx, ry))
        {
            // The rank is looked up afresh instead of using canManage, since membership may have
            // changed while the window was open. Without the rank the click is consumed but the
            // page does not change.
            if (IsGuildManagerRank(memberRank()))
            {
                host_.playUiSound(0);
                m.status.mode = kManagerPage;
                m.lines = wrap(8022);
            }
            return true;
        }
        if (pressed == 1 && HouseOnClose(rx, ry))
        {
            m.lines.clear();
            m.open = false;
            close = true;
            return true;
        }
        // A button was pressed but the mouse was released elsewhere: the press is cancelled, yet
        // the click is still taken so nothing behind the window reacts.
        if (pressed != 0)
            return true;
        return dragged || PointInServiceWindow(rx, ry);
    }
    if (kind != kNpcWindowGuildHouse || !house_.open)
        return false;
    GuildHouseState& h = house_;
    const std::int32_t rx = x - h.x, ry = y - h.y;
    // These copies must be taken before the fields are reset, because the lambda below and the
    // arrow test judge the release by what was pressed.
    const bool buttonPressed = h.buttonPressed;
    const std::size_t pressed = static_cast<std::size_t>(h.pressedButton);
    const std::int32_t scrollPart = h.scrollPart;
    h.buttonPressed = false;
    h.scrollPart = 0;
    h.dragging = false;
    if (pendingPrompt_ == kPromptGuildHouse)
        return true;
    // Four conditions make a click: a press was recorded, it was this button, the button is still
    // enabled, and the mouse is still over it.
    const auto released = [&](std::size_t button)
    { return buttonPressed && pressed == button && houseButtonEnabled(button) && PointInGuildHouseButton(button, rx, ry); };
    for (std::size_t button = 0; button < 4; ++button)
    {
        if (!released(button))
            continue;
        host_.playUiSound(0);
        std::optional<std::int32_t> page;
        switch (button)
        {
        case 0:
            page = 3;
            break;
        case 1:
            page = 0;
            break;
        case 2:
            // purchaseMode decides what a later yes means in answerPrompt. Button 2 sets it and
            // opens page 4, where button 8 asks the question; button 3 clears it and asks straight
            // away without changing the page.
            h.purchaseMode = true;
            page = 4;
            break;
        default:
            h.purchaseMode = false;
            prompt(kPromptGuildHouse, 8033);
            break;
        }
        if (page)
        {
            h.page = *page;
            host_.playUiSound(0);
            // The ranking opens at the top each time, whatever position it was left at.
            if (h.page == 0)
                h.rankingScroll = 0;
        }
        return true;
    }
    if (h.page == 0)
    {
        const std::int32_t rows = static_cast<std::int32_t>(guildCount());
        // Arrows step one row on release, and the release must be on the same arrow as the press.
        // The thumb, part 3, needs nothing here because move has already scrolled the list.
        if ((scrollPart == 1 && HouseIn(rx, ry, 563, 86, 13, 19)) || (scrollPart == 2 && HouseIn(rx, ry, 563, 432, 13, 19)))
        {
            h.rankingScroll = ScrollOffsetClamp(kRankingGeometry, h.rankingScroll + (scrollPart == 1 ? -1.0f : 1.0f),
                                                rows);
            host_.playUiSound(0);
        }
        for (std::size_t button = 4; button < 8; ++button)
            if (released(button))
            {
                host_.playUiSound(0);
                // Buttons 4 to 7 map to sort keys 1 to 4, so button 5 sorts by key 2. The model's
                // own list is reordered, and the view shows it in that order on its next build.
                if (GuildModel* model = host_.guildModel())
                    model->sortProfiles(static_cast<std::uint32_t>(button - 3));
                return true;
            }
    }
    else if (h.page == 4 && released(8))
    {
        host_.playUiSound(0);
        prompt(kPromptGuildHouse, 8032);
        return true;
    }
    if (released(9))
    {
        host_.playUiSound(0);
        h.lines.clear();
        h.open = false;
        close = true;
        return true;
    }
    return buttonPressed || scrollPart != 0 || PointInServiceWindow(rx, ry);
}

// Returns true when a drag used the movement. The manager window is tested first, then the ranking
// thumb, and last the drag of the house window.
bool GuildHouseWindows::move(std::int32_t kind, std::int32_t x, std::int32_t y)
{
    const auto [width, height] = host_.viewportSize();
    if (kind == kNpcWindowServiceManager && manager_.open && manager_.dragging)
    {
        const auto origin = ClampServiceWindowOrigin(x - manager_.grabX, y - manager_.grabY, width, height);
        manager_.x = origin[0];
        manager_.y = origin[1];
        return true;
    }
    if (kind != kNpcWindowGuildHouse || !house_.open)
        return false;
    if (house_.scrollPart == 3 && house_.page == 0)
    {
        // Turns the mouse into the thumb's distance from the top of the bar. With the window at 50
        // the bar starts at 136; a thumb at 200 grabbed at 210 gives a thumbGrab of 10, and a
        // mouse at 230 yields 230 - 50 - 10 - 86 = 84, 20 more than the 64 it began with.
        house_.rankingScroll = ScrollPositionFromThumb(kRankingGeometry, y - house_.y - house_.thumbGrab - 86,
                                                       static_cast<std::int32_t>(guildCount()));
        return true;
    }
    if (house_.dragging)
    {
        const auto origin = ClampServiceWindowOrigin(x - house_.grabX, y - house_.grabY, width, height);
        house_.x = origin[0];
        house_.y = origin[1];
        return true;
    }
    return false;
}

bool GuildHouseWindows::wheel(std::int32_t kind, std::int32_t x, std::int32_t y, std::int32_t delta)
{
    // The wheel works on the ranking page alone, with no house question pending and the mouse over
    // the list area, which spans 270 to 556 across and 94 to 627 down, relative to the window.
    // Otherwise false lets the caller use the wheel elsewhere.
    if (kind != kNpcWindowGuildHouse || !house_.open || pendingPrompt_ == kPromptGuildHouse || house_.page != 0 ||
        !HouseIn(x - house_.x, y - house_.y, 270, 94, 286, 533))
        return false;
    house_.rankingScroll = ScrollOffsetClamp(kRankingGeometry, house_.rankingScroll + WheelDeltaToRows(delta),
                                             static_cast<std::int32_t>(guildCount()));
    return true;
}

// Returns true for the two question codes owned here, even when the answer leads to nothing, and
// false for other codes so the caller can offer them elsewhere.
bool GuildHouseWindows::answerPrompt(std::int32_t code, bool yes)
{
    if (code == kPromptServicePurchase)
    {
        pendingPrompt_ = 0;
        // The window may have closed while the box was up, so a yes counts only if it is still
        // open, a service was chosen and a world exists to send to.
        if (yes && manager_.open && manager_.purchaseChosen && host_.world())
        {
            // Sends the key and level stored when the question was asked, so what is bought is
            // what the box priced.
            send(MakeServiceUpgradeRequest(manager_.chosenService.key, manager_.chosenService.level));
            ++counters_.upgradeRequests;
            SessionLogPrintf("guild: service %u level %u bought", static_cast<unsigned>(manager_.chosenService.key),
                             static_cast<unsigned>(manager_.chosenService.level));
        }
        return true;
    }
    if (code != kPromptGuildHouse)
        return false;
    pendingPrompt_ = 0;
    WorldState* world = host_.world();
    if (!house_.open || !world)
        return true;
    bool hasItem = false;
    // The payment item matters for a yes outside purchase mode, so the inventory is copied in that
    // case alone.
    if (yes && !house_.purchaseMode)
    {
        AuthoritativeInventory copy;
        {
            // The lock covers just the copy; the search for the item then runs on the private copy
            // without holding up other users of the world.
            GuildLock lock(world->mutex);
            copy = world->inventory;
        }
        hasItem = HasHousePaymentItem(copy);
    }
    // The step weighs the answer, the mode, the item and whether the notice was already given. 1
    // sends the purchase request, 2 the merit request, 3 prints the refusal, and other values do
    // nothing.
    switch (GuildHousePurchaseStep(yes, house_.purchaseMode, hasItem, house_.noticeShown))
    {
    case 1:
        send(MakeHousePurchaseRequest(house_.npcId));
        ++counters_.houseRequests;
        break;
    case 2:
        send(MakeHouseMeritRequest(house_.npcId));
        ++counters_.houseRequests;
        break;
    case 3:
        // The missing payment item is said once in the chat until the window opens again.
        host_.chatLine(kRefusalChannel, host_.messageText(8051));
        house_.noticeShown = true;
        break;
    default:
        break;
    }
    return true;
}

// Called after a guild packet, it re-reads figures from the model for windows that are open.
// 0x0D37 refreshes the manager window's ranking, keeping the present one if the lookup fails, and
// 0x0D38 refreshes the service levels of both windows.
void GuildHouseWindows::guildReply(std::uint16_t opcode)
{
    if (manager_.open)
    {
        if (opcode == 0x0D37)
            manager_.status.guildRanking = ownGuildRanking(manager_.status.guildRanking);
        else if (opcode == 0x0D38)
            readLevels(manager_.status);
    }
    if (house_.open && opcode == 0x0D38)
        readLevels(house_.status);
}

void GuildHouseWindows::update(std::int32_t kind)
{
    if (manager_.open)
    {
        // Levels are not re-read while a purchase question is up, so the rows stay as they were
        // when the question was asked. The maintenance fee below is still recomputed.
        if (kind == kNpcWindowServiceManager && pendingPrompt_ != kPromptServicePurchase)
            readLevels(manager_.status);
        computeMaintenance(manager_.status);
    }
    if (house_.open)
    {
        if (kind == kNpcWindowGuildHouse && pendingPrompt_ != kPromptGuildHouse)
        {
            readLevels(house_.status);
            // The guild list can shrink between updates, so the scroll position is clamped again
            // to keep it within the present count.
            if (house_.page == 0)
                house_.rankingScroll = ScrollOffsetClamp(kRankingGeometry, house_.rankingScroll,
                                                         static_cast<std::int32_t>(guildCount()));
        }
        // The fee is needed on the service page, and guildHouseView shows nothing while the
        // manager window is open, so the work is skipped in the other cases.
        if (house_.page == 3 && !manager_.open)
            computeMaintenance(house_.status);
    }
    // A question closed some other way (the box went with the world) leaves nothing pending.
    if (pendingPrompt_ != 0 && !host_.messageBoxUp())
        pendingPrompt_ = 0;
}

// ---- Views ------------------------------------------------------------------------------------

void GuildHouseWindows::appendHeader(std::int32_t x, std::int32_t y, const NpcWindowFrame& frame, std::uint32_t title,
                                     std::vector<DialogTextItem>& texts, std::vector<DialogTextItem>& outlined) const
{
    // Subtracting half the text width centres the name on x + 140: a name 80 pixels wide starts at
    // x + 100. The title below is centred the same way on x + 134 and goes to the separate list of
    // outlined texts.
    if (!frame.npcName.empty())
        texts.push_back({frame.npcName, x + 140 - NpcTextWidth(frame.npcName) / 2, y + 60, kNameColour});
    const std::u16string text = host_.messageText(title);
    if (!text.empty())
        outlined.push_back({text, x + 134 - NpcTextWidth(text) / 2, y + 20, kWhite});
}

void GuildHouseWindows::appendMeritFigures(std::int32_t x, std::int32_t y, const GuildServiceStatus& status,
                                           std::vector<DialogTextItem>& out) const
{
    const GuildModel* model = guild();
    // Without a guild model the house figure reads as 0, the same value computeMaintenance uses.
    out.push_back({GroupedMerit(model ? model->houseFigure : 0), x + 348, y + 54, kWhite});
    out.push_back({GroupedMerit(status.availableMerit), x + 499, y + 54, kWhite});
    out.push_back({GroupedMerit(status.maintenanceFee), x + 512, y + 437, kWhite});
}

void GuildHouseWindows::appendLines(std::int32_t x, std::int32_t y, const std::vector<std::u16string>& lines,
                                    std::vector<DialogTextItem>& out)
{
    // At most ten lines fit, 18 pixels apart, from y + 102 to y + 264. Further lines are dropped,
    // as the footer has no scrolling.
    for (std::size_t n = 0; n < lines.size() && n < 10; ++n)
        out.push_back({lines[n], x + 26, y + 102 + 18 * static_cast<std::int32_t>(n), kWhite});
}

ServiceManagerView GuildHouseWindows::serviceManagerView(std::int32_t kind, const NpcWindowFrame& frame,
                                                         std::int32_t mouseX, std::int32_t mouseY) const
{
    ServiceManagerView v;
    // The thumb offsets are set before the early return so that even a closed view describes its
    // bars with the thumb under the up arrow.
    v.servicesScrollBar.thumbOffset = v.scrollBar.thumbOffset = kScrollArrowHeight;
    if (!manager_.open)
        return v;
    const ServiceManagerState& m = manager_;
    const std::int32_t x = m.x, y = m.y, rx = mouseX - x, ry = mouseY - y;
    v.open = true;
    v.x = x;
    v.y = y;
    // The view numbers its pages differently from status.mode: 0 is the manager page and 1 the
    // info page.
    v.page = m.status.mode != kManagerPage ? 1 : 0;
    v.titleSprite = m.sprite;
    v.servicesScrollBar = HouseFixedBar(x + 565, y + 71, 358, 320);
    v.scrollBar = HouseFixedBar(x + 229, y + 83, 167, 129);
    appendHeader(x, y, frame, 8009, v.texts, v.outlinedTexts);
    const auto text = [&](std::uint32_t number) { return host_.messageText(number); };
    const auto nameLevel = [&](std::uint16_t name, std::int32_t level)
    { return text(name) + u" " + text(5211) + HouseDecimal(level); };
    const auto ranking = [&](std::uint8_t required) { return text(8019) + u" " + HouseDecimal(required); };
    const auto merit = [&](std::uint32_t label, std::uint16_t amount)
    { return text(label) + u" " + HouseDecimal(amount) + u" " + text(8021); };
    const std::vector<std::size_t> shown = HouseShownIndices();
    for (std::size_t r = 0; r < shown.size(); ++r)
    {
        // Rows are 43 pixels apart, so row 2 gives t = y + 86 and its icon lands at y + 177. As t
        // comes from the row number, a row skipped below leaves a gap and the others keep their
        // place, matching the hit tests.
        const std::int32_t t = y + 43 * static_cast<std::int32_t>(r);
        ServiceSection section;
        if (v.page == 0)
        {
            const std::optional<OfferedServiceRow> row = MakeOfferedServiceRow(m.status, table_, shown[r]);
            if (!row)
                continue;
            // The button texture holds four states side by side, each a quarter wide: 0 normal,
            // 0.25 under the mouse, 0.5 held down and 0.75 disabled. The hover or held piece is
            // added after the normal one.
            const auto button = [&](float f)
            { section.pieces.push_back(HousePiece(0, x + 513, t + 86, 32, 32, f, f + 0.25f, 0, 1, kWhite)); };
            if (row->canRaise && row->affordable && row->ranked)
            {
                button(0);
                if (PointInServiceRowButton(r, rx, ry))
                    button(leftDown_ ? 0.5f : 0.25f);
            }
            else
                button(0.75f);
            // A service that cannot be raised further keeps a bright icon, since it has no unmet
            // condition to point out; dimming is for a next level whose price or ranking is out of
            // reach.
            section.pieces.push_back(HouseIconPiece(x + 279, t + 91, row->icon,
                                               (row->affordable && row->ranked) || !row->canRaise));
            section.texts.push_back({nameLevel(row->nameMessage, row->levelNumber), x + 321, t + 91, kWhite});
            // Requirements belong to a next level, so a row that cannot be raised shows its name
            // and level alone.
            if (row->canRaise)
            {
                section.texts.push_back({ranking(row->requiredRanking), x + 321, t + 110, ConditionColour(row->ranked)});
                section.texts.push_back({merit(8048, row->price), x + 406, t + 110, ConditionColour(row->affordable)});
            }
        }
        else
        {
            // The highlight is added before the icon so that it comes first in the section, and it
            // is present even when the row has no service data.
            if (m.status.selectedRow == r)
                section.pieces.push_back(
                    HousePiece(2, x + 270, y + 85 + 43 * static_cast<std::int32_t>(r), 295, 43, 0, 1, 0, 1, kServiceSelection));
            if (const std::optional<CurrentServiceRow> row = MakeCurrentServiceRow(m.status, table_, shown[r]))
            {
                section.pieces.push_back(HouseIconPiece(x + 279, t + 91, row->icon, row->feeOk && row->ranked));
                section.texts.push_back({nameLevel(row->nameMessage, row->levelNumber), x + 321, t + 91, kWhite});
                section.texts.push_back({ranking(row->requiredRanking), x + 321, t + 110, ConditionColour(row->ranked)});
                section.texts.push_back({merit(8020, row->fee), x + 406, t + 110, ConditionColour(row->feeOk)});
            }
        }
        if (!section.pieces.empty() || !section.texts.empty())
            v.serviceSections.push_back(std::move(section));
    }
    appendMeritFigures(x, y, m.status, v.serviceTexts);
    appendLines(x, y, m.lines, v.footerTexts);
    // The results are 3 disabled, 0 idle, 1 under the mouse and 2 held. Held also requires that
    // the frame belongs to this window, because pressedPart is shared and could otherwise light a
    // button here for another window's press.
    const auto state = [&](bool enabled, bool over, std::int32_t part)
    {
        if (!enabled)
            return 3;
        if (!over)
            return 0;
        return kind == kNpcWindowServiceManager && frame.pressedPart == part ? 2 : 1;
    };
    v.managerState = state(m.canManage, HouseOnManagerButton(rx, ry), 2);
    v.serviceInfoState = state(m.isGuildMember, HouseOnInfoButton(rx, ry), 3);
    v.closeState = state(true, HouseOnClose(rx, ry), 1);
    v.mouseX = mouseX;
    v.mouseY = mouseY;
    return v;
}

GuildHouseView GuildHouseWindows::guildHouseView(std::int32_t kind, const NpcWindowFrame& frame, std::int32_t mouseX,
                                                 std::int32_t mouseY) const
{
    GuildHouseView v;
    v.scrollBar.thumbOffset = v.rankingScrollBar.thumbOffset = v.servicesScrollBar.thumbOffset = kScrollArrowHeight;
    // The manager window takes precedence: while it is open the house view reports itself closed,
    // though the house keeps its state.
    if (!house_.open || manager_.open)
        return v;
    const GuildHouseState& h = house_;
    const std::int32_t x = h.x, y = h.y, rx = mouseX - x, ry = mouseY - y;
    v.open = true;
    v.x = x;
    v.y = y;
    // House pages 0, 3 and 4 become view pages 0, 1 and 2.
    v.page = h.page == 0 ? 0 : h.page == 3 ? 1 : 2;
    v.titleSprite = h.sprite;
    for (std::size_t i = 0; i < v.buttonStates.size(); ++i)
    {
        // Just the three permission buttons can show as disabled. Buttons tied to a page are
        // refused by houseButtonEnabled when pressed, not marked here.
        const bool disabled = (i == 0 && !h.infoAllowed) || (i == 2 && !h.purchaseAllowed) || (i == 3 && !h.meritAllowed);
        v.buttonStates[i] = disabled                                  ? 3
                            : !PointInGuildHouseButton(i, rx, ry)     ? 0
                            : kind == kNpcWindowGuildHouse && h.buttonPressed &&
                                      h.pressedButton == static_cast<std::int32_t>(i)
                                ? 2
                                : 1;
    }
    const auto bar = [&](std::int32_t bx, std::int32_t by, std::int32_t height, const ScrollGeometry& geometry,
                         float position, std::int32_t content)
    {
        NpcScrollBarView b;
        b.x = x + bx;
        b.y = y + by;
        b.height = height;
        // The arrows light up under the mouse only when there is more content than visible rows,
        // so a bar with nothing to scroll looks inactive.
        const bool scrolls = content > geometry.visibleRows;
        b.upState = scrolls && HouseIn(rx, ry, bx, by, 13, kScrollArrowHeight) ? 1 : 0;
        b.downState = scrolls && HouseIn(rx, ry, bx, by + height - kScrollArrowHeight, 13, kScrollArrowHeight) ? 1 : 0;
        b.thumbOffset = ScrollThumbOffset(geometry, position, content);
        b.thumbLength = ScrollThumbLength(geometry, content);
        return b;
    };
    v.scrollBar = bar(229, 83, 167, kHouseDescriptionGeometry, 0, static_cast<std::int32_t>(h.lines.size()));
    appendHeader(x, y, frame, 8010, v.texts, v.outlinedTexts);
    const GuildModel* model = guild();
    if (h.page == 0)
    {
        const std::int32_t count = static_cast<std::int32_t>(guildCount());
        if (model)
        {
            std::size_t first = 0;
            // Finds the largest whole number below the scroll position, or 0 at the top: 2.5 gives
            // 2, and 3.0 also gives 2. Up to 13 rows are drawn from there, so with 13 guilds a
            // position of 1.0 still starts at row 0 and shows them all.
            while (static_cast<float>(first + 1) < h.rankingScroll)
                ++first;
            for (std::size_t k = 0; k < 13 && first + k < model->profileList.size(); ++k)
            {
                const GuildProfile& row = model->profileList[first + k];
                const std::int32_t ty = y + 95 + 27 * static_cast<std::int32_t>(k);
                // Guilds outside the ranked count show dashes for rank and points, but their guild
                // and master names are listed all the same.
                if (IsGuildRanked(row.ranking, model->rankedGuildCount))
                {
                    char rank[8];
                    // Padding to three characters lines up the digits, so rank 7 becomes two
                    // spaces and a 7. snprintf is bounded by the buffer, and the text is then
                    // widened char by char.
                    std::snprintf(rank, sizeof rank, "%3d", static_cast<int>(row.ranking));
                    v.rankingTexts.push_back({std::u16string(rank, rank + std::char_traits<char>::length(rank)),
                                              x + 274, ty, kWhite});
                    v.rankingTexts.push_back({HouseDecimal(row.points), x + 415, ty, kWhite});
                }
                else
                {
                    v.rankingTexts.push_back({u" - ", x + 274, ty, kWhite});
                    v.rankingTexts.push_back({u" - ", x + 415, ty, kWhite});
                }
                v.rankingTexts.push_back({GameTextToWide(row.guildName), x + 305, ty, kWhite});
                v.rankingTexts.push_back({GameTextToWide(row.masterName), x + 480, ty, kWhite});
            }
        }
        NpcScrollBarView ranking = bar(563, 86, 365, kRankingGeometry, h.rankingScroll, count);
        v.rankingScrollBar = ranking;
    }
    else if (h.page == 3)
    {
        const auto text = [&](std::uint32_t number) { return host_.messageText(number); };
        const std::vector<std::size_t> shown = HouseShownIndices();
        for (std::size_t r = 0; r < shown.size(); ++r)
        {
            const std::int32_t t = y + 80 + 43 * static_cast<std::int32_t>(r);
            if (const std::optional<CurrentServiceRow> row = MakeCurrentServiceRow(h.status, table_, shown[r]))
            {
                ServiceSection section;
                section.pieces.push_back(HouseIconPiece(x + 279, t, row->icon, row->feeOk && row->ranked));
                section.texts.push_back(
                    {text(row->nameMessage) + u" " + text(5211) + HouseDecimal(row->levelNumber), x + 321, t, kWhite});
                section.texts.push_back(
                    {text(8019) + u" " + HouseDecimal(row->requiredRanking), x + 321, t + 19, ConditionColour(row->ranked)});
                section.texts.push_back({text(8020) + u" " + HouseDecimal(row->fee) + u" " + text(8021), x + 406, t + 19,
                                         ConditionColour(row->feeOk)});
                v.serviceSections.push_back(std::move(section));
            }
            // The highlight is a section of its own, added after the row's section and also when
            // the row has no data. GuildHouseRowRect is relative to the window, hence the added x
            // and y.
            if (h.status.selectedRow == r)
            {
                const auto rect = GuildHouseRowRect(r);
                ServiceSection selection;
                selection.pieces.push_back(
                    HousePiece(2, x + rect[0], y + rect[1], rect[2], rect[3], 0, 1, 0, 1, kServiceSelection));
                v.serviceSections.push_back(std::move(selection));
            }
        }
        // The position and content are fixed at 0 and 8 rows, fewer than the 9 in the geometry, so
        // this bar does not scroll and its arrows do not light.
        v.servicesScrollBar = bar(565, 71, 358, kHouseServicesGeometry, 0, 8);
        appendMeritFigures(x, y, h.status, v.serviceTexts);
    }
    // The footer lines appear on each page, so the text set at opening or by the last selected
    // service stays visible when the page changes.
    appendLines(x, y, h.lines, v.footerTexts);
    v.mouseX = mouseX;
    v.mouseY = mouseY;
    return v;
}

} // namespace native
