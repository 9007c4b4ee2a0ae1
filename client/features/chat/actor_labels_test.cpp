#include "client/features/chat/actor_labels.h"

#include "client/world/world_state.h"

#include <gtest/gtest.h>

namespace
{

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

    f.world->nearbyCharacters.characters[20].gmTag = native::PlayerGmTag{"GM", 0};
    f.world->nearbyCharacters.characters[10].gmTag = native::PlayerGmTag{"Mod", 0x00112233};
    const std::vector<native::ActorLabel> tags = native::BuildGmTagList(f.context);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].actorId, 10u);
    EXPECT_EQ(tags[0].colour, 0xFF112233u); // a zero alpha drawn opaque
    EXPECT_EQ(tags[1].colour, 0xFFFFBE28u); // colour 0: the default gold

    f.context.world = nullptr;
    EXPECT_TRUE(native::BuildTitleList(f.context).empty());
    EXPECT_TRUE(native::BuildGmTagList(f.context).empty());
}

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
    f.context.wordBalloons = false;
    EXPECT_TRUE(native::BuildSpeechBubbleList(f.chat, f.context, true).empty());

    EXPECT_EQ(native::ActorNameById(f.context, 20), "P20");
    EXPECT_EQ(native::ActorNameById(f.context, 7), "Me");
    EXPECT_EQ(native::ActorNameById(f.context, 99), std::nullopt);
    f.context.ownLoaded = false;
    EXPECT_EQ(native::ActorNameById(f.context, 7), std::nullopt);

    std::array<char, 21> field{};
    std::copy_n("Name", 4, field.begin());
    EXPECT_EQ(native::CharacterNameText(field), "Name");
    field.fill('x');
    EXPECT_EQ(native::CharacterNameText(field).size(), 21u);
}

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
    for (auto [id, x] : {std::pair{100u, 3.0f}, {101u, 12.0f}, {102u, 4.9f}})
    {
        native::NearbyEntity& monster = f.world->nearbyEntities.entities[{native::kEntityMonster, id}];
        monster.kind = native::kEntityMonster;
        monster.id = id;
        monster.spawnX = x;
    }
    native::NearbyEntity& npc = f.world->nearbyEntities.entities[{native::kEntityNpc, 200}];
    npc.kind = native::kEntityNpc;
    npc.id = 200;

    for (native::GmClientAction action : std::vector<native::GmClientAction>{
             {2, 0, 0x1234}, {5, 1, 0}, {6, 0, 80}, {7, 0, 200}, {10, 0, 0}, {13, 0, 5}, {99, 1, 1}})
        native::ApplyGmClientAction(f.chat, f.context, effects, action);
    EXPECT_EQ(done, (std::vector<std::string>{"pose 52", "limit on", "fog start 80", "cure"}));
    ASSERT_EQ(f.world->outgoingPackets.size(), 2u); // the monsters within 5, never the NPC
    EXPECT_EQ(f.world->outgoingPackets[0].opcode, 0xFA22);
    EXPECT_EQ(f.world->outgoingPackets[0].payload, (std::vector<std::uint8_t>{100, 0, 0, 0}));
    EXPECT_EQ(f.world->outgoingPackets[1].payload[0], 102);

    EXPECT_TRUE(native::FindGmMonsterRecord(f.context, 101).found);
    EXPECT_EQ(native::FindGmMonsterRecord(f.context, 101).position[0], 12.0f);
    EXPECT_FALSE(native::FindGmMonsterRecord(f.context, 200).found); // an NPC is no monster
}
