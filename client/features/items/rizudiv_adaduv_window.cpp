/*
 * Runs the Chaotic Square crafting window: it turns mouse, key and drop input into changes of
 * square_, queues the packets that result, and builds the view to be drawn. open sends the first
 * request, handleReply feeds the answers into square_, update refreshes the material marks and the
 * animation, and view reads what they left behind. Presses are noted in mouseDown and mostly take
 * effect in mouseUp, if the pointer is still on the same button. craftReady and the hover marks
 * depend on the last update, so update has to keep running while the window is open.
 */
#include "client/features/items/rizudiv_adaduv_window.h"

#include "client/features/items/item_services.h"
#include "client/features/items/item_tooltip.h"
#include "client/features/items/service_window_frame.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace native
{

namespace
{

// Boxes are x, y, width and height, relative to the window's origin.
constexpr ServiceBox kSquareBody{0, 0, kRizudivAdaduvWidth, kRizudivAdaduvHeight};
constexpr ServiceBox kSquareList{0, 0, 220, 381};
constexpr ServiceBox kSquareScrollStrip{210, 40, 13, 331};
constexpr ServiceBox kSquareCraft{373, 343, 88, 29};
constexpr ServiceBox kSquareClose{558, 19, 16, 16};
constexpr ServiceBox kSquareBooster{307, 293, 32, 32};
constexpr ServiceBox kSquareGoldField{355, 291, 161, 19};
// The four gold box areas are relative to goldBox_.origin, not to the window.
constexpr ServiceBox kGoldBoxText{25, 35, 112, 16};
constexpr ServiceBox kGoldBoxOk{24, 64, 66, 26};
constexpr ServiceBox kGoldBoxCancel{109, 64, 66, 26};
constexpr ServiceBox kGoldBoxClose{169, 1, 23, 23};
// The scroll strip is 331 high with a 19-pixel arrow at each end: 331 - 38 = 293 for the thumb to
// move in.
constexpr std::int32_t kSquareTrack = 293;
constexpr int kCraftChatChannel = 18;
constexpr char kSquareSpecialCode = 'c';
constexpr char kBoosterSpecialCode = 'f';

// A record too short to hold byte 38 gives 0, which matches no special code tested here.
std::uint8_t SpecialCodeOf(const ItemDefinition& definition)
{
    return definition.rawRecord.size() > 38 ? definition.rawRecord[38] : 0;
}

// Bytes 20 and 21, low byte first: 0x34 then 0x12 gives 0x1234. A shorter record gives 0.
std::uint16_t ChargeFlagOf(const ItemDefinition& definition)
{
    const auto& r = definition.rawRecord;
    return r.size() > 21 ? static_cast<std::uint16_t>(r[20] | r[21] << 8) : 0;
}

// Widens one char at a time with no decoding; plain ASCII comes through unchanged.
std::u16string SquareWide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

} // namespace

// False also when the inventory or the definitions are not there yet. The address is checked
// before it is used, since it picks the cell that at() reads.
bool RizudivAdaduvWindow::isSquare(InventoryAddress address)
{
    const std::optional<AuthoritativeInventory> inventory = ServiceInventorySnapshot(host_.world());
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    if (!inventory || definitions == nullptr || !InventoryAddressValid(address))
        return false;
    const InventoryItem& item = inventory->at(InventoryAddressGroup(address), InventoryAddressSlot(address));
    const ItemDefinition* d = item.occupied ? FindItemDefinition(*definitions, item.type, item.typeId) : nullptr;
    return d != nullptr && SpecialCodeOf(*d) == kSquareSpecialCode;
}

// Starts the window afresh for one square: picks its artwork, drops the state of the previous
// square, centres the window and asks the server for the recipes.
void RizudivAdaduvWindow::open(InventoryAddress square)
{
    // These stay 0 for an invalid address or an empty cell, and the request further down then goes
    // out with the zeros.
    std::uint8_t type = 0, id = 0;
    std::uint32_t entry = 0;
    if (const std::optional<AuthoritativeInventory> inventory = ServiceInventorySnapshot(host_.world());
        inventory && InventoryAddressValid(square))
    {
        const InventoryItem& item = inventory->at(InventoryAddressGroup(square), InventoryAddressSlot(square));
        if (item.occupied)
        {
            type = item.type;
            id = item.typeId;
            // A negative table result becomes 0, which below means no table row; cast directly it
            // would turn into a huge number.
            entry = static_cast<std::uint32_t>(std::max(0, table_.typeFor(type, id)));
        }
    }
    // The default artwork, kept when the table has no row for this square. The order is
    // background, list, success, ok button, close button; view picks the success picture by its
    // index, 2.
    artwork_ = {"item_chaotic_square_bg.tga", "item_chaotic_square_list.tga", "item_chaotic_square_success.tga",
                "item_chaotic_square_ok_btn.tga", "item_chaotic_square_close_btn.tga"};
    // The table's button names come without an extension, so it is added here; the other three are
    // used as they stand.
    if (const ChaoticSquareTypeRow* row = entry != 0 ? table_.find(static_cast<std::int32_t>(entry)) : nullptr)
        artwork_ = {"ChaoticSquare/" + row->background, "ChaoticSquare/" + row->list, "ChaoticSquare/" + row->success,
                    "ChaoticSquare/" + row->okButton + ".tga", "ChaoticSquare/" + row->closeButton + ".tga"};
    // view uses hoveredRow_ as an index into the recipes without a range check, so a row left over
    // from another square's list must not survive.
    hoveredRow_ = -1;
    scroll_ = 0;
    craftPressed_ = closePressed_ = false;
    pressedPart_ = 0;
    goldBox_ = {};
    // Without this the first update would count all the time since the last one as a single
    // animation step.
    clock_ = host_.nowMs();
    const auto [w, h] = host_.viewportSize();
    // Offsets of 290 and 200 put the window around the middle: on a 1024 by 768 viewport it opens
    // at 222, 184.
    square_.x = w / 2 - 290;
    square_.y = h / 2 - 200;
    queue(BuildChaoticSquareOpenRequest(square_, square, type, id, entry));
    if (!host_.sheetOpen())
        host_.openSheet();
}

// Closes the window on this side only: no packet is queued and the interaction with the host goes
// on. closeWithDialog ends that too.
void RizudivAdaduvWindow::close()
{
    square_.active = false;
    goldBox_ = {};
    craftPressed_ = closePressed_ = false;
    pressedPart_ = 0;
}

void RizudivAdaduvWindow::closeWithDialog()
{
    close();
    host_.closeInteraction();
}

// Takes an optional so that results of square_ can be passed straight in: no packet means nothing
// to do. Without a world the packet is dropped.
void RizudivAdaduvWindow::queue(const std::optional<WorldPacket>& packet)
{
    if (!packet)
        return;
    if (WorldState* world = host_.world())
        QueueWorldPacket(world, *packet);
}

// Finds the recipe under a window-relative point, as an index into the whole recipe list and not a
// screen row. The edges are exclusive, so x runs from 61 to 179 and the line shared by two rows
// belongs to neither.
std::optional<std::size_t> RizudivAdaduvWindow::rowAt(std::int32_t rx, std::int32_t ry) const
{
    if (rx <= 60 || rx >= 180)
        return std::nullopt;
    for (std::size_t i = firstRow(); i < square_.recipes.size(); ++i)
    {
        // The screen row after scrolling; the cast drops a fraction of scroll_. With firstRow() 0
        // and scroll_ 2, recipe 3 is on screen row 1, whose top is 68, so a y of 75 finds it.
        const std::int32_t r = static_cast<std::int32_t>(i - firstRow()) - static_cast<std::int32_t>(scroll_);
        if (r < 0 || r >= static_cast<std::int32_t>(kRizudivAdaduvRows))
            continue;
        const std::int32_t top = 48 + 20 * r;
        if (ry > top && ry < top + 20)
            return i;
    }
    return std::nullopt;
}

// The materials flag is as fresh as the last update, while the bag check uses the inventory passed
// in. A craft already running blocks another.
bool RizudivAdaduvWindow::craftReady(const AuthoritativeInventory& inventory) const
{
    return (square_.flags & kSquareMaterialsComplete) != 0 && (square_.flags & kSquareCrafting) == 0 &&
           !BagsFull(inventory);
}

// Keeps scroll_ between 0 and the number of rows that do not fit: five rows too many allow 0 to 5.
// The inner max covers lists shorter than the window, because clamp needs an upper bound that is
// not below the lower one.
void RizudivAdaduvWindow::clampScroll()
{
    const float rows = static_cast<float>(square_.recipes.size() - firstRow());
    scroll_ = std::clamp(scroll_, 0.0f, std::max(0.0f, rows - static_cast<float>(kRizudivAdaduvRows)));
}

// An unknown product gives an empty name, and view leaves such a row out.
std::string RizudivAdaduvWindow::productName(std::uint8_t type, std::uint8_t id)
{
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    const ItemDefinition* d = definitions ? FindItemDefinition(*definitions, type, id) : nullptr;
    return d == nullptr ? std::string() : d->nameText;
}

// Despite its name this queues no packet: it looks up the item's definition and offers the item to
// square_, which decides what to do with it. An empty cell or an unknown item changes nothing.
void RizudivAdaduvWindow::sendItem(InventoryAddress address)
{
    if (!square_.active || !InventoryAddressValid(address))
        return;
    const std::optional<AuthoritativeInventory> inventory = ServiceInventorySnapshot(host_.world());
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    if (!inventory || definitions == nullptr)
        return;
    const InventoryItem& item = inventory->at(InventoryAddressGroup(address), InventoryAddressSlot(address));
    if (const ItemDefinition* d = item.occupied ? FindItemDefinition(*definitions, item.type, item.typeId) : nullptr)
        square_.placeItem(address, item, SpecialCodeOf(*d), ChargeFlagOf(*d));
}

// True means that the window has taken the drop, even if nothing was placed. A drop needs a
// selected recipe and a point on the window's body.
bool RizudivAdaduvWindow::dropItem(InventoryAddress address, std::int32_t x, std::int32_t y)
{
    if (!square_.active || !InventoryAddressValid(address) || square_.selected == -1 ||
        !kSquareBody.contains(x - square_.x, y - square_.y))
        return false;
    // Items of group 0 are swallowed here without being placed.
    if (InventoryAddressGroup(address) == 0)
        return true;
    sendItem(address);
    // Refreshes the material marks at once, so they fit the placed item before the next update.
    if (const std::optional<AuthoritativeInventory> inventory = ServiceInventorySnapshot(host_.world()))
        square_.markAvailableMaterials(*inventory);
    return true;
}

// While the gold box has the typing focus, every key is reported as used, also those that change
// nothing.
bool RizudivAdaduvWindow::key(std::int32_t key)
{
    if (!typingGold())
        return false;
    // 13 is Enter and ends the typing, passing the text through goldLimit_ if one is set; 8 is
    // Backspace. Any other printable ASCII character is added, digits or not, up to ten, which is
    // enough for the largest 32-bit amount, 4294967295.
    if (key == 13)
    {
        goldBox_.focus = false;
        if (goldLimit_ != nullptr)
            goldBox_.text = goldLimit_(goldBox_.text);
    }
    else if (key == 8)
    {
        if (!goldBox_.text.empty())
            goldBox_.text.pop_back();
    }
    else if (key >= 32 && key <= 126 && goldBox_.text.size() < 10)
        goldBox_.text.push_back(static_cast<char>(key));
    return true;
}

// Tests the areas in order of precedence: the gold box first, as it lies over the window, then the
// scroll strip, the buttons, the recipe rows and the gold field. What no earlier test has returned
// on can start a drag.
bool RizudivAdaduvWindow::mouseDown(std::int32_t x, std::int32_t y)
{
    if (!square_.active)
        return false;
    const std::int32_t rx = x - square_.x, ry = y - square_.y;
    if (goldBox_.open)
    {
        // The gold box keeps its own screen position, so dragging the window does not move it.
        const std::int32_t bx = x - goldBox_.origin[0], by = y - goldBox_.origin[1];
        if (kGoldBoxText.contains(bx, by))
        {
            goldBox_.focus = true;
            return true;
        }
        // Only the press is noted here; mouseUp acts on it if the pointer is released on the same
        // button.
        goldBox_.okPressed = kGoldBoxOk.contains(bx, by);
        goldBox_.cancelPressed = kGoldBoxCancel.contains(bx, by);
        goldBox_.closePressed = kGoldBoxClose.contains(bx, by);
        if (goldBox_.okPressed || goldBox_.cancelPressed || goldBox_.closePressed)
            return true;
        // A press beside the box's controls ends the typing and tidies the text, but leaves the
        // box open and goes on to the window beneath.
        goldBox_.focus = false;
        if (goldLimit_ != nullptr)
            goldBox_.text = goldLimit_(goldBox_.text);
    }
    if (!kSquareBody.contains(rx, ry))
        return false;
    const std::size_t rows = square_.recipes.size() - firstRow();
    if (kSquareScrollStrip.contains(rx, ry))
    {
        // With every row visible there is nothing to scroll, and the press on the strip is still
        // swallowed.
        if (rows > kRizudivAdaduvRows)
        {
            // The thumb is to the track as the visible rows are to all rows, but at least 8
            // pixels: with twice as many rows as fit it is 146 of 293. view works out the same
            // numbers, so a change here has to be made there too.
            const std::int32_t thumbLength =
                std::max(8, kSquareTrack * static_cast<std::int32_t>(kRizudivAdaduvRows) / static_cast<std::int32_t>(rows));
            const std::int32_t thumbOffset = static_cast<std::int32_t>(
                (kSquareTrack - thumbLength) * scroll_ / static_cast<float>(rows - kRizudivAdaduvRows));
            // The arrows at the ends move one row; a press between them moves 16 rows towards the
            // pointer. Either can overshoot, which clampScroll puts right.
            if (ry <= 58)
                scroll_ -= 1;
            else if (ry >= 352)
                scroll_ += 1;
            else
                scroll_ += ry < thumbOffset + 40 ? -16.0f : 16.0f;
            clampScroll();
        }
        return true;
    }
    const std::optional<AuthoritativeInventory> inventory = ServiceInventorySnapshot(host_.world());
    if (kSquareCraft.contains(rx, ry))
    {
        // The button goes down only when a craft can start, but the press is taken in both cases
        // so that it cannot start a drag.
        craftPressed_ = inventory && craftReady(*inventory);
        return true;
    }
    if (kSquareClose.contains(rx, ry))
    {
        closePressed_ = true;
        return true;
    }
    // There is no return here: a press on a row also runs through the tests below.
    if (const std::optional<std::size_t> row = rowAt(rx, ry))
        queue(square_.selectRecipe(static_cast<std::int32_t>(*row)));
    if (kSquareGoldField.contains(rx, ry))
    {
        const auto [w, h] = host_.viewportSize();
        // Resetting the box drops the text and presses of its previous use before it is centred on
        // the viewport.
        goldBox_ = {};
        goldBox_.open = true;
        goldBox_.origin = {w / 2 - 100, h / 2 - 55};
    }
    // With a result on display, a press that gets this far acknowledges it. If square_ reports
    // that it cannot go on, the window and the interaction close; otherwise the request it may
    // have put into again is queued.
    if ((square_.flags & (kSquareResultSuccess | kSquareResultFailure)) != 0 && inventory)
    {
        std::optional<WorldPacket> again;
        if (!square_.acknowledgeResult(square_.locateSquare(*inventory), again))
        {
            closeWithDialog();
            return true;
        }
        queue(again);
    }
    StartServiceWindowDrag(pressedPart_, dragOffset_, rx, ry);
    return true;
}

// The drag helper works on an array while square_ keeps x and y apart, hence the copy in and out.
// Returns false when no drag is under way.
bool RizudivAdaduvWindow::mouseMove(std::int32_t x, std::int32_t y)
{
    if (!square_.active)
        return false;
    std::array<std::int32_t, 2> origin{square_.x, square_.y};
    if (!DragServiceWindow(origin, pressedPart_, dragOffset_, x, y))
        return false;
    square_.x = origin[0];
    square_.y = origin[1];
    return true;
}

bool RizudivAdaduvWindow::mouseUp(std::int32_t x, std::int32_t y)
{
    if (!square_.active)
        return false;
    // Read before pressedPart_ is cleared on the next line, because the tests below must still
    // know that a drag has just ended.
    const bool moving = pressedPart_ == kServiceDragPart;
    pressedPart_ = 0;
    const std::int32_t rx = x - square_.x, ry = y - square_.y;
    const bool boxPressed = goldBox_.okPressed || goldBox_.cancelPressed || goldBox_.closePressed;
    // A bag item let go here is a drop for the window.
    if (const std::optional<InventoryAddress> carried = host_.carriedItem();
        carried && !moving && !boxPressed && !craftPressed_ && !closePressed_ && square_.selected != -1 &&
        kSquareBody.contains(rx, ry))
    {
        // carried holds its own copy of the address, so it can still be used after the carry has
        // ended.
        host_.endCarry();
        dropItem(*carried, x, y);
        return true;
    }
    if (goldBox_.open && boxPressed)
    {
        const std::int32_t bx = x - goldBox_.origin[0], by = y - goldBox_.origin[1];
        // A button counts only when it was both pressed and released on; both results are worked
        // out before the flags are cleared.
        const bool ok = goldBox_.okPressed && kGoldBoxOk.contains(bx, by);
        const bool cancel = (goldBox_.cancelPressed && kGoldBoxCancel.contains(bx, by)) ||
                            (goldBox_.closePressed && kGoldBoxClose.contains(bx, by));
        goldBox_.okPressed = goldBox_.cancelPressed = goldBox_.closePressed = false;
        if (ok)
        {
            // No value comes back without a parser or for text that the parser refuses. The gold
            // then stays as it was and message 468 is shown; the box closes either way.
            const std::optional<std::uint32_t> value =
                goldValue_ != nullptr ? goldValue_(goldBox_.text) : std::optional<std::uint32_t>();
            if (value)
            {
                std::uint32_t playerGold = 0;
                if (WorldState* world = host_.world())
                {
                    // ownStatus is shared through the world, so the lock is held just long enough
                    // to copy the money; the clamping happens outside it.
                    std::lock_guard<std::mutex> lock(world->mutex);
                    playerGold = world->ownStatus.money;
                }
                square_.gold = ClampCraftGold(*value, playerGold, square_.goldDivisor);
            }
            else
                host_.chatText(31, host_.messageText(468));
            goldBox_.open = false;
        }
        else if (cancel)
            goldBox_.open = false;
        // A release beside the pressed button leaves the box open but is still taken.
        return true;
    }
    if (craftPressed_)
    {
        // Releasing outside the button calls the craft off. startCraft gets the square's place in
        // the current bags, and if it refuses, the window closes together with the interaction.
        craftPressed_ = false;
        if (kSquareCraft.contains(rx, ry) && square_.selected != -1)
            if (const std::optional<AuthoritativeInventory> inventory = ServiceInventorySnapshot(host_.world()))
                if (!square_.startCraft(square_.locateSquare(*inventory)))
                    closeWithDialog();
        return true;
    }
    if (closePressed_)
    {
        closePressed_ = false;
        if (kSquareClose.contains(rx, ry))
            closeWithDialog();
        return true;
    }
    // The end of a drag is not claimed, so the caller sees false for it.
    return !moving && kSquareBody.contains(rx, ry);
}

// A right click takes things out again: the booster from its cell, or a placed material when
// recipe 0 is selected.
bool RizudivAdaduvWindow::rightClick(std::int32_t x, std::int32_t y)
{
    if (!square_.active)
        return false;
    const std::int32_t rx = x - square_.x, ry = y - square_.y;
    bool hit = false;
    if (kSquareBooster.contains(rx, ry))
    {
        square_.clearBooster();
        hit = true;
    }
    // Cell 0 belongs to the product, so material k - 1 sits in cell k; the loop starts at 1 and
    // stops at whichever list is shorter.
    if (square_.selected == 0)
        for (std::size_t k = 1; k < cells_.size() && k <= square_.materials.size(); ++k)
            if (ServiceBox{cells_[k][0], cells_[k][1], 32, 32}.contains(rx, ry))
                hit = square_.removeMaterial(k - 1) || hit;
    // A click on the body is taken even if it removed nothing.
    return hit || kSquareBody.contains(rx, ry);
}

// Works only over the recipe list; positive rows move further down it.
bool RizudivAdaduvWindow::wheel(std::int32_t x, std::int32_t y, std::int32_t rows)
{
    if (!square_.active || !kSquareList.contains(x - square_.x, y - square_.y))
        return false;
    scroll_ += static_cast<float>(rows);
    clampScroll();
    return true;
}

// True for any reply of this window's kind, also when the window is closed and the reply is
// dropped, so that no other handler is offered it.
bool RizudivAdaduvWindow::handleReply(const WorldPacket& packet)
{
    if (!IsChaoticSquareReply(packet.opcode))
        return false;
    if (!square_.active)
        return true;
    // These two replies only update square_. The remaining ones are craft results, which also
    // bring chat lines and a gold change.
    if (packet.opcode == kOpcodeChaoticSquareOpen || packet.opcode == kOpcodeRecipeDetail)
    {
        square_.applyReply(packet);
        return true;
    }
    // Message numbers for use, success and failure, in that order; a table row for the square's
    // entry replaces all three.
    std::array<std::uint32_t, 3> numbers{602, 600, 601};
    if (const ChaoticSquareTypeRow* row =
            square_.recipeEntryId != 0 ? table_.find(static_cast<std::int32_t>(square_.recipeEntryId)) : nullptr)
        numbers = {static_cast<std::uint32_t>(row->useMessage), static_cast<std::uint32_t>(row->successMessage),
                   static_cast<std::uint32_t>(row->failMessage)};
    // An empty payload counts as result 0.
    const std::uint8_t result = packet.payload.empty() ? 0 : packet.payload[0];
    const CraftResultLines lines = CraftResultMessages(square_, result, numbers);
    for (const std::uint32_t number : lines.messages)
        host_.chatText(kCraftChatChannel, host_.messageText(number));
    if (lines.goldSpent)
        if (WorldState* world = host_.world())
        {
            // Taken after the chat lines are out, so the lock is not held while the host is
            // called.
            std::lock_guard<std::mutex> lock(world->mutex);
            const std::uint32_t money = world->ownStatus.money;
            // The money is lowered here without waiting for the server to send the new amount, and
            // it stops at 0: 100 less 30 leaves 70, and 100 less 150 leaves 0 instead of wrapping
            // around.
            StampRevision(world->ownStatus, money > lines.spent ? money - lines.spent : 0);
        }
    return true;
}

// Does the work of one frame. With a recipe selected, the materials are first marked against the
// current bags, and the completeness flag is then set or cleared from those marks, so the order of
// the two matters.
void RizudivAdaduvWindow::update(std::int32_t mouseX, std::int32_t mouseY)
{
    if (!square_.active)
        return;
    const std::int32_t rx = mouseX - square_.x, ry = mouseY - square_.y;
    if (square_.selected != -1)
        if (const std::optional<AuthoritativeInventory> inventory = ServiceInventorySnapshot(host_.world()))
        {
            square_.markAvailableMaterials(*inventory);
            if (square_.materialsComplete())
                square_.flags |= kSquareMaterialsComplete;
            else
                square_.flags &= ~kSquareMaterialsComplete;
            // Material k is drawn in cell k + 1, after the product. Materials beyond the cell
            // table get no hover mark, just as view draws no icon for them.
            for (std::size_t k = 0; k < square_.materials.size() && k + 1 < cells_.size(); ++k)
                square_.materials[k].hovered =
                    ServiceBox{cells_[k + 1][0], cells_[k + 1][1], 32, 32}.contains(rx, ry);
            square_.productHovered = ServiceBox{cells_[0][0], cells_[0][1], 32, 32}.contains(rx, ry);
        }
    const std::optional<std::size_t> row = rowAt(rx, ry);
    hoveredRow_ = row ? static_cast<std::int32_t>(*row) : -1;
    // A reply may have brought a shorter list since the last frame, which would leave scroll_ past
    // its end.
    clampScroll();
    const std::uint32_t now = host_.nowMs();
    // Milliseconds since the last update as seconds: 16 ms gives 0.016.
    const float seconds = static_cast<float>(now - clock_) / 1000.0f;
    clock_ = now;
    // A step of the animation can hand back a packet, which goes out here.
    queue(square_.step(seconds));
}

// Builds a fresh picture of the window from the present state and changes none of it. A closed
// window or a lacking inventory gives a view whose open flag is not set. Row and material hover
// come from the last update, while button states use the pointer passed in.
ChaoticSquareView RizudivAdaduvWindow::view(std::int32_t mouseX, std::int32_t mouseY)
{
    ChaoticSquareView v;
    if (!square_.active)
        return v;
    const std::optional<AuthoritativeInventory> inventory = ServiceInventorySnapshot(host_.world());
    if (!inventory)
        return v;
    const std::int32_t ox = square_.x, oy = square_.y, rx = mouseX - ox, ry = mouseY - oy;
    v.open = true;
    v.x = ox;
    v.y = oy;
    v.mouseX = mouseX;
    v.mouseY = mouseY;
    v.successArt = SquareWide(artwork_[2]);
    v.successShown = (square_.flags & kSquareCrafting) != 0 && square_.animState == 1;
    v.buttonState = ServiceButtonState(kSquareCraft, rx, ry, craftPressed_, craftReady(*inventory));
    v.closeState = ServiceButtonState(kSquareClose, rx, ry, closePressed_);
    for (std::size_t i = firstRow(); i < square_.recipes.size(); ++i)
    {
        // The same row arithmetic as in rowAt; the two must agree, or clicks would select a
        // different recipe from the one drawn.
        const std::int32_t r = static_cast<std::int32_t>(i - firstRow()) - static_cast<std::int32_t>(scroll_);
        if (r < 0 || r >= static_cast<std::int32_t>(kRizudivAdaduvRows))
            continue;
        // Recipe 0 stands for no fixed product, so its label is message 603 instead of an item
        // name.
        const std::string name =
            i == 0 ? host_.messageText(603) : productName(square_.recipes[i].type, square_.recipes[i].id);
        // The position comes from the index, so a nameless row leaves a gap and does not shift the
        // rows below it.
        if (name.empty())
            continue;
        v.texts.push_back({SquareWide(name), ox + 60, oy + 48 + 20 * r,
                           RecipeRowColour(static_cast<std::int32_t>(i) == square_.selected,
                                           static_cast<std::int32_t>(i) == hoveredRow_)});
    }
    const std::size_t rows = square_.recipes.size() - firstRow();
    v.scrollBar.x = ox + kSquareScrollStrip.x;
    v.scrollBar.y = oy + kSquareScrollStrip.y;
    v.scrollBar.height = kSquareScrollStrip.h;
    if (rows > kRizudivAdaduvRows)
    {
        // The thumb reaches its lowest place, track less thumb length, when scroll_ equals the
        // number of rows that do not fit.
        v.scrollBar.thumbLength =
            std::max(8, kSquareTrack * static_cast<std::int32_t>(kRizudivAdaduvRows) / static_cast<std::int32_t>(rows));
        v.scrollBar.thumbOffset = static_cast<std::int32_t>((kSquareTrack - v.scrollBar.thumbLength) * scroll_ /
                                                            static_cast<float>(rows - kRizudivAdaduvRows));
        v.scrollBar.upState = ServiceBox{210, 40, 13, 19}.contains(rx, ry) ? 1 : 0;
        v.scrollBar.downState = ServiceBox{210, 352, 13, 19}.contains(rx, ry) ? 1 : 0;
    }
    // Stays unoccupied unless something is hovered. Later assignments win: booster, then list row,
    // then material, then product.
    InventoryItem tooltip;
    // Makes an item for display only. The occupied flag has to be set, since the tooltip lookup at
    // the end depends on it.
    const auto icon = [](std::uint8_t type, std::uint8_t id, std::uint8_t count)
    {
        InventoryItem item;
        item.type = type;
        item.typeId = id;
        item.count = count;
        item.occupied = true;
        return item;
    };
    if (square_.selected != -1)
    {
        // Recipe 0 has no product icon; its materials are still drawn.
        if (square_.selected > 0)
            v.items.push_back({icon(square_.recipes[square_.selected].type, square_.recipes[square_.selected].id,
                                    square_.productCount),
                               ox + cells_[0][0], oy + cells_[0][1]});
        for (std::size_t k = 0; k < square_.materials.size() && k + 1 < cells_.size(); ++k)
        {
            const CraftMaterial& m = square_.materials[k];
            v.items.push_back({icon(m.type, m.id, m.count), ox + cells_[k + 1][0], oy + cells_[k + 1][1],
                               MaterialCellColour(m)});
        }
    }
    if ((square_.flags & kSquareBoosterPlaced) != 0 && square_.boosterType != 0)
    {
        v.items.push_back({icon(square_.boosterType, square_.boosterId, 1), ox + kSquareBooster.x, oy + kSquareBooster.y});
        if (kSquareBooster.contains(rx, ry))
            tooltip = icon(square_.boosterType, square_.boosterId, 1);
    }
    // Above 0 leaves out both -1, no row, and recipe 0, which has no product to describe.
    if (hoveredRow_ > 0)
        tooltip = icon(square_.recipes[hoveredRow_].type, square_.recipes[hoveredRow_].id, 1);
    if (square_.selected != -1)
    {
        for (const CraftMaterial& m : square_.materials)
            if (m.hovered)
                tooltip = icon(m.type, m.id, m.count);
        if (square_.productHovered && square_.selected > 0)
            tooltip = icon(square_.recipes[square_.selected].type, square_.recipes[square_.selected].id, 1);
        const std::u16string rate = SuccessRateText(square_);
        // Right-aligned at 515 by reckoning 6 pixels a character: a text of 3 characters starts at
        // 497. The gold amount below is placed the same way.
        v.texts.push_back({rate, ox + 515 - 6 * static_cast<std::int32_t>(rate.size()), oy + 318});
    }
    const std::string gold = GroupedGold(square_.gold);
    v.texts.push_back(
        {SquareWide(gold), ox + 515 - 6 * static_cast<std::int32_t>(gold.size()), oy + 291, PriceTextColour(gold)});
    if (goldBox_.open)
    {
        SquareAmountInputView& box = v.amountInput;
        box.visible = true;
        box.x = goldBox_.origin[0];
        box.y = goldBox_.origin[1];
        box.editing = goldBox_.focus;
        box.text = goldBox_.text;
        // Lit under the pointer, pressed only while the pointer stays on the pressed box.
        const std::int32_t bx = mouseX - box.x, by = mouseY - box.y;
        box.okState = ServiceButtonState(kGoldBoxOk, bx, by, goldBox_.okPressed);
        box.cancelState = ServiceButtonState(kGoldBoxCancel, bx, by, goldBox_.cancelPressed);
        box.closeState = ServiceButtonState(kGoldBoxClose, bx, by, goldBox_.closePressed);
    }
    // The name and the item are filled in together, and only when the definition is found.
    if (tooltip.occupied)
        if (const ItemDefinitionMap* definitions = host_.itemDefinitions())
            if (const ItemDefinition* d = FindItemDefinition(*definitions, tooltip.type, tooltip.typeId))
            {
                v.tooltipName = ServiceItemName(*d);
                v.tooltipItem = tooltip;
            }
    // The banners show only while the pulse runs; its base and offset add up to the scale they are
    // drawn at.
    if ((square_.flags & kSquareBannerPulsing) != 0)
    {
        v.successBanner = (square_.flags & kSquareResultSuccess) != 0;
        v.failBanner = (square_.flags & kSquareResultFailure) != 0;
        v.bannerScale = square_.pulseBase + square_.pulseOffset;
    }
    return v;
}

} // namespace native
