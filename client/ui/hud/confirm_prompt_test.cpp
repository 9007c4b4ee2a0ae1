/*
 * Checks the confirm prompt, the services' prompt and the name placeholder without a window or a
 * connection: each test owns a plain ModalDialog and a ConfirmPrompt and looks at the state and
 * the answer they leave. A table runs the confirm kinds through show and answer and compares
 * packets byte for byte. Separate tests cover what the table's fixed context leaves out: the
 * applicants page, the sub-kind that cannot be answered, and the block flag.
 */
#include "client/ui/hud/confirm_prompt.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Gives a braced byte list a vector type; its parentheses also keep the commas from splitting the
// arguments of an EXPECT macro.
std::vector<std::uint8_t> Bytes(std::initializer_list<std::uint8_t> b)
{
    return b;
}

TEST(ConfirmPrompt, OpensOnlyWithoutAnotherModalDialog)
{
    ModalDialog modal;
    ConfirmPrompt prompt;
    // Stands for a dialog that is already up; 13 is the services' prompt code.
    modal.state = 13;
    EXPECT_FALSE(prompt.show(modal, kConfirmAreaTransfer, u"Go?"));
    EXPECT_EQ(13, modal.state);
    // A refused question must not be remembered, or a later answer would belong to a question the
    // player never saw.
    EXPECT_EQ(0, prompt.kind());
    modal.state = 0;
    EXPECT_TRUE(prompt.show(modal, kConfirmAreaTransfer, u"Go?"));
    EXPECT_EQ(kModalConfirmPrompt, modal.state);
    EXPECT_EQ(u"Go?", modal.text);
    EXPECT_TRUE(prompt.open(modal));
    EXPECT_FALSE(prompt.show(modal, kConfirmFriendRequest, u"Again")); // one at a time
}

