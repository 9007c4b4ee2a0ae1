/*
 * Runs the window in which a cape gets three pattern layers with a colour each, from dropping the
 * bag item to applying the server's answer. Mouse input edits a CapeDesign, and two of the buttons
 * queue a request in the world's outgoing packets. handleReply only notes an answer; update
 * applies it to the inventory under the world mutex, then closes the window and the dialog. The
 * placed cape stays in its bag and is known by group and slot, so it is checked against that cell
 * again before input is acted on. A notice, while shown, takes the mouse before the rest.
 */
#include "client/features/trade/cape_window.h"

#include "client/data/tables/emblem_artwork.h"
#include "client/features/items/item_kinds.h"
#include "client/features/items/item_tooltip.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/ui/window_layout_tables.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <mutex>

namespace native
{
namespace
{

// The index is the button number used throughout: 0 sends the design, 1 removes it, and 2 to 7 are
// the back and forward arrows of the three parts in turn. Areas are relative to the window's
// corner.
constexpr std::array<CapeRect, 8> kCapeButtonAreas{{
    {26, 455, 84, 27},
    {148, 455, 73, 27},
    {291, 155, 23, 24},
    {330, 155, 23, 24},
    {291, 296, 23, 24},
    {330, 296, 23, 24},
    {291, 437, 23, 24},
    {330, 437, 23, 24},
}};
constexpr std::array<std::int32_t, 3> kCapePartTops{76, 217, 357};
constexpr std::array<std::int32_t, 3> kCapePartHeights{102, 102, 103};
constexpr std::array<std::int32_t, 3> kCapeMarkerTops{82, 223, 364};
constexpr std::int32_t kCapeNoticeWidth = 253;
constexpr std::int32_t kCapeNoticeHeight = 215;
constexpr std::int32_t kCapeNoticeWrap = 204;
constexpr std::uint16_t kCapeMessageLevel = 5358;
constexpr std::uint16_t kCapeMessageNoCape = 5359;
constexpr std::uint16_t kCapeMessageMoney = 5361;
constexpr std::uint16_t kCapeMessageFee = 5226;
constexpr std::uint16_t kCapeMessageRefused = 303;

bool IsCapeItemKind(std::uint8_t type)
{
    // The kind is looked up from the type; 24 and 39 are kinds, not item types.
    const std::uint8_t kind = ItemKindOfType(type);
    return kind == 24 || kind == 39;
}

// Disabled wins over everything. A pressed button whose pointer has slid off shows 0, matching
// mouseUp, which ignores a release elsewhere.
std::int32_t CapeButtonState(bool enabled, bool pressed, bool under)
{
    if (!enabled)
        return 3;
    if (pressed && under)
        return 2;
    return under ? 1 : 0;
}

} // namespace

// Loads the design stored in the item's gems: three pattern bytes, then three colour bytes. A
// pattern byte is one higher than the pattern's index, with 0 for none, so byte 5 means pattern 4
// and byte 0 gives -1.
void CapeDesign::placeItem(std::uint8_t bag, std::uint8_t cell, const InventoryItem& item,
                           const CapePatternCounts& counts)
{
    itemPlaced = true;
    // Starts at 1 because button 0 keeps its flag; update turns it on again once an answer has
    // been applied.
    for (std::size_t b = 1; b < buttonEnabled.size(); ++b)
        buttonEnabled[b] = true;
    group = bag;
    slot = cell;
    itemType = item.type;
    itemId = item.typeId;
    std::copy(item.gems.begin(), item.gems.end(), designBytes.begin());
    for (std::int32_t p = 0; p < 3; ++p)
    {
        const std::size_t i = static_cast<std::size_t>(p);
        // Without a pattern the stored colour byte has no meaning, so it is replaced before colour
        // is read from it.
        if (designBytes[i] == 0)
            designBytes[i + 3] = kCapeNoColour;
        pattern[i] = static_cast<std::int32_t>(designBytes[i]) - 1;
        colour[i] = designBytes[i + 3];
        // A stored pattern beyond the known artwork is kept in pattern but not shown: with 3
        // patterns, index 4 stays 4 and draws nothing.
        if (pattern[i] >= 0 && pattern[i] < counts.of(p))
            shownPattern[i] = pattern[i];
        else
            shownPattern[i].reset();
    }
    hasDesign = designBytes[0] != 0 || designBytes[1] != 0 || designBytes[2] != 0;
}

// Moves one part's pattern by one within -1 (none) to count - 1, stopping at the ends without
// wrapping.
void CapeDesign::stepPattern(std::int32_t partIndex, bool forward, const CapePatternCounts& counts)
{
    if (partIndex < 0 || partIndex > 2)
        return;
    const std::size_t i = static_cast<std::size_t>(partIndex);
    const std::int32_t count = counts.of(partIndex);
    // An index beyond the artwork can come from the item: with 3 patterns, 4 goes forward to 2,
    // but back to 3, which is still not shown.
    std::int32_t next = forward ? std::min(pattern[i] + 1, count - 1) : std::max(pattern[i] - 1, -1);
    next = std::max(next, -1);
    pattern[i] = next;
    // At -1 shownPattern keeps its last value; view tests pattern for -1 first, so the layer
    // disappears all the same.
    if (next >= 0)
    {
        if (next < count)
            shownPattern[i] = next;
        else
            shownPattern[i].reset();
    }
    designBytes[i] = static_cast<std::uint8_t>(next + 1);
    if (!hasDesign)
    {
        designBytes[3] = designBytes[4] = designBytes[5] = kCapeNoColour;
        hasDesign = true;
    }
}

void CapeDesign::setSelectedColour(std::int32_t index)
{
    // The selected part counts from 1 and the arrays from 0; the 36 colours match the palette's
    // cells. Anything outside leaves the design unchanged.
    if (selectedPart < 1 || selectedPart > 3 || index < 0 || index > 35)
        return;
    const std::size_t i = static_cast<std::size_t>(selectedPart - 1);
    colour[i] = index;
    designBytes[i + 3] = static_cast<std::uint8_t>(index);
}

// The reverse of placeItem, built from pattern and colour: patterns 0, -1 and 4 become bytes 1, 0
// and 5, followed by the colours.
std::array<std::uint8_t, 6> CapeDesign::stateBytes() const
{
    std::array<std::uint8_t, 6> out{};
    for (std::size_t i = 0; i < 3; ++i)
    {
        out[i] = static_cast<std::uint8_t>(pattern[i] + 1);
        out[i + 3] = static_cast<std::uint8_t>(colour[i]);
    }
    return out;
}

// Takes over only the worn bytes and whether they hold a pattern. The other fields keep their
// defaults until placeItem fills them from a bag item.
CapeDesign MakeCapeDesign(const std::array<std::uint8_t, 6>& wornDesign)
{
    CapeDesign design;
    design.designBytes = wornDesign;
    design.hasDesign = wornDesign[0] != 0 || wornDesign[1] != 0 || wornDesign[2] != 0;
    return design;
}

// Puts the window flush against the sheet's left side when it fits there. Otherwise both are
// centred as a pair, and placement.sheet is set to tell the caller to move the sheet too.
CapePlacement CapeWindowPlacement(std::int32_t sheetX, std::int32_t sheetY, std::int32_t viewportWidth)
{
    constexpr std::int32_t kSheetWidth = 452;
    CapePlacement placement;
    if (sheetX >= kCapeWindowWidth)
    {
        placement.window = {sheetX - kCapeWindowWidth, sheetY};
        return placement;
    }
    // In a viewport narrower than the pair the half difference is negative, so the window starts
    // at 0 and the sheet runs over the right edge.
    const std::int32_t x = std::max(0, (viewportWidth - kSheetWidth - kCapeWindowWidth) / 2);
    placement.window = {x, sheetY};
    placement.sheet = std::array<std::int32_t, 2>{x + kCapeWindowWidth, sheetY};
    return placement;
}

std::array<std::int32_t, 2> ClampCapeWindowOrigin(std::int32_t x, std::int32_t y, std::int32_t viewportWidth,
                                                  std::int32_t viewportHeight)
{
    const auto clamp = [](std::int32_t v, std::int32_t size, std::int32_t extent)
    { return static_cast<std::int64_t>(v) + size > extent ? extent - size : std::max(0, v); };
    return {clamp(x, kCapeWindowWidth, viewportWidth), clamp(y, kCapeWindowHeight, viewportHeight)};
}

std::array<std::int32_t, 2> CapePartMarker(std::int32_t part)
{
    // Parts count from 1; a value outside 1 to 3 takes the nearest marker.
    const std::int32_t i = std::clamp(part, 1, 3) - 1;
    return {286, kCapeMarkerTops[static_cast<std::size_t>(i)]};
}

// at() throws for a number outside 0 to 7, and a negative one becomes a huge index and throws as
// well, so check for -1 before calling.
CapeRect CapeButtonArea(std::int32_t button) { return kCapeButtonAreas.at(static_cast<std::size_t>(button)); }

CapeRect CapePartArea(std::int32_t partIndex)
{
    const std::size_t i = static_cast<std::size_t>(partIndex);
    return {280, kCapePartTops.at(i), 87, kCapePartHeights.at(i)};
}

// Six columns, 34 apart with cells of 30, so a press in the gap of 4 picks no colour. Index 8 is
// column 2 of row 1, at 477,255.
CapeRect CapePaletteCell(std::int32_t index) { return {409 + (index % 6) * 34, 221 + (index / 6) * 34, 30, 30}; }

WorldPacket BuildCapeDesignRequest(std::uint8_t group, std::uint8_t slot, const std::array<std::uint8_t, 6>& design)
{
    WorldPacket packet;
    packet.opcode = kOpcodeCapeDesign;
    packet.payload = {group, slot};
    packet.payload.insert(packet.payload.end(), design.begin(), design.end());
    return packet;
}

WorldPacket BuildCapeClearRequest(std::uint8_t group, std::uint8_t slot)
{
    WorldPacket packet;
    packet.opcode = kOpcodeCapeClear;
    packet.payload = {group, slot};
    return packet;
}

std::optional<CapeDesignReply> ReadCapeDesignReply(std::span<const std::uint8_t> payload)
{
    // The money ends at byte 12, so 13 bytes are the least that can be read; longer payloads are
    // accepted and bytes 1 to 8 are ignored.
    if (payload.size() < 13)
        return std::nullopt;
    CapeDesignReply reply;
    reply.result = payload[0];
    // Low byte first: 40 42 0F 00 in hex gives 1000000. The casts come before the shifts because a
    // byte would otherwise be shifted as a signed int.
    reply.money = static_cast<std::uint32_t>(payload[9]) | static_cast<std::uint32_t>(payload[10]) << 8 |
                  static_cast<std::uint32_t>(payload[11]) << 16 | static_cast<std::uint32_t>(payload[12]) << 24;
    return reply;
}

// Takes the world mutex itself, and std::mutex can't be locked twice by one thread, so callers
// must have released it. Without a world the packet is dropped.
void CapeWindow::queue(const WorldPacket& packet)
{
    WorldState* world = host_.world();
    if (world == nullptr)
        return;
    std::lock_guard<std::mutex> lock(world->mutex);
    world->outgoingPackets.push_back(packet);
}

std::array<std::int32_t, 2> CapeWindow::noticeOrigin() const
{
    const auto [w, h] = host_.viewportSize();
    const UiPoint at = CenteredWindowOrigin253(w, h);
    return {at.x, at.y};
}

void CapeWindow::openWindow()
{
    trade_.setServiceKind(kServiceCape);
    // Asked to open while already open, the window keeps its place and the design in progress;
    // only a drag is ended.
    if (open_)
    {
        dragging_ = false;
        return;
    }
    host_.openSheet();
    const auto [sheetX, sheetY] = host_.sheetOrigin();
    const CapePlacement placement = CapeWindowPlacement(sheetX, sheetY, host_.viewportSize()[0]);
    origin_ = placement.window;
    if (placement.sheet)
        host_.moveSheet((*placement.sheet)[0], (*placement.sheet)[1]);
    std::array<std::uint8_t, 6> worn{};
    if (WorldState* world = host_.world())
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        // The first preview shows the worn cape's design, read from group 0, slot 7. With no cape
        // there, the bytes stay zero and the design counts as empty.
        const InventoryItem& cape = world->inventory.groups[0][7];
        if (cape.occupied && IsCapeItemKind(cape.type))
            std::copy(cape.gems.begin(), cape.gems.end(), worn.begin());
    }
    design_ = MakeCapeDesign(worn);
    ++previewRequests_;
    pressedButton_ = -1;
    closePressed_ = false;
    dragging_ = false;
    grab_ = {};
    noticeShown_ = false;
    noticeLines_.clear();
    // An answer noted for an earlier opening must not be applied to the new design.
    designReplyPending_ = clearReplyPending_ = false;
    open_ = true;
    SessionLogPrintf("npc: cape window opened at %d,%d", origin_[0], origin_[1]);
}

