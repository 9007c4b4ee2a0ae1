/*
 * Runs the window that rerolls an item's craft code, in mode 0 with a rune and in mode 1 with the
 * item alone. The cells hold inventory addresses, not items, so each use looks the item up in a
 * fresh snapshot. A roll is queued on world->outgoingPackets, and handleReply() later writes the
 * returned code into the shared inventory; both happen under the world mutex. update() drops cells
 * whose items moved or vanished and then steps the auto reroll, which repeats mode 0 rolls until
 * its target is reached or it stops. open() must come first, because the input, update and view
 * methods do nothing while the window is closed.
 */
#include "client/features/items/recreate_window.h"

#include "client/features/items/item_action_facts.h"
#include "client/features/items/item_kinds.h"
#include "client/features/items/service_window_frame.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/ui/layout_helpers.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <mutex>

namespace native
{

namespace
{

struct RecreateLayout
{
    ServiceBox close, back, roll;
    std::array<std::array<std::int32_t, 2>, 2> cells;
    std::int32_t cellCount;
    std::uint32_t description;
};

// Indexed by state_.mode: entry 0 has an item cell and a rune cell, entry 1 has the item cell
// alone. The last number is the message id of the description text.
constexpr RecreateLayout kRecreateLayouts[2]{
    {{468, 12, 22, 22}, {94, 300, 66, 26}, {342, 379, 65, 27}, {{{357, 270}, {357, 91}}}, 2, 5506},
    {{483, 3, 22, 22}, {97, 302, 66, 26}, {349, 390, 65, 27}, {{{368, 146}, {0, 0}}}, 1, 5508},
};
// The body is 363 high, yet the roll buttons start at y 379 and 390. They lie below it, so hit
// tests must try them before rejecting a point outside the body.
constexpr ServiceBox kRecreateBody{0, 0, 505, 363};
constexpr std::uint32_t kRecreateFlashMs = 500;

std::optional<std::int32_t> RecreateCellAt(const RecreateLayout& layout, std::int32_t x, std::int32_t y,
                                           bool drop)
{
    // The span is cut to cellCount, so the {0, 0} padding of mode 1 cannot be hit as a second
    // cell.
    return ServiceCellAt(std::span(layout.cells.data(), static_cast<std::size_t>(layout.cellCount)), x, y, drop);
}

// Record layout: byte 0 is the result, byte 1 the group, byte 2 the slot, and bytes 3 to 23 the 21
// characters of the craft code.
RuneRollReply ReadRollRecord(const std::vector<std::uint8_t>& p)
{
    // The buffer starts as zeros and at most 24 bytes are copied, so a short payload reads as
    // zeros behind its end and a long one is cut.
    std::array<std::uint8_t, 24> bytes{};
    std::copy_n(p.begin(), std::min<std::size_t>(p.size(), 24), bytes.begin());
    RuneRollReply r;
    r.result = bytes[0];
    r.group = bytes[1];
    r.slot = bytes[2];
    std::copy(bytes.begin() + 3, bytes.end(), r.craftCode.begin());
    return r;
}

} // namespace

// Requests and replies share these two opcodes, so the same constants are used in the Build
// functions below.
bool IsRecreateReply(std::uint16_t opcode)
{
    return opcode == kOpcodeRuneRoll || opcode == kOpcodeRecreateSingle;
}

// Accepts any non-empty payload. A one-byte refusal such as {1} gives result 1 with group, slot
// and code all zero.
std::optional<RuneRollReply> ParseRuneRollReply(const std::vector<std::uint8_t>& payload)
{
    if (payload.empty())
        return std::nullopt;
    return ReadRollRecord(payload);
}

// Stricter than the rune version: a success must carry the full 24 bytes, while a refusal needs
// only its first byte.
std::optional<RuneRollReply> ParseRecreateSingleReply(const std::vector<std::uint8_t>& payload)
{
    if (payload.empty())
        return std::nullopt;
    // On a refusal the remaining bytes are ignored, so the caller gets the result code and default
    // values for the rest.
    if (payload[0] != 0)
    {
        RuneRollReply r;
        r.result = payload[0];
        return r;
    }
    if (payload.size() < 24)
        return std::nullopt;
    return ReadRollRecord(payload);
}

// The payload is eight bytes, with the rune's address ahead of the item's. Swapping the pairs
// would name the wrong item as the rune.
WorldPacket BuildRuneRollRequest(std::uint8_t runeGroup, std::uint8_t runeSlot, std::uint8_t itemGroup,
                                 std::uint8_t itemSlot, std::uint32_t npcId)
{
    WorldPacket packet{kOpcodeRuneRoll, {runeGroup, runeSlot, itemGroup, itemSlot}};
    // The id goes out lowest byte first: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        packet.payload.push_back(static_cast<std::uint8_t>(npcId >> (8 * i)));
    return packet;
}

WorldPacket BuildRecreateSingleRequest(std::uint8_t itemGroup, std::uint8_t itemSlot)
{
    return {kOpcodeRecreateSingle, {itemGroup, itemSlot}};
}

// Returns false, with nothing written, for an address outside 6 groups of 24 slots or for an empty
// slot. The caller must hold the world mutex when the inventory is the shared one.
bool WriteCraftCode(AuthoritativeInventory& inventory, std::uint8_t group, std::uint8_t slot,
                    const std::array<char, 21>& code)
{
    if (group >= 6 || slot >= 24 || !inventory.at(group, slot).occupied)
        return false;
    // A code of the wrong length is not an error: the item's old code is replaced by zeros and the
    // result is still true. Without a NUL in the array the length counts as 21, so that code is
    // dropped as well.
    std::array<char, 21> stored{};
    const auto end = std::find(code.begin(), code.end(), '\0');
    // Only a code of exactly 20 characters is kept; zero-filled behind its NUL.
    if (end - code.begin() == 20)
        std::copy(code.begin(), end, stored.begin());
    inventory.at(group, slot).craftCode = stored;
    return true;
}

// ---- Craft code stats and the auto reroll's target ------------------------------------------

std::int32_t CraftCodeStat(const std::array<char, 21>& code, std::size_t stat)
{
    // Each stat takes two decimal digits, so stat 1 is read from characters 2 and 3. In a code
    // beginning "0512", stat 0 is 5 and stat 1 is 12.
    const char a = code[2 * stat], b = code[2 * stat + 1];
    // A cleared code holds NULs rather than digits, so -1 keeps "no value" apart from a real "00".
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return (a - '0') * 10 + (b - '0');
}

// Adds the first six stats only. With two digits each the sum cannot pass 6 * 99 = 594, which is
// also the upper limit of the sum setting.
std::int32_t CraftCodePrimarySum(const std::array<char, 21>& code)
{
    std::int32_t sum = 0;
    // The clamp makes an unreadable stat count as 0; otherwise each one would take 1 off the sum.
    for (std::size_t i = 0; i < 6; ++i)
        sum += std::max(0, CraftCodeStat(code, i));
    return sum;
}

std::u16string CraftCodeStatsText(const std::array<char, 21>& code)
{
    std::u16string text;
    for (std::size_t i = 0; i < 9; ++i)
    {
        const std::int32_t value = CraftCodeStat(code, i);
        // Leaves out both unreadable stats (-1) and zero ones, so a cleared code gives an empty
        // string.
        if (value <= 0)
            continue;
        if (!text.empty())
            text += u"  ";
        const std::string digits = std::to_string(value);
        text += kCraftStatLabels[i];
        text += u' ';
        // Decimal digits are ASCII, so each char can be widened to UTF-16 by a plain copy.
        text.append(digits.begin(), digits.end());
    }
    return text;
}

// Each minimum that is set and the sum minimum must hold together. A minimum of 0 means the stat
// is ignored, and an unreadable stat fails any minimum that is set, since -1 is below it.
bool RuneRollTarget::reachedBy(const std::array<char, 21>& code) const
{
    for (std::size_t i = 0; i < 9; ++i)
        if (minimums[i] != 0 && CraftCodeStat(code, i) < minimums[i])
            return false;
    return CraftCodePrimarySum(code) >= sumMinimum;
}

// An empty target would be met by every code, which is why start() refuses one.
bool RuneRollTarget::empty() const
{
    return sumMinimum == 0 && std::all_of(minimums.begin(), minimums.end(), [](std::uint8_t m) { return m == 0; });
}

// Returns true when the run was accepted, even if it ends at once because the item already meets
// the target. In that case the caller still has to step the run to get its closing report.
bool AutoRerollRun::start(const RuneRollSettings& settings, const std::array<char, 21>& code, std::uint32_t now)
{
    if (settings.target.empty())
        return false;
    if (!run_.start(AutomationSettings{1, settings.maxAttempts, 1, 0}, now))
        return false;
    // Stored only after run_ accepted the start, so a refused start leaves the previous target and
    // limit in place.
    target_ = settings.target;
    maxAttempts_ = settings.maxAttempts;
    if (target_.reachedBy(code))
        run_.finish(kAutomationFinished);
    return true;
}

// True tells the caller to send one roll now. Losing permission, as when the window is not in mode
// 0, cancels a running run instead of pausing it.
bool AutoRerollRun::beginStep(bool allowed, bool unchanged, std::uint32_t runesLeft, std::uint32_t now)
{
    if (run_.running() && !allowed)
    {
        run_.cancel();
        return false;
    }
    return run_.beginStep({true, true, unchanged, runesLeft > 0, true}, now);
}

// Matched means that the reply is for the item this run rolls. Only a matching reply can count as
// reaching the target, however good the code is.
void AutoRerollRun::onRollReply(bool refused, bool matched, const std::array<char, 21>& code, std::uint32_t now)
{
    // Read before recordResult(), so that it describes the run as it was when the reply arrived.
    const bool waited = run_.running() && run_.awaitingReply();
    run_.recordResult(refused, true, matched && target_.reachedBy(code), now);
    // A roll of another cell while the run waited: the item is not what the run rolls.
    if (waited && !refused && !matched)
        run_.stop(kAutomationItemChanged);
}

// Folds the run's stop reasons into a smaller set: 5 and 6 both become 4, as both mean that the
// item changed. A reason without a case gives 0.
std::uint8_t AutoRerollRun::outcome() const
{
    switch (run_.stopReason())
    {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 5:
    case 6: return 4;
    case 7: return 5;
    case 9: return 6;
    case 10: return 7;
    default: return 0;
    }
}

// The text must stay plain ASCII, because stepAutoReroll() widens it to UTF-16 one char at a time.
std::string AutoRerollRun::statusText() const
{
    const char* reason = "running";
    switch (run_.stopReason())
    {
    case 1: reason = "target reached"; break;
    case 2: reason = "attempt limit, target not reached"; break;
    case 3: reason = "no scroll left, target not reached"; break;
    case 5:
    case 6: reason = "the item changed"; break;
    case 7: reason = "the server refused"; break;
    case 9: reason = "no reply from the server, the last roll is unknown"; break;
    case 10: reason = "cancelled"; break;
    default: break;
    }
    const std::string rolls = std::to_string(run_.repliesReceived());
    return "Auto Reroll: " + rolls + " roll(s), " + rolls + " scroll(s) used; stopped: " + reason + ".";
}

// Turns a point relative to the panel's top left corner into a control number: 0 to 8 lower a stat
// minimum, 10 to 18 raise it, 20 and 21 change the sum, 22 and 23 the attempt limit, and 24 starts
// or stops the run.
std::optional<std::int32_t> AutoRerollButtonAt(std::int32_t x, std::int32_t y)
{
    for (std::int32_t i = 0; i < 9; ++i)
    {
        // The nine stats form three columns 86 apart and three rows 26 apart. Stat 4 is in the
        // middle: its lower button covers x 124 to 141 and y 56 to 77, and its raise button at x
        // 156 to 173 returns 14.
        const std::int32_t cx = 86 * (i % 3), cy = 26 * (i / 3);
        if (y >= 30 + cy && y < 52 + cy)
        {
            if (x >= 38 + cx && x < 56 + cx)
                return i;
            if (x >= 70 + cx && x < 88 + cx)
                return 10 + i;
        }
    }
    if (y >= 110 && y <= 131)
    {
        if (x >= 178 && x <= 195)
            return 20;
        if (x >= 242 && x < 260)
            return 21;
    }
    if (y >= 136 && y <= 157)
    {
        if (x >= 96 && x <= 113)
            return 22;
        if (x >= 148 && x <= 165)
            return 23;
        if (x >= 178 && x < 260)
            return 24;
    }
    return std::nullopt;
}

// ---- The window -----------------------------------------------------------------------------

std::optional<AuthoritativeInventory> RecreateWindow::snapshot()
{
    return ServiceInventorySnapshot(host_.world());
}

void RecreateWindow::open(std::uint8_t mode, const std::u16string& nameLine, const std::u16string& titleLine)
{
    // Reopening goes through close() first, so an earlier run is cancelled and the old cells
    // release their busy marks before the state is filled again.
    close();
    if (!host_.sheetOpen())
    {
        host_.endCarry();
        host_.openSheet();
    }
    state_.open = true;
    // Any non-zero mode becomes 1, because the mode indexes the two-entry layout table.
    state_.mode = mode == 0 ? 0 : 1;
    const auto [sheetX, sheetY] = host_.sheetOrigin();
    // Placed to the left of the sheet if 505 pixels fit there, otherwise 452 to the right of its
    // origin. A sheet at x 600 puts the window at 95, and one at x 400 puts it at 852.
    state_.origin = {sheetX - 505 >= 0 ? sheetX - 505 : sheetX + 452, std::max(0, sheetY)};
    state_.nameLine = nameLine;
    state_.titleLine = titleLine;
    state_.description = host_.wrapText(host_.messageText(kRecreateLayouts[state_.mode].description), 193);
    if (WorldState* world = host_.world())
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        // Takes the current move counter as the starting point, so moves confirmed before opening
        // do not empty a cell.
        state_.seenMovesConfirmed = world->inventory.movesConfirmed;
    }
    SessionLogPrintf("items: recreate window at %d,%d in mode %u", state_.origin[0], state_.origin[1],
                     static_cast<unsigned>(state_.mode));
}

