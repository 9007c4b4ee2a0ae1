/*
 * Checks the label lists, name lookups and GM actions against a small world with own id 7 and
 * three nearby players. The first tests set state directly and compare the results. The last one
 * drives the nearby table through packets and setters, and after each step requires the cached
 * lists to equal freshly built ones. The helpers in its second unnamed namespace make those
 * packets and turn labels into comparable rows.
 */
#include "client/features/chat/actor_labels.h"

#include "client/world/world_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace
{

// The context holds a raw pointer into the world, which the shared pointer beside it keeps alive;
// a test may set the context's pointer to null without destroying the world.
struct LabelFixture
{
    std::shared_ptr<native::WorldState> world =
        native::MakeWorldState(7, native::PlayerStatus{}, native::AuthoritativeInventory{});
    native::ChatState chat;
    native::ChatContext context;

    LabelFixture()
    {
        context.world = world.get();
        context.ownName = "Me";
        context.ownLoaded = true;
        // Inserted out of order on purpose: lists that come out as 10, 20, 30 show that the order
        // is by id and not by arrival.
        for (std::uint32_t id : {30u, 10u, 20u})
        {
            native::NearbyPlayer& player = world->nearbyCharacters.characters[id];
            player.id = id;
            player.name = "P" + std::to_string(id);
            player.appearanceKnown = true;
        }
    }
};

} // namespace

// Four characters carry a title number but only three labels come out, since 9 names no title. The
// third row is therefore player 30 and not player 20.
TEST(ActorLabels, TitlesAndTagsListOwnFirstThenPlayersById)
{
    LabelFixture f;
    f.world->ownTitleNumber = 2;
    f.world->nearbyCharacters.characters[10].titleNumber = 3;
    f.world->nearbyCharacters.characters[20].titleNumber = 9; // not a title of the catalogue
    f.world->nearbyCharacters.characters[30].titleNumber = 1;
    const std::vector<native::ActorLabel> titles = native::BuildTitleList(f.context);
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_TRUE(titles[0].own);
    EXPECT_EQ(titles[0].text, u"Reborn");
    EXPECT_EQ(titles[1].actorId, 10u);
    EXPECT_EQ(titles[1].colour, 0xFFD88CFFu);
    EXPECT_EQ(titles[2].text, u"The Quillmere");

    // The own character has no tag here, so the list starts directly with the nearby players, 10
    // before 20, although 20 was tagged first.
    f.world->nearbyCharacters.characters[20].gmTag = native::PlayerGmTag{"GM", 0};
    f.world->nearbyCharacters.characters[10].gmTag = native::PlayerGmTag{"Mod", 0x00112233};
    const std::vector<native::ActorLabel> tags = native::BuildGmTagList(f.context);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].actorId, 10u);
    EXPECT_EQ(tags[0].colour, 0xFF112233u); // a zero alpha drawn opaque
    EXPECT_EQ(tags[1].colour, 0xFFFFBE28u); // colour 0: the default gold

    // The world object still exists with its titles and tags; the null pointer in the context
    // alone must empty both lists.
    f.context.world = nullptr;
    EXPECT_TRUE(native::BuildTitleList(f.context).empty());
    EXPECT_TRUE(native::BuildGmTagList(f.context).empty());
}

// Player 20 speaks first, yet the own bubble is expected first: the builder keeps the order of the
// bubble container, which puts id 7 before 20.
TEST(ActorLabels, BubblesNamesAndTheNameField)
{
    LabelFixture f;
    f.chat.bubbles.say(20, "hi");
    f.chat.bubbles.say(7, "me");
    std::vector<native::ActorBubble> bubbles = native::BuildSpeechBubbleList(f.chat, f.context, true);
    ASSERT_EQ(bubbles.size(), 2u);
    EXPECT_TRUE(bubbles[0].own);
    EXPECT_EQ(bubbles[1].text, u"hi");
    EXPECT_TRUE(native::BuildSpeechBubbleList(f.chat, f.context, false).empty());
    // The option was unset until here, and the earlier call with an active interface did give
    // bubbles; only an explicit false hides them.
    f.context.wordBalloons = false;
    EXPECT_TRUE(native::BuildSpeechBubbleList(f.chat, f.context, true).empty());

    EXPECT_EQ(native::ActorNameById(f.context, 20), "P20");
    EXPECT_EQ(native::ActorNameById(f.context, 7), "Me");
    EXPECT_EQ(native::ActorNameById(f.context, 99), std::nullopt);
    // ownName still holds "Me", so the missing answer comes from the loaded flag alone.
    f.context.ownLoaded = false;
    EXPECT_EQ(native::ActorNameById(f.context, 7), std::nullopt);

    std::array<char, 21> field{};
    std::copy_n("Name", 4, field.begin());
    EXPECT_EQ(native::CharacterNameText(field), "Name");
    // No NUL is left anywhere, the case in which the length must come from the field's size.
    field.fill('x');
    EXPECT_EQ(native::CharacterNameText(field).size(), 21u);
}

