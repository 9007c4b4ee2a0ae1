/*
 * Queues hand-built records into a world state, runs the chat update over them and checks the log
 * lines, bubbles, links, callbacks and packets that come of it. One fixture ties the world,
 * message table, chat state and context together, and a test changes the context's flags or
 * callbacks to switch a rule. Queues are filled under the world's mutex in a scope that closes
 * before the update runs, which leaves the update free to lock it. Logs, bubbles and links outlive
 * a frame, so later checks build on earlier calls.
 */
#include "client/features/chat/chat_state.h"

#include "client/world/world_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace
{

struct ChatStateFixture
{
    std::shared_ptr<native::WorldState> world =
        native::MakeWorldState(7, native::PlayerStatus{}, native::AuthoritativeInventory{});
    // The expected lines depend on these ids: 331 is the text for each counted refusal, and 6606
    // wraps the text of a kind 8 record, which takes the place of <b>. Tests that need more ids
    // add them.
    native::MessageTable messages{{331, u"Refused."}, {481, u"<p> says <b>"}, {6606, u"Notice: <b>"}};
    native::ChatState chat;
    native::ChatContext context;

    ChatStateFixture()
    {
        context.world = world.get();
        context.messages = &messages;
        context.ownName = "Me";
        context.ownLoaded = true;
        context.ownFaction = 1;
        context.tick = [] { return 100u; };
        context.monsterName = [](std::uint16_t type)
        { return type == 3 ? std::optional<std::string>("Wolf") : std::nullopt; };
        for (std::uint32_t id : {10u, 20u})
        {
            native::NearbyPlayer& player = world->nearbyCharacters.characters[id];
            player.id = id;
            player.name = id == 10 ? "Ana" : "Orc";
            player.appearanceKnown = true;
            player.faction = id == 20 ? 0 : 1; // Orc stands on the other side
        }
    }

    // Runs one frame and returns the texts of the whole log, not just the new ones: system lines
    // first, then chat lines, whatever order they came in. The queued records and the refusal
    // count are replaced, not added to.
    std::vector<std::string> receive(std::vector<native::ChatRecord> records, std::uint32_t refusals = 0)
    {
        {
            std::lock_guard lock(world->mutex);
            world->chatMessages.assign(records.begin(), records.end());
            world->chatNoticeCount = refusals;
        }
        native::UpdateChatBox(chat, context);
        std::vector<std::string> texts;
        for (const auto* list : {&chat.log.systemLines(), &chat.log.chatLines()})
        {
            for (const native::ChatLine& line : *list)
            {
                texts.push_back(line.text);
            }
        }
        return texts;
    }
};

native::ChatRecord ChatTestRecord(std::uint32_t kind, std::uint32_t id, std::string text, bool gm = false)
{
    native::ChatRecord record;
    record.kind = kind;
    record.senderId = id;
    record.text = std::move(text);
    record.gmForm = gm;
    return record;
}

} // namespace

// Eight records and three refusals go in and ten lines come out, because the speaker with id 99 is
// not in view. The refusals land among the system lines and so head the list, although their count
// is passed last.
TEST(ChatState, ReceivedLinesCarryLabelNameAndGarbling)
{
    ChatStateFixture f;
    native::ChatRecord whisper = ChatTestRecord(1, 0, "psst");
    whisper.senderName = "Bo";
    // An outgoing whisper is shown under the own name, so the expected line reads Me and not Bo.
    whisper.outgoing = true;
    native::ChatRecord trade = ChatTestRecord(2, 0, "wares");
    trade.senderName = "Cy";
    const std::vector<std::string> lines = f.receive({
        ChatTestRecord(0, 10, "hello"),     // a player in view
        ChatTestRecord(0, 99, "unseen"),    // not in view: dropped
        ChatTestRecord(0, 20, "grr"),       // the other faction: garbled
        ChatTestRecord(5, 20, "GRR", true), // a GM-form yell is never garbled
        ChatTestRecord(0, 7, "mine"),       // the own id
        whisper, trade,
        ChatTestRecord(8, 0, "up"),
    }, 3);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Refused.", "Refused.", "Refused.", "[Normal]Ana : hello", "[Normal]Orc : ~~~",
                         "[GM] [Yell]Orc : GRR", "[Normal]Me : mine", "[Whisper]Me : psst", "[Trade]Cy : wares",
                         "Notice: up"}));
    const native::ChatLine& first = f.chat.log.chatLines().front();
    EXPECT_EQ(first.channel, 34);
    // The head is 14 bytes: 8 for [Normal], 3 for Ana and 3 for the colon with its spaces.
    EXPECT_EQ(first.headLength, 14u); // the body colour starts at the text
    EXPECT_EQ(first.bodyColour, 0xFFBEBEBEu);
    EXPECT_TRUE(f.chat.log.chatLines()[2].gmLine);
    ASSERT_EQ(f.chat.log.announcements().size(), 1u); // channel 50
    EXPECT_EQ(f.chat.log.announcements()[0].highlight, 50);

    // A GM reads the other faction's speech.
    ChatStateFixture gm;
    gm.context.gmPlayer = true;
    EXPECT_EQ(gm.receive({ChatTestRecord(0, 20, "grr")}), std::vector<std::string>{"[Normal]Orc : grr"});
}

