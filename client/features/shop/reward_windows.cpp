/*
 * Runs four reward windows: the loot wheel, the popup that turns over reward cards, the Reward
 * Center that claims items from the gift bank, and the weapon skin list. Server data waits in
 * WorldState; update() swaps it out under the world's mutex and feeds the wheel, the reveal queue
 * and the claim run. View builders turn that state into plain structs, and the mouse handlers
 * rebuild the same view before they test a click, so drawing and clicking agree. Requests leave
 * through queue(), which locks the world's mutex itself and so must not be called with it held.
 */
#include "client/features/shop/reward_windows.h"

#include "client/features/items/bank_store.h"
#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "client/net/authoritative_inventory.h"
#include "client/world/world_state.h"
#include "platform/crypto.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>

namespace native
{
namespace
{

constexpr std::int32_t kWheelWidth = 420, kWheelHeight = 520;
constexpr std::int32_t kCenterWidth = 440, kCenterHeight = 462;
constexpr std::int32_t kSkinsWidth = 520, kSkinsHeight = 464;
constexpr std::int32_t kRowsPerPage = 8;

// Both ends are included, so a button tested with 328 to 407 is 80 pixels wide. Row buttons and
// reveal cards use half-open tests instead.
bool RewardWithin(std::int32_t v, std::int32_t low, std::int32_t high)
{
    return v >= low && v <= high;
}

std::u16string Decimal(std::int64_t value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// Rounds up and gives at least one page, so page clamping has a valid range even for an empty
// list: 0 rows give 1 page, 8 give 1 and 9 give 2.
std::int32_t PageCountOf(std::size_t rows)
{
    return std::max<std::int32_t>(1, static_cast<std::int32_t>((rows + kRowsPerPage - 1) / kRowsPerPage));
}

} // namespace

// Prefers the display name and falls back to the converted name text. An empty result means there
// are no definitions or the key is unknown; ShopRewards::itemName() turns that into a visible
// placeholder.
std::u16string RewardItemName(const ItemDefinitionMap* items, std::uint16_t key)
{
    if (items == nullptr)
        return {};
    const auto found = items->find(key);
    if (found == items->end())
        return {};
    if (!found->second.displayName.empty())
        return found->second.displayName;
    return GameTextToWide(found->second.nameText);
}

RewardItemView RewardItemViewOf(const RewardItem& item)
{
    return RewardItemView{item.type, item.id, item.count, item.tier};
}

// Gives the rotation that brings the middle of a segment to the zero angle. With 8 segments a
// sector is 45 degrees, so segment 2 rests at 360 - 2.5 * 45 = 247.5. The modulo keeps a segment
// number beyond the list within it, and an empty wheel rests at 0.
float WheelRestAngle(std::uint32_t segment, std::size_t count)
{
    if (count == 0)
        return 0.0f;
    const float sector = 360.0f / static_cast<float>(count);
    return 360.0f - (static_cast<float>(segment % count) + 0.5f) * sector;
}

// Computes the angle from elapsed time alone, so callers keep only the start time and the won
// segment. The instant mode shows the rest angle at once but reports finished only after 500 ms.
WheelSpin WheelSpinAngle(std::uint32_t segment, std::size_t count, std::uint32_t elapsedMs, bool instant)
{
    const float target = WheelRestAngle(segment, count);
    const std::uint32_t duration = instant ? 500 : 5200;
    WheelSpin out;
    out.canSkip = elapsedMs >= 1200 || instant;
    if (elapsedMs >= duration)
    {
        out.angle = target;
        out.finished = true;
        return out;
    }
    if (instant)
    {
        out.angle = target;
        return out;
    }
    // Cubic ease-out over six full turns (2160 degrees) plus the rest angle. For a target of 247.5
    // at 2600 ms, u is 0.5 and the path is 0.875 * 2407.5 = 2106.56, shown as 306.56. As u reaches
    // 0 the angle meets the target, so there is no jump at the end.
    const float u = 1.0f - static_cast<float>(elapsedMs) / static_cast<float>(duration);
    out.angle = std::fmod((1.0f - u * u * u) * (target + 2160.0f), 360.0f);
    return out;
}

// Code 0 has no text because a won prize is shown by the wheel and the popup. updateLootWheel()
// passes 255 for its own timeout, which lands in the default text together with unknown codes.
std::u16string WheelSpinResultText(std::uint8_t code)
{
    switch (code)
    {
    case 0:
        return {};
    case 1:
        return u"You have no spins.";
    case 2:
        return u"The wheel has no rewards yet. Your spin was not used.";
    case 3:
        return u"Your gift bank is full. Take something out; your spin was not used.";
    default:
        return u"The server did not answer. If a spin was used, its reward waits here next time.";
    }
}

// Writes the low byte first whatever the machine's byte order: 0x01020304 becomes 04 03 02 01.
std::vector<std::uint8_t> U32Payload(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// Returns a number that pairs a spin request with its reply. Zero is skipped because
// lootWheel.nonce uses it for "no request waiting". The engine is seeded on the first call; if
// that throws, the static stays uninitialised and the next call tries again.
std::uint32_t NextSpinNonce()
{
    static std::mutex guard;
    static std::mt19937 engine = []
    {
        std::array<std::uint8_t, 4> seed{};
        if (!platform::RandomBytes(seed))
            throw std::runtime_error("The system's random source cannot seed the spin numbers");
        // The top byte is widened to unsigned before its shift, since shifting it as an int could
        // reach the sign bit.
        return std::mt19937(static_cast<std::uint32_t>(seed[0] | seed[1] << 8 | seed[2] << 16) |
                            static_cast<std::uint32_t>(seed[3]) << 24);
    }();
    std::lock_guard<std::mutex> lock(guard);
    std::uint32_t value = 0;
    while (value == 0)
        value = static_cast<std::uint32_t>(engine());
    return value;
}

// Searches the groups from 1 up to bagLevel + 2 and no further than 5: level 0 covers groups 1 and
// 2, level 3 and above covers 1 to 5. Group 0 does not count as room for rewards. The function
// takes no lock, so the caller must hold the world's mutex for a live inventory.
bool InventoryHasFreeCell(const AuthoritativeInventory& inventory)
{
    const std::size_t last = std::min<std::size_t>(5, std::size_t{inventory.bagLevel} + 2);
    for (std::size_t group = 1; group <= last; ++group)
        for (const InventoryItem& item : inventory.groups[group])
            if (!item.occupied || (item.type == 0 && item.typeId == 0))
                return true;
    return false;
}

// Keeps the prize id, which lets the reveal queue refuse duplicates and lets the popup report the
// prize as opened.
RewardRevealEntry WheelPrizeToRevealEntry(const WheelPrize& prize)
{
    return RewardRevealEntry{prize.prizeId, {prize.item}};
}

// ---- Reveal queue ------------------------------------------------------------------------------

bool RewardRevealQueue::push(RewardRevealEntry entry)
{
    // Entries without cards are refused, as are new ones once the waiting list is full; false
    // tells the caller that nothing was queued.
    if (entry.items.empty() || pending_.size() >= kPendingLimit)
        return false;
    // A prize can arrive both as a spin result and in a wheel definition's unopened list. A
    // non-zero id is therefore accepted only if it is not on show, not waiting and not among the
    // recently opened ones. Id 0 marks deliveries without an id, which may repeat.
    if (entry.prizeId != 0)
    {
        if (showing_ && current_.prizeId == entry.prizeId)
            return false;
        for (const RewardRevealEntry& waiting : pending_)
            if (waiting.prizeId == entry.prizeId)
                return false;
        if (std::find(opened_.begin(), opened_.end(), entry.prizeId) != opened_.end())
            return false;
    }
    if (entry.items.size() > kCardLimit)
        entry.items.resize(kCardLimit);
    pending_.push_back(std::move(entry));
    // With the popup idle the new entry is shown at once; otherwise it waits until openCurrent()
    // moves on.
    if (!showing_)
        showNext();
    return true;
}

// Drops the current entry before it looks for the next, so an empty queue leaves nothing on show.
// revealTimes_ runs parallel to current_.items and must be resized with it; a 0 there means the
// card is still face down.
void RewardRevealQueue::showNext()
{
    showing_ = false;
    current_ = RewardRevealEntry{};
    revealTimes_.clear();
    if (pending_.empty())
        return;
    current_ = std::move(pending_.front());
    pending_.pop_front();
    showing_ = true;
    revealTimes_.assign(current_.items.size(), 0);
}

bool RewardRevealQueue::allRevealed() const
{
    // The showing_ test matters because all_of() is true for an empty list, so an idle popup would
    // otherwise count as fully revealed.
    return showing_ && std::all_of(revealTimes_.begin(), revealTimes_.end(), [](std::uint32_t t) { return t != 0; });
}

// Closes the current entry, moves to the next and returns the closed prize id for the caller to
// report. Zero means there is nothing to report: either no entry was showing or it had no id.
std::uint32_t RewardRevealQueue::openCurrent()
{
    if (!showing_)
        return 0;
    const std::uint32_t id = current_.prizeId;
    if (id != 0)
    {
        // Remembering the id stops a wheel definition that still lists this prize from showing it
        // again. Only the newest kOpenedRing ids are kept.
        opened_.push_back(id);
        if (opened_.size() > kOpenedRing)
            opened_.pop_front();
    }
    showNext();
    return id;
}

CardReveal RewardRevealQueue::cardReveal(std::size_t index, std::uint32_t now, bool instant) const
{
    if (!showing_ || index >= revealTimes_.size() || revealTimes_[index] == 0)
        return {};
    // A higher tier turns more slowly: 250, 450 and 700 ms for tiers 0 to 2, and 1000 ms for the
    // rest. A tier 2 card 175 ms into its turn has progress 0.25.
    std::uint32_t duration = 1000;
    switch (current_.items[index].tier)
    {
    case 0:
        duration = 250;
        break;
    case 1:
        duration = 450;
        break;
    case 2:
        duration = 700;
        break;
    default:
        break;
    }
    const std::uint32_t elapsed = now - revealTimes_[index];
    if (instant || elapsed >= duration)
        return {true, 1.0f};
    return {true, static_cast<float>(elapsed) / static_cast<float>(duration)};
}

// Cards that are already turning keep their start time, because revealCard() ignores a card whose
// time is set.
void RewardRevealQueue::revealAll(std::uint32_t now)
{
    for (std::size_t i = 0; i < revealTimes_.size(); ++i)
        revealCard(i, now);
}

void RewardRevealQueue::revealCard(std::size_t index, std::uint32_t now)
{
    if (!showing_ || index >= revealTimes_.size() || revealTimes_[index] != 0)
        return;
    // Zero stands for a face-down card, so the low bit is set to keep the stored time non-zero; a
    // time of 0 is stored as 1.
    revealTimes_[index] = now | 1u;
}

// Cards are 148 wide with a gap of 14, hence the step of 162, and the added 14 takes off the gap
// after the last column. Four columns in a width of 682 start at (682 - 648 + 14) / 2 = 24 and end
// at 658, which leaves 24 on both sides.
std::int32_t RevealGeometry::cardX(std::size_t i) const
{
    return (width - columns * 162 + 14) / 2 + static_cast<std::int32_t>(i % columns) * 162;
}

std::int32_t RevealGeometry::cardY(std::size_t i) const
{
    return static_cast<std::int32_t>(i / columns) * 210 + 70;
}

// Lays out up to four columns, with the height set for one row below 5 cards and for two rows from
// 5 on. The minimum width of 340 holds for one column, while two already need 358. No cards still
// give one column, which keeps cardX() and cardY() from dividing by zero.
RevealGeometry RewardRevealGeometry(std::size_t cards)
{
    RevealGeometry g;
    g.columns = static_cast<std::int32_t>(std::clamp<std::size_t>(cards, 1, 4));
    g.width = std::max(340, g.columns * 162 + 34);
    g.height = cards < 5 ? 346 : 556;
    g.buttonX = g.width / 2 - 70;
    g.buttonY = cards < 5 ? 302 : 512;
    return g;
}

// Centres the window, adds the user's offset and keeps the result on screen. A size of 420 in a
// viewport of 1280 gives 430 plus the offset, limited to 0 to 860. A viewport smaller than the
// window gives 0, which also keeps the clamp limits in order.
std::int32_t CentredWindowOrigin(std::int32_t viewport, std::int32_t size, std::int32_t offset)
{
    if (viewport < size)
        return 0;
    return std::clamp((viewport - size) / 2 + offset, 0, viewport - size);
}

// buildWeaponSkinsView() compares these texts for its filters, so a change of wording here must be
// made there too. Type 152 is decided before the id, so its ids never count as wheel skins.
std::u16string WeaponSkinSource(std::uint8_t type, std::uint8_t id)
{
    if (type == 152)
        return u"Mob drops";
    if (id == 220 || id == 240 || id == 245 || id == 255)
        return u"Loot Wheel";
    return u"Item Mall";
}

// ---- Shared --------------------------------------------------------------------------------------

void ShopRewards::queue(const WorldPacket& packet)
{
    // Without a world the packet is dropped silently.
    if (WorldState* world = host_.world())
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        world->outgoingPackets.push_back(packet);
    }
}

// Returns 0 when there is no world, so each feature test fails and no request is sent.
std::uint16_t ShopRewards::featureMask()
{
    WorldState* world = host_.world();
    if (world == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(world->mutex);
    return world->serverFeatureMask;
}

// Returns a copy, so callers can keep indexes into it while they work. A missing store or world
// gives an empty bank, not an error.
BankStoredItems ShopRewards::bankPlaces()
{
    const BankStoredItems* store = host_.bankStore();
    return store != nullptr && host_.world() != nullptr ? *store : BankStoredItems{};
}

// Lists the indexes of filled places in bank order; a type of 0 marks an empty place. The indexes
// are kept as bytes because claim requests and the row views carry them that way.
std::vector<std::uint8_t> ShopRewards::waitingSlots(const BankStoredItems& bank) const
{
    std::vector<std::uint8_t> slots;
    for (std::size_t i = 0; i < bank.places.size(); ++i)
        if (bank.places[i].type != 0)
            slots.push_back(static_cast<std::uint8_t>(i));
    return slots;
}

std::u16string ShopRewards::itemName(const RewardItem& item)
{
    std::u16string name = RewardItemName(host_.itemDefinitions(), item.key());
    return name.empty() ? u"Unknown item" : name;
}

// ---- Loot wheel ----------------------------------------------------------------------------------

void ShopRewards::toggleLootWheel()
{
    // Opening needs a world, but closing works without one.
    if (!lootWheel.open && host_.world() == nullptr)
        return;
    lootWheel.open = !lootWheel.open;
    lootWheel.status.clear();
    if (!lootWheel.open)
        return;
    // Each opening asks for fresh wheel data when the server offers it. Closing does not stop a
    // spin here; the next updateLootWheel() sees the closed window and finishes it.
    if (featureMask() & kLootWheelFeatureBit)
        queue(WorldPacket{kOpcodeWheelRequest, {}});
    else
        lootWheel.status = u"This server does not have the wheel yet.";
}

LootWheelView ShopRewards::buildLootWheelView()
{
    LootWheelView view;
    if (!lootWheel.open || host_.world() == nullptr)
        return view;
    const LootWheelState& w = lootWheel;
    view.open = true;
    // The wheel is busy from the click until the animation ends: first while the nonce waits for
    // its reply, then while it spins.
    view.busy = w.spinning || w.nonce != 0;
    if (w.spinning)
    {
        // Both times are cut to 32 bits, and the unsigned subtraction stays right when the counter
        // wraps between them.
        const std::uint32_t now32 = static_cast<std::uint32_t>(host_.nowMs());
        const WheelSpin spin =
            WheelSpinAngle(w.pendingPrize.segment, w.segments.size(), now32 - w.spinStart, host_.instantAnimations());
        view.angle = spin.angle;
        view.canSkip = spin.canSkip;
        view.animating = !spin.finished;
    }
    else
    {
        view.angle = WheelRestAngle(w.restSegment, w.segments.size());
    }
    // An open reveal popup also blocks a new spin, so the player deals with the shown reward
    // first.
    view.canSpin = !view.busy && !reveal.showing() && w.spins > 0 && !w.segments.empty();
    view.spins = w.spins;
    view.x = CentredWindowOrigin(host_.viewportWidth(), kWheelWidth, w.offsetX);
    view.y = CentredWindowOrigin(host_.viewportHeight(), kWheelHeight, w.offsetY);
    view.cursorX = host_.cursorX();
    view.cursorY = host_.cursorY();
    for (const RewardItem& item : w.segments)
        view.segments.push_back({RewardItemViewOf(item), itemName(item)});
    // A stored status wins over the notice about an empty wheel, so the message about a server
    // without the wheel stays visible.
    view.status = w.status;
    if (view.status.empty() && w.segments.empty())
        view.status = u"The wheel has no rewards yet.";
    return view;
}

// Returns true for a click inside the window, even on a bare part, and false outside or when
// closed. One button serves both to skip and to spin; canSkip is tested first, and canSpin is
// false during a spin, so one click does just one of them.
bool ShopRewards::lootWheelMouseDown(std::int32_t x, std::int32_t y)
{
    const LootWheelView view = buildLootWheelView();
    if (!view.open)
        return false;
    const std::int32_t rx = x - view.x, ry = y - view.y;
    if (rx < 0 || ry < 0 || rx >= kWheelWidth || ry >= kWheelHeight)
        return false;
    if (RewardWithin(rx, 328, 407) && RewardWithin(ry, 486, 509))
        toggleLootWheel();
    else if (!(RewardWithin(rx, 140, 279) && RewardWithin(ry, 444, 473)))
    {
        // A bare part: the window manager drags the wheel from there.
    }
    else if (view.canSkip)
        finishWheelSpin();
    else if (view.canSpin)
    {
        // A non-zero nonce makes the wheel busy, which blocks a second request. The request time
        // starts the wait that updateLootWheel() ends after 8 seconds.
        lootWheel.nonce = NextSpinNonce();
        lootWheel.requestTime = host_.nowMs();
        lootWheel.status.clear();
        queue(WorldPacket{kOpcodeWheelSpin, U32Payload(lootWheel.nonce)});
    }
    return true;
}

// Ends the animation after a skip, at its natural end or when the window is closed. The guard on
// spinning keeps these paths from pushing the prize twice, and storing restSegment keeps the wheel
// at the prize's angle once the spin is over.
void ShopRewards::finishWheelSpin()
{
    if (!lootWheel.spinning)
        return;
    lootWheel.restSegment = lootWheel.pendingPrize.segment;
    reveal.push(WheelPrizeToRevealEntry(lootWheel.pendingPrize));
    lootWheel.spinning = false;
}

void ShopRewards::updateLootWheel()
{
    WorldState* world = host_.world();
    if (world == nullptr)
        return;
    std::optional<WheelDefinition> definition;
    std::vector<SpinResult> results;
    {
        // Swapping takes the data and leaves the world's slots empty, so it is handled once and
        // the lock is held only briefly.
        std::lock_guard<std::mutex> lock(world->mutex);
        definition.swap(world->rewardRecord);
        results.swap(world->rewardEntries);
    }
    LootWheelState& w = lootWheel;
    if (definition)
    {
        w.spins = definition->spins;
        w.segments = std::move(definition->segments);
        // The prize of the running spin may already be listed as unopened. It is left out here
        // because showing it would give away the result before the wheel stops; finishWheelSpin()
        // pushes it later.
        for (const WheelPrize& prize : definition->unopenedPrizes)
            if (!(w.spinning && prize.prizeId == w.pendingPrize.prizeId))
                reveal.push(WheelPrizeToRevealEntry(prize));
    }
    const std::uint64_t now = host_.nowMs();
    // The wait ends only if this update brought no results, so a reply that arrives late but in
    // this same batch is still matched to its nonce.
    if (w.nonce != 0 && results.empty() && now - w.requestTime > 8000)
    {
        w.nonce = 0;
        w.status = WheelSpinResultText(255);
    }
    for (const SpinResult& result : results)
    {
        w.spins = result.spinsLeft;
        // Only the reply to the waiting request starts the animation. A win with another nonce,
        // such as one that arrives after the timeout cleared it, goes straight to the popup so the
        // prize is still shown. A late refusal changes only the spin count.
        if (w.nonce != 0 && result.nonce == w.nonce)
        {
            w.nonce = 0;
            if (result.code != 0)
                w.status = WheelSpinResultText(result.code);
            else
            {
                w.pendingPrize = result.prize;
                w.spinning = true;
                w.spinStart = static_cast<std::uint32_t>(now);
            }
        }
        else if (result.code == 0)
            reveal.push(WheelPrizeToRevealEntry(result.prize));
    }
    if (w.spinning)
    {
        const WheelSpin spin = WheelSpinAngle(w.pendingPrize.segment, w.segments.size(),
                                              static_cast<std::uint32_t>(now) - w.spinStart, host_.instantAnimations());
        // A closed window has no animation to wait for, so the prize moves on to the popup in this
        // same update.
        if (!w.open || spin.finished)
            finishWheelSpin();
    }
}

// ---- Reveal popup --------------------------------------------------------------------------------

RewardRevealView ShopRewards::buildRewardRevealView()
{
    RewardRevealView view;
    if (!reveal.showing())
        return view;
    const RewardRevealEntry& entry = reveal.current();
    const RevealGeometry g = RewardRevealGeometry(entry.items.size());
    const bool instant = host_.instantAnimations();
    const std::uint32_t now = static_cast<std::uint32_t>(host_.nowMs());
    view.open = true;
    view.allRevealed = reveal.allRevealed();
    view.instant = instant;
    view.width = g.width;
    view.height = g.height;
    view.x = (host_.viewportWidth() - g.width) / 2;
    view.y = (host_.viewportHeight() - g.height) / 2;
    view.cursorX = host_.cursorX();
    view.cursorY = host_.cursorY();
    view.title = u"Reward";
    // The subtitle follows allRevealed, which turns true when the last card is clicked, before its
    // turning animation has ended.
    view.subtitle = view.allRevealed ? u"Waiting in your Reward Center." : u"Open your reward.";
    for (std::size_t i = 0; i < entry.items.size(); ++i)
    {
        const CardReveal card = reveal.cardReveal(i, now, instant);
        view.cards.push_back({RewardItemViewOf(entry.items[i]), itemName(entry.items[i]), card.progress, card.revealed});
    }
    return view;
}

// A click on a card turns it. The button turns the remaining cards while one is face down and
// closes the entry once all are turned. The view is built before the click is applied, so the
// decision rests on what the player saw.
bool ShopRewards::rewardRevealMouseDown(std::int32_t x, std::int32_t y)
{
    if (!reveal.showing())
        return false;
    const RewardRevealView view = buildRewardRevealView();
    const RevealGeometry g = RewardRevealGeometry(view.cards.size());
    const std::int32_t rx = x - view.x, ry = y - view.y;
    const std::uint32_t now = static_cast<std::uint32_t>(host_.nowMs());
    for (std::size_t i = 0; i < view.cards.size(); ++i)
        if (rx >= g.cardX(i) && rx < g.cardX(i) + 148 && ry >= g.cardY(i) && ry < g.cardY(i) + 196)
            reveal.revealCard(i, now);
    if (rx >= g.buttonX && rx < g.buttonX + 140 && ry >= g.buttonY && ry < g.buttonY + 28)
    {
        if (view.allRevealed)
        {
            const std::uint32_t id = reveal.openCurrent();
            // Entries without an id came as plain deliveries, so there is no prize to report as
            // opened.
            if (id != 0)
                queue(WorldPacket{kOpcodePrizeOpened, U32Payload(id)});
            // The count comes from the view because openCurrent() may already have put the next
            // entry on show.
            SessionLogPrintf("shop: reward reveal of %zu cards closed", view.cards.size());
        }
        else
        {
            reveal.revealAll(now);
            SessionLogPrintf("shop: reward reveal turns all %zu cards", view.cards.size());
        }
    }
    // The popup is modal: every click is its own while it shows.
    return true;
}

void ShopRewards::updateRewardDeliveries()
{
    std::vector<RewardDelivery> deliveries;
    if (WorldState* world = host_.world())
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        deliveries.swap(world->rewardLists);
    }
    // Deliveries get id 0, so the queue does not check them for duplicates and closing them sends
    // no packet.
    for (RewardDelivery& delivery : deliveries)
        reveal.push(RewardRevealEntry{0, std::move(delivery.items)});
    stepRewardCenterClaims();
}

// ---- Reward Center -------------------------------------------------------------------------------

void ShopRewards::toggleRewardCenter()
{
    if (!rewardCenter.open && host_.world() == nullptr)
        return;
    rewardCenter.open = !rewardCenter.open;
    rewardCenter.page = 0;
    rewardCenter.status.clear();
    if (!rewardCenter.open)
    {
        // A claim run lives only while the window is open, so closing it cancels the run.
        rewardCenter.claimRun.cancel();
        return;
    }
    // The wheel data also feeds this window's spin count and brings in prizes not yet opened, so
    // it is requested here as well.
    if (featureMask() & kLootWheelFeatureBit)
        queue(WorldPacket{kOpcodeWheelRequest, {}});
}

RewardCenterView ShopRewards::buildRewardCenterView()
{
    RewardCenterView view;
    if (!rewardCenter.open || host_.world() == nullptr)
        return view;
    const BankStoredItems bank = bankPlaces();
    const std::vector<std::uint8_t> slots = waitingSlots(bank);
    view.open = true;
    view.x = CentredWindowOrigin(host_.viewportWidth(), kCenterWidth, rewardCenter.offsetX);
    view.y = CentredWindowOrigin(host_.viewportHeight(), kCenterHeight, rewardCenter.offsetY);
    view.cursorX = host_.cursorX();
    view.cursorY = host_.cursorY();
    view.waitingCount = static_cast<std::int32_t>(slots.size());
    view.pageCount = PageCountOf(slots.size());
    // Claims shorten the list while the window is open, so the stored page may lie past the end.
    // With 9 waiting items page 1 exists; after one claim it is clamped to page 0.
    view.page = std::clamp(rewardCenter.page, 0, view.pageCount - 1);
    for (std::size_t i = static_cast<std::size_t>(view.page) * kRowsPerPage;
         i < slots.size() && i < static_cast<std::size_t>(view.page + 1) * kRowsPerPage; ++i)
    {
        const BankPlace& cell = bank.places[slots[i]];
        const RewardItem item{cell.type, cell.typeId, cell.count, 0};
        view.rows.push_back({slots[i], RewardItemViewOf(item), itemName(item)});
    }
    view.running = rewardCenter.claimRun.running();
    view.canClaim = !view.running && view.waitingCount > 0;
    view.skinsOpen = weaponSkins.open;
    // A total of 0 hides the login line.
    if (loginTotal != 0)
        view.loginStreakLine =
            u"Login streak: " + Decimal(loginStreak) + u" days, " + Decimal(loginTotal) + u" in total";
    view.status = rewardCenter.status;
    view.spins = lootWheel.spins;
    return view;
}

bool ShopRewards::rewardCenterMouseDown(std::int32_t x, std::int32_t y)
{
    const RewardCenterView view = buildRewardCenterView();
    if (!view.open)
        return false;
    const std::int32_t rx = x - view.x, ry = y - view.y;
    if (rx < 0 || ry < 0 || rx >= kCenterWidth || ry >= kCenterHeight)
        return false;
    if (RewardWithin(ry, 424, 449) && RewardWithin(rx, 348, 427))
        toggleRewardCenter();
    else if (RewardWithin(ry, 424, 449) && RewardWithin(rx, 140, 211))
        toggleWeaponSkins();
    else if (RewardWithin(ry, 424, 449) && RewardWithin(rx, 14, 133))
    {
        // This button only opens the wheel; when it is already open, the click is consumed with no
        // effect.
        if (!lootWheel.open)
            toggleLootWheel();
    }
    else if (RewardWithin(ry, 424, 449) && RewardWithin(rx, 218, 337))
    {
        // The same button stops a running claim or starts one for everything, which is what
        // selection 0 means.
        if (view.running)
            rewardCenter.claimRun.cancel();
        else if (view.canClaim)
            startRewardCenterClaims(0);
    }
    else if (RewardWithin(ry, 386, 409) && RewardWithin(rx, 14, 41))
        rewardCenter.page = std::max(view.page - 1, 0);
    else if (RewardWithin(ry, 386, 409) && RewardWithin(rx, 48, 75))
        rewardCenter.page = std::min(view.page + 1, view.pageCount - 1);
    else
    {
        for (std::size_t i = 0; i < view.rows.size(); ++i)
        {
            const std::int32_t top = 94 + 36 * static_cast<std::int32_t>(i);
            if (RewardWithin(rx, 354, 425) && ry >= top && ry < top + 24)
            {
                // Adding 0x100 keeps slot 0 apart from selection 0, which claims everything: slot
                // 5 is sent as 0x105. While a run is active the click is consumed but starts
                // nothing.
                if (view.canClaim)
                    startRewardCenterClaims(static_cast<std::uint16_t>(0x100 + view.rows[i].slot));
                return true;
            }
        }
        // A bare part: the window manager drags the window from there.
    }
    return true;
}

// Starts a run of one claim for a single slot, or of one claim for each waiting item up to 1000.
// Only the count is fixed here; stepRewardCenterClaims() picks the slot anew at each step.
void ShopRewards::startRewardCenterClaims(std::uint16_t selection)
{
    const std::size_t waiting = waitingSlots(bankPlaces()).size();
    const std::uint16_t count = selection != 0 ? 1 : static_cast<std::uint16_t>(std::min<std::size_t>(waiting, 1000));
    rewardCenter.selection = selection;
    rewardCenter.status.clear();
    rewardCenter.claimRun.start(count, count, host_.nowMs());
}

void ShopRewards::stepRewardCenterClaims()
{
    AutomationRun& run = rewardCenter.claimRun;
    WorldState* world = host_.world();
    std::optional<std::uint8_t> slot;
    bool freeCell = false;
    if (run.running() && world != nullptr)
    {
        const BankStoredItems bank = bankPlaces();
        // A single claim keeps its slot, while a full run takes the first filled place, so it
        // moves on as claimed items leave the bank.
        if (rewardCenter.selection != 0)
            slot = static_cast<std::uint8_t>(rewardCenter.selection - 0x100);
        else
            for (std::size_t i = 0; i < bank.places.size() && !slot; ++i)
                if (bank.places[i].type != 0)
                    slot = static_cast<std::uint8_t>(i);
        // The chosen place may have been emptied since the click, so it is checked against the
        // current bank before a request names it.
        if (slot && (*slot >= bank.places.size() || bank.places[*slot].type == 0))
            slot.reset();
        std::lock_guard<std::mutex> lock(world->mutex);
        freeCell = InventoryHasFreeCell(world->inventory);
    }
    if (run.running())
    {
        // The run decides when to act; this code only tells it whether acting is allowed and
        // possible. It is told not to act while the window is closed, the cursor holds an item or
        // the player's own market shop is open. It needs both an item to claim and a free bag
        // cell.
        AutomationConditions conditions;
        conditions.mayAct =
            rewardCenter.open && world != nullptr && !host_.cursorHoldsItem() && !host_.ownMarketShopOpen();
        conditions.resource = slot.has_value() && freeCell;
        if (run.step(conditions, host_.nowMs()) && slot)
            queue(BuildRewardChoiceRequest(*slot, 0));
    }
    if (run.takeFinished())
    {
        const std::uint8_t reason = run.stopReason();
        // Reasons 3 and 7 share one text about full bags, and reason 1 leaves the status as it is;
        // the others use the general automation text.
        if (reason == 3 || reason == 7)
            rewardCenter.status = u"Your bags are full.";
        else if (reason != 1)
            rewardCenter.status = AutomationStatusText(reason);
    }
}

// A reply counts only while the run is waiting for one, so others leave it untouched.
void ShopRewards::applyRewardClaimReply(bool success)
{
    AutomationRun& run = rewardCenter.claimRun;
    if (run.running() && run.awaitingReply())
        run.reply(!success, success, host_.nowMs());
}

// ---- Weapon Skins --------------------------------------------------------------------------------

void ShopRewards::toggleWeaponSkins()
{
    if (!weaponSkins.open && host_.world() == nullptr)
        return;
    weaponSkins.open = !weaponSkins.open;
    // The page starts over each time, while the chosen filter is kept.
    weaponSkins.page = 0;
}

WeaponSkinsView ShopRewards::buildWeaponSkinsView()
{
    WeaponSkinsView view;
    WorldState* world = host_.world();
    if (!weaponSkins.open || world == nullptr)
        return view;
    std::set<std::uint16_t> owned;
    std::uint16_t mask = 0;
    // A skin counts as owned in the gift bank as well as in any inventory group. Both sources
    // build the same key, type in the high byte and id in the low one, so type 151 with id 220 is
    // 0x97DC.
    for (const BankPlace& cell : bankPlaces().places)
        if (cell.type == 151 || cell.type == 152)
            owned.insert(static_cast<std::uint16_t>(cell.type << 8 | cell.typeId));
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        for (const auto& group : world->inventory.groups)
            for (const InventoryItem& item : group)
                if (item.occupied && (item.type == 151 || item.type == 152))
                    owned.insert(item.key());
        mask = world->serverFeatureMask;
    }
    std::vector<WeaponSkinRowView> listed;
    if (const ItemDefinitionMap* items = host_.itemDefinitions())
    {
        // Types 151 and 152 are 0x97 and 0x98, so their keys form one unbroken range in the
        // ordered map and the loop can stop at its end.
        for (auto it = items->lower_bound(0x9700); it != items->end() && it->first <= 0x98FF; ++it)
        {
            const std::uint8_t type = static_cast<std::uint8_t>(it->first >> 8);
            const std::uint8_t id = static_cast<std::uint8_t>(it->first & 0xFF);
            const bool has = owned.count(it->first) != 0;
            // Total and owned are counted before the filter, so they describe the whole collection
            // whichever rows are listed.
            ++view.total;
            view.owned += has ? 1 : 0;
            const std::u16string source = WeaponSkinSource(type, id);
            const std::int32_t f = weaponSkins.filter;
            // Filter 0 lists all skins, 1 the owned ones, 2 those of type 152, 3 those from the
            // wheel and 4 those from the mall. The numbers match the order of the five filter
            // buttons.
            const bool shown = f == 0 || (f == 1 && has) || (f == 2 && type == 152) ||
                               (f == 3 && source == u"Loot Wheel") || (f == 4 && source == u"Item Mall");
            if (!shown)
                continue;
            listed.push_back({type, id, has, previewActive && it->first == weaponSkins.selectedSkin,
                              RewardItemName(items, it->first), source});
        }
    }
    view.open = true;
    view.x = CentredWindowOrigin(host_.viewportWidth(), kSkinsWidth, weaponSkins.offsetX);
    view.y = CentredWindowOrigin(host_.viewportHeight(), kSkinsHeight, weaponSkins.offsetY);
    view.cursorX = host_.cursorX();
    view.cursorY = host_.cursorY();
    view.filter = weaponSkins.filter;
    view.pageCount = PageCountOf(listed.size());
    view.page = std::clamp(weaponSkins.page, 0, view.pageCount - 1);
    for (std::size_t i = static_cast<std::size_t>(view.page) * kRowsPerPage;
         i < listed.size() && i < static_cast<std::size_t>(view.page + 1) * kRowsPerPage; ++i)
        view.rows.push_back(listed[i]);
    view.canPreview = (mask & kSkinPreviewFeatureBit) != 0;
    view.previewActive = previewActive;
    return view;
}

bool ShopRewards::weaponSkinsMouseDown(std::int32_t x, std::int32_t y)
{
    const WeaponSkinsView view = buildWeaponSkinsView();
    if (!view.open)
        return false;
    const std::int32_t rx = x - view.x, ry = y - view.y;
    if (rx < 0 || ry < 0 || rx >= kSkinsWidth || ry >= kSkinsHeight)
        return false;
    if (RewardWithin(ry, 426, 451) && RewardWithin(rx, 428, 507))
    {
        toggleWeaponSkins();
        return true;
    }
    if (RewardWithin(ry, 426, 451) && RewardWithin(rx, 14, 133))
    {
        // The revision changes only if a preview was really active; the click is consumed either
        // way.
        if (previewActive)
        {
            previewActive = false;
            previewRequested = false;
            if (WorldState* world = host_.world())
            {
                std::lock_guard<std::mutex> lock(world->mutex);
                ++world->ownStatus.revision;
            }
        }
        return true;
    }
    if (RewardWithin(ry, 388, 411) && RewardWithin(rx, 14, 41))
    {
        weaponSkins.page = std::max(view.page - 1, 0);
        return true;
    }
    if (RewardWithin(ry, 388, 411) && RewardWithin(rx, 48, 75))
    {
        weaponSkins.page = std::min(view.page + 1, view.pageCount - 1);
        return true;
    }
    if (RewardWithin(ry, 56, 81))
        for (std::int32_t k = 0; k < 5; ++k)
            if (rx >= 14 + 98 * k && rx < 106 + 98 * k)
            {
                weaponSkins.filter = k;
                // Another filter gives a list of another length, so paging starts over.
                weaponSkins.page = 0;
                return true;
            }
    for (std::size_t i = 0; i < view.rows.size(); ++i)
    {
        const std::int32_t top = 98 + 36 * static_cast<std::int32_t>(i);
        if (RewardWithin(rx, 424, 505) && ry >= top && ry < top + 24)
        {
            if (view.canPreview)
            {
                const WeaponSkinRowView& row = view.rows[i];
                // Choosing a row only records the skin and asks the server. The row is marked as
                // previewed once previewActive is set, which does not happen here.
                weaponSkins.selectedSkin = static_cast<std::uint16_t>(row.type << 8 | row.id);
                previewRequested = true;
                queue(WorldPacket{kOpcodeSkinPreview, {row.type, row.id}});
            }
            return true;
        }
    }
    // A bare part: the window manager drags the window from there.
    return true;
}

// ---- Frame -----------------------------------------------------------------------------------------

void ShopRewards::update()
{
    // The wheel goes first, so its prizes enter the reveal queue ahead of deliveries that arrived
    // in the same update.
    updateLootWheel();
    updateRewardDeliveries();
}

void ShopRewards::fillViews(RewardWindowsView& views)
{
    views.rewardCenter = buildRewardCenterView();
    views.weaponSkins = buildWeaponSkinsView();
    views.lootWheel = buildLootWheelView();
    views.reveal = buildRewardRevealView();
}

// Uses the same sizes, offsets and clamping as the view builders, so the place used for dragging
// matches the drawn window.
RewardWindowPlace ShopRewards::place(RewardWindow window)
{
    const auto at = [&](std::int32_t width, std::int32_t height, std::int32_t offsetX, std::int32_t offsetY)
    {
        return RewardWindowPlace{CentredWindowOrigin(host_.viewportWidth(), width, offsetX),
                                 CentredWindowOrigin(host_.viewportHeight(), height, offsetY), width, height};
    };
    switch (window)
    {
    case RewardWindow::LootWheel:
        return at(kWheelWidth, kWheelHeight, lootWheel.offsetX, lootWheel.offsetY);
    case RewardWindow::RewardCenter:
        return at(kCenterWidth, kCenterHeight, rewardCenter.offsetX, rewardCenter.offsetY);
    case RewardWindow::WeaponSkins:
        return at(kSkinsWidth, kSkinsHeight, weaponSkins.offsetX, weaponSkins.offsetY);
    }
    return {};
}

void ShopRewards::moveTo(RewardWindow window, std::int32_t x, std::int32_t y)
{
    // The windows stand centred and moved by their offsets.
    const RewardWindowPlace now = place(window);
    // Reverses CentredWindowOrigin(): x 500 for a width of 420 in 1280 gives 500 - 430 = 70. The
    // offset is stored unclamped, so x 900 stores 470, while place() still returns the limit of
    // 860.
    const std::int32_t offsetX = x - (host_.viewportWidth() - now.width) / 2;
    const std::int32_t offsetY = y - (host_.viewportHeight() - now.height) / 2;
    switch (window)
    {
    case RewardWindow::LootWheel:
        lootWheel.offsetX = offsetX, lootWheel.offsetY = offsetY;
        break;
    case RewardWindow::RewardCenter:
        rewardCenter.offsetX = offsetX, rewardCenter.offsetY = offsetY;
        break;
    case RewardWindow::WeaponSkins:
        weaponSkins.offsetX = offsetX, weaponSkins.offsetY = offsetY;
        break;
    }
}

// Tells whether a point relative to the window is a bare part that may drag it. The rectangles
// repeat those in the mouse handlers, so a button moved there must be moved here too. Nothing can
// be dragged while the modal popup shows.
bool ShopRewards::gripsAt(RewardWindow window, std::int32_t rx, std::int32_t ry)
{
    if (reveal.showing() || host_.world() == nullptr)
        return false;
    const auto rowButton = [&](std::size_t rows, std::int32_t left, std::int32_t right, std::int32_t firstTop)
    {
        for (std::size_t i = 0; i < rows; ++i)
        {
            const std::int32_t top = firstTop + 36 * static_cast<std::int32_t>(i);
            if (RewardWithin(rx, left, right) && ry >= top && ry < top + 24)
                return true;
        }
        return false;
    };
    const auto pageButtons = [&](std::int32_t top, std::int32_t bottom)
    { return RewardWithin(ry, top, bottom) && (RewardWithin(rx, 14, 41) || RewardWithin(rx, 48, 75)); };
    switch (window)
    {
    case RewardWindow::LootWheel:
        return lootWheel.open && rx >= 0 && ry >= 0 && rx < kWheelWidth && ry < kWheelHeight &&
               !(RewardWithin(rx, 328, 407) && RewardWithin(ry, 486, 509)) &&
               !(RewardWithin(rx, 140, 279) && RewardWithin(ry, 444, 473));
    case RewardWindow::RewardCenter:
    {
        if (!rewardCenter.open || rx < 0 || ry < 0 || rx >= kCenterWidth || ry >= kCenterHeight)
            return false;
        const bool bottomButton = RewardWithin(ry, 424, 449) && (RewardWithin(rx, 14, 133) || RewardWithin(rx, 140, 211) ||
                                                                 RewardWithin(rx, 218, 337) || RewardWithin(rx, 348, 427));
        return !bottomButton && !pageButtons(386, 409) &&
               !rowButton(buildRewardCenterView().rows.size(), 354, 425, 94);
    }
    case RewardWindow::WeaponSkins:
    {
        if (!weaponSkins.open || rx < 0 || ry < 0 || rx >= kSkinsWidth || ry >= kSkinsHeight)
            return false;
        const bool bottomButton =
            RewardWithin(ry, 426, 451) && (RewardWithin(rx, 14, 133) || RewardWithin(rx, 428, 507));
        bool filter = false;
        for (std::int32_t k = 0; k < 5; ++k)
            filter = filter || (RewardWithin(ry, 56, 81) && rx >= 14 + 98 * k && rx < 106 + 98 * k);
        return !bottomButton && !filter && !pageButtons(388, 411) &&
               !rowButton(buildWeaponSkinsView().rows.size(), 424, 505, 98);
    }
    }
    return false;
}

void ShopRewards::leaveWorld()
{
    lootWheel.open = rewardCenter.open = weaponSkins.open = false;
    rewardCenter.claimRun.cancel();
    // Takes the finish of the cancelled run here, so that the next stepRewardCenterClaims() does
    // not write a status for it.
    rewardCenter.claimRun.takeFinished();
    // Clearing the nonce means a late reply no longer starts a spin. The running spin is ended
    // directly, without finishWheelSpin(), so its prize is not pushed to the popup from here.
    lootWheel.nonce = 0;
    lootWheel.spinning = false;
}

} // namespace native
