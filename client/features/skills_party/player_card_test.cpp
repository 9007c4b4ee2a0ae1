#include "client/features/skills_party/player_card.h"

#include "client/features/skills_party/player_card_feature.h"
#include "client/features/state_only_context.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/world_state.h"
#include "client/world/world_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace native
{
namespace
{

PlayerCardItem CardItem(std::uint8_t slot, std::uint8_t type, std::uint8_t id)
{
    PlayerCardItem item;
    item.slot = slot;
    item.typeCode = type;
    item.index = id;
    item.value = 700;
    item.options = {1, 2, 3, 4, 5, 6};
    item.text = "Brin's blade";
    return item;
}

// The answer opens the card at the pointer, keeps slots 0..16 as item records, and the card
// closes when its subject stands 3.1 away but stays at 3.0; a subject no longer known keeps it.
TEST(PlayerCard, OpensAtThePointerAndClosesBeyondThreeUnits)
{
    PlayerCard card;
    card.subjectId = 9001;
    EXPECT_FALSE(StepPlayerCard(card, std::vector<PlayerCardItem>{CardItem(0, 2, 7), CardItem(17, 1, 1),
                                                                  CardItem(16, 1, 1)},
                                300, 400, std::nullopt, std::nullopt));
    EXPECT_TRUE(card.open);
    EXPECT_EQ(card.x, 280);
    EXPECT_EQ(card.y, 230);
    ASSERT_EQ(card.items.size(), 2u);
    const InventoryItem& record = card.items[0].item;
    EXPECT_TRUE(record.occupied);
    EXPECT_EQ(record.type, 2);
    EXPECT_EQ(record.typeId, 7);
    EXPECT_EQ(record.count, 1);
    EXPECT_EQ(record.durability, 700);
    EXPECT_EQ(record.gems[5], 6);
    EXPECT_EQ(CraftCodeText(record), "Brin's blade");

    const std::array<float, 3> own{0, 0, 0};
    EXPECT_FALSE(StepPlayerCard(card, std::nullopt, 0, 0, own, std::array<float, 3>{3.0f, 0, 0}));
    EXPECT_FALSE(StepPlayerCard(card, std::nullopt, 0, 0, own, std::nullopt));
    EXPECT_TRUE(card.open);
    EXPECT_TRUE(StepPlayerCard(card, std::nullopt, 0, 0, own, std::array<float, 3>{3.1f, 0, 0}));
    EXPECT_FALSE(card.open);
    EXPECT_EQ(card.subjectId, 0u);
}

// The close button closes only when pressed and released on it; a press elsewhere in the window
// drags it, kept inside the client area; the key closes a ready card only.
TEST(PlayerCard, CloseButtonDragAndKey)
{
    PlayerCard card;
    StepPlayerCard(card, std::vector<PlayerCardItem>{CardItem(8, 1, 1)}, 120, 270, std::nullopt, std::nullopt);
    ASSERT_EQ(card.x, 100);
    ASSERT_EQ(card.y, 100);
    EXPECT_FALSE(PressPlayerCard(card, 100 + 257, 150));
    EXPECT_NE(PlayerCardItemAt(card, 100 + 200, 100 + 61), nullptr); // the 16-pixel slot 8
    EXPECT_EQ(PlayerCardItemAt(card, 100 + 217, 100 + 61), nullptr);

    bool closed = false;
    EXPECT_TRUE(PressPlayerCard(card, 100 + 220, 100 + 20));
    EXPECT_EQ(PlayerCardCloseState(card, 0, 0), 2);
    EXPECT_TRUE(ReleasePlayerCard(card, 100 + 10, 100 + 10, closed));
    EXPECT_FALSE(closed);
    EXPECT_TRUE(card.open);

    EXPECT_TRUE(PressPlayerCard(card, 110, 110));
    DragPlayerCard(card, 2000, 2000, 800, 600);
    EXPECT_EQ(card.x, 800 - 256);
    EXPECT_EQ(card.y, 600 - 287);
    DragPlayerCard(card, -50, -50, 800, 600);
    EXPECT_EQ(card.x, 0);
    EXPECT_EQ(card.y, 0);
    ReleasePlayerCard(card, 0, 0, closed);

    EXPECT_TRUE(PressPlayerCard(card, 220, 20));
    EXPECT_EQ(PlayerCardCloseState(card, 220, 20), 2);
    EXPECT_TRUE(ReleasePlayerCard(card, 230, 30, closed));
    EXPECT_TRUE(closed);
    EXPECT_FALSE(card.open);
    EXPECT_FALSE(ClosePlayerCardByKey(card));

    StepPlayerCard(card, std::vector<PlayerCardItem>{}, 0, 0, std::nullopt, std::nullopt);
    EXPECT_TRUE(ClosePlayerCardByKey(card));
    EXPECT_FALSE(card.open);
}

// The text panel's rows by what is known of the character; the panel closes by distance before
// its card has come, and with the card.
TEST(PlayerCard, TextPanelRowsAndClosing)
{
    struct Case
    {
        PlayerCardTextFacts facts;
        std::vector<std::u16string> rows;
    };
    PlayerCardTextFacts full{u"Brin", u"Dawnguard", true, true, u"Ascension III", u"Wanderer", u"", u"Ember"};
    PlayerCardTextFacts unknown;
    unknown.modeShown = true;
    PlayerCardTextFacts ultimate = unknown;
    ultimate.ultimate = true;
    const Case cases[] = {
        {full,
         {u"Brin", u"Guild: Dawnguard", u"Mode: Ultimate, Ascension III", u"Title: Wanderer", u"Aura: Default",
          u"Skill skin: Ember"}},
        {PlayerCardTextFacts{}, {u"Title: Default", u"Aura: Default", u"Skill skin: Default"}},
        {unknown, {u"Mode: Basic", u"Title: Default", u"Aura: Default", u"Skill skin: Default"}},
        {ultimate, {u"Mode: Ultimate", u"Title: Default", u"Aura: Default", u"Skill skin: Default"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayerCardTextRows(c.facts), c.rows);

    PlayerCard card;
    card.subjectId = 9001;
    card.textRows = PlayerCardTextRows(full);
    const std::array<float, 3> own{0, 0, 0};
    EXPECT_FALSE(StepPlayerCard(card, std::nullopt, 0, 0, own, std::array<float, 3>{2.0f, 0, 0}));
    EXPECT_FALSE(card.textRows.empty());
    EXPECT_TRUE(StepPlayerCard(card, std::nullopt, 0, 0, own, std::array<float, 3>{3.5f, 0, 0}));
    EXPECT_TRUE(card.textRows.empty());
    card.textRows = {u"Brin"};
    ClosePlayerCard(card);
    EXPECT_TRUE(card.textRows.empty());
}

// The world as the menu sees it: the chosen character under the pointer, the own place at the
// origin and the guild lists' masters.
class MenuLink final : public PlayerCardLink
{
  public:
    std::optional<TargetCandidate> target;
    std::map<std::uint32_t, std::pair<std::uint32_t, std::string>> masters;
    std::vector<std::uint32_t> lines;

    std::optional<TargetCandidate> currentTarget() override { return target; }
    std::array<float, 3> ownPosition() override { return {0.0f, 0.0f, 0.0f}; }
    bool sceneDrawn() override { return true; }
    bool cameraPlaced() override { return true; }
    bool picksCharacter(std::uint32_t, const std::array<float, 3>&, std::uint8_t, std::int32_t,
                        std::int32_t) override
    {
        return true;
    }
    std::optional<std::array<float, 2>> screenPlace(const std::array<float, 3>&) override
    {
        return std::nullopt;
    }
    void chatNamedLine(int, std::uint32_t number, const std::string&) override { lines.push_back(number); }
    void whisperTo(const std::string&) override {}
    void playInterfaceSound(std::int32_t) override {}
    std::optional<std::string> guildName(std::uint32_t) override { return std::nullopt; }
    std::optional<std::pair<std::uint32_t, std::string>> guildMaster(std::uint32_t id) override
    {
        const auto found = masters.find(id);
        return found == masters.end() ? std::nullopt : std::optional{found->second};
    }
    bool marketCanOpen() override { return false; }
    std::uint8_t ownGuildRank() override { return rank; }
    std::optional<std::uint32_t> guildOf(std::uint32_t id) override
    {
        const auto found = guilds.find(id);
        return found == guilds.end() ? std::nullopt : std::optional{found->second};
    }
    std::uint8_t rank = 255;
    std::map<std::uint32_t, std::uint32_t> guilds;
};

// A right click on the chosen character opens its menu only for the own side (both sides on maps
// 40 and 42) and within ten units, sixty between the masters of two guilds; beyond, message 233.
// The party invitation is offered only to the own side, by the own character's side.
TEST(PlayerMenuOnTarget, OpensForTheOwnSideWithinReach)
{
    struct Case
    {
        const char* what;
        std::uint8_t targetFaction;
        std::uint16_t map;
        float distance;
        bool masters;
        bool opens;
        bool tooFar;
    };
    const Case cases[] = {
        {"own side at ten", 1, 7, 10.0f, false, true, false},
        {"own side beyond ten", 1, 7, 10.5f, false, false, true},
        {"other side", 0, 7, 5.0f, false, false, false},
        {"other side on a shared map", 0, 42, 5.0f, false, true, false},
        {"two guild masters at sixty", 1, 7, 60.0f, true, true, false},
        {"two guild masters beyond sixty", 1, 7, 60.5f, true, false, true},
    };
    for (const Case& c : cases)
    {
        WorldState state(5, PlayerStatus{}, AuthoritativeInventory{});
        state.ownName = "Aria";
        state.serverMapId = c.map;
        NearbyPlayer& brin = state.nearbyCharacters.characters[9001];
        brin.id = 9001;
        brin.name = "Brin";
        brin.faction = c.targetFaction;
        brin.x = c.distance;
        StateOnlyContext context;
        context.state = &state;
        context.faction = 1;
        MenuLink link;
        link.target = TargetCandidate{};
        link.target->kind = kTargetPlayer;
        link.target->id = 9001;
        if (c.masters)
            link.masters = {{9001, {31, "Brin"}}, {5, {32, "Aria"}}};
        PlayerCardFeature feature(context, link);
        const bool handled = feature.openMenuOnTarget(400, 300);
        EXPECT_EQ(feature.menu().opened, c.opens) << c.what;
        EXPECT_EQ(handled, c.opens || c.tooFar) << c.what;
        EXPECT_EQ(link.lines, c.tooFar ? std::vector<std::uint32_t>{233} : std::vector<std::uint32_t>{})
            << c.what;
        if (c.opens)
        {
            const std::vector<std::int32_t>& actions = feature.menu().actions;
            EXPECT_EQ(std::count(actions.begin(), actions.end(), 0), c.targetFaction == 1 ? 1 : 0) << c.what;
        }
    }
}

// While a duel is asked for or a duel match is fought, the menu offers no duel; the trade
// request's line shows only for a character of the own side (the other side's on map 42 gets the
// request without it).
TEST(PlayerMenuOnTarget, NoDuelDuringADuelAndTheTradeLineForTheOwnSideOnly)
{
    struct Case
    {
        const char* what;
        std::uint8_t targetFaction;
        std::uint32_t challengePhase, matchPhase;
        bool duelOffered;
        std::vector<std::uint32_t> tradeLines;
    };
    const Case cases[] = {
        {"no duel", 1, 0, 0, true, {209}},
        {"a duel counting down", 1, 1, 0, false, {209}},
        {"a duel match fought", 1, 0, 2, false, {209}},
        {"the other side on map 42", 0, 0, 0, true, {}},
    };
    for (const Case& c : cases)
    {
        WorldState state(5, PlayerStatus{}, AuthoritativeInventory{});
        state.serverMapId = 42;
        state.duelChallenge.phase = c.challengePhase;
        state.duelState.phase = c.matchPhase;
        NearbyPlayer& brin = state.nearbyCharacters.characters[9001];
        brin.id = 9001;
        brin.name = "Brin";
        brin.faction = c.targetFaction;
        brin.x = 2.0f;
        StateOnlyContext context;
        context.state = &state;
        context.faction = 1;
        MenuLink link;
        link.target = TargetCandidate{};
        link.target->kind = kTargetPlayer;
        link.target->id = 9001;
        PlayerCardFeature feature(context, link);
        ASSERT_TRUE(feature.openMenuOnTarget(400, 300)) << c.what;
        const std::vector<std::int32_t> actions = feature.menu().actions;
        EXPECT_EQ(std::count(actions.begin(), actions.end(), 6), c.duelOffered ? 1 : 0) << c.what;
        const auto trade = std::find(actions.begin(), actions.end(), 5);
        ASSERT_NE(trade, actions.end()) << c.what;
        const auto row = static_cast<std::int32_t>(trade - actions.begin());
        ASSERT_TRUE(feature.menuMouseDown(420, 300 + 15 * row + 7)) << c.what;
        EXPECT_EQ(link.lines, c.tradeLines) << c.what;
        ASSERT_EQ(state.outgoingPackets.size(), 1u) << c.what;
        EXPECT_EQ(state.outgoingPackets.front().opcode, 0x0A01) << c.what;
    }
}

// A guild officer (ranks 1 to 4) leading a party may ask a character of another guild for a
// match; not a member of the same guild, and not without an office.
TEST(PlayerMenuOnTarget, AGuildOfficerLeadingAPartyMayAskAnotherGuildForAMatch)
{
    struct Case
    {
        const char* what;
        std::uint8_t rank;
        std::uint32_t targetGuild;
        bool offered;
    };
    const Case cases[] = {
        {"an officer, another guild", 2, 77, true},
        {"an officer, a character of no guild", 4, 0, true},
        {"an officer, the same guild", 2, 31, false},
        {"a plain member", 5, 77, false},
        {"in no guild", 255, 77, false},
    };
    for (const Case& c : cases)
    {
        WorldState state(5, PlayerStatus{}, AuthoritativeInventory{});
        state.serverMapId = 7;
        state.party.inParty = true;
        state.party.leaderId = 5;
        NearbyPlayer& brin = state.nearbyCharacters.characters[9001];
        brin.id = 9001;
        brin.name = "Brin";
        brin.faction = 1;
        brin.x = 2.0f;
        StateOnlyContext context;
        context.state = &state;
        context.faction = 1;
        MenuLink link;
        link.target = TargetCandidate{};
        link.target->kind = kTargetPlayer;
        link.target->id = 9001;
        link.rank = c.rank;
        link.guilds = {{5, 31}};
        if (c.targetGuild != 0)
            link.guilds[9001] = c.targetGuild;
        PlayerCardFeature feature(context, link);
        ASSERT_TRUE(feature.openMenuOnTarget(400, 300)) << c.what;
        const std::vector<std::int32_t>& actions = feature.menu().actions;
        EXPECT_EQ(std::count(actions.begin(), actions.end(), 7), c.offered ? 1 : 0) << c.what;
    }
}

// Stall titles stand over their sellers, the own one first; a seller of the other side shows
// its title garbled as its speech is, except on map 42 where both sides meet.
TEST(PlayerCardFeature, StallTitlesAreGarbledForTheOtherSideButOnMap42)
{
    for (const std::uint16_t map : {std::uint16_t{7}, std::uint16_t{42}})
    {
        WorldState state(5, PlayerStatus{}, AuthoritativeInventory{});
        state.serverMapId = map;
        state.playerMarket.stallOpened = true;
        state.ownStallTitle = "Mine";
        for (const auto& [id, faction] : {std::pair{9001u, 1}, std::pair{9002u, 0}})
        {
            NearbyPlayer& seller = state.nearbyCharacters.characters[id];
            seller.id = id;
            seller.faction = static_cast<std::uint8_t>(faction);
            seller.marketOpen = true;
            seller.marketTitle = "Wares";
        }
        StateOnlyContext context;
        context.state = &state;
        context.faction = 1;
        MenuLink link;
        PlayerCardFeature feature(context, link);
        UiFrameSnapshot snapshot;
        feature.fill(snapshot);
        ASSERT_EQ(snapshot.shopSigns.size(), 3u);
        EXPECT_TRUE(snapshot.shopSigns[0].own);
        EXPECT_EQ(snapshot.shopSigns[0].title, u"Mine");
        std::map<std::uint32_t, std::u16string> titles;
        for (std::size_t i = 1; i < snapshot.shopSigns.size(); ++i)
            titles[snapshot.shopSigns[i].actorId] = snapshot.shopSigns[i].title;
        EXPECT_EQ(titles[9001], u"Wares") << "map " << map;
        EXPECT_EQ(titles[9002], map == 42 ? u"Wares" : u"~~~~~") << "map " << map;
    }
}

} // namespace
} // namespace native