TEST(ChatState, TaggedGmLinesFilteringAndEntitySpeech)
{
    ChatStateFixture f;
    f.chat.gmForm = true;
    f.chat.speakerTag = native::ChatSpeakerTag{"Host", 0x123456};
    native::AddChatLine(f.chat, f.context, 34, "hi", {});
    f.chat.gmForm = false;
    f.chat.speakerTag.reset();
    const native::ChatLine& tagged = f.chat.log.chatLines().back();
    EXPECT_EQ(tagged.text, "[Host] hi");
    EXPECT_EQ(tagged.prefixLength, 7u);
    EXPECT_EQ(tagged.prefixColour, 0xFF123456u);

    // Only replaced words change the text; the head follows the filtered head.
    f.context.filter = [](std::string_view text) -> std::optional<native::ChatFilterResult>
    {
        if (const std::size_t at = text.find("bad"); at != std::string_view::npos)
        {
            // Three bytes become five here, so a head length that was not worked out again would
            // end two bytes early. The nonzero kind reports that a word was replaced.
            return native::ChatFilterResult{std::string(text.substr(0, at)) + "*****" + std::string(text.substr(at + 3)), 2};
        }
        return native::ChatFilterResult{std::string(text), 0};
    };
    // The head passed in is the 6 bytes of "bad : "; filtered it becomes "***** : ", which is the
    // 8 checked below.
    native::AddChatLine(f.chat, f.context, 34, "bad : body", {6, 0xFFBEBEBE});
    EXPECT_EQ(f.chat.log.chatLines().back().text, "***** : body");
    EXPECT_EQ(f.chat.log.chatLines().back().headLength, 8u);
    f.context.gmPlayer = true;
    native::AddChatLine(f.chat, f.context, 34, "bad", {});
    EXPECT_EQ(f.chat.log.chatLines().back().text, "bad");

    // Speech of a nearby monster, named from the monster table.
    {
        std::lock_guard lock(f.world->mutex);
        native::NearbyEntity wolf;
        wolf.id = 40;
        wolf.type = 3;
        f.world->nearbyEntities.entities[{native::kEntityMonster, 40}] = wolf;
    }
    native::ChatRecord growl = ChatTestRecord(9, 40, "grr");
    growl.highlight = true;
    // No entity has id 41, so this record leaves no line. The highlighted growl is therefore
    // second from the end below; a line for this record would push it to third.
    native::ChatRecord unknown = ChatTestRecord(9, 41, "who");
    native::ChatRecord plain = ChatTestRecord(9, 40, "hm");
    f.receive({growl, unknown, plain});
    const auto& lines = f.chat.log.chatLines();
    EXPECT_EQ(lines[lines.size() - 2].text, "Wolf : grr");
    EXPECT_EQ(lines[lines.size() - 2].channel, 48);
    EXPECT_EQ(lines[lines.size() - 2].bodyColour, 0xFFFF80FFu);
    EXPECT_EQ(lines.back().channel, 40);
}

// No result and an unchanged result are different answers: an empty optional means the filter was
// not applied, while kind 0 means it ran and replaced nothing.
TEST(ChatState, TheChatFilterAnswersOnlyWithTheOptionOn)
{
    native::ChatWordFilter source(nullptr); // no game data: an empty filter
    const bool on = true, off = false;
    EXPECT_FALSE(native::ApplyChatWordFilter(source, nullptr, "text")); // no player options yet
    EXPECT_FALSE(native::ApplyChatWordFilter(source, &off, "text"));
    const std::optional<native::ChatFilterResult> result = native::ApplyChatWordFilter(source, &on, "text");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, 0);
    EXPECT_EQ(result->text, "text");
}

