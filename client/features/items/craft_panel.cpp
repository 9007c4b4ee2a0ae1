/*
 * Runs a recipe panel and its repeat-craft loop on top of the square held by `window_`. A mouse
 * press becomes a hit code that picks a tab, recipe, star or craft button; a craft button only
 * arms the automation, and `update()` then feeds it bags, locks and gold and starts the crafts it
 * allows. `onCraftResult()` and `onRecipeDetail()` mostly set flags, so that the next `update()`
 * can react with an inventory snapshot in hand. `view()` rebuilds what is displayed from the same
 * state. Outgoing packets and money are touched under the world's mutex.
 */
#include "client/features/items/craft_panel.h"

#include "client/features/items/service_window_frame.h"
#include "client/foundation/game_text.h"
#include "client/world/world_state.h"

#include <algorithm>
#include <mutex>

namespace native
{

namespace
{

// Section and keys under which the lists are stored; changing one of them leaves lists saved
// earlier unread.
constexpr std::u16string_view kListSection = u"D3D12";
constexpr std::u16string_view kFavouritesKey = u"CRAFT_FAVORITES";
constexpr std::u16string_view kRecentKey = u"CRAFT_RECENT";
// The pace runs from a reply to the next craft, not from craft to craft. The reply wait also
// limits how long a run waits for a recipe detail.
constexpr std::uint32_t kCraftPaceMs = 700;
constexpr std::uint32_t kCraftReplyWaitMs = 8000;
// The position is the category number: `CraftPanelHitTest()` returns it for a tab and
// `CraftCategoryAccepts()` switches on it, so reordering the labels means changing both, and
// `CraftTabOfType()` too.
constexpr std::array<const char16_t*, 7> kCraftTabs{u"All", u"Fav", u"Recent", u"Equip", u"Use", u"Mat", u"Other"};

// Decimal digits are ASCII, so widening them char by char is a correct conversion to UTF-16.
std::u16string CraftNumber(std::uint32_t value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// The tab a product belongs to by its item type.
std::int32_t CraftTabOfType(std::uint8_t t)
{
    // Returns positions 3 to 6 of `kCraftTabs`; the first three tabs don't depend on the type. The
    // groups don't overlap, so the order of the tests is free: 37 gives 3, 38 gives 4, and 20, in
    // no group, falls through to 6.
    if (t == 30 || t == 95 || t == 98)
        return 5;
    if (t == 25 || t == 38 || t == 41 || t == 43 || t == 44 || (t >= 78 && t <= 80) || t == 94 ||
        (t >= 100 && t <= 103))
        return 4;
    if ((t >= 1 && t <= 19) || (t >= 31 && t <= 37))
        return 3;
    return 6;
}

// Digits only, so a sign, a space or a second point is refused. Leading zeros pass: "012" gives
// 12. The limit of three digits keeps the value at 999 or less, so the sum can't overflow and the
// caller can range-check it afterwards.
std::optional<std::uint32_t> SmallNumber(std::u16string_view digits)
{
    if (digits.empty() || digits.size() > 3)
        return std::nullopt;
    std::uint32_t value = 0;
    for (const char16_t c : digits)
    {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - u'0');
    }
    return value;
}

} // namespace

// ---- The automation ---------------------------------------------------------------------------

void CraftAutomation::start(std::uint16_t wanted, std::uint32_t now)
{
    // Clamps the wish to 1..999: 0 becomes 1 and 1200 becomes 999. Setting `nextAt` to `now` lets
    // the first craft start at the next step without the pause.
    target = wanted == 0 ? 1 : std::min<std::uint16_t>(wanted, 999);
    attempts = succeeded = failed = 0;
    running = true;
    waiting = reportPending = false;
    stopReason = 0;
    nextAt = now;
}

// Asked once per update. It passes three gates (a reply still due, the pace, a detail still due),
// then the readiness checks. True means the attempt is already counted and the reply clock is
// running, so the caller must start the craft at once.
bool CraftAutomation::step(const Readiness& r, std::uint32_t now)
{
    if (!running)
        return false;
    if (waiting)
    {
        // Unsigned subtraction gives the elapsed time even when the millisecond counter wraps
        // between sending and now.
        if (now - sentAt >= kCraftReplyWaitMs)
            stopWith(9);
        return false;
    }
    // The signed view of the difference tells "not yet" from "past" across a counter wrap: with
    // `nextAt` 710, a `now` of 700 gives -10 and waits, 710 gives 0 and goes on.
    if (static_cast<std::int32_t>(now - nextAt) < 0)
        return false;
    if (r.detailPending)
    {
        // The wait counts from `nextAt`, which the gate above has shown to be reached. After a
        // reply at 1000 the pace ends at 1700, so a missing detail ends the run at 9700.
        if (now - nextAt >= kCraftReplyWaitMs)
            stopWith(9);
        return false;
    }
    // The first match wins. The target comes first so that a completed run reports "done" even if
    // its last craft also used up the materials or filled the bags.
    std::uint8_t reason = 0;
    if (attempts >= target)
        reason = 1;
    else if (!r.squareFound)
        reason = 6;
    else if (r.squareLocked)
        reason = 5;
    else if (!r.materialsEnough)
        reason = 4;
    else if (!r.goldEnough)
        reason = 7;
    else if (r.bagsFull)
        reason = 8;
    if (reason != 0)
    {
        stopWith(reason);
        return false;
    }
    ++attempts;
    waiting = true;
    sentAt = now;
    return true;
}

// Only results 1 and 2 are counted; another value ends the run as refused without adding to either
// total. A success leaves the run going, and whether the target is reached is decided by the next
// `step()`.
void CraftAutomation::onReply(std::uint8_t result, std::uint32_t now)
{
    waiting = false;
    nextAt = now + kCraftPaceMs;
    if (result == 1)
        ++succeeded;
    else if (result == 2)
    {
        ++failed;
        stopWith(2);
    }
    else
        stopWith(3);
}

void CraftAutomation::stop()
{
    // An idle automation is left alone, otherwise stopping it would raise a second report and
    // overwrite the earlier reason.
    if (running)
        stopWith(10);
}

void CraftAutomation::stopWith(std::uint8_t reason)
{
    running = false;
    waiting = false;
    reportPending = true;
    stopReason = reason;
}

// Reads and clears the flag, so a stop is reported once although `update()` asks again and again.
bool CraftAutomation::takeReport()
{
    const bool was = reportPending;
    reportPending = false;
    return was;
}

std::u16string CraftAutomation::reportText() const
{
    // Indexed by `stopReason`, so the order must match the numbers passed to `stopWith()`.
    static constexpr std::array<const char16_t*, 11> reasons{
        u"",
        u"done",
        u"the last craft failed",
        u"the server refused",
        u"materials ran out (locked items are never used)",
        u"the square is locked",
        u"no square left",
        u"not enough gold",
        u"the bags are full",
        u"no reply from the server",
        u"stopped"};
    const std::u16string reason = stopReason < reasons.size() ? reasons[stopReason] : u"";
    return u"Crafted " + CraftNumber(succeeded) + u", failed " + CraftNumber(failed) + u": " + reason + u".";
}

// ---- The lists ----------------------------------------------------------------------------------

std::u16string FormatCraftList(const std::vector<CraftPair>& list)
{
    std::u16string text;
    for (const CraftPair& pair : list)
    {
        if (!text.empty())
            text += u',';
        text += CraftNumber(pair.first) + u"." + CraftNumber(pair.second);
    }
    return text;
}

std::vector<CraftPair> ParseCraftList(std::u16string_view text, std::size_t most)
{
    std::vector<CraftPair> list;
    std::size_t start = 0;
    while (start <= text.size() && list.size() < most)
    {
        // A missing comma gives `npos`, which becomes the end of the text. For "30.5,95.12" the
        // commas are 4 and 10, so `start` goes 0, 5, 11 and the loop ends past the size of 10.
        const std::size_t comma = std::min(text.find(u',', start), text.size());
        const std::u16string_view piece = text.substr(start, comma - start);
        start = comma + 1;
        const std::size_t point = piece.find(u'.');
        if (point == std::u16string_view::npos)
            continue;
        const std::optional<std::uint32_t> type = SmallNumber(piece.substr(0, point));
        const std::optional<std::uint32_t> id = SmallNumber(piece.substr(point + 1));
        // The range check must come before the casts below: 300 narrowed to a byte would turn into
        // 44 and name another item.
        if (!type || !id || *type < 1 || *type > 255 || *id < 1 || *id > 255)
            continue;
        const CraftPair pair{static_cast<std::uint8_t>(*type), static_cast<std::uint8_t>(*id)};
        if (std::find(list.begin(), list.end(), pair) == list.end())
            list.push_back(pair);
    }
    return list;
}

void PushRecentRecipe(std::vector<CraftPair>& recents, CraftPair pair)
{
    // Removing the old entry first makes a repeat move to the front instead of appearing twice.
    // The newest stays first, and the trim below drops the oldest.
    recents.erase(std::remove(recents.begin(), recents.end(), pair), recents.end());
    recents.insert(recents.begin(), pair);
    if (recents.size() > kCraftRecentLimit)
        recents.resize(kCraftRecentLimit);
}

bool ToggleFavoriteRecipe(std::vector<CraftPair>& favourites, CraftPair pair)
{
    // The search comes before the limit check, so an entry can still be taken out of a full list.
    if (const auto found = std::find(favourites.begin(), favourites.end(), pair); found != favourites.end())
    {
        favourites.erase(found);
        return true;
    }
    if (favourites.size() >= kCraftFavouriteLimit)
        return false;
    favourites.push_back(pair);
    return true;
}

bool CraftCategoryAccepts(std::int32_t category, std::uint8_t type, std::uint8_t id,
                          const std::vector<CraftPair>& favourites, const std::vector<CraftPair>& recents)
{
    const CraftPair pair{type, id};
    switch (category)
    {
    case 0: return true;
    case 1: return std::find(favourites.begin(), favourites.end(), pair) != favourites.end();
    case 2: return std::find(recents.begin(), recents.end(), pair) != recents.end();
    // A category outside 3..6 matches no type and gives an empty list.
    default: return CraftTabOfType(type) == category;
    }
}

ItemLockFlags CopyItemLockFlags(WorldState& world)
{
    ItemLockFlags flags{};
    // The mutex is not recursive, so the caller must not hold it. Working on a copy lets the later
    // counting run without the lock.
    std::lock_guard<std::mutex> lock(world.mutex);
    std::copy_n(world.inventoryMarks.locked.begin(), flags.size(), flags.begin());
    return flags;
}

UnlockedMaterial CountUnlockedMaterial(const AuthoritativeInventory& inventory, const ItemLockFlags& locks,
                                       std::uint8_t type, std::uint8_t id, std::uint32_t needed)
{
    UnlockedMaterial result;
    // Group 0 is not searched, though the flags have room for it. The highest index is 5 x 24 + 23
    // = 143, the last of the 144 flags.
    for (std::uint8_t group = 1; group <= 5; ++group)
        for (std::uint8_t slot = 0; slot < 24; ++slot)
        {
            const InventoryItem& item = inventory.at(group, slot);
            if (!item.occupied || item.type != type || item.typeId != id || locks[group * 24u + slot])
                continue;
            result.total += item.count;
            // Compares the single stack, not the sum: two stacks of 2 against a need of 3 give a
            // total of 4 and `enough` false.
            result.enough = result.enough || item.count >= needed;
        }
    return result;
}

std::optional<std::int32_t> CraftPanelHitTest(std::int32_t x, std::int32_t y)
{
    // Tabs are 42 wide and start 44 apart, so tab 0 covers 8..49 and tab 1 covers 52..93. The two
    // pixels between them return nothing, which `mouseDown()` treats as panel body.
    if (y >= 30 && y <= 49)
        for (std::int32_t k = 0; k < 7; ++k)
            if (x >= 8 + 44 * k && x <= 49 + 44 * k)
                return k;
    // Rows touch each other: row 0 covers y 56..75 and row 1 starts at 76. In a row the star takes
    // x 8..27 and the recipe the rest.
    for (std::int32_t k = 0; k < 8; ++k)
        if (y >= 56 + 20 * k && y <= 75 + 20 * k)
        {
            if (x >= 8 && x <= 27)
                return 200 + k;
            if (x >= 28 && x <= 311)
                return 100 + k;
        }
    if (y >= 408 && y <= 431)
    {
        if (x >= 8 && x <= 107)
            return 300;
        if (x >= 116 && x <= 215)
            return 301;
    }
    return std::nullopt;
}

// ---- The panel ----------------------------------------------------------------------------------

void CraftPanel::setEnabled(bool on)
{
    enabled_ = on;
    // Closing also ends a running craft series. Switching on again doesn't reopen the panel; that
    // takes another `open()`.
    if (!on)
        close();
}

bool CraftPanel::open()
{
    open_ = false;
    const auto read = [this](std::u16string_view key, std::size_t most)
    {
        const std::optional<std::u16string> value = host_.readSetting(kListSection, key);
        // A setting that was never written gives an empty list, the same as one without a valid
        // piece.
        return value ? ParseCraftList(*value, most) : std::vector<CraftPair>{};
    };
    favourites_ = read(kFavouritesKey, kCraftFavouriteLimit);
    recents_ = read(kRecentKey, kCraftRecentLimit);
    scroll_ = 0;
    status_.clear();
    open_ = enabled_ && window_.isOpen();
    return open_;
}

void CraftPanel::close()
{
    // `stop()` raises a report for a running series; clearing it right after keeps a close silent.
    // Code that wants the line in the chat must call `report()` before closing.
    automation_.stop();
    automation_.reportPending = false;
    replyArrived_ = false;
    dragging_ = false;
    open_ = false;
}

void CraftPanel::saveLists()
{
    // The two keys go together; a failure keeps the lists in memory.
    const bool saved = host_.writeSetting(kListSection, kFavouritesKey, FormatCraftList(favourites_)) &&
                       host_.writeSetting(kListSection, kRecentKey, FormatCraftList(recents_));
    if (!saved)
        status_ = u"The recipe lists could not be saved.";
}

std::array<std::int32_t, 2> CraftPanel::origin() const
{
    const ChaoticSquareState& square = window_.square();
    // The panel sits to the left with a gap of 4 (320 + 4) if that fits, otherwise to the right: a
    // square at 400 puts it at 76, one at 300 at 884.
    return {square.x < 324 ? square.x + 584 : square.x - 324, square.y};
}

std::vector<std::size_t> CraftPanel::filteredRows() const
{
    std::vector<std::size_t> rows;
    const ChaoticSquareState& square = window_.square();
    // Starts at 1 because entry 0 is not a recipe; `selected` follows the same numbering. The
    // results are positions in `square.recipes`, not row numbers, so they can go straight to
    // `selectRecipe()`.
    for (std::size_t i = 1; i < square.recipes.size(); ++i)
        if (CraftCategoryAccepts(category_, square.recipes[i].type, square.recipes[i].id, favourites_, recents_))
            rows.push_back(i);
    return rows;
}

bool CraftPanel::mouseDown(std::int32_t x, std::int32_t y)
{
    // True means the press was used up by the panel, even where it changes nothing. Presses
    // outside the panel return false.
    if (!open_ || !window_.isOpen())
        return false;
    const auto [ox, oy] = origin();
    const std::int32_t rx = x - ox, ry = y - oy;
    if (rx < 0 || ry < 0 || rx >= kCraftPanelWidth || ry >= kCraftPanelHeight)
        return false;
    const std::optional<std::int32_t> code = CraftPanelHitTest(rx, ry);
    if (!code)
    {
        // The body moves the Rizudiv Adaduv window, and the panel with it.
        dragging_ = true;
        // The grip is measured from the window, not from the panel, because `origin()` can flip
        // the panel to the other side in mid-drag. A press at 500 with the window at 400 keeps
        // 100, and moving to 450 puts the window at 350.
        grab_ = {x - window_.square().x, y - window_.square().y};
        return true;
    }
    // Tabs, rows and stars are dead during a run, so the selected recipe can't change under it
    // from here. The craft-all button then acts as stop; dragging was handled above and still
    // works.
    if (automation_.running)
    {
        if (*code == 301)
            automation_.stop();
        return true;
    }
    ChaoticSquareState& square = window_.square();
    if (*code == 300 || *code == 301)
    {
        if (square.selected >= 1)
            automation_.start(*code == 300 ? 1 : 999, host_.nowMs());
        return true;
    }
    if (*code >= 100 && *code < 300)
    {
        const std::vector<std::size_t> rows = filteredRows();
        // The remainder drops the 100 or 200 of the hit code: star 203 with a scroll of 5 is
        // filtered row 8. Rows below the end of a short list are swallowed by the check that
        // follows.
        const std::size_t index = static_cast<std::size_t>(scroll_ + *code % 100);
        if (index >= rows.size())
            return true;
        const std::size_t entry = rows[index];
        if (*code < 200)
        {
            if (const std::optional<WorldPacket> request = square.selectRecipe(static_cast<std::int32_t>(entry)))
                if (WorldState* world = host_.world())
                {
                    std::lock_guard<std::mutex> lock(world->mutex);
                    world->outgoingPackets.push_back(*request);
                }
            return true;
        }
        if (ToggleFavoriteRecipe(favourites_, {square.recipes[entry].type, square.recipes[entry].id}))
            saveLists();
        else
            status_ = u"Sixteen favorites at most.";
        return true;
    }
    category_ = *code;
    scroll_ = 0;
    return true;
}

bool CraftPanel::mouseMove(std::int32_t x, std::int32_t y)
{
    if (!dragging_ || !window_.isOpen())
        return false;
    window_.square().x = x - grab_[0];
    window_.square().y = y - grab_[1];
    return true;
}

bool CraftPanel::mouseUp()
{
    const bool was = dragging_;
    dragging_ = false;
    return was;
}

bool CraftPanel::wheel(std::int32_t x, std::int32_t y, std::int32_t delta)
{
    if (!open_ || !window_.isOpen())
        return false;
    const auto [ox, oy] = origin();
    if (x < ox || y < oy || x >= ox + kCraftPanelWidth || y >= oy + kCraftPanelHeight)
        return false;
    const std::int32_t rows = static_cast<std::int32_t>(filteredRows().size());
    if (delta > 0)
        scroll_ = std::max(scroll_ - 1, 0);
    else
        scroll_ = std::min(scroll_ + 1, std::max(rows - 8, 0));
    return true;
}

void CraftPanel::onCraftResult(std::uint8_t result)
{
    const ChaoticSquareState& square = window_.square();
    // Successes from single crafts outside a run count as recent too. The bounds check guards
    // against a selection that no longer fits the recipe list.
    if (result == 1 && square.selected >= 1 && static_cast<std::size_t>(square.selected) < square.recipes.size())
    {
        PushRecentRecipe(recents_, {square.recipes[square.selected].type, square.recipes[square.selected].id});
        if (open_)
            saveLists();
    }
    // A reply the automation didn't wait for leaves its counters alone. The square is not
    // acknowledged here but in the next `update()`, which has the inventory needed to locate it.
    if (automation_.running && automation_.waiting)
    {
        automation_.onReply(result, host_.nowMs());
        replyArrived_ = true;
    }
}

void CraftPanel::onRecipeDetail()
{
    detailPending_ = false;
}

void CraftPanel::report()
{
    if (!automation_.takeReport())
        return;
    status_ = automation_.reportText();
    host_.chatText(31, WideToUtf8(status_));
}

bool CraftPanel::materialsEnough(const AuthoritativeInventory& inventory, const ItemLockFlags& locks) const
{
    const ChaoticSquareState& square = window_.square();
    // Needed because `all_of` is true for an empty list: without it, a recipe whose materials
    // haven't arrived would pass as ready.
    if (!square.materialsComplete())
        return false;
    return std::all_of(square.materials.begin(), square.materials.end(), [&](const CraftMaterial& m)
                       { return CountUnlockedMaterial(inventory, locks, m.type, m.id, m.count).enough; });
}

void CraftPanel::update()
{
    if (!window_.isOpen())
    {
        if (open_)
            close();
        return;
    }
    ChaoticSquareState& square = window_.square();
    WorldState* world = host_.world();
    const std::optional<AuthoritativeInventory> inventory = ServiceInventorySnapshot(world);
    // Returns before `replyArrived_` is looked at, so a reply that came in stays noted until a
    // snapshot is available.
    if (!inventory || world == nullptr)
        return;
    const std::uint32_t now = host_.nowMs();
    if (replyArrived_)
    {
        replyArrived_ = false;
        const bool found = square.locateSquare(*inventory);
        // A run already ended by a failed craft keeps its own reason; only one still going is
        // ended for the missing square.
        if (!found && automation_.running)
            automation_.stopWith(6);
        // Must run before the branch below, since `close()` drops a pending report.
        report();
        std::optional<WorldPacket> again;
        if (!square.acknowledgeResult(found, again))
        {
            close();
            window_.close();
            host_.closeInteraction();
            return;
        }
        if (again)
        {
            std::lock_guard<std::mutex> lock(world->mutex);
            world->outgoingPackets.push_back(*again);
            // The repeated request holds the automation back until `onRecipeDetail()` clears the
            // flag, so the next craft is judged by the new detail and not the old one.
            detailPending_ = true;
        }
    }
    if (!automation_.running)
    {
        report();
        return;
    }
    const ItemLockFlags locks = CopyItemLockFlags(*world);
    CraftAutomation::Readiness readiness;
    readiness.squareFound = square.locateSquare(*inventory);
    const std::size_t squareIndex =
        InventoryAddressGroup(square.squareAddress) * 24u + InventoryAddressSlot(square.squareAddress);
    // An address beyond the 144 flags counts as unlocked instead of reading past the array.
    readiness.squareLocked = squareIndex < locks.size() && locks[squareIndex];
    {
        // The lock covers only the money read and is released before the material check.
        std::lock_guard<std::mutex> lock(world->mutex);
        readiness.goldEnough = world->ownStatus.money >= square.gold;
    }
    readiness.bagsFull = BagsFull(*inventory);
    readiness.detailPending = detailPending_;
    readiness.materialsEnough = materialsEnough(*inventory, locks);
    // `step()` has to come first: `startCraft()` runs only when it returns true, and a start that
    // fails closes the panel, the window and the interaction.
    if (automation_.step(readiness, now) && !square.startCraft(readiness.squareFound))
    {
        close();
        window_.close();
        host_.closeInteraction();
        return;
    }
    // An idle automation has returned above and `start()` clears the reason, so a 9 here means
    // that this very step timed out.
    if (automation_.stopReason == 9)
    {
        // The square is the player's again.
        square.flags &= ~kSquareCrafting;
        square.animState = 3;
    }
    report();
}

std::u16string CraftPanel::itemName(std::uint8_t type, std::uint8_t id)
{
    const ItemDefinitionMap* definitions = host_.itemDefinitions();
    if (const ItemDefinition* d = definitions ? FindItemDefinition(*definitions, type, id) : nullptr)
        return GameTextToWide(d->nameText);
    return u"Item " + CraftNumber(type) + u"." + CraftNumber(id);
}

RecipeListView CraftPanel::view(std::int32_t mouseX, std::int32_t mouseY)
{
    RecipeListView v;
    if (!enabled_ || !open_ || !window_.isOpen())
        return v;
    const ChaoticSquareState& square = window_.square();
    const auto [ox, oy] = origin();
    v.open = true;
    v.running = automation_.running;
    v.x = ox;
    v.y = oy;
    v.mouseX = mouseX;
    v.mouseY = mouseY;
    v.category = category_;
    for (const char16_t* tab : kCraftTabs)
        v.categories.emplace_back(tab);
    const std::vector<std::size_t> rows = filteredRows();
    for (std::size_t k = 0; k < 8 && static_cast<std::size_t>(scroll_) + k < rows.size(); ++k)
    {
        const std::size_t entry = rows[static_cast<std::size_t>(scroll_) + k];
        const CraftPair pair{square.recipes[entry].type, square.recipes[entry].id};
        v.recipes.push_back({itemName(pair.first, pair.second),
                             std::find(favourites_.begin(), favourites_.end(), pair) != favourites_.end(),
                             static_cast<std::int32_t>(entry) == square.selected});
    }
    bool enough = true;
    if (square.selected >= 1 && static_cast<std::size_t>(square.selected) < square.recipes.size() &&
        square.productId != 0)
    {
        v.resultLine = u"Makes " + CraftNumber(square.productCount) + u" x " +
                       itemName(square.productType, square.productId);
        // The rate is in hundredths of a percent and is cut, not rounded: 10000 shows as 100 and
        // 9950 as 99.
        v.costLine = u"Gold " + CraftNumber(square.gold) + u" (set in the window)   Rate " +
                     CraftNumber(square.successRate() / 100) + u"%";
    }
    WorldState* world = host_.world();
    const std::optional<AuthoritativeInventory> inventory = ServiceInventorySnapshot(world);
    const ItemLockFlags locks = world != nullptr ? CopyItemLockFlags(*world) : ItemLockFlags{};
    if (square.selected >= 1)
        for (std::size_t i = 0; i < square.materials.size(); ++i)
        {
            const CraftMaterial& m = square.materials[i];
            const UnlockedMaterial held =
                inventory ? CountUnlockedMaterial(*inventory, locks, m.type, m.id, m.count) : UnlockedMaterial{};
            // Goes over all materials, while only the first eight are listed; a shortage in the
            // ninth still switches `canCraft` off. Without a snapshot the held amounts stay at
            // zero.
            enough = enough && held.enough;
            if (i < 8)
                v.ingredients.push_back({itemName(m.type, m.id), held.total, m.count, held.enough});
        }
    v.moreIngredients = square.materials.size() > 8 ? static_cast<std::int32_t>(square.materials.size() - 8) : 0;
    // Covers the selection and the materials only. Gold, bag space and a locked square are checked
    // by `step()` once a run has started.
    v.canCraft = square.selected >= 1 && enough && square.materialsComplete();
    v.status = automation_.running ? u"Crafted " + CraftNumber(automation_.succeeded) : status_;
    return v;
}

} // namespace native
