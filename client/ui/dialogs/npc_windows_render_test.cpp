/*
 * Fills view records by hand, draws the NPC, trade, guild, quest and crafting windows from them
 * through the modern toolkit, and compares the pixels with named reference pictures. A rendering
 * test calls begin with its picture size, records its draws into the one shared command list, and
 * reads the picture back at the end, so windows drawn later lie over earlier ones. Closed records
 * are drawn into that same list, where they must return false. Positions in the records are mostly
 * picture coordinates written as window origin plus offset, so moving a window means rewriting its
 * texts, items and bars too. A few plain tests check pointer hits, service quads and enchant
 * result lines without any GPU.
 */
#include "client/render/front_end_reference_picture.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/test_picture.h"
#include "client/ui/dialogs/craft_windows.h"
#include "client/ui/dialogs/guild_house_drawing.h"
#include "client/ui/dialogs/item_service_windows.h"
#include "client/ui/dialogs/npc_service_windows.h"
#include "client/ui/dialogs/npc_windows.h"
#include "client/ui/dialogs/reward_windows.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/world/world_scene.h"
#include "platform/gpu/test_gpu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace native
{
namespace
{

// The smallest scene the renderer takes, with a plain icon sheet of four coloured cells.
WorldScene NpcWindowTestScene()
{
    WorldScene scene;
    // The order of the three pushes fixes the texture indices used below and in the fixture: 0 is
    // the small solid texture, 1 the grey sheet, 2 the coloured icon sheet. Inserting a texture
    // before the last one would make the icon and skill artwork indices point at the wrong
    // picture.
    scene.textures.push_back(test::SolidTexture(4, 4, {0, 0, 255, 255}));
    scene.textures.push_back(test::SolidTexture(512, 512, {128, 128, 128, 255}));
    std::vector<std::uint8_t> sheet(64 * 64 * 4);
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
        {
            std::uint8_t* p = &sheet[(y * 64 + x) * 4];
            // Numbers the 32 x 32 cells row by row from 0 to 3. Pixel (40, 10) gives 0 * 2 + 1 =
            // cell 1, and pixel (10, 40) gives cell 2, so a wrongly chosen cell shows up as a
            // wrong colour.
            const std::uint32_t cell = (y / 32) * 2 + x / 32;
            // The factors keep the channels inside a byte for the highest cell: cell 3 comes out
            // as 230, 80, 150. Cell 0 is 80, 200, 60.
            p[0] = static_cast<std::uint8_t>(80 + 50 * cell);
            p[1] = static_cast<std::uint8_t>(200 - 40 * cell);
            p[2] = static_cast<std::uint8_t>(60 + 30 * cell);
            p[3] = 255;
        }
    // The pixel buffer is moved into the image, so it must be completely filled before this line
    // and not used after it.
    scene.textures.push_back(RgbaTextureImage(64, 64, std::move(sheet)));
    scene.loginArtwork = {0, 1, 0, 1, 1, 0};
    StaticScenePart part;
    // One triangle is the whole geometry. It lies around y -9000, and none of the tests asks for
    // the scene itself to be drawn; they use the renderer for its root binding, its textures and
    // the item icons.
    part.vertices = {{0, -9000, 0, 0xFFFFFFFF, 0, 0}, {1, -9000, 0, 0xFFFFFFFF, 1, 0}, {0, -9001, 0, 0xFFFFFFFF, 0, 1}};
    part.indices = {0, 1, 2};
    scene.parts.push_back(part);
    // One entry for the one part: it points at texture 0. A second part would need its own entry
    // here.
    scene.partTextures = {0};
    return scene;
}

// An occupied item whose type id is fixed at 1, because the fixture registers icons under type and
// id 1. Types 1, 25 and 37 have an icon entry there; another type would find none. The count is
// stored as given and does not affect the occupied flag.
InventoryItem NpcTestItem(std::uint8_t type, std::uint8_t count)
{
    InventoryItem item;
    item.type = type;
    item.typeId = 1;
    item.count = count;
    item.occupied = true;
    return item;
}

// Holds the device, toolkit, renderer and target picture for one test. SetUp builds the toolkit
// and the renderer, but drawing needs begin first, because that is what creates the picture,
// uploads the textures and registers the icons.
class NpcWindowsRenderTest : public ::testing::Test
{
  protected:
    // The toolkit has to exist before the renderer, which receives a plain pointer to it through
    // the services.
    void SetUp() override
    {
        toolkit = std::make_unique<ModernToolkit>(*gpu.device);
        // The clock stands still at 1000 seconds, so anything the toolkit derives from the time
        // comes out the same in every run and the pictures stay comparable.
        toolkit->setClock([] { return ModernToolkit::Clock::time_point(std::chrono::seconds(1000)); });
        SceneRendererServices services;
        // Lends the toolkit without handing it over; the fixture's member remains the owner and
        // must outlive the renderer's use of it.
        services.modernInterface = toolkit.get();
        renderer = SceneRenderer::create(*gpu.device, NpcWindowTestScene(), nullptr, services);
    }
    // Waits for the GPU first, so that the submitted work has finished with the renderer's
    // resources before they are destroyed, and its validation messages have arrived when the list
    // is checked. A drawing mistake that still yields the right pixels can therefore fail the test
    // here.
    void TearDown() override
    {
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
        renderer->destroy();
    }
    // Prepares the command list for one picture: target and clear colour, scene root, texture
    // uploads, then the icon tables. Call it once, before the first draw, with the same size that
    // is later passed to the draws and to the comparison. It replaces the toolkit's icon tables,
    // so a test that changes them must do so afterwards.
    void begin(std::uint32_t width, std::uint32_t height)
    {
        picture.create(*gpu.device, width, height);
        picture.begin(*gpu.list, {0.08f, 0.1f, 0.12f, 1});
        renderer->bindSceneRoot(*gpu.list);
        // The textures must be copied to the GPU before a draw samples them, so the copies are
        // recorded at the head of the same list that the windows are drawn into.
        for (LoginTexture& texture : renderer->gpu().textures)
        {
            // An entry without a resource has nothing to copy and is passed over.
            if (!texture.resource)
                continue;
            // The recording function works on its own upload record, so the resource and the
            // staging buffer are lent to it by moving them in. The footprints are copied and stay
            // with the texture.
            PendingTextureUpload upload;
            upload.texture = std::move(texture.resource);
            upload.staging = std::move(texture.staging);
            upload.footprints = texture.footprints;
            RecordTextureUpload(*gpu.list, upload);
            // Both are moved back because the list has only been recorded so far. The GPU reads
            // the staging buffer when the list runs, and letting the local record destroy it at
            // the end of the loop body would pull it away too early.
            texture.resource = std::move(upload.texture);
            texture.staging = std::move(upload.staging);
        }
        InterfaceIconTextures icons;
        icons.loaded = true;
        icons.white = renderer->gpu().layout.white;
        // Binds the sheet name to texture index 2, the coloured sheet that the test scene pushes
        // last.
        icons.textures = {{u"01.dds", 2}};
        // The key packs an item's type above its type id: type 1 with id 1 is 1 << 8 | 1 = 257,
        // type 25 gives 6401 and type 37 gives 9473. The shift binds tighter than the bar, so no
        // brackets are needed.
        icons.itemIcons[1 << 8 | 1] = {1, 0, 0, 0};
        icons.itemIcons[25 << 8 | 1] = {1, 1, 0, 0};
        icons.itemIcons[37 << 8 | 1] = {1, 0, 1, 0};
        toolkit->setIconTextures(icons);
    }

    // Declared first so that it is destroyed last: members go in reverse order, so the picture,
    // the renderer and the toolkit release their GPU objects while the device still exists.
    platform::gpu::TestGpu gpu;
    std::unique_ptr<ModernToolkit> toolkit;
    std::unique_ptr<SceneRenderer> renderer;
    test::TestPicture picture;
};

// A trade with both sides' offers, the partner ready, and the money entry open over it; then
// the duel's form of the window beside it (no ready button, OK at x 66).
TEST_F(NpcWindowsRenderTest, TradeAndDuelWindows)
{
    constexpr std::uint32_t kWidth = 440, kHeight = 500;
    begin(kWidth, kHeight);
    TradeWindowView view;
    view.open = true;
    view.x = 6;
    view.y = 5;
    view.partnerName = u"Brin";
    view.ownName = u"Aria";
    // Offers sit at fixed indices of the two arrays. Slots 0 and 5 on the partner's side and slot
    // 2 on the own side are filled and the others keep their default, so empty and filled slots
    // appear in one picture.
    view.partnerOffers[0] = NpcTestItem(1, 1);
    view.partnerOffers[5] = NpcTestItem(25, 3);
    view.ownOffers[2] = NpcTestItem(37, 1);
    view.partnerMoney = 1500;
    view.ownMoney = 300;
    view.partnerReady = true;
    view.ownReady = true;
    view.readyState = 1;
    // A pointer at (-1, -1) lies outside the picture, so no hover effect or tooltip depends on
    // where it happens to be. The other tests use the same pair for the same effect.
    view.mouseX = -1;
    view.mouseY = -1;
    ASSERT_TRUE(DrawModernDuelTradeWindow(*toolkit, renderer.get(), *gpu.list, view, kWidth, kHeight));
    // Starts from a copy of the trade, so offers, names and money are identical and the two halves
    // of the picture differ just by the fields set below.
    TradeWindowView duel = view;
    duel.x = 226;
    // Chooses the duel's form of the window; the trade drawn before it leaves this at its default.
    duel.extended = true;
    duel.partnerAccepted = true;
    duel.moneyPopupOpen = true;
    // The money entry has its own origin, given in picture coordinates and not relative to the
    // duel window at (226, 5).
    duel.moneyPopupX = 230;
    duel.moneyPopupY = 340;
    duel.moneyFocus = true;
    duel.moneyText = "4000";
    ASSERT_TRUE(DrawModernDuelTradeWindow(*toolkit, renderer.get(), *gpu.list, duel, kWidth, kHeight));
    // Closing the same filled record shows that the open flag alone decides. The call must return
    // false, and anything it drew regardless would spoil the comparison that follows.
    duel.open = false;
    EXPECT_FALSE(DrawModernDuelTradeWindow(*toolkit, renderer.get(), *gpu.list, duel, kWidth, kHeight));

    // Reading comes after the last draw, since the pixels can only show what was recorded before
    // it.
    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("npc_trade_duel", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

// The Warrior Reward and gambling entry windows as NPC dialog windows: the NPC's name from the
// texts in the header under the service title, the description panel with its bar at the left,
// the title at the right; the reward's gauges, grade columns and buttons, the opponent list.
TEST_F(NpcWindowsRenderTest, WarriorRewardAndGamblingEntryWindows)
{
    constexpr std::uint32_t kWidth = 1040, kHeight = 430;
    begin(kWidth, kHeight);
    PointsExchangeView reward;
    reward.open = true;
    reward.x = 6;
    reward.y = 6;
    // Texts carry their final picture position, colour included; the window does not add its
    // origin. Here 6 is the window's x and y, and 92 and 20 are the offsets inside it.
    reward.outlinedTexts = {{u"Warrior Reward Office", 6 + 92, 6 + 20, 0xFFFFFFFF}};
    reward.texts = {{u"Captain Orsa", 6 + 100, 6 + 50, 0xFFFFCF73},
                    {u"Veterans of the field are", 6 + 26, 6 + 92, 0xFFFFFFFF},
                    {u"paid for every kill.", 6 + 26, 6 + 108, 0xFFFFFFFF}};
    reward.scrollBar = {6 + 228, 6 + 82, 248, 0, 0, 19, 60};
    reward.gauges[0] = {6 + 335, 6 + 114, 90, 0.25f};
    reward.gauges[1] = {6 + 288, 6 + 289, 40, 0};
    reward.panelTexts = {{u"3 / 5", 6 + 380, 6 + 91, 0xFFFFFFFF}, {u"12", 6 + 360, 6 + 243, 0xFFFFFFFF}};
    // Button states run through these tests with the same numbers: 0 at rest, 1 under the mouse, 2
    // pressed, 3 disabled. They are set in the record, so a button can look hovered here although
    // the pointer is passed as (-1, -1).
    reward.buttonStates = {1, 3};
    // The null pointer takes the place of the original interface textures, so the picture shows
    // how the window looks without them. The renderer is given and supplies the item icons where a
    // window has some.
    ASSERT_TRUE(DrawWarriorRewardWindow(*toolkit, renderer.get(), nullptr, *gpu.list, reward, -1, -1, kWidth,
                                        kHeight));
    GamblingEntryView entry;
    entry.open = true;
    entry.x = 524;
    entry.y = 6;
    entry.outlinedTexts = {{u"Gambling House", 524 + 96, 6 + 20, 0xFFFFFFFF}};
    entry.texts = {{u"Dealer Vex", 524 + 106, 6 + 50, 0xFFFFCF73},
                   {u"Choose who sits across.", 524 + 26, 6 + 92, 0xFFFFFFFF}};
    // Three list rows 25 pixels apart, at y 107, 132 and 157. The middle one has the gold colour
    // also used for the NPC's name, so a highlighted row stands between two plain ones.
    for (std::int32_t k = 0; k < 3; ++k)
        entry.texts.push_back({u"Opponent", 524 + 283, 6 + 101 + 25 * k, k == 1 ? 0xFFFFCF73u : 0xFFFFFFFFu});
    entry.scrollBar = {524 + 228, 6 + 82, 167, 0, 0, 19, 40};
    entry.listScrollBar = {524 + 477, 6 + 82, 227, 0, 0, 19, 189};
    entry.moveState = 3;
    ASSERT_TRUE(DrawGamblingEntryWindow(*toolkit, renderer.get(), nullptr, *gpu.list, entry, -1, -1, kWidth,
                                        kHeight));
    entry.open = false;
    EXPECT_FALSE(DrawGamblingEntryWindow(*toolkit, renderer.get(), nullptr, *gpu.list, entry, -1, -1, kWidth,
                                         kHeight));

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("npc_reward_gambling_entry", rgba, kWidth, kHeight,
                                 KORVAN_DIALOG_REFERENCES);
}

// The remake look with three inputs, the result and its glow, a described NPC and a scrolled
// description; the creation look with its red vial placeholder below it.
TEST_F(NpcWindowsRenderTest, RemakeAndCreationWindows)
{
    constexpr std::uint32_t kWidth = 520, kHeight = 880;
    begin(kWidth, kHeight);
    CombinationWindowView remake;
    remake.open = true;
    remake.remake = true;
    remake.x = 6;
    remake.y = 4;
    remake.randomState = 1;
    remake.scrollBar = {6 + 228, 4 + 82, 167, 0, 0, 20, 90};
    remake.texts = {{u"Lake Keeper", 6 + 65 + 44, 4 + 58, 0xFFFFCF73}};
    // Ten lines with a pitch of 16 run from y 96 to y 240. The test supplies their final
    // positions, so the window is not asked to wrap or scroll the text itself.
    for (std::int32_t i = 0; i < 10; ++i)
        remake.texts.push_back({u"Three alike make one anew.", 6 + 26, 4 + 92 + 16 * i, 0xFFFFFFFF});
    remake.outlinedTexts = {{u"Smithing", 6 + 65 + 50, 4 + 19, 0xFFFFFFFF}};
    // Offsets of the three inputs in a row and of the result below them, kept free of the origin
    // so that the loop can add it once. The result comes last and lands at (366, 288).
    for (const auto& [x, y] : std::vector<std::pair<std::int32_t, std::int32_t>>{{290, 124}, {360, 124}, {429, 124}, {360, 284}})
        remake.placedItems.push_back({NpcTestItem(1, 1), 6 + x, 4 + y, 0xFFFFFFFF});
    remake.flareShown = true;
    // The glow starts 35 pixels left of and above the result's icon, whose offset is (360, 284),
    // so it surrounds the icon. Move the two together. The alpha of 150 out of 255 leaves it
    // partly transparent.
    remake.flareX = 6 + 325;
    remake.flareY = 4 + 249;
    remake.flareAlpha = 150;
    remake.mouseX = -1;
    remake.mouseY = -1;
    ASSERT_TRUE(DrawModernCreationItemWindow(*toolkit, renderer.get(), nullptr, *gpu.list, remake, kWidth, kHeight));

    // A fresh record, not a copy: the remake flag, the flare and the input items stay at their
    // defaults, which gives the creation look. Its origin at y 440 puts it below the first window
    // in the same picture.
    CombinationWindowView creation;
    creation.open = true;
    creation.x = 6;
    creation.y = 440;
    creation.randomState = 3;
    creation.scrollBar = {6 + 228, 440 + 82, 167, 0, 0, 0, 129};
    creation.texts = {{u"Lake Keeper", 6 + 65 + 44, 440 + 58, 0xFFFFCF73}};
    InventoryItem vial;
    // The fixture registers no icon for this type and id, and the count is left unset. What marks
    // the entry in the picture is the opaque red 0xFFFF0000 it is placed with below.
    vial.type = 0x65;
    vial.typeId = 0x08;
    vial.occupied = true;
    creation.placedItems = {{NpcTestItem(25, 2), 6 + 360, 440 + 74, 0xFFFFFFFF}, {vial, 6 + 360, 440 + 165, 0xFFFF0000}};
    creation.mouseX = -1;
    creation.mouseY = -1;
    ASSERT_TRUE(DrawModernCreationItemWindow(*toolkit, renderer.get(), nullptr, *gpu.list, creation, kWidth, kHeight));
    creation.open = false;
    EXPECT_FALSE(DrawModernCreationItemWindow(*toolkit, renderer.get(), nullptr, *gpu.list, creation, kWidth, kHeight));

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("npc_remake_creation", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

// The bank on its first tab with an item carried; the guild house keeper's window on its
// services page (icons, a dimmed one, the selection, the Merit figures) and on its ranking page;
// the service manager's offers.
TEST_F(NpcWindowsRenderTest, BankAndGuildHouseWindows)
{
    constexpr std::uint32_t kWidth = 600, kHeight = 920;
    begin(kWidth, kHeight);
    // Takes the tables that begin has set, changes the skill part and stores them again, so the
    // item icons survive. Without the loaded flag the buttons and icons of the service rows would
    // be left out, as the service quad test below shows. Texture 2 is the coloured icon sheet.
    InterfaceIconTextures icons = toolkit->iconTextures();
    icons.skillArtworkLoaded = true;
    icons.skillButton = 2;
    icons.skillPages = {2, 2, 2};
    toolkit->setIconTextures(icons);
    StorageWindowView bank;
    bank.open = true;
    bank.isBank = true;
    bank.x = 6;
    bank.y = 4;
    bank.closeState = 1;
    // Two different tabs get the two marks, so the current and the highlighted look can be told
    // apart in one picture.
    bank.tabs[0].current = true;
    bank.tabs[2].highlighted = true;
    bank.texts = {{u"Banker", 6 + 140, 4 + 52, 0xFFFFCF73}};
    bank.outlinedTexts = {{u"Bank", 6 + 150, 4 + 19, 0xFFFFFFFF}};
    // The grid starts at offset (15, 146) and its cells are 39 pixels apart. The first item
    // therefore sits in the second column of the top row, at (60, 150), and the stack of five in
    // the first column of the second row, at (21, 189).
    bank.items = {{NpcTestItem(1, 1), 6 + 15 + 39, 4 + 146, 0xFFFFFFFF}, {NpcTestItem(25, 5), 6 + 15, 4 + 146 + 39, 0xFFFFFFFF}};
    // The carried item is drawn at about half opacity: alpha 0x7F is 127 of 255. The pointer set
    // below, (216, 316), is 16 pixels inside its corner on both axes, the middle of a 32-pixel
    // icon.
    bank.carriedItem = {{NpcTestItem(1, 1), 200, 300, 0x7FFFFFFF}, true};
    bank.mouseX = 216;
    bank.mouseY = 316;
    ASSERT_TRUE(DrawModernStorageWindow(*toolkit, renderer.get(), nullptr, *gpu.list, bank, kWidth, kHeight));

    GuildHouseView house;
    house.open = true;
    house.x = 6;
    house.y = 400;
    house.page = 1;
    house.buttonStates = {1, 0, 3, 0, 0, 0, 0, 0, 0, 0};
    house.scrollBar = {6 + 229, 400 + 83, 167, 0, 0, 19, 129};
    house.servicesScrollBar = {6 + 565, 400 + 71, 358, 0, 0, 19, 320};
    house.texts = {{u"House Keeper", 6 + 100, 400 + 60, 0xFFFFCF73}};
    house.outlinedTexts = {{u"Guild House", 6 + 110, 400 + 20, 0xFFFFFFFF}};
    for (std::int32_t r = 0; r < 3; ++r)
    {
        // Rows are 43 pixels apart: 480, 523 and 566. The texts and the icon of a row hang on this
        // one value, so they move together.
        const std::int32_t t = 400 + 80 + 43 * r;
        ServiceSection row;
        // After the kind come position, size, the u range, the v range and the colour. The whole
        // part of 3.25 is not a texture coordinate; the quad samples from the fraction 0.25. The
        // third row's icon is darkened and its rank text turns red, the look of a service out of
        // reach.
        row.pieces.push_back({1, 6 + 279, t, 32, 32, 3.25f, 3.3125f, 0.0f, 0.0625f, r == 2 ? 0xFF404040u : 0xFFFFFFFFu});
        row.texts = {{u"Gatekeeper Lv.2", 6 + 321, t, 0xFFFFFFFF},
                     {u"Rank 30", 6 + 321, t + 19, r == 2 ? 0xFFFF3232u : 0xFFFFFFFFu},
                     {u"Fee 200 Merit", 6 + 406, t + 19, 0xFFFFFFFF}};
        house.serviceSections.push_back(row);
    }
    // The selection is a translucent box in a section of its own, pushed after the rows. It begins
    // at y 474, 6 pixels above the first row, and is 43 high like the row pitch, so it covers one
    // row. Its right edge, 270 + 295 = 565, meets the services scroll bar.
    ServiceSection selection;
    selection.pieces.push_back({2, 6 + 270, 400 + 74, 295, 43, 0, 1, 0, 1, 0x7A663B16});
    house.serviceSections.push_back(selection);
    house.serviceTexts = {{u"12,500", 6 + 348, 400 + 54, 0xFFFFFFFF},
                          {u"9,600", 6 + 499, 400 + 54, 0xFFFFFFFF},
                          {u"2,900", 6 + 512, 400 + 437, 0xFFFFFFFF}};
    house.footerTexts = {{u"The keeper looks after the houses.", 6 + 26, 400 + 102, 0xFFFFFFFF}};
    house.mouseX = 6 + 150;
    house.mouseY = 400 + 300;
    ASSERT_TRUE(DrawModernGuildHouseWindow(*toolkit, renderer.get(), nullptr, *gpu.list, house, kWidth, kHeight));
    test::ExpectMatchesReference("npc_bank_guild_house", picture.read(gpu), kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

// The vendor on the first of two pages (Prev unavailable, Next hovered) with a ware carried off
// it, beside the second page holding one ware (Next unavailable); a closed record draws nothing.
TEST_F(NpcWindowsRenderTest, VendorWindowPages)
{
    constexpr std::uint32_t kWidth = 560, kHeight = 400;
    begin(kWidth, kHeight);
    NpcShopView shop;
    shop.open = true;
    shop.x = 6;
    shop.y = 6;
    shop.name = u"Lake Keeper of the Northern Shore";
    shop.detail = u"Merchant";
    shop.prevState = 3;
    shop.nextState = 1;
    shop.pageCount = 2;
    // The test's icon sheet holds the type-1 icons.
    for (std::int32_t i = 0; i < 14; ++i)
        shop.wares.push_back({1, 1, 6 + 20 + 39 * (i % 6), 6 + 146 + 39 * (i / 6)});
    shop.carriedShown = true;
    shop.carried = {1, 1, 240, 330};
    shop.mouseX = 6 + 200;
    shop.mouseY = 6 + 355;
    ASSERT_TRUE(DrawModernTradeWindow(*toolkit, renderer.get(), nullptr, *gpu.list, shop, kWidth, kHeight));
    // The copy brings the name, title and page count along. At x 286 the second window leaves a
    // gap of 12 pixels, as the first is 268 wide and ends at 274.
    NpcShopView second = shop;
    second.x = 286;
    // The shop counts its pages from 0, so 1 is the second and last of the two. That fits the
    // disabled Next button set below.
    second.page = 1;
    second.prevState = 0;
    second.nextState = 3;
    // The copied ware record is still filled in; this flag alone keeps it from being drawn.
    second.carriedShown = false;
    // The wares must be replaced and not just kept, since the copied ones hold positions inside
    // the first window.
    second.wares = {{1, 1, 286 + 20, 6 + 146}};
    second.mouseX = -1;
    second.mouseY = -1;
    ASSERT_TRUE(DrawModernTradeWindow(*toolkit, renderer.get(), nullptr, *gpu.list, second, kWidth, kHeight));
    // A default-constructed record counts as closed, so the caller needs no extra step to have
    // nothing drawn.
    EXPECT_FALSE(DrawModernTradeWindow(*toolkit, renderer.get(), nullptr, *gpu.list, NpcShopView{}, kWidth, kHeight));
    test::ExpectMatchesReference("npc_vendor_pages", picture.read(gpu), kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

// The vault on its third page with two stacks (counts shown) and a carried item, the second tab
// hovered; a closed record draws nothing.
TEST_F(NpcWindowsRenderTest, VaultWindowPage)
{
    constexpr std::uint32_t kWidth = 360, kHeight = 400;
    begin(kWidth, kHeight);
    VaultView vault;
    vault.open = true;
    vault.x = 6;
    vault.y = 6;
    vault.npcId = 55;
    vault.name = u"Portable store";
    // The vault counts its pages from 1, unlike the shop: page 3 belongs to the tab with index 2,
    // which is marked as selected on the next line.
    vault.page = 3;
    vault.tabs[2].selected = true;
    vault.tabs[1].hovered = true;
    // Cells are 39 pixels apart, so the items lie in column 0 of row 0, column 3 of row 1 and
    // column 7 of row 4. The last is the final one of the forty cells, eight by five, which checks
    // the far corner of the grid. The single item between the stacks shows no count.
    vault.items = {{NpcTestItem(1, 12), 6 + 20, 6 + 154, 0xFFFFFFFF},
                   {NpcTestItem(1, 1), 6 + 20 + 39 * 3, 6 + 154 + 39, 0xFFFFFFFF},
                   {NpcTestItem(1, 3), 6 + 20 + 39 * 7, 6 + 154 + 39 * 4, 0xFFFFFFFF}};
    vault.carried = {{NpcTestItem(1, 12), 150, 300, 0xFFFFFFFF}, true};
    vault.mouseX = 6 + 80;
    vault.mouseY = 6 + 125;
    ASSERT_TRUE(DrawModernVaultWindow(*toolkit, renderer.get(), nullptr, *gpu.list, vault, kWidth, kHeight));
    EXPECT_FALSE(DrawModernVaultWindow(*toolkit, renderer.get(), nullptr, *gpu.list, VaultView{}, kWidth, kHeight));
    test::ExpectMatchesReference("npc_vault_page", picture.read(gpu), kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

// The guild house keeper's ranking page over the service manager's offers (an affordable row
// and one whose price is out of reach).
TEST_F(NpcWindowsRenderTest, GuildRankingAndServiceManager)
{
    constexpr std::uint32_t kWidth = 600;
    begin(kWidth, 1040);
    // The service manager's rows need the skill artwork for their buttons and icons. This has to
    // come after begin, which sets the tables anew without it.
    InterfaceIconTextures icons = toolkit->iconTextures();
    icons.skillArtworkLoaded = true;
    icons.skillButton = 2;
    icons.skillPages = {2, 2, 2};
    toolkit->setIconTextures(icons);
    GuildHouseView house;
    house.open = true;
    house.x = 6;
    house.y = 4;
    // Page 0 is the ranking and page 1, in the bank test, the services. The ranking has its own
    // texts and scroll bar, filled below.
    house.page = 0;
    house.buttonStates = {1, 0, 3, 0, 0, 0, 0, 0, 0, 0};
    house.scrollBar = {6 + 229, 4 + 83, 167, 0, 0, 19, 129};
    house.texts = {{u"House Keeper", 6 + 100, 64, 0xFFFFCF73}};
    house.outlinedTexts = {{u"Guild House", 6 + 110, 24, 0xFFFFFFFF}};
    house.footerTexts = {{u"The keeper looks after the houses.", 6 + 26, 4 + 102, 0xFFFFFFFF}};
    house.rankingScrollBar = {6 + 563, 4 + 86, 365, 0, 0, 19, 327};
    // Two rows 27 pixels apart in four columns: rank, guild, points and master. The second row has
    // dashes for rank and points, an unranked guild.
    house.rankingTexts = {{u"  1", 6 + 274, 4 + 95, 0xFFFFFFFF},   {u"Dawnguard", 6 + 305, 4 + 95, 0xFFFFFFFF},
                          {u"1200", 6 + 415, 4 + 95, 0xFFFFFFFF},  {u"Aria", 6 + 480, 4 + 95, 0xFFFFFFFF},
                          {u" - ", 6 + 274, 4 + 122, 0xFFFFFFFF},  {u"Emberhold", 6 + 305, 4 + 122, 0xFFFFFFFF},
                          {u" - ", 6 + 415, 4 + 122, 0xFFFFFFFF},  {u"Dorn", 6 + 480, 4 + 122, 0xFFFFFFFF}};
    house.mouseX = -1;
    house.mouseY = -1;
    ASSERT_TRUE(DrawModernGuildHouseWindow(*toolkit, renderer.get(), nullptr, *gpu.list, house, kWidth, 1040));
    ServiceManagerView manager;
    manager.open = true;
    manager.x = 6;
    manager.y = 524;
    manager.page = 0;
    manager.scrollBar = {6 + 229, 524 + 83, 167, 0, 0, 19, 129};
    manager.servicesScrollBar = {6 + 565, 524 + 71, 358, 0, 0, 19, 320};
    manager.outlinedTexts = {{u"Service Manager", 6 + 90, 524 + 20, 0xFFFFFFFF}};
    for (std::int32_t r = 0; r < 2; ++r)
    {
        const std::int32_t t = 524 + 43 * r;
        ServiceSection row;
        // The button's picture is a strip of four: the affordable row takes the first quarter, u 0
        // to 0.25, and the other the last, 0.75 to 1. The red price text of the second row goes
        // with it.
        row.pieces.push_back({0, 6 + 513, t + 86, 32, 32, r == 0 ? 0.0f : 0.75f, r == 0 ? 0.25f : 1.0f, 0, 1, 0xFFFFFFFF});
        row.pieces.push_back({1, 6 + 279, t + 91, 32, 32, 0.5f, 0.5625f, 0.0625f, 0.125f, 0xFFFFFFFF});
        row.texts = {{u"Gatekeeper Lv.3", 6 + 321, t + 91, 0xFFFFFFFF},
                     {u"Price 1800 Merit", 6 + 406, t + 110, r == 0 ? 0xFFFFFFFFu : 0xFFFF3232u}};
        manager.serviceSections.push_back(row);
    }
    manager.managerState = 2;
    manager.serviceInfoState = 0;
    manager.mouseX = -1;
    manager.mouseY = -1;
    ASSERT_TRUE(DrawModernServiceManagerWindow(*toolkit, renderer.get(), nullptr, *gpu.list, manager, kWidth, 1040));
    test::ExpectMatchesReference("npc_guild_ranking_service_manager", picture.read(gpu), kWidth, 1040,
                                 KORVAN_DIALOG_REFERENCES);
}

// The guild list with the creation box open over it, a disabled Disband and a pressed column.
TEST_F(NpcWindowsRenderTest, GuildListWithItsCreationBox)
{
    constexpr std::uint32_t kWidth = 600, kHeight = 512;
    begin(kWidth, kHeight);
    GuildListView list;
    list.open = true;
    list.x = 6;
    list.y = 6;
    // Thirteen buttons in a fixed order: index 0 is pressed, index 5 disabled, and indices 7 and
    // 10 are under the mouse. Inserting a state shifts the ones behind it to other buttons.
    list.buttonStates = {2, 0, 0, 0, 0, 3, 0, 1, 0, 0, 1, 0, 0};
    list.scrollBar = {6 + 229, 6 + 83, 167, 0, 0, 0, 0};
    list.rankingScrollBar = {6 + 563, 6 + 86, 365, 0, 0, 19, 120};
    list.texts = {{u"Registrar", 6 + 110, 6 + 60, 0xFFFFCF73}, {u"Every guild of the realm is here.", 6 + 26, 6 + 102, 0xFFFFFFFF}};
    list.outlinedTexts = {{u"Guilds", 6 + 116, 6 + 20, 0xFFFFFFFF}};
    list.rankingTexts = {{u"1", 6 + 274, 6 + 95, 0xFFFFFFFF},         {u"Dawnguard", 6 + 305, 6 + 95, 0xFFFFFFFF},
                         {u"1200", 6 + 415, 6 + 95, 0xFFFFFFFF},      {u"Aria", 6 + 480, 6 + 95, 0xFFFFFFFF},
                         {u"-", 6 + 274, 6 + 122, 0xFF828078},        {u"Emberhold", 6 + 305, 6 + 122, 0xFF828078},
                         {u"-", 6 + 415, 6 + 122, 0xFF828078},        {u"Dorn", 6 + 480, 6 + 122, 0xFF828078}};
    list.createOpen = true;
    list.messageOpen = true; // the creation box wins
    list.createTexts = {{u"Nightwatch_", 6 + 200, 6 + 210, 0xFFFFFFFF},
                        {u"We keep the lake road safe.", 6 + 195, 6 + 278, 0xFFFFFFFF}};
    // Given on purpose with a text of its own: if the message box were drawn despite the open
    // creation box, these words would appear in the picture and the comparison would fail.
    list.messageTexts = {{u"Not drawn", 6 + 188, 6 + 190, 0xFFFFFFFF}};
    list.mouseX = -1;
    list.mouseY = -1;
    ASSERT_TRUE(DrawModernGuildListWindow(*toolkit, renderer.get(), nullptr, *gpu.list, list, kWidth, kHeight));
    test::ExpectMatchesReference("npc_guild_list_creation", picture.read(gpu), kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

// The tooltip's item is the one whose cell the pointer is on, edges included, and none while
// something is carried or the window is closed.
TEST(TradeWindowPointer, TheWareOrStoredItemUnderThePointer)
{
    NpcShopView shop;
    shop.open = true;
    // Two neighbouring cells on the 39-pixel pitch with different type ids, so the result tells
    // which one was hit and not just that something was. The stored item below takes the first
    // cell's position, which lets the same points test both functions.
    shop.wares = {{25, 1, 100, 200}, {25, 2, 139, 200}};
    VaultView vault;
    vault.open = true;
    InventoryItem stored;
    stored.type = 3;
    stored.typeId = 9;
    stored.occupied = true;
    vault.items = {{stored, 100, 200, 0xFFFFFFFF}};
    struct Case
    {
        std::int32_t x, y;
        std::optional<std::uint8_t> ware; // its type id
        bool inVault;
    };
    // A cell reaches from its corner to 32 pixels further, both ends included: x 100 and 132 hit,
    // 99 and 133 do not. Points from 133 to 138 fall in the gap before the second ware, which
    // starts at 139. Downwards y 232 still hits and 233 misses.
    const Case cases[] = {
        {100, 200, 1, true},
        {132, 232, 1, true},
        {133, 210, std::nullopt, false},
        {139, 200, 2, false},
        {99, 210, std::nullopt, false},
        {110, 233, std::nullopt, false},
    };
    for (const Case& c : cases)
    {
        const std::optional<ShopWareIcon> ware = WareUnderPointer(shop, c.x, c.y);
        // Reduces the found ware to its type id, so a miss and a wrong hit are told apart in one
        // comparison. The cast gives both arms of the condition a common optional type.
        EXPECT_EQ(ware ? std::optional<std::uint8_t>(ware->typeId) : std::nullopt, c.ware)
            << c.x << "," << c.y;
        EXPECT_EQ(VaultItemUnderPointer(vault, c.x, c.y).has_value(), c.inVault) << c.x << "," << c.y;
    }
    // The point (110, 210) lies inside the cell, so the optional is filled and may be
    // dereferenced. Comparing keys shows that the stored item itself comes back.
    EXPECT_EQ(VaultItemUnderPointer(vault, 110, 210)->key(), stored.key());
    // The same point has just hit in the vault and lies inside the first ware's cell, so a miss
    // now can come from nothing but the carried flags.
    shop.carriedShown = true;
    vault.carried.shown = true;
    EXPECT_FALSE(WareUnderPointer(shop, 110, 210));
    EXPECT_FALSE(VaultItemUnderPointer(vault, 110, 210));
    // The carried flags are cleared before the windows are closed, so that the last two checks
    // depend on the open flag alone.
    shop.carriedShown = vault.carried.shown = false;
    shop.open = vault.open = false;
    EXPECT_FALSE(WareUnderPointer(shop, 110, 210));
    EXPECT_FALSE(VaultItemUnderPointer(vault, 110, 210));
}

// Follows service pieces through both steps: first into quads with a scale and offset for the
// texture, then into the draws that the loaded artwork allows. Pieces of kind 0 are buttons, 1
// icons and 2 plain coloured boxes.
TEST(ServiceSections, PiecesBecomeQuadsOfTheirSource)
{
    ServiceSection section;
    section.pieces = {{0, 1, 2, 32, 32, 0.25f, 0.5f, 0, 1, 0xFFFFFFFF},
                      {1, 1, 2, 32, 32, 3.25f, 3.3125f, 0.5f, 0.5625f, 0xFF404040},
                      {2, 1, 2, 295, 43, 0, 1, 0, 1, 0x80FF0000},
                      {7, 1, 2, 5, 5, 0, 1, 0, 1, 0xFFFFFFFF}};
    const std::vector<ServiceQuad> quads = ServiceSectionQuads(section);
    ASSERT_EQ(quads.size(), 3u); // an unknown kind draws nothing
    // A range becomes width, height and start: u from 0.25 to 0.5 gives scale 0.25 and offset
    // 0.25, v from 0 to 1 gives scale 1 and offset 0. The order is u scale, v scale, u offset, v
    // offset.
    EXPECT_EQ(quads[0].uv, (std::array<float, 4>{0.25f, 1, 0.25f, 0}));
    EXPECT_FLOAT_EQ(quads[1].uv[2], 0.25f); // the icon's u from the fractional part
    // An alpha of 0x80 is 128 / 255, about 0.502. The box expects twice its square, about 0.504,
    // and not the plain value, so passing the alpha on unchanged would fail this check.
    EXPECT_NEAR(quads[2].colour[3], 2.0f * (128 / 255.0f) * (128 / 255.0f), 1e-5f);
    EXPECT_EQ(quads[2].source, 2);
    InterfaceIconTextures textures;
    textures.white = 9;
    // The box needs no skill artwork, so it alone survives here. Once the flag is set below, the
    // button and the icon are planned as well.
    EXPECT_EQ(PlanServiceQuads(textures, quads).size(), 1u); // without the skill artwork: the box only
    textures.skillArtworkLoaded = true;
    EXPECT_EQ(PlanServiceQuads(textures, quads).size(), 3u);
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// The greeting form with its two default buttons (the second disabled) and a long text with its
// scroll bar, and the option form of an item-service merchant with one disabled option.
TEST_F(NpcWindowsRenderTest, TalkDialogGreetingAndOptions)
{
    constexpr std::uint32_t kWidth = 530, kHeight = 400;
    begin(kWidth, kHeight);
    NpcTalkView greeting;
    greeting.open = true;
    greeting.x = 6;
    greeting.y = 6;
    greeting.firstButtonState = 1;
    greeting.secondButtonState = 3;
    greeting.scrollThumbOffset = 0;
    greeting.scrollThumbLength = 120;
    greeting.outlinedTexts = {{u"Merchant", 6 + 65 + 53, 6 + 19, 0xFFFFFFFF}};
    greeting.texts = {{u"Lake Keeper", 6 + 65 + 44, 6 + 58, 0xFFFFCF73}};
    // Twelve lines with a pitch of 18, from y 100 down to y 298, which still ends above the
    // buttons at y 342.
    for (std::int32_t i = 0; i < 12; ++i)
        greeting.texts.push_back({u"Welcome to the lake, traveller.", 6 + 23, 6 + 94 + 18 * i, 0xFFFFFFFF});
    // Button captions are ordinary texts, placed 17 right of and 6 below the button's corner. The
    // disabled state does not grey them: the record gives the second caption its dim colour
    // 0xFF93918C itself.
    greeting.texts.push_back({u"Trade", 6 + 53 + 17, 6 + 336 + 6, 0xFFFFFFFF});
    greeting.texts.push_back({u"Quest", 6 + 145 + 17, 6 + 336 + 6, 0xFF93918C});
    ASSERT_TRUE(DrawModernNpcTalkDialog(*toolkit, renderer.get(), nullptr, *gpu.list, greeting, -1, -1, kWidth, kHeight));

    NpcTalkView options = greeting;
    options.x = 270;
    // Replaces the whole copied list, greeting lines and button captions included, because those
    // positions belong to the window at x 6.
    options.texts = {{u"Smith", 270 + 65 + 62, 6 + 58, 0xFFFFCF73},
                     {u"Bring me three alike.", 270 + 23, 6 + 94, 0xFFFFFFFF},
                     {u"Refine", 270 + 23 + 27, 6 + 316 + 6, 0xFFFFFFFF},
                     {u"Remake", 270 + 136 + 24, 6 + 316 + 6, 0xFFFFFFFF},
                     {u"Create", 270 + 23 + 27, 6 + 348 + 6, 0xFF93918C}};
    // Options stand in two columns, at offsets 23 and 136, with rows 32 pixels apart. The last
    // number is the button state, so the third is disabled, and its caption above has the dim
    // colour to match. The captions begin 6 pixels below the option's corner.
    options.options = {{270 + 23, 6 + 316, false, 0}, {270 + 136, 6 + 316, false, 1}, {270 + 23, 6 + 348, false, 3}};
    // The single line needs no scrolling, so the thumb length copied from the greeting is set back
    // to zero.
    options.scrollThumbLength = 0;
    ASSERT_TRUE(DrawModernNpcTalkDialog(*toolkit, renderer.get(), nullptr, *gpu.list, options, -1, -1, kWidth, kHeight));
    options.open = false;
    EXPECT_FALSE(DrawModernNpcTalkDialog(*toolkit, renderer.get(), nullptr, *gpu.list, options, -1, -1, kWidth, kHeight));

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("npc_talk_dialog", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// Repeats one line as a block of white texts, a pitch apart, to fill a text panel. With count 5, y
// 128 and pitch 16 the lines stand at 128, 144, 160, 176 and 192. A count of zero gives an empty
// list. The line is copied, so the results do not depend on the caller's text.
std::vector<DialogTextItem> NpcServiceLines(std::u16string_view line, std::int32_t count, std::int32_t x, std::int32_t y,
                                            std::int32_t pitch)
{
    std::vector<DialogTextItem> lines;
    for (std::int32_t i = 0; i < count; ++i)
        lines.push_back({std::u16string(line), x, y + pitch * i, 0xFFFFFFFF});
    return lines;
}

// The repair window with Repair All under the mouse and the services disabled, beside the
// gatekeeper: its first destination pressed, the second affordable, the third disabled without a
// fee, and the travel box placed absolutely over the cards.
TEST_F(NpcWindowsRenderTest, RepairAndGatekeeperWindows)
{
    constexpr std::uint32_t kWidth = 780, kHeight = 430;
    begin(kWidth, kHeight);
    QuestWindowsView view;
    // References into the one shared record: filling the repair and gatekeeper parts through them
    // fills the view that is drawn. The journal and the offer in it stay closed.
    NpcRepairView& repair = view.repair;
    repair.open = true;
    repair.x = 6;
    repair.y = 6;
    repair.buttonStates = {1, 0, 3, 3};
    repair.scrollBar = {6 + 228, 6 + 112, 167, 0, 0, 0, 0};
    repair.outlinedTexts = {{u"Blacksmith", 6 + 65 + 45, 6 + 19, 0xFFFFFFFF}};
    repair.texts = {{u"Old Varn", 6 + 65 + 50, 6 + 52, 0xFFFFCF73}};
    for (const DialogTextItem& line : NpcServiceLines(u"Worn things mend here.", 5, 6 + 26, 6 + 122, 16))
        repair.texts.push_back(line);
    repair.texts.push_back({u"12,400", 6 + 26, 6 + 262, 0xFFFFFF00});
    // The price of Repair All under the pointer, framed over the window.
    InterfaceIconTextures icons = toolkit->iconTextures();
    icons.skillArtworkLoaded = true;
    icons.skillButton = 2;
    toolkit->setIconTextures(icons);
    // The price box is placed in picture coordinates; its two texts begin 10 pixels right of the
    // box's corner, the first also 10 below it. It overlaps the yellow amount at y 268, which
    // shows that it is drawn over the window.
    repair.repairList = {true, 6 + 32, 6 + 237, 90, 49, {{u"Repair all", 6 + 42, 6 + 247}, {u"300 Gold", 6 + 42, 6 + 262}}};

    GatekeeperView& gate = view.gatekeeper;
    gate.open = true;
    gate.x = 270;
    gate.y = 6;
    gate.destinationStates = {2, 0, 3};
    gate.scrollBar = {270 + 228, 6 + 85, 224, 0, 0, 40, 100};
    gate.outlinedTexts = {{u"Gatekeeper", 270 + 65 + 45, 6 + 20, 0xFFFFFFFF}};
    gate.texts = {{u"Sela", 270 + 65 + 64, 6 + 60, 0xFFFFCF73}};
    for (const DialogTextItem& line : NpcServiceLines(u"Where shall the gate open?", 8, 270 + 26, 6 + 92, 18))
        gate.texts.push_back(line);
    const std::u16string names[3] = {u"Harbour", u"Hills of Aster", u"Sunken Road"};
    const std::u16string fees[3] = {u"1,000", u"25,000", u""};
    for (std::int32_t i = 0; i < 3; ++i)
    {
        const auto at = static_cast<std::size_t>(i);
        // Names and fees step differently, 113 against 114 pixels. Names stand at y 84, 197 and
        // 310, the two fees at 109 and 223, so the gap grows from 25 to 26. The difference belongs
        // to the reference picture.
        gate.texts.push_back({names[at], 270 + 286, 6 + 78 + 113 * i, i == 2 ? 0xFF93918Cu : 0xFFFFFFFFu});
        // A destination without a fee gets neither the number nor the word after it, so no lone
        // currency name remains on the disabled card.
        if (!fees[at].empty())
        {
            gate.texts.push_back({fees[at], 270 + 342, 6 + 103 + 114 * i, 0xFFFFFFFF});
            gate.texts.push_back({u"Gold", 270 + 390, 6 + 103 + 114 * i, 0xFFFFFFFF});
        }
    }
    gate.confirmOpen = true;
    gate.confirmX = 520;
    gate.confirmY = 200;
    gate.confirmOkState = 1;
    gate.confirmTexts = {{u"Travel to Harbour", 520 + 26, 200 + 45, 0xFFFFFFFF},
                         {u"for 1,000 Gold?", 520 + 26, 200 + 63, 0xFFFFFFFF}};
    // The call returns the names of the windows it drew, in drawing order. That checks that the
    // closed quest offer is missing and that the travel box comes after the gatekeeper it lies
    // over.
    EXPECT_EQ(DrawModernNpcServiceWindows(*toolkit, renderer.get(), nullptr, *gpu.list, view, -1, -1, kWidth, kHeight),
              (std::vector<std::string>{"blacksmith", "gatekeeper", "gatekeeper-confirm"}));

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("npc_repair_gatekeeper", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

// The journal with a selected timed quest and two others, beside a completion with its reward
// lines (the text panel shortened above "Rewards", only OK shown); a closed record draws nothing.
TEST_F(NpcWindowsRenderTest, QuestJournalAndOffer)
{
    constexpr std::uint32_t kWidth = 790, kHeight = 530;
    begin(kWidth, kHeight);
    QuestWindowsView view;
    // Runs on the untouched record before any part is opened: with nothing open the list of drawn
    // windows is empty, and the shared picture must stay as begin left it.
    EXPECT_TRUE(DrawModernNpcServiceWindows(*toolkit, renderer.get(), nullptr, *gpu.list, view, -1, -1, kWidth, kHeight)
                    .empty());
    QuestJournalView& journal = view.journal;
    journal.open = true;
    journal.x = 6;
    journal.y = 6;
    const std::u16string titles[3] = {u"A walk by the lake", u"Potions for the ferry", u"The lost lantern"};
    const std::uint32_t colours[3] = {0xFFFFFFFF, 0xFFAAAAAA, 0xFF828078};
    for (std::int32_t i = 0; i < 3; ++i)
    {
        // A row holds just the selection flag and its y, since the list has a fixed column. The
        // titles are separate texts 2 pixels lower, so both loops' numbers must keep the pitch of
        // 31: rows at 69, 100 and 131.
        journal.rows.push_back({i == 0, 6 + 63 + 31 * i});
        journal.texts.push_back({titles[static_cast<std::size_t>(i)], 6 + 46, 6 + 65 + 31 * i,
                                 colours[static_cast<std::size_t>(i)]});
    }
    journal.texts.push_back({u"A walk by the lake", 6 + 285, 6 + 67, 0xFFFFFFFF});
    for (const DialogTextItem& line : NpcServiceLines(u"Walk the shore to the old pier.", 4, 6 + 277, 6 + 90, 18))
        journal.texts.push_back(line);
    for (const DialogTextItem& line : NpcServiceLines(u"Reach the pier.", 2, 6 + 24, 6 + 331, 18))
        journal.texts.push_back(line);
    // One bar for each of the journal's three panels: the list, the lower text and the description
    // at the right. The last alone has thumb values other than zero.
    journal.scrollBars = {NpcScrollBarView{6 + 222, 6 + 52, 236, 0, 0, 0, 0}, NpcScrollBarView{6 + 222, 6 + 322, 126, 0, 0, 0, 0},
                          NpcScrollBarView{6 + 477, 6 + 54, 276, 0, 0, 19, 120}};
    journal.quitState = 1;

    QuestOfferView& offer = view.offer;
    offer.open = true;
    offer.x = 530;
    offer.y = 6;
    offer.okShown = true;
    offer.scrollBar = {530 + 227, 6 + 115, 183, 0, 0, 0, 0};
    offer.outlinedTexts = {{u"Quest", 530 + 65 + 60, 6 + 19, 0xFFFFFFFF}};
    offer.texts = {{u"Lake Keeper", 530 + 65 + 44, 6 + 58, 0xFFFFCF73},
                   {u"A walk by the lake", 530 + 26, 6 + 94, 0xFF99CC33}};
    for (const DialogTextItem& line : NpcServiceLines(u"You found the pier. Well done.", 6, 530 + 26, 6 + 126, 18))
        offer.texts.push_back(line);
    offer.texts.push_back({u"Experience 12,340", 530 + 26, 6 + 330, 0xFFFFFF00});
    offer.texts.push_back({u"Gold 500", 530 + 26, 6 + 345, 0xFFFFFF00});
    // The journal in its own turn (among the player's windows), the offer with the NPC's.
    EXPECT_TRUE(DrawModernQuestJournal(*toolkit, *gpu.list, view.journal, 40, 110, kWidth, kHeight));
    // The journal is open in the same view, yet the expected list names the quest offer alone. The
    // service function leaves the journal to its own call above; drawing it here too would put it
    // on the screen twice.
    EXPECT_EQ(DrawModernNpcServiceWindows(*toolkit, renderer.get(), nullptr, *gpu.list, view, 40, 110, kWidth, kHeight),
              (std::vector<std::string>{"quest"}));

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("npc_quest_journal_offer", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// Checks the two lines and the corner of the enchant banner without drawing it. Result 1 gives the
// success line, 3 the failure line with the lost levels, and 0 and 2 give two empty lines whatever
// the loss is.
TEST(EnchantResultBanner, LinesAndPlacement)
{
    struct Case
    {
        std::uint8_t result;
        std::int32_t lost;
        std::u16string first, second;
    };
    // The minus sign is fixed text in front of the number, so a loss of -2 reads "Level --2". The
    // case pins down that the number is neither clamped nor made positive.
    for (const Case& c : std::vector<Case>{{1, 0, u"Enchant Successful!", u""},
                                           {3, 3, u"Enchant Failed", u"Level -3"},
                                           {3, -2, u"Enchant Failed", u"Level --2"},
                                           {2, 5, u"", u""},
                                           {0, 0, u"", u""}})
    {
        const auto [first, second] = EnchantResultLines(c.result, c.lost);
        EXPECT_EQ(first, c.first) << int(c.result);
        EXPECT_EQ(second, c.second) << int(c.result);
    }
    // Equal margins on both sides: 1280 - 2 * 384 leaves a width of 512, and 720 - 2 * 162 leaves
    // a height of 396.
    EXPECT_EQ(EnchantResultOrigin(1280, 720), (std::pair<std::int32_t, std::int32_t>{384, 162}));
}

// The linking dialog with an item, two Tessera and the hammer placed, one Tessera slot marked,
// and its two-button message box over it (and no tooltip); the enchant dialog below with its
// glow over the item pictures, the Enchant button pressed, the failure banner (text form: no
// artwork) centred on the picture and the pointed item's tooltip panel.
TEST_F(NpcWindowsRenderTest, LinkingAndEnchantWindows)
{
    constexpr std::uint32_t kWidth = 520, kHeight = 900;
    begin(kWidth, kHeight);
    LinkWindowView link;
    link.open = true;
    link.x = 6;
    link.y = 4;
    link.buttonStates = {0, 1, 3};
    link.scrollBar = {6 + 228, 4 + 82, 167, 0, 0, 0, 0};
    link.texts = {{u"Lake Keeper", 6 + 70, 4 + 40, 0xFFFFCF73}};
    for (std::int32_t i = 0; i < 4; ++i)
        link.texts.push_back({u"Tessera bind to what bears sockets.", 6 + 26, 4 + 92 + 16 * i, 0xFFFFFFFF});
    // In order the item, the two Tessera and the hammer. The Tessera slots are 39 pixels apart, at
    // offsets 262 and 301, so the mark at 340 below falls on the next, still empty slot.
    link.placedItems = {{NpcTestItem(1, 1), 6 + 360, 4 + 89, 0xFFFFFFFF},
                        {NpcTestItem(1, 1), 6 + 262, 4 + 202, 0xFFFFFFFF},
                        {NpcTestItem(1, 1), 6 + 301, 4 + 202, 0xFFFFFFFF},
                        {NpcTestItem(1, 1), 6 + 360, 4 + 316, 0xFFFFFFFF}};
    link.slotMarks = {{6 + 340, 4 + 202, 0xFFFFFF00}};
    link.mouseX = -1;
    link.mouseY = -1;
    // A tooltip panel that would show in magenta were it drawn under the message box.
    TooltipPanel hidden;
    // The panel is set to visible, so the open message box is the one thing that can keep it out
    // of the picture.
    hidden.visible = 1;
    hidden.elements.push_back({0, 40, 220, 120, 60, 0xFFFF00FF, 0xFFFF00FF, 0, 0, 0, {}});
    link.tooltip.item = hidden;
    link.message = {true, 20, 150, true, 1, 0, {{u"Link the Tessera?", 20 + 26, 150 + 60, 0xFFFFFFFF}}};
    ASSERT_TRUE(DrawModernLinkWindow(*toolkit, renderer.get(), nullptr, *gpu.list, link, kWidth, kHeight));

    EnchantWindowView enchant;
    enchant.open = true;
    enchant.x = 6;
    enchant.y = 470;
    enchant.buttonStates = {0, 2};
    enchant.scrollBar = {6 + 228, 470 + 82, 167, 0, 0, 0, 0};
    enchant.texts = {{u"Lake Keeper", 6 + 70, 470 + 40, 0xFFFFCF73},
                     {u"Varudez makes the item stronger.", 6 + 26, 470 + 92, 0xFFFFFFFF}};
    enchant.placedItems = {{NpcTestItem(1, 1), 6 + 356, 470 + 272, 0xFFFFFFFF},
                           {NpcTestItem(1, 1), 6 + 416, 470 + 110, 0xFFFFFFFF},
                           {NpcTestItem(1, 2), 6 + 299, 470 + 110, 0xFFFFFFFF}};
    // The glow's corner lies 34 pixels left of and above the first item at offset (356, 272), so
    // it spreads around that icon.
    enchant.flareShown = true;
    enchant.flareX = 6 + 322;
    enchant.flareY = 470 + 238;
    enchant.flareAlpha = 200;
    // Result 3 with three levels lost is the case checked above: "Enchant Failed" over "Level -3".
    enchant.result = 3;
    enchant.levelsLost = 3;
    enchant.mouseX = -1;
    enchant.mouseY = -1;
    // The pointed item's whole tooltip, over everything else of the dialog.
    TooltipPanel tip;
    tip.visible = 1;
    // The frame is pushed before its text, which starts 10 pixels inside it. Both are in picture
    // coordinates: the frame ends at (490, 840), within the 520 x 900 picture.
    tip.elements.push_back({0, 380, 800, 110, 40, 0xF0101018, 0xFFC8A060, 0, 0, 0, {}});
    tip.elements.push_back({3, 390, 810, 0, 0, 0xFFFFFFFF, 0, 0, 0, 0, "Iron Sword"});
    enchant.tooltip.item = tip;
    ASSERT_TRUE(DrawModernEnchantWindow(*toolkit, renderer.get(), nullptr, *gpu.list, enchant, kWidth, kHeight));
    enchant.open = false;
    EXPECT_FALSE(DrawModernEnchantWindow(*toolkit, renderer.get(), nullptr, *gpu.list, enchant, kWidth, kHeight));
    link.open = false;
    EXPECT_FALSE(DrawModernLinkWindow(*toolkit, renderer.get(), nullptr, *gpu.list, link, kWidth, kHeight));

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("npc_linking_enchant", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// The synthesis window with three items in the grid (cell 0 in the centre), the result placed,
// the label rows' values and a disabled Synthesize; the banners name artwork not loaded here, so
// nothing of them shows.
TEST_F(NpcWindowsRenderTest, SynthesisWindow)
{
    constexpr std::uint32_t kWidth = 600, kHeight = 420;
    begin(kWidth, kHeight);
    ChaoticSquareView view;
    view.open = true;
    view.x = 8;
    view.y = 8;
    view.buttonState = 3;
    view.scrollBar = {0, 0, 0, 0, 0, 19, 80};
    for (std::int32_t i = 0; i < 6; ++i)
        view.texts.push_back({u"Recipe " + std::u16string(1, static_cast<char16_t>(u'A' + i)), 8 + 24, 8 + 46 + 20 * i,
                              i == 1 ? 0xFFFFCF73u : 0xFFFFFFFFu});
    view.texts.push_back({u"12,000", 8 + 460, 8 + 289, 0xFFFFFFFF});
    view.texts.push_back({u"40%", 8 + 480, 8 + 316, 0xFFFFFFFF});
    // Cells are 47 pixels apart around the centre cell at offset (401, 130), so the next two are
    // the cell above it and the one to its left. The 2 added to both coordinates insets the icon
    // in its cell. The third item is half transparent, and the fourth is the result.
    view.items = {{NpcTestItem(1, 1), 8 + 401 + 2, 8 + 130 + 2, 0xFFFFFFFF},
                  {NpcTestItem(1, 3), 8 + 401 + 2, 8 + 83 + 2, 0xFFFFFFFF},
                  {NpcTestItem(1, 1), 8 + 354 + 2, 8 + 130 + 2, 0x80FFFFFF},
                  {NpcTestItem(1, 1), 8 + 307 + 2, 8 + 293 + 2, 0xFFFFFFFF}};
    // Both banners are switched on together. With their artwork absent the window must still
    // report itself drawn and leave the banners out.
    view.successBanner = true;
    view.failBanner = true;
    view.bannerScale = 1;
    view.mouseX = -1;
    view.mouseY = -1;
    ASSERT_TRUE(DrawModernChaoticSquareWindow(*toolkit, renderer.get(), nullptr, *gpu.list, view, kWidth, kHeight));
    view.open = false;
    EXPECT_FALSE(DrawModernChaoticSquareWindow(*toolkit, renderer.get(), nullptr, *gpu.list, view, kWidth, kHeight));

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("npc_synthesis", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// The Varudez cube with its item and result, Combine disabled; the Tessera window's captioned
// layout with the Random button pressed and a held item; the renew window's first (420-high)
// layout with its glow, and its second layout with one slot and the buttons lower down.
TEST_F(NpcWindowsRenderTest, CubeTesseraAndRenewWindows)
{
    constexpr std::uint32_t kWidth = 1040, kHeight = 900;
    begin(kWidth, kHeight);
    VarudezCubeView cube;
    cube.open = true;
    cube.x = 6;
    cube.y = 6;
    cube.combineState = 3;
    cube.texts = {{u"Lay an item in the cube.", 6 + 24, 6 + 54, 0xFFFFFFFF}};
    // The item above and the result below share a column, and each icon is inset by 2 pixels in
    // its cell.
    cube.items = {{NpcTestItem(1, 1), 6 + 320 + 2, 6 + 22 + 2, 0xFFFFFFFF}, {NpcTestItem(1, 2), 6 + 320 + 2, 6 + 129 + 2, 0xFFFFFFFF}};
    cube.mouseX = -1;
    cube.mouseY = -1;
    ASSERT_TRUE(DrawModernVarudezCubeWindow(*toolkit, renderer.get(), *gpu.list, cube, kWidth, kHeight));

    ItemCraftWindowView tessera;
    tessera.open = true;
    tessera.x = 6;
    tessera.y = 260;
    tessera.actionState = 2;
    tessera.scrollBar = {6 + 228, 260 + 82, 167, 0, 0, 0, 0};
    tessera.texts = {{u"Lake Keeper", 6 + 70, 260 + 40, 0xFFFFCF73},
                     {u"Tessera and Crowley Essence.", 6 + 26, 260 + 92, 0xFFFFFFFF}};
    tessera.items = {{NpcTestItem(1, 1), 6 + 361, 260 + 94, 0xFFFFFFFF}};
    tessera.held = {{NpcTestItem(1, 1), 6 + 200, 260 + 330, 0xFFFFFFFF}, true};
    tessera.mouseX = -1;
    tessera.mouseY = -1;
    // The flag before the picture size chooses between the two windows that share this record
    // type: false draws the Tessera window, true the renew window.
    ASSERT_TRUE(DrawModernItemCraftWindow(*toolkit, renderer.get(), nullptr, *gpu.list, tessera, false, kWidth, kHeight));

    ItemCraftWindowView renew;
    renew.open = true;
    renew.x = 525;
    renew.y = 6;
    renew.cancelState = 3;
    renew.scrollBar = {525 + 228, 6 + 82, 167, 0, 0, 0, 0};
    renew.texts = {{u"Lake Keeper", 525 + 70, 6 + 40, 0xFFFFCF73}};
    renew.items = {{NpcTestItem(1, 1), 525 + 357, 6 + 91, 0xFFFFFFFF}};
    renew.flareShown = true;
    renew.flareX = 525 + 323;
    renew.flareY = 6 + 236;
    renew.flareAlpha = 180;
    renew.mouseX = -1;
    renew.mouseY = -1;
    ASSERT_TRUE(DrawModernItemCraftWindow(*toolkit, renderer.get(), nullptr, *gpu.list, renew, true, kWidth, kHeight));
    ItemCraftWindowView second = renew;
    // Switches the renew window to its second layout; the flag passed to the draw stays true.
    second.variant = true;
    second.y = 450;
    // The bar was copied with its position, so its y must follow the new origin. Its x can stay,
    // as both windows stand at x 525.
    second.scrollBar.y = 450 + 82;
    second.texts = {};
    second.items = {{NpcTestItem(1, 1), 525 + 368, 450 + 146, 0xFFFFFFFF}};
    second.flareShown = false;
    ASSERT_TRUE(DrawModernItemCraftWindow(*toolkit, renderer.get(), nullptr, *gpu.list, second, true, kWidth, kHeight));
    second.open = false;
    EXPECT_FALSE(DrawModernItemCraftWindow(*toolkit, renderer.get(), nullptr, *gpu.list, second, true, kWidth, kHeight));

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("npc_cube_tessera_renew", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

// The crafting panel with a running craft all, the auto reroll panel with two minimums set, the
// Item Automation window's Link All rows with a warning and its last report, and the search box.
TEST_F(NpcWindowsRenderTest, CraftAndAutomationPanels)
{
    constexpr std::uint32_t kWidth = 1040, kHeight = 800;
    begin(kWidth, kHeight);
    RecipeListView recipes;
    recipes.open = true;
    recipes.running = true;
    recipes.canCraft = true;
    recipes.x = 6;
    recipes.y = 310;
    recipes.category = 0;
    recipes.categories = {u"All", u"Fav", u"Recent", u"Equip", u"Use", u"Mat", u"Other"};
    recipes.recipes = {{u"Demo Opal", true, true}, {u"Demo Sword", false, false}, {u"Demo Catalyst", false, false}};
    recipes.resultLine = u"Makes 1 x Demo Opal";
    recipes.costLine = u"Gold 0 (set in the window)   Rate 50%";
    // The first ingredient has 3 where 2 are needed and is marked as sufficient; the second has
    // none of the 1 needed and is not. Both looks appear in one list.
    recipes.ingredients = {{u"Demo Tessera", 3, 2, true}, {u"Demo Catalyst", 0, 1, false}};
    recipes.status = u"Crafted 2";
    ASSERT_TRUE(DrawRecipeList(*toolkit, *gpu.list, recipes, kWidth, kHeight));

    AutoRerollView reroll;
    reroll.open = true;
    reroll.canStart = true;
    reroll.x = 332;
    reroll.y = 310;
    const char16_t* labels[] = {u"STR", u"DEX", u"REC", u"INT", u"WIS", u"LUC", u"HP", u"MP", u"SP"};
    // The label order fixes what the index of a minimum means: below, index 0 sets STR and index 6
    // sets HP. The other seven minimums keep their default.
    for (std::size_t i = 0; i < 9; ++i)
        reroll.statLabels[i] = labels[i];
    reroll.statTargets[0] = 12;
    reroll.statTargets[6] = 5;
    reroll.maxAttempts = 20;
    reroll.totalMinimum = 30;
    reroll.status = u"TARGET REACHED. Attempts: 4. STR 14  LUC 7  HP 5";
    ASSERT_TRUE(DrawAutoRerollPanel(*toolkit, *gpu.list, reroll, kWidth, kHeight));

    ItemAutomationView automation;
    automation.shown = true;
    automation.mainButtonEnabled = true;
    automation.presetsShown = true;
    automation.x = 620;
    automation.y = 310;
    automation.title = u"Link All";
    automation.subtitle = u"Demo Sword +3";
    automation.rows = {{u"Slot 1", u"Demo Tessera (linked)", false}, {u"Slot 2", u"Demo Opal x2", true},
                       {u"On failure", u"Next slot", true},           {u"Max attempts", u"50", true}};
    automation.reportLines = {u"1 link(s) planned. Each attempt spends the Tessera and the gold, success or not.",
                              u"Next link: 40% for 1234 gold.",
                              u"Complete. 1 attempt(s): 1 succeeded, 0 failed."};
    // Applies to the last report line, the finished count, and sets it off from the plan lines
    // above it.
    automation.highlightLastLine = true;
    automation.note = u"A failure spends your protection item.";
    ASSERT_TRUE(DrawItemAutomationWindow(*toolkit, *gpu.list, automation, kWidth, kHeight));
    // This record uses a shown flag where the other windows have open, with the same rule: once it
    // is cleared the call draws nothing and returns false.
    automation.shown = false;
    EXPECT_FALSE(DrawItemAutomationWindow(*toolkit, *gpu.list, automation, kWidth, kHeight));

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("npc_craft_automation", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

} // namespace
} // namespace native
