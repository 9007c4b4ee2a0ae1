/*
 * Checks the window layout functions against a real config file in a temporary folder. The fixture
 * writes raw settings, the tests call readers and writers, and stored() looks at the resulting
 * text without going through the layout code. Within a test the file keeps its contents between
 * steps, so many expectations depend on keys left by earlier store() or writer calls. Section
 * parsing, section choice, clamping and the size list are tested without a file.
 */
#include "client/settings/window_layout.h"

#include "client/settings/original_config.h"
#include "platform/test_temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace native
{
namespace
{

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// GoogleTest builds a new fixture object for each test, so one test's stored keys are not carried
// to the next through these members.
class WindowLayout : public ::testing::Test
{
  protected:
    // Must stay declared before config, whose initializer uses it; members are initialized in
    // declaration order.
    platform::TestTempFolder folder;
    fs::path config = folder / "game.toml";

    // Stores the resolution that InterfaceSectionName reads. It does not alter the client size,
    // which the tests pass to the readers separately.
    void resolution(const char16_t* width, const char16_t* height)
    {
        WriteOriginalConfigValues(config, {{u"VIDEO", u"SIZE_X", width}, {u"VIDEO", u"SIZE_Y", height}});
    }
    // Merges keys into a section: those not named keep their values, which lets a test change x
    // and still rely on an earlier y.
    void store(std::u16string section, std::vector<std::pair<std::u16string, std::u16string>> values)
    {
        std::vector<OriginalConfigEdit> edits;
        for (auto& [key, value] : values)
        {
            edits.push_back({section, key, value});
        }
        WriteOriginalConfigValues(config, edits);
    }
    // Returns the text as stored, so a test can tell what a writer wrote from what a reader would
    // clamp or replace. An absent key gives nullopt.
    std::optional<std::u16string> stored(std::u16string_view section, std::u16string_view key)
    {
        return ReadOriginalConfigValue(config, section, key);
    }
};

TEST(InterfaceSections, NamesParseOnlyInTheirStrictForm)
{
    // The separator may be X or x, but the prefix must be upper case. Five digits with a leading
    // zero pass and six digits fail, as do a zero, a missing number and a space between digits.
    const std::pair<std::u16string_view, std::optional<ClientSize>> cases[] = {
        {u"INTERFACE_1024X768", ClientSize{1024, 768}},
        {u"INTERFACE_1024x768", ClientSize{1024, 768}},
        {u"INTERFACE_01024X768", ClientSize{1024, 768}},
        {u"INTERFACE_102400X768", std::nullopt},
        {u"INTERFACE_X768", std::nullopt},
        {u"INTERFACE_1024X", std::nullopt},
        {u"INTERFACE_0X768", std::nullopt},
        {u"INTERFACE_", std::nullopt},
        {u"interface_1024X768", std::nullopt},
        {u"INTERFACE_10 4X768", std::nullopt},
        {u"INTERFACE", std::nullopt},
    };
    for (const auto& [name, size] : cases)
    {
        // The narrow copy is made for the failure message; it works because the names are plain
        // ASCII.
        EXPECT_EQ(ParseInterfaceSectionSize(name), size) << std::string(name.begin(), name.end());
    }
}

TEST(InterfaceSections, ChoiceForACustomSize)
{
    // Neither candidate matches exactly; 1600 x 900 is the nearer one, though it comes second.
    EXPECT_EQ(ChooseInterfaceSection({1700, 950}, {{1920, 1080}, {1600, 900}}), (ClientSize{1600, 900}));
    // A lone candidate is taken even from another aspect class, here class 2 for a class 3 size.
    EXPECT_EQ(ChooseInterfaceSection({2560, 1080}, {{1920, 1080}}), (ClientSize{1920, 1080}));
    EXPECT_EQ(ChooseInterfaceSection({2560, 1080}, {}), (ClientSize{2560, 1080}));
    // The exact match wins from second place, so order settles ties and not the whole choice.
    EXPECT_EQ(ChooseInterfaceSection({1700, 950}, {{1920, 1080}, {1700, 950}}), (ClientSize{1700, 950}));
    // Equal scores: the earlier candidate wins.
    EXPECT_EQ(ChooseInterfaceSection({1000, 1000}, {{2000, 2000}, {500, 500}}), (ClientSize{2000, 2000}));
    // The ratios behind the five classes are about 1.33, 1.6, 1.78, 2.37 and 3.56.
    EXPECT_EQ(InterfaceAspectClass({1024, 768}), 0);
    EXPECT_EQ(InterfaceAspectClass({1680, 1050}), 1);
    EXPECT_EQ(InterfaceAspectClass({1920, 1080}), 2);
    EXPECT_EQ(InterfaceAspectClass({2560, 1080}), 3);
    EXPECT_EQ(InterfaceAspectClass({3840, 1080}), 4);
    // A zero width must still give a class, the same one as 1920 x 1080.
    EXPECT_EQ(InterfaceAspectClass({0, 1080}), 2);
}

TEST_F(WindowLayout, SectionFollowsTheStoredResolution)
{
    // Nothing has been stored yet, so this is the name used when the file gives no resolution.
    EXPECT_EQ(InterfaceSectionName(config), u"INTERFACE_1280X1024");
    resolution(u"1920", u"1080");
    EXPECT_EQ(InterfaceSectionName(config), u"INTERFACE_1920X1080");
    // Besides checking the writer, this creates the 1920X1080 section that serves as a candidate
    // for the custom sizes below.
    SaveWindowPosition(config, 1920, 1080, u"SHEET_ITEM_POS_X", u"SHEET_ITEM_POS_Y", {10, 20});
    EXPECT_EQ(stored(u"INTERFACE_1920X1080", u"SHEET_ITEM_POS_X"), u"10");
    EXPECT_EQ(ReadTomlSettingText(folder / "game.toml", u"INTERFACE_1920X1080", u"SHEET_ITEM_POS_Y"), u"20");

    resolution(u"1700", u"950");
    // 1700 x 950 has no section of its own, and 1920X1080 is the one section stored so far.
    EXPECT_EQ(InterfaceSectionName(config), u"INTERFACE_1920X1080");
    store(u"INTERFACE_1600X900", {{u"A", u"1"}});
    // A name whose size does not parse must be passed over as a candidate without disturbing the
    // choice.
    store(u"INTERFACE_junk", {{u"A", u"1"}});
    EXPECT_EQ(InterfaceSectionName(config), u"INTERFACE_1600X900");

    resolution(u"2560", u"1080");
    // Both usable sections have the same aspect ratio; the one that shares the height of 1080 is
    // chosen.
    EXPECT_EQ(InterfaceSectionName(config), u"INTERFACE_1920X1080");
}

TEST_F(WindowLayout, CustomSizeWithoutStoredSectionsUsesItsOwnName)
{
    resolution(u"2560", u"1080");
    // With no section to borrow, the custom size gets a name of its own, so a first save has
    // somewhere to go.
    EXPECT_EQ(InterfaceSectionName(config), u"INTERFACE_2560X1080");
}

TEST_F(WindowLayout, PositionsFallBackToThe1024LayoutPerKey)
{
    resolution(u"1920", u"1080");
    store(u"INTERFACE_1024X768", {{u"SHEET_SKILL_POS_X", u"40"}, {u"SHEET_SKILL_POS_Y", u"50"}});
    // Leaves x out on purpose: this y of 60 must be ignored because x is what selects the section.
    store(u"INTERFACE_1920X1080", {{u"SHEET_SKILL_POS_Y", u"60"}});
    WindowPosition position = ReadInterfacePosition(config, u"SHEET_SKILL_POS_X", u"SHEET_SKILL_POS_Y");
    EXPECT_EQ(position.x, 40);
    EXPECT_EQ(position.y, 50); // y follows x into the fallback section
    EXPECT_EQ(position.section, u"INTERFACE_1024X768");

    // The y of 60 is still stored here, yet the empty x sends both axes to the fallback section
    // again.
    store(u"INTERFACE_1920X1080", {{u"SHEET_SKILL_POS_X", u""}, {u"SHEET_QUEST_POS_X", u"7"}});
    position = ReadInterfacePosition(config, u"SHEET_SKILL_POS_X", u"SHEET_SKILL_POS_Y");
    EXPECT_EQ(position.section, u"INTERFACE_1024X768"); // an empty value counts as absent
    // Here x is found in the current section, so the lookup stays there and the missing y is
    // reported as absent.
    position = ReadInterfacePosition(config, u"SHEET_QUEST_POS_X", u"SHEET_QUEST_POS_Y");
    EXPECT_EQ(position.x, 7);
    EXPECT_EQ(position.y, std::nullopt);
    EXPECT_EQ(position.section, u"INTERFACE_1920X1080");

    // Stored values win per axis, then the clamp keeps the window inside.
    EXPECT_EQ(LoadWindowPosition(config, 1920, 1080, u"SHEET_QUEST_POS_X", u"SHEET_QUEST_POS_Y", {1000, -20},
                                 506, 488),
              (WindowPoint{7, 0}));
}

TEST(WindowClamp, OverflowComesFirst)
{
    // 100 + 580 is 680, past 640, so the window moves back to 640 - 580 = 60.
    EXPECT_EQ(ClampWindowAxis(100, 580, 640), 60);
    EXPECT_EQ(ClampWindowAxis(-5, 100, 640), 0);
    // A window larger than the client ends at a negative position: -5 + 700 overflows 640, giving
    // 640 - 700 = -60. Testing for a negative position first would give 0 instead.
    EXPECT_EQ(ClampWindowAxis(-5, 700, 640), -60);
    // The sum 2147483700 does not fit in 32 bits, so the overflow test has to use a wider type or
    // avoid the addition.
    EXPECT_EQ(ClampWindowAxis(2147483600, 100, 640), 540);
}

TEST_F(WindowLayout, PerWindowDefaultsAndClamps)
{
    resolution(u"1024", u"768");
    const std::string section = "INTERFACE_1024X768";
    // The default x is 1024 - 256.
    EXPECT_EQ(ReadMinimapPosition(config, 1024, 768), (WindowPoint{768, 128}));
    store(u"INTERFACE_1024X768", {{u"MINIMAP_POS_X", u"-5"}, {u"MINIMAP_POS_Y", u"300"}});
    // The negative x discards the whole stored pair: y returns to 128 although 300 is a valid
    // value.
    EXPECT_EQ(ReadMinimapPosition(config, 1024, 768), (WindowPoint{768, 128}));
    store(u"INTERFACE_1024X768", {{u"MINIMAP_POS_X", u"924"}});
    // The y of 300 from the earlier store now counts. The x is clamped for a width of 150: 924 +
    // 150 passes 1024, so it becomes 874.
    EXPECT_EQ(ReadMinimapPosition(config, 1024, 768), (WindowPoint{874, 300}));

    // The default x lies 596 left of the right edge, 640 - 596 = 44.
    EXPECT_EQ(ReadStatusSheetPosition(config, 640, 768), (WindowPoint{44, 150}));
    store(u"INTERFACE_1024X768", {{u"SHEET_STATUS_POS_X", u"100"}});
    // The clamp uses a width of 580, so a stored 100 becomes 640 - 580 = 60, while the missing y
    // keeps its default.
    EXPECT_EQ(ReadStatusSheetPosition(config, 640, 768), (WindowPoint{60, 150}));

    EXPECT_EQ(ReadPartyMiniBarPosition(config, 200, 50), (WindowPoint{35, 50}));
    EXPECT_EQ(ReadQuickSlotPotionPosition(config, 1024, 768), (WindowPoint{548, 81}));
    EXPECT_EQ(ReadStatusInfoBarPosition(config, 1024, 768), (WindowPoint{256, 0}));
    EXPECT_EQ(ReadStatusMiniBarPosition(config, 1024, 768), (WindowPoint{0, 0}));
    EXPECT_EQ(ReadGuildSheetPosition(config, 1024, 768), (WindowPoint{674, 0}));
    // Both map board defaults lie 270 left of and 290 above the client centre: 512 - 270 = 242 and
    // 384 - 290 = 94.
    EXPECT_EQ(ReadMapBoardPosition(config, 1024, 768), (WindowPoint{242, 94}));
    EXPECT_EQ(ReadMapBoardPosition(config, 800, 600), (WindowPoint{130, 10}));
    store(u"INTERFACE_1024X768", {{u"MAPBOARD_POS_X", u"900"}, {u"MAPBOARD_POS_Y", u"-3"}});
    // Clamping uses a width of 541, so 900 becomes 1024 - 541 = 483, and the negative y becomes 0.
    EXPECT_EQ(ReadMapBoardPosition(config, 1024, 768), (WindowPoint{483, 0}));

    // Each pair has one dimension out of range, so width and height are both shown to be checked.
    for (auto [w, h] : {std::pair{0, 768}, std::pair{1024, 32769}})
    {
        try
        {
            ReadStatusMiniBarPosition(config, w, h);
            // Reached when the reader returns instead of throwing; without it the loop would pass
            // with no exception at all.
            ADD_FAILURE();
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "Invalid original status-minibar viewport");
        }
        EXPECT_THROW(ReadStatusInfoBarPosition(config, w, h), std::runtime_error);
    }
}

TEST_F(WindowLayout, WritersUseTheCurrentSection)
{
    resolution(u"1920", u"1080");
    // The negative x replaces both axes with the default, so the y of 5 is lost and 1920 - 256 =
    // 1664 is stored.
    SaveMinimapPosition(config, 1920, 1080, {-1, 5});
    EXPECT_EQ(stored(u"INTERFACE_1920X1080", u"MINIMAP_POS_X"), u"1664");
    EXPECT_EQ(stored(u"INTERFACE_1920X1080", u"MINIMAP_POS_Y"), u"128");
    SaveStatusSheetPosition(config, 1920, 1080, std::nullopt);
    // With no position given, the default is written: 1920 - 596 = 1324.
    EXPECT_EQ(stored(u"INTERFACE_1920X1080", u"SHEET_STATUS_POS_X"), u"1324");
    SaveMapBoardPosition(config, 1920, 1080, {-7, 3});
    // The map board writer keeps the negative value, unlike the minimap writer above.
    EXPECT_EQ(stored(u"INTERFACE_1920X1080", u"MAPBOARD_POS_X"), u"-7");

    EXPECT_EQ(ReadInterfaceIntPair(config, u"BUFFBAR_POS_X", u"BUFFBAR_POS_Y"), std::nullopt);
    WriteInterfaceIntPair(config, u"BUFFBAR_POS_X", u"BUFFBAR_POS_Y", WindowPoint{3, -4});
    // The -4 comes back unchanged, which shows that this pair is not clamped.
    EXPECT_EQ(ReadInterfaceIntPair(config, u"BUFFBAR_POS_X", u"BUFFBAR_POS_Y"), (WindowPoint{3, -4}));
    WriteInterfaceIntPair(config, u"BUFFBAR_POS_X", u"BUFFBAR_POS_Y", std::nullopt);
    // Both keys must go; a single one left behind would be half a position.
    EXPECT_EQ(stored(u"INTERFACE_1920X1080", u"BUFFBAR_POS_X"), std::nullopt);
    EXPECT_EQ(stored(u"INTERFACE_1920X1080", u"BUFFBAR_POS_Y"), std::nullopt);
    // The pair has no fallback section.
    store(u"INTERFACE_1024X768", {{u"NOTICE_POS_X", u"1"}, {u"NOTICE_POS_Y", u"2"}});
    EXPECT_EQ(ReadInterfaceIntPair(config, u"NOTICE_POS_X", u"NOTICE_POS_Y"), std::nullopt);
}

TEST_F(WindowLayout, QuickSlotLayoutRoundTrips)
{
    resolution(u"1024", u"768");
    QuickSlotLayout layout = ReadQuickSlotLayout(config, 1024, 768);
    // Nothing is stored yet, so these are the defaults for 1024 x 768, given even for the two
    // hidden bars.
    EXPECT_EQ(layout.main.x, 289);
    EXPECT_FALSE(layout.main.vertical);
    EXPECT_EQ(layout.firstExtra.x, 971);
    EXPECT_TRUE(layout.firstExtra.vertical);
    EXPECT_EQ(layout.secondExtra.x, 918);
    EXPECT_EQ(layout.secondExtra.y, 180);
    EXPECT_FALSE(layout.firstExtraShown || layout.secondExtraShown);

    layout.main = {10, 700, true};
    layout.secondExtraShown = true;
    WriteQuickSlotLayout(config, 1024, 768, layout);
    // Flags are stored as the upper-case words TRUE and FALSE, not as numbers.
    EXPECT_EQ(stored(u"INTERFACE_1024X768", u"QUICKSLOT_CHANGE"), u"TRUE");
    EXPECT_EQ(stored(u"INTERFACE_1024X768", u"QUICKSLOT_PLUS"), u"FALSE");
    const QuickSlotLayout back = ReadQuickSlotLayout(config, 1024, 768);
    EXPECT_TRUE(back.main.vertical);
    EXPECT_EQ(back.main.x, 10);
    EXPECT_EQ(back.main.y, 768 - 446); // clamped with the vertical size
    EXPECT_TRUE(back.secondExtraShown);
    EXPECT_FALSE(back.firstExtraShown);
}

TEST_F(WindowLayout, RevolverSizeFollowsOrientationAndAddSlot)
{
    resolution(u"1024", u"768");
    // The counts differ per page so that a size computed from the wrong page shows up.
    const std::array<std::int32_t, 4> slots = {2, 4, 6, 8};
    RevolverSlotLayout layout = ReadRevolverSlotLayout(config, 1024, 768, slots);
    EXPECT_EQ(layout.x, 646);
    EXPECT_EQ(layout.width, 158);
    EXPECT_EQ(layout.height, 53);

    store(u"INTERFACE_1024X768", {{u"REVOLVERSLOT_POS_X", u"1000"},
                                  {u"REVOLVERSLOT_POS_Y", u"700"},
                                  {u"REVOLVERSLOT_CHANGE", u"VERTICAL"},
                                  {u"REVOLVERADDSLOT", u"ON"},
                                  {u"REVOLVERADDSLOT_PAGE", u"1"}});
    layout = ReadRevolverSlotLayout(config, 1024, 768, slots);
    // Vertical with the add slot on: the width is 2 * 53 = 106, and page 1 has 4 slots, so the
    // height is 4 * 40 + 36 = 196. Both sizes then drive the clamp below.
    EXPECT_EQ(layout.width, 106);
    EXPECT_EQ(layout.height, 196);
    EXPECT_EQ(layout.x, 1024 - 106);
    EXPECT_EQ(layout.y, 768 - 196);

    // The lower-case words do not match and count as horizontal and off. Page 4 is one past the
    // last page, so it becomes 0.
    store(u"INTERFACE_1024X768", {{u"REVOLVERSLOT_CHANGE", u"vertical"},
                                  {u"REVOLVERADDSLOT", u"on"},
                                  {u"REVOLVERADDSLOT_PAGE", u"4"}});
    layout = ReadRevolverSlotLayout(config, 1024, 768, slots);
    EXPECT_FALSE(layout.vertical);
    EXPECT_FALSE(layout.addSlotShown);
    EXPECT_EQ(layout.addSlotPage, 0);

    // Page 7 is out of range and must not reach the file; the writer stores 0 instead.
    layout.addSlotPage = 7;
    layout.addSlotShown = true;
    WriteRevolverSlotLayout(config, 1024, 768, layout);
    EXPECT_EQ(stored(u"INTERFACE_1024X768", u"REVOLVERADDSLOT_PAGE"), u"0");
    EXPECT_EQ(stored(u"INTERFACE_1024X768", u"REVOLVERADDSLOT"), u"ON");
    EXPECT_EQ(stored(u"INTERFACE_1024X768", u"REVOLVERSLOT_CHANGE"), u"HORIZONTAL");
    layout = ReadRevolverSlotLayout(config, 1024, 768, slots);
    // Page 0 has 2 slots. In the horizontal form the slot count sets the width and the height is
    // 106, the reverse of the vertical case.
    EXPECT_EQ(layout.width, 2 * 40 + 36);
    EXPECT_EQ(layout.height, 106);
}

TEST_F(WindowLayout, SecondExtraBarPagePerCharacter)
{
    // Accepted text is one digit from 0 to 4. The leading space and the two-digit number guard
    // against a lenient number parser.
    const std::pair<std::u16string, std::optional<std::uint8_t>> cases[] = {{u"3", 3},
                                                                            {u"0", 0},
                                                                            {u"5", std::nullopt},
                                                                            {u"12", std::nullopt},
                                                                            {u"", std::nullopt},
                                                                            {u" 1", std::nullopt}};
    for (const auto& [text, page] : cases)
    {
        // The character identity in decimal digits is the key, so each character has its own entry
        // in the section.
        WriteOriginalConfigValues(config, {{u"QUICKSLOT_PLUS2_PAGE", u"123456", text}});
        EXPECT_EQ(ReadQuickSlotPlus2Page(config, 123456), page);
    }
    WriteQuickSlotPlus2Page(config, 42, 4);
    EXPECT_EQ(ReadQuickSlotPlus2Page(config, 42), 4);
    // Identity 43 has nothing stored and must not pick up the page of 42.
    EXPECT_EQ(ReadQuickSlotPlus2Page(config, 43), std::nullopt);
}

TEST(WindowSizes, ChoicesAreUniqueBoundedAndLargestFirst)
{
    // 2560 x 1440 is over the maximum and 0 x 0 is no usable size, so both are dropped.
    const std::vector<ClientSize> modes = {{1920, 1080}, {2560, 1440}, {1280, 1024}, {0, 0}};
    // 1280 x 1024 is also a monitor mode and must appear once. 1920 x 1200 fits in width but not
    // in height, so both dimensions are checked against the maximum.
    const std::vector<ClientSize> standard = {
        {800, 600}, {1280, 1024}, {1920, 1200}, {1600, 900}, {1440, 1000}};
    // 1600 x 900 and 1440 x 1000 have equal areas: the wider comes first.
    EXPECT_THAT(WindowedSizeChoices(modes, standard, {1920, 1080}),
                ElementsAre(ClientSize{1920, 1080}, ClientSize{1600, 900}, ClientSize{1440, 1000},
                            ClientSize{1280, 1024}, ClientSize{800, 600}));
}

} // namespace
} // namespace native