TEST(ChatState, GmResultsConsumePendingTextsAndServerMessagesPost)
{
    ChatStateFixture f;
    f.messages[2012] = u"Warning refused.";
    f.messages[2029] = u"Request failed.";
    f.messages[356] = u"Notice: <b>";
    f.messages[342] = u"Authority changed.";
    native::GmPendingTexts pending{"first done", "second done"};
    const native::GmFeedbackLine done = native::GmResultLine(pending, 0, &f.messages);
    EXPECT_EQ(done.channel, 44);
    EXPECT_EQ(done.text, "first done");
    // A refusal shows the text for its code and still uses up one pending text. Otherwise the next
    // success would print the words of the request that was refused.
    const native::GmFeedbackLine refused = native::GmResultLine(pending, 0xFA05, &f.messages);
    EXPECT_EQ(refused.channel, 45);
    EXPECT_EQ(refused.text, "Warning refused.");
    EXPECT_TRUE(pending.empty()); // the refused request's text is dropped
    EXPECT_FALSE(native::GmResultLine(pending, 0, &f.messages).present);
    EXPECT_EQ(native::GmResultLine(pending, 0x1234, &f.messages).text, "Request failed.");

    int sounds = 0;
    f.context.playNoticeSound = [&] { ++sounds; };
    // Paired in order with the two results queued below: 0xFFFF uses up the first text without a
    // line, then 0 posts the second.
    f.chat.gmPendingTexts = {"kept quiet", "shown"};
    {
        std::lock_guard lock(f.world->mutex);
        f.world->gmServerMessages.push_back(native::ReadGmServerMessage({0xF906, {3, 'G', 'o', 0}}));
        f.world->gmResults = {0xFFFF, 0};
        f.world->authorityUpdates = {50};
    }
    const std::vector<std::string> lines = f.receive({});
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"Notice: Go", "shown", "Authority changed."}));
}

