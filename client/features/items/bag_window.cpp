/*
 * Runs the bag sheet and the item information window: mouse and key input becomes packets for
 * moves, drops, marks, organizing and selling, and the view methods gather what is to be drawn.
 * Input comes in client pixels and is made relative to the window before it is compared with the
 * rectangles. Handlers judge a copy of the inventory taken under the world mutex and then queue a
 * packet; the mirrored inventory itself is not changed here. A press picks an item up or arms a
 * button, and the release decides what comes of it. Methods that lock the mutex themselves must
 * not be called with it held.
 */
#include "client/features/items/bag_window.h"

#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/ui/layout_helpers.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace native
{
namespace
{

// The bag rectangles are relative to the sheet's top left corner, and kInfoCloseButton to that of
// the information window.
constexpr ItemRect kBagCloseButton{418, 11, 22, 22};
constexpr ItemRect kBagEquipmentArea{12, 48, 428, 272};
// Six columns and four rows of 52-pixel cells at a step of 58: 5 * 58 + 52 = 342 wide and 3 * 58 +
// 52 = 226 high. It must follow BagCellRect, and it takes in the 6-pixel gaps between the cells.
constexpr ItemRect kBagCellArea{55, 360, 342, 226};
constexpr std::int32_t kInfoWindowWidth = 256;
constexpr std::int32_t kInfoWindowHeight = 400;
constexpr ItemRect kInfoCloseButton{222, 3, 22, 22};

// The right and bottom edges lie outside: x equal to the width is already off the sheet.
bool InsideBagSheet(std::int32_t x, std::int32_t y)
{
    return x >= 0 && y >= 0 && x < kBagSheetWidth && y < kBagSheetHeight;
}

// The drop box names the item, so that a slip of the mouse is caught before the item is gone.
std::u16string DropConfirmationText(const InventoryItem& item, const ItemDefinitionMap& definitions)
{
    // An item without a definition and one with an empty name both end up as "this item", so the
    // question never has a hole in it.
    const std::optional<std::string> name = ItemNameByKey(definitions, item.key());
    return u"Drop " + (name && !name->empty() ? GameTextToWide(*name) : std::u16string(u"this item")) + u"?";
}

} // namespace

// The two buttons take the first places of the tool row, 50 pixels apart: mode 0 stands at x 54
// and mode 1 at 104. mouseDown and mouseUp both ask here, so the armed and the released area are
// the same.
ItemRect OrganizeButtonRect(std::uint8_t mode)
{
    return {54 + 50 * mode, 618, 44, 32};
}

// Mode 1 starts from bits 0 to 6 (127), any other mode from bit 0 alone; the five settings follow
// as bits 7 to 11. With the first and last setting on, mode 0 gives 1 + 128 + 2048 = 2177. The
// order of the settings array is therefore part of the request's format.
std::uint16_t OrganizeOptionsMask(std::uint8_t mode, const std::array<bool, 5>& settings)
{
    std::uint16_t mask = mode == 1 ? 127 : 1;
    for (std::size_t i = 0; i < settings.size(); ++i)
        if (settings[i])
            mask = static_cast<std::uint16_t>(mask | (1u << (7 + i)));
    return mask;
}

// The payload is 1 byte of mode, 2 of options, 5 masks of 3 bytes and 5 preferred bags, 23 bytes
// in all. Numbers go low byte first: the mask 0x123456 is sent as 56 34 12.
WorldPacket BuildOrganizeRequest(std::uint8_t mode, std::uint16_t options, const std::array<std::uint32_t, 5>& reserved,
                                 const std::array<std::uint8_t, 5>& preferredBags)
{
    WorldPacket packet{0xFE0F, {mode, static_cast<std::uint8_t>(options & 0xFF), static_cast<std::uint8_t>(options >> 8)}};
    // A bag has 24 slots, so three bytes hold its mask and the top byte of the 32 bits is left
    // out.
    for (const std::uint32_t mask : reserved)
        for (int shift = 0; shift < 24; shift += 8)
            packet.payload.push_back(static_cast<std::uint8_t>((mask >> shift) & 0xFF));
    packet.payload.insert(packet.payload.end(), preferredBags.begin(), preferredBags.end());
    return packet;
}

std::string FormatReservedSlots(const ReservedSlotMasks& masks)
{
    // Even five full 32-bit masks need only 5 * 8 digits, 4 commas and the closing zero, 45
    // characters, so the text is not cut off.
    char text[64];
    std::snprintf(text, sizeof text, "%X,%X,%X,%X,%X", static_cast<unsigned>(masks[0]), static_cast<unsigned>(masks[1]),
                  static_cast<unsigned>(masks[2]), static_cast<unsigned>(masks[3]), static_cast<unsigned>(masks[4]));
    return text;
}

// Reads what FormatReservedSlots writes, all or nothing: five hexadecimal fields with single
// commas between them, in either letter case. Any fault gives five zero masks, that is, no
// reserved slots. "5,0,0,0,0" reserves slots 0 and 2 of the first bag.
ReservedSlotMasks ParseReservedSlots(std::string_view text)
{
    ReservedSlotMasks masks{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < masks.size(); ++i)
    {
        std::uint32_t value = 0;
        std::size_t digits = 0;
        for (; at < text.size(); ++at, ++digits)
        {
            const char c = text[at];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0)
                break;
            value = value * 16 + static_cast<std::uint32_t>(digit);
            // Tested after each digit, so the value is at most 0xFFFFFF before the next
            // multiplication and cannot overflow 32 bits, however many digits follow.
            if (value > 0xFFFFFF)
                return {};
        }
        // An empty field, as in "1,,2,3,4", spoils the whole text; it is not read as zero.
        if (digits == 0)
            return {};
        masks[i] = value;
        const bool last = i + 1 == masks.size();
        // The fifth field must end the text and each earlier one must be followed by a comma, so
        // four fields, six fields and a trailing comma are all refused.
        if (last ? at != text.size() : at >= text.size() || text[at] != ',')
            return {};
        // Steps over the comma. After the last field it moves past the end, which does no harm
        // because the loop is over.
        ++at;
    }
    return masks;
}

WorldPacket BuildSellJunkRequest(std::uint8_t mode)
{
    return WorldPacket{0xFE11, {mode}};
}

// Cells run row by row, six to a row: cell 23 is column 5, row 3, at x 55 + 290 = 345 and y 360 +
// 174 = 534.
ItemRect BagCellRect(std::uint8_t cell)
{
    return {55 + 58 * (cell % 6), 360 + 58 * (cell / 6), 52, 52};
}

// Slots 0 to 4 go down the left side, 5 to 7 and then 15 and 16 down the right, and 8 to 14 along
// the bottom, where slot 14 stands at x 95 + 38 * 6 = 323. Slot 17 has the last place, and so
// would any higher number; callers must stay below 18.
ItemRect EquipSlotRect(std::uint8_t slot)
{
    if (slot <= 4)
        return {16, 52 + 44 * slot, 40, 40};
    if (slot <= 7)
        return {396, slot == 5 ? 52 : slot == 6 ? 96 : 140, 40, 40};
    if (slot <= 14)
        return {95 + 38 * (slot - 8), 280, 34, 34};
    if (slot <= 16)
        return {396, slot == 15 ? 184 : 228, 40, 40};
    return {400, 280, 34, 34};
}

// A point in the gap between two cells belongs to neither and gives nothing.
std::optional<std::uint8_t> BagCellAtPoint(std::int32_t x, std::int32_t y)
{
    for (std::uint8_t cell = 0; cell < AuthoritativeInventory::kSlotsPerGroup; ++cell)
        if (BagCellRect(cell).contains(x, y))
            return cell;
    return std::nullopt;
}

std::optional<std::uint8_t> EquipSlotAtPoint(std::int32_t x, std::int32_t y)
{
    for (std::uint8_t slot = 0; slot < 18; ++slot)
        if (EquipSlotRect(slot).contains(x, y))
            return slot;
    return std::nullopt;
}

// Tabs are 80 pixels wide from x 26, so bag 3 begins at 186. A tab beyond the usable bags gives
// the same empty result as a point beside the tabs. Bags count from 1 because group 0 is the worn
// equipment.
std::optional<std::uint8_t> BagTabAtPoint(std::int32_t x, std::int32_t y, unsigned usableBags)
{
    for (std::uint8_t bag = 1; bag <= 5; ++bag)
        if (ItemRect{26 + 80 * (bag - 1), 324, 80, 26}.contains(x, y))
            return bag <= usableBags ? std::optional<std::uint8_t>(bag) : std::nullopt;
    return std::nullopt;
}

// Tells the places with a use of their own from the bare sheet, for gripPress. It goes by area and
// not by state: the gaps between cells, the tabs of bags that cannot be used and all eight places
// of the tool row count, whatever buttons are turned on.
bool PointInSheetControl(std::int32_t x, std::int32_t y)
{
    if (kBagCloseButton.contains(x, y) || ItemRect{196, 11, 184, 22}.contains(x, y) || kBagCellArea.contains(x, y) ||
        EquipSlotAtPoint(x, y) || ItemRect{26, 324, 400, 26}.contains(x, y))
        return true;
    for (std::int32_t i = 0; i < 8; ++i)
        if (ItemRect{54 + 50 * i, 618, 44, 32}.contains(x, y))
            return true;
    return false;
}

