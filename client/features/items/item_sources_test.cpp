/*
 * Checks the item popup rows, the parsing of server replies, the chat link text and the universal
 * search on small data built in memory. Whole labels are compared, so a changed word or row order
 * fails here. The search tests keep the order the index needs: add names, call finish, then find,
 * press keys or build the box's view. Item keys hold the type in the high byte and the type id in
 * the low one: 0x0102 is type 1, id 2.
 */
#include "client/features/items/item_sources.h"
#include "client/features/items/universal_search.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

std::vector<std::u16string> Labels(const std::vector<PopupMenuEntry>& rows)
{
    std::vector<std::u16string> labels;
    for (const PopupMenuEntry& row : rows)
        labels.push_back(row.label);
    return labels;
}

// Names monsters 0 to 19 "Ma" to "Mt" and has no name for higher numbers, so a test can put an
// unnamed monster into a reply. npcData and crafted stay unset, which leaves drops as the only
// source.
ItemSourceKnowledge Monsters()
{
    ItemSourceKnowledge knowledge;
    knowledge.monsterName = [](std::uint16_t n) -> std::optional<std::u16string>
    {
        if (n >= 20)
            return std::nullopt;
        return u"M" + std::u16string(1, static_cast<char16_t>(u'a' + n));
    };
    return knowledge;
}

TEST(ItemSources, DropsShowSixNamesAndTheRest)
{
    // Number 99 has no name and takes no row. Six names are listed, and the last row counts what
    // is left of the total in the third field: 9 - 6 = 3.
    ItemSourceReply reply{1, 2, 9, {0, 1, 99, 2, 3, 4, 5, 6, 7}};
    const auto rows = BuildItemSourceRows(1, 2, reply, Monsters());
    EXPECT_EQ(Labels(rows), (std::vector<std::u16string>{u"Dropped by", u"Ma", u"Mb", u"Mc", u"Md", u"Me", u"Mf",
                                                          u"and 3 more"}));
    EXPECT_TRUE(rows[0].header);
    for (const PopupMenuEntry& row : rows)
        EXPECT_FALSE(PopupRowChoosable(row));
    // The total is still 9 with only two monsters sent, so the rows are the header, two names and
    // the remainder row.
    reply.monsters = {0, 1};
    EXPECT_EQ(BuildItemSourceRows(1, 2, reply, Monsters()).size(), 4u);
}

TEST(ItemSources, ShopsQuestsAndNothingKnown)
{
    NpcQuestData data;
    NpcRecord smith;
    smith.name = u"Smith";
    smith.merchantItems = {0x0102};
    data.npcs[1] = smith;
    data.npcs[2] = smith; // the same name in a second shop
    // An empty entry still gives the "Quests" heading, with a general row in place of a quest
    // name.
    data.itemQuestLinks[0x0102] = {};
    ItemSourceKnowledge knowledge;
    knowledge.npcData = &data;
    knowledge.crafted = [](std::uint8_t, std::uint8_t) { return true; };
    EXPECT_EQ(Labels(BuildItemSourceRows(1, 2, std::nullopt, knowledge)),
              (std::vector<std::u16string>{u"Sold by", u"Smith", u"Quests", u"Named by a quest", u"Crafted",
                                           u"Rizudiv Adaduv recipe"}));
    // Without a reply the note blames the missing answer; with an empty reply it says that no
    // source is known. Unset functions and a null npcData must be accepted in both cases.
    EXPECT_EQ(Labels(BuildItemSourceRows(3, 3, std::nullopt, {})),
              (std::vector<std::u16string>{u"No source here. The server did not answer."}));
    EXPECT_EQ(Labels(BuildItemSourceRows(3, 3, ItemSourceReply{3, 3, 0, {}}, {})),
              (std::vector<std::u16string>{u"No known source."}));
}