// Each case fills a single queue, so an update that looked at only some of the queues before
// deciding there was nothing to do would fail the case of the one it left out.
TEST(ChatState, EachQueueAloneIsDrainedAndAnEmptyFrameStillChecksTimers)
{
    // Whatever one queue alone holds is taken in its frame, and taken once.
    struct Case
    {
        const char* name;
        std::function<void(native::WorldState&)> queue;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        {"refusal", [](native::WorldState& w) { w.chatNoticeCount = 1; }, {"Refused."}},
        {"server message",
         [](native::WorldState& w) { w.gmServerMessages.push_back(native::ReadGmServerMessage({0xF906, {3, 'G', 'o', 0}})); },
         {"Notice: Go"}},
        {"GM result", [](native::WorldState& w) { w.gmResults = {0}; }, {"pending"}},
        {"authority", [](native::WorldState& w) { w.authorityUpdates = {50}; }, {"Authority changed."}},
        {"chat record", [](native::WorldState& w) { w.chatMessages.push_back(ChatTestRecord(0, 10, "hi")); },
         {"[Normal]Ana : hi"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChatStateFixture f;
        f.messages[356] = u"Notice: <b>";
        f.messages[342] = u"Authority changed.";
        f.chat.gmPendingTexts = {"pending"};
        int timerChecks = 0;
        f.context.checkItemTimers = [&] { ++timerChecks; };
        {
            std::lock_guard lock(f.world->mutex);
            c.queue(*f.world);
        }
        // Calls the update directly, because receive would overwrite the refusal count and the
        // chat records that two of the cases have just queued.
        const auto frame = [&f]
        {
            native::UpdateChatBox(f.chat, f.context);
            std::vector<std::string> texts;
            for (const auto* list : {&f.chat.log.systemLines(), &f.chat.log.chatLines()})
                for (const native::ChatLine& line : *list)
                    texts.push_back(line.text);
            return texts;
        };
        EXPECT_EQ(frame(), c.lines);
        EXPECT_EQ(frame(), c.lines); // the log as it was: nothing taken twice
        EXPECT_EQ(timerChecks, 2);
    }
}

// Follows one set of bubbles along a clock in nanoseconds. A new bubble has 5 seconds, and a frame
// takes off the time since the frame before while balloons are on.
TEST(ChatState, SpeechMakesBubblesUnlessFilteredOrDropped)
{
    ChatStateFixture f;
    std::uint64_t nanos = 0;
    f.context.nanos = [&] { return nanos; };
    f.context.filter = [](std::string_view text) -> std::optional<native::WordFilterResult>
    {
        if (text.find("bad") != std::string_view::npos)
            return native::WordFilterResult{"***", 2};
        return native::WordFilterResult{std::string(text), 0};
    };
    // Five records make three bubbles: the speaker out of view is dropped, and trade, kind 2,
    // makes a line but no bubble.
    f.receive({ChatTestRecord(0, 10, "hello"), ChatTestRecord(0, 20, "grr"), ChatTestRecord(0, 99, "unseen"),
               ChatTestRecord(5, 7, "me yelling"), ChatTestRecord(2, 10, "trade is no speech")});
    const auto& bubbles = f.chat.bubbles.bubbles();
    ASSERT_EQ(bubbles.size(), 3u);
    EXPECT_EQ(bubbles.at(10).text, "hello");
    EXPECT_EQ(bubbles.at(20).text, "~~~"); // the other faction's speech, garbled as the line is
    EXPECT_EQ(bubbles.at(7).text, "me yelling");

    // A filtered line keeps the older bubble; the same speaker's next line replaces it.
    f.receive({ChatTestRecord(0, 10, "a bad word")});
    EXPECT_EQ(bubbles.at(10).text, "hello");
    nanos = 3'000'000'000;
    // Spends the three seconds on the old bubbles first, so the line in the next frame starts with
    // its full 5 and no time passing. Orc's bubble goes from 5 to 2.
    f.receive({});
    f.receive({ChatTestRecord(0, 10, "again")});
    EXPECT_EQ(bubbles.at(10).text, "again");
    EXPECT_FLOAT_EQ(bubbles.at(10).secondsLeft, 5.0f);
    EXPECT_FLOAT_EQ(bubbles.at(20).secondsLeft, 2.0f);

    // A speaker who leaves loses the bubble at once; the own one stays until it ages out.
    {
        std::lock_guard lock(f.world->mutex);
        f.world->nearbyCharacters.characters.erase(20);
    }
    // 4.5 seconds on, Ana's renewed bubble has 0.5 left and stays, while the own one, not renewed
    // since the start, is at 5 - 7.5 = -2.5 and goes.
    nanos = 7'500'000'000;
    f.receive({});
    EXPECT_EQ(bubbles.size(), 1u);
    EXPECT_EQ(bubbles.count(10), 1u);

    // With the "Word balloons" option off, bubbles are kept but not aged.
    f.context.wordBalloons = false;
    // Another 12.5 seconds is far more than the 0.5 Ana's bubble has left, so it survives only
    // because ageing is off.
    nanos = 20'000'000'000;
    f.receive({});
    EXPECT_EQ(bubbles.count(10), 1u);
}

TEST(SpeechBubbles, AgesToBelowZeroBeforeGoing)
{
    native::SpeechBubbles bubbles;
    bubbles.say(1, "hi");
    bubbles.say(1, "");
    ASSERT_EQ(bubbles.bubbles().at(1).text, "hi");
    // 4.5 and 0.5 have exact binary forms, so the two steps reach exactly zero and the check tests
    // the boundary itself, not rounding.
    bubbles.age(4.5f);
    bubbles.age(0.5f); // exactly zero left: still shown
    EXPECT_EQ(bubbles.bubbles().size(), 1u);
    bubbles.age(0.001f);
    EXPECT_TRUE(bubbles.bubbles().empty());
    bubbles.say(2, "x");
    EXPECT_EQ(bubbles.forget(2), 1u);
    EXPECT_EQ(bubbles.forget(2), 0u);
}

// A link arrives as [text]{numbers}: the bracketed part stays in the line, and the braces are
// taken out into a record that keeps the item.
TEST(ChatState, ReceivedLinksAreCutOutAndKeptNewestLast)
{
    ChatStateFixture f;
    const std::vector<std::string> lines =
        f.receive({ChatTestRecord(0, 10, "buy [Sword]{3.12.7.1.0.0.0.0.2.99} now"),
                   ChatTestRecord(0, 99, "[Lost]{1.1.1.1.1.1.1.1.1.1}")}); // an unseen speaker's links are dropped
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[Normal]Ana : buy [Sword] now");
    ASSERT_EQ(f.chat.links.size(), 1u);
    const native::ChatLinkRecord& link = f.chat.links.back();
    EXPECT_EQ(link.visibleText, "[Sword]");
    // The numbers do not fill the bytes one by one: the third, 7, is at byte 4, the ninth, 2, at
    // byte 11, and the tenth is kept as zero-ended text from byte 12.
    EXPECT_EQ(link.item[0], 3);
    EXPECT_EQ(link.item[1], 12);
    EXPECT_EQ(link.item[4], 7);
    EXPECT_EQ(link.item[11], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&link.item[12])), "99");

    std::vector<native::ChatRecord> many;
    for (int i = 0; i < 101; ++i)
        many.push_back(ChatTestRecord(0, 10, "[L" + std::to_string(i) + "]{1.1.1.1.1.1.1.1.1.}"));
    f.receive(many);
    // With the link received above, 102 have come in and 100 are kept, so the two oldest, [Sword]
    // and [L0], are gone.
    ASSERT_EQ(f.chat.links.size(), 100u);
    EXPECT_EQ(f.chat.links.front().visibleText, "[L1]");
    EXPECT_EQ(f.chat.links.back().visibleText, "[L100]");
}

