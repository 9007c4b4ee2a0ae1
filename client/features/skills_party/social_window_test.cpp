/*
 * Drives the window as an application would: a guild and community lists are turned into rows,
 * presses and keys go in, and the outcomes and the changed state are checked. The fixture opens
 * the window and holds the sources; after a test changes them or the page, it refreshes before it
 * reads the rows. The window only returns commands, so a test carries out the sort itself. Further
 * tests use a bare state for opening and typing. The last ones cover the guild names over
 * characters, comparing the kept labels with labels built anew at each step.
 */
#include "client/features/skills_party/social_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace native
{
namespace
{

// Ids run from 100 to 111 and levels from 40 to 51, so a row's index can be told from its id. The
// first member has rank 1 and the others rank 3.
GuildModel TwelveMembers()
{
    GuildModel guild;
    guild.ownGuildName = "Dawnguard";
    // Rank 2 may manage members but gets no notice editor; tests change the rank to reach the
    // other cases.
    guild.ownRank = 2;
    for (std::uint32_t i = 0; i < 12; ++i)
    {
        GuildMember m;
        m.id = 100 + i;
        m.rank = static_cast<std::uint8_t>(i == 0 ? 1 : 3);
        m.level = static_cast<std::uint16_t>(40 + i);
        m.characterClass = static_cast<std::uint8_t>(i % 6);
        m.name = "Member" + std::to_string(i);
        // The first four members are the ones expected online, the other eight offline.
        m.status = i < 4 ? 1 : 2;
        guild.members.push_back(m);
    }
    // This is the own name that `refresh` passes in, which makes row 3 the player's own.
    guild.members[3].name = "Hero";
    guild.applicants.push_back({900, 20, 1, "Hopeful"});
    GuildProfile profile;
    // The same name as the own guild's, so this profile's notice is the one the window shows.
    profile.guildName = "Dawnguard";
    profile.notice = "Raid at nine";
    guild.profileList.push_back(profile);
    return guild;
}

// One friend is online and one offline, so the total and the online count differ and cannot be
// mixed up unnoticed.
CommunityLists Lists()
{
    CommunityLists lists;
    lists.friends.push_back({7, 2, 1, "Ally", "tank"});
    lists.friends.push_back({8, 3, 0, "Sleeper", ""});
    lists.blocked.push_back({9, "Pest", ""});
    lists.partySeekers.push_back({30, 1, "Seeker"});
    return lists;
}

struct Fixture
{
    GuildModel guild = TwelveMembers();
    CommunityLists lists = Lists();
    SocialWindowState state;
    std::map<std::uint32_t, std::uint16_t> ascensionLevels;

    Fixture()
    {
        EXPECT_EQ(ToggleSocialWindow(state, 1, 1280, 720), SocialToggle::Opened);
        refresh();
    }
    // The sources are put together on every call from the fixture's present members, so a changed
    // rank, list or Ascension level reaches the rows only through here.
    void refresh()
    {
        SocialWindowSources sources;
        sources.guild = &guild;
        sources.community = &lists;
        sources.ownName = u"Hero";
        // The seeker in the lists has level 30, which gives the gap of 10 checked on the party
        // finder page.
        sources.ownLevel = 40;
        sources.ascensionLevels = ascensionLevels;
        // One digit is enough because the classes used here run from 0 to 5.
        sources.className = [](std::uint8_t c) { return u"Class" + std::u16string(1, static_cast<char16_t>(u'0' + c)); };
        RefreshSocialWindow(state, sources);
    }
    // A press and release at a window-relative point.
    SocialOutcome click(std::int32_t x, std::int32_t y)
    {
        const SocialOutcome down = SocialWindowMouseDown(state, state.x + x, state.y + y);
        SocialOutcome up = SocialWindowMouseUp(state, state.x + x, state.y + y);
        // A command given on the press wins and the release's outcome is dropped. Otherwise the
        // release's outcome is returned with the sound and taken flags of both. `submitFirst` and
        // `focusName` of the press are lost here, so tests of those call `SocialWindowMouseDown`
        // directly.
        if (down.command != SocialCommand::None)
            return down;
        up.sound = up.sound || down.sound;
        up.taken = up.taken || down.taken;
        return up;
    }
};

TEST(SocialWindow, RowsAndCountsComeFromTheGuildAndTheLists)
{
    Fixture f;
    const SocialWindowState& s = f.state;
    // A window without a kept place is centred: 500 spare pixels give 250 on the left.
    EXPECT_EQ(s.x, (1280 - 780) / 2);
    EXPECT_TRUE(s.hasGuild);
    EXPECT_EQ(s.guildName, u"Dawnguard");
    EXPECT_EQ(s.guildNotice, u"Raid at nine");
    EXPECT_TRUE(s.canManage);
    EXPECT_EQ(s.guildCount, 12);
    EXPECT_EQ(s.onlineGuildCount, 4);
    EXPECT_EQ(s.friendCount, 2);
    EXPECT_EQ(s.onlineFriendCount, 1);
    ASSERT_EQ(s.rows.size(), 12u);
    EXPECT_EQ(s.rows[0].guildRank, 1);
    EXPECT_EQ(s.rows[0].presence, 3);
    EXPECT_EQ(s.rows[5].presence, 0);
    EXPECT_TRUE(s.rows[3].isPlayer);
    EXPECT_EQ(s.rows[1].className, u"Class1");
    EXPECT_EQ(s.sortColumn, -1); // the arrival order
    // Twelve members: the thumb is 264 long and one notch down shows rows 2 to 10.
    ASSERT_TRUE(SocialWindow::scrollThumb(s));
    EXPECT_EQ(SocialWindow::scrollThumb(s)->height, 264);
    // Twelve rows less the nine visible leave three positions to scroll down.
    EXPECT_EQ(SocialWindow::maxScroll(s), 3);
    // A negative delta scrolls down, a positive one up, and the point must lie over the window.
    EXPECT_TRUE(SocialWindowWheel(f.state, s.x + 300, s.y + 200, -120));
    EXPECT_EQ(SocialWindow::visibleRows(s).front().row, 1u);
    EXPECT_TRUE(SocialWindowWheel(f.state, s.x + 300, s.y + 200, 30)); // a part of a notch is a row
    EXPECT_EQ(s.scroll, 0.0f);

    // Friends keep memos; the party finder measures the gap to the own level.
    f.click(60, 140);
    // The click only changes the page; the rows shown for it are filled by the refresh.
    f.refresh();
    ASSERT_EQ(s.rows.size(), 2u);
    EXPECT_TRUE(s.rows[0].memoApplies);
    EXPECT_EQ(s.rows[0].memo, u"tank");
    EXPECT_EQ(s.rows[1].presence, 0);
    f.click(60, 180);
    f.refresh();
    ASSERT_EQ(s.rows.size(), 1u);
    EXPECT_EQ(s.rows[0].levelGap, 10);
}

TEST(SocialWindow, AMembersAscensionFollowsItsNameInRomanNumerals)
{
    Fixture f;
    // Id 101 gets a numeral, 102 has level 0, and 900 is the applicant, whose name must stay bare
    // although a level is known.
    f.ascensionLevels = {{101, 4}, {102, 0}, {900, 9}};
    f.refresh();
    EXPECT_EQ(f.state.rows[1].name, u"Member1 (IV)");
    EXPECT_EQ(f.state.rows[2].name, u"Member2") << "level 0 shows nothing";
    // The applicants keep their bare names.
    f.click(60, 300);
    f.refresh();
    ASSERT_EQ(f.state.rows.size(), 1u);
    EXPECT_EQ(f.state.rows[0].name, u"Hopeful");
}

TEST(SocialWindow, TheSelectionFollowsThePersonWhenTheListIsSorted)
{
    Fixture f;
    // Row 0 covers y 130 to 167, so 150 falls on it.
    EXPECT_TRUE(f.click(200, 150).sound); // row 0
    EXPECT_EQ(f.state.selectedRow, 0);
    // The "Level" header starts at x 172 and is 5 * 7 + 18 = 53 wide.
    const SocialOutcome sort = f.click(172 + 10, 100); // "Level"
    EXPECT_EQ(sort.command, SocialCommand::SortPage);
    EXPECT_EQ(sort.argument, 0);
    // The test takes the application's part here: the command's column counts from 0 and
    // `sortMembers` from 1, so column 0 is passed as 1.
    f.guild.sortMembers(sort.argument + 1);
    f.refresh();
    EXPECT_EQ(f.state.sortColumn, 0);
    ASSERT_GE(f.state.selectedRow, 0);
    // The id is compared and not the row number, since sorting may move the person to another row.
    EXPECT_EQ(f.state.rows[static_cast<std::size_t>(f.state.selectedRow)].id, 100u);
}

TEST(SocialWindow, ControlsActWhereTheyAreDrawn)
{
    Fixture f;
    // The own row (the fourth) cannot be chosen.
    f.click(200, 130 + 40 * 3 + 10);
    // The press landed on row 3, "Hero", and left the selection at none.
    EXPECT_EQ(f.state.selectedRow, -1);
    f.click(200, 130 + 40 + 10);
    ASSERT_EQ(f.state.selectedRow, 1);
    struct Case
    {
        std::int32_t x, y;
        SocialCommand command;
    };
    // The commands leave row 1 chosen, so the three buttons can be pressed one after another
    // without choosing it again.
    for (const Case& c : {Case{600, 250, SocialCommand::Promote}, Case{700, 250, SocialCommand::Demote},
                          Case{600, 290, SocialCommand::Expel}})
    {
        const SocialOutcome out = f.click(c.x, c.y);
        EXPECT_EQ(out.command, c.command) << c.x << "," << c.y;
        EXPECT_EQ(out.row, 1);
    }
    // A press on "Promote" released over "Demote" runs nothing; a rank-3 player may not manage.
    SocialWindowMouseDown(f.state, f.state.x + 600, f.state.y + 250);
    EXPECT_EQ(SocialWindowMouseUp(f.state, f.state.x + 700, f.state.y + 250).command, SocialCommand::None);
    f.guild.ownRank = 3;
    // The right to manage is taken over on a refresh; until then the buttons would still follow
    // the old rank.
    f.refresh();
    EXPECT_EQ(f.click(600, 250).command, SocialCommand::None);
    // Applicants: accept and refuse.
    f.guild.ownRank = 1;
    f.click(60, 300);
    f.refresh();
    EXPECT_EQ(f.state.tab, 1);
    // Accept and Refuse are in the layout only with a chosen row, so the applicant is selected
    // first.
    f.click(200, 150);
    EXPECT_EQ(f.click(600, 250).command, SocialCommand::Accept);
    EXPECT_EQ(f.click(700, 250).command, SocialCommand::Refuse);
    // The close control.
    EXPECT_EQ(f.click(755, 39).command, SocialCommand::Closed);
    EXPECT_FALSE(f.state.open);
}

TEST(SocialWindow, TypingANameMemoAndNotice)
{
    Fixture f;
    // A sub-master manages members but has no notice editor; the master's starts from the
    // notice and keeps to 62 bytes.
    EXPECT_TRUE(f.state.canManage);
    // The point lies where the notice's Edit control would be; with rank 2 that control is not in
    // the layout, so nothing opens.
    f.click(720, 388);
    EXPECT_FALSE(f.state.editingNotice);
    f.guild.ownRank = 1;
    f.refresh();
    // Each editor closes the chat's input line, which would take the typing.
    EXPECT_TRUE(SocialWindowMouseDown(f.state, f.state.x + 720, f.state.y + 388).focusName);
    SocialWindowMouseUp(f.state, f.state.x + 720, f.state.y + 388);
    ASSERT_TRUE(f.state.editingNotice);
    EXPECT_EQ(f.state.noticeEditText, u"Raid at nine");
    // The notice already has 12 letters, so 50 of the 80 typed ones fit before the limit of 62.
    for (int i = 0; i < 80; ++i)
        SocialWindowCharacter(f.state, u'x');
    EXPECT_EQ(f.state.noticeEditText.size(), 62u);
    // Key 13 is Enter. The editor closes together with the command.
    EXPECT_EQ(SocialWindowKey(f.state, 13).command, SocialCommand::SaveNotice);
    EXPECT_FALSE(f.state.editingNotice);

    // Friends: the name field takes the typing; Add friend is enabled once a name is typed.
    f.click(60, 140);
    f.refresh();
    EXPECT_EQ(f.click(400, 510).command, SocialCommand::None); // disabled while empty
    EXPECT_TRUE(f.click(100, 510).taken);
    EXPECT_TRUE(f.state.nameInputFocused);
    // The backspace character at the end must not enter the name; deleting is done by key 8 below.
    for (const char16_t c : std::u16string(u"Nova\b"))
        SocialWindowCharacter(f.state, c);
    EXPECT_EQ(f.state.typedName, u"Nova");
    SocialWindowKey(f.state, 8);
    EXPECT_EQ(f.state.typedName, u"Nov");
    // The button lies outside the name field, and pressing it also ends the field's focus.
    EXPECT_EQ(f.click(400, 510).command, SocialCommand::AddName);
    EXPECT_FALSE(f.state.nameInputFocused);

    // The memo: Edit opens it with the friend's memo, a press elsewhere submits it first.
    f.click(200, 150);
    EXPECT_TRUE(SocialWindowMouseDown(f.state, f.state.x + 720, f.state.y + 260).focusName);
    SocialWindowMouseUp(f.state, f.state.x + 720, f.state.y + 260);
    ASSERT_TRUE(f.state.editingMemo);
    EXPECT_EQ(f.state.memoEditText, u"tank");
    SocialWindowCharacter(f.state, u'!');
    // The press is on the title bar. It only announces that the edit must be submitted; the text
    // stays in the state until `EndSocialEdit` hands it over.
    EXPECT_TRUE(SocialWindowMouseDown(f.state, f.state.x + 300, f.state.y + 40).submitFirst);
    SocialWindowMouseUp(f.state, f.state.x + 300, f.state.y + 40);
    EXPECT_EQ(EndSocialEdit(f.state), std::optional<std::u16string>(u"tank!"));
    // After the memo has been taken, neither the name field nor an editor accepts typing.
    EXPECT_FALSE(SocialWindowTyping(f.state));
}

TEST(SocialWindow, ItOpensOnTheGuildsMembersOrOnItsApplicantsWhenTheyWereLastShown)
{
    Fixture f;
    // Closes and opens again with the same state object, which is where the page to open on is
    // remembered, and returns the page reached.
    const auto reopen = [&]
    {
        EXPECT_EQ(ToggleSocialWindow(f.state, 1, 1280, 720), SocialToggle::Closed);
        EXPECT_EQ(ToggleSocialWindow(f.state, 1, 1280, 720), SocialToggle::Opened);
        f.refresh();
        return f.state.tab;
    };
    f.click(60, 140); // Friends
    ASSERT_EQ(f.state.tab, 2);
    // Friends is not a page to reopen on, so the window falls back to the members.
    EXPECT_EQ(reopen(), 0);
    f.click(60, 300); // Applicants, then the rank guide and the blocked list
    ASSERT_EQ(f.state.tab, 1);
    f.click(60, 326);
    ASSERT_EQ(f.state.tab, 5);
    // Passing through the rank guide, and then the blocked list below, does not replace the
    // remembered applicants page.
    EXPECT_EQ(reopen(), 1);
    f.click(60, 220);
    ASSERT_EQ(f.state.tab, 4);
    EXPECT_EQ(reopen(), 1);
    f.click(60, 100); // the guild's tab: its members
    EXPECT_EQ(reopen(), 0);
}

TEST(SocialWindow, OpeningIsRefusedOnTheEventMapsAndAPlaceOutsideIsPulledInOnOpening)
{
    SocialWindowState s;
    // 110 is inside the refused range of 100 to 120; 99, used further down, is the last map before
    // it.
    EXPECT_EQ(ToggleSocialWindow(s, 110, 1280, 720), SocialToggle::Refused);
    EXPECT_FALSE(s.open);
    // A place kept from a larger interface.
    s.x = 5000;
    s.y = -50;
    // With a kept place the window is pulled inside and not centred: 5000 becomes 1280 - 780 =
    // 500, where centring would give 250.
    s.placed = true;
    EXPECT_EQ(ToggleSocialWindow(s, 99, 1280, 720), SocialToggle::Opened);
    EXPECT_EQ(s.x, 1280 - 780);
    EXPECT_EQ(s.y, 0);
    // The header takes the press but the window stays: its drag is the window manager's.
    EXPECT_TRUE(SocialWindowMouseDown(s, s.x + 300, s.y + 30).taken);
    // No drag was started by the press, so the move reports false and leaves the place alone.
    EXPECT_FALSE(SocialWindowMouseMove(s, 10, 10, 1280, 720));
    EXPECT_EQ(s.x, 1280 - 780);
    EXPECT_EQ(ToggleSocialWindow(s, 99, 1280, 720), SocialToggle::Closed);
}

} // namespace
} // namespace native

