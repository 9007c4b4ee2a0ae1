/*
 * Renders the reward windows, the RaraViv hub and the rotation gift window on a test GPU and
 * checks the pixels. A test calls begin, records its windows from hand-filled records and then
 * reads the picture back, either to match a stored reference or to compare areas within that one
 * picture. The fixture fixes the toolkit's clock and, at the end of each test, also expects the
 * GPU validation to have stayed silent.
 */
#include "client/render/front_end_reference_picture.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/test_picture.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/modern/windows/reward_windows_drawing.h"
#include "client/world/world_scene.h"
#include "platform/gpu/test_gpu.h"

#include <algorithm>
#include <cstdlib>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace native
{
namespace
{

// A small scene to create a renderer from: two plain textures and one triangle about 9000 units
// below the origin. The single entry in partTextures belongs to the single part.
WorldScene RewardTestScene()
{
    WorldScene scene;
    scene.textures.push_back(test::SolidTexture(4, 4, {0, 0, 255, 255}));
    scene.textures.push_back(test::SolidTexture(512, 512, {128, 128, 128, 255}));
    scene.loginArtwork = {0, 1, 0, 1, 1, 0};
    StaticScenePart part;
    part.vertices = {
        {0, -9000, 0, 0xFFFFFFFF, 0, 0}, {1, -9000, 0, 0xFFFFFFFF, 1, 0}, {0, -9001, 0, 0xFFFFFFFF, 0, 1}};
    part.indices = {0, 1, 2};
    scene.parts.push_back(part);
    scene.partTextures = {0};
    return scene;
}

// The argument order is type, id, count, tier; all four are bytes, so a swapped pair would compile
// unnoticed.
RewardItemView Item(std::uint8_t type, std::uint8_t id, std::uint8_t count, std::uint8_t tier)
{
    RewardItemView item;
    item.type = type;
    item.id = id;
    item.count = count;
    item.tier = tier;
    return item;
}

class RewardWindowsRenderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        toolkit = std::make_unique<ModernToolkit>(*gpu.device);
        // A clock that stands still keeps anything the toolkit times from changing the pixels
        // between runs.
        toolkit->setClock([] { return ModernToolkit::Clock::time_point(std::chrono::seconds(1000)); });
        SceneRendererServices services;
        // The draw functions take no toolkit of their own and look for it through the renderer;
        // without it they return false. The fixture keeps the ownership, as this is a plain
        // pointer.
        services.modernInterface = toolkit.get();
        renderer = SceneRenderer::create(*gpu.device, RewardTestScene(), nullptr, services);
    }
    void TearDown() override
    {
        // The GPU has to finish first: the recorded work may still use the renderer's resources,
        // and late validation messages would be missed.
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
        renderer->destroy();
    }
    // Must run before the first draw call, since it creates the target, starts it with a clear
    // colour and binds the scene root to the list.
    void begin(std::uint32_t width, std::uint32_t height)
    {
        picture.create(*gpu.device, width, height);
        picture.begin(*gpu.list, {0.08f, 0.1f, 0.12f, 1});
        renderer->bindSceneRoot(*gpu.list);
    }
    void expectPicture(const char* name, std::uint32_t width, std::uint32_t height)
    {
        const std::vector<std::uint8_t> rgba = picture.read(gpu);
        test::ExpectMatchesReference(name, rgba, width, height, KORVAN_WINDOWS_REFERENCES);
    }

    // Members are destroyed in reverse order, so the GPU declared first outlives the toolkit, the
    // renderer and the picture made from it.
    platform::gpu::TestGpu gpu;
    std::unique_ptr<ModernToolkit> toolkit;
    std::unique_ptr<SceneRenderer> renderer;
    test::TestPicture picture;
};

