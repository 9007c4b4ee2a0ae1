/*
 * Tests GuildStep through its public calls, with hooks wired to a real ConfirmPrompt and
 * ModalDialog. Packets go into the world state's queue, process runs one frame at a time, and the
 * tests then read the prompt, the answer packets and the chat line ids. The last test skips the
 * queue and gives applyResult a result made by hand.
 */
#include "client/features/skills_party/world_guild_step.h"

#include "client/ui/hud/confirm_prompt.h"

#include "client/world/world_state.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// The hooks capture this, so a fixture must stay where it was built and not be copied or moved.
struct GuildStepFixture
{
    std::shared_ptr<WorldState> state = MakeWorldState(101, PlayerStatus{}, AuthoritativeInventory{});
    GuildStep step;
    // The world's confirm prompt, as the world entry flow connects it.
    ConfirmPrompt prompt;
    ModalDialog modal;
    std::vector<WorldPacket> sent;
    std::vector<std::uint32_t> lines;
    GuildStepHooks hooks;

    GuildStepFixture()
    {
        hooks.chat = [this](std::uint32_t id, int, const auto&) { lines.push_back(id); };
        hooks.messageText = [](std::uint32_t id) { return id == 5340 ? std::string("<p> asks <t>") : std::string("?"); };
        hooks.itemName = [](std::uint16_t item) -> std::optional<std::string>
        {
            // One item is known and any other gives no name, which is what drops a chat line.
            if (item == 0x0102)
                return "Blade";
            return std::nullopt;
        };
        hooks.uiSound = [](std::int32_t) {};
        hooks.modalOpen = [this] { return modal.state != 0; };
        // Both parts are needed: a box of another kind may be open.
        hooks.guildPromptShown = [this] { return prompt.open(modal) && prompt.kind() == kGuildPromptKind; };
        hooks.showPrompt = [this](const std::u16string& text) { return prompt.show(modal, kGuildPromptKind, text); };
        hooks.setPromptText = [this](const std::u16string& text) { modal.text = text; };
        hooks.refusePrompt = [this] { answer(false); };
        hooks.closePrompt = [this] { prompt.dismiss(modal); };
    }
    void answer(bool yes)
    {
        ConfirmPromptContext context;
        // The sub-kind must be read before promptClosed sets it to 0, since the prompt picks the
        // answer's packet from it.
        context.timedRequestSubKind = step.shownSubKind;
        const ConfirmPromptAnswer a = prompt.answer(modal, yes, context);
        sent.insert(sent.end(), a.packets.begin(), a.packets.end());
        lines.insert(lines.end(), a.chatLines.begin(), a.chatLines.end());
        if (a.clearTimedRequest)
            step.promptClosed();
    }
    void process(float dt) { step.process(*state, dt, hooks); }
    void queue(WorldPacket packet)
    {
        std::lock_guard lock(state->mutex);
        state->hudHubPackets.push_back(std::move(packet));
    }
};

TEST(GuildStep, AnInvitationWaitsForTheOpenPromptAndIsAnsweredWithItsRequest)
{
    GuildStepFixture f;
    // A prompt of another kind is up first, so modalOpen holds the guild's question back.
    ASSERT_TRUE(f.prompt.show(f.modal, kConfirmAreaTransfer, u"other"));
    f.queue(WorldPacket{0x0D02, std::vector<std::uint8_t>(29, 'E')});
    f.queue(WorldPacket{0x0D05, {}}); // a later sub-kind in the same frame wins
    f.process(0.05f);
    EXPECT_EQ(f.prompt.kind(), kConfirmAreaTransfer);
    EXPECT_EQ(f.step.pendingSubKind, 3);
    f.prompt.dismiss(f.modal);
    f.process(0.05f);
    EXPECT_EQ(f.prompt.kind(), kGuildPromptKind);
    EXPECT_EQ(f.modal.state, kModalConfirmPrompt);
    // The pending question needed no new packet: the first frame without a box asked it.
    EXPECT_EQ(f.step.shownSubKind, 3);
    // Sub-kind 3 has no countdown: it waits for the player.
    for (int i = 0; i < 400; ++i)
        f.process(0.1f);
    EXPECT_TRUE(f.sent.empty());
    f.answer(true);
    ASSERT_EQ(f.sent.size(), 1u);
    EXPECT_EQ(f.sent[0].opcode, 0x0D06);
    EXPECT_EQ(f.prompt.kind(), 0);
    EXPECT_EQ(f.step.shownSubKind, 0);
}

TEST(GuildStep, AProposalCountsDownFromElevenAndIsRefusedAtZero)
{
    GuildStepFixture f;
    {
        std::lock_guard lock(f.state->mutex);
        // The name reaches the guild model through the context, under own id 101.
        f.state->ownName = "Aria";
    }
    // Character 5 (not in sight) proposes to the player.
    f.queue(WorldPacket{0x2501, {5, 0, 0, 0, 101, 0, 0, 0}});
    // The payload holds the ids 5 and 101, four bytes each with the low byte first. This frame
    // opens the prompt without counting, so the countdown still reads 11 below.
    f.process(0.1f);
    ASSERT_EQ(f.step.shownSubKind, 8);
    EXPECT_EQ(f.step.countdown, 11.0f);
    int frames = 0;
    // The cap of 200 ends the loop even if no refusal is ever sent.
    while (f.sent.empty() && frames < 200)
    {
        f.process(0.1f);
        ++frames;
    }
    // 11 seconds in steps of 0.1 take about 110 frames; 105 leaves room for float rounding.
    EXPECT_GE(frames, 105);
    ASSERT_EQ(f.sent.size(), 1u);
    EXPECT_EQ(f.sent[0].opcode, 0x2502);
    EXPECT_EQ(f.sent[0].payload, (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(f.lines.back(), 5306u);
    EXPECT_EQ(f.prompt.kind(), 0);
    EXPECT_EQ(f.modal.state, 0);
}

TEST(GuildStep, ALineWithAnUnknownItemIsDroppedAndTheRestShown)
{
    GuildStepFixture f;
    GuildUpdateResult result;
    GuildChatMessage known{234, std::nullopt, 18, std::nullopt, std::nullopt, std::uint16_t{0x0102}};
    GuildChatMessage unknown = known;
    unknown.item = 0x0909;
    // The unknown item comes first, which shows that dropping its line does not stop the lines
    // after it.
    result.messages = {unknown, known};
    result.money = 900;
    f.step.applyResult(*f.state, result, f.hooks);
    EXPECT_EQ(f.lines, (std::vector<std::uint32_t>{234}));
    EXPECT_EQ(f.state->ownStatus.money, 900u);
}

} // namespace
} // namespace native