void RecreateWindow::close()
{
    if (!state_.open)
        return;
    // The cancelled run is stepped here because update() returns early once the window is closed,
    // and the closing message would then have to wait. Both calls and clearCell() need the old
    // state, so they come before the reset.
    autoReroll_.cancel();
    stepAutoReroll();
    clearCell(0);
    state_ = RecreateWindowState{};
    SessionLogPrintf("items: recreate window closed");
}

// Checks against the current inventory whether a cell may take the item. Mode 1 has only cell 0;
// in mode 0 the rune cell also requires an item in cell 0 and a definition whose special code
// marks a recreation rune.
bool RecreateWindow::cellAccepts(std::int32_t cell, InventoryAddress address)
{
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (!inventory || !InventoryAddressValid(address))
        return false;
    const InventoryItem& item = inventory->at(InventoryAddressGroup(address), InventoryAddressSlot(address));
    if (!item.occupied)
        return false;
    const std::uint8_t kind = ItemKindOfType(item.type);
    if (state_.mode == 1)
        return cell == 0 && IsEnchantableCategory(kind);
    if (cell == 0)
        return RuneRollKindAllowed(kind);
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    const ItemDefinition* definition =
        definitions ? FindItemDefinition(*definitions, item.type, item.typeId) : nullptr;
    return cell == 1 && state_.cells[0].set && definition != nullptr &&
           IsRecreationRuneCode(ReadItemRecordFields(*definition).specialCode);
}

