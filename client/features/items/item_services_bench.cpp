// One frame of the item-service windows with every window open and holding items: the Link,
// Enhance and random creation windows' frame steps and views (the inventory copies, the moved
// cell checks, the definition look-ups) and the candidate scans for a Varudez and a Tessera,
// next to a raw loop over the 144 records making the same comparisons. The ratio shows what
// the windows cost on top of the walk over the bags a frame cannot avoid.

#include "client/features/items/craft_panel.h"
#include "client/features/items/enhance_window.h"
#include "client/features/items/item_automation.h"
#include "client/features/items/recreate_window.h"
#include "client/features/items/item_action_facts.h"
#include "client/features/items/link_window.h"
#include "client/features/items/random_creation.h"
#include "client/world/world_state.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{

// Stands in for the game behind the windows with fixed answers. Windows built on one host share
// its world, busy cells and pending request, since these are handed out by pointer or reference.
// The clock stays at 0, so no time passes for code that measures it through nowMs.
class BenchHost final : public native::EnhanceWindowHost
{
  public:
    BenchHost()
    {
        native::AuthoritativeInventory inventory;
        inventory.initialized = inventory.known = true;
        // Fills groups 1 to 5, 120 cells in all, so scans meet no gaps there; group 0 keeps its
        // default records.
        for (std::uint8_t group = 1; group < 6; ++group)
            for (std::uint8_t slot = 0; slot < 24; ++slot)
            {
                native::InventoryItem& item = inventory.at(group, slot);
                item.occupied = true;
                // The type follows the slot modulo 3: slot 0 holds type 1, slot 1 type 30 and slot
                // 2 type 95. The addresses used in the benchmarks below depend on this pattern.
                item.type = slot % 3 == 0 ? 1 : slot % 3 == 1 ? 30 : 95;
                item.typeId = 1;
                item.count = 3;
            }
        // The bags must be filled by now, because the world is made from this inventory.
        world_ = native::MakeWorldState(1, native::PlayerStatus{}, inventory);
        native::ItemDefinition item;
        item.nameText = "item";
        item.rawRecord.assign(134, 0);
        // This byte makes requiredLevel non-zero, which ItemFitsKind asks for with the weapon
        // kinds.
        item.rawRecord[4] = 1;
        item.rawRecord[39] = 3;
        // The three keys are types 1, 30 and 95 with id 1, so each item placed in the bags above
        // has a definition to be found.
        items_[0x0101] = item;
        items_[0x1E01] = item;
        items_[0x5F01] = item;
    }
    native::WorldState* world() override { return world_.get(); }
    const native::ItemDefinitionMap* itemDefinitions() override { return &items_; }
    std::string messageText(std::uint32_t) override { return "text"; }
    std::vector<std::u16string> wrapText(const std::string&, std::int32_t) override { return {u"text"}; }
    void chatText(int, const std::string&) override {}
    void uiSound(std::int32_t) override {}
    std::uint32_t nowMs() override { return 0; }
    std::array<std::int32_t, 2> viewportSize() override { return {1024, 768}; }
    native::BusyBagCells& busyCells() override { return busy_; }
    native::PendingItemRequest& pendingRequest() override { return pending_; }
    std::uint32_t serviceNpcId() override { return 0; }
    bool serviceRemote() override { return true; }
    bool serviceContextSet() override { return true; }
    bool sheetOpen() override { return true; }
    void openSheet() override {}
    std::array<std::int32_t, 2> sheetOrigin() override { return {560, 60}; }
    std::optional<native::InventoryAddress> carriedItem() override { return std::nullopt; }
    void endCarry() override {}
    void openQuantityPopup(std::int32_t, native::InventoryAddress, std::int32_t) override {}
    bool quantityPopupOpen(std::int32_t) override { return false; }
    void closeQuantityPopup() override {}
    void closeInteraction() override {}
    void backToServiceMenu() override {}

  private:
    std::shared_ptr<native::WorldState> world_;
    native::ItemDefinitionMap items_;
    native::BusyBagCells busy_;
    native::PendingItemRequest pending_;
};