// An unchanged size leaves the sheet where it is, so this can be called repeatedly without undoing
// a move. sheetPlaced_ makes the first call place the sheet even when the size equals the starting
// values.
void ItemWindows::setViewport(std::int32_t width, std::int32_t height)
{
    if (width == viewportWidth_ && height == viewportHeight_ && sheetPlaced_)
        return;
    sheetPlaced_ = true;
    viewportWidth_ = width;
    viewportHeight_ = height;
    placeSheetAtHome();
}

// Home is 16 pixels from the right edge, or x 0 when the client is too narrow. The top is what
// remains after the sheet and 100 pixels below it, held between 0 and 48: a remainder of 30 gives
// 30, a negative one 0 and a large one 48.
void ItemWindows::placeSheetAtHome()
{
    sheetX_ = std::max(0, viewportWidth_ - kBagSheetWidth - 16);
    sheetY_ = std::clamp(viewportHeight_ - kBagSheetHeight - 100, 0, 48);
}

// Ends any hold first, in both directions. The toggle counter goes up for opening and closing
// alike.
void ItemWindows::toggleSheet()
{
    holding_ = false;
    if (sheetOpen_)
    {
        closeSheet();
    }
    else
    {
        sheetOpen_ = true;
        // Another window may have left the sheet where part of it lies off the client (the
        // market's listing panel puts it beside itself): reopened, it stands at its own place.
        if (sheetPlaced_ && (sheetX_ < 0 || sheetY_ < 0 || sheetX_ + kBagSheetWidth > viewportWidth_ ||
                             sheetY_ + kBagSheetHeight > viewportHeight_))
            placeSheetAtHome();
    }
    ++counters_.toggles;
}

// Opens the sheet through toggleSheet, so that a sheet lying off the client is brought home and
// the opening is counted. Numbers outside 1 to 5 change nothing, and the page counter moves only
// when the bag really differs.
void ItemWindows::showBag(std::uint8_t bag)
{
    if (bag < 1 || bag > 5)
        return;
    if (!sheetOpen_)
        toggleSheet();
    if (currentBag_ != bag)
        ++counters_.pageChanges;
    currentBag_ = bag;
}

// The quantity box belongs to a drop begun on this sheet, so it goes with it. The place and the
// chosen bag stay for the next opening.
void ItemWindows::closeSheet()
{
    sheetOpen_ = false;
    holding_ = false;
    host_.cancelDropQuantity();
}

// Resets more than closeSheet does: an unanswered drop question, the information window and armed
// buttons are forgotten too. Without clearing the armed buttons, the next mouse release would
// still be taken as the end of an old press.
void ItemWindows::closeWindows()
{
    closeSheet();
    prompts_ = ItemDropPrompts{};
    // The information window keeps only its place.
    const std::int32_t infoX = info_.x;
    const std::int32_t infoY = info_.y;
    info_ = ItemInfoWindowState{};
    info_.x = infoX;
    info_.y = infoY;
    closePressed_ = false;
    organizePressed_.reset();
    searchFocused_ = false;
}

// Hands out a copy, so the mutex is held only for the copying and the caller may then talk to the
// host or lock again. The copy can grow stale; requestItemMove therefore checks the move once more
// against the live inventory.
std::optional<AuthoritativeInventory> ItemWindows::snapshot()
{
    WorldState* world = host_.world();
    if (world == nullptr)
        return std::nullopt;
    std::lock_guard lock(world->mutex);
    return world->inventory;
}

// Gives the address under a client point, whether or not an item lies there. While an item is held
// it finds nothing, which turns off both hover tracking and the sheet's tooltip during a drag.
std::optional<InventoryAddress> ItemWindows::hitTestSlots(std::int32_t x, std::int32_t y) const
{
    if (!sheetOpen_ || holding_)
        return std::nullopt;
    const std::int32_t rx = x - sheetX_, ry = y - sheetY_;
    if (const auto cell = BagCellAtPoint(rx, ry))
    {
        if (currentBag_ >= 1 && currentBag_ <= 5)
            return MakeInventoryAddress(currentBag_, *cell);
        return std::nullopt;
    }
    if (const auto slot = EquipSlotAtPoint(rx, ry))
        return MakeInventoryAddress(0, *slot);
    return std::nullopt;
}

// Returns true when the sheet has used the press. The tests run from the buttons to the tabs, the
// badges and last the pick-up, and the first that fits wins. Apart from the close button and the
// tabs, most controls are passed over while an item is held, so the release can still place it.
bool ItemWindows::mouseDown(std::int32_t x, std::int32_t y)
{
    if (!sheetOpen_ || host_.world() == nullptr)
        return false;
    const std::int32_t rx = x - sheetX_, ry = y - sheetY_;
    SessionLogPrintf("items: press at %d %d in the bag window", rx, ry);
    // A press outside is claimed only with an item in hand, because its release there begins a
    // drop.
    if (!InsideBagSheet(rx, ry))
        return holding_;
    // Only arms the button; mouseUp closes the sheet if the release is on it as well, so sliding
    // off cancels.
    if (kBagCloseButton.contains(rx, ry))
    {
        closePressed_ = true;
        return true;
    }
    // A press on the search box gives it the focus; a press anywhere else in the window takes it.
    searchFocused_ = searchEnabled_ && !holding_ && kBagSearchField.contains(rx, ry);
    if (searchFocused_)
        return true;
    // Armed like the close button and sent by mouseUp. With the marks setting off these two places
    // do not react.
    for (std::uint8_t mode = 0; mode < 2; ++mode)
        if (settings_.marks && !holding_ && OrganizeButtonRect(mode).contains(rx, ry))
        {
            organizePressed_ = mode;
            return true;
        }
    // The Craft button opens the crafting panel (and a Rizudiv Adaduv of the bags for it).
    if (buttons_.craft && !holding_ && ItemRect{154, 618, 44, 32}.contains(rx, ry))
    {
        host_.openCraftPanel();
        return true;
    }
    // The Enhance, Link tessera and Recreate buttons open their service without an NPC; with
    // the remote services turned off they are bare places on the sheet.
    for (std::uint8_t service = 0; service < 3; ++service)
        if (buttons_.itemServices && ItemRect{204 + 50 * service, 618, 44, 32}.contains(rx, ry) &&
            host_.openItemService(service, host_.shiftHeld()))
            return true;
    // Unlike organizing, this request goes out on the press itself, with mode 1.
    if (buttons_.sellJunk && !holding_ && kSellJunkButton.contains(rx, ry))
    {
        requestSellJunk(1);
        return true;
    }
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (!inventory)
        return true;
    // Tabs also work with an item in hand: the press turns the page, and mouseUp over the same tab
    // then tries the first free slot of that bag.
    if (const auto bag = BagTabAtPoint(rx, ry, InventoryBagCount(*inventory)))
    {
        if (*bag != currentBag_)
        {
            currentBag_ = *bag;
            ++counters_.pageChanges;
        }
        return true;
    }
    // Must come before the pick-up, since the badges lie on top of the cells and a press on one
    // would otherwise lift the item.
    if (settings_.marks && !holding_ && inventory->known && pressBadge(rx, ry, *inventory))
        return true;
    if (!holding_ && inventory->known)
    {
        std::optional<InventoryAddress> address;
        if (const auto cell = BagCellAtPoint(rx, ry))
            address = MakeInventoryAddress(currentBag_, *cell);
        else if (const auto slot = EquipSlotAtPoint(rx, ry))
            address = MakeInventoryAddress(0, *slot);
        // An empty slot starts no hold. Picking up is a local state only: nothing is sent until
        // mouseUp knows the target.
        if (address &&
            inventory->at(InventoryAddressGroup(*address), InventoryAddressSlot(*address)).occupied)
        {
            heldAddress_ = *address;
            holding_ = true;
            ++counters_.selections;
            SessionLogPrintf("items: picked up %u %u", static_cast<unsigned>(InventoryAddressGroup(*address)),
                             static_cast<unsigned>(InventoryAddressSlot(*address)));
        }
    }
    return true;
}

// Tells whether a press, already relative to the sheet, falls on its bare part and may grip the
// window. An item in hand or an inventory not yet known rules that out. A grip takes the focus
// from the search box, just as other presses on the sheet do.
bool ItemWindows::gripPress(std::int32_t rx, std::int32_t ry)
{
    if (!sheetOpen_ || holding_ || !InsideBagSheet(rx, ry) || PointInSheetControl(rx, ry))
        return false;
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (!inventory || !inventory->known)
        return false;
    searchFocused_ = false;
    return true;
}