namespace native
{
namespace
{

TEST(SocialWindow, QuotesInTheGuildNoticeAreCountedForTheirRefusal)
{
    EXPECT_EQ(0u, GuildNoticeQuoteCount(u"Meet at the lake at nine"));
    EXPECT_EQ(2u, GuildNoticeQuoteCount(u"Brin's and Cael's watch"));
    // Both kinds of quote go into one count: two double quotes and one apostrophe.
    EXPECT_EQ(3u, GuildNoticeQuoteCount(u"\"Raid\" tonight'"));
}

TEST(SocialWindow, TheNameFieldHoldsTwentyBytesAndABlockedMemoFortyNine)
{
    // Typing needs only an open window with an active field, so no guild or lists are set up. The
    // plain letters count one byte each, which lets the limits be compared with the text's length.
    SocialWindowState s;
    s.open = true;
    s.nameInputFocused = true;
    for (int i = 0; i < 30; ++i)
        SocialWindowCharacter(s, u'n');
    EXPECT_EQ(20u, s.typedName.size());
    // The name field gives up its focus so that the letters go to the memo.
    s.nameInputFocused = false;
    s.editingMemo = true;
    for (const std::uint8_t tab : {std::uint8_t{2}, std::uint8_t{4}})
    {
        s.tab = tab;
        // Both pages edit the same text, so it is emptied; otherwise the 50 letters of the first
        // round would remain for the second.
        s.memoEditText.clear();
        for (int i = 0; i < 60; ++i)
            SocialWindowCharacter(s, u'm');
        EXPECT_EQ(tab == 2 ? 50u : 49u, s.memoEditText.size());
    }
}

TEST(SocialWindow, GuildNameLabelsColourMastersAndForgetCharactersThatLeft)
{
    GuildModel guild;
    GuildProfile profile;
    profile.guildName = "Dawnguard";
    profile.masterName = "Brin";
    guild.profiles[1] = profile;
    // Id 40 has an empty guild name and id 50 no entry at all; neither gets a label, which leaves
    // ids 7, 20 and 30.
    guild.guildNames = {{7, "Dawnguard"}, {20, "Dawnguard"}, {30, "Ashen"}, {40, ""}};
    std::map<std::uint32_t, bool> cache;
    // The local character first, then the nearby ones by id; no guild name, no label; a name not
    // known yet is no master.
    const std::map<std::uint32_t, std::string> nearby{{20, "Brin"}, {30, ""}, {40, "Cael"}, {50, "Dara"}};
    const std::vector<GuildNameLabel> labels = BuildGuildNameLabels(guild, 7, "Ayla", nearby, cache);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_TRUE(labels[0].own);
    EXPECT_EQ(labels[0].colour, kGuildMemberLabelColour);
    EXPECT_EQ(labels[1].id, 20u);
    EXPECT_EQ(labels[1].guildName, u"Dawnguard");
    EXPECT_EQ(labels[1].colour, kGuildMasterLabelColour);
    EXPECT_EQ(labels[2].id, 30u);
    EXPECT_EQ(labels[2].colour, kGuildMemberLabelColour);
    // Id 30 is absent because its name is still empty: no answer is kept until there is a name to
    // look up.
    EXPECT_EQ(cache.size(), 4u); // Ayla, Brin, Cael, Dara
    // Brin stays a master while in view even if the table changes; leaving clears the cache.
    guild.profiles.clear();
    // With the profiles gone, the master's colour can only come from the cache.
    EXPECT_EQ(BuildGuildNameLabels(guild, 7, "Ayla", nearby, cache)[1].colour, kGuildMasterLabelColour);
    // Nobody is near in this call, so just the local character's entry survives.
    BuildGuildNameLabels(guild, 7, "Ayla", {}, cache);
    EXPECT_EQ(cache.size(), 1u);
    // Brin is looked up afresh after leaving, finds no profile and gets the member colour.
    EXPECT_EQ(BuildGuildNameLabels(guild, 7, "Ayla", nearby, cache)[1].colour, kGuildMemberLabelColour);
}

TEST(SocialWindow, KeptGuildNameLabelsFollowEveryChangeTheyRead)
{
    // The kept labels against labels built every time (with a master cache of their own), over
    // changes of the guild, the names, the own character and who is near.
    GuildModel guild;
    guild.guildNames = {{20, "Dawnguard"}, {30, "Ashen"}};
    NearbyPlayerTable table;
    for (std::uint32_t id : {20u, 30u, 40u})
        table.characters[id].id = id;
    // The explicit length of 7 keeps the NUL and the two letters behind it in the string; the
    // labels must use only "Brin".
    table.characters[20].name = std::string("Brin\0xx", 7);
    std::uint32_t ownId = 7;
    std::string ownName = "Ayla";
    // The context takes the own id at the time of the call, so a step that changes it affects the
    // later frames.
    const auto guildFrame = [&](std::uint16_t opcode, std::vector<std::uint8_t> payload)
    {
        GuildUpdateContext context;
        context.ownId = ownId;
        ApplyGuildPacket(guild, {opcode, std::move(payload)}, context);
    };
    const auto enter = [&](std::uint32_t id, const std::string& name)
    {
        table.characters[id].id = id;
        table.characters[id].name = name;
        // The name was written straight into the table, so the change has to be noted by hand for
        // the cache to see it.
        table.noteLabelChange();
    };
    GuildProfile ashen;
    ashen.number = 2;
    ashen.guildName = "Ashen";
    ashen.masterName = "Cael";
    // The steps run in this order on the same guild and table and build on each other: id 40 first
    // gets a name, then a guild. A step that writes to `guildNames` directly also calls
    // `noteChange` or `addProfile`. The last one swaps in a fresh table, which must still be seen
    // as a change.
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"nothing yet", [] {}},
        {"a master's profile", [&] {
             GuildProfile dawn;
             dawn.number = 1;
             dawn.guildName = "Dawnguard";
             dawn.masterName = "Brin";
             guild.addProfile(dawn);
         }},
        {"the own guild", [&] { guild.setOwnGuildName("Ashen", ownId); }},
        {"a name for a guildless character", [&] { enter(40, "Cael"); }},
        {"its guild", [&] { guild.guildNames[40] = "Ashen"; guild.noteChange(); }},
        {"a master entering", [&] { enter(50, "Cael"); guild.guildNames[50] = "Ashen"; guild.addProfile(ashen); }},
        {"a name arriving", [&] { table.applyPacket({0x0303, [] {
                                     std::vector<std::uint8_t> bytes(70, 0);
                                     bytes[0] = 30;
                                     bytes[43] = 'D';
                                     return bytes;
                                 }()}); }},
        {"a guild name forgotten", [&] {
             GuildUpdateContext context;
             context.ownId = ownId;
             context.visibleIds = {30};
             guild.forgetGuildName(context, 30);
         }},
        {"the own guild by a frame", [&] {
             std::vector<std::uint8_t> bytes{1, 5, 0, 0, 0, 0};
             const std::string name = "Lakeward";
             bytes.insert(bytes.end(), name.begin(), name.end());
             // Zeros fill the payload to 31 bytes, so the name is followed by a terminator.
             bytes.resize(31, 0);
             guildFrame(0x0D08, bytes);
         }},
        {"the own name", [&] { ownName = "Ayla2"; }},
        {"the own id", [&] { ownId = 8; guild.guildNames[8] = "Ashen"; guild.noteChange(); }},
        {"leaving the guild by a frame", [&] { guildFrame(0x0D09, {1}); }},
        {"a character leaving", [&] { table.applyPacket({0x0202, {50, 0, 0, 0}}); }},
        {"the table emptied", [&] { table.clear(); }},
        {"a new table", [&] { table = NearbyPlayerTable{}; enter(20, "Brin"); }},
    };
    GuildNameLabelCache cache;
    // Whether someone counts as a master can depend on what was known when first seen, so the
    // comparison needs a cache that lives through the same steps as the tested one.
    std::map<std::uint32_t, bool> masters;
    // Without a NUL, `find` gives npos and `substr` returns the whole name.
    const auto field = [](const std::string& name) { return name.substr(0, name.find('\0')); };
    using Row = std::tuple<std::uint32_t, bool, std::u16string, std::uint32_t>;
    // Labels have no equality of their own, so their four fields are compared as tuples.
    const auto rows = [](const std::vector<GuildNameLabel>& labels)
    {
        std::vector<Row> out;
        for (const GuildNameLabel& label : labels)
            out.emplace_back(label.id, label.own, label.guildName, label.colour);
        return out;
    };
    for (const auto& [what, change] : changes)
    {
        SCOPED_TRACE(what);
        change();
        std::map<std::uint32_t, std::string> names;
        for (const auto& [id, player] : table.characters)
            names[id] = field(player.name);
        const std::vector<Row> expected = rows(BuildGuildNameLabels(guild, ownId, field(ownName), names, masters));
        // Each step must lead to a rebuild, the first because nothing has been built yet. The
        // second call, with the same inputs, must report false and leave the labels as they were.
        EXPECT_TRUE(cache.refresh(guild, ownId, ownName, table));
        EXPECT_EQ(rows(cache.labels()), expected);
        EXPECT_FALSE(cache.refresh(guild, ownId, ownName, table)); // nothing changed since
        EXPECT_EQ(rows(cache.labels()), expected);
    }
}

} // namespace
} // namespace native