// The walk a frame cannot avoid: every record copied and compared against the held cells, the
// last move and the wanted item codes.
double RawServiceSeconds(native::WorldState& world, std::int64_t frames)
{
    const auto start = std::chrono::steady_clock::now();
    // Three passes a frame, each with its own copy of the inventory, match the three windows of
    // the first benchmark.
    for (std::int64_t frame = 0; frame < frames; ++frame)
        for (int window = 0; window < 3; ++window)
        {
            native::AuthoritativeInventory copy;
            {
                // The lock covers the copy alone; the comparisons then run on the local copy
                // without holding up other users of the world.
                std::lock_guard<std::mutex> lock(world.mutex);
                copy = world.inventory;
            }
            std::uint32_t found = 0;
            // Group 0 is copied with the rest but not compared.
            for (std::uint8_t group = 1; group < 6; ++group)
                for (std::uint8_t slot = 0; slot < 24; ++slot)
                {
                    const native::InventoryItem& item = copy.at(group, slot);
                    // Each comparison adds 0 or 1, so the loop has a result that depends on the
                    // records it read.
                    found += item.occupied && (item.key() == 0x1E01 || item.key() == 0x5F01);
                    found += group == copy.lastMove[0] && slot == copy.lastMove[1];
                }
            // Without this the compiler could drop the whole walk, as the sum is not used
            // otherwise.
            benchmark::DoNotOptimize(found);
        }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times the three windows and the two candidate scans together, then the raw walk for the same
// number of frames. Opening the windows and placing items happen before the clock starts, so the
// figures hold the repeated frame work and not the set-up.
void BM_ItemServiceWindowsOfOneFrame(benchmark::State& state)
{
    BenchHost host;
    native::LinkWindow link(host);
    native::EnhanceWindow enhance(host);
    native::RandomCreationWindow creation(host);
    link.open(u"Link", u"Link");
    // Slots 0 and 1 give the window one item of type 1 and one of type 30.
    link.placeItem(native::MakeInventoryAddress(1, 0));
    link.placeItem(native::MakeInventoryAddress(1, 1));
    enhance.open(u"Enhance", u"Enhance");
    enhance.placeItem(native::MakeInventoryAddress(2, 0));
    creation.open(0, u"Random", u"");
    // These slots all leave 1 when divided by 3, so the three items sent are of type 30.
    for (std::uint8_t slot : {1, 4, 7})
        creation.sendItem(native::MakeInventoryAddress(3, slot));
    native::WorldState& world = *host.world();
    native::AuthoritativeInventory snapshot;
    native::InventoryMarks marks;
    {
        // Inventory and marks are copied under one lock so that they describe the same moment.
        std::lock_guard<std::mutex> lock(world.mutex);
        snapshot = world.inventory;
        marks = world.inventoryMarks;
    }
    // Cell 0 of group 1 holds type 1, id 1; both scans below look for candidates for this item.
    const native::InventoryItem sword = snapshot.at(1, 0);
    // A clock of its own gives a total in seconds that can be set against RawServiceSeconds; the
    // library's timing is reported beside it.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // All windows step before any view is built, so the views show the state after this
        // frame's updates.
        link.update();
        enhance.update();
        creation.update();
        // The views are thrown away, so they are passed here to keep the compiler from removing
        // the work that builds them.
        benchmark::DoNotOptimize(link.view(600, 300));
        benchmark::DoNotOptimize(enhance.view(600, 300));
        benchmark::DoNotOptimize(creation.view(600, 300));
        benchmark::DoNotOptimize(
            native::FirstVarudezCandidate(snapshot, marks, *host.itemDefinitions(), sword));
        benchmark::DoNotOptimize(native::FirstLinkCandidate(snapshot, marks, *host.itemDefinitions(), sword));
    }
    // Read before the raw walk runs, or its time would count as window time.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double frames = static_cast<double>(state.iterations());
    const double rawSeconds = RawServiceSeconds(world, state.iterations());
    state.counters["frames_per_s"] = benchmark::Counter(frames / seconds);
    state.counters["raw_frames_per_s"] = benchmark::Counter(frames / rawSeconds);
    // Raw time over window time: 2 ms raw against 8 ms for the windows gives 0.25, so a higher
    // ratio means less cost on top of the walk.
    state.counters["ratio"] = benchmark::Counter(rawSeconds / seconds);
}
BENCHMARK(BM_ItemServiceWindowsOfOneFrame)->Unit(benchmark::kMicrosecond);

// The runs of one frame: the crafting panel's automation with its material counts (the lock
// flags copied, every stack of the recipe counted), the auto reroll's step and the Item
// Automation's Link All step with their views, against the same raw walk.
void BM_CraftAndAutomationRunsOfOneFrame(benchmark::State& state)
{
    // The locals below are destroyed in reverse order, so each window goes before the host, and
    // the panel before the square it was built with.
    BenchHost host;
    native::RizudivAdaduvWindow square(host);
    square.open(native::MakeInventoryAddress(1, 0));
    // The recipe, selection, materials and product are written by hand in place of a server's
    // answer, and before the panel opens on them.
    square.square().recipes.push_back({1, 1});
    square.square().selected = 1;
    // Both materials exist in the bags: types 30 and 95 each fill 8 slots in 5 groups, 40 stacks
    // of 3 or 120 pieces, so counting them has to pass many stacks.
    square.square().materials = {{30, 1, 2, false, true}, {95, 1, 1, false, true}};
    square.square().productType = square.square().productId = square.square().productCount = 1;
    native::CraftPanel panel(host, square);
    panel.open();
    native::RecreateWindow recreate(host);
    recreate.open(0, u"Recreate", u"Recreate");
    // Slot 3 holds type 1 again, by the modulo pattern of the host.
    recreate.toggleItem(native::MakeInventoryAddress(1, 3));
    native::ItemAutomationWindow automation(host);
    automation.open(native::kAutomateLinkAll, native::MakeInventoryAddress(1, 0));
    // The setting is changed before start, so the run begins with it.
    automation.adjustSetting(0, 1);
    automation.start();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // As in the first benchmark, the three steps come before the three views.
        panel.update();
        recreate.stepAutoReroll();
        automation.step();
        benchmark::DoNotOptimize(panel.view(600, 300));
        benchmark::DoNotOptimize(recreate.autoRerollView(600, 300));
        benchmark::DoNotOptimize(automation.view(600, 300));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double frames = static_cast<double>(state.iterations());
    // The same three-pass walk is the yardstick here, which lets the ratios of the two benchmarks
    // be compared.
    const double rawSeconds = RawServiceSeconds(*host.world(), state.iterations());
    state.counters["frames_per_s"] = benchmark::Counter(frames / seconds);
    state.counters["raw_frames_per_s"] = benchmark::Counter(frames / rawSeconds);
    state.counters["ratio"] = benchmark::Counter(rawSeconds / seconds);
}
BENCHMARK(BM_CraftAndAutomationRunsOfOneFrame)->Unit(benchmark::kMicrosecond);

} // namespace