TEST(ConfirmPrompt, EachKindSendsItsAnswer)
{
    // One row: the question, the answer given, and what must come back. The last two fields have
    // defaults, so only invitation rows need to name them.
    struct Case
    {
        std::int32_t kind;
        bool yes;
        std::uint8_t subKind;
        std::vector<WorldPacket> packets;
        std::vector<std::uint32_t> chat;
        bool transfer;
        std::uint8_t socialKind = 0;
        bool otherForm = false;
    };
    // Packet bytes follow from the context set in the loop below: the friend id 0x44332211 appears
    // low byte first as 11 22 33 44, and the own id 77 as 4D 00 00 00.
    const std::vector<Case> cases = {
        {kConfirmFriendRequest, true, 0, {{0x2203, Bytes({1})}}, {}, false},
        {kConfirmFriendRequest, false, 0, {{0x2203, Bytes({0})}}, {5175}, false},
        {kConfirmRemoveFriend, true, 0, {{0x2205, Bytes({0x11, 0x22, 0x33, 0x44})}}, {}, false},
        {kConfirmRemoveFriend, false, 0, {}, {}, false},
        {kConfirmRemoveBlocked, true, 0, {{0x220A, Bytes({5, 0, 0, 0})}}, {}, false},
        {kConfirmRemoveBlocked, false, 0, {}, {}, false},
        {kConfirmTimedGuildRequest, true, 2, {{0x0D04, Bytes({1})}}, {}, false},
        {kConfirmTimedGuildRequest, false, 3, {{0x0D06, Bytes({0})}}, {}, false},
        {kConfirmTimedGuildRequest, false, 8, {{0x2502, Bytes({0})}}, {5306}, false},
        {kConfirmTimedGuildRequest, true, 1, {{0x0D22, Bytes({1})}}, {}, false},
        {kConfirmExpelGuildMember, true, 0, {{0x0D0A, Bytes({7, 0, 0, 0})}}, {}, false},
        {kConfirmExpelGuildMember, false, 0, {}, {}, false},
        {kConfirmAreaTransfer, true, 0, {}, {}, true},
        {kConfirmAreaTransfer, false, 0, {}, {}, false},
        {kConfirmNearbyRequest, true, 0, {{0x0224, Bytes({0})}}, {}, false},
        {kConfirmNearbyRequest, false, 0, {{0x0224, Bytes({1})}}, {}, false},
        // Invitations: a duel answers 1/0, party and trade a reply code 0/1 (party with the own id).
        {kConfirmSocialRequest, false, 0, {{0x2402, Bytes({0})}}, {5176}, false, 0},
        {kConfirmSocialRequest, true, 0, {{0x2402, Bytes({1})}}, {}, false, 0},
        {kConfirmSocialRequest, true, 0, {{0x0B03, Bytes({0, 0x4D, 0, 0, 0})}}, {}, false, 1},
        {kConfirmSocialRequest, false, 0, {{0x0B15, Bytes({1, 0x4D, 0, 0, 0})}}, {208}, false, 1, true},
        {kConfirmSocialRequest, false, 0, {{0x0A02, Bytes({1})}}, {300}, false, 2},
        {kConfirmSocialRequest, true, 0, {{0x0A02, Bytes({0})}}, {}, false, 2},
    };
    for (const Case& c : cases)
    {
        // A fresh dialog and prompt for each row, so no state carries over from the row before.
        ModalDialog modal;
        ConfirmPrompt prompt;
        ASSERT_TRUE(prompt.show(modal, c.kind, u"?"));
        ConfirmPromptContext context;
        context.timedRequestSubKind = c.subKind;
        // The ids all differ, so a packet built from the wrong one fails the payload comparison.
        context.selectedFriendId = 0x44332211;
        context.selectedBlockedId = 5;
        context.selectedGuildMemberId = 7;
        context.selectedGuildApplicantId = 9;
        context.socialKind = c.socialKind;
        context.socialOtherForm = c.otherForm;
        context.ownId = 77;
        const ConfirmPromptAnswer answer = prompt.answer(modal, c.yes, context);
        // Names the row in a failure message. The sub-kind is cast to int because a uint8_t would
        // print as a character.
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " yes " << c.yes << " sub " << int(c.subKind));
        EXPECT_TRUE(answer.closed);
        EXPECT_EQ(c.kind, answer.kind);
        // An assertion rather than an expectation: the loop below indexes both lists by the
        // expected count, so a shorter answer must stop the test here.
        ASSERT_EQ(c.packets.size(), answer.packets.size());
        for (std::size_t i = 0; i < c.packets.size(); ++i)
        {
            EXPECT_EQ(c.packets[i].opcode, answer.packets[i].opcode);
            EXPECT_EQ(c.packets[i].payload, answer.packets[i].payload);
        }
        EXPECT_EQ(c.chat, answer.chatLines);
        EXPECT_EQ(c.transfer, answer.confirmAreaTransfer);
        // Only the timed guild request clears the caller's sub-kind, and it does so for yes and no
        // alike.
        EXPECT_EQ(c.kind == kConfirmTimedGuildRequest, answer.clearTimedRequest);
        EXPECT_EQ(0, modal.state);
        EXPECT_TRUE(modal.text.empty());
        EXPECT_EQ(0, prompt.kind());
    }
}

// Both a member (7) and an applicant (9) are selected, so the 9 in the payload can come only from
// the page flag.
TEST(ConfirmPrompt, TheApplicantsPageExpelsTheApplicant)
{
    ModalDialog modal;
    ConfirmPrompt prompt;
    prompt.show(modal, kConfirmExpelGuildMember, u"?");
    ConfirmPromptContext context;
    context.guildApplicantsPage = true;
    context.selectedGuildMemberId = 7;
    context.selectedGuildApplicantId = 9;
    const ConfirmPromptAnswer answer = prompt.answer(modal, true, context);
    ASSERT_EQ(1u, answer.packets.size());
    EXPECT_EQ(Bytes({9, 0, 0, 0}), answer.packets[0].payload);
}