// Unlike hitTestSlots it takes sheet coordinates, does not ask about an open sheet or a held item,
// and gives the rectangle too, which pressBadge needs to place the badges.
std::optional<std::pair<InventoryAddress, ItemRect>> ItemWindows::slotUnder(std::int32_t rx, std::int32_t ry) const
{
    if (const auto cell = BagCellAtPoint(rx, ry))
        return std::pair{MakeInventoryAddress(currentBag_, *cell), BagCellRect(*cell)};
    if (const auto slot = EquipSlotAtPoint(rx, ry))
        return std::pair{MakeInventoryAddress(0, *slot), EquipSlotRect(*slot)};
    return std::nullopt;
}

// Bit 1 is the favorite mark and bit 2 the junk mark. The packet carries the whole new state, not
// the change: a favorite slot with bits 2 toggled sends 1 ^ 2 = 3. The mirrored marks stay as they
// are, and markPending_ keeps the wanted value until an answer comes.
void ItemWindows::requestMarkToggle(InventoryAddress address, std::uint8_t bits)
{
    WorldState* world = host_.world();
    if (world == nullptr || !InventoryAddressValid(address))
        return;
    std::lock_guard lock(world->mutex);
    if (!world->marksKnown)
        return;
    const auto marks = static_cast<std::uint8_t>(InventorySlotMarks(world->inventoryMarks, address) ^ bits);
    world->outgoingPackets.push_back(BuildSlotMarkPayload(0xFE0C, address, marks));
    markPending_ = std::pair{address, marks};
}

// Returns true when the press hit a badge and was used; otherwise mouseDown goes on and may pick
// the item up. The mark badge sits at the lower left of the 32-pixel icon and the lock badge at
// its upper right, with a few pixels of margin.
bool ItemWindows::pressBadge(std::int32_t rx, std::int32_t ry, const AuthoritativeInventory& inventory)
{
    const auto under = slotUnder(rx, ry);
    if (!under)
        return false;
    const auto& [address, rect] = *under;
    const bool occupied = inventory.at(InventoryAddressGroup(address), InventoryAddressSlot(address)).occupied;
    // The icon is centred in its slot. In a 52-pixel cell it begins 10 pixels in, so the mark
    // badge takes x 8 to 21 and y 26 to 44 of the cell.
    const std::int32_t side = std::min({rect.width, rect.height, 32});
    const std::int32_t left = rect.x + (rect.width - side) / 2, top = rect.y + (rect.height - side) / 2;
    WorldState* world = host_.world();
    if (world == nullptr)
        return false;
    if (rx >= left - 2 && rx <= left + 11 && ry >= top + side - 16 && ry <= top + side + 2)
    {
        // Actions 1 and 2 are at the same time the mark bits to flip, and 3 toggles the
        // reservation. Any other action, or marks not yet known, lets the press go on to the lock
        // test.
        const int action = MarkClickAction(host_.shiftHeld(), host_.controlHeld(), occupied, InventoryAddressGroup(address) != 0);
        bool marksKnown = false;
        {
            std::lock_guard lock(world->mutex);
            marksKnown = world->marksKnown;
            if (marksKnown && (action == 1 || action == 2))
            {
                // The mutex is already held here, so the request is built in place;
                // requestMarkToggle would lock it a second time.
                const std::uint8_t bits = static_cast<std::uint8_t>(InventorySlotMarks(world->inventoryMarks, address) ^ action);
                world->outgoingPackets.push_back(BuildSlotMarkPayload(0xFE0C, address, bits));
                markPending_ = std::pair{address, bits};
                return true;
            }
        }
        // Done after the lock is released, because toggling a reservation writes a setting and may
        // print a chat line.
        if (marksKnown && action == 3)
        {
            toggleReservedSlot(address);
            return true;
        }
    }
    // In a 52-pixel cell the lock badge takes x 30 to 43 and y 9 to 23. It needs an item in the
    // slot, whereas the mark badge is also tested on empty ones.
    const std::int32_t lockLeft = rect.x + (rect.width - 32) / 2, lockTop = rect.y + (rect.height - 32) / 2;
    if (occupied && rx >= lockLeft + 32 - 12 && rx <= lockLeft + 32 + 1 && ry >= lockTop - 1 && ry <= lockTop + 13)
    {
        requestLockToggle(address);
        return true;
    }
    return false;
}

// Sends the state that is wanted, 0 for a locked slot and 1 for an unlocked one. The mirrored lock
// flag is not touched; lockPending_ marks the slot as waiting until markAnswersArrived. If locks
// are not known yet, nothing is queued and the player is told.
void ItemWindows::requestLockToggle(InventoryAddress address)
{
    WorldState* world = host_.world();
    if (world == nullptr || !InventoryAddressValid(address))
        return;
    bool known = false;
    {
        std::lock_guard lock(world->mutex);
        known = world->locksKnown;
        if (known)
        {
            const std::size_t index =
                InventoryAddressGroup(address) * AuthoritativeInventory::kSlotsPerGroup + InventoryAddressSlot(address);
            world->outgoingPackets.push_back(
                BuildSlotMarkPayload(0xFE07, address, world->inventoryMarks.locked[index] ? 0 : 1));
            lockPending_ = address;
        }
    }
    // The result was carried out of the block so that the chat call runs without the mutex.
    if (!known)
        host_.chatText(31, "Item locks need the updated server.");
}

// The focus must go too, or searchKeyMessage would keep taking keys for a box that is turned off.
void ItemWindows::setSearchEnabled(bool enabled)
{
    searchEnabled_ = enabled;
    if (!enabled)
    {
        searchFocused_ = false;
        search_.clear();
    }
}

// True keeps the key from whatever the caller would do with it next. With the focus, each key
// message is taken, not just the letters. Enter (13) and Escape (27) are taken as well and end the
// focus, so their release is no longer claimed.
bool ItemWindows::searchKeyMessage(bool keyDown, std::uint32_t virtualKey)
{
    if (!searchFocused_)
        return false;
    // closeSheet leaves the focus flag alone, so it is put right here, at the first key after
    // closing.
    if (!sheetOpen_)
    {
        searchFocused_ = false;
        return false;
    }
    if (keyDown && (virtualKey == 13 || virtualKey == 27))
        searchFocused_ = false;
    return true;
}

// Takes the characters that belong to the keys claimed by searchKeyMessage. Enter and Escape are
// swallowed without reaching the query; a backspace passes on as character 8.
bool ItemWindows::searchCharacter(char16_t character)
{
    if (!searchFocused_)
        return false;
    if (!sheetOpen_)
    {
        searchFocused_ = false;
        return false;
    }
    if (character != 13 && character != 27)
        search_.typeCharacter(character);
    return true;
}

// Sends the settings together with the reserved slots, which are kept in the client's own settings
// and so have to travel with the request. Nothing is queued until marksKnown is set.
void ItemWindows::requestOrganize(std::uint8_t mode)
{
    WorldState* world = host_.world();
    if (world == nullptr)
        return;
    bool known = false;
    {
        std::lock_guard lock(world->mutex);
        known = world->marksKnown;
        const InventorySettings& o = settings_;
        // The order inside both lists is the format: groupJunk becomes bit 7, then compactSlots,
        // favoritesFirst, keepFavorites and keepLocked up to bit 11. Changing the order would send
        // one option under another's bit.
        if (known)
            world->outgoingPackets.push_back(BuildOrganizeRequest(
                mode, OrganizeOptionsMask(mode, {o.groupJunk, o.compactSlots, o.favoritesFirst, o.keepFavorites, o.keepLocked}),
                reserved_, {o.preferredBagTessera, o.preferredBagMaterials, o.preferredBagConsumables, o.preferredBagEquipment,
                     o.preferredBagJewelry}));
    }
    if (known)
        SessionLogPrintf("items: organize requested (mode %u)", static_cast<unsigned>(mode));
    else
        host_.chatText(31, "Organizing needs the updated server.");
}

// Loads the masks once for each change of character; further calls with the same one return at
// once. The character is noted before reading, so a missing setting is not looked up again and
// again.
void ItemWindows::loadReservedSlots()
{
    WorldState* world = host_.world();
    if (world == nullptr || reservedCharacter_ == world->ownCharacterId)
        return;
    reservedCharacter_ = world->ownCharacterId;
    // Cleared before reading, so that a character without the setting does not inherit the slots
    // of the one before.
    reserved_ = {};
    const std::string section = std::to_string(world->ownCharacterId);
    if (const std::optional<std::u16string> value =
            host_.readSetting(std::u16string(section.begin(), section.end()), u"INVENTORY_RESERVED"))
    {
        std::string narrow;
        // A character outside ASCII becomes a question mark, which the parser refuses, so such a
        // setting counts as no reservations and is not half read.
        for (const char16_t unit : *value)
            narrow.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
        reserved_ = ParseReservedSlots(narrow);
    }
}