// Empties a cell and releases its busy mark, which exists only in mode 0. A rune cannot stay
// without its item, so clearing cell 0 clears cell 1 too; the recursion ends there.
void RecreateWindow::clearCell(std::int32_t cell)
{
    RecreateCell& c = state_.cells[cell];
    if (c.set && state_.mode == 0)
        host_.busyCells().mark(c.group, c.slot, 0);
    c = {};
    if (cell == 0 && state_.mode == 0)
        clearCell(1);
}

// Stores the address alone; the item stays in the inventory. Filling cell 0 in mode 0 drops the
// rune, so it has to be placed after the item.
void RecreateWindow::setCell(std::int32_t cell, InventoryAddress address)
{
    clearCell(cell);
    if (cell == 0 && state_.mode == 0)
        clearCell(1);
    state_.cells[cell] = {InventoryAddressGroup(address), InventoryAddressSlot(address), true};
    if (state_.mode == 0)
        host_.busyCells().mark(state_.cells[cell].group, state_.cells[cell].slot, 1);
    SessionLogPrintf("items: recreate cell %d holds %u %u", static_cast<int>(cell),
                     static_cast<unsigned>(state_.cells[cell].group),
                     static_cast<unsigned>(state_.cells[cell].slot));
}

// Uses the first cell that accepts the item: it is removed if that cell already holds this
// address, otherwise it replaces the content. An item that no cell accepts changes nothing.
void RecreateWindow::toggleItem(InventoryAddress address)
{
    state_.pickedCell = -1;
    const std::int32_t cells = state_.mode == 0 ? 2 : 1;
    for (std::int32_t cell = 0; cell < cells; ++cell)
    {
        if (!cellAccepts(cell, address))
            continue;
        const RecreateCell& c = state_.cells[cell];
        if (c.set && c.group == InventoryAddressGroup(address) && c.slot == InventoryAddressSlot(address))
            clearCell(cell);
        else
            setCell(cell, address);
        return;
    }
}