TEST(ItemSources, RepliesMustHaveTheirExactLength)
{
    // Type 1, id 2, a little-endian total of 9, a count of 1, then monster 7 in two bytes. One
    // byte more is refused.
    EXPECT_EQ(ParseItemSourceReply(std::vector<std::uint8_t>{1, 2, 9, 0, 1, 7, 0}),
              (ItemSourceReply{1, 2, 9, {7}}));
    EXPECT_FALSE(ParseItemSourceReply(std::vector<std::uint8_t>{1, 2, 9, 0, 1, 7, 0, 0}));
    // The length is right for 17 monsters, 5 + 2 * 17 = 39 bytes, so it is the count itself that
    // is refused.
    std::vector<std::uint8_t> seventeen{1, 2, 9, 0, 17};
    seventeen.resize(5 + 34);
    EXPECT_FALSE(ParseItemSourceReply(seventeen));
    std::vector<std::uint8_t> stats(256);
    stats[0] = 40;
    stats[4] = 12;
    // Each stat is four little-endian 32-bit values: base, gear, set, skills. FD FF FF FF is -3,
    // printed as "- 3", and the zero set part is left out of the line.
    stats[12] = 0xFD, stats[13] = 0xFF, stats[14] = 0xFF, stats[15] = 0xFF;
    const auto breakdown = ParseStatBreakdown(stats);
    ASSERT_TRUE(breakdown);
    const auto rows = BuildStatBreakdownRows(*breakdown);
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_EQ(rows[0].label, u"STR 49 = 40 base + 12 gear - 3 skills/effects");
    EXPECT_EQ(rows[12].label, u"Defense 0 = 0 base");
    stats.pop_back();
    EXPECT_FALSE(ParseStatBreakdown(stats));
    EXPECT_EQ(FormatStatBreakdownLine(u"LUC", 2147483647, 1, 0, 0), u"LUC 2147483648 = 2147483647 base + 1 gear");
}

TEST(ItemSources, LinkTextCarriesStepAndTessera)
{
    ItemDefinition sword;
    sword.displayName = u"Sword";
    InventoryItem item;
    item.gems = {3, 0, 4, 5, 0, 0};
    EXPECT_EQ(ItemChatLinkText(item, sword), "[Sword Tessera:3]");
    item.gems = {};
    EXPECT_EQ(ItemChatLinkText(item, sword), "[Sword]");
    // Each value has two digits: 12 at position 0, 07 at 10, 03 at 12, and the step 03 at 18. The
    // link prints HP as the bare 3, while CraftCodeField multiplies that pair by 100.
    const std::string code = "12000000000703000003"; // STR 12, LUC 7, HP 3, step 3
    std::copy(code.begin(), code.end(), item.craftCode.begin());
    EXPECT_EQ(ItemChatLinkText(item, sword), "[Sword +3 STR 12  LUC 7  HP 3]");
}

TEST(UniversalSearch, PrefixesFirstCaseIgnoredDuplicatesOnce)
{
    UniversalSearchIndex index;
    index.add(kSearchItem, 0x0203, u"Long Sword");
    index.add(kSearchItem, 0x0102, u"long sword");
    index.add(kSearchItem, 0x0105, u"Sword of Dawn");
    index.add(kSearchMonster, 0, u"Swordfish");
    index.add(kSearchMap, 4, u"");
    index.finish();
    // Five names go in and three stay: the two spellings of Long Sword merge and the empty map
    // name is dropped.
    ASSERT_EQ(index.entries().size(), 3u);
    const auto found = index.find(u"SWORD", 12);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0]->name, u"Sword of Dawn");
    EXPECT_EQ(found[1]->name, u"Swordfish");
    EXPECT_EQ(found[2]->id, 0x0102); // the lower key of the two
    EXPECT_EQ(index.find(u"sword", 1).size(), 1u);
    EXPECT_TRUE(index.find(u"", 12).empty());
    EXPECT_TRUE(index.find(u"Long Swords", 12).empty());
    EXPECT_EQ(UniversalSearchKindName(2), u"NPC");
    EXPECT_EQ(UniversalSearchKindName(7), u"Map");
}