// Flips one slot of bags 1 to 5 and saves all five masks at once. Worn slots cannot be reserved.
// Until loadReservedSlots has noted a character there is no section to write to, so nothing is
// changed.
void ItemWindows::toggleReservedSlot(InventoryAddress address)
{
    const std::uint8_t bag = InventoryAddressGroup(address), slot = InventoryAddressSlot(address);
    if (bag < 1 || bag > 5 || slot >= AuthoritativeInventory::kSlotsPerGroup || !reservedCharacter_)
        return;
    // Bag 1 uses the first mask: slot 3 of bag 2 is bit 3, value 8, of reserved_[1]. If saving
    // fails, the change still holds in memory and the player is told.
    reserved_[bag - 1] ^= 1u << slot;
    SessionLogPrintf("items: slot %u %u %s", static_cast<unsigned>(bag), static_cast<unsigned>(slot),
                     (reserved_[bag - 1] >> slot) & 1 ? "reserved" : "no longer reserved");
    const std::string section = std::to_string(*reservedCharacter_);
    const std::string value = FormatReservedSlots(reserved_);
    if (!host_.writeSetting(std::u16string(section.begin(), section.end()), u"INVENTORY_RESERVED",
                            std::u16string(value.begin(), value.end())))
        host_.chatText(31, "The reserved slots could not be saved.");
}

// Waits for serverFeaturesKnown, a different flag from the one organizing needs. The mode is
// remembered in pendingSellJunk_ only when the packet was really queued.
void ItemWindows::requestSellJunk(std::uint8_t mode)
{
    WorldState* world = host_.world();
    if (world == nullptr)
        return;
    bool known = false;
    {
        std::lock_guard lock(world->mutex);
        known = world->serverFeaturesKnown;
        if (known)
        {
            world->outgoingPackets.push_back(BuildSellJunkRequest(mode));
            pendingSellJunk_ = mode;
        }
    }
    if (known)
        SessionLogPrintf("items: sell junk requested (mode %u)", static_cast<unsigned>(mode));
    else
        host_.chatText(31, "Sell Junk needs the updated server.");
}

// Ends both waits, whichever slot the answer was for. For the lock this is the one place here that
// does so; the mark wait can also end in bagWindowView.
void ItemWindows::markAnswersArrived()
{
    lockPending_.reset();
    markPending_.reset();
}

// Reason 0 means no refusal. Reason 1 has neither message nor sound of its own, so just the item's
// name is shown. The item code is the definition key, type * 256 + id, and an item without a name
// is left out.
void ItemWindows::showEquipRefusal(int reason, std::uint16_t itemCode)
{
    if (reason == 0)
        return;
    if (reason != 1)
    {
        host_.chatMessage(31, ItemRefusalMessageId(reason));
        host_.uiSound(6);
    }
    // The refused item is named after the reason.
    if (const ItemDefinitionMap* definitions = host_.itemDefinitions())
        if (const auto found = definitions->find(itemCode); found != definitions->end() && !found->second.nameText.empty())
            host_.chatSubstituted(31, 229, {{"<i>", found->second.nameText}});
}

// The way all moves of this window go out. requestItemMove throws before it queues anything, so a
// refused move leaves no move packet behind, and the reason ends up in the chat.
void ItemWindows::moveOrReport(const InventoryMoveRequest& request)
{
    // Taking off the character-state item ends the changed state first.
    if (request.sourceGroup == 0 && request.sourceSlot == kCharacterStateSlot && itemUse_.stateChanged)
        QueueWorldPacket(host_.world(), BuildCharacterStateUse());
    // A refusal of the checks is the player's mistake, not the program's: it goes to the
    // notice channel instead of ending the run.
    try
    {
        requestItemMove(request);
    }
    catch (const std::runtime_error& refusal)
    {
        host_.chatText(31, refusal.what());
    }
}

// Finishes what mouseDown began. Armed buttons come first, then the held item by where it is let
// go: outside the sheet, on a cell, on the equipment or on a tab. Each of these ends the hold,
// except the cell the item came from.
bool ItemWindows::mouseUp(std::int32_t x, std::int32_t y)
{
    const std::int32_t rx = x - sheetX_, ry = y - sheetY_;
    if (closePressed_)
    {
        closePressed_ = false;
        if (kBagCloseButton.contains(rx, ry) && sheetOpen_)
            toggleSheet();
        return true;
    }
    if (organizePressed_)
    {
        // Copied before the reset, which empties the optional. A release off the button sends
        // nothing but is still used up.
        const std::uint8_t mode = *organizePressed_;
        organizePressed_.reset();
        if (sheetOpen_ && OrganizeButtonRect(mode).contains(rx, ry))
            requestOrganize(mode);
        return true;
    }
    // With nothing held or armed, a release over the open sheet is still claimed so that it does
    // not reach what lies behind.
    if (!holding_)
        return sheetOpen_ && InsideBagSheet(rx, ry);
    const InventoryAddress held = heldAddress_;
    const std::uint8_t heldGroup = InventoryAddressGroup(held), heldSlot = InventoryAddressSlot(held);
    if (!InsideBagSheet(rx, ry))
    {
        // beginItemDrop ends the hold itself; the catch does it again for an exception raised
        // before that point.
        try
        {
            beginItemDrop(held);
        }
        catch (const std::runtime_error& refusal)
        {
            dropHold();
            host_.chatText(31, refusal.what());
        }
        return true;
    }
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (const auto cell = BagCellAtPoint(rx, ry))
    {
        // This lets a click pick an item up and a second click elsewhere put it down. Addresses
        // are compared, not places, so the same spot on another bag's page counts as a different
        // cell.
        if (held == MakeInventoryAddress(currentBag_, *cell))
            return true; // the same cell keeps the hold
        dropHold();
        // A worn item may bring the target cell's item back into the worn slot, so it goes through
        // the checks of equipSwap. Between bags there is nothing to wear, and the move goes out
        // directly.
        if (heldGroup == 0)
            equipSwap(held, currentBag_, *cell);
        else
            moveOrReport({heldGroup, heldSlot, currentBag_, *cell, 0});
        return true;
    }
    // The whole area takes a bag item, not just the slots; the slot under the cursor is handed on
    // as a preference. A worn item let go here stays where it is, except the character-state item
    // on its own slot, which is used.
    if (kBagEquipmentArea.contains(rx, ry))
    {
        dropHold();
        if (host_.tradingOrShopping())
        {
            host_.chatSubstituted(31, 487, {});
            return true;
        }
        const std::optional<std::uint8_t> slot = EquipSlotAtPoint(rx, ry);
        if (heldGroup != 0)
            equipItem(held, slot);
        else if (slot == kCharacterStateSlot)
            useCharacterStateItem(true); // the worn character-state item is used where it is worn
        return true;
    }
    if (inventory)
    {
        if (const auto bag = BagTabAtPoint(rx, ry, InventoryBagCount(*inventory)))
        {
            dropHold();
            // A worn item, an item already in that bag and a bag without a free slot all end the
            // hold without a move.
            if (heldGroup != *bag && heldGroup != 0)
                if (const auto free = FirstFreeSlotInGroup(*inventory, *bag))
                    moveOrReport({heldGroup, heldSlot, *bag, *free, 0});
            return true;
        }
    }
    // Anywhere else on the sheet the item is simply let go and stays in its slot.
    dropHold();
    return true;
}

// Right-click on a cell uses the item, and on a worn slot opens its menu. With the left Ctrl key a
// cell gets the action menu instead, or the information window if the menu does not open. That
// case is tested before the trade check, so it works while trading or shopping too.
bool ItemWindows::rightDown(std::int32_t x, std::int32_t y)
{
    if (!sheetOpen_ || holding_ || host_.world() == nullptr)
        return false;
    const std::int32_t rx = x - sheetX_, ry = y - sheetY_;
    if (!InsideBagSheet(rx, ry))
        return false;
    const std::optional<std::uint8_t> cell = BagCellAtPoint(rx, ry);
    if (cell && host_.leftControlHeld())
    {
        const InventoryAddress address = MakeInventoryAddress(currentBag_, *cell);
        if (!host_.openItemActionMenu(address, x, y))
            openItemInfo(address);
        return true;
    }
    if (host_.tradingOrShopping())
    {
        host_.chatSubstituted(31, 487, {});
        return true;
    }
    if (cell)
        useItem(MakeInventoryAddress(currentBag_, *cell));
    else if (const auto equipSlot = EquipSlotAtPoint(rx, ry); equipSlot && !host_.npcBusy())
        host_.openItemActionMenu(MakeInventoryAddress(0, *equipSlot), x, y);
    return true;
}

// State 9 is the open drop question set by beginItemDrop. While it stands the hold flag is left
// alone; in other states the hold ends. The state itself is not changed here.
void ItemWindows::resetModalFlag()
{
    if (prompts_.modalState != 9)
        holding_ = false;
}

