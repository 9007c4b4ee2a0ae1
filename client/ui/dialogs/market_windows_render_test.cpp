/*
 * Draws the market and cape windows from records filled by hand and compares the pixels with
 * stored reference pictures; two further tests check the wrapping of the gambling message and the
 * hover look of board buttons. The fixture builds a toolkit with a clock the test controls and a
 * renderer over a tiny made-up scene. A drawing test calls begin() first, because that opens the
 * picture and records the texture uploads, then records its windows into the same command list and
 * reads the picture back last. Texture slots are plain positions in the scene's texture list, so
 * the order in which MarketTestScene adds them matters to every later slot number.
 */
#include "client/render/front_end_reference_picture.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/test_picture.h"
#include "client/ui/dialogs/cape_window_drawing.h"
#include "client/ui/dialogs/dialog_frame.h"
#include "client/ui/dialogs/market_windows.h"
#include "client/ui/dialogs/reward_windows.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_canvas.h"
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
WorldScene MarketTestScene()
{
    // The four textures land in slots 0 to 3: a small solid one, a 512 x 512 grey one, the icon
    // sheet and the selection mark. begin() names slot 2 for the icons and the cape test names
    // slots 1 and 3, so a texture added in between would shift what those tests show.
    WorldScene scene;
    scene.textures.push_back(test::SolidTexture(4, 4, {0, 0, 255, 255}));
    scene.textures.push_back(test::SolidTexture(512, 512, {128, 128, 128, 255}));
    std::vector<std::uint8_t> sheet(64 * 64 * 4);
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
        {
            std::uint8_t* p = &sheet[(y * 64 + x) * 4];
            // The cell counts 0 and 1 in the upper half and 2 and 3 in the lower one. Pixel (40,
            // 10) gives 0 * 2 + 1 = 1 and the colour (130, 160, 90); cell 3 gives (230, 80, 150),
            // so no channel leaves the range of a byte and each cell can be told apart in a
            // picture.
            const std::uint32_t cell = (y / 32) * 2 + x / 32;
            p[0] = static_cast<std::uint8_t>(80 + 50 * cell);
            p[1] = static_cast<std::uint8_t>(200 - 40 * cell);
            p[2] = static_cast<std::uint8_t>(60 + 30 * cell);
            p[3] = 255;
        }
    scene.textures.push_back(RgbaTextureImage(64, 64, std::move(sheet)));
    // A selection mark: a clear square with a light frame.
    std::vector<std::uint8_t> mark(128 * 128 * 4, 0);
    // The outer test picks bands 4 pixels wide, the inner one cuts them off at 80 x 102, which
    // leaves a closed frame in the upper left of the 128 x 128 picture. All four channels get 230,
    // alpha included; the rest stays at 0 and so fully clear.
    for (std::uint32_t y = 0; y < 128; ++y)
        for (std::uint32_t x = 0; x < 128; ++x)
            if (x < 4 || y < 4 || (x >= 76 && x < 80) || (y >= 98 && y < 102))
                if (x < 80 && y < 102)
                    for (std::uint32_t c = 0; c < 4; ++c)
                        mark[(y * 128 + x) * 4 + c] = 230;
    scene.textures.push_back(RgbaTextureImage(128, 128, std::move(mark)));
    scene.loginArtwork = {0, 1, 0, 1, 1, 0};
    StaticScenePart part;
    // The scene's only geometry is one triangle about 9000 units from the origin, drawn with
    // texture 0. The tests never look at it.
    part.vertices = {{0, -9000, 0, 0xFFFFFFFF, 0, 0}, {1, -9000, 0, 0xFFFFFFFF, 1, 0}, {0, -9001, 0, 0xFFFFFFFF, 0, 1}};
    part.indices = {0, 1, 2};
    scene.parts.push_back(part);
    scene.partTextures = {0};
    return scene;
}