// Queues one manual roll. It does nothing without an item, without a rune in mode 0, or while the
// auto reroll blocks rolls, so that two rolls are not mixed up when replies arrive.
void RecreateWindow::sendRequest()
{
    WorldState* world = host_.world();
    if (world == nullptr || !state_.cells[0].set || rollBlocked())
        return;
    const RecreateCell& item = state_.cells[0];
    if (state_.mode == 0)
    {
        const RecreateCell& rune = state_.cells[1];
        if (!rune.set)
            return;
        {
            std::lock_guard<std::mutex> lock(world->mutex);
            world->outgoingPackets.push_back(
                BuildRuneRollRequest(rune.group, rune.slot, item.group, item.slot, host_.serviceNpcId()));
        }
        SessionLogPrintf("items: rune roll request for %u %u (rune %u %u)", static_cast<unsigned>(item.group),
                         static_cast<unsigned>(item.slot), static_cast<unsigned>(rune.group),
                         static_cast<unsigned>(rune.slot));
        // Every manual roll wants its rune placed again.
        host_.busyCells().mark(rune.group, rune.slot, 0);
        // rune refers to this very cell, so the busy mark has to be released before the reset
        // wipes the address. The item in cell 0 stays for the next roll.
        state_.cells[1] = {};
        return;
    }
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        world->outgoingPackets.push_back(BuildRecreateSingleRequest(item.group, item.slot));
    }
    SessionLogPrintf("items: recreate request for %u %u", static_cast<unsigned>(item.group),
                     static_cast<unsigned>(item.slot));
}

