/*
 * Drives the community window's feature through a fake world session and checks what it sends out.
 * The fixture ties a world, a context and the recording link to one feature; tests toggle the
 * window, refresh it and click at window-relative points. Chat output lands in the link's list and
 * network output in the world's outgoing packets, so each test reads its results from those two
 * places.
 */
#include "client/features/skills_party/community_feature.h"

#include "client/features/state_only_context.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_state.h"

#include <gtest/gtest.h>

#include <tuple>

namespace native
{
namespace
{

// The world session's side, keeping the chat lines the window asks for.
class RecordingCommunityLink final : public CommunityLink
{
  public:
    SocialWindowState state;
    std::uint16_t map = 1;
    GuildModel guildModel;
    CommunityLists lists;
    // Both chat calls land here as channel, number, name; a plain chat line leaves the name empty,
    // so one tuple comparison serves for either.
    std::vector<std::tuple<int, std::uint32_t, std::string>> lines;

    SocialWindowState* window() override { return &state; }
    std::uint16_t installedMap() override { return map; }
    GuildModel& guild() override { return guildModel; }
    CommunityLists& community() override { return lists; }
    void chatNamedMessage(int channel, std::uint32_t number, const std::string& name) override
    {
        lines.emplace_back(channel, number, name);
    }
    void addChatLine(std::uint32_t channel, std::uint32_t messageId) override
    {
        lines.emplace_back(static_cast<int>(channel), messageId, std::string());
    }
    void openWhisperTo(const std::string&) override {}
    bool chatInputOpen() override { return false; }
    void closeChatInput() override {}
    bool askConfirm(std::int32_t, std::uint32_t, const std::u16string&) override { return true; }
};

struct CommunityFixture
{
    WorldState world{77, PlayerStatus{}, AuthoritativeInventory{}};
    StateOnlyContext context;
    RecordingCommunityLink link;
    // The feature keeps references to the context and the link, so both are declared before it and
    // outlive it.
    CommunityFeature feature{context, link};

    CommunityFixture()
    {
        context.state = &world;
        context.faction = 0;
        link.guildModel.ownGuildName = "Dawnguard";
        link.guildModel.ownRank = 1;
        link.guildModel.members.push_back({77, 1, 40, 0, "Hero", 1});
        link.guildModel.applicants.push_back({9003, 30, 1, "Dara"});
    }
    // The frame's refresh of the rows.
    void refresh()
    {
        // The snapshot is dropped afterwards; fill is called for its effect on the window's state.
        UiFrameSnapshot snapshot;
        feature.fill(snapshot);
    }
    // A press and release at a window-relative point, then a frame.
    void click(std::int32_t x, std::int32_t y)
    {
        // Input takes absolute points, so the window's current origin is added and the click lands
        // right wherever the window stands.
        const std::int32_t px = link.state.x + x, py = link.state.y + y;
        feature.input({FeatureInput::Kind::mouseDown, px, py});
        feature.input({FeatureInput::Kind::mouseUp, px, py});
        refresh();
    }
};

TEST(CommunityFeature, TheEventMapsRefuseTheWindowOnTheSystemChannel)
{
    CommunityFixture f;
    f.link.map = 100;
    f.feature.toggle();
    EXPECT_FALSE(f.link.state.open);
    // Stops the test here if nothing was recorded, since the next check reads the first entry.
    ASSERT_EQ(f.link.lines.size(), 1u);
    EXPECT_EQ(f.link.lines[0], std::make_tuple(31, 5501u, std::string()));
}

TEST(CommunityFeature, AnAnswerToAnApplicantIsToldInTheChatBeforeItGoes)
{
    for (const bool accept : {true, false})
    {
        // A fresh fixture for each answer lets the line and packet counts start from zero.
        CommunityFixture f;
        f.feature.toggle();
        ASSERT_TRUE(f.link.state.open);
        f.refresh();
        f.click(60, 300); // the Applicants page
        ASSERT_EQ(f.link.state.tab, 1);
        f.click(250, 149); // Dara's row
        f.click(accept ? 604 : 711, 259);
        ASSERT_EQ(f.link.lines.size(), 1u) << accept;
        EXPECT_EQ(f.link.lines[0], std::make_tuple(22, accept ? 448u : 449u, std::string("Dara")));
        ASSERT_EQ(f.world.outgoingPackets.size(), 1u);
        const WorldPacket& answer = f.world.outgoingPackets.back();
        EXPECT_EQ(answer.opcode, 0x0D08);
        // One answer byte, then the applicant's id in four bytes, low byte first: 9003 is 0x232B,
        // hence 2B 23 00 00.
        EXPECT_EQ(answer.payload,
                  (std::vector<std::uint8_t>{accept ? std::uint8_t{1} : std::uint8_t{0}, 0x2B, 0x23, 0, 0}));
    }
}

} // namespace
} // namespace native