// Runs a batch of actions in order and checks the log the callbacks write. fogEnd is left empty,
// so the action of kind 7 must pass without a log entry or a failure, and kind 99 must fall
// through to the default.
TEST(ActorLabels, GmClientActionsReachTheirParts)
{
    LabelFixture f;
    std::vector<std::string> done;
    native::GmClientEffects effects;
    effects.keepItemLevelPose = [&](std::uint8_t level) { done.push_back("pose " + std::to_string(level)); };
    effects.cameraLimit = [&](bool on) { done.push_back(on ? "limit on" : "limit off"); };
    effects.fogStart = [&](float d) { done.push_back("fog start " + std::to_string(static_cast<int>(d))); };
    f.context.resetSkillCooldowns = [&] { done.push_back("cure"); };
    f.context.ownPosition = [] { return std::optional<std::array<float, 3>>({{0, 0, 0}}); };
    // With the own position at the origin these x values are the distances: 3 and 4.9 lie within
    // the radius of 5, and 12 lies outside.
    for (auto [id, x] : {std::pair{100u, 3.0f}, {101u, 12.0f}, {102u, 4.9f}})
    {
        native::NearbyEntity& monster = f.world->nearbyEntities.entities[{native::kEntityMonster, id}];
        monster.kind = native::kEntityMonster;
        monster.id = id;
        monster.spawnX = x;
    }
    // Left at its default position, so that its kind, and not a distance set here, is what is
    // meant to keep it out.
    native::NearbyEntity& npc = f.world->nearbyEntities.entities[{native::kEntityNpc, 200}];
    npc.kind = native::kEntityNpc;
    npc.id = 200;

    // 0x1234 is sent as a level to show the cut to the low byte, 0x34, logged as "pose 52".
    for (native::GmClientAction action : std::vector<native::GmClientAction>{
             {2, 0, 0x1234}, {5, 1, 0}, {6, 0, 80}, {7, 0, 200}, {10, 0, 0}, {13, 0, 5}, {99, 1, 1}})
        native::ApplyGmClientAction(f.chat, f.context, effects, action);
    EXPECT_EQ(done, (std::vector<std::string>{"pose 52", "limit on", "fog start 80", "cure"}));
    ASSERT_EQ(f.world->outgoingPackets.size(), 2u); // the monsters within 5, never the NPC
    EXPECT_EQ(f.world->outgoingPackets[0].opcode, 0xFA22);
    // The payload is the monster's id as four bytes, lowest first, so 100 is 100, 0, 0, 0.
    EXPECT_EQ(f.world->outgoingPackets[0].payload, (std::vector<std::uint8_t>{100, 0, 0, 0}));
    EXPECT_EQ(f.world->outgoingPackets[1].payload[0], 102);

    EXPECT_TRUE(native::FindGmMonsterRecord(f.context, 101).found);
    EXPECT_EQ(native::FindGmMonsterRecord(f.context, 101).position[0], 12.0f);
    // Id 200 exists in the entity table, but under the NPC kind; the lookup asks for the kind and
    // the id together.
    EXPECT_FALSE(native::FindGmMonsterRecord(f.context, 200).found); // an NPC is no monster
}