// Takes the request by value because it fills in the NPC that is open. Check and queueing happen
// under one lock, so the inventory cannot change between them. A failed check throws
// std::runtime_error, which moveOrReport catches.
void ItemWindows::requestItemMove(InventoryMoveRequest request)
{
    WorldState* world = host_.world();
    if (world == nullptr)
        return;
    request.npcId = host_.openNpcId();
    std::lock_guard lock(world->mutex);
    ValidateInventoryMove(world->inventory, request);
    world->outgoingPackets.push_back(BuildInventoryMoveRequest(request));
    SessionLogPrintf("items: move %u %u to %u %u", static_cast<unsigned>(request.sourceGroup),
                     static_cast<unsigned>(request.sourceSlot), static_cast<unsigned>(request.destinationGroup),
                     static_cast<unsigned>(request.destinationSlot));
}

// Sorts a drop into three ways: a restricted item is refused with a message, a stack asks for the
// quantity, and a single item asks for confirmation. No packet leaves here; confirmItemDrop sends
// the one for the single item.
void ItemWindows::beginItemDrop(InventoryAddress address)
{
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    // Comes before the checks, so each way out leaves no item in hand.
    dropHold();
    if (!inventory || !inventory->known || !InventoryAddressValid(address) || definitions == nullptr)
        return;
    const InventoryItem& item = inventory->at(InventoryAddressGroup(address), InventoryAddressSlot(address));
    const auto definition = definitions->find(item.key());
    // Without a definition the restriction flags cannot be read, so the item is not dropped at
    // all.
    if (!item.occupied || definition == definitions->end())
        return;
    const ItemRecordFields fields = ReadItemRecordFields(definition->second);
    if (AnyRestrictionFlag(fields.restrictionFlags[0], fields.restrictionFlags[1], fields.restrictionFlags[2]))
    {
        host_.uiSound(6);
        host_.chatMessage(31, 454);
        return;
    }
    if (item.count > 1)
    {
        if (!host_.quantityPopupOpen())
            host_.openDropQuantity(address, item.count);
        return;
    }
    // The pending drop is recorded only if the box is really shown; otherwise state 9 would wait
    // for an answer that cannot come.
    if (host_.showDropConfirmation(DropConfirmationText(item, *definitions)))
    {
        prompts_.dropAddress = address;
        prompts_.dropPending = true;
        prompts_.dropQuantity = 1;
        prompts_.modalState = 9;
        SessionLogPrintf("items: drop of %u %u asked", static_cast<unsigned>(InventoryAddressGroup(address)),
                         static_cast<unsigned>(InventoryAddressSlot(address)));
    }
}

void ItemWindows::confirmItemDrop(bool yes)
{
    // Read before it is cleared: the answer counts once, and a second call finds nothing pending.
    // The clearing happens for a no as well.
    const bool pending = prompts_.dropPending;
    prompts_.modalState = 0;
    prompts_.dropPending = false;
    dropHold();
    WorldState* world = host_.world();
    if (!yes || !pending || world == nullptr)
        return;
    const InventoryAddress address = prompts_.dropAddress;
    {
        std::lock_guard lock(world->mutex);
        // The box may have stood open for a while, so the slot is looked at again in the live
        // inventory. If it has been emptied, nothing is sent.
        if (!world->inventory.at(InventoryAddressGroup(address), InventoryAddressSlot(address)).occupied)
            return;
        world->outgoingPackets.push_back(BuildInventoryDropRequest(address, prompts_.dropQuantity));
    }
    SessionLogPrintf("items: drop of %u %u sent", static_cast<unsigned>(InventoryAddressGroup(address)),
                     static_cast<unsigned>(InventoryAddressSlot(address)));
}

// Works from an inventory copy through the checks to a move into group 0. The slot comes from the
// item's type, and the caller's preferred slot only enters at the end, in PickPairedEquipSlot.
// Items of a type without a slot are ignored in silence.
void ItemWindows::equipItem(InventoryAddress address, std::optional<std::uint8_t> preferredSlot)
{
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (!inventory || !inventory->known || !InventoryAddressValid(address))
        return;
    const InventoryItem& item = inventory->at(InventoryAddressGroup(address), InventoryAddressSlot(address));
    if (!item.occupied)
        return;
    std::uint8_t slot = kNoEquipSlot;
    // These two types go straight to slot 17, past the two-handed and requirement checks that the
    // other types have to pass.
    if (item.type == 151 || item.type == 152)
    {
        slot = 17;
    }
    else
    {
        slot = EquipSlotOfItemType(item.type);
        if (slot == kNoEquipSlot)
            return;
        const auto& equipment = inventory->groups[0];
        // An empty shield or weapon slot is passed as type 0. The check runs before the
        // requirements, so with both at fault the player reads about the two-handed conflict.
        if (TwoHandedConflict(item.type, slot, equipment[kShieldSlot].occupied ? equipment[kShieldSlot].type : 0,
                              equipment[kWeaponSlot].occupied ? equipment[kWeaponSlot].type : 0))
        {
            host_.chatMessage(31, 228);
            return;
        }
        const ItemDefinitionMap* definitions = host_.itemDefinitions();
        const ItemDefinition* definition = nullptr;
        if (definitions != nullptr)
            if (const auto found = definitions->find(item.key()); found != definitions->end())
                definition = &found->second;
        if (const int refusal = CheckItemRequirements(definition, requirementFacts()); refusal != 0)
        {
            showEquipRefusal(refusal, item.key());
            return;
        }
        slot = PickPairedEquipSlot(slot, preferredSlot, equipment);
    }
    moveOrReport({InventoryAddressGroup(address), InventoryAddressSlot(address), 0, slot, 0});
}

// Locks the world mutex, so it must not be called with the lock held. Without a world, level,
// class and mode keep their starting values; race and sex come from the host either way.
ItemRequirementFacts ItemWindows::requirementFacts()
{
    ItemRequirementFacts facts;
    if (WorldState* world = host_.world())
    {
        std::lock_guard lock(world->mutex);
        facts.level = world->ownStatus.level;
        facts.classIndex = world->ownStatus.classId;
        // Items of a higher mode wait for the character's own mode byte.
        facts.mode = world->ownStatus.identity;
    }
    std::tie(facts.race, facts.sex) = host_.characterRaceAndSex();
    return facts;
}

// Moves a worn item to a bag cell. If that cell is filled, its item would come back into the worn
// slot, so it has to fit there and meet the requirements; an empty cell is passed on as type 0
// with no refusal.
void ItemWindows::equipSwap(InventoryAddress source, std::uint8_t targetGroup, std::uint8_t targetSlot)
{
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (!inventory || !inventory->known || !InventoryAddressValid(source) ||
        targetGroup >= AuthoritativeInventory::kGroupCount ||
        targetSlot >= AuthoritativeInventory::kSlotsPerGroup)
        return;
    const std::uint8_t sourceGroup = InventoryAddressGroup(source), sourceSlot = InventoryAddressSlot(source);
    const InventoryItem& item = inventory->at(sourceGroup, sourceSlot);
    if (!item.occupied || item.type == 0)
        return;
    const InventoryItem& target = inventory->at(targetGroup, targetSlot);
    const bool targetHeld = target.occupied && target.type != 0;
    const std::uint8_t targetType = targetHeld ? target.type : 0;
    const InventoryMoveRequest move{sourceGroup, sourceSlot, targetGroup, targetSlot, 0};
    // The costume slot takes only its own two item types back in a swap.
    if (sourceGroup == 0 && sourceSlot == 17)
    {
        if (targetHeld && targetType != 151 && targetType != 152)
        {
            SessionLogPrintf("items: equip swap refused (slot 17 takes types 151 and 152)");
            return;
        }
        moveOrReport(move);
        return;
    }
    int refusal = 0;
    // Requirements are looked up only when both items belong to the same slot. Otherwise refusal
    // stays 0, and the verdict is left to the types.
    if (targetHeld && EquipSlotOfItemType(targetType) == EquipSlotOfItemType(item.type))
    {
        const ItemDefinitionMap* definitions = host_.itemDefinitions();
        const ItemDefinition* definition = nullptr;
        if (definitions != nullptr)
            if (const auto found = definitions->find(target.key()); found != definitions->end())
                definition = &found->second;
        refusal = CheckItemRequirements(definition, requirementFacts());
    }
    const auto& equipment = inventory->groups[0];
    const std::uint8_t shieldType = equipment[kShieldSlot].occupied ? equipment[kShieldSlot].type : 0;
    // Verdict 1 is a two-handed weapon meeting a shield, 2 an unmet requirement and 3 a permitted
    // move; anything else means that the cell's item belongs to another slot. In case 2 the item
    // named is the one in the bag, not the one being taken off.
    switch (EquipSwapVerdict(item.type, targetType, shieldType, refusal))
    {
    case 1:
        host_.chatMessage(31, 228);
        SessionLogPrintf("items: equip swap refused (two-handed weapon beside a shield)");
        return;
    case 2:
        showEquipRefusal(refusal, target.key());
        SessionLogPrintf("items: equip swap refused (reason %d)", refusal);
        return;
    case 3:
        moveOrReport(move);
        return;
    default:
        SessionLogPrintf("items: equip swap refused (another slot's item)");
        return;
    }
}