// Resets the window only. The NPC dialog is left alone, so callers that end the whole interaction
// also call closeNpcDialog.
void CapeWindow::closeWindow()
{
    open_ = false;
    dragging_ = false;
    noticeShown_ = false;
    noticeLines_.clear();
    designReplyPending_ = clearReplyPending_ = false;
}

void CapeWindow::showNotice(std::uint16_t message)
{
    noticeLines_ = host_.wrapText(host_.messageText(message), kCapeNoticeWrap);
    noticeShown_ = true;
    // The OK button needs a fresh press of its own; the release of an earlier press can't dismiss
    // the notice.
    noticeOkPressed_ = false;
    SessionLogPrintf("npc: cape notice %u", static_cast<unsigned>(message));
}

// Lets the placed cape go when its bag cell no longer holds an item of the same type and id, or
// when there is no world. Otherwise a request could name a cell that now holds something else.
void CapeWindow::refreshPlacedCape()
{
    if (!design_.itemPlaced)
        return;
    WorldState* world = host_.world();
    bool same = false;
    if (world != nullptr && design_.group < 6 && design_.slot < 24)
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        const InventoryItem& item = world->inventory.at(design_.group, design_.slot);
        same = item.occupied && item.type == design_.itemType && item.typeId == design_.itemId;
    }
    if (!same)
        design_.itemPlaced = false;
}