TEST(UniversalSearch, KeysOpenTypeAndChoose)
{
    UniversalSearchState state;
    state.index.add(kSearchItem, 0x0102, u"Sword");
    state.index.finish();
    auto r = UniversalSearchKey(state, kSearchKeyDown, 0x20, 0, true);
    EXPECT_TRUE(r.consumed && r.buildIndex && state.open);
    r = UniversalSearchKey(state, kSearchKeyDown, 0x20, 1u << 30, true); // held: repeats do nothing
    EXPECT_TRUE(r.consumed && state.open);
    UniversalSearchKey(state, kSearchChar, 8, 0, false); // backspace on nothing
    for (int i = 0; i < 45; ++i)
        UniversalSearchKey(state, kSearchChar, 'w', 0, false);
    EXPECT_EQ(state.query.size(), 40u);
    state.query = u"wor";
    // A letter key is consumed but must still be translated, since the text itself arrives
    // separately as kSearchChar.
    r = UniversalSearchKey(state, kSearchKeyDown, 'A', 0, false);
    EXPECT_TRUE(r.consumed && r.translate);
    r = UniversalSearchKey(state, kSearchKeyDown, 0x0D, 0, false);
    ASSERT_NE(r.chosen, nullptr);
    EXPECT_EQ(r.chosen->id, 0x0102);
    r = UniversalSearchKey(state, kSearchKeyDown, 0x1B, 0, false);
    EXPECT_FALSE(state.open);
    EXPECT_FALSE(UniversalSearchKey(state, kSearchKeyDown, 'A', 0, false).consumed);
    state.enabled = false;
    EXPECT_FALSE(UniversalSearchKey(state, kSearchKeyDown, 0x20, 0, true).consumed);
}

} // namespace
// The box's view: hidden when closed or outside a world; an empty query lists nothing; twelve
// rows at most with the prefixes first and each name once; what Enter does by kind.
TEST(UniversalSearch, BoxViewRowsAndEnterHints)
{
    UniversalSearchState state;
    // Ten stones, Stonemason and two maps make 13 names that begin with the query, one more than
    // the box shows, so Brownstone Golem cannot appear. Key 0x0101 is "Stone b".
    for (int i = 0; i < 10; ++i)
        state.index.add(kSearchItem, static_cast<std::uint16_t>(0x0100 + i), u"Stone " + std::u16string(1, u'a' + i));
    state.index.add(kSearchMonster, 0, u"Brownstone Golem");
    state.index.add(kSearchNpc, 0, u"Stonemason");
    state.index.add(kSearchMap, 4, u"Stone Hills");
    state.index.add(kSearchMap, 5, u"Stone Stone Ridge");
    state.index.finish();
    const auto inBags = [](std::uint16_t key) { return key == 0x0101; };
    EXPECT_FALSE(BuildHudSearchView(state, true, inBags).shown);
    state.open = true;
    EXPECT_FALSE(BuildHudSearchView(state, false, inBags).shown);

    HudSearchView empty = BuildHudSearchView(state, true, inBags);
    EXPECT_TRUE(empty.shown);
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_EQ(empty.hint, u"Not searched: quests, skills, players, spawn places, market listings.");

    state.query = u"STONE";
    state.selection = 3;
    const HudSearchView view = BuildHudSearchView(state, true, inBags);
    ASSERT_EQ(view.rows.size(), 12u);
    EXPECT_EQ(view.selected, 3);
    for (const HudSearchRow& row : view.rows)
    {
        EXPECT_NE(row.name, u"Brownstone Golem"); // an inner match comes after twelve prefixes
        if (row.kind == u"Map")
            EXPECT_EQ(row.enterHint, u"Enter: Quick Travel");
        else if (row.name == u"Stone b")
            EXPECT_EQ(row.enterHint, u"Enter: show in bag");
        else
            EXPECT_EQ(row.enterHint, u"no action");
    }

    // A name holding the query at its start and again later is listed once.
    UniversalSearchState ridge;
    ridge.open = true;
    ridge.index.add(kSearchMap, 5, u"Stone Stone Ridge");
    ridge.index.finish();
    ridge.query = u"stone";
    EXPECT_EQ(BuildHudSearchView(ridge, true, inBags).rows.size(), 1u);
}

} // namespace native