// The empty result is passed on as well, so the marks also learn when the cursor is over no slot,
// the sheet is closed or an item is held. The hit test needs no lock and is done before it.
void ItemWindows::trackHover(std::int32_t x, std::int32_t y, float seconds)
{
    WorldState* world = host_.world();
    if (world == nullptr)
        return;
    const std::optional<InventoryAddress> hovered = hitTestSlots(x, y);
    std::lock_guard lock(world->mutex);
    world->inventoryMarks.trackHover(hovered, seconds);
}

// Clears the new mark first, for any item found, even if nothing can be done with it. Kind 1 is
// then worn and kind 2 used; other kinds end here. The item reference points into the local copy,
// so it stays valid after the lock is released.
void ItemWindows::useItem(InventoryAddress address)
{
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (!inventory || !inventory->known || !InventoryAddressValid(address))
        return;
    const InventoryItem& item = inventory->at(InventoryAddressGroup(address), InventoryAddressSlot(address));
    if (!item.occupied)
        return;
    if (WorldState* world = host_.world())
    {
        std::lock_guard lock(world->mutex);
        ClearNewMark(world->inventoryMarks, address);
    }
    // The worn character-state item is used in place; going on would try to equip what is already
    // worn.
    if (InventoryAddressGroup(address) == 0 && InventoryAddressSlot(address) == kCharacterStateSlot)
    {
        useCharacterStateItem(true);
        return;
    }
    const TooltipItemInfo* info = itemInfoFor(item.type, item.typeId);
    switch (ItemUseKind(item.type, item.typeId, info ? info->fields.specialCode : 0))
    {
    case 1:
        equipItem(address, std::nullopt);
        break;
    case 2:
        useBagItem(address, item);
        break;
    default:
        break;
    }
}

// Keeps the tooltip data of all definitions in a cache, built on the first call and again when the
// host hands out another definition map. The pointer is compared, not the content. The returned
// pointer goes into the cache, so it must not be kept across a rebuild; an unknown item gives
// null.
const TooltipItemInfo* ItemWindows::itemInfoFor(std::uint8_t type, std::uint8_t typeId)
{
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    if (definitions != cachedDefinitions_ || infoCache_.empty())
    {
        infoCache_.clear();
        cachedDefinitions_ = definitions;
        if (definitions != nullptr)
            for (const auto& [key, definition] : *definitions)
                infoCache_.emplace(key, MakeTooltipItemInfo(definition));
    }
    // The key has the type in the high byte: type 45 with id 1 is 11521.
    const auto found = infoCache_.find(static_cast<std::uint16_t>(type << 8 | typeId));
    return found == infoCache_.end() ? nullptr : &found->second;
}

// Bundles the lookups the tooltip layout needs as callbacks. They capture this object, so the
// bundle must not outlive it.
TooltipServices ItemWindows::tooltipServices()
{
    TooltipServices services;
    services.item = [this](std::uint8_t type, std::uint8_t id) { return itemInfoFor(type, id); };
    services.set = [this](std::uint16_t id) -> const SetItem*
    {
        const SetItemTable* table = host_.setItems();
        if (table == nullptr)
            return nullptr;
        const auto found = std::find_if(table->begin(), table->end(), [&](const SetItem& s) { return s.setId == id; });
        return found == table->end() ? nullptr : &*found;
    };
    services.message = [this](std::uint32_t number) { return host_.messageText(number); };
    services.width = [this](const std::string& text) { return host_.textWidth(text); };
    // If "aa bb" fits and "aa bb cc" does not, the rows are "aa bb" and "cc". A single word wider
    // than the limit is not split but gets a row to itself, and empty text gives no rows.
    services.wrap = [this](const std::string& text, std::int32_t width)
    {
        // Words onto rows no wider than the width.
        std::vector<std::string> rows;
        std::string row;
        std::size_t at = 0;
        while (at < text.size())
        {
            std::size_t end = text.find(' ', at);
            end = end == std::string::npos ? text.size() : end;
            const std::string word = text.substr(at, end - at);
            const std::string candidate = row.empty() ? word : row + " " + word;
            // The test for an empty row keeps an overlong first word from pushing an empty row
            // before it.
            if (!row.empty() && host_.textWidth(candidate) > width)
            {
                rows.push_back(row);
                row = word;
            }
            else
            {
                row = candidate;
            }
            at = end + 1;
        }
        if (!row.empty())
            rows.push_back(row);
        return rows;
    };
    return services;
}

// Locks the world mutex itself, like requirementFacts, whose four status values it repeats with
// the money, the enhancement values and the display switches added.
TooltipFacts ItemWindows::tooltipFacts()
{
    TooltipFacts facts;
    if (WorldState* world = host_.world())
    {
        std::lock_guard lock(world->mutex);
        facts.level = world->ownStatus.level;
        facts.classIndex = world->ownStatus.classId;
        facts.mode = world->ownStatus.identity; // the mode byte, as for the use checks
        facts.gold = world->ownStatus.money;
        // The weapon's per-step enhancement values come with the status's value table.
        if (world->ownStatus.valueTablePresent)
            facts.enchantValues = world->ownStatus.valueTable;
    }
    std::tie(facts.race, facts.sex) = host_.characterRaceAndSex();
    facts.gmView = gameMasterView_;
    facts.showItemNumbers = showItemNumbers_;
    return facts;
}

// Gathers what is drawn of the bag sheet into one view; with the sheet closed or no world it stays
// at its starting values. Building it also has effects: it ends a mark wait that was answered and
// brings the search flags up to date.
InventoryWindowView ItemWindows::bagWindowView(std::int32_t cursorX, std::int32_t cursorY)
{
    InventoryWindowView view;
    WorldState* world = host_.world();
    if (!sheetOpen_ || world == nullptr)
        return view;
    view.open = true;
    view.x = sheetX_;
    view.y = sheetY_;
    view.closePressed = closePressed_;
    view.currentBag = currentBag_;
    view.searchShown = searchEnabled_;
    view.searchFocused = searchFocused_;
    view.searchText = search_.query();
    // Filled only while the search is on. It lets the search run after the lock is released, on
    // marks taken at the same moment as the inventory copy.
    InventoryMarks markCopy;
    {
        std::lock_guard lock(world->mutex);
        view.inventory = world->inventory;
        view.gold = world->ownStatus.money;
        if (searchEnabled_)
            markCopy = world->inventoryMarks;
        const InventoryMarks& marks = world->inventoryMarks;
        // INVENTORY_MARKS off hides the badges and the organize buttons.
        const bool badges = settings_.marks;
        view.marks.valid = badges && (world->locksKnown || world->marksKnown);
        // A mark answer that arrived ends the wait on its cell.
        if (markPending_ && InventorySlotMarks(marks, markPending_->first) == markPending_->second)
            markPending_.reset();
        for (std::size_t group = 0; group < AuthoritativeInventory::kGroupCount; ++group)
            for (std::size_t slot = 0; slot < AuthoritativeInventory::kSlotsPerGroup; ++slot)
            {
                const std::size_t i = group * AuthoritativeInventory::kSlotsPerGroup + slot;
                // The new flag is passed on whatever the marks setting says; the other badges are
                // blanked when it is off.
                view.marks.isNew[group][slot] = marks.isNew[i];
                view.marks.locked[group][slot] = badges && marks.locked[i];
                view.marks.favourite[group][slot] = badges && marks.favorite[i];
                view.marks.junk[group][slot] = badges && marks.junk[i];
                // Bag 1 uses the first mask, and group 0, the worn items, has none; the range test
                // also keeps group - 1 from wrapping around.
                view.marks.reserved[group][slot] =
                    badges && group >= 1 && group <= 5 && ((reserved_[group - 1] >> slot) & 1) != 0;
            }
    }
    if (lockPending_ && view.marks.valid)
    {
        view.marks.lockPendingGroup = InventoryAddressGroup(*lockPending_);
        view.marks.lockPendingSlot = InventoryAddressSlot(*lockPending_);
    }
    if (markPending_ && view.marks.valid)
    {
        view.marks.favouritePendingGroup = InventoryAddressGroup(markPending_->first);
        view.marks.favouritePendingSlot = InventoryAddressSlot(markPending_->first);
    }
    view.canEnhance = buttons_.itemServices;
    view.canSellJunk = buttons_.sellJunk;
    view.canCraft = buttons_.craft;
    // Names are converted only when something changed, not each time a view is built. An item
    // without a definition gets an empty name, so only a keyword can find it.
    if (searchEnabled_ && search_.needsRefresh(view.inventory, markCopy))
    {
        const ItemDefinitionMap* definitions = host_.itemDefinitions();
        search_.refresh(view.inventory, markCopy, [definitions](std::uint16_t key) {
            const ItemDefinition* definition =
                definitions == nullptr ? nullptr
                                       : FindItemDefinition(*definitions, static_cast<std::uint8_t>(key >> 8),
                                                            static_cast<std::uint8_t>(key & 0xFF));
            return definition == nullptr ? std::u16string() : GameTextToWide(definition->nameText);
        });
    }
    for (std::size_t group = 0; group < AuthoritativeInventory::kGroupCount; ++group)
        for (std::size_t slot = 0; slot < AuthoritativeInventory::kSlotsPerGroup; ++slot)
        {
            view.busy[group][slot] = busy_.cells[group * AuthoritativeInventory::kSlotsPerGroup + slot];
            view.dimmed[group][slot] = searchEnabled_ && search_.hidden(group, slot);
        }
    if (const ItemDefinitionMap* definitions = host_.itemDefinitions())
    {
        const ItemCooldownView cooling = BuildItemCooldownView(view.inventory, itemUse_.state, *definitions);
        for (std::size_t i = 0; i < cooling.size(); ++i)
            view.cooldowns[i] = {cooling[i].total, cooling[i].remaining};
    }
    view.dragging = holding_;
    view.dragGroup = InventoryAddressGroup(heldAddress_);
    view.dragSlot = InventoryAddressSlot(heldAddress_);
    // Asked for after the locked block, because bagSheetTooltip locks the mutex itself. A negative
    // cursor x means no tooltip, and neither does a held item show one.
    if (!holding_ && cursorX >= 0)
        view.tooltip = bagSheetTooltip(cursorX, cursorY);
    return view;
}