bool CapeWindow::covers(std::int32_t x, std::int32_t y) const
{
    if (!open())
        return false;
    const std::int32_t rx = x - origin_[0], ry = y - origin_[1];
    if (rx >= 0 && ry >= 0 && rx < kCapeWindowWidth && ry < kCapeWindowHeight)
        return true;
    if (!noticeShown_)
        return false;
    // The notice is centred in the viewport, not in the window, so it can stick out after the
    // window was dragged away.
    const auto [nx, ny] = noticeOrigin();
    return x >= nx && y >= ny && x < nx + kCapeNoticeWidth && y < ny + kCapeNoticeHeight;
}

bool CapeWindow::mouseDown(std::int32_t x, std::int32_t y)
{
    if (!open())
        return false;
    const std::int32_t rx = x - origin_[0], ry = y - origin_[1];
    const bool inWindow = rx >= 0 && ry >= 0 && rx < kCapeWindowWidth && ry < kCapeWindowHeight;
    // With a notice up only its OK button reacts. Presses on the window behind it are consumed
    // without effect.
    if (noticeShown_)
    {
        const auto [nx, ny] = noticeOrigin();
        noticeOkPressed_ = kCapeNoticeOk.holds(x - nx, y - ny);
        const bool inNotice = x >= nx && y >= ny && x < nx + kCapeNoticeWidth && y < ny + kCapeNoticeHeight;
        return inNotice || inWindow;
    }
    refreshPlacedCape();
    pressedButton_ = -1;
    // Arms the button; runButton waits for a release on the same one. This comes before the part
    // areas because those return early.
    for (std::int32_t b = 0; b < 8; ++b)
        if (design_.buttonEnabled[static_cast<std::size_t>(b)] && CapeButtonArea(b).holds(rx, ry))
        {
            pressedButton_ = b;
            break;
        }
    if (design_.itemPlaced)
    {
        // The arrows lie within their part's area: the first at 291,155 is inside the one from
        // 280,76 sized 87 by 102. One press thus arms the arrow and selects its part.
        for (std::int32_t p = 0; p < 3; ++p)
            if (CapePartArea(p).holds(rx, ry))
            {
                design_.selectedPart = p + 1;
                return true;
            }
        for (std::int32_t i = 0; i < 36; ++i)
            if (CapePaletteCell(i).holds(rx, ry))
            {
                design_.setSelectedColour(i);
                return true;
            }
    }
    closePressed_ = kCapeCloseArea.holds(rx, ry);
    bool onControl = closePressed_ || kCapePaletteArea.holds(rx, ry) || kCapeDropArea.holds(rx, ry);
    // Checked again without the enabled flag, so a press on a disabled button is consumed and
    // doesn't start dragging the window.
    for (std::int32_t b = 0; b < 8 && !onControl; ++b)
        onControl = CapeButtonArea(b).holds(rx, ry);
    if (onControl)
        return true;
    if (!inWindow)
        return false;
    dragging_ = true;
    // The grab point is relative to the window; mouseMove subtracts it from the pointer to get the
    // new corner.
    grab_ = {rx, ry};
    return true;
}