namespace
{

// Zeros with the id in the first four bytes, lowest first: id 40 gives 40, 0, 0, 0. The length
// must be at least 4.
std::vector<std::uint8_t> PlayerFrameBytes(std::uint32_t id, std::size_t length)
{
    std::vector<std::uint8_t> bytes(length, 0);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(id >> (8 * i));
    return bytes;
}

native::WorldPacket EnterFrame(std::uint32_t id)
{
    native::WorldPacket packet{0x0201, PlayerFrameBytes(id, 27)};
    packet.payload[4] = 2; // visible; the position (0, 0, 0) is a plausible one
    return packet;
}

native::WorldPacket NameFrame(std::uint32_t id, const std::string& name)
{
    // Seventy bytes: eight appearance slots, the name after them.
    native::WorldPacket packet{0x0303, PlayerFrameBytes(id, 70)};
    // The name starts at 19 + 3 * 8 = 43, which leaves 27 of the 70 bytes; a longer name would
    // write past the payload. The bytes after a short name stay zero.
    std::copy(name.begin(), name.end(), packet.payload.begin() + 19 + 3 * 8);
    return packet;
}

using LabelRow = std::tuple<std::uint32_t, bool, std::u16string, std::uint32_t>;
// Tuples have the equality that ActorLabel lacks, so whole lists can be compared with one
// EXPECT_EQ, order included.
std::vector<LabelRow> Rows(const std::vector<native::ActorLabel>& labels)
{
    std::vector<LabelRow> rows;
    for (const native::ActorLabel& label : labels)
        rows.emplace_back(label.actorId, label.own, label.text, label.colour);
    return rows;
}

} // namespace

// The steps build on one another and share a single cache, so a change that the cache's inputs
// miss shows up as an old list beside the fresh one.
TEST(ActorLabels, KeptListsFollowEveryChangeTheyRead)
{
    LabelFixture f;
    // Its own id is 8 where the first world has 7, which alone makes the cache's inputs differ on
    // the switch, whatever the two revisions are.
    auto other = native::MakeWorldState(8, native::PlayerStatus{}, native::AuthoritativeInventory{});
    other->nearbyCharacters.characters[10].titleNumber = 2; // an id the first world has too
    native::NearbyPlayerTable& table = f.world->nearbyCharacters;
    // The order matters: the tag's text and colour are changed on a tag set just before, and id 40
    // must have entered before its name and title arrive. The captured table stays the first
    // world's throughout.
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"nothing yet", [] {}},
        {"a character enters", [&] { table.applyPacket(EnterFrame(40)); }},
        {"its name arrives", [&] { table.applyPacket(NameFrame(40, "Quinn")); }},
        {"a title", [&] { table.setAppearanceShorts({10, 3, 0, 0, 0}); }},
        {"the entered one's title", [&] { table.setAppearanceShorts({40, 1, 0, 0, 0}); }},
        {"another title", [&] { table.setAppearanceShorts({10, 2, 0, 0, 0}); }},
        {"a GM tag", [&] { table.setTitle({20, 0, 0, "GM"}); }},
        {"the tag's text", [&] { table.setTitle({20, 0, 0, "Mod"}); }},
        {"the tag's colour", [&] { table.setTitle({20, 0, 0x00ABCDEF, "Mod"}); }},
        {"the tag taken away", [&] { table.setTitle({20, 0, 0, ""}); }},
        {"the own title", [&] { f.world->ownTitleNumber = 1; }},
        {"the own tag", [&] { f.world->ownGmTag = native::PlayerGmTag{"GM", 0}; }},
        {"the own tag's colour", [&] { f.world->ownGmTag->colour = 0x00123456; }},
        {"the own tag's text", [&] { f.world->ownGmTag->text = "Admin"; }},
        {"a character leaves", [&] { table.applyPacket({0x0202, PlayerFrameBytes(40, 4)}); }},
        {"the table emptied", [&] { table.clear(); }},
        {"it fills again", [&] { table.applyPacket(EnterFrame(10)); table.setAppearanceShorts({10, 3, 0, 0, 0}); }},
        {"another world", [&] { f.context.world = other.get(); }},
        {"no world", [&] { f.context.world = nullptr; }},
    };
    // Declared outside the loop: a new cache for each step would build every time and prove
    // nothing.
    native::ActorLabelCache cache;
    for (const auto& [what, change] : changes)
    {
        SCOPED_TRACE(what);
        change();
        // Asked twice: the list kept after its build is the one built from the same state.
        for (int ask = 0; ask < 2; ++ask)
        {
            EXPECT_EQ(Rows(cache.titles(f.context)), Rows(native::BuildTitleList(f.context)));
            EXPECT_EQ(Rows(cache.gmTags(f.context)), Rows(native::BuildGmTagList(f.context)));
        }
    }
}