// The plain tooltip for an inventory address, without mark lines, hint or worn item beside it. An
// unknown inventory, an empty slot or a missing definition gives a view that is not visible.
ItemTooltipView ItemWindows::inventoryItemTooltip(InventoryAddress address, std::int32_t x, std::int32_t y)
{
    ItemTooltipView view;
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (!inventory || !inventory->known || !InventoryAddressValid(address))
        return view;
    const InventoryItem& item = inventory->at(InventoryAddressGroup(address), InventoryAddressSlot(address));
    const TooltipItemInfo* info = item.occupied ? itemInfoFor(item.type, item.typeId) : nullptr;
    if (info == nullptr)
        return view;
    TooltipRequest request = tooltipRequest(item.type, item.typeId, x, y);
    request.context = 100;
    request.instance = TooltipInstanceOf(item);
    view.item = LayoutItemTooltip(request, *info, tooltipFacts(), tooltipServices());
    return view;
}

// Fills in what the tooltips share; the caller adds context, instance or count. It locks the mutex
// to read the worn items and the map, so the caller must not hold it.
TooltipRequest ItemWindows::tooltipRequest(std::uint8_t type, std::uint8_t typeId, std::int32_t x,
                                           std::int32_t y) const
{
    TooltipRequest request;
    request.type = type;
    request.typeId = typeId;
    request.anchorX = x;
    request.anchorY = y;
    request.screenWidth = viewportWidth_;
    request.screenHeight = viewportHeight_;
    request.remoteMode = remoteServicePrices_;
    // What is worn counts the set pieces; the map decides the catalogue's price colour.
    if (WorldState* world = host_.world())
    {
        std::lock_guard lock(world->mutex);
        for (const InventoryItem& worn : world->inventory.groups[0])
            if (worn.occupied)
                request.equipped.emplace_back(worn.type, worn.typeId);
        request.mapNumber = world->installedMapId;
    }
    return request;
}

// For an item that lies in no inventory slot: there is no instance to show, only the definition
// and the count.
ItemTooltipView ItemWindows::wareTooltip(std::uint8_t type, std::uint8_t typeId, std::uint8_t count,
                                         std::int32_t x, std::int32_t y)
{
    ItemTooltipView view;
    const TooltipItemInfo* info = itemInfoFor(type, typeId);
    if (info == nullptr)
        return view;
    TooltipRequest request = tooltipRequest(type, typeId, x, y);
    request.count = count;
    request.context = 5;
    view.item = LayoutItemTooltip(request, *info, tooltipFacts(), tooltipServices());
    return view;
}

// Remembers the address last shown so that the log gets one line per change and not one per call.
// When nothing is visible the memory is emptied, and showing the same cell again is logged anew.
ItemTooltipView ItemWindows::quickSlotTooltip(std::optional<InventoryAddress> address, std::int32_t x,
                                              std::int32_t y)
{
    ItemTooltipView view;
    if (address)
        view = inventoryItemTooltip(*address, x, y);
    if (!view.item.visible)
        address.reset();
    if (address && address != quickSlotTooltipShown_)
        SessionLogPrintf("items: quick-slot cell shows the tooltip of item %u %u",
                         static_cast<unsigned>(InventoryAddressGroup(*address)),
                         static_cast<unsigned>(InventoryAddressSlot(*address)));
    quickSlotTooltipShown_ = address;
    return view;
}

// Builds the tooltip for the slot under the cursor and, for a bag item, a second one for the item
// worn in its place. Context 100 marks a worn item and 0 a bag item; the comparison is skipped for
// the former.
ItemTooltipView ItemWindows::bagSheetTooltip(std::int32_t x, std::int32_t y)
{
    ItemTooltipView view;
    const std::optional<InventoryAddress> address = hitTestSlots(x, y);
    if (!address)
        return view;
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (!inventory || !inventory->known)
        return view;
    const std::uint8_t group = InventoryAddressGroup(*address);
    const InventoryItem& item = inventory->at(group, InventoryAddressSlot(*address));
    const TooltipItemInfo* info = item.occupied ? itemInfoFor(item.type, item.typeId) : nullptr;
    if (info == nullptr)
        return view;
    const TooltipFacts facts = tooltipFacts();
    const TooltipServices services = tooltipServices();
    TooltipRequest request = tooltipRequest(item.type, item.typeId, x, y);
    request.context = group == 0 ? 100 : 0;
    request.instance = TooltipInstanceOf(item);
    for (const InventoryItem& worn : inventory->groups[0])
        if (worn.occupied)
            request.equipped.emplace_back(worn.type, worn.typeId);
    // The slot's lock and marks are named before the hint, as the server last told them.
    if (WorldState* world = host_.world())
    {
        std::lock_guard lock(world->mutex);
        const std::size_t index =
            group * AuthoritativeInventory::kSlotsPerGroup + InventoryAddressSlot(*address);
        const std::uint8_t marks = InventorySlotMarks(world->inventoryMarks, *address);
        if (world->inventoryMarks.locked[index])
            request.extraLines.push_back("Locked");
        // The two marks are separate bits, so the value 3 adds both lines.
        if (marks & 1)
            request.extraLines.push_back("Favorite");
        if (marks & 2)
            request.extraLines.push_back("Junk");
    }
    request.extraLines.push_back("Right-click: actions");
    const std::uint16_t key = item.key();
    if (const auto found = rememberedRows_.find(key); found != rememberedRows_.end())
    {
        request.rememberedRows = found->second;
        request.useRememberedRows = true;
    }
    view.item = LayoutItemTooltip(request, *info, facts, services);
    if (view.item.visible)
    {
        std::int32_t& remembered = rememberedRows_[key];
        // Keeps the highest row value seen for this kind of item, less the extra lines, since
        // those depend on the slot. A value of 12 with 2 extra lines stores 10, and a later 9
        // leaves it at 10.
        remembered = std::max(remembered, view.item.layoutValues[0] - static_cast<std::int32_t>(request.extraLines.size()));
    }
    // The worn item of the same slot beside it.
    const std::uint8_t slot = EquipSlotOfItemType(item.type);
    if (request.context != 100 && slot != kNoEquipSlot && inventory->groups[0][slot].occupied)
    {
        const InventoryItem& worn = inventory->groups[0][slot];
        if (const TooltipItemInfo* wornInfo = itemInfoFor(worn.type, worn.typeId))
        {
            TooltipRequest compared = request;
            compared.type = worn.type;
            compared.typeId = worn.typeId;
            compared.context = 0;
            compared.instance = TooltipInstanceOf(worn);
            compared.isComparison = true;
            // Read from the finished layout, so the main tooltip has to be laid out before this
            // one.
            compared.mainHasSetPanel = view.item.layoutValues[1] != 0;
            // The copied request still holds the main item's remembered rows; they are switched
            // off unless the worn item has a value of its own.
            compared.useRememberedRows = false;
            if (const auto found = rememberedRows_.find(worn.key()); found != rememberedRows_.end())
            {
                compared.rememberedRows = found->second;
                compared.useRememberedRows = true;
            }
            view.compared = LayoutItemTooltip(compared, *wornInfo, facts, services);
            std::int32_t& remembered = rememberedRows_[worn.key()];
            remembered = std::max(remembered, view.compared.layoutValues[0]);
        }
    }
    return view;
}

// An invalid address empties the window. The open flag stays, but the view and the mouse handlers
// also ask for content, so nothing is shown or clickable.
void ItemWindows::openItemInfo(InventoryAddress address)
{
    if (!InventoryAddressValid(address))
    {
        info_.lines.clear();
        info_.hasContent = false;
        info_.rowCount = 0;
        return;
    }
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (!inventory)
        return;
    openItemInfoForRecord(inventory->at(InventoryAddressGroup(address), InventoryAddressSlot(address)));
}