void CapeWindow::placeBagItem(InventoryAddress address)
{
    const std::uint8_t bag = InventoryAddressGroup(address), cell = InventoryAddressSlot(address);
    WorldState* world = host_.world();
    if (world == nullptr || bag >= 6 || cell >= 24)
        return;
    InventoryItem item;
    std::uint16_t level = 0;
    {
        // Item and level are copied under the lock, so the checks and the notice below run without
        // it.
        std::lock_guard<std::mutex> lock(world->mutex);
        item = world->inventory.at(bag, cell);
        level = world->ownStatus.level;
    }
    if (!item.occupied || !IsCapeItemKind(item.type))
        return;
    // Comes after the kind check, so an item that is no cape is ignored silently and only a cape
    // brings up the level notice.
    if (level < kCapeMinimumLevel)
    {
        showNotice(kCapeMessageLevel);
        return;
    }
    design_.placeItem(bag, cell, item, counts_);
    SessionLogPrintf("npc: cape placed from bag %u cell %u", static_cast<unsigned>(bag), static_cast<unsigned>(cell));
}

bool CapeWindow::mouseUp(std::int32_t x, std::int32_t y)
{
    if (!open())
        return false;
    // Remembered before the flag is cleared, so the release that ends a drag is consumed even
    // outside the window.
    const bool wasDragging = dragging_;
    dragging_ = false;
    const std::int32_t rx = x - origin_[0], ry = y - origin_[1];
    const bool inWindow = rx >= 0 && ry >= 0 && rx < kCapeWindowWidth && ry < kCapeWindowHeight;
    if (noticeShown_)
    {
        const auto [nx, ny] = noticeOrigin();
        if (noticeOkPressed_ && kCapeNoticeOk.holds(x - nx, y - ny))
        {
            host_.playUiSound(0);
            noticeShown_ = false;
            noticeLines_.clear();
        }
        noticeOkPressed_ = false;
        const bool inNotice = x >= nx && y >= ny && x < nx + kCapeNoticeWidth && y < ny + kCapeNoticeHeight;
        return inNotice || inWindow || wasDragging;
    }
    if (const std::optional<InventoryAddress> carried = host_.sheetCarriedItem(); carried && inWindow)
    {
        // A carried bag item released over the window: it goes back to its cell, and into the
        // cape slot when released there.
        host_.endSheetCarry();
        if (kCapeDropArea.holds(rx, ry))
            placeBagItem(*carried);
        return true;
    }
    refreshPlacedCape();
    // The armed press is taken and cleared before anything runs, so one press acts at most once.
    const std::int32_t pressed = pressedButton_;
    const bool close = closePressed_;
    pressedButton_ = -1;
    closePressed_ = false;
    if (pressed >= 0 && design_.buttonEnabled[static_cast<std::size_t>(pressed)] &&
        CapeButtonArea(pressed).holds(rx, ry))
    {
        host_.playUiSound(0);
        runButton(pressed);
    }
    else if (close && kCapeCloseArea.holds(rx, ry))
    {
        host_.playUiSound(0);
        closeWindow();
        trade_.closeNpcDialog();
        return true;
    }
    return inWindow || wasDragging;
}