// Shared setup of the tests here. SetUp runs for each of them, but begin() is left to the test
// because the picture's size differs, and the wrapping test needs no picture at all.
class MarketWindowsRenderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        toolkit = std::make_unique<ModernToolkit>(*gpu.device);
        // A clock that stands still gives animated parts the same phase on each run, without which
        // a comparison with a stored picture could fail by chance.
        toolkit->setClock([] { return ModernToolkit::Clock::time_point(std::chrono::seconds(1000)); });
        SceneRendererServices services;
        // The renderer gets a plain pointer to the toolkit, so the toolkit has to be made first
        // and outlive it.
        services.modernInterface = toolkit.get();
        renderer = SceneRenderer::create(*gpu.device, MarketTestScene(), nullptr, services);
    }
    void TearDown() override
    {
        // The GPU must have finished with the renderer's resources before they are destroyed. The
        // check in between makes a test fail on any validation message, even when its picture
        // matches.
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
        renderer->destroy();
    }
    // Opens a picture of the given size, records the upload of the scene's textures and gives the
    // toolkit its item icons. It must come before the first draw of a test, since the draws sample
    // those textures from the same command list.
    void begin(std::uint32_t width, std::uint32_t height)
    {
        picture.create(*gpu.device, width, height);
        picture.begin(*gpu.list, {0.08f, 0.1f, 0.12f, 1});
        renderer->bindSceneRoot(*gpu.list);
        for (LoginTexture& texture : renderer->gpu().textures)
        {
            if (!texture.resource)
                continue;
            // RecordTextureUpload works on a PendingTextureUpload, so the resource and its staging
            // buffer are lent to one and moved back afterwards. Both have to stay alive after the
            // recording, because the copy itself only happens when the list runs. Entries without
            // a resource were skipped above.
            PendingTextureUpload upload;
            upload.texture = std::move(texture.resource);
            upload.staging = std::move(texture.staging);
            upload.footprints = texture.footprints;
            RecordTextureUpload(*gpu.list, upload);
            texture.resource = std::move(upload.texture);
            texture.staging = std::move(upload.staging);
        }
        InterfaceIconTextures icons;
        icons.loaded = true;
        icons.white = renderer->gpu().layout.white;
        icons.textures = {{u"01.dds", 2}, {u"24.dds", 2}};
        // The key holds the item type above the low byte and the type id in it: type 1 with id 1
        // is 257, type 25 with id 1 is 6401. These four pairs are the ones the tests put in rows,
        // cells and the cape slot, and both sheet names lead to the icon sheet in slot 2.
        icons.itemIcons[1 << 8 | 1] = {1, 0, 0, 0};
        icons.itemIcons[25 << 8 | 1] = {1, 1, 0, 0};
        icons.itemIcons[42 << 8 | 1] = {1, 0, 1, 0};
        icons.itemIcons[24 << 8 | 1] = {1, 1, 1, 0};
        toolkit->setIconTextures(icons);
    }

    // Members are destroyed in reverse order, so the renderer goes before the toolkit it points to
    // and the GPU goes last. Keep this order when adding members.
    platform::gpu::TestGpu gpu;
    std::unique_ptr<ModernToolkit> toolkit;
    std::unique_ptr<SceneRenderer> renderer;
    test::TestPicture picture;
};

// The gambling panel's message keeps every word and no line runs past its box in the font it is
// drawn in, a word wider than the box included.
TEST_F(MarketWindowsRenderTest, GamblingMessageWrapsToItsBoxInTheDrawnFont)
{
    // The line count is a lower bound, as the exact breaks depend on the widths of the font's
    // letters.
    struct Case
    {
        std::u16string text;
        std::size_t minimumLines;
    };
    const Case cases[] = {
        {u"", 0},
        {u"Bet", 1},
        {u"Choose how much money to bet and press Start to deal the cards for this round", 3},
        {u"Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa wins", 2},
        {u"First line\nSecond", 2},
    };
    for (const Case& c : cases)
    {
        // Wrapping and measuring both use font 4; with two different fonts the width check below
        // would prove nothing.
        const std::vector<std::u16string> lines = WrapToWidth(*toolkit, 4, c.text, kGamblingMessageBoxWidth);
        EXPECT_GE(lines.size(), c.minimumLines) << std::string(c.text.begin(), c.text.end());
        // A break may swallow the space or newline it falls on, so the texts are compared without
        // them. Only spaces are dropped from the wrapped lines: a newline left inside one makes
        // the comparison fail, as does a letter lost or doubled where the long word is split.
        std::u16string joined, original;
        for (const std::u16string& line : lines)
        {
            EXPECT_FALSE(line.empty());
            EXPECT_LE(toolkit->measureUiText(4, line), kGamblingMessageBoxWidth);
            for (char16_t ch : line)
                if (ch != u' ')
                    joined += ch;
        }
        for (char16_t ch : c.text)
            if (ch != u' ' && ch != u'\n')
                original += ch;
        EXPECT_EQ(joined, original);
    }
}