// Old text is cleared before the checks, so an empty slot or unknown item leaves no lines of the
// item before. Only a full success opens the window and scrolls it to the top.
void ItemWindows::openItemInfoForRecord(const InventoryItem& item)
{
    info_.lines.clear();
    info_.hasContent = false;
    info_.rowCount = 0;
    if (!item.occupied || item.type == 0)
        return;
    const TooltipItemInfo* info = itemInfoFor(item.type, item.typeId);
    if (info == nullptr)
        return;
    // The anchor is the window's right edge, 256 pixels from its left.
    TooltipRequest request = tooltipRequest(item.type, item.typeId, info_.x + kInfoWindowWidth, info_.y);
    request.context = 11;
    request.instance = TooltipInstanceOf(item);
    if (const std::optional<AuthoritativeInventory> inventory = snapshot())
        for (const InventoryItem& worn : inventory->groups[0])
            if (worn.occupied)
                request.equipped.emplace_back(worn.type, worn.typeId);
    auto [lines, rows] = ItemTooltipTextLines(request, info, tooltipFacts(), tooltipServices());
    info_.lines = std::move(lines);
    info_.rowCount = rows;
    // Kept as a copy: the window goes on showing the item as it was when opened, even if its slot
    // changes afterwards.
    info_.item = item;
    info_.hasContent = true;
    info_.scroll = 0.0f;
    info_.open = true;
    host_.chatText(31, "Item information: " + info->name);
}

// Tests the close button, then the scroll bar, then the rest of the window, which starts a drag.
// The close button and the drag take effect in infoMouseUp, the scroll arrows at once.
bool ItemWindows::infoMouseDown(std::int32_t x, std::int32_t y)
{
    if (!info_.open || !info_.hasContent)
        return false;
    const std::int32_t rx = x - info_.x, ry = y - info_.y;
    if (kInfoCloseButton.contains(rx, ry))
    {
        info_.closePressed = true;
        return true;
    }
    if (rx >= 229 && rx <= 242 && ry >= 92 && ry <= 360)
    {
        // Fifteen rows fit, so 40 rows can be scrolled by 25 at most and 15 or fewer not at all.
        // The arrows are the first and last 19 pixels of the bar, y 92 to 110 and 342 to 360; a
        // press between them is used but moves nothing.
        const float top = static_cast<float>(std::max(0, info_.rowCount - 15));
        if (ry <= 110)
            info_.scroll = std::clamp(info_.scroll - 1.0f, 0.0f, top);
        else if (ry >= 342)
            info_.scroll = std::clamp(info_.scroll + 1.0f, 0.0f, top);
        return true;
    }
    if (rx >= 0 && ry >= 0 && rx < kInfoWindowWidth && ry < kInfoWindowHeight)
    {
        info_.dragging = true;
        // The grip point inside the window is kept: gripped at 10, 20 and let go at 300, 200, the
        // window moves to 290, 180.
        info_.dragOffset = {rx, ry};
        return true;
    }
    return false;
}

// Notes first whether a press was under way, since both flags are cleared before returning.
// Closing needs the release on the button too, and a drag moves the window only now.
bool ItemWindows::infoMouseUp(std::int32_t x, std::int32_t y)
{
    const bool used = info_.closePressed || info_.dragging;
    if (info_.closePressed && kInfoCloseButton.contains(x - info_.x, y - info_.y))
    {
        info_.open = false;
        SessionLogPrintf("items: item information window closed");
    }
    if (info_.dragging)
    {
        info_.x = x - info_.dragOffset[0];
        info_.y = y - info_.dragOffset[1];
    }
    info_.closePressed = false;
    info_.dragging = false;
    return used;
}

// Claims the wheel whenever the cursor is over the window, even if all rows fit and nothing moves,
// so it does not scroll something behind.
bool ItemWindows::infoWheel(std::int32_t x, std::int32_t y, std::int32_t delta)
{
    if (!info_.open || !info_.hasContent)
        return false;
    const std::int32_t rx = x - info_.x, ry = y - info_.y;
    if (rx < 0 || ry < 0 || rx >= kInfoWindowWidth || ry >= kInfoWindowHeight)
        return false;
    const float top = static_cast<float>(std::max(0, info_.rowCount - 15));
    // Whole rows: a short wheel step still moves one row.
    info_.scroll = std::clamp(info_.scroll + static_cast<float>(WheelDeltaToRows(delta)), 0.0f, top);
    return true;
}

} // namespace native

namespace native
{

// Gives a text only when the poll reports that a request has run out of time; otherwise the result
// is empty.
std::optional<std::string> ItemWindows::pollPendingRequest(std::uint32_t now)
{
    const auto [opcode, fired] = pending_.poll(now);
    if (!fired)
        return std::nullopt;
    return PendingRequestTimeoutText(opcode);
}

// Lays out the information window from the stored lines: the visible rows, the scroll bar, the
// socket markers and the tooltip of a gem under the cursor. A window without content gives a
// closed view.
ItemDetailView ItemWindows::itemInfoView(std::int32_t cursorX, std::int32_t cursorY)
{
    ItemDetailView view;
    if (!info_.open || !info_.hasContent)
        return view;
    view.open = 1;
    view.x = info_.x;
    view.y = info_.y;
    const bool onClose = kInfoCloseButton.contains(cursorX - info_.x, cursorY - info_.y);
    // 2 is pressed with the cursor still on the button, 1 is the cursor over it, and 0 anything
    // else, so sliding off a pressed button shows it released.
    view.closeState = onClose ? (info_.closePressed ? 2 : 1) : 0;
    view.itemType = info_.item.type;
    view.itemId = info_.item.typeId;
    const std::int32_t first = static_cast<std::int32_t>(info_.scroll);
    for (const TooltipTextLine& line : info_.lines)
    {
        // Rows above the first or beyond fifteen are left out. Scrolled to row 3, a line of row 5
        // is shown at place 2, 30 pixels below the first.
        const std::int32_t shown = line.row - first;
        if (shown < 0 || shown >= 15)
            continue;
        view.lines.push_back({info_.x + 24 + line.xOffset, info_.y + 102 + 15 * shown, line.colour, line.text});
    }
    // The bar: 268 high with two 19-pixel arrows; the thumb grows with the rows that fit.
    const std::int32_t track = 268 - 38;
    const std::int32_t scrollable = std::max(0, info_.rowCount - 15);
    // With 20 rows the thumb is 230 * 15 / 20 = 172 pixels; with 100 rows it would be 34 and is
    // raised to a fifth of the track, 46. If all rows fit, it fills the track and the division is
    // skipped.
    std::int32_t thumb = scrollable > 0 && info_.rowCount > 0 ? track * 15 / info_.rowCount : track;
    thumb = std::max(thumb, track / 5);
    // The thumb's offset starts below the upper arrow. With 20 rows scrolled to the end, 19 + (230
    // - 172) * 5 / 5 = 77, and 77 + 172 = 249 is just where the lower arrow begins.
    view.scrollBar = {info_.x + 229, info_.y + 92, 268, 19 + (scrollable > 0 ? (track - thumb) * first / scrollable : 0),
                      thumb};
    const TooltipItemInfo* info = itemInfoFor(info_.item.type, info_.item.typeId);
    const std::uint8_t kind = ItemKindOfType(info_.item.type);
    // Items of kinds 27 to 30 and 95 get no socket markers, whatever their definition says.
    if (info != nullptr && !(kind >= 27 && kind <= 30) && kind != 95)
    {
        for (std::int32_t i = 0; i < info->fields.socketCount; ++i)
        {
            // Only the first six gems of the record are read; a definition with more sockets shows
            // the rest as empty. Gem 0 is an empty socket, and any other value is the id of an
            // item of type 30.
            const std::uint8_t gem = i < 6 ? info_.item.gems[static_cast<std::size_t>(i)] : 0;
            TooltipElement marker;
            marker.kind = static_cast<std::int32_t>(gem != 0 ? TooltipElementKind::ItemIcon : TooltipElementKind::Marker);
            marker.x = info_.x + 20 + 20 * i;
            marker.y = info_.y + 335;
            marker.width = marker.height = 16;
            marker.colour = 0x7FB4B4B4;
            marker.itemType = 30;
            marker.itemId = gem;
            view.markers.push_back(marker);
            // The tooltip of the first gem under the cursor.
            if (gem != 0 && !view.tooltip.item.visible && i < 6 &&
                ItemRect{marker.x, marker.y, 16, 16}.contains(cursorX, cursorY))
            {
                if (const TooltipItemInfo* gemInfo = itemInfoFor(30, gem))
                {
                    TooltipRequest request = tooltipRequest(30, gem, cursorX, cursorY);
                    view.tooltip.item = LayoutItemTooltip(request, *gemInfo, tooltipFacts(), tooltipServices());
                }
            }
        }
    }
    return view;
}

} // namespace native