void CapeWindow::runButton(std::int32_t button)
{
    if (button == 0)
    {
        if (!design_.itemPlaced)
        {
            showNotice(kCapeMessageNoCape);
            return;
        }
        // Read in its own block so the mutex is free again before queue locks it.
        std::uint32_t money = 0;
        if (WorldState* world = host_.world())
        {
            std::lock_guard<std::mutex> lock(world->mutex);
            money = world->ownStatus.money;
        }
        if (money < kCapeFee)
        {
            showNotice(kCapeMessageMoney);
            return;
        }
        // Stays off until update has applied the answer, which keeps a second click from sending
        // the design twice.
        design_.buttonEnabled[0] = false;
        if (sendingAllowed())
        {
            queue(BuildCapeDesignRequest(design_.group, design_.slot, design_.stateBytes()));
            SessionLogPrintf("npc: cape design sent for bag %u cell %u", static_cast<unsigned>(design_.group),
                             static_cast<unsigned>(design_.slot));
        }
        return;
    }
    if (button == 1)
    {
        design_.buttonEnabled[1] = false;
        if (sendingAllowed())
        {
            queue(BuildCapeClearRequest(design_.group, design_.slot));
            SessionLogPrintf("npc: cape design removal sent");
        }
        return;
    }
    // Button 5 gives (5 - 2) / 2 = 1, the middle part, and being odd it steps forward.
    design_.stepPattern((button - 2) / 2, (button % 2) == 1, counts_);
}