// Returns true for either recreate opcode, even if the payload is unusable or there is no world,
// so the packet counts as handled.
bool RecreateWindow::handleReply(const WorldPacket& packet)
{
    if (!IsRecreateReply(packet.opcode))
        return false;
    const bool rune = packet.opcode == kOpcodeRuneRoll;
    const std::optional<RuneRollReply> reply =
        rune ? ParseRuneRollReply(packet.payload) : ParseRecreateSingleReply(packet.payload);
    WorldState* world = host_.world();
    if (!reply || world == nullptr)
        return true;
    if (reply->result == 0)
    {
        InventoryItem rolled;
        {
            // The new code is written and the item copied out under one lock, so both belong
            // together and the rest can run unlocked. For an address out of range, rolled stays at
            // its default.
            std::lock_guard<std::mutex> lock(world->mutex);
            if (WriteCraftCode(world->inventory, reply->group, reply->slot, reply->craftCode))
                ++world->inventory.revision;
            if (reply->group < 6 && reply->slot < 24)
                rolled = world->inventory.at(reply->group, reply->slot);
        }
        const AutomationRun& run = autoReroll_.run();
        // Only a reply the run is waiting for, or one still due when it stopped, is passed on. The
        // answer to a manual roll must not count as an attempt.
        if (rune && ((run.running() && run.awaitingReply()) || run.replyPendingAtStop()))
        {
            const bool matched = MakeInventoryAddress(reply->group, reply->slot) == autoRerollItemAddress_ &&
                                 rolled.occupied;
            // The roll itself changed the item, so the reference copy is renewed; otherwise the
            // next step would compare the item with its state before the roll.
            if (matched)
                autoRerollItemCopy_ = rolled;
            autoReroll_.onRollReply(false, matched, rolled.occupied ? rolled.craftCode : reply->craftCode,
                                    host_.nowMs());
        }
        SessionLogPrintf("items: recreate answer for %u %u: %s", static_cast<unsigned>(reply->group),
                         static_cast<unsigned>(reply->slot),
                         rolled.occupied ? WideToUtf8(CraftCodeStatsText(rolled.craftCode)).c_str()
                                         : "empty");
        state_.flashActive = true;
        state_.flashEndTick = host_.nowMs() + kRecreateFlashMs;
        state_.flashFalling = false;
        host_.uiSound(14);
        return true;
    }
    // The run is told of the refusal before the player is; matched is false because no item was
    // rolled.
    if (rune)
        autoReroll_.onRollReply(true, false, reply->craftCode, host_.nowMs());
    // A refused single recreate always gives a message and a sound, while a refused rune roll does
    // so only for result 1.
    if (!rune || reply->result == 1)
    {
        host_.chatText(18, host_.messageText(rune ? 5502 : 5503));
        host_.uiSound(15);
    }
    return true;
}

void RecreateWindow::update()
{
    if (!state_.open)
        return;
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    if (!inventory)
        return;
    // Looks for a cell whose address was the source or the destination of the last confirmed move,
    // since that slot may now hold something else.
    if (inventory->movesConfirmed != state_.seenMovesConfirmed)
    {
        const auto& m = inventory->lastMove;
        bool matched = false;
        for (std::int32_t i = 0; i < 2 && !matched; ++i)
        {
            const RecreateCell& c = state_.cells[i];
            if (c.set && ((c.group == m[0] && c.slot == m[1]) || (c.group == m[2] && c.slot == m[3])))
            {
                clearCell(i);
                if (state_.pickedCell < 0)
                    host_.endCarry();
                matched = true;
            }
        }
        // The counter is accepted only once no cell matches. After a match the next update checks
        // the same move again, and this ends because each match empties a cell.
        if (!matched)
            state_.seenMovesConfirmed = inventory->movesConfirmed;
    }
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    for (std::int32_t i = 0; i < 2; ++i)
    {
        const RecreateCell& c = state_.cells[i];
        if (!c.set)
            continue;
        const InventoryItem& item = inventory->at(c.group, c.slot);
        // An item that is gone or has no definition cannot stay in a cell. Clearing cell 0 in mode
        // 0 also empties cell 1, which the next pass then skips.
        if (!item.occupied || definitions == nullptr ||
            FindItemDefinition(*definitions, item.type, item.typeId) == nullptr)
            clearCell(i);
    }
    if (state_.flashActive)
    {
        // The signed difference stays right when the 32-bit tick counter wraps: an end of 0x10
        // seen at 0xFFFFFFF0 still leaves 32 ms.
        const std::int32_t left = static_cast<std::int32_t>(state_.flashEndTick - host_.nowMs());
        if (left > 0 && state_.cells[0].set)
            state_.flashLevel = TimedPanelAlpha(static_cast<std::uint32_t>(left), state_.flashFalling);
        else
        {
            state_.flashActive = false;
            state_.flashFalling = false;
            state_.flashLevel = 0;
        }
    }
    stepAutoReroll();
}

// Besides a running run, this covers the time after a stop in which the run does not allow a
// restart yet.
bool RecreateWindow::rollBlocked()
{
    return autoReroll_.run().running() || autoReroll_.run().restartBlocked(host_.nowMs());
}

