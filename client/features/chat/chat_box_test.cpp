/*
 * Checks the chat box without a window, from its stored settings to the rows it shows. Layout
 * tests load and save through an in-memory map in place of the config file. Pointer tests share a
 * fixture whose session hands the same box, input line and log to every handler, so a press leaves
 * the state that the next move, release or wheel call works on. View tests pass log lines to the
 * row builder and compare text, colour and place, and the last one compares rows kept between
 * frames with rows built anew.
 */
#include "client/features/chat/chat_box.h"
#include "client/features/chat/chat_state.h"
#include "client/features/chat/command_helpers.h"
#include "client/foundation/game_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace native
{
namespace
{

using Settings = std::map<std::u16string, std::u16string>;

// The reader holds a reference to the map, so the map must outlive it. Keys are joined as
// section/key, and a key not in the map gives nothing, which is different from a present but empty
// value.
ChatSettingReader ReaderOf(const Settings& settings)
{
    return [&settings](std::u16string_view section, std::u16string_view key) -> std::optional<std::u16string>
    {
        const auto found = settings.find(std::u16string(section) + u"/" + std::u16string(key));
        if (found == settings.end())
            return std::nullopt;
        return found->second;
    };
}

TEST(ChatBoxLayoutTest, SettingsGiveTabsFiltersAndPlace)
{
    struct Case
    {
        Settings settings;
        std::vector<std::u16string> names;
        bool categoryTwoShown;
        ChatBoxRectangle rect; // on an 800 x 600 interface
    };
    // The default place: at the left edge, with y = 600 - 10 rows x 16 - 220 = 220.
    const ChatBoxRectangle standard{0, 220, 5, 5};
    // The tab count takes leading digits and is held between 1 and 5: 9 gives five tabs, -3 gives
    // one and 3x gives three. Names lose blanks and punctuation and are cut to six characters; one
    // with nothing left becomes Tab n, counted from 1. In the filter 1101 the third digit hides
    // category 2. An x of 1234567 drops the whole place, while 9000 is taken and held at 800 - 350
    // = 450.
    const std::vector<Case> cases = {
        {{}, {u"Chat"}, true, standard},
        {{{u"QUILLMERE/CHAT_TAB_COUNT", u"9"}}, {u"Chat", u"Tab 2", u"Tab 3", u"Tab 4", u"Tab 5"}, true, standard},
        {{{u"QUILLMERE/CHAT_TAB_COUNT", u"-3"}}, {u"Chat"}, true, standard},
        {{{u"QUILLMERE/CHAT_TAB_COUNT", u"3x"}, {u"QUILLMERE/CHAT_TAB_NAME_1", u"Tr ade!"},
          {u"QUILLMERE/CHAT_TAB_NAME_2", u"!!"}},
         {u"Chat", u"Trade", u"Tab 3"},
         true,
         standard},
        {{{u"QUILLMERE/CHAT_TAB_NAME_0", u"Abcdefgh"}, {u"QUILLMERE/CHAT_TAB_FILTER_0", u"1101"}},
         {u"Abcdef"},
         false,
         standard},
        // Three of the four place keys: none is taken.
        {{{u"QUILLMERE/CHAT_X", u"40"}, {u"QUILLMERE/CHAT_Y", u"50"}, {u"QUILLMERE/CHAT_SIZE0", u"3"}},
         {u"Chat"},
         true,
         standard},
        {{{u"QUILLMERE/CHAT_X", u"1234567"}, {u"QUILLMERE/CHAT_Y", u"50"}, {u"QUILLMERE/CHAT_SIZE0", u"3"},
          {u"QUILLMERE/CHAT_SIZE1", u"4"}},
         {u"Chat"},
         true,
         standard},
        {{{u"QUILLMERE/CHAT_X", u"40"}, {u"QUILLMERE/CHAT_Y", u"-100"}, {u"QUILLMERE/CHAT_SIZE0", u"50"},
          {u"QUILLMERE/CHAT_SIZE1", u"4"}},
         {u"Chat"},
         true,
         {40, -12, 20, 4}},
        {{{u"QUILLMERE/CHAT_X", u"9000"}, {u"QUILLMERE/CHAT_Y", u"9000"}, {u"QUILLMERE/CHAT_SIZE0", u"2"},
          {u"QUILLMERE/CHAT_SIZE1", u"3"}},
         {u"Chat"},
         true,
         {450, 344, 2, 3}},
    };
    for (const Case& c : cases)
    {
        ChatBoxLayout layout;
        LoadChatBoxLayout(layout, ReaderOf(c.settings));
        std::vector<std::u16string> names;
        for (const ChatTab& tab : layout.tabs)
            names.push_back(tab.name);
        EXPECT_EQ(names, c.names);
        // Reads the working filter and not the tab's own, so loading must also copy the current
        // tab's filter into it.
        EXPECT_EQ(layout.activeFilter[2], c.categoryTwoShown);
        // Out-of-range places are pulled in: y -100 stops at -12 and 50 upper rows become 20,
        // while y 9000 with 2 + 3 rows stops at 344, which is 600 - 5 x 16 - 176.
        EXPECT_EQ(ChatBoxRect(layout, 800, 600), c.rect);
    }
}

TEST(ChatBoxLayoutTest, SavedLayoutComesBackAfterARestart)
{
    Settings file;
    // Joins section and key just as the reader does; with another separator the reload below would
    // find nothing and fall back to defaults.
    const ChatSettingWriter writer = [&file](const std::vector<OriginalConfigEdit>& edits)
    {
        for (const OriginalConfigEdit& edit : edits)
            file[edit.section + u"/" + edit.key] = edit.value.value_or(u"");
    };
    ChatBoxLayout layout;
    layout.tabs.push_back({u"Party", kChatAllCategories});
    layout.currentTab = 1;
    layout.activeFilter[6] = false; // the working copy is saved into the current tab
    layout.alwaysShowBackground = false;
    layout.customPosition = true;
    layout.storedX = 30;
    layout.storedY = 100;
    layout.storedUpperRows = 3;
    layout.storedLowerRows = 7;
    SaveChatBoxLayout(layout, writer);
    // One digit per category in index order, so the 0 of category 6 is the seventh digit.
    EXPECT_EQ(file[u"QUILLMERE/CHAT_TAB_FILTER_1"], u"11111101");

    ChatBoxLayout loaded;
    LoadChatBoxLayout(loaded, ReaderOf(file));
    ASSERT_EQ(loaded.tabs.size(), 2u);
    EXPECT_EQ(loaded.tabs[1].name, u"Party");
    EXPECT_FALSE(loaded.tabs[1].filter[6]);
    EXPECT_FALSE(loaded.alwaysShowBackground);
    // This place lies within the limits of an 800 x 600 interface, so it must come back exactly
    // and not as a clamped value.
    EXPECT_EQ(ChatBoxRect(loaded, 800, 600), (ChatBoxRectangle{30, 100, 3, 7}));
}

// The environment points at the fixture's own log and links, and the click callback captures this,
// so a fixture must not be copied or moved once built. A session holds references into it and must
// not outlive it. The measure function counts 6 pixels per character, which makes text widths
// predictable.
struct BoxFixture
{
    ChatBox box;
    ChatInputState input;
    ChatChannelState channels;
    ChatLog log;
    std::deque<ChatLinkRecord> links;
    int clicks = 0;
    ChatBoxPointerEnv env;
    BoxFixture()
    {
        env.log = &log;
        env.links = &links;
        env.interfaceWidth = 800;
        env.interfaceHeight = 600;
        env.measure = [](std::u16string_view text) { return static_cast<std::int32_t>(text.size()) * 6; };
        env.playClick = [this] { ++clicks; };
    }
    ChatBoxSession session() { return {box, input, channels, env}; }
    void add(int channel, const std::string& text, int times = 1)
    {
        for (int i = 0; i < times; ++i)
        {
            std::uint64_t offset = 0;
            log.addLine(channel, text, offset, {});
        }
    }
};

TEST(ChatBoxPointerTest, TabStripRenamesAddsAndRemoves)
{
    BoxFixture f;
    ChatBoxSession s = f.session();
    OpenChatInput(f.input, f.channels, ChatChannel::Party);
    f.input.text += "Raid #1 team";
    const ChatBoxRectangle r = ChatBoxRect(f.box.layout, 800, 600);
    ASSERT_TRUE(ChatTabStripMouseDown(s, r.x + 10, r.y + 20)); // the current tab
    // The typed text becomes the name: "Raid #1 team" loses its blanks and the #, and Raid1team is
    // cut to six characters. The channel prefix is not part of the name and stays in the input
    // line.
    EXPECT_EQ(f.box.layout.tabs[0].name, u"Raid1t");
    EXPECT_EQ(f.input.text, "@ ");
    for (int i = 0; i < 5; ++i) // "+" right of the tabs; the fifth press adds nothing
        ChatTabStripMouseDown(s, r.x + 8 + 46 * static_cast<int>(f.box.layout.tabs.size()) + 2, r.y + 20);
    // Tabs are 46 pixels apart starting at 8, so "+" moves right with each added tab and its place
    // is worked out again before each press. One tab plus four additions reaches the limit of
    // five.
    EXPECT_EQ(f.box.layout.tabs.size(), 5u);
    EXPECT_EQ(f.box.layout.tabs[4].name, u"Tab 5");
    // One rename press and five presses on "+" make six clicks, so the press that adds nothing
    // still sounds.
    EXPECT_EQ(f.clicks, 6);
    // Set to nonzero values so that the reset on removing a tab can be seen.
    f.box.pointer.scroll = {3, 4};
    ChatTabStripMouseDown(s, r.x + 8 + 46 * 5 + 20, r.y + 20); // "-"
    EXPECT_EQ(f.box.layout.tabs.size(), 4u);
    EXPECT_EQ(f.box.layout.currentTab, 3u);
    EXPECT_EQ(f.box.pointer.scroll, (std::array<float, 2>{0, 0}));
}

TEST(ChatBoxPointerTest, DraggingMovesAndResizesWithTheBottomKept)
{
    BoxFixture f;
    f.box.layout.customPosition = true;
    f.box.layout.storedX = 100;
    f.box.layout.storedY = 100;
    f.box.layout.storedUpperRows = 3;
    f.box.layout.storedLowerRows = 5;
    ChatBoxSession s = f.session();
    // The splitter lies (upper rows + 4) x 16 below the top.
    ASSERT_TRUE(ChatTabStripMouseDown(s, 150, 100 + 7 * 16 + 2));
    // 200 pixels would be more than 12 rows, but the lower pane keeps at least one, so 3 + 5
    // becomes 7 + 1. The sum of 8 is unchanged, which keeps the bottom edge in place.
    ChatBoxMouseMove(s, 150, 100 + 7 * 16 + 2 + 200);
    EXPECT_TRUE(ChatBoxMouseUp(s, 150, 400));
    EXPECT_EQ(ChatBoxRect(f.box.layout, 800, 600), (ChatBoxRectangle{100, 100, 7, 1}));
    // The title strip moves the box; beyond the interface it is held inside.
    ASSERT_TRUE(ChatTabStripMouseDown(s, 200, 120));
    // The pointer moves by +1000 and -30 from the press, so x would be 1100 and is held at 800 -
    // 350 = 450, while y goes from 100 to 70.
    ChatBoxMouseMove(s, 1200, 90);
    ChatBoxMouseUp(s, 1200, 90);
    EXPECT_EQ(ChatBoxRect(f.box.layout, 800, 600), (ChatBoxRectangle{450, 70, 7, 1}));
}

TEST(ChatBoxPointerTest, FilterPopupTogglesCategoriesAndWheelScrolls)
{
    BoxFixture f;
    f.add(34, "area line", 30);
    f.add(35, "party line", 30);
    ChatBoxSession s = f.session();
    const ChatBoxRectangle r = ChatBoxRect(f.box.layout, 800, 600);
    const std::int32_t lines = r.upperRows + r.lowerRows;
    // Button 0 pressed and released on its square opens the filter popup.
    ASSERT_TRUE(ChatBoxMouseDown(s, r.x + 5, r.y + lines * 16 + 110));
    ASSERT_TRUE(ChatBoxMouseUp(s, r.x + 5, r.y + lines * 16 + 110));
    EXPECT_EQ(f.box.pointer.popup, 2);
    // Category 4 ("Area") at (29, 141) of the panel.
    ASSERT_TRUE(ChatBoxMouseDown(s, r.x + 380 + 33, r.y + lines * 16 - 76 + 145));
    EXPECT_FALSE(f.box.layout.activeFilter[4]);
    // Only the 30 party lines are left of 60, because channel 34 belongs to category 4.
    EXPECT_EQ(CountFilteredLines(f.log.chatLines(), f.box.layout.activeFilter), 30u);

    const std::int32_t lowerPaneY = r.y + r.upperRows * 16 + 80;
    struct Wheel
    {
        std::int32_t delta;
        float scroll;
    };
    // The scroll carries over from entry to entry, so their order matters. 30 still makes one
    // step, 240 makes four (1 + 4 = 5), -240 goes back to 1, and -120 would give -1 but stops at
    // 0. 6000 stops at 21, the 30 shown lines less the 9 visible ones; counting the hidden area
    // lines would let it run to 51.
    for (const Wheel& w : {Wheel{30, 1}, Wheel{240, 5}, Wheel{-240, 1}, Wheel{-120, 0}, Wheel{6000, 21}})
    {
        ASSERT_TRUE(ChatBoxMouseWheel(s, r.x + 100, lowerPaneY, w.delta));
        EXPECT_EQ(f.box.pointer.scroll[1], w.scroll) << w.delta;
    }
    // The box is 350 wide with its right edge included, so 351 is the first column outside, and
    // the handler leaves the wheel to others.
    EXPECT_FALSE(ChatBoxMouseWheel(s, r.x + 351, lowerPaneY, 120));
}

TEST(ChatBoxViewTest, FilteredScrollSkipsShownLines)
{
    BoxFixture f;
    for (int i = 0; i < 10; ++i)
    {
        f.add(35, "party " + std::to_string(i));
        f.add(34, "area " + std::to_string(i));
    }
    ChatFilterFlags filter = kChatAllCategories;
    filter[4] = false; // areas hidden
    // The scroll of 3 passes over party 9, 8 and 7. Counting hidden lines too would pass over area
    // 9, party 9 and area 8, and start at party 8.
    const std::vector<ChatRow> rows = BuildChatRows(f.log.chatLines(), 9, 286, false, 3, filter, {});
    ASSERT_EQ(rows.size(), 7u); // ten party lines, three scrolled away
    EXPECT_EQ(rows.front().pieces.front().text, u"party 6");
    EXPECT_EQ(rows.back().pieces.front().text, u"party 0");
    // The base y belongs to the newest row, and each older row lies 16 pixels higher.
    EXPECT_EQ(rows[1].y, 286 - 16);
}

TEST(ChatBoxViewTest, SystemNumbersGmHeadsAndLinksAreColoured)
{
    ChatLog log;
    std::uint64_t offset = 0;
    log.addLine(19, "Gained 1,250 exp at A12.", offset, {});
    log.addLine(18, "Found 3 coins", offset, {});
    log.addLine(34, "Hello [Sword] 7", offset, {});
    ChatLine gm;
    gm.channel = 34;
    gm.text = "[GM] hi";
    gm.gmLine = true;
    // A copy of the list, so that a line with its GM mark set by hand can follow as the newest.
    ChatLog::Lines lines(log.chatLines().begin(), log.chatLines().end());
    lines.push_back(gm);
    // The colour has its top bit set and does not fit a signed int as written, hence the cast; the
    // piece must carry the same bits back as an unsigned value.
    const std::vector<LinkToken> links{{u"[Sword]", static_cast<int>(0xFF00FF00)}};
    const std::vector<ChatRow> rows = BuildChatRows(lines, 10, 100, false, 0, kChatAllCategories, links);
    ASSERT_EQ(rows.size(), 1u + log.chatLines().size());
    EXPECT_EQ(rows[0].pieces[0].text, u"[GM] ");
    EXPECT_EQ(rows[0].pieces[0].colour, 0xFFFFBE28u);
    EXPECT_TRUE(rows[0].pieces[1].gm);
    ASSERT_EQ(rows[1].pieces.size(), 3u);
    EXPECT_EQ(rows[1].pieces[1].text, u"[Sword]");
    EXPECT_EQ(rows[1].pieces[1].colour, 0xFF00FF00u);
    EXPECT_EQ(rows[1].pieces[2].text, u" 7"); // no highlighting on channel 34

    const std::vector<ChatRow> system = BuildChatRows(log.systemLines(), 10, 100, false, 0, kChatAllCategories, {});
    ASSERT_EQ(system.size(), 2u);
    // The pieces are the text before the number, the number 1,250 and the rest. A12 stays in the
    // rest because its digits follow a letter.
    ASSERT_EQ(system[1].pieces.size(), 3u);
    EXPECT_EQ(system[1].pieces[1].text, u"1,250");
    EXPECT_EQ(system[1].pieces[1].colour, 0xFFFFFF00u); // green line: yellow number
    EXPECT_EQ(system[0].pieces[1].colour, 0xFFFFFFFFu); // yellowish line: white number
}

TEST(ChatBoxViewTest, NumberRunsAndFades)
{
    // Commas and points between digits belong to the number, but the point after 1,250.5 has no
    // digit behind it and goes to the text.
    const std::vector<NumberRun> runs = SplitNumberRuns(u"A12 costs 1,250.5. Done");
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, u"A12 costs ");
    EXPECT_EQ(runs[1].text, u"1,250.5");
    EXPECT_EQ(runs[2].text, u". Done");

    // Ages and results share their order. Opacity is one half 150 ms after the start and again 450
    // ms before the end, and an age equal to the lifetime already counts as ended.
    const std::vector<AnnouncementFade> fades = AnnouncementFades({150, 9550, 10000, 0}, 10000);
    EXPECT_NEAR(fades[0].opacity, 0.5f, 1e-5f);
    EXPECT_NEAR(fades[1].opacity, 0.5f, 1e-5f);
    EXPECT_EQ(fades[2].opacity, 0.0f);
    EXPECT_NEAR(fades[3].offset, 1.5f, 1e-5f); // the ended entry no longer pushes
}

TEST(ChatBoxGeometryTest, HelpersHoldTheirEdges)
{
    const ChatBoxFrame frame{10, 20, 10};
    // Left 10 plus width 350 gives 360, which is still inside; y 60 is below the upper limit of 20
    // + 32 = 52.
    EXPECT_TRUE(ChatBoxContains(false, 360, 60, frame));
    EXPECT_FALSE(ChatBoxContains(false, 361, 60, frame));
    EXPECT_EQ(ChannelMenuRow(10, 200, 200), std::nullopt);
    // The bottom coordinate itself belongs to no row, and row 0 is the top one, 90 pixels above it
    // here.
    EXPECT_EQ(ChannelMenuRow(10, 110, 200), 0);
    // Points are relative to the box, so the frame's 10 and 20 are not added. The check box begins
    // at x 409 and includes 409 + 16 = 425; 426 is outside.
    EXPECT_EQ(ChatFilterCheckboxHits(2, frame, 380 + 29 + 16, 16 * 10 - 76 + 55 + 16), std::vector<std::int32_t>{0});
    EXPECT_TRUE(ChatFilterCheckboxHits(2, frame, 380 + 29 + 17, 16 * 10 - 76 + 55).empty());
    // One step per 60, cut toward zero, but at least one in the direction turned: 150 gives 2 and
    // 30 gives 1.
    for (const auto& [amount, steps] : std::vector<std::pair<int, int>>{{30, 1}, {-30, -1}, {150, 2}, {-240, -4}})
        EXPECT_EQ(ChatWheelSteps(amount), steps) << amount;
    EXPECT_FALSE(ChatSettingEnabled(u"FALSE"));
    EXPECT_TRUE(ChatSettingEnabled(u"false"));
    EXPECT_TRUE(ChatSettingEnabled(std::nullopt));
}

TEST(ChatBoxWorldTest, FinalConsonantUsesTheGameCodePage)
{
    // The code page is shared by the whole process, so it is put back at the end. The checks
    // between are EXPECT and not ASSERT, so a failure still reaches that restore.
    const std::uint32_t before = GameCodePage();
    SetGameCodePage(949);
    EXPECT_TRUE(EndsWithFinalConsonant("\xC7\xD1"));  // a syllable with a final consonant
    EXPECT_FALSE(EndsWithFinalConsonant("\xB0\xA1")); // one without
    EXPECT_FALSE(EndsWithFinalConsonant("ab"));
    SetGameCodePage(before);
}

TEST(ChatBoxViewTest, KeptPaneRowsEqualAFreshBuildAfterEveryChange)
{
    // The box keeps its panes' rows between frames; after every change the view it gives equals
    // one built afresh, and a view of an unchanged box shares the kept rows.
    ChatBox box;
    ChatState chat;
    ChatInputState input;
    ChatChannelState channels;
    ChatContext context;
    ChatBoxViewInput in;
    in.active = true;
    in.interfaceWidth = 800;
    in.interfaceHeight = 600;
    std::uint8_t linkColour = 2;
    // Captured by reference, so a later step can change a link's colour without touching the link
    // or the log.
    in.itemColourIndex = [&linkColour](std::uint16_t) { return std::optional<std::uint8_t>(linkColour); };
    const auto say = [&](int channel, std::string text) { AddChatLine(chat, context, channel, text); };
    // The steps run in this order on one box and add up, so each depends on those before it.
    // Several change just one thing that kept rows rely on: replacing the link's text leaves the
    // number of links the same, and changing its colour leaves the links themselves the same, so a
    // check of the count alone would keep stale rows.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"nothing yet", [] {}},
        {"lines said",
         [&]
         {
             // Fourteen lines are more than the nine the conversation pane shows, so the later
             // scroll has older lines to bring in.
             for (int i = 0; i < 14; ++i)
             {
                 say(19, "You gained " + std::to_string(100 + i) + " experience points.");
                 say(0, "Speaker" + std::to_string(i) + " : look at [Blade] here");
             }
         }},
        {"conversation scrolled", [&] { box.pointer.scroll[1] = 3.0f; }},
        {"system scrolled", [&] { box.pointer.scroll[0] = 2.0f; }},
        {"a category filtered", [&] { box.layout.activeFilter[0] = false; }},
        {"colour codes on", [&] { channels.colourIndex = 2; }},
        {"a link recorded",
         [&]
         {
             ChatLinkRecord link;
             link.visibleText = "[Blade]";
             link.item[0] = 1;
             chat.links.push_back(link);
         }},
        {"the link's colour changed", [&] { linkColour = 5; }},
        {"another link in its place", [&] { chat.links.back().visibleText = "[Sword]"; }},
        {"the interface resized", [&] { in.interfaceHeight = 720; }},
        {"one more line", [&] { say(0, "Late : [Blade] again"); }},
        {"a new world", [&] { ResetChatForWorld(box, chat, input, channels); }},
        {"a line in the new world", [&] { say(19, "Welcome."); }},
    };
    for (const auto& [name, change] : changes)
    {
        SCOPED_TRACE(name);
        change();
        const ChatBoxView kept = BuildChatBoxView(box, chat, input, channels, in);
        // Same layout and pointer state but no kept rows, so this view has to be built from
        // nothing.
        ChatBox freshBox{box.layout, box.pointer, {}};
        const ChatBoxView fresh = BuildChatBoxView(freshBox, chat, input, channels, in);
        // Stops here when a pane has no rows, since the next lines dereference them.
        ASSERT_TRUE(kept.upperRows && kept.lowerRows && fresh.upperRows && fresh.lowerRows);
        EXPECT_EQ(*kept.upperRows, *fresh.upperRows);
        EXPECT_EQ(*kept.lowerRows, *fresh.lowerRows);
        EXPECT_EQ(kept.upperCount, fresh.upperCount);
        EXPECT_EQ(kept.lowerCount, fresh.lowerCount);
        // Nothing changed since the kept view, so the handles themselves are compared and not the
        // rows: an equal but newly built list would fail.
        const ChatBoxView again = BuildChatBoxView(box, chat, input, channels, in);
        EXPECT_EQ(again.upperRows, kept.upperRows);
        EXPECT_EQ(again.lowerRows, kept.lowerRows);
    }
    // After the new world only its one line is left.
    const ChatBoxView last = BuildChatBoxView(box, chat, input, channels, in);
    EXPECT_EQ(last.upperRows->size(), 1u);
    EXPECT_TRUE(last.lowerRows->empty());
}

} // namespace
} // namespace native