// The search tab with five lots (the sword highlighted, its 30-day prices above the rows) and
// the next page offered; beside it the own stall open for business with two priced items, the
// price panel over it, and the quantity popup.
TEST_F(MarketWindowsRenderTest, AuctionBoardAndStall)
{
    constexpr std::uint32_t kWidth = 1000, kHeight = 620;
    begin(kWidth, kHeight);
    AuctionHouseView board;
    board.visible = true;
    board.x = 4;
    board.y = 10;
    board.tab = 0;
    board.money = 101000;
    board.nameFilter = "Sw";
    board.priceLine = "30 days: average 1200, lowest 900 each (15 sold)";
    board.nextPage = true;
    // A mouse at (-1, -1) lies outside the picture, so nothing is hovered by chance.
    board.mouseX = -1;
    board.mouseY = -1;
    const std::array<std::array<std::uint8_t, 2>, 3> items{{{1, 1}, {25, 1}, {42, 1}}};
    // The index runs through sword, potion, charm, sword, potion. Bids rise from 1000 to 2000 in
    // steps of 250; only rows 0, 2 and 4 have a buyout price, 4000, 5000 and 6000, so the picture
    // covers rows with and without one.
    for (std::uint32_t i = 0; i < 5; ++i)
    {
        AuctionRowView row;
        row.name = i % 3 == 0 ? u"Demo Sword" : i % 3 == 1 ? u"Demo Potion" : u"Demo Charm";
        row.itemType = items[i % 3][0];
        row.itemTypeId = items[i % 3][1];
        row.count = i % 3 == 1 ? 5 : 1;
        row.currentPrice = 1000 + 250 * i;
        row.buyoutPrice = i % 2 == 0 ? 4000 + 500 * i : 0;
        row.selected = i == 0;
        // The time left in its colour, the level, the own listing's tag and a GM's id line.
        row.timeLeft = i == 1 ? u"5H" : u"3D";
        row.timeColour = i == 1 ? 0xFFFF8000 : 0xFFFFFF00;
        row.level = i % 3 == 0 ? u"40" : u"0";
        row.nameColour = i % 3 == 0 ? 0xFF0080FF : 0xFFFFFFFF;
        if (i == 2)
            row.tag = u"My listing";
        if (i == 3)
            row.idLine = u"MarketID : 604";
        board.rows[0].push_back(row);
    }
    // The list's scroll bar, its thumb a third down.
    AuctionDrawItem bar;
    bar.kind = AuctionDrawItem::Scrollbar;
    bar.x = board.x + 719, bar.y = board.y + 123, bar.width = 13, bar.height = 364;
    bar.thumbOffset = 120, bar.thumbLength = 90, bar.downHover = 1;
    board.items.push_back(bar);
    // The search tab's buttons and filters, and the registration panel over the lists with a
    // placed sword, its prices, duration and fee, and the price entry beside it.
    const auto button = [&](std::uint8_t id, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                            std::uint8_t style, std::u16string label, std::uint8_t state = 0, bool active = false)
    {
        // Positions passed to this helper count from the board's corner, which is added here. The
        // text helper further down takes positions on the whole picture instead.
        AuctionDrawItem item;
        item.kind = AuctionDrawItem::Button;
        item.buttonId = id;
        item.x = board.x + x, item.y = board.y + y, item.width = w, item.height = h;
        item.style = style;
        item.text = std::move(label);
        item.buttonState = state;
        item.active = active;
        board.items.push_back(std::move(item));
    };
    button(1, 709, 9, 22, 22, 1, u"");
    button(2, 67, 20, 118, 30, 2, u"Search Items", 3, true);
    button(3, 226, 20, 118, 30, 2, u"Auction Progress");
    button(6, 326, 563, 84, 28, 3, u"Bid");
    button(10, 659, 67, 47, 22, 4, u"Search");
    button(12, 475, 503, 23, 23, 10, u"");
    button(13, 193, 66, 20, 20, 8, u"");
    button(16, 35, 67, 16, 16, 7, u"");
    button(18, 18, 132, 128, 20, 6, u"Weapon", 3, true);
    button(19, 18, 402, 128, 20, 6, u"Armor");
    const auto text = [&](std::int32_t x, std::int32_t y, std::u16string value, std::uint32_t colour = 0xFFFFFFFF)
    {
        AuctionDrawItem item;
        item.x = x, item.y = y, item.text = std::move(value), item.colour = colour;
        board.items.push_back(std::move(item));
    };
    text(board.x + 48, board.y + 160, u"One-handed", 0xFFFFCC33);
    text(board.x + 48, board.y + 182, u"Two-handed");
    AuctionDrawItem panel;
    panel.kind = AuctionDrawItem::Panel;
    panel.panel = 17;
    panel.x = 300, panel.y = 150, panel.width = panel.height = 256;
    board.items.push_back(panel);
    // The same rectangle as the panel item just added; the two are set separately and have to
    // agree.
    board.panelRect = {300, 150, 256, 256};
    AuctionDrawItem icon;
    icon.kind = AuctionDrawItem::Icon;
    icon.x = 325, icon.y = 196, icon.width = icon.height = 32, icon.itemType = 1, icon.itemTypeId = 1, icon.count = 1;
    board.items.push_back(icon);
    text(362, 196, u"Demo Sword");
    text(400, 240, u"1,000", 0xFF80FFFF);
    text(400, 270, u"2,000", 0xFF80FFFF);
    text(400, 294, u"3 Days(3D)");
    text(400, 322, u"360");
    board.x = 4;
    // The panel's parts are laid out in picture positions, so the corner is taken off before the
    // helper adds it again: 505 - 4 + 4 puts the button at 505.
    button(43, 505 - board.x, 237 - board.y, 42, 20, 3, u"Input");
    button(45, 327 - board.x, 361 - board.y, 84, 28, 4, u"Start Auction");
    button(46, 445 - board.x, 361 - board.y, 84, 28, 3, u"Close");
    board.priceOpen = true;
    // 300 + 256 = 556: the price entry starts exactly at the panel's right edge.
    board.priceX = 556;
    board.priceY = 150;
    board.priceText = "2000";
    board.priceEditing = true;
    ASSERT_TRUE(DrawModernAuctionBoard(*toolkit, renderer.get(), *gpu.list, board, kWidth, kHeight));

    PlayerMarketView stall;
    stall.ownShown = true;
    stall.x = 780;
    stall.y = 10;
    stall.titleLines = {u"Swords and potions"};
    stall.titleColour = 0xFFCCFF66;
    stall.selling = true;
    stall.openState = 3;
    // The first two numbers are an item type and id for which begin() registered an icon.
    stall.cells[0] = {1, 1, 1, 3000};
    stall.cells[5] = {25, 1, 10, 50};
    stall.mouseX = -1;
    stall.mouseY = -1;
    stall.pricePanel = true;
    stall.priceX = 770;
    stall.priceY = 420;
    stall.priceEditing = true;
    stall.priceText = "1500";
    ASSERT_TRUE(DrawModernPlayerMarket(*toolkit, renderer.get(), *gpu.list, stall, kWidth, kHeight));
    QuantityPopupRecord popup;
    popup.open = true;
    popup.x = 800;
    popup.y = 300;
    popup.number = 3;
    ASSERT_TRUE(DrawQuantityPopupRecord(*toolkit, *gpu.list, popup, -1, -1, kWidth, kHeight));
    // Only the visible flag changes, so the false result comes from it alone. The call is made
    // before the picture is read, so anything it still drew would also show up in the comparison.
    board.visible = false;
    EXPECT_FALSE(DrawModernAuctionBoard(*toolkit, renderer.get(), *gpu.list, board, kWidth, kHeight));

    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("market_auction_board_stall", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

// The cape window with a cape in its slot: a front pattern and an emblem shown in their tints
// (the back pattern's index lies past its list: its box stays empty), the front part marked,
// the pointer on a swatch, Combine pressed and Delete disabled; then the same window under its
// notice box.
// A board button shows the hover and press its state names, not the mouse's: a normal button
// under the mouse looks like one away from it, a hovered one lights up wherever the mouse is, and
// a button in the current-tab state under the mouse shows no hover either.
TEST_F(MarketWindowsRenderTest, AuctionPieceHoverFollowsItsState)
{
    constexpr std::uint32_t kWidth = 420, kHeight = 60;
    // The clock holds its own share of the counter, so it stays valid after the test body ends,
    // while the toolkit lives on into TearDown.
    auto frame = std::make_shared<int>(0);
    // Each frame moves the time on by 100 ms, 900 ms from the first to the tenth, so that a
    // gradual change of the hover look has time to show. The fixed clock from SetUp would hold it
    // at its start.
    toolkit->setClock(
        [frame]
        { return ModernToolkit::Clock::time_point(std::chrono::milliseconds(1000000 + 100 * *frame)); });
    begin(kWidth, kHeight);
    struct Case
    {
        std::uint8_t id, state;
        std::int32_t x;
    };
    // Id, state and left edge. The buttons are alike but for state and mouse: 6 is normal under
    // the mouse, 7 normal away from it, 8 hovered by its state with the mouse elsewhere, 9 in the
    // current-tab state under the mouse.
    const Case cases[] = {{6, 0, 10}, {7, 0, 110}, {8, 1, 210}, {9, 3, 310}};
    for (int n = 0; n < 10; ++n)
    {
        ++*frame;
        for (const Case& c : cases)
        {
            // The mouse rests on the first and on the last button.
            const std::int32_t mouseX = c.state == 3 ? 354 : 54;
            // Buttons are 84 x 28 from y 10, so the mouse at (54, 24) is inside the first one,
            // which spans 10 to 94, and at (354, 24) inside the last, from 310 to 394. Each button
            // has a canvas id of its own, 406 to 409, kept over all ten frames.
            ModernCanvas canvas(*toolkit, *gpu.list, 0, 0, mouseX, 24, kWidth, kHeight, 400u + c.id);
            AuctionDrawItem item;
            item.kind = AuctionDrawItem::Button;
            item.buttonId = c.id;
            item.buttonState = c.state;
            item.style = 3;
            item.text = u"Bid";
            item.x = c.x, item.y = 10, item.width = 84, item.height = 28;
            DrawAuctionPiece(canvas, item, 0, 0);
        }
    }
    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    // Copies 85 x 29 pixels, one column and one row more than the button, so a change on its right
    // or lower edge counts too.
    const auto region = [&](std::int32_t x0)
    {
        std::vector<std::uint8_t> pixels;
        for (std::int32_t y = 10; y < 39; ++y)
            for (std::int32_t x = x0; x < x0 + 85; ++x)
                for (std::int32_t c = 0; c < 4; ++c)
                    pixels.push_back(
                        rgba[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4 + c]);
        return pixels;
    };
    // Button 7, normal and away from the mouse, is the yardstick for the other three.
    EXPECT_EQ(region(10), region(110)) << "a normal button under the mouse is lit";
    EXPECT_NE(region(210), region(110)) << "a hovered button away from the mouse is not lit";
    EXPECT_EQ(region(310), region(110)) << "a current-tab button under the mouse is lit";
}

// Draws two windows into one picture, the second from a changed copy of the first record, and then
// checks that a closed record is refused.
TEST_F(MarketWindowsRenderTest, CapeCustomisationWindow)
{
    constexpr std::uint32_t kWidth = 1000, kHeight = 620;
    begin(kWidth, kHeight);
    OriginalInterfaceTextures textures;
    textures.loaded = true;
    textures.pictures[u"emblem_select_mark.tga"] = 3;
    // Each list gives the texture slots of one cape layer, with an empty entry where a pattern has
    // no picture.
    textures.capeLayers[0] = {1, std::nullopt};
    textures.capeLayers[1] = {1};
    textures.capeLayers[2] = {std::nullopt, 1};
    CapeCustomizationView cape;
    cape.open = true;
    cape.x = 6;
    cape.y = 8;
    cape.combineState = 2;
    cape.deleteState = 3;
    cape.arrowStates = {0, 1, 0, 0, 3, 0};
    cape.texts.push_back({u"450,000 gold", 225, 408, 0xFFFFFFFF, true});
    cape.capeShown = true;
    cape.capeItemType = 24;
    cape.capeItemId = 1;
    // Shown flag, index in the layer's list and tint. Index 0 of the first list and index 1 of the
    // third both reach slot 1, while the other entry of each list is empty, so an index off by one
    // would leave a box blank. Index 4 lies past the second list's single entry.
    cape.layers[0] = {true, 0, 0xFFC03030};
    cape.layers[1] = {true, 4, 0xFF30C030};
    cape.layers[2] = {true, 1, 0xFF3060E0};
    cape.markShown = true;
    cape.markX = 286;
    cape.markY = 82;
    ASSERT_TRUE(DrawModernCapeCustomizationWindow(*toolkit, renderer.get(), &textures, *gpu.list, cape, 6 + 420,
                                                  8 + 230, kWidth, kHeight));
    // The copy keeps the button states, layers and mark; the cape is taken out and the notice
    // added, with the pointer moved off the picture.
    CapeCustomizationView notice = cape;
    notice.x = 660;
    notice.capeShown = false;
    notice.noticeShown = true;
    notice.noticeX = 700;
    notice.noticeY = 300;
    notice.noticeLines = {u"Place a cape in the window first."};
    ASSERT_TRUE(DrawModernCapeCustomizationWindow(*toolkit, renderer.get(), &textures, *gpu.list, notice, -1, -1,
                                                  kWidth, kHeight));
    notice.open = false;
    EXPECT_FALSE(DrawModernCapeCustomizationWindow(*toolkit, renderer.get(), &textures, *gpu.list, notice, -1, -1,
                                                   kWidth, kHeight));
    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    test::ExpectMatchesReference("market_cape_window", rgba, kWidth, kHeight, KORVAN_DIALOG_REFERENCES);
}

} // namespace
} // namespace native