void RecreateWindow::pressAutoRerollButton(std::int32_t control)
{
    if (control == 24)
    {
        // Button 24 works as a switch. The cancel only marks the run as stopped; the next
        // stepAutoReroll() writes the message.
        if (autoReroll_.run().running())
        {
            autoReroll_.cancel();
            return;
        }
        if (state_.mode != 0 || !state_.cells[0].set || !state_.cells[1].set)
            return;
        if (autoReroll_.run().restartBlocked(host_.nowMs()))
        {
            autoRerollStatus_ = u"Waiting for the last reply.";
            return;
        }
        const std::optional<AuthoritativeInventory> inventory = snapshot();
        if (!inventory)
            return;
        const InventoryItem& item = inventory->at(state_.cells[0].group, state_.cells[0].slot);
        const InventoryItem& rune = inventory->at(state_.cells[1].group, state_.cells[1].slot);
        if (!item.occupied || !rune.occupied)
            return;
        if (!autoReroll_.start(autoRerollSettings_, item.craftCode, host_.nowMs()))
        {
            autoRerollStatus_ = u"Set at least one minimum first.";
            return;
        }
        // The run keeps its own item copy, addresses and rune kind, and stepAutoReroll() works
        // from these instead of the cells. The kind lets it go on with another stack when this one
        // is used up.
        autoRerollItemCopy_ = item;
        autoRerollItemAddress_ = MakeInventoryAddress(state_.cells[0].group, state_.cells[0].slot);
        autoRerollRuneAddress_ = MakeInventoryAddress(state_.cells[1].group, state_.cells[1].slot);
        autoRerollRuneKind_ = rune.key();
        return;
    }
    // The settings are locked during a run.
    if (autoReroll_.run().running())
        return;
    RuneRollTarget& target = autoRerollSettings_.target;
    std::uint16_t& attempts = autoRerollSettings_.maxAttempts;
    // Minimums stay within 0 to 99, the range of a two-digit stat, and the sum within 0 to 594 in
    // steps of 5. Lowering a minimum to 0 switches it off.
    if (control >= 0 && control < 9)
        target.minimums[control] = static_cast<std::uint8_t>(std::max(target.minimums[control] - 1, 0));
    else if (control >= 10 && control < 19)
        target.minimums[control - 10] = static_cast<std::uint8_t>(std::min(target.minimums[control - 10] + 1, 99));
    else if (control == 20)
        target.sumMinimum = static_cast<std::uint16_t>(std::max(target.sumMinimum - 5, 0));
    else if (control == 21)
        target.sumMinimum = static_cast<std::uint16_t>(std::min(target.sumMinimum + 5, 594));
    else if (control == 22 || control == 23)
    {
        // The step depends on the value before the press: 95 goes up to 105, but 100 goes down to
        // 50. The limits are 1 and 999, so 5 goes down to 1 and 980 up to 999.
        const std::int32_t step = attempts < 100 ? 10 : 50;
        attempts = static_cast<std::uint16_t>(control == 22 ? std::max(attempts - step, 1)
                                                            : std::min(attempts + step, 999));
    }
}

// Advances the run by at most one roll, then reports its end. It checks the item against the saved
// copy and counts the runes left before it asks beginStep() whether to send.
void RecreateWindow::stepAutoReroll()
{
    WorldState* world = host_.world();
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    const bool allowed = state_.open && state_.mode == 0;
    bool unchanged = false;
    std::uint32_t runes = 0;
    if (inventory)
    {
        const auto at = [&](InventoryAddress a) -> const InventoryItem&
        { return inventory->at(InventoryAddressGroup(a), InventoryAddressSlot(a)); };
        const InventoryItem& item = at(autoRerollItemAddress_);
        unchanged = item.occupied && InventoryItemEquals(item, autoRerollItemCopy_);
        const InventoryItem& rune = at(autoRerollRuneAddress_);
        // A slot that now holds another kind counts as empty, so the run does not spend a
        // different item.
        runes = rune.occupied && rune.key() == autoRerollRuneKind_ ? rune.count : 0;
        const AutomationRun& run = autoReroll_.run();
        // Another stack is searched for only between rolls and only when the current one is used
        // up. The kind is split into its high and low byte for the search, so 0x0D12 is looked up
        // as 0x0D and 0x12.
        if (run.running() && !run.awaitingReply() && runes == 0 && world != nullptr)
            if (const std::optional<InventoryAddress> next = FindInventorySlot(
                    *world, *inventory, false,
                    SameItemCode(static_cast<std::uint8_t>(autoRerollRuneKind_ >> 8),
                                 static_cast<std::uint8_t>(autoRerollRuneKind_ & 0xFF))))
            {
                autoRerollRuneAddress_ = *next;
                runes = at(*next).count;
            }
    }
    // beginStep() stands first so that it runs on each call: it also handles cancelling and
    // stopping, not just permission to send.
    if (autoReroll_.beginStep(allowed, unchanged, runes, host_.nowMs()) && world != nullptr)
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        world->outgoingPackets.push_back(BuildRuneRollRequest(
            InventoryAddressGroup(autoRerollRuneAddress_), InventoryAddressSlot(autoRerollRuneAddress_),
            InventoryAddressGroup(autoRerollItemAddress_), InventoryAddressSlot(autoRerollItemAddress_),
            host_.serviceNpcId()));
    }
    if (!autoReroll_.takeFinished())
        return;
    const std::string line = autoReroll_.statusText();
    autoRerollStatus_.assign(line.begin(), line.end());
    // On success the panel shows the attempts and the stats reached, while the chat still gets the
    // plain status line.
    if (autoReroll_.outcome() == 1)
    {
        std::u16string stats;
        if (inventory)
        {
            const InventoryItem& item =
                inventory->at(InventoryAddressGroup(autoRerollItemAddress_), InventoryAddressSlot(autoRerollItemAddress_));
            if (item.occupied)
                stats = CraftCodeStatsText(item.craftCode);
        }
        const std::string attempts = std::to_string(autoReroll_.run().repliesReceived());
        autoRerollStatus_ = u"TARGET REACHED. Attempts: " + std::u16string(attempts.begin(), attempts.end()) + u". " + stats;
    }
    host_.chatText(18, line);
}

