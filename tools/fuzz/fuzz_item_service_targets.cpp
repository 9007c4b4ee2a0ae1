// Fuzz target for the item-service answers: the Link window's rate, link and extract replies,
// the Enhance reply, the random creation's and the Varudez Cube's item results, the Recreate
// rolls and the Rizudiv Adaduv's recipes, details and results reach the windows from the
// NPC-service queue, each followed by one frame step and one view, over a mirror holding a
// socketed sword, Tessera, a Varudez, stones, the cube and the square.
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/fuzz_world_frames.h"

#include "client/features/items/craft_panel.h"
#include "client/features/items/enhance_window.h"
#include "client/features/items/item_automation.h"
#include "client/features/items/link_window.h"
#include "client/features/items/random_creation.h"
#include "client/features/items/recreate_window.h"
#include "client/features/items/rizudiv_adaduv_window.h"
#include "client/features/items/varudez_cube.h"
#include "client/world/world_state.h"
#include "tools/realm/test_realm.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace fuzz
{

namespace
{

// Runs item-service replies through a set of crafting windows built over one fixed host, and
// checks the saved craft lists separately. The host owns the mirrored world, the item definitions,
// the busy cells and the pending request, and hands them out by pointer or reference, so it must
// outlive the windows. Each frame is offered along a chain of windows, then the clock moves and
// the windows are updated and viewed. Seeds are frames answered by a realm inventory, while the
// list target demands that parsed text survives a write and a second read.
class FuzzItemServiceHost final : public native::EnhanceWindowHost
{
  public:
    FuzzItemServiceHost()
    {
        native::PlayerStatus status;
        status.characterId = 77;
        status.money = 100000;
        native::AuthoritativeInventory inventory;
        inventory.initialized = inventory.known = true;
        const auto put = [&](std::uint8_t group, std::uint8_t slot, std::uint8_t type, std::uint8_t typeId,
                             std::uint8_t count)
        {
            native::InventoryItem& item = inventory.at(group, slot);
            item.occupied = true;
            item.type = type;
            item.typeId = typeId;
            item.count = count;
        };
        put(2, 0, 1, 1, 1);
        put(2, 1, 95, 1, 3);
        put(2, 2, 25, 3, 4);
        put(2, 3, 30, 1, 3);
        put(2, 4, 24, 1, 1);
        put(2, 8, 100, 5, 1);
        put(2, 9, 100, 6, 1);
        world_ = native::MakeWorldState(77, status, inventory);
        native::ItemDefinition item;
        item.nameText = "item";
        // One zeroed record is edited and copied into the map step by step, so each definition
        // inherits the bytes set before it: byte 39 is 3 for 0x0101 and 1 for the later ones,
        // while byte 40 stays 50 throughout.
        item.rawRecord.assign(134, 0);
        item.rawRecord[39] = 3;
        item.rawRecord[40] = 50;
        item.rawRecord[26] = 0xAB; // material 25003
        item.rawRecord[27] = 0x61;
        // Keys hold the type in the high byte and the type id in the low one: 0x5F01 is type 95,
        // id 1. Each item put in the bag above has its entry here, so a new one needs its own key.
        items_[0x0101] = item;
        item.rawRecord[4] = 1;
        item.rawRecord[39] = 1;
        items_[0x1E01] = item;
        items_[0x5F01] = item;
        items_[0x1903] = item;
        items_[0x6405] = item;
        item.rawRecord[38] = 'c';
        items_[0x6406] = item;
        item.rawRecord[38] = 0;
        item.rawRecord[38] = ':';
        items_[0x1801] = item;
    }
    native::WorldState* world() override { return world_.get(); }
    const native::ItemDefinitionMap* itemDefinitions() override { return &items_; }
    std::string messageText(std::uint32_t) override { return "<i> <r> <v> <b>"; }
    std::vector<std::u16string> wrapText(const std::string& text, std::int32_t) override
    {
        // The width is ignored: the text comes back as a single line, one UTF-16 unit per byte,
        // even when it is empty.
        return {std::u16string(text.begin(), text.end())};
    }
    void chatText(int, const std::string&) override {}
    void uiSound(std::int32_t) override {}
    std::uint32_t nowMs() override { return now; }
    std::array<std::int32_t, 2> viewportSize() override { return {1024, 768}; }
    // Returned by reference, like the pending request below, so the windows share one set and see
    // what the others left in it.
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

    // Starts 4096 ms before the 32-bit wrap. At 700 ms a frame the sixth frame passes it: 4200 -
    // 4096 leaves 104. Windows therefore meet a tick count that drops while they are waiting.
    std::uint32_t now = 0xFFFFF000u;

  private:
    std::shared_ptr<native::WorldState> world_;
    native::ItemDefinitionMap items_;
    native::BusyBagCells busy_;
    native::PendingItemRequest pending_;
};

void AppendServiceFrame(Bytes& seed, const native::WorldPacket& packet)
{
    seed.push_back(static_cast<std::uint8_t>(packet.opcode));
    seed.push_back(static_cast<std::uint8_t>(packet.opcode >> 8));
    seed.push_back(static_cast<std::uint8_t>(packet.payload.size()));
    seed.push_back(static_cast<std::uint8_t>(packet.payload.size() >> 8));
    seed.insert(seed.end(), packet.payload.begin(), packet.payload.end());
}

} // namespace

// Input: world frames offered to the Link window, then the Enhance window, as the NPC reply
// chain does; the windows hold the sword, a Tessera and the extraction tool's cell.
void FuzzItemServiceFrames(std::span<const std::uint8_t> input)
{
    // Declared first so that it is destroyed last, after the windows built on it.
    FuzzItemServiceHost host;
    native::LinkWindow link(host);
    native::EnhanceWindow enhance(host);
    native::RandomCreationWindow creation(host);
    creation.open(0, u"Random", u"");
    native::RecreateWindow recreate(host);
    recreate.open(0, u"Recreate", u"Recreate");
    recreate.toggleItem(native::MakeInventoryAddress(2, 0));
    link.open(u"Link", u"Link");
    link.placeItem(native::MakeInventoryAddress(2, 0));
    link.placeItem(native::MakeInventoryAddress(2, 3));
    link.requestLinkRate();
    enhance.open(u"Enhance", u"Enhance");
    enhance.placeItem(native::MakeInventoryAddress(2, 0));
    // Takes the random creation window as well as the host, so that window has to be built first.
    native::VarudezCubeWindow cube(host, creation);
    native::VarudezCubeRules rules;
    // The rules name items in the mirror: 100/5 is the cube in bag 2, cell 8, and 95/1 is the
    // stack of three in cell 1. They are set before the cube is used and given an item.
    rules.cubeType = 100;
    rules.cubeId = 5;
    rules.maxLevel = 10;
    rules.levelCosts = {{1, 2}};
    rules.series = {{95, 1, 0, 0}};
    cube.resetAtWorldEntry(rules);
    cube.useCube(native::MakeInventoryAddress(2, 8), false);
    cube.sendItem(native::MakeInventoryAddress(2, 1));
    native::RizudivAdaduvWindow square(host);
    square.open(native::MakeInventoryAddress(2, 9));
    // No recipe list has arrived yet, so index 0 is selected ahead of any reply; the loop selects
    // again once a list comes in.
    square.square().selectRecipe(0);
    square.sendItem(native::MakeInventoryAddress(2, 3));
    // The crafting panel, the auto reroll and the Item Automation follow the same replies.
    native::CraftPanel panel(host, square);
    panel.open();
    recreate.toggleItem(native::MakeInventoryAddress(2, 7));
    recreate.pressAutoRerollButton(10);
    recreate.pressAutoRerollButton(24);
    native::ItemAutomationWindow automation(host);
    automation.open(native::kAutomateExtractAll, native::MakeInventoryAddress(2, 0));
    automation.start();
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {
        // The first window that accepts a frame ends the chain, so the order decides who gets a
        // frame that several could read. The random creation window sees only what the five before
        // it turned down.
        if (!link.handleReply(packet) && !enhance.handleReply(packet) && !recreate.handleReply(packet) &&
            !cube.handleReply(packet, false) && !square.handleReply(packet))
            creation.handleReply(packet);
        // The panel is told whichever window took the frame. An empty payload counts as result 0,
        // as it has no first byte to read.
        if (packet.opcode == native::kOpcodeRecipeCraft || packet.opcode == native::kOpcodeFreeCraft)
            panel.onCraftResult(packet.payload.empty() ? 0 : packet.payload[0]);
        if (packet.opcode == native::kOpcodeExtract || packet.opcode == native::kOpcodeLink)
            automation.onLinkReply(packet.opcode == native::kOpcodeLink, 2, 0, !packet.payload.empty());
        // The rate passed on is fixed and not read from the frame.
        if (packet.opcode == native::kOpcodeExtractRate)
            automation.takeRate(50, 100);
        // Time moves after the reply and before the updates, so each window steps 700 ms later;
        // its view follows its own update and shows the result.
        host.now += 700;
        link.update();
        enhance.update();
        creation.update();
        recreate.update();
        (void)recreate.view(600, 300);
        (void)link.view(600, 300);
        (void)enhance.view(600, 300);
        (void)creation.view(600, 300);
        cube.update();
        (void)cube.view(600, 300);
        square.update(700, 200);
        (void)square.view(700, 200);
        panel.update();
        (void)panel.view(700, 200);
        (void)recreate.autoRerollView(700, 200);
        automation.step();
        (void)automation.view(700, 200);
        // Picks the last recipe, for example index 2 of 3; the empty test keeps the index from
        // becoming -1. This comes after the views, so the choice first shows with the next frame.
        if (!square.square().recipes.empty() && packet.opcode == native::kOpcodeChaoticSquareOpen)
            square.square().selectRecipe(static_cast<std::int32_t>(square.square().recipes.size()) - 1);
        // Answered only now, so the link window has had one update and one view with the rate
        // reply before the popup is settled.
        if (packet.opcode == native::kOpcodeLinkRate)
            link.answerPopup(1);
    }
}

// Input: the crafting lists of the player settings as UTF-16 text, read as the panel reads them.
void FuzzCraftLists(std::span<const std::uint8_t> input)
{
    std::u16string text;
    // Pairs bytes low first: 41 00 gives U+0041. An odd last byte has no partner and is dropped,
    // so five bytes give two characters.
    for (std::size_t i = 0; i + 1 < input.size(); i += 2)
        text.push_back(static_cast<char16_t>(input[i] | input[i + 1] << 8));
    const std::vector<native::CraftPair> list = native::ParseCraftList(text, native::kCraftFavouriteLimit);
    if (list.size() > native::kCraftFavouriteLimit)
        std::abort();
    // The count finds the pair itself once, so a higher number means a duplicate. Neither half of
    // a pair may be zero.
    for (const native::CraftPair& pair : list)
        if (pair.first == 0 || pair.second == 0 || std::count(list.begin(), list.end(), pair) != 1)
            std::abort();
    // What is written reads back the same.
    if (native::ParseCraftList(native::FormatCraftList(list), native::kCraftFavouriteLimit) != list)
        std::abort();
}

std::vector<Bytes> ItemServiceSeeds(std::string_view target)
{
    if (target == "craft_lists")
    {
        std::vector<Bytes> seeds;
        const std::vector<std::vector<native::CraftPair>> lists{{{30, 5}, {95, 12}}, {{1, 1}}, {}};
        for (const auto& list : lists)
        {
            Bytes seed;
            // Low byte first, the order in which FuzzCraftLists joins the bytes again.
            for (const char16_t c : native::FormatCraftList(list))
                seed.insert(seed.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8)});
            seeds.push_back(seed);
        }
        return seeds;
    }
    if (target != "item_service_frames")
        return {};
    // What the test realm answers: the rates, a link into the sword, the extraction, an
    // enhancement, a random creation with its refusal once the Tessera are used up, and the rune
    // and single-item rolls with a refusal.
    realm::RealmInventory inventory;
    // One inventory answers all the requests below, so their order matters: what a call uses up or
    // changes is there for the next.
    std::uint32_t money = 100000;
    Bytes seed;
    for (const std::uint16_t opcode : {std::uint16_t{0x0809}, std::uint16_t{0x080A}})
        if (const auto reply = inventory.linkRate(opcode, {2, 3, 2, 0, 0, 0}, 1234))
            AppendServiceFrame(seed, *reply);
    if (const auto reply = inventory.link({2, 3, 2, 0, 0, 0, 0, 0, 0, 0}, money, 1234))
        AppendServiceFrame(seed, *reply);
    if (const auto reply = inventory.extract({2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, money, 1234))
        AppendServiceFrame(seed, *reply);
    Bytes enhance;
    if (const auto reply = inventory.enhance({2, 1, 2, 2, 1, 2, 0, 0, 0, 0, 0, 0}, money, 1000))
        AppendServiceFrame(enhance, *reply);
    Bytes created;
    AppendServiceFrame(created, inventory.randomCreation(0x080B, {2, 2, 2, 3, 4, 5, 255, 0, 0, 0, 0, 0, 0}));
    AppendServiceFrame(created, inventory.randomCreation(0x080C, {2, 2, 2, 3, 4, 5, 255, 0, 0, 0, 0, 0, 0}));
    Bytes rolled;
    AppendServiceFrame(rolled, inventory.recreate(0x0806, {2, 7, 2, 0, 0, 0, 0, 0}));
    AppendServiceFrame(rolled, inventory.recreate(0x0808, {2, 0}));
    AppendServiceFrame(rolled, inventory.recreate(0x0808, {5, 23}));
    // The cube makes one Varudez of the next level from two, then refuses: one is left.
    Bytes cubed;
    AppendServiceFrame(cubed, inventory.varudezCube({2, 8, 95, 1}));
    AppendServiceFrame(cubed, inventory.varudezCube({2, 8, 95, 1}));
    // The square's recipe list, the recipe's detail, a refused craft and a failed free craft.
    Bytes squared;
    for (const std::uint16_t opcode : {0x0830, 0x0831, 0x0832, 0x0833})
        AppendServiceFrame(squared, inventory.chaoticSquare(opcode, {9, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Kept as six inputs, so each group of replies starts on freshly built windows.
    return {seed, enhance, created, rolled, cubed, squared};
}

} // namespace fuzz