// Only notes the answer; update applies it later. True means the opcode belongs here, even when
// the payload was too short or the window closed.
bool CapeWindow::handleReply(const WorldPacket& packet)
{
    if (packet.opcode == kOpcodeCapeDesign)
    {
        // Answers that arrive while the window is closed belong to no cape of a later opening.
        if (const std::optional<CapeDesignReply> reply = ReadCapeDesignReply(packet.payload); reply && open())
        {
            storedReply_ = *reply;
            designReplyPending_ = true;
        }
        return true;
    }
    if (packet.opcode == kOpcodeCapeClear)
    {
        if (packet.payload.size() >= 2 && open())
            clearReplyPending_ = true;
        return true;
    }
    return false;
}

bool CapeWindow::mouseMove(std::int32_t x, std::int32_t y)
{
    if (!open() || !dragging_)
        return false;
    const auto [w, h] = host_.viewportSize();
    // Clamped on each move, so the window can't be dragged out of the viewport.
    origin_ = ClampCapeWindowOrigin(x - grab_[0], y - grab_[1], w, h);
    return true;
}

void CapeWindow::update()
{
    // open() also turns false when the trade service moves to another kind while open_ is still
    // set. Only the window's own state is then reset, since the dialog now serves something else.
    if (!open())
    {
        if (open_ && trade_.serviceKind() != kServiceCape)
            closeWindow(); // another window or the end of the interaction took its place
        return;
    }
    if (designReplyPending_ || clearReplyPending_)
    {
        // One answer is handled per call, the design first. The closeWindow below drops both
        // flags, so a removal answer waiting beside it is not applied.
        const bool design = designReplyPending_;
        bool refused = false;
        if (WorldState* world = host_.world())
        {
            std::lock_guard<std::mutex> lock(world->mutex);
            // The cell is checked here because the group and slot index the arrays directly; a
            // null item leaves the bags unchanged.
            InventoryItem* item = design_.group < 6 && design_.slot < 24
                                      ? &world->inventory.groups[design_.group][design_.slot]
                                      : nullptr;
            if (design)
            {
                // Result 0 is a refusal: neither the character's status nor the cape's gems
                // change.
                refused = storedReply_.result == 0;
                if (!refused)
                {
                    StampRevision(world->ownStatus, storedReply_.money);
                    if (item != nullptr && item->occupied)
                    {
                        const std::array<std::uint8_t, 6> bytes = design_.stateBytes();
                        std::copy(bytes.begin(), bytes.end(), item->gems.begin());
                    }
                }
            }
            else if (item != nullptr && item->occupied)
                item->gems.fill(0);
            design_.buttonEnabled[0] = design_.buttonEnabled[1] = true;
            ++world->inventory.revision;
        }
        if (design)
            designReplyPending_ = false;
        else
            clearReplyPending_ = false;
        // The outcome is carried out of the locked block, so the host is called without holding
        // the world mutex.
        if (refused)
        {
            ++refusals_;
            host_.chatLine(kRefusalChannel, host_.messageText(kCapeMessageRefused));
        }
        SessionLogPrintf("npc: cape %s answer applied%s", design ? "design" : "removal", refused ? " (refused)" : "");
        closeWindow();
        trade_.closeNpcDialog();
        return;
    }
    // A cape that leaves its cell between clicks is let go here; while a notice is up the check
    // waits.
    if (!noticeShown_)
        refreshPlacedCape();
}