TEST(ChatState, GmFormLinesCarryTheSpeakersTag)
{
    ChatStateFixture f;
    {
        std::lock_guard lock(f.world->mutex);
        // Ana's tag has to be found by id for her normal line and by name for the trade record,
        // which carries no id of hers.
        f.world->nearbyCharacters.characters[10].gmTag = native::PlayerGmTag{"Helper", 0x00336699};
        // A tag colour of 0 is shown as 0xFFFFBE28, as checked below; Ana's nonzero colour is kept
        // and made opaque.
        f.world->ownGmTag = native::PlayerGmTag{"Staff", 0};
    }
    native::ChatRecord byName = ChatTestRecord(2, 0, "market open", true);
    byName.senderName = "Ana";
    f.receive({ChatTestRecord(0, 10, "hi all", true), ChatTestRecord(0, 20, "no tag", true), byName,
               ChatTestRecord(4, 7, "own words", true), ChatTestRecord(0, 10, "plain")});
    const auto& lines = f.chat.log.chatLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].text, "[Helper] [Normal]Ana : hi all");
    EXPECT_EQ(lines[0].channel, 41);
    EXPECT_EQ(lines[0].prefixLength, 9u);
    EXPECT_EQ(lines[0].prefixColour, 0xFF336699u);
    EXPECT_EQ(lines[1].text, "[GM] [Normal]Orc : no tag"); // no garbling in the GM form
    EXPECT_EQ(lines[2].text, "[Helper] [Trade]Ana : market open");
    EXPECT_EQ(lines[3].text, "[Staff] [Party]Me : own words");
    EXPECT_EQ(lines[3].prefixColour, 0xFFFFBE28u);
    EXPECT_FALSE(lines[4].gmLine);
    EXPECT_FALSE(f.chat.gmForm);
}

TEST(ChatState, CooldownResetModeSendsAtMostEveryHundredMilliseconds)
{
    ChatStateFixture f;
    std::uint32_t now = 1000;
    int resets = 0;
    f.context.tick = [&] { return now; };
    f.context.gmPlayer = true;
    f.context.resetSkillCooldowns = [&] { ++resets; };
    native::ApplyGmClientAction(f.chat, f.context, {}, {9, 1, 0});
    // Sixty frames of 16 ms cover 960 ms. The first frame at least 100 ms after a packet is the
    // seventh, at 112 ms, so about 60 / 7, or 9 packets, are due; the bounds leave one either way.
    for (int frame = 0; frame < 60; ++frame, now += 16) // about one second of frames
        f.receive({});
    std::deque<native::WorldPacket> sent;
    {
        std::lock_guard lock(f.world->mutex);
        // Swapping empties the queue, so the last check sees only packets sent after the mode was
        // turned off.
        sent.swap(f.world->outgoingPackets);
    }
    EXPECT_GE(sent.size(), 8u);
    EXPECT_LE(sent.size(), 10u);
    EXPECT_EQ(resets, static_cast<int>(sent.size()));
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().opcode, 0xF801);
    EXPECT_EQ(sent.front().payload.size(), 21u);
    EXPECT_EQ(sent.front().payload[0], 'M');

    native::ApplyGmClientAction(f.chat, f.context, {}, {9, 0, 0});
    // With the GM flag on and 500 ms gone by, neither the flag nor the interval can be what holds
    // a packet back.
    f.context.gmPlayer = true;
    now += 500;
    f.receive({});
    std::lock_guard lock(f.world->mutex);
    EXPECT_TRUE(f.world->outgoingPackets.empty());
}

TEST(ChatState, FastModeNoticesArePostedOnceOnChannel31)
{
    ChatStateFixture f;
    {
        std::lock_guard lock(f.world->mutex);
        // Code 0 with the flag set gives the enabled text; codes 3 and 5 each have a refusal text
        // of their own.
        f.world->speedModeReplies = {{0, true}, {3, false}, {5, false}};
    }
    native::PostFastModeNotices(f.chat, f.context);
    native::PostFastModeNotices(f.chat, f.context); // taken over: nothing twice
    std::vector<std::string> texts;
    for (const native::ChatLine& line : f.chat.log.systemLines())
    {
        EXPECT_EQ(line.channel, 31);
        texts.push_back(line.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"EXTREMELY FAST Enabled", "EXTREMELY FAST is not allowed on this map.",
                                               "EXTREMELY FAST Disabled: no longer allowed."}));
}
