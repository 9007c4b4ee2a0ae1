/*
 * Tests PartyStep with hooks that record sounds, chat lines and prompt texts instead of showing
 * them. Most tests put notices or requests into the world state, run process as one frame and
 * compare the records. One feeds a scripted party scene through the packet routing first, and the
 * last checks the roster summary alone.
 */
#include "client/features/skills_party/world_party_step.h"

#include "client/ui/hud/confirm_prompt.h"
#include "client/world/world_routing.h"
#include "client/world/world_session_for_tests.h"
#include "client/world/world_state.h"

#include "tools/realm/realm_party_scene.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// The hooks capture this, so the fixture must not be copied or moved.
struct PartyStepFixture
{
    std::shared_ptr<WorldState> state = MakeWorldState(77, PlayerStatus{}, AuthoritativeInventory{});
    PartyStep step;
    std::vector<std::int32_t> sounds;
    std::vector<std::string> chat;
    std::vector<std::u16string> prompts;
    // Set when a prompt opens and cleared only by the test. Answering therefore takes two steps
    // here: takePending frees the step, and modal = false closes the box.
    bool modal = false;
    int menuCloses = 0;
    PartyStepHooks hooks;

    PartyStepFixture()
    {
        // A line is recorded as channel:message:name, with "-" when no name was given, as in
        // "22:207:-".
        hooks.chat = [this](std::uint32_t id, int channel, const std::optional<std::string>& name)
        { chat.push_back(std::to_string(channel) + ":" + std::to_string(id) + ":" + name.value_or("-")); };
        // Only message 204, the party invitation, has the name mark.
        hooks.messageText = [](std::uint32_t id) { return id == 204 ? std::string("<p> invites you") : std::string("text"); };
        hooks.uiSound = [this](std::int32_t slot) { sounds.push_back(slot); };
        hooks.modalOpen = [this] { return modal; };
        hooks.showPrompt = [this](const std::u16string& text)
        {
            // Refuses while a box is up, as the hook's contract says.
            if (modal)
                return false;
            modal = true;
            prompts.push_back(text);
            return true;
        };
        hooks.closePlayerMenu = [this] { ++menuCloses; };
    }

    // Requests enter through the world's queue rather than step.requests, so process has to take
    // them over itself. No lock is needed, as the test queues and processes on one thread.
    void queue(SocialRequestKind kind, std::uint32_t requester, std::optional<std::string> name = std::nullopt)
    {
        WorldSocialRequest request;
        request.request.kind = kind;
        request.request.requesterId = requester;
        request.request.name = std::move(name);
        state->socialRequests.push_back(request);
    }
};

TEST(PartyStep, InvitationsArePromptedOneAtATime)
{
    PartyStepFixture f;
    f.queue(SocialRequestKind::Party, 5, "Brin");
    f.queue(SocialRequestKind::Party, 6, "Cael");
    f.step.process(*f.state, f.hooks);
    // Both invitations sound in the first frame, though only one is asked.
    EXPECT_EQ(f.sounds, (std::vector<std::int32_t>{11, 11}));
    EXPECT_EQ(f.prompts, (std::vector<std::u16string>{u"Brin invites you"}));
    EXPECT_EQ(f.menuCloses, 1);
    f.step.process(*f.state, f.hooks); // still open: the second waits
    EXPECT_EQ(f.prompts.size(), 1u);
    ConfirmPromptContext context;
    ASSERT_TRUE(f.step.takePending(context, 77));
    EXPECT_EQ(context.socialKind, 1);
    EXPECT_EQ(context.ownId, 77u);
    // The first take emptied pending, so a second answer finds nothing.
    EXPECT_FALSE(f.step.takePending(context, 77));
    // Until now the box alone would have held back the second invitation; pending is already free.
    f.modal = false;
    f.step.process(*f.state, f.hooks);
    EXPECT_EQ(f.prompts.back(), u"Cael invites you");
    EXPECT_TRUE(f.state->socialRequests.empty());
}

// A request from an unknown character without a name shows none, never the last requester's.
TEST(PartyStep, AnUnknownRequesterIsNotGivenAnEarlierName)
{
    PartyStepFixture f;
    NearbyPlayer near;
    near.name = "Dorn";
    // Character 9 is in view and its request carries no name, so the prompt has to look it up.
    f.state->nearbyCharacters.characters[9] = near;
    f.queue(SocialRequestKind::Party, 9);
    f.step.process(*f.state, f.hooks);
    ConfirmPromptContext context;
    // Without this the first invitation would stay pending and the second would never be asked.
    f.step.takePending(context, 77);
    f.modal = false;
    // Character 10 is not in view and sends no name, so "<p> invites you" becomes " invites you",
    // leading space included.
    f.queue(SocialRequestKind::Party, 10);
    f.step.process(*f.state, f.hooks);
    EXPECT_EQ(f.prompts, (std::vector<std::u16string>{u"Dorn invites you", u" invites you"}));
}

// The realm's stranger comes into view before inviting: the invitation, which carries only
// the id, is asked with the stranger's name.
TEST(PartyStep, AStrangerInViewIsNamedInItsInvitation)
{
    PartyStepFixture f;
    testing::ScriptedWorldSession session;
    SocialRequestSettings social;
    WorldRoutingContext context{session, *f.state, social, 77, 0};
    // Routing the packets fills both the nearby characters and the request queue, so this covers
    // the way from packet to prompt text.
    for (const WorldPacket& packet : realm::UnionPartyScene(false, 10.0f, 10.0f))
        RouteWorldPacket(packet, context);
    f.step.process(*f.state, f.hooks);
    EXPECT_EQ(f.prompts, (std::vector<std::u16string>{u"Tova invites you"}));
}

TEST(PartyStep, NoticesPlayTheirSoundsAndNameTheirLines)
{
    PartyStepFixture f;
    // The three notices cover a line with a sound, a line without one, and a sound without a line.
    f.state->partyNotices.push_back({207, std::nullopt, kPartySoundJoin});
    f.state->partyNotices.push_back({306, "Brin", kPartySoundNone});
    f.state->partyNotices.push_back({0, std::nullopt, kPartySoundLeave});
    f.step.process(*f.state, f.hooks);
    // Slots 72 and 6 come from the join and leave notices; the one without a sound never reaches
    // the hook.
    EXPECT_EQ(f.sounds, (std::vector<std::int32_t>{72, 6}));
    EXPECT_EQ(f.chat, (std::vector<std::string>{"22:207:-", "22:306:Brin"}));
    EXPECT_TRUE(f.state->partyNotices.empty());
}

TEST(PartyStep, TheRosterSummaryNamesMembersAndHp)
{
    Party party;
    EXPECT_EQ(PartyRosterSummary(party), "no party");
    party.inParty = true;
    party.leaderId = 9;
    PartyMember brin;
    brin.id = 9;
    brin.name = "Brin";
    brin.maxHp = 100;
    brin.hp = 80;
    party.members.push_back(brin);
    PartyMember own;
    own.id = 77;
    // No HP is set for this member, so the summary ends with the bare name.
    own.name = "Aria";
    party.members.push_back(own);
    EXPECT_EQ(PartyRosterSummary(party), "2 members, leader 9: Brin 80/100 Aria");
}

} // namespace
} // namespace native