// The Reward Center with three waiting cells, a claim running and the pointer on a row; the
// Weapon Skins catalogue beside it with an owned skin shown; the loot wheel turned part way over
// eight segments; the reveal popup with one card turned and one turning.
TEST_F(RewardWindowsRenderTest, RewardCenterSkinsWheelAndReveal)
{
    constexpr std::uint32_t kWidth = 1600, kHeight = 1000;
    begin(kWidth, kHeight);
    RewardWindowsView views;

    RewardCenterView& center = views.rewardCenter;
    center.open = true;
    center.canClaim = true;
    // Turns the "Claim All" button into "Stop".
    center.running = true;
    center.x = 10;
    center.y = 10;
    center.waitingCount = 3;
    center.spins = 2;
    center.pageCount = 1;
    center.status = u"Claiming 1 of 3...";
    const char16_t* names[] = {u"Iron Sword", u"Healing Potion", u"Moon Ring"};
    for (std::uint8_t i = 0; i < 3; ++i)
    {
        RewardCenterRowView row;
        row.slot = i;
        // The middle row alone gets a count above 1, so one name carries "x20" and the others stay
        // bare.
        row.item = Item(static_cast<std::uint8_t>(1 + i), 2, static_cast<std::uint8_t>(i == 1 ? 20 : 1), i);
        row.name = names[i];
        center.rows.push_back(row);
    }
    // Inside the window this is 120, 110: on the first row, but left of its claim button, which
    // begins at 354.
    center.cursorX = center.x + 120;
    center.cursorY = center.y + 110;

    WeaponSkinsView& skins = views.weaponSkins;
    skins.open = true;
    skins.canPreview = true;
    skins.previewActive = true;
    skins.x = 820;
    skins.y = 10;
    skins.total = 2;
    skins.owned = 1;
    // An owned skin that is showing and a locked one exercise both looks of a row. The source
    // given to the owned one does not appear, because "Owned" takes its place.
    WeaponSkinRowView owned;
    owned.type = 151;
    owned.id = 1;
    owned.owned = true;
    owned.showing = true;
    owned.name = u"Emberglass Blade";
    owned.source = u"Loot wheel";
    WeaponSkinRowView locked;
    locked.type = 152;
    locked.id = 1;
    locked.name = u"Frostbound Bow";
    locked.source = u"RaraViv pass";
    skins.rows = {owned, locked};

    LootWheelView& wheel = views.lootWheel;
    wheel.open = true;
    wheel.busy = true;
    wheel.canSkip = true;
    wheel.animating = true;
    wheel.x = 10;
    wheel.y = 500;
    wheel.spins = 1;
    // Two and a half sectors of 45 degrees. The middle of segment 5 lands on 360 degrees, straight
    // under the pointer.
    wheel.angle = 112.5f;
    // Tiers run 0 to 4 and start over, so the picture holds dark sectors as well as tinted ones,
    // including a tier that takes the default colour.
    for (std::uint8_t i = 0; i < 8; ++i)
        wheel.segments.push_back(
            {Item(static_cast<std::uint8_t>(1 + i % 4), 1, 1, static_cast<std::uint8_t>(i % 5)),
             u"Prize " + std::u16string(1, static_cast<char16_t>(u'A' + i))});
    wheel.status = u"Turning...";

    RewardRevealView& reveal = views.reveal;
    reveal.open = true;
    reveal.x = 820;
    reveal.y = 520;
    reveal.width = 520;
    reveal.height = 300;
    reveal.title = u"Rewards";
    reveal.subtitle = u"Open each card";
    // The turned flag alone picks the face. The second card shows its back even at progress 0.5,
    // since the progress is read just for turned cards.
    reveal.cards = {{Item(1, 2, 1, 3), u"Iron Sword", 1.0f, true},
                    {Item(3, 2, 1, 4), u"Moon Ring", 0.5f, false},
                    {Item(2, 2, 5, 1), u"Healing Potion", 0.0f, false}};

    // All four are open, so the reveal's dimmer darkens the other three in the reference.
    EXPECT_TRUE(DrawRewardWindows(*renderer, *gpu.list, views, kWidth, kHeight));
    RewardWindowsView closed;
    // Recorded before the picture is read, so anything a closed set of windows drew by mistake
    // would spoil the comparison too.
    EXPECT_FALSE(DrawRewardWindows(*renderer, *gpu.list, closed, kWidth, kHeight));
    expectPicture("reward_center_skins_wheel_reveal", kWidth, kHeight);
}