// Sub-kind 9 ignores even a yes: the answer comes back empty and the box stays up until dismiss
// closes it.
TEST(ConfirmPrompt, AnUnanswerableGuildRequestStaysOpen)
{
    ModalDialog modal;
    ConfirmPrompt prompt;
    prompt.show(modal, kConfirmTimedGuildRequest, u"?");
    ConfirmPromptContext context;
    context.timedRequestSubKind = 9;
    const ConfirmPromptAnswer answer = prompt.answer(modal, true, context);
    EXPECT_FALSE(answer.closed);
    EXPECT_TRUE(answer.packets.empty());
    EXPECT_EQ(kModalConfirmPrompt, modal.state);
    EXPECT_TRUE(prompt.open(modal));
    prompt.dismiss(modal);
    EXPECT_EQ(0, modal.state);
    EXPECT_FALSE(prompt.open(modal));
}

// The answer is yes, which sends a packet when the flag is not set, so the empty list here is the
// flag's doing.
TEST(ConfirmPrompt, ABlockedCharacterClosesTheNearbyRequestSilently)
{
    ModalDialog modal;
    ConfirmPrompt prompt;
    prompt.show(modal, kConfirmNearbyRequest, u"?");
    ConfirmPromptContext context;
    context.secondBlockFlag = true;
    const ConfirmPromptAnswer answer = prompt.answer(modal, true, context);
    EXPECT_TRUE(answer.closed);
    EXPECT_TRUE(answer.packets.empty());
    EXPECT_EQ(0, modal.state);
}

// Covers one marker, two markers, none, and a cut-off "<p" that must stay as it is.
TEST(FillNamePlaceholder, ReplacesTheFirstPlaceholderOnly)
{
    EXPECT_EQ(u"Remove Aria?", FillNamePlaceholder(u"Remove <p>?", u"Aria"));
    EXPECT_EQ(u"Aria and <p>", FillNamePlaceholder(u"<p> and <p>", u"Aria"));
    EXPECT_EQ(u"No name here", FillNamePlaceholder(u"No name here", u"Aria"));
    EXPECT_EQ(u"<p", FillNamePlaceholder(u"<p", u"Aria"));
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// Follows one prompt through a refused second request, a dismissal that does not concern it, its
// answer, and then a dismissal that does.
TEST(ConfirmPrompt, TheServicePromptKeepsItsKindAndTheFirstBox)
{
    ConfirmPrompt prompt;
    ModalDialog modal;
    EXPECT_TRUE(prompt.showService(modal, 2, u"Sell this item?"));
    EXPECT_EQ(modal.state, kModalServicePrompt);
    // A second request while the box is up changes nothing.
    EXPECT_FALSE(prompt.showService(modal, 1, u"Buy?"));
    EXPECT_FALSE(prompt.show(modal, kConfirmFriendRequest, u"Friend?"));
    EXPECT_EQ(modal.text, u"Sell this item?");
    EXPECT_EQ(prompt.serviceKind(), 2);
    // Kind 2 is not in this list, so the box stays open and can still be answered.
    prompt.dismissService(modal, {6, 13, 15});
    EXPECT_TRUE(prompt.serviceOpen(modal));
    EXPECT_EQ(prompt.answerService(modal), 2);
    EXPECT_EQ(modal.state, 0);
    // The first answer reset the kind, so a repeated one finds nothing open and gives 0.
    EXPECT_EQ(prompt.answerService(modal), 0);
    // Here 13 is a prompt kind that happens to equal the dialog code; being in the list below, it
    // lets dismissService close the box.
    EXPECT_TRUE(prompt.showService(modal, 13, u"Window"));
    prompt.dismissService(modal, {6, 13, 15});
    EXPECT_FALSE(prompt.serviceOpen(modal));
    EXPECT_EQ(modal.state, 0);
}

} // namespace
} // namespace native