// Builds the panel drawn directly below the window. It stays at its defaults unless the feature is
// enabled and the window is open in mode 0.
AutoRerollView RecreateWindow::autoRerollView(std::int32_t mouseX, std::int32_t mouseY)
{
    AutoRerollView v;
    if (!autoRerollEnabled_ || !state_.open || state_.mode != 0)
        return v;
    v.open = true;
    v.running = autoReroll_.run().running();
    v.canStart = state_.cells[0].set && state_.cells[1].set;
    v.x = state_.origin[0];
    v.y = state_.origin[1] + kEnhanceWindowHeight;
    v.mouseX = mouseX;
    v.mouseY = mouseY;
    for (std::size_t i = 0; i < 9; ++i)
        v.statLabels[i] = kCraftStatLabels[i];
    v.statTargets = autoRerollSettings_.target.minimums;
    v.maxAttempts = autoRerollSettings_.maxAttempts;
    v.totalMinimum = autoRerollSettings_.target.sumMinimum;
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    std::uint32_t held = 0;
    std::u16string stats;
    if (inventory)
    {
        // A running run counts its own rune kind; otherwise the kind comes from the rune cell.
        // Kind 0 means no rune and skips the count.
        std::uint16_t kind = autoRerollRuneKind_;
        if (!v.running)
        {
            const InventoryItem& rune = inventory->at(state_.cells[1].group, state_.cells[1].slot);
            kind = state_.cells[1].set && rune.occupied ? rune.key() : 0;
        }
        // Adds up all stacks of that kind in groups 1 to 5; group 0 is left out.
        for (std::uint8_t g = 1; g <= 5 && kind != 0; ++g)
            for (std::uint8_t s = 0; s < 24; ++s)
                if (const InventoryItem& it = inventory->at(g, s); it.occupied && it.key() == kind)
                    held += it.count;
        const InventoryItem& item = inventory->at(state_.cells[0].group, state_.cells[0].slot);
        if (state_.cells[0].set && item.occupied)
            stats = CraftCodeStatsText(item.craftCode);
    }
    const auto number = [](std::uint32_t n)
    {
        const std::string t = std::to_string(n);
        return std::u16string(t.begin(), t.end());
    };
    const std::u16string runes = u"Runes held: " + number(held) + u".  ";
    // During a run the progress is shown. Otherwise the last message takes precedence, and the
    // rune count and stats appear only if there is none.
    if (v.running)
        v.status = runes + u"Rolled " + number(autoReroll_.run().repliesReceived()) + u" of " +
                   number(autoReroll_.maxAttempts()) + u".  " + stats;
    else
        v.status = !autoRerollStatus_.empty() ? autoRerollStatus_ : runes + stats;
    return v;
}

// Records what was pressed for mouseUp() to act on; only the panel's controls and the scroll bar
// react at once. Pressed parts are 1 for close, 2 for back and 3 for roll. False means that the
// point is not on the window.
bool RecreateWindow::mouseDown(std::int32_t x, std::int32_t y)
{
    if (!state_.open)
        return false;
    const RecreateLayout& layout = kRecreateLayouts[state_.mode];
    state_.pressedPart = 0;
    state_.pickedCell = -1;
    const std::int32_t rx = x - state_.origin[0], ry = y - state_.origin[1];
    if (autoRerollEnabled_ && state_.mode == 0 && rx >= 0 && rx < kAutoRerollWidth && ry >= kEnhanceWindowHeight &&
        ry < kEnhanceWindowHeight + kAutoRerollHeight)
    {
        if (const std::optional<std::int32_t> control = AutoRerollButtonAt(rx, ry - kEnhanceWindowHeight))
            pressAutoRerollButton(*control);
        return true;
    }
    // A filled cell is tested before the buttons and the body, or the press would start dragging
    // the window instead of picking up the item.
    if (const auto cell = RecreateCellAt(layout, rx, ry, false); cell && state_.cells[*cell].set)
    {
        state_.pickedCell = *cell;
        return true;
    }
    if (layout.back.contains(rx, ry))
        state_.pressedPart = 2;
    else if (layout.roll.contains(rx, ry))
        state_.pressedPart = 3;
    else if (!kRecreateBody.contains(rx, ry))
        return false;
    else if (layout.close.contains(rx, ry))
        state_.pressedPart = 1;
    else if (kServiceScrollBar.contains(rx, ry))
        ScrollServiceDescription(ry, state_.description.size(), state_.descriptionScroll);
    else
        StartServiceWindowDrag(state_.pressedPart, state_.dragOffset, rx, ry);
    return true;
}

