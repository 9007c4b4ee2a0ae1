/*
 * Repeats enhancing, linking or extracting on one bag item and serves the window that sets this
 * up. open() copies the item into state_, the mouse methods change the settings, and start() hands
 * them to run_. step() must then be called repeatedly: it compares a fresh snapshot with the
 * copied item, fills in the checks and queues a request when run_ agrees. The reply methods
 * refresh the copy and record the result in run_, and report() publishes the outcome. view()
 * derives what is drawn from the same state.
 */
#include "client/features/items/item_automation.h"

#include "client/features/items/item_kinds.h"
#include "client/features/items/item_service_fields.h"
#include "client/features/items/item_services.h"
#include "client/features/items/link_window.h"
#include "client/foundation/game_text.h"
#include "client/foundation/grouped_number.h"
#include "client/foundation/session_log.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <mutex>

namespace native
{

namespace
{

// Longest wait for a rate reply. step() holds back requests while one is awaited, so without this
// limit a lost reply would stall the run.
constexpr std::uint32_t kAutomationRateWaitMs = 5000;
constexpr std::u16string_view kLinkSetupSection = u"LINK_SETUPS";

// Turns each byte into one UTF-16 unit, which is right for ASCII only. It is used here for the
// digits of std::to_string; item names go through GameTextToWide() instead.
std::u16string AutomationWide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::u16string AutomationNumber(std::int64_t value)
{
    return AutomationWide(std::to_string(value));
}

// An unknown item yields 0, which matches none of the character codes that callers compare with.
std::uint8_t AutomationSpecialCode(const ItemDefinition* d)
{
    return d != nullptr ? ReadItemRecordFields(*d).specialCode : 0;
}

// An unknown item counts as unable to destroy, so it raises no warning.
bool AutomationCanDestroy(const ItemDefinition* d)
{
    return d != nullptr && ReadItemServiceFields(*d).chargeFlag != 0;
}

} // namespace

// Adds up stack sizes over bag groups 1 to 5 with 24 slots each. Marks are not consulted, so
// locked and favorite stacks count too.
std::uint32_t CountBagItems(const AuthoritativeInventory& inventory, std::uint16_t key)
{
    std::uint32_t count = 0;
    for (std::uint8_t g = 1; g <= 5; ++g)
        for (std::uint8_t s = 0; s < 24; ++s)
            if (const InventoryItem& item = inventory.at(g, s); item.occupied && item.key() == key)
                count += item.count;
    return count;
}

// An extraction needs a free cell for each filled gem: with three gems and two free cells the
// result is false.
bool EnoughFreeCellsForGems(const AuthoritativeInventory& inventory, const InventoryItem& item)
{
    // The negated flag adds 1 for an empty cell and 0 for an occupied one.
    std::uint32_t free = 0;
    for (std::uint8_t g = 1; g <= 5; ++g)
        for (std::uint8_t s = 0; s < 24; ++s)
            free += !inventory.at(g, s).occupied;
    return FilledGemCount(item) <= free;
}

// Steps by 10 below 100 and by 50 from there on, kept within 1 to 999. Examples: 90 up gives 100,
// 100 down gives 50, and 980 up gives 1030, cut to 999.
std::uint16_t StepMaxAttempts(std::uint16_t value, std::int32_t direction)
{
    // Going up from 1 lands on 10 rather than 11, so the values stay multiples of ten; going down
    // from 10 gives 0, which the clamp turns back into 1.
    if (value <= 1 && direction > 0)
        return 10;
    const std::int32_t step = value < 100 ? 10 : 50;
    return static_cast<std::uint16_t>(std::clamp(value + direction * step, 1, 999));
}

// ---- Reading the bags ---------------------------------------------------------------------------

std::optional<ItemAutomationWindow::Snapshot> ItemAutomationWindow::snapshot()
{
    // Copies what a decision needs under one lock, so the bags, marks, gold and map belong
    // together. The lock ends with this method, which matters because queue() takes the same mutex
    // and a std::mutex must not be locked twice by one thread.
    WorldState* world = host_.world();
    if (world == nullptr)
        return std::nullopt;
    Snapshot s;
    std::lock_guard<std::mutex> lock(world->mutex);
    s.inventory = world->inventory;
    s.marks = world->inventoryMarks;
    s.gold = world->ownStatus.money;
    s.map = world->serverMapId;
    return s;
}

// Gives null when the host has no definitions, so callers must test the result.
const ItemDefinition* ItemAutomationWindow::definition(std::uint8_t type, std::uint8_t id)
{
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    return definitions != nullptr ? FindItemDefinition(*definitions, type, id) : nullptr;
}

std::string ItemAutomationWindow::itemName(std::uint8_t type, std::uint8_t id)
{
    const ItemDefinition* d = definition(type, id);
    return d != nullptr ? d->nameText : std::string("Unknown");
}

// Capped at 6 because the result is used to index the slot choices and gems, and the loops over
// slotTessera run to 6.
std::int32_t ItemAutomationWindow::slotCount(const InventoryItem& item)
{
    const ItemDefinition* d = definition(item.type, item.typeId);
    return d != nullptr ? std::min<std::int32_t>(ReadItemRecordFields(*d).socketCount, 6) : 0;
}

// Reads the copied item, not the bag, so it is as fresh as the last open(), start() or accepted
// reply.
std::int32_t ItemAutomationWindow::currentStep() const
{
    return EnchantLevelFromCraftCode(state_.itemCopy.craftCode);
}

// Marks are a flat array of 24 entries per group: group 2, slot 5 is index 53. Locked stacks are
// refused in every case, favorites unless they are included.
bool ItemAutomationWindow::usable(const Snapshot& s, std::uint8_t group, std::uint8_t slot, bool includeFavorites) const
{
    const std::size_t index = group * 24u + slot;
    return !s.marks.locked[index] && (includeFavorites || !s.marks.favorite[index]);
}

std::optional<InventoryAddress> ItemAutomationWindow::findStack(const Snapshot& s, bool includeFavorites,
                                                                const ItemTest& test) const
{
    return FindInventorySlotIn(s.inventory, s.marks, includeFavorites, test);
}

// Lists the distinct item keys that could enhance the copied item now, in bag order; open() takes
// the first as the default. The result depends on the item's level, so it has to be computed again
// after a success.
std::vector<std::uint16_t> ItemAutomationWindow::varudezCandidates(bool includeFavorites)
{
    std::vector<std::uint16_t> keys;
    const std::optional<Snapshot> s = snapshot();
    if (!s)
        return keys;
    const std::int32_t step = currentStep();
    const std::uint8_t kind = ItemKindOfType(state_.itemCopy.type);
    for (std::uint8_t g = 1; g <= 5; ++g)
        for (std::uint8_t slot = 0; slot < 24; ++slot)
        {
            const InventoryItem& item = s->inventory.at(g, slot);
            // The marks are tested before a key is added, so a locked stack doesn't hide a usable
            // stack of the same item further on.
            if (!item.occupied || item.type != 95 || !usable(*s, g, slot, includeFavorites) ||
                std::find(keys.begin(), keys.end(), item.key()) != keys.end())
                continue;
            const ItemDefinition* d = definition(item.type, item.typeId);
            bool weapon = false;
            if (d == nullptr || !ItemFitsKind(*d, kind, weapon))
                continue;
            const ItemServiceFields fields = ReadItemServiceFields(*d);
            // minStep is inclusive, maxStep exclusive, and 0 means no limit: with 5 and 10 the
            // item serves levels 5 to 9. Special code 'e' is refused from level 10 on, whatever
            // its limits say.
            if ((fields.minStep != 0 && fields.minStep > step) || (fields.maxStep != 0 && fields.maxStep <= step) ||
                (AutomationSpecialCode(d) == 'e' && step >= 10))
                continue;
            keys.push_back(item.key());
        }
    return keys;
}

// Lists the distinct type ids of stacks that may still go into the copied item. An empty list can
// also mean that the world or the definitions are not available.
std::vector<std::uint8_t> ItemAutomationWindow::linkCandidates(bool includeFavorites)
{
    std::vector<std::uint8_t> ids;
    const std::optional<Snapshot> s = snapshot();
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    if (!s || definitions == nullptr)
        return ids;
    for (std::uint8_t g = 1; g <= 5; ++g)
        for (std::uint8_t slot = 0; slot < 24; ++slot)
        {
            const InventoryItem& item = s->inventory.at(g, slot);
            if (!item.occupied || item.type != 30 || ItemKindOfType(item.type) != 30 ||
                !usable(*s, g, slot, includeFavorites) ||
                std::find(ids.begin(), ids.end(), item.typeId) != ids.end())
                continue;
            // A Tessera that the item already holds is left out, so the same one can't be planned
            // twice.
            if (TesseraFitsItem(state_.itemCopy, item.typeId, *definitions) && !HasGem(state_.itemCopy, item.typeId))
                ids.push_back(item.typeId);
        }
    return ids;
}

// Drops the empty choices, so an index into the result is not a slot number: choices of 0, 12, 0,
// 7 give the plan 12, 7.
std::vector<std::uint8_t> ItemAutomationWindow::plannedLinks() const
{
    std::vector<std::uint8_t> planned;
    for (const std::uint8_t id : state_.slotTessera)
        if (id != 0)
            planned.push_back(id);
    return planned;
}

void ItemAutomationWindow::queue(const WorldPacket& packet)
{
    // Callers must not hold the world mutex. Without a world the packet is dropped.
    if (WorldState* world = host_.world())
    {
        std::lock_guard<std::mutex> lock(world->mutex);
        world->outgoingPackets.push_back(packet);
    }
}

// ---- Opening, settings and the rate ----------------------------------------------------------

void ItemAutomationWindow::open(std::uint8_t mode, InventoryAddress address)
{
    // A refused call leaves the window as it was. Replacing the state during a run would pull the
    // item and the plan from under it.
    if (run_.running() || run_.restartBlocked(host_.nowMs()) || !InventoryAddressValid(address))
        return;
    const std::optional<Snapshot> s = snapshot();
    if (!s)
        return;
    const InventoryItem& item = s->inventory.at(InventoryAddressGroup(address), InventoryAddressSlot(address));
    if (!item.occupied)
        return;
    // The dragged position is the one thing carried over from the previous use of the window.
    const std::array<std::int32_t, 2> offset = state_.offset;
    state_ = ItemAutomationState{};
    state_.offset = offset;
    state_.open = true;
    // Larger values fall back to 2, since the mode selects the branch in nearly every method here.
    state_.mode = mode > 2 ? 2 : mode;
    state_.itemAddress = address;
    // Must come before the lines below, as currentStep() and varudezCandidates() read this copy.
    state_.itemCopy = item;
    // One level above the current one, at most 20; an item already at 20 gets 20 as its target,
    // and ready() then refuses to start.
    state_.targetStep = std::min(currentStep() + 1, 20);
    // Extracting is one roll for all gems, so a single attempt is the default there.
    state_.maxAttempts = state_.mode == kAutomateExtractAll ? 1 : 50;
    const std::vector<std::uint16_t> varudez = varudezCandidates(false);
    // Key 0 stands for no choice; ready() and view() test for it.
    state_.varudezKey = varudez.empty() ? 0 : varudez.front();
    requestRate();
}

void ItemAutomationWindow::close()
{
    // Cancels and reports while the window still counts as open, so an interrupted run leaves its
    // summary in the chat.
    if (!state_.open)
        return;
    run_.cancel();
    report();
    state_.open = false;
    state_.dragging = false;
}

// Ends the run silently: taking the finished flag here keeps a later report() from writing a
// summary, unlike close().
void ItemAutomationWindow::dropRun()
{
    run_.cancel();
    run_.takeFinished();
    state_.open = false;
    state_.dragging = false;
}

// Must agree with the number of rows view() builds for the mode, because mouseDown() derives the
// window height, the button band and the row hits from it.
std::int32_t ItemAutomationWindow::rowCount()
{
    if (state_.mode == kAutomateEnhance)
        return 6;
    if (state_.mode == kAutomateLinkAll)
        return slotCount(state_.itemCopy) + 5;
    return FilledGemCount(state_.itemCopy);
}

void ItemAutomationWindow::adjustSetting(std::int32_t row, std::int32_t d)
{
    // step() reads these settings straight from state_, so they stay fixed while a run is going.
    if (run_.running())
        return;
    if (state_.mode == kAutomateEnhance)
    {
        // The case numbers follow the order of the rows in view(); changing one means changing the
        // other.
        switch (row)
        {
        // The lowest target is one above the current level: an item at +7 can be set from 8 to 20.
        case 0: state_.targetStep = std::clamp(state_.targetStep + d, std::min(currentStep() + 1, 20), 20); break;
        case 1:
        {
            const std::vector<std::uint16_t> keys = varudezCandidates(state_.includeFavorites);
            if (keys.empty())
                break;
            const std::int32_t n = static_cast<std::int32_t>(keys.size());
            const auto found = std::find(keys.begin(), keys.end(), state_.varudezKey);
            std::int32_t at = 0;
            // A stored key that has left the list is treated as if it stood at the first entry, so
            // stepping back gives the last entry and stepping on gives the second, or the first if
            // it is alone.
            if (found == keys.end())
                at = d < 0 ? n - 1 : 1 % n;
            else
                at = ((static_cast<std::int32_t>(found - keys.begin()) + d) % n + n) % n;
            // Used as an index, which the wrapping above keeps within 0 to n - 1. The added n is
            // needed because % keeps the sign in C++: with three keys, going back from 0 gives (-1
            // % 3 + 3) % 3 = 2.
            state_.varudezKey = keys[static_cast<std::size_t>(at)];
            break;
        }
        // The upper limit is what fits the single byte of materialQuantity in the request.
        case 2: state_.materialPerTry = std::clamp(state_.materialPerTry + d, 1, 255); break;
        case 3: state_.protection = !state_.protection; break;
        case 4: state_.includeFavorites = !state_.includeFavorites; break;
        case 5: state_.maxAttempts = StepMaxAttempts(state_.maxAttempts, d); break;
        default: break;
        }
        return;
    }
    if (state_.mode != kAutomateLinkAll)
        return;
    // The slot rows come first and the five settings follow at fixed distances from slots. The
    // three-way settings add 3 before the remainder so that -1 wraps to 2; this holds for the
    // steps of one that mouseDown() passes.
    const std::int32_t slots = slotCount(state_.itemCopy);
    if (row >= 0 && row < slots)
    {
        // A slot that already holds a gem can't be planned.
        if (state_.itemCopy.gems[static_cast<std::size_t>(row)] != 0)
            return;
        // The leading 0 means an empty slot. It also keeps the list from being empty, so the
        // remainder below never divides by zero.
        std::vector<std::uint8_t> choices{0};
        for (const std::uint8_t id : linkCandidates(state_.includeFavorites))
        {
            bool elsewhere = false;
            // An id chosen for another slot is not offered again, which keeps the plan free of
            // duplicates.
            for (std::int32_t k = 0; k < 6; ++k)
                elsewhere = elsewhere || (k != row && state_.slotTessera[static_cast<std::size_t>(k)] == id);
            if (!elsewhere)
                choices.push_back(id);
        }
        const std::int32_t n = static_cast<std::int32_t>(choices.size());
        const auto found = std::find(choices.begin(), choices.end(), state_.slotTessera[static_cast<std::size_t>(row)]);
        // A choice that is no longer offered counts as the empty one, and stepping goes on from
        // there.
        const std::int32_t at = found == choices.end() ? 0 : static_cast<std::int32_t>(found - choices.begin());
        state_.slotTessera[static_cast<std::size_t>(row)] = choices[static_cast<std::size_t>(((at + d) % n + n) % n)];
        requestRate();
    }
    else if (row == slots)
        state_.onFailure = (state_.onFailure + d + 3) % 3;
    else if (row == slots + 1)
    {
        // The catalyst is part of the rate request, so the shown rate and cost no longer apply.
        state_.catalyst = !state_.catalyst;
        requestRate();
    }
    else if (row == slots + 2)
        state_.includeFavorites = !state_.includeFavorites;
    else if (row == slots + 3)
        state_.setupIndex = (state_.setupIndex + d + 3) % 3;
    else if (row == slots + 4)
        state_.maxAttempts = StepMaxAttempts(state_.maxAttempts, d);
}

void ItemAutomationWindow::requestRate()
{
    // Cleared first, so an old rate isn't shown for a changed plan even if no new request goes
    // out.
    state_.rateKnown = false;
    // Enhancing asks for no rate; its gold cost comes from the item definitions.
    if (state_.mode == kAutomateEnhance)
        return;
    const std::optional<Snapshot> s = snapshot();
    if (!s)
        return;
    const std::uint8_t group = InventoryAddressGroup(state_.itemAddress), slot = InventoryAddressSlot(state_.itemAddress);
    std::optional<WorldPacket> request;
    if (state_.mode == kAutomateExtractAll)
    {
        ExtractRequest r;
        r.targetGroup = group;
        r.targetSlot = slot;
        request = BuildExtractRateRequest(r);
    }
    else
    {
        // During a run the plan frozen by start() is used, at the link that is due next. Before a
        // run it is the first link of the current choices.
        const std::vector<std::uint8_t> planned = run_.running() ? state_.plannedLinks : plannedLinks();
        const std::size_t index = run_.running() ? run_.completed() : 0;
        // Past the end of the plan, or without a usable stack, no request is built and
        // rateRequested is left alone.
        if (index < planned.size())
            if (const std::optional<InventoryAddress> tessera =
                    findStack(*s, state_.includeFavorites, SameItemCode(30, planned[index])))
            {
                LinkRateRequest r;
                r.tesseraGroup = InventoryAddressGroup(*tessera);
                r.tesseraSlot = InventoryAddressSlot(*tessera);
                r.targetGroup = group;
                r.targetSlot = slot;
                // The catalyst is an item with special code '$' or 'E'. If none is found, the rate
                // is asked without it; step() searches in the same way for the link itself, so
                // both use the same rule.
                if (state_.catalyst)
                    if (const std::optional<InventoryAddress> aid = findStack(
                            *s, state_.includeFavorites, [this](const InventoryItem& item)
                            {
                                const std::uint8_t code = AutomationSpecialCode(definition(item.type, item.typeId));
                                return code == '$' || code == 'E';
                            }))
                    {
                        r.aidGroup = InventoryAddressGroup(*aid);
                        r.aidSlot = InventoryAddressSlot(*aid);
                    }
                request = BuildLinkRateRequest(r);
            }
    }
    if (!request)
        return;
    // Holds back step() until takeRate() clears the flag or the wait runs out, counted from the
    // tick on the next line.
    state_.rateRequested = true;
    state_.rateRequestTick = host_.nowMs();
    queue(*request);
}

// Accepts a rate only while one is awaited and otherwise returns false without changing anything.
// A reply that comes after step() has given up is ignored in this way.
bool ItemAutomationWindow::takeRate(std::uint32_t rate, std::uint32_t cost)
{
    if (!state_.rateRequested)
        return false;
    state_.rateRequested = false;
    state_.rateKnown = true;
    state_.rate = rate;
    state_.cost = cost;
    return true;
}

// ---- Running ----------------------------------------------------------------------------------

void ItemAutomationWindow::start()
{
    if (!state_.open)
        return;
    const std::optional<Snapshot> s = snapshot();
    if (!s)
        return;
    const InventoryItem& item =
        s->inventory.at(InventoryAddressGroup(state_.itemAddress), InventoryAddressSlot(state_.itemAddress));
    if (!item.occupied)
        return;
    // The settings not assigned below keep their defaults; for extracting that is all but the
    // number of attempts.
    AutomationSettings settings;
    settings.maxAttempts = state_.maxAttempts;
    if (state_.mode == kAutomateEnhance)
    {
        // The number of tries needed isn't known beforehand, so the end is signalled by the
        // reached flag that onEnhanceReply() passes to the run.
        settings.goal = 1;
        settings.untilTarget = 1;
    }
    else if (state_.mode == kAutomateLinkAll)
    {
        // Freezes the plan, because step() and requestRate() index it by the number of completed
        // links. The goal is the plan's length, so an empty plan gives 0.
        state_.plannedLinks = plannedLinks();
        settings.goal = static_cast<std::uint16_t>(state_.plannedLinks.size());
        settings.onFailure = static_cast<std::uint8_t>(state_.onFailure);
    }
    // Takes the item as it is now as the baseline that step() compares the bag with.
    state_.itemCopy = item;
    state_.status.clear();
    state_.confirmPending = false;
    // step() compares the current map with this one, so a change of map counts as not being
    // allowed here.
    state_.mapAtStart = s->map;
    if (!run_.start(settings, host_.nowMs()))
    {
        state_.status = u"Nothing to do with these settings.";
        return;
    }
    // The item may have reached the target since the settings were made. The run is then finished
    // before a request is sent, and the next report() announces it.
    if (state_.mode == kAutomateEnhance && currentStep() >= state_.targetStep)
        run_.finish(kAutomationFinished);
    state_.rateKnown = false;
    SessionLogPrintf("items: item automation run started in mode %u", static_cast<unsigned>(state_.mode));
    // The first link then waits for its rate, so the cost can be checked against the gold.
    if (state_.mode == kAutomateLinkAll)
        requestRate();
}

void ItemAutomationWindow::step()
{
    const std::uint32_t now = host_.nowMs();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
    // 0x00001300 it is 0x1400, or 5120 ms, which is past the limit.
    if (state_.rateRequested && now - state_.rateRequestTick >= kAutomationRateWaitMs)
        state_.rateRequested = false;
    if (run_.running() && !state_.rateRequested)
    {
        // Without a world the step is skipped and tried again on the next call.
        if (const std::optional<Snapshot> s = snapshot())
        {
            const std::uint8_t group = InventoryAddressGroup(state_.itemAddress);
            const std::uint8_t slot = InventoryAddressSlot(state_.itemAddress);
            const InventoryItem& item = s->inventory.at(group, slot);
            const ItemDefinition* itemDefinition = item.occupied ? definition(item.type, item.typeId) : nullptr;
            AutomationStepChecks checks;
            // Gathers the conditions for this attempt; beginStep() below decides from them whether
            // a request may go out.
            checks.allowedHere = s->map == state_.mapAtStart && host_.itemServicesAvailable();
            // An item without a definition is treated like a missing one, since its costs and
            // limits can't be read.
            checks.itemPresent = itemDefinition != nullptr;
            // The reply methods refresh the copy after each result, so a difference here means
            // that something else moved or changed the item. Locking it during the run fails this
            // check too.
            checks.itemUnchanged = checks.itemPresent && InventoryItemEquals(item, state_.itemCopy) &&
                                   !s->marks.locked[group * 24u + slot];
            std::optional<WorldPacket> request;
            if (state_.mode == kAutomateEnhance)
            {
                // The list is computed again because a success can put the chosen item out of
                // range: with maxStep 10 it drops out once the item is at +10. The high byte of
                // its key is the type and the low byte the id, so 0x5F07 is type 95, id 7.
                const std::vector<std::uint16_t> keys = varudezCandidates(state_.includeFavorites);
                std::optional<InventoryAddress> varudez, material;
                if (std::find(keys.begin(), keys.end(), state_.varudezKey) != keys.end())
                    varudez = findStack(*s, state_.includeFavorites,
                                        SameItemCode(static_cast<std::uint8_t>(state_.varudezKey >> 8),
                                                     static_cast<std::uint8_t>(state_.varudezKey & 0xFF)));
                if (itemDefinition != nullptr)
                {
                    const auto [mt, mi] = ItemCodeToTypeId(ReadItemServiceFields(*itemDefinition).materialCode);
                    const std::uint32_t per = static_cast<std::uint32_t>(state_.materialPerTry);
                    // A single stack must hold the full amount, as the request names just one
                    // material slot. With 3 per try, two stacks of 2 are not enough.
                    material = findStack(*s, state_.includeFavorites, [mt = mt, mi = mi, per](const InventoryItem& it)
                                         { return it.type == mt && it.typeId == mi && it.count >= per; });
                }
                checks.materialsAvailable = varudez && material;
                const ItemDefinition* v =
                    definition(static_cast<std::uint8_t>(state_.varudezKey >> 8), static_cast<std::uint8_t>(state_.varudezKey));
                // The cost depends on the chosen Varudez, not on the item. If its definition is
                // unknown, the gold check fails.
                checks.goldEnough =
                    varudez && v != nullptr && s->gold >= EnhanceGoldCost(ReadItemServiceFields(*v).costGrade);
                if (varudez && material)
                {
                    EnhanceRequest r;
                    r.varudezGroup = InventoryAddressGroup(*varudez);
                    r.varudezSlot = InventoryAddressSlot(*varudez);
                    r.materialGroup = InventoryAddressGroup(*material);
                    r.materialSlot = InventoryAddressSlot(*material);
                    r.materialQuantity = static_cast<std::uint8_t>(state_.materialPerTry);
                    r.targetGroup = group;
                    r.targetSlot = slot;
                    r.protect = state_.protection;
                    request = BuildEnhanceRequest(r);
                }
            }
            else if (state_.mode == kAutomateLinkAll)
            {
                // Past the end of the plan the id is 0, for which no stack is searched, so the
                // materials check fails.
                const std::uint8_t id =
                    run_.completed() < state_.plannedLinks.size() ? state_.plannedLinks[run_.completed()] : 0;
                const std::optional<InventoryAddress> tessera =
                    id != 0 ? findStack(*s, state_.includeFavorites, SameItemCode(30, id)) : std::nullopt;
                const ItemDefinitionMap* definitions = host_.itemDefinitions();
                // Checked again on the current item, as earlier links have used up capacity. The
                // order matters: the pointers are tested before the calls that dereference them.
                checks.materialsAvailable = tessera && itemDefinition != nullptr && definitions != nullptr &&
                                            TesseraFitsItem(item, id, *definitions) && !HasGem(item, id) &&
                                            FreeGemCapacity(item, *itemDefinition, *definitions) > 0;
                // An unknown cost counts as affordable, so a rate reply that did not arrive in
                // time can't end the run.
                checks.goldEnough = !state_.rateKnown || s->gold >= state_.cost;
                if (checks.materialsAvailable)
                {
                    LinkRequest r;
                    r.tesseraGroup = InventoryAddressGroup(*tessera);
                    r.tesseraSlot = InventoryAddressSlot(*tessera);
                    r.targetGroup = group;
                    r.targetSlot = slot;
                    if (state_.catalyst)
                        if (const std::optional<InventoryAddress> aid = findStack(
                                *s, state_.includeFavorites, [this](const InventoryItem& it)
                                {
                                    const std::uint8_t code = AutomationSpecialCode(definition(it.type, it.typeId));
                                    return code == '$' || code == 'E';
                                }))
                        {
                            r.aidGroup = InventoryAddressGroup(*aid);
                            r.aidSlot = InventoryAddressSlot(*aid);
                        }
                    request = BuildLinkRequest(r);
                }
            }
            else
            {
                // The free cells are counted anew for the attempt, since the bags can fill up
                // during the wait.
                checks.materialsAvailable = FilledGemCount(item) > 0 && EnoughFreeCellsForGems(s->inventory, item);
                checks.goldEnough = !state_.rateKnown || s->gold >= state_.cost;
                ExtractRequest r;
                r.targetGroup = group;
                r.targetSlot = slot;
                // Built regardless of the checks; whether it is sent is decided below.
                request = BuildExtractRequest(r);
            }
            // beginStep() stands first so that it sees the checks even when no request could be
            // built. A packet goes out only if both agree.
            if (run_.beginStep(checks, now) && request)
                queue(*request);
        }
    }
    // Outside the condition above, so runs ended by a cancel, a reply or start() are reported as
    // well.
    report();
}

void ItemAutomationWindow::onEnhanceReply(std::uint8_t group, std::uint8_t slot, bool success)
{
    // Besides the awaited reply, one that was still due when the run stopped is accepted, so the
    // last attempt is counted. Other replies, such as those to enhancing by hand, are left alone.
    if (!(run_.running() && run_.awaitingReply()) && !run_.replyPendingAtStop())
        return;
    if (state_.mode != kAutomateEnhance || MakeInventoryAddress(group, slot) != state_.itemAddress)
        return;
    bool reached = false;
    // The world's bags must already hold the result when this is called. Otherwise the old item is
    // copied, and the next step() takes the update for a foreign change.
    if (const std::optional<Snapshot> s = snapshot())
        if (const InventoryItem& item = s->inventory.at(group, slot); item.occupied)
        {
            state_.itemCopy = item;
            reached = EnchantLevelFromCraftCode(item.craftCode) >= state_.targetStep;
        }
    run_.recordResult(false, success, reached, host_.nowMs());
}

// Returns 0 when the reply belonged to this window's run, otherwise the mode constant for that
// kind of reply.
std::uint8_t ItemAutomationWindow::onLinkReply(bool link, std::uint8_t group, std::uint8_t slot, bool success)
{
    const std::uint8_t expected = link ? kAutomateLinkAll : kAutomateExtractAll;
    if ((!(run_.running() && run_.awaitingReply()) && !run_.replyPendingAtStop()) || state_.mode != expected ||
        MakeInventoryAddress(group, slot) != state_.itemAddress)
        return expected;
    // Refreshes the baseline before the result is recorded, so that the changed gems pass the
    // comparison in step().
    if (const std::optional<Snapshot> s = snapshot())
        if (const InventoryItem& item = s->inventory.at(group, slot); item.occupied)
            state_.itemCopy = item;
    run_.recordResult(false, success, false, host_.nowMs());
    // Must follow recordResult(), because the next link and its rate depend on the number of
    // completed links. Extracting asks for no further rate.
    if (link && run_.running())
        requestRate();
    return 0;
}

void ItemAutomationWindow::report()
{
    // Both step() and close() call this; it goes on only when an ended run is waiting to be
    // reported.
    if (!run_.takeFinished())
        return;
    std::u16string text = run_.stopReason() == kAutomationFinished
                              ? u"Complete. "
                              : u"Stopped: " + AutomationStatusText(run_.stopReason()) + u". ";
    // The attempts are counted by replies, not by requests sent.
    text += AutomationNumber(run_.repliesReceived()) + u" attempt(s): " + AutomationNumber(run_.successes()) + u" succeeded, " +
            AutomationNumber(run_.failures()) + u" failed.";
    state_.status = text;
    host_.chatText(18, WideToUtf8(text));
}

// Returns true only if a failure can destroy the item and no protection is found, in which case
// mouseDown() asks before starting. The text may be set with a false result, as a mere notice.
// favouriteKept tells ready() that the sole protection found is a favorite the settings hold back.
bool ItemAutomationWindow::warning(std::u16string& text, bool& favouriteKept)
{
    text.clear();
    favouriteKept = false;
    const std::optional<Snapshot> s = snapshot();
    if (!s)
        return false;
    // The risk comes from the items involved: the planned Tessera when linking, the gems already
    // in the item when extracting, and the chosen Varudez when enhancing.
    bool risk = false;
    if (state_.mode == kAutomateLinkAll)
        for (const std::uint8_t id : plannedLinks())
            risk = risk || AutomationCanDestroy(definition(30, id));
    else if (state_.mode == kAutomateExtractAll)
        for (const std::uint8_t id : state_.itemCopy.gems)
            risk = risk || (id != 0 && AutomationCanDestroy(definition(30, id)));
    else
        risk = AutomationCanDestroy(definition(static_cast<std::uint8_t>(state_.varudezKey >> 8),
                                     static_cast<std::uint8_t>(state_.varudezKey & 0xFF)));
    if (!risk)
        return false;
    std::optional<InventoryAddress> protection;
    // When enhancing, protection has to be switched on to count. Linking and extracting have no
    // such switch, so there the bags are always searched.
    if (state_.mode != kAutomateEnhance || state_.protection)
    {
        const std::uint8_t wanted = state_.mode == kAutomateEnhance ? 'g' : '9';
        // Searches favorites as well, whatever the setting, so that a held back protection item
        // can be told apart from having none.
        protection = findStack(*s, true, [this, wanted](const InventoryItem& it)
                               { return AutomationSpecialCode(definition(it.type, it.typeId)) == wanted; });
    }
    if (!protection)
    {
        text = u"A failure can destroy this item.";
        return true;
    }
    // Looks up the favorite mark by the same flat index as usable().
    favouriteKept = !state_.includeFavorites && s->marks.favorite[InventoryAddressGroup(*protection) * 24u +
                                                                   InventoryAddressSlot(*protection)];
    text = favouriteKept ? u"A failure would spend a Favorite protection item. Set Favorite materials to Include."
                         : u"A failure spends your protection item.";
    return false;
}

// ---- Link setups --------------------------------------------------------------------------------

void ItemAutomationWindow::saveSetup()
{
    // Writes one number per slot with a comma after each, so choices of 12, 0, 7 begin "12,0,7,".
    // Empty slots are written as 0 to keep the positions for loadSetup().
    std::u16string value;
    for (const std::uint8_t id : state_.slotTessera)
        value += AutomationNumber(id) + u",";
    state_.status = host_.writeSetting(kLinkSetupSection, AutomationNumber(state_.setupIndex), value) ? u"Setup saved."
                                                                                       : u"The setup could not be saved.";
}

void ItemAutomationWindow::loadSetup()
{
    // Loads the stored choices for the item at hand and counts those that don't suit it, as a
    // setup may have been saved for a different one.
    const std::optional<Snapshot> s = snapshot();
    if (!s || !s->inventory.at(InventoryAddressGroup(state_.itemAddress), InventoryAddressSlot(state_.itemAddress)).occupied)
        return;
    const std::optional<std::u16string> value = host_.readSetting(kLinkSetupSection, AutomationNumber(state_.setupIndex));
    if (!value || value->empty())
    {
        state_.status = u"That setup is empty.";
        return;
    }
    // Cleared only once a setup has been read, so picking an empty setup leaves the current
    // choices alone. It also has to be empty for the duplicate test below.
    state_.slotTessera = {};
    const std::vector<std::uint8_t> candidates = linkCandidates(state_.includeFavorites);
    const std::int32_t slots = slotCount(state_.itemCopy);
    std::int32_t refused = 0;
    std::size_t start = 0;
    for (std::int32_t j = 0; j < 6 && start <= value->size(); ++j)
    {
        // Without a further comma find() gives npos, which the minimum turns into the end of the
        // text. start then passes the size and ends the loop.
        const std::size_t comma = std::min(value->find(u',', start), value->size());
        const std::u16string field = value->substr(start, comma - start);
        start = comma + 1;
        // -1 marks a field that is not a number. The limit of three digits keeps std::stoi within
        // 999, so it can't throw for overflow.
        std::int32_t number = -1;
        if (!field.empty() && field.size() <= 3 &&
            std::all_of(field.begin(), field.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
            number = std::stoi(std::string(field.begin(), field.end()));
        // An empty slot and the empty rest after the last comma are no refusals. An empty field in
        // the middle, as in "12,,7", does count as one.
        if (number == 0 || (field.empty() && comma == value->size()))
            continue;
        // The cast alone would mislead: 300 becomes 44 and -1 becomes 255. The range test on
        // number in the next statement rules these out.
        const auto id = static_cast<std::uint8_t>(number);
        // A stored id is used only if its slot exists and is empty, a usable stack is in the bags
        // and no earlier slot has taken it.
        const bool taken = number >= 1 && number <= 255 && j < slots &&
                           state_.itemCopy.gems[static_cast<std::size_t>(j)] == 0 &&
                           std::find(candidates.begin(), candidates.end(), id) != candidates.end() &&
                           std::find(state_.slotTessera.begin(), state_.slotTessera.end(), id) ==
                               state_.slotTessera.end();
        if (taken)
            state_.slotTessera[static_cast<std::size_t>(j)] = id;
        else
            ++refused;
    }
    state_.status = refused > 0 ? AutomationNumber(refused) + u" tessera of the setup can not be used here." : u"Setup loaded.";
    requestRate();
}

// ---- Input and view ---------------------------------------------------------------------------

std::array<std::int32_t, 2> ItemAutomationWindow::origin(std::int32_t rows) const
{
    // Centers the window, adds the dragged offset and keeps it inside the viewport. With six rows
    // it is 374 high, so in a viewport of 600 its top is at 113. If the viewport is smaller than
    // the window, the inner maximum keeps the clamp's upper bound at 0 and the top left corner
    // stays visible.
    const auto [w, h] = host_.viewportSize();
    const std::int32_t height = 224 + 25 * rows;
    const std::int32_t x = std::clamp((w - kItemAutomationWidth) / 2 + state_.offset[0], 0,
                                      std::max(0, w - kItemAutomationWidth));
    const std::int32_t y = std::clamp((h - height) / 2 + state_.offset[1], 0, std::max(0, h - height));
    return {x, y};
}

// Returns true for a press inside the window, even where there is no control, and false outside
// it.
bool ItemAutomationWindow::mouseDown(std::int32_t x, std::int32_t y)
{
    if (!state_.open)
        return false;
    const std::int32_t rows = rowCount();
    const auto [ox, oy] = origin(rows);
    const std::int32_t rx = x - ox, ry = y - oy;
    if (rx < 0 || ry < 0 || rx >= kItemAutomationWidth || ry >= 224 + 25 * rows)
        return false;
    // The button band moves down with the rows: with six rows it covers 340 to 363, relative to
    // the window's top.
    const std::int32_t band = 190 + 25 * rows;
    if (ry >= band && ry < band + 24)
    {
        if (rx >= 308 && rx <= 387)
        {
            close();
            return true;
        }
        if (rx >= 178 && rx <= 297)
        {
            // The same button stops a running automation and starts one otherwise; when ready()
            // refuses, the press is taken without effect.
            if (run_.running())
                run_.cancel();
            else if (const std::optional<Snapshot> s = snapshot(); s && ready(*s))
            {
                std::u16string text;
                bool kept = false;
                // warning() has to run first, as it fills the text for the question. Once
                // confirmPending is set, the second press goes on to start(), which clears it.
                if (warning(text, kept) && !state_.confirmPending)
                {
                    // The message box asks, and its yes starts the run; without a box the
                    // window asks in its status line and the next press starts anyway.
                    const std::u16string question = text + u" Start anyway?";
                    if (!host_.showYesNoBox(kPromptItemAutomationStart, question))
                    {
                        state_.confirmPending = true;
                        state_.status = question;
                    }
                    SessionLogPrintf("items: item automation asks: %s", WideToUtf8(question).c_str());
                }
                else
                    start();
            }
            return true;
        }
        // Saving and loading setups exist just for linking. During a run these presses fall
        // through to the dragging below.
        if (state_.mode == kAutomateLinkAll && !run_.running())
        {
            if (rx >= 12 && rx <= 71)
            {
                saveSetup();
                return true;
            }
            if (rx >= 78 && rx <= 137)
            {
                loadSetup();
                return true;
            }
        }
    }
    // Rows are 25 apart, of which 21 are active: row 2 reacts from 112 to 132, relative to the
    // window's top.
    for (std::int32_t n = 0; n < rows; ++n)
        if (ry >= 62 + 25 * n && ry < 83 + 25 * n)
        {
            // A row showing a linked gem has no arrows. The slot count is tested first, so the
            // setting rows after the slots don't index the gems.
            const bool adjustable = state_.mode == kAutomateEnhance ||
                                    (state_.mode == kAutomateLinkAll &&
                                     (n >= slotCount(state_.itemCopy) || state_.itemCopy.gems[static_cast<std::size_t>(n)] == 0));
            if (adjustable && rx >= 176 && rx <= 195)
            {
                adjustSetting(n, -1);
                return true;
            }
            if (adjustable && rx >= 368 && rx <= 387)
            {
                adjustSetting(n, 1);
                return true;
            }
        }
    // A press that hit no control starts a drag. The grab point is the mouse position minus the
    // offset: pressed at 200 with offset 10 it is 190, and a move to 215 makes the offset 25.
    state_.dragging = true;
    state_.grab = {x - state_.offset[0], y - state_.offset[1]};
    return true;
}

bool ItemAutomationWindow::mouseMove(std::int32_t x, std::int32_t y)
{
    if (!state_.open || !state_.dragging)
        return false;
    // The offset itself is not limited; origin() clamps the resulting position.
    state_.offset = {x - state_.grab[0], y - state_.grab[1]};
    return true;
}

bool ItemAutomationWindow::mouseUp()
{
    // Tells whether a drag has ended here, read before the flag is cleared.
    const bool was = state_.open && state_.dragging;
    state_.dragging = false;
    return was;
}

// Decides whether Start works. Both mouseDown() and view() use it, so the button looks enabled
// exactly when a press would be acted on.
bool ItemAutomationWindow::ready(const Snapshot& s)
{
    const InventoryItem& item =
        s.inventory.at(InventoryAddressGroup(state_.itemAddress), InventoryAddressSlot(state_.itemAddress));
    if (!item.occupied || run_.restartBlocked(host_.nowMs()))
        return false;
    std::u16string text;
    bool kept = false;
    // The returned risk is ignored on purpose: it leads to a question, not a refusal. A protection
    // item held back as a favorite does block the start.
    warning(text, kept);
    if (kept)
        return false;
    // Compares with the level of the item in the bag, which may be newer than the copy.
    if (state_.mode == kAutomateEnhance)
        return state_.varudezKey != 0 && state_.targetStep > EnchantLevelFromCraftCode(item.craftCode);
    if (state_.mode == kAutomateLinkAll)
        return !plannedLinks().empty();
    // The same condition that step() checks before an extraction.
    return FilledGemCount(item) > 0 && EnoughFreeCellsForGems(s.inventory, item);
}

// Builds the picture from a fresh snapshot, so held amounts and the item's level are current even
// while a run changes them. A closed window or a missing world gives a view that isn't shown.
ItemAutomationView ItemAutomationWindow::view(std::int32_t mouseX, std::int32_t mouseY)
{
    ItemAutomationView v;
    if (!state_.open)
        return v;
    const std::optional<Snapshot> s = snapshot();
    if (!s)
        return v;
    v.shown = true;
    v.running = run_.running();
    v.mouseX = mouseX;
    v.mouseY = mouseY;
    v.mainButtonLabel = v.running ? u"Stop" : u"Start";
    const InventoryItem& item =
        s->inventory.at(InventoryAddressGroup(state_.itemAddress), InventoryAddressSlot(state_.itemAddress));
    const ItemDefinition* itemDefinition = item.occupied ? definition(item.type, item.typeId) : nullptr;
    std::vector<std::u16string> lines;
    // With the item gone only a small window without rows remains, whose main button can do no
    // more than stop a run.
    if (itemDefinition == nullptr)
    {
        v.title = u"Item Automation";
        v.reportLines.push_back(u"The item is no longer here.");
        const auto [x, y] = origin(0);
        v.x = x;
        v.y = y;
        v.mainButtonEnabled = v.running;
        if (!state_.status.empty())
            v.reportLines.push_back(state_.status);
        return v;
    }
    const std::int32_t step = EnchantLevelFromCraftCode(item.craftCode);
    v.subtitle = GameTextToWide(itemDefinition->nameText) + (step != 0 ? u" +" + AutomationNumber(step) : u"");
    const auto name = [this](std::uint8_t type, std::uint8_t id) { return GameTextToWide(itemName(type, id)); };
    if (state_.mode == kAutomateEnhance)
    {
        v.title = u"Enhance to Target";
        const auto [mt, mi] = ItemCodeToTypeId(ReadItemServiceFields(*itemDefinition).materialCode);
        const std::uint8_t vt = static_cast<std::uint8_t>(state_.varudezKey >> 8);
        const std::uint8_t vi = static_cast<std::uint8_t>(state_.varudezKey & 0xFF);
        // The order of these rows is the numbering that adjustSetting() switches on.
        v.rows = {{u"Target", AutomationNumber(state_.targetStep), true},
                  {u"Varudez", state_.varudezKey != 0 ? name(vt, vi) : u"None available", true},
                  {u"Material per try", AutomationNumber(state_.materialPerTry) + u"  " + name(mt, mi), true},
                  {u"Protection", state_.protection ? u"On" : u"Off", true},
                  {u"Favorite materials", state_.includeFavorites ? u"Include" : u"Keep", true},
                  {u"Max attempts", AutomationNumber(state_.maxAttempts), true}};
        const std::uint32_t varudezHeld = state_.varudezKey != 0 ? CountBagItems(s->inventory, state_.varudezKey) : 0;
        // Puts the key together as type times 256 plus id: type 95 and id 7 give 24327.
        const std::uint32_t materialHeld = CountBagItems(s->inventory, static_cast<std::uint16_t>(mt << 8 | mi));
        const ItemDefinition* vd = state_.varudezKey != 0 ? definition(vt, vi) : nullptr;
        const std::uint32_t cost = vd != nullptr ? EnhanceGoldCost(ReadItemServiceFields(*vd).costGrade) : 0;
        // The scarcest supply limits the tries: 5 Varudez and 47 material at 10 per try give 4,
        // and 3000 gold at a cost of 1000 lowers that to 3. adjustSetting() keeps the divisor at 1
        // or more.
        std::uint32_t tries = std::min(varudezHeld, materialHeld / static_cast<std::uint32_t>(state_.materialPerTry));
        // A cost of 0 sets no limit and must not be used as a divisor.
        if (cost != 0)
            tries = std::min(tries, s->gold / cost);
        lines.push_back(u"Current +" + AutomationNumber(step) + u", target +" + AutomationNumber(state_.targetStep) + u". Not guaranteed.");
        lines.push_back(u"You hold " + AutomationNumber(varudezHeld) + u" Varudez and " + AutomationNumber(materialHeld) + u" material.");
        lines.push_back(u"Each try spends both and " + FormatGroupedNumber(cost) + u" gold, success or not. Up to " +
                        AutomationNumber(tries) + u" tries.");
    }
    else if (state_.mode == kAutomateLinkAll)
    {
        v.title = u"Link All";
        v.presetsShown = true;
        const std::int32_t slots = slotCount(item);
        for (std::int32_t k = 0; k < slots; ++k)
        {
            const std::uint8_t linked = item.gems[static_cast<std::size_t>(k)];
            const std::uint8_t chosen = state_.slotTessera[static_cast<std::size_t>(k)];
            const std::u16string label = u"Slot " + AutomationNumber(k + 1);
            // What is already linked takes precedence over a choice for the slot. For a chosen
            // Tessera the held amount is looked up with type 30, 0x1E, as the high byte of the
            // key.
            if (linked != 0)
                v.rows.push_back({label, name(30, linked) + u" (linked)", false});
            else if (chosen != 0)
                v.rows.push_back(
                    {label, name(30, chosen) + u" x" + AutomationNumber(CountBagItems(s->inventory, static_cast<std::uint16_t>(0x1E00 | chosen))), true});
            else
                v.rows.push_back({label, u"Empty", true});
        }
        // The order gives onFailure its meaning, since the bare number is handed to the run by
        // start().
        static constexpr std::array<const char16_t*, 3> failures{u"Stop", u"Next slot", u"Retry same Tessera"};
        v.rows.push_back({u"On failure", failures[static_cast<std::size_t>(state_.onFailure % 3)], true});
        v.rows.push_back({u"Catalyst", state_.catalyst ? u"On" : u"Off", true});
        v.rows.push_back({u"Favorite materials", state_.includeFavorites ? u"Include" : u"Keep", true});
        v.rows.push_back({u"Setup", u"Setup " + AutomationNumber(state_.setupIndex + 1), true});
        v.rows.push_back({u"Max attempts", AutomationNumber(state_.maxAttempts), true});
        lines.push_back(AutomationNumber(static_cast<std::int64_t>(plannedLinks().size())) +
                        u" link(s) planned. Each attempt spends the Tessera and the gold, success or not.");
        lines.push_back(state_.rateKnown ? u"Next link: " + AutomationNumber(state_.rate) + u"% for " + AutomationNumber(state_.cost) + u" gold."
                                         : u"Pick a Tessera to see the server's rate and cost.");
        // Asked with favorites included, so the line doesn't appear when the favorite setting
        // alone is what holds the Tessera back.
        if (linkCandidates(true).empty())
            lines.push_back(u"No compatible Tessera in the bags. Locked stacks are never used.");
    }
    else
    {
        v.title = u"Extract All";
        for (const std::uint8_t id : item.gems)
            if (id != 0)
                v.rows.push_back({u"Tessera", name(30, id), false});
        if (v.rows.empty())
            lines.push_back(u"Nothing is linked.");
        lines.push_back(state_.rateKnown
                            ? AutomationNumber(state_.rate) + u"% for " + AutomationNumber(state_.cost) + u" gold, one roll for all of them."
                            : u"Asking the server for the rate.");
        lines.push_back(u"A failure loses the gold and the Tessera. Needs " + AutomationNumber(FilledGemCount(item)) +
                        u" free bag slots.");
    }
    // Uses the rows actually built, so the position fits the height being drawn.
    const auto [x, y] = origin(static_cast<std::int32_t>(v.rows.size()));
    v.x = x;
    v.y = y;
    bool kept = false;
    // The note shows the risk or the protection notice; whether Start is allowed is left to
    // ready().
    warning(v.note, kept);
    v.mainButtonEnabled = v.running || ready(*s);
    v.reportLines = std::move(lines);
    // The status has to be added last, because the highlight applies to the last line.
    if (!state_.status.empty())
    {
        v.reportLines.push_back(state_.status);
        v.highlightLastLine = true;
    }
    return v;
}

} // namespace native