CapeCustomizationView CapeWindow::view(std::int32_t mouseX, std::int32_t mouseY) const
{
    CapeCustomizationView v;
    if (!open())
        return v;
    v.open = true;
    v.x = origin_[0];
    v.y = origin_[1];
    // The preview's camera turns and scales by the wearer's race and sex.
    v.race = host_.playerFamily();
    v.sex = host_.playerSex();
    const std::int32_t rx = mouseX - origin_[0], ry = mouseY - origin_[1];
    // Under a notice the window's buttons show no hover or pressed look, in line with the mouse
    // handlers.
    const bool cursor = !noticeShown_;
    const auto state = [&](std::int32_t b)
    {
        return CapeButtonState(design_.buttonEnabled[static_cast<std::size_t>(b)], pressedButton_ == b,
                           cursor && CapeButtonArea(b).holds(rx, ry));
    };
    v.combineState = state(0);
    v.deleteState = state(1);
    for (std::int32_t b = 0; b < 6; ++b)
        v.arrowStates[static_cast<std::size_t>(b)] = state(b + 2);
    const bool onClose = cursor && kCapeCloseArea.holds(rx, ry);
    v.closeState = closePressed_ && onClose ? 2 : onClose ? 1 : 0;
    const std::string fee = GroupedDecimal(kCapeFee) + " ";
    const std::u16string feeLine = std::u16string(fee.begin(), fee.end()) + host_.messageText(kCapeMessageFee);
    std::string feeBytes;
    // PriceTextColour gets a byte string, so characters outside ASCII become '?', one byte for
    // each wide unit.
    for (char16_t c : feeLine)
        feeBytes += static_cast<char>(c < 0x80 ? c : '?');
    v.texts.push_back({feeLine, 225, 408, PriceTextColour(feeBytes), true});
    if (design_.itemPlaced)
    {
        v.capeShown = true;
        v.capeItemType = design_.itemType;
        v.capeItemId = design_.itemId;
        for (std::size_t i = 0; i < 3; ++i)
            if (design_.pattern[i] != -1 && design_.shownPattern[i])
                v.layers[i] = {true, *design_.shownPattern[i],
                               PaletteColor(static_cast<std::uint8_t>(design_.colour[i]))};
        v.markShown = true;
        const auto [mx, my] = CapePartMarker(design_.selectedPart);
        v.markX = mx;
        v.markY = my;
        if (kCapeIconArea.holds(rx, ry))
            if (const ItemDefinitionMap* items = host_.itemDefinitions())
                if (const auto found = items->find(static_cast<std::uint16_t>(design_.itemType << 8 | design_.itemId));
                    found != items->end())
                    v.capeName = found->second.displayName.empty() ? GameTextToWide(found->second.nameText)
                                                                   : found->second.displayName;
    }
    if (noticeShown_)
    {
        v.noticeShown = true;
        const auto [nx, ny] = noticeOrigin();
        v.noticeX = nx;
        v.noticeY = ny;
        const bool onOk = kCapeNoticeOk.holds(mouseX - nx, mouseY - ny);
        v.noticeOkState = noticeOkPressed_ && onOk ? 2 : onOk ? 1 : 0;
        v.noticeLines = noticeLines_;
    }
    return v;
}

} // namespace native