// The RaraViv hub on its ranking page (the own place highlighted, a claim's result shown), beside
// the rotation gift window expanded over its gift list with a ready gift.
TEST_F(RewardWindowsRenderTest, RaraVivAndRotationGift)
{
    constexpr std::uint32_t kWidth = 1300, kHeight = 760;
    begin(kWidth, kHeight);
    RaraVivView hub;
    hub.open = true;
    hub.available = true;
    hub.x = 10;
    hub.y = 10;
    hub.layout = 3;
    // Ages are plain fields in milliseconds, so a test can choose the moment of an animation
    // without waiting for it.
    hub.openAge = 5000;
    hub.pageAge = 5000;
    hub.statusAge = 500;
    hub.status = u"Reward claimed.";
    hub.statusSuccess = true;
    const char16_t* tabs[] = {u"Milestones", u"Teleport", u"Pass",  u"Ranking",
                              u"Calendar",   u"Wheel",    u"Events"};
    for (std::size_t i = 0; i < hub.tabs.size(); ++i)
        hub.tabs[i] = {tabs[i], i != 6, i == 3 ? 2 : -1};
    hub.pageIndex = 3;
    hub.title = u"Ranking";
    hub.subtitle = u"This week's hunters";
    hub.summaryLabel = u"Your place";
    hub.summaryValue = u"12";
    hub.pageCount = 8;
    hub.listPage = 1;
    hub.pagerShown = true;
    for (std::int32_t i = 0; i < 6; ++i)
    {
        // The rows differ on purpose: the first has a progress value and the others -1, and the
        // third is highlighted and has its button's first flag set.
        RaraVivRowView row;
        // The place in the narrow column, the name beside it.
        row.second = std::u16string(1, static_cast<char16_t>(u'1' + i));
        row.label = u"Hunter " + row.second;
        row.value = u"12,500";
        row.progress = i == 0 ? 0.75f : -1.0f;
        row.highlight = i == 2;
        row.items[0] = {true, Item(1, 2, 1, 2), i == 2, i == 0, false};
        row.buttons[0] = {i == 2, true, true, u"Claim"};
        hub.rows.push_back(row);
    }
    hub.cursorX = 10 + 600;
    hub.cursorY = 10 + 250;
    EXPECT_TRUE(DrawRaraViv(*renderer, *gpu.list, hub, kWidth, kHeight));

    RotationGiveView gift;
    gift.shown = true;
    gift.x = 900;
    gift.y = 400;
    gift.fill = 165;
    gift.itemType = 2;
    gift.itemTypeId = 2;
    gift.ready = true;
    gift.progress = 1.0f;
    gift.expanded = true;
    gift.currentName = u"Healing Potion";
    gift.rows = {{2, 2, 0, u"10 min", u"Healing Potion", 1},
                 {3, 2, 0, u"30 min", u"Moon Ring", 2},
                 {1, 2, 0, u"60 min", u"Iron Sword", 0}};
    // Goes into the same picture as the hub, so one reference covers both windows.
    EXPECT_TRUE(DrawRotationGiveWindow(*renderer, *gpu.list, gift, kWidth, kHeight));
    expectPicture("raraviv_rotation_gift", kWidth, kHeight);
}

// The largest channel difference between two equal rectangles of a picture.
int LargestDifference(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::int32_t ax,
                      std::int32_t ay, std::int32_t bx, std::int32_t by, std::int32_t w, std::int32_t h)
{
    // Stays 0 for an empty rectangle. Nothing checks the bounds, so both rectangles must lie
    // inside the picture.
    int largest = 0;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            for (std::int32_t c = 0; c < 4; ++c)
            {
                // Four bytes per pixel, row after row. The values are held as int so that the
                // subtraction can go below zero before std::abs.
                const int a = rgba[((ay + y) * width + ax + x) * 4 + c];
                const int b = rgba[((by + y) * width + bx + x) * 4 + c];
                largest = std::max(largest, std::abs(a - b));
            }
    return largest;
}