bool RecreateWindow::mouseMove(std::int32_t x, std::int32_t y)
{
    return state_.open && DragServiceWindow(state_.origin, state_.pressedPart, state_.dragOffset, x, y);
}

// Finishes a press in a fixed order: an item picked from a cell, then an item carried by the host,
// then the buttons. A button acts only if press and release are both on it.
bool RecreateWindow::mouseUp(std::int32_t x, std::int32_t y)
{
    if (!state_.open)
        return false;
    const RecreateLayout& layout = kRecreateLayouts[state_.mode];
    const std::int32_t part = state_.pressedPart;
    state_.pressedPart = 0;
    const std::int32_t rx = x - state_.origin[0], ry = y - state_.origin[1];
    if (state_.pickedCell >= 0)
    {
        const std::int32_t cell = state_.pickedCell;
        state_.pickedCell = -1;
        // Releasing outside its own cell takes the item out, even over the other cell; releasing
        // on the same cell leaves it there.
        if (RecreateCellAt(layout, rx, ry, true) != cell)
        {
            clearCell(cell);
            host_.endCarry();
        }
        return true;
    }
    if (const std::optional<InventoryAddress> carried = host_.carriedItem())
        if (const auto cell = RecreateCellAt(layout, rx, ry, true))
        {
            // The carry ends even if the cell then rejects the item.
            host_.endCarry();
            if (cellAccepts(*cell, *carried))
                setCell(*cell, *carried);
            return true;
        }
    if (part == 2 && layout.back.contains(rx, ry))
    {
        // With a remote service there is no menu to return to from here, so the click is used up
        // without effect.
        if (!host_.serviceRemote())
        {
            close();
            host_.backToServiceMenu();
        }
        return true;
    }
    if (part == 3 && layout.roll.contains(rx, ry))
    {
        if (state_.cells[0].set && (state_.mode == 1 || state_.cells[1].set))
            sendRequest();
        return true;
    }
    if (part == 1 && layout.close.contains(rx, ry))
    {
        close();
        host_.closeInteraction();
        return true;
    }
    // A press that began on a part is used up even when released outside the window.
    return part != 0 || kRecreateBody.contains(rx, ry);
}

ItemCraftWindowView RecreateWindow::view(std::int32_t mouseX, std::int32_t mouseY)
{
    ItemCraftWindowView v;
    if (!state_.open)
        return v;
    const std::optional<AuthoritativeInventory> inventory = snapshot();
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    // Without an inventory or definitions the view stays closed for this frame, though state_.open
    // is unchanged.
    if (!inventory || definitions == nullptr)
        return v;
    const RecreateLayout& layout = kRecreateLayouts[state_.mode];
    const auto [ox, oy] = state_.origin;
    v.open = true;
    v.variant = state_.mode == 1;
    v.x = ox;
    v.y = oy;
    v.mouseX = mouseX;
    v.mouseY = mouseY;
    const std::int32_t rx = mouseX - ox, ry = mouseY - oy;
    const auto state = [&](const ServiceBox& box, std::int32_t part, bool enabled)
    { return ServiceButtonState(box, rx, ry, state_.pressedPart == part, enabled); };
    v.closeState = state(layout.close, 1, true);
    v.cancelState = state(layout.back, 2, true);
    // The same condition as in mouseUp(), so the button looks enabled exactly when a click would
    // call sendRequest().
    v.actionState = state(layout.roll, 3, state_.cells[0].set && (state_.mode == 1 || state_.cells[1].set));
    v.headerTexts.push_back({state_.titleLine, ox + 65, oy + 19, 0xFFFFFFFF});
    v.texts.push_back({state_.nameLine, ox + 65, oy + 58, 0xFFFFCF73});
    ShowServiceDescription(v.texts, v.scrollBar, state_.description, state_.descriptionScroll, ox, oy);
    const std::optional<std::int32_t> hovered = RecreateCellAt(layout, rx, ry, false);
    for (std::int32_t i = 0; i < layout.cellCount; ++i)
    {
        const RecreateCell& c = state_.cells[i];
        if (!c.set)
            continue;
        const InventoryItem& item = inventory->at(c.group, c.slot);
        v.items.push_back({item, ox + layout.cells[i][0], oy + layout.cells[i][1]});
        // A picked item is drawn twice, in its cell and at the mouse, because the cell keeps it
        // until the release.
        if (state_.pickedCell == i)
        {
            v.held.shown = true;
            v.held.icon = {item, mouseX - 16, mouseY - 16};
        }
        if (hovered == i)
            if (const ItemDefinition* d = FindItemDefinition(*definitions, item.type, item.typeId))
            {
                v.tooltipName = ServiceItemName(*d);
                v.tooltipItem = item;
            }
    }
    v.flareShown = state_.flashActive && state_.cells[0].set;
    // The flare starts 32 pixels up and left of the item cell, and is shown only while the flash
    // runs and that cell is filled.
    v.flareX = ox + layout.cells[0][0] - 32;
    v.flareY = oy + layout.cells[0][1] - 32;
    v.flareAlpha = state_.flashLevel;
    return v;
}

} // namespace native
