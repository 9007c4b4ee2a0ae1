/*
 * Renders community windows into an off-screen picture on a test GPU and compares the pixels with
 * stored references. A test calls begin, records one or more window states side by side into the
 * same command list, and ends with expectPicture, which reads the picture back. Most states start
 * as a copy of GuildMembers with a few fields changed, so a change there alters both references.
 * The toolkit's clock stands still, which keeps time-driven drawing the same from run to run.
 * Teardown also fails a test that left GPU validation messages.
 */
#include "client/render/front_end_reference_picture.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/test_picture.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/modern/windows/community_window.h"
#include "client/world/world_scene.h"
#include "platform/gpu/test_gpu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace native
{
namespace
{

// Only gives SceneRenderer::create something to load: the tests never draw the scene itself. The
// single triangle lies at y -9000, and partTextures has one entry for the one part.
WorldScene CommunityTestScene()
{
    WorldScene scene;
    scene.textures.push_back(test::SolidTexture(4, 4, {0, 0, 255, 255}));
    scene.textures.push_back(test::SolidTexture(512, 512, {128, 128, 128, 255}));
    scene.loginArtwork = {0, 1, 0, 1, 1, 0};
    StaticScenePart part;
    part.vertices = {{0, -9000, 0, 0xFFFFFFFF, 0, 0}, {1, -9000, 0, 0xFFFFFFFF, 1, 0}, {0, -9001, 0, 0xFFFFFFFF, 0, 1}};
    part.indices = {0, 1, 2};
    scene.parts.push_back(part);
    scene.partTextures = {0};
    return scene;
}

// The emblem follows from the level, so rows differ without extra arguments: level 40 gives 40 % 6
// + 1 = 5, level 42 gives 1. A level of -1 gives 0, as the remainder keeps the sign.
SocialWindowRow Person(std::u16string name, std::int32_t level, std::u16string className, std::int32_t presence)
{
    SocialWindowRow row;
    row.name = std::move(name);
    row.level = level;
    row.className = std::move(className);
    row.presence = presence;
    row.emblem = static_cast<std::uint8_t>(level % 6 + 1);
    return row;
}

// Keeps the header numbers in step with the rows: twleve members, five of them with a presence
// other than 0, and the player's own row (index 3) at level 43 and rank 3, equal to ownLevel and
// ownRank.
SocialWindowState GuildMembers()
{
    SocialWindowState s;
    s.open = true;
    s.hasGuild = true;
    s.guildName = u"Dawnguard";
    s.ownRank = 3;
    s.canManage = true;
    s.canEditNotice = true;
    s.guildCount = 12;
    s.onlineGuildCount = 5;
    s.friendCount = 3;
    s.partyFinderCount = 2;
    s.blockedCount = 1;
    s.guildNotice = u"Raid at nine at the north gate. Bring potions and the keys from the last run.";
    const char16_t* names[] = {u"Aldric", u"Brisa", u"Corvin", u"Hero", u"Dessa", u"Ember", u"Fallow",
                               u"Garran", u"Hollis", u"Isolde", u"Jory", u"Kestrel"};
    for (std::int32_t i = 0; i < 12; ++i)
    {
        // The first five are present, index 2 with the value 1 and the others with 3, so both
        // kinds of presence appear beside absent members. Classes alternate, starting with Knight.
        SocialWindowRow row = Person(names[i], 40 + i, i % 2 ? u"Mage" : u"Knight", i < 5 ? (i == 2 ? 1 : 3) : 0);
        row.guildRank = i == 0 ? 1 : 3;
        row.isPlayer = i == 3;
        s.rows.push_back(row);
    }
    s.selectedRow = 1;
    s.sortColumn = 0;
    s.ownLevel = 43;
    return s;
}

class CommunityWindowRenderTest : public ::testing::Test
{
  protected:
    // The toolkit comes first because the renderer's services carry a plain pointer to it. The
    // members' declaration order matters for the same reason: they are destroyed in reverse, so
    // the toolkit outlives the renderer and the GPU outlives both.
    void SetUp() override
    {
        toolkit = std::make_unique<ModernToolkit>(*gpu.device);
        toolkit->setClock([] { return ModernToolkit::Clock::time_point(std::chrono::seconds(1000)); });
        SceneRendererServices services;
        services.modernInterface = toolkit.get();
        renderer = SceneRenderer::create(*gpu.device, CommunityTestScene(), nullptr, services);
    }
    void TearDown() override
    {
        // The GPU must have finished with the renderer's resources before they are destroyed.
        gpu.waitIdle();
        EXPECT_THAT(gpu.validationMessages(), ::testing::IsEmpty());
        renderer->destroy();
    }
    // Has to run before the first draw: it creates the target in the size the reference has,
    // clears it and binds the scene's root on the list.
    void begin(std::uint32_t width, std::uint32_t height)
    {
        picture.create(*gpu.device, width, height);
        picture.begin(*gpu.list, {0.08f, 0.1f, 0.12f, 1});
        renderer->bindSceneRoot(*gpu.list);
    }
    void draw(const SocialWindowState& s, std::uint32_t width, std::uint32_t height)
    {
        DrawCommunityWindow(*toolkit, renderer.get(), *gpu.list, s, width, height);
    }
    void expectPicture(const char* name, std::uint32_t width, std::uint32_t height)
    {
        const std::vector<std::uint8_t> rgba = picture.read(gpu);
        test::ExpectMatchesReference(name, rgba, width, height, KORVAN_WINDOWS_REFERENCES);
    }

    platform::gpu::TestGpu gpu;
    std::unique_ptr<ModernToolkit> toolkit;
    std::unique_ptr<SceneRenderer> renderer;
    test::TestPicture picture;
};

// The guild's members scrolled one row, a member chosen (her details, the rank buttons) and the
// guild notice; the pointer on "Promote". Beside it the friends page with a friend's memo being
// edited and a name typed into the entry field.
TEST_F(CommunityWindowRenderTest, MembersAndFriends)
{
    // Two windows of 780 fit side by side: the first covers x 10 to 790, the second 795 to 1575,
    // and both end at y 550.
    constexpr std::uint32_t kWidth = 1580, kHeight = 560;
    begin(kWidth, kHeight);
    SocialWindowState members = GuildMembers();
    members.x = 10;
    members.y = 10;
    members.scroll = 1;
    // The pointer is given in picture coordinates, so the window's own position is added to the
    // spot inside it.
    members.mouseX = 10 + 600;
    members.mouseY = 10 + 258;
    draw(members, kWidth, kHeight);

    SocialWindowState friends = GuildMembers();
    friends.x = 795;
    friends.y = 10;
    friends.tab = 2;
    // The middle friend has presence 0, level -1 and no class name, which puts a row with little
    // to show between two full ones.
    friends.rows = {Person(u"Ally", 51, u"Knight", 3), Person(u"Sleeper", -1, u"", 0), Person(u"Quill", 38, u"Mage", 1)};
    for (SocialWindowRow& row : friends.rows)
        row.memoApplies = true;
    friends.rows[0].memo = u"Tank for the Thursday runs";
    friends.selectedRow = 0;
    friends.editingMemo = true;
    // Differs from the stored memo, so the picture tells which of the two texts is drawn.
    friends.memoEditText = u"Tank for the Thursday runs, asks for the north gate keys first";
    friends.typedName = u"Nova";
    friends.nameInputFocused = true;
    friends.sortColumn = 0;
    draw(friends, kWidth, kHeight);
    expectPicture("community_members_friends", kWidth, kHeight);
}

// The party finder with a level-gap bar, the blocked page empty, the rank guide of a rank-3
// player and the guild page of a player without a guild.
TEST_F(CommunityWindowRenderTest, OtherPages)
{
    // A second line of windows starts at y 560, below the first, which ends at 550, and itself
    // ends at 1100.
    constexpr std::uint32_t kWidth = 1580, kHeight = 1110;
    begin(kWidth, kHeight);
    SocialWindowState finder = GuildMembers();
    finder.x = 10;
    finder.y = 10;
    finder.tab = 3;
    finder.rows = {Person(u"Seeker", 43, u"Mage", -1), Person(u"Wanderer", 60, u"Knight", -1)};
    // The gaps fit ownLevel 43: 43 - 43 = 0 and 60 - 43 = 17.
    finder.rows[0].levelGap = 0;
    finder.rows[1].levelGap = 17;
    finder.selectedRow = 1;
    draw(finder, kWidth, kHeight);

    SocialWindowState blocked = GuildMembers();
    blocked.x = 795;
    blocked.y = 10;
    blocked.tab = 4;
    blocked.rows.clear();
    // With no rows left, the selection copied from GuildMembers would point past the end.
    blocked.selectedRow = -1;
    draw(blocked, kWidth, kHeight);

    SocialWindowState guide = GuildMembers();
    guide.x = 10;
    guide.y = 560;
    guide.tab = 5;
    draw(guide, kWidth, kHeight);

    SocialWindowState alone;
    alone.open = true;
    alone.x = 795;
    alone.y = 560;
    draw(alone, kWidth, kHeight);
    // Placed over the rank guide at the lower left, so drawing it by mistake would change the
    // picture.
    SocialWindowState closed = alone;
    closed.open = false;
    closed.x = 0;
    draw(closed, kWidth, kHeight); // nothing
    expectPicture("community_other_pages", kWidth, kHeight);
}

} // namespace
} // namespace native