// A page just shown: its rows, calendar columns and wheel slots (boxes, reward frames and glows,
// buttons, texts, the claimed veil) fade in from nothing, so at page age 0 the window looks as it
// does without them. Each case is drawn beside its rowless twin; a wheel's disc is round.
TEST_F(RewardWindowsRenderTest, RaraVivRowsRevealFromNothingAndTheWheelIsRound)
{
    // Room for five bands of 570 pixels below a margin of 10, each with two windows side by side
    // at x 10 and 810.
    constexpr std::uint32_t kWidth = 1600, kHeight = 2860;
    constexpr std::int32_t kPitch = 570;
    begin(kWidth, kHeight);
    const std::uint8_t layouts[] = {0, 2, 4, 5};
    for (std::size_t c = 0; c < std::size(layouts); ++c)
    {
        RaraVivView hub;
        hub.open = true;
        hub.available = true;
        hub.layout = layouts[c];
        hub.openAge = 5000;
        // The window itself has been open for a while, but its page begins at this very moment.
        hub.pageAge = 0;
        // Keeps the pointer off both twins, so that a hover effect cannot make them differ.
        hub.cursorX = -1;
        hub.cursorY = -1;
        hub.y = 10 + kPitch * static_cast<std::int32_t>(c);
        hub.x = 810;
        // The rowless twin is drawn first, on the right. The same record then gets its rows and
        // moves to the left, so the rows are the one intended difference.
        EXPECT_TRUE(DrawRaraViv(*renderer, *gpu.list, hub, kWidth, kHeight));
        for (std::int32_t i = 0; i < 4; ++i)
        {
            RaraVivRowView row;
            row.label = u"Reward row";
            row.second = u"Second line";
            row.value = u"Ready";
            row.progress = 0.5f;
            row.highlight = i == 1;
            // Fills every item slot and button, so that a part which does not fade in has a chance
            // to show up.
            for (std::size_t k = 0; k < row.items.size(); ++k)
            {
                row.items[k] = {true, Item(1, 2, 1, 2), true, i == 2, i == 3};
                row.buttons[k] = {true, true, k == 0, u"Claim"};
            }
            hub.rows.push_back(row);
        }
        hub.x = 10;
        EXPECT_TRUE(DrawRaraViv(*renderer, *gpu.list, hub, kWidth, kHeight));
    }
    // The fifth band compares two wheel pages: the left one carries a note as its body, the right
    // one has none.
    RaraVivView wheel;
    wheel.open = true;
    wheel.layout = 5;
    wheel.openAge = 5000;
    wheel.pageAge = 5000;
    wheel.cursorX = -1;
    wheel.cursorY = -1;
    wheel.x = 10;
    wheel.y = 10 + kPitch * 4;
    wheel.body = u"Loading...";
    EXPECT_TRUE(DrawRaraViv(*renderer, *gpu.list, wheel, kWidth, kHeight));
    wheel.body.clear();
    wheel.x = 810;
    EXPECT_TRUE(DrawRaraViv(*renderer, *gpu.list, wheel, kWidth, kHeight));
    // One read after all ten windows are recorded; the checks below work on this copy.
    const std::vector<std::uint8_t> rgba = picture.read(gpu);
    for (std::size_t c = 0; c < std::size(layouts); ++c)
    {
        const std::int32_t top = 10 + kPitch * static_cast<std::int32_t>(c);
        // Compares an area of 568 by 388 inside the windows. A difference of up to 8 out of 255 is
        // let through.
        EXPECT_LE(LargestDifference(rgba, kWidth, 10 + 200, top + 102, 810 + 200, top + 102, 568, 388), 8)
            << "layout " << int{layouts[c]};
    }
    // Inside the disc's circle but outside the square turned on its corner that the disc's box
    // spans: the disc covers it, the note's page leaves it bare.
    const std::int32_t top = 10 + kPitch * 4;
    // Here a difference is wanted: more than 12 in some channel within a patch of 6 by 6 pixels,
    // clearly above the tolerance used for the rows.
    EXPECT_GT(LargestDifference(rgba, kWidth, 810 + 500, top + 396, 10 + 500, top + 396, 6, 6), 12);
}

} // namespace
} // namespace native
