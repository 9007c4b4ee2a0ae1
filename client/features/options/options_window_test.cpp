/*
 * Exercises OptionsWindow from outside, the way the game drives it: tests send it actions or
 * pointer presses in viewport coordinates and then look at what came of them. Results are read
 * from four places: the view and the picture built from it, the model's edited and applied values,
 * the config file in a temporary folder, and what RecordingOptionsHost noted down. Tests that need
 * stored settings read go through load; the fixture hands its values over with adopt instead. The
 * last tests check the picture's labels, geometry and slider texts, two of them without a window.
 */
#include "client/features/options/options_test_host.h"
#include "client/features/options/options_layout.h"
#include "client/features/options/options_picture.h"
#include "client/features/options/options_window.h"

#include "client/settings/original_config.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace native
{
namespace
{

class OptionsWindowTest : public ::testing::Test
{
  protected:
    // The order of these members matters, because C++ builds them as declared and destroys them in
    // reverse: config is made from folder, and window keeps a reference to host, so host has to
    // exist first and go last.
    platform::TestTempFolder folder;
    std::filesystem::path config = folder / "game.toml";
    testing::RecordingOptionsHost host;
    OptionsWindow window{host};

    // Starts from default-constructed option values and the default key table, with the window
    // open on the menu (page 0) and the host in the world unless a test changes that.
    void SetUp() override
    {
        HotkeyTable keys{};
        InitDefaultKeyBindings(keys);
        window.adopt(config, CharacterOptionValues{}, GameOptionValues{}, keys);
        window.openCharacterOptions();
    }

    // An empty string means no error was recorded, which lets the same call serve as an expected
    // value and as the text printed when a check fails.
    std::string lastError() const { return host.errors.empty() ? std::string() : host.errors.back(); }
    void press(const OptionsAction& action) { window.runOptionsAction(action); }
    // Presses the centre of a control given relative to the window.
    void clickRelative(const OptionsRect& rect)
    {
        // The window's rectangle is taken from a fresh view at each click, so the point stays
        // right after a page change. For {427, 300, 12, 10} the press lands at 433, 305 from the
        // window's corner. Press and release share that point, so a control grabbed here is not
        // dragged.
        const OptionsRect w = OptionsWindowRect(window.buildOptionsView());
        const std::int32_t x = w.x + rect.x + rect.width / 2;
        const std::int32_t y = w.y + rect.y + rect.height / 2;
        window.pressOptionsWindow(x, y);
        window.releaseOptionsWindow(x, y);
    }
};

TEST_F(OptionsWindowTest, ActionsThatRefuseNameTheirReason)
{
    // The page serves twice: it is opened before the action and expected again after it, because a
    // refused action has to leave the player where they were.
    struct Case
    {
        std::int32_t page; // opened first (0 the menu)
        OptionsAction action;
        const char* text;
    };
    // An action is a kind and an index: kind 8 asks for the defaults, 6 is OK, and 5 is a renderer
    // checkbox. Kinds 8 and 6 do work on pages with values of their own, so it is the menu that
    // makes them fail here.
    const Case cases[] = {
        {0, {8, 0}, "Cannot reset Options categories"},
        {0, {6, 0}, "Categories have no original settings to commit"},
        {6, {5, 1}, "Renderer checkbox is unavailable"}, // VSYNC is on
        {6, {5, 4}, "Renderer checkbox is unavailable"},
        {0, {4, 0}, "Unexpected original Options action"},
        {0, {10, 0}, "Unexpected original Options action"},
        {0, {17, 0}, "Unexpected original Options action"},
        {0, {22, 0}, "Unexpected original Options action"},
    };
    for (const Case& c : cases)
    {
        // Without clearing, a case that reported nothing would pass on the error left by the case
        // before it.
        host.errors.clear();
        // Reopening brings the window back to the menu; the fifth case depends on it, since the
        // one before leaves page 6 showing.
        window.openCharacterOptions();
        if (c.page == 6)
            window.openRendererOptions();
        press(c.action);
        EXPECT_EQ(lastError(), std::string("Character Options: ") + c.text);
        EXPECT_EQ(window.page(), c.page);
    }
    host.world = false;
    window.openCharacterOptions();
    press({1, 5}); // the help entry exists only in the world
    EXPECT_EQ(lastError(), "Character Options: This original Options operation has not been rebuilt");
}

TEST_F(OptionsWindowTest, MenuOpensPagesAndTheWorldEntriesLeaveOrClose)
{
    // Menu indexes are not page numbers: entry 2 opens page 3, while entry 5 opens page 7.
    press({1, 2});
    EXPECT_EQ(window.page(), 3);
    press({7, 0}); // Cancel on a page goes back to the menu
    EXPECT_EQ(window.page(), 0);
    EXPECT_TRUE(window.isOpen());
    // The window only asks the host to leave, passing 7 for entry 6, and goes on working: the next
    // press still opens the guide.
    press({1, 6});
    EXPECT_EQ(host.leaveRequests, (std::vector<std::int32_t>{7}));
    press({1, 5});
    EXPECT_EQ(window.page(), 7);
    // A menu action is accepted while another page is showing, so this closes the window straight
    // from page 7 without passing through the menu.
    press({1, 8});
    EXPECT_FALSE(window.isOpen());
    EXPECT_TRUE(window.closeCharacterOptions()); // already closed: nothing changes
    EXPECT_FALSE(window.isOpen());
    window.openCharacterOptions();
    press({7, 0}); // Cancel on the menu closes the window in the world
    EXPECT_FALSE(window.isOpen());
    EXPECT_TRUE(host.errors.empty()) << lastError();
}

TEST_F(OptionsWindowTest, GuidePageTakesTabsTopicsTrackWheelAndThumb)
{
    press({1, 5});
    ASSERT_EQ(window.page(), 7);
    // Builds a new view on each call, so the checks below see the scroll and topic as they are now
    // and not a copy from before the last press.
    const auto help = [&] { return window.buildOptionsView().help; };
    EXPECT_FALSE(help().categorySet);
    clickRelative(HelpCategoryTabRect(2));
    EXPECT_EQ(help().category, 2u);
    EXPECT_TRUE(help().categorySet);
    clickRelative(HelpTopicButtonRect(2, 8));
    EXPECT_EQ(help().topic, 8u);
    // A page that does not scroll keeps its scroll at 0 whatever moves it.
    const OptionsRect w = OptionsWindowRect(window.buildOptionsView());
    // The result tells whether the wheel was taken, not whether something moved: over the guide
    // page it is true even at scroll 0 with nowhere to go.
    EXPECT_TRUE(window.scrollOptionsHelp(w.x + 200, w.y + 200, -120));
    EXPECT_EQ(help().scroll, 0u);

    clickRelative(HelpCategoryTabRect(0));
    clickRelative(HelpTopicButtonRect(0, 3)); // the long chat page: 400 rows to scroll
    ASSERT_EQ(help().topic, 3u);
    // The topic opens at scroll 0 with its thumb at the top, so this press at y 305 falls below it
    // and pages down by 400 / 5 = 80 rows.
    clickRelative({427, 300, 12, 10}); // the track under the thumb: a fifth of the range
    EXPECT_EQ(help().scroll, 80u);
    // One wheel notch of -120 moves 15 rows down, from 80 to 95.
    EXPECT_TRUE(window.scrollOptionsHelp(w.x + 200, w.y + 200, -120));
    EXPECT_EQ(help().scroll, 95u);
    EXPECT_FALSE(window.scrollOptionsHelp(w.x + 450, w.y + 200, -120)); // outside the page
    // By the same rate a delta of 2 would come to a quarter of a row, yet it moves one whole row
    // up, 95 to 94, so small wheel steps are not lost.
    EXPECT_TRUE(window.scrollOptionsHelp(w.x + 200, w.y + 200, 2));
    EXPECT_EQ(help().scroll, 94u);
    // The thumb dragged to the track's end scrolls to the range.
    const std::int32_t thumbTop = w.y + 131 + HelpThumbOffset(400, 94.0f, 38);
    window.pressOptionsWindow(w.x + 432, thumbTop + 5);
    window.trackOptionsPointer(w.x + 432, thumbTop + 400);
    window.releaseOptionsWindow(w.x + 432, thumbTop + 400);
    EXPECT_EQ(help().scroll, 400u);
    EXPECT_TRUE(host.errors.empty()) << lastError();
}

TEST_F(OptionsWindowTest, GraphicPageCommitsThroughOk)
{
    press({1, 0});
    press({13, 2}); // CLOAK off
    // The toggle reaches the edited values alone; the applied ones and the file follow at OK,
    // which then returns to the menu.
    EXPECT_FALSE(window.model()->edited().graphic.graphicFlags[kCloakGraphicFlag]);
    EXPECT_TRUE(window.model()->applied().graphic.graphicFlags[kCloakGraphicFlag]);
    press({6, 0});
    // This test sets no client size, and OK applies the resolution although the list was not
    // touched. The next test sets one and expects no such call.
    EXPECT_EQ(host.resolutionApplies, 1);
    EXPECT_FALSE(window.model()->applied().graphic.graphicFlags[kCloakGraphicFlag]);
    EXPECT_EQ(ReadOriginalConfigValue(config, u"VIDEO", u"CLOAK"), u"FALSE");
    EXPECT_EQ(window.page(), 0);
}

TEST_F(OptionsWindowTest, GraphicPageStartsAtTheWindowsSizeAndOkResizesOnlyForAChosenOne)
{
    // The stored options name 1280 x 1024 (id 1); the window is 1280 x 720 (id 6).
    host.client = {1280, 720};
    // Opening the page replaces the stored id 1 with the one that matches the client area, so the
    // size the player sees is the size the page names.
    press({1, 0});
    EXPECT_EQ(window.model()->edited().graphic.resolutionId, 6);
    press({13, 2}); // CLOAK off
    press({6, 0});
    // Nothing was picked from the list, so OK leaves the window's size alone, but id 6 still
    // becomes the applied resolution along with the changed flag.
    EXPECT_EQ(host.resolutionApplies, 0);
    EXPECT_EQ(window.model()->applied().graphic.resolutionId, 6);
    EXPECT_EQ(ReadOriginalConfigValue(config, u"VIDEO", u"CLOAK"), u"FALSE");

    // A size the table lacks starts as the custom size.
    host.client = {1300, 700};
    // With no table entry for 1300 x 700, the custom id is used and the width and height are
    // carried in their own fields; the id alone would not tell the size.
    press({1, 0});
    EXPECT_EQ(window.model()->edited().graphic.resolutionId, kCustomResolutionId);
    EXPECT_EQ(window.model()->edited().graphic.customWidth, 1300);
    EXPECT_EQ(window.model()->edited().graphic.customHeight, 700);

    // A resolution taken from the list is applied, even the window's own size.
    clickRelative(ResolutionFieldRect());
    const OptionsRect w = OptionsWindowRect(window.buildOptionsView());
    const OptionsRect first = ResolutionListRowRect(0);
    // The pointer has to be tracked over the row before the press. Hovering sets the pending
    // resolution and the press stores whatever is pending, so a press without it would store the
    // earlier choice.
    window.trackOptionsPointer(w.x + first.x + 4, w.y + first.y + 4);
    window.pressOptionsWindow(w.x + first.x + 4, w.y + first.y + 4);
    window.releaseOptionsWindow(w.x + first.x + 4, w.y + first.y + 4);
    ASSERT_NE(window.model()->edited().graphic.resolutionId, kCustomResolutionId);
    press({6, 0});
    EXPECT_EQ(host.resolutionApplies, 1);
    // The client size is read when the page opens, so it has to change before the action that
    // opens it.
    host.client = {1280, 720};
    press({1, 0});
    clickRelative(ResolutionFieldRect());
    const OptionsRect own = ResolutionListRowRect(3); // 1280 x 720
    window.trackOptionsPointer(w.x + own.x + 4, w.y + own.y + 4);
    window.pressOptionsWindow(w.x + own.x + 4, w.y + own.y + 4);
    window.releaseOptionsWindow(w.x + own.x + 4, w.y + own.y + 4);
    // The id was already 6 when the page opened. The count going from 1 to 2 below therefore comes
    // from the act of picking, not from a difference between the sizes.
    EXPECT_EQ(window.model()->edited().graphic.resolutionId, 6);
    press({6, 0});
    EXPECT_EQ(host.resolutionApplies, 2);
    EXPECT_TRUE(host.errors.empty()) << lastError();
}

TEST_F(OptionsWindowTest, ResolutionListPreviewsOnHoverAndStoresOnTheNextPress)
{
    press({1, 0});
    clickRelative(ResolutionFieldRect());
    EXPECT_TRUE(window.buildOptionsView().resolutionListOpen);
    const OptionsRect w = OptionsWindowRect(window.buildOptionsView());
    const OptionsRect fourth = ResolutionListRowRect(3);
    window.trackOptionsPointer(w.x + fourth.x + 4, w.y + fourth.y + 4);
    EXPECT_EQ(window.buildOptionsView().pendingResolutionId, 6); // 1280 x 720
    EXPECT_EQ(window.model()->edited().graphic.resolutionId, 1);  // not committed by the hover

    // The next press stores it and closes the list; it starts no slider drag even on a knob.
    const OptionsRect knob = OptionsSliderKnob(GraphicSliderRect(1), 4, 2.0f);
    // With the list closed, a press here would take hold of the brightness knob, standing at step
    // 2 of 4. The open list consumes the press first, which is why the drag kind stays 0.
    window.pressOptionsWindow(w.x + knob.x + 2, w.y + knob.y + 2);
    EXPECT_EQ(window.model()->edited().graphic.resolutionId, 6);
    EXPECT_FALSE(window.buildOptionsView().resolutionListOpen);
    EXPECT_EQ(window.drag().kind, 0);
    window.releaseOptionsWindow(w.x + knob.x + 2, w.y + knob.y + 2);

    // While a modal dialog is up, moving the pointer clears the hovered action, so nothing behind
    // the dialog stays highlighted.
    host.modal = true;
    window.trackOptionsPointer(w.x + 10, w.y + 10);
    EXPECT_FALSE(window.hovered());
}

// The colour depth is the display's: its drop-down shows the depth dimmed, and a press on its box
// or its arrow opens no list.
TEST_F(OptionsWindowTest, ColourDepthDropDownIsDimmedAndNeverOpens)
{
    press({1, 0});
    const OptionsRect w = OptionsWindowRect(window.buildOptionsView());
    const OptionsRect box = ColorDepthFieldRect();
    // The two offsets hit the left part of the box and the arrow near its right end, as either
    // could open a list of its own.
    for (const std::int32_t dx : {4, box.width - 6})
    {
        window.pressOptionsWindow(w.x + box.x + dx, w.y + box.y + 6);
        window.releaseOptionsWindow(w.x + box.x + dx, w.y + box.y + 6);
        EXPECT_FALSE(window.buildOptionsView().colorDepthListOpen);
    }
    const OptionsWindowView graphics = BuildOptionsPicture(window.buildOptionsView());
    const auto depth = std::find_if(graphics.items.begin(), graphics.items.end(),
                                    [](const OptionsDrawItem& item) { return item.value == u"32-bit"; });
    // An assertion, not an expectation: the lines below dereference the iterator, which must not
    // be the end.
    ASSERT_NE(depth, graphics.items.end());
    EXPECT_EQ(depth->kind, OptionsDrawItem::Kind::Dropdown);
    EXPECT_FALSE(depth->enabled);
    EXPECT_FALSE(depth->selected);
    EXPECT_EQ(std::count_if(graphics.items.begin(), graphics.items.end(),
                            [](const OptionsDrawItem& item) { return item.kind == OptionsDrawItem::Kind::ListRow; }),
              0);
}

TEST_F(OptionsWindowTest, DraggingTheGammaKnobSnapsOnRelease)
{
    press({1, 0});
    const OptionsRect w = OptionsWindowRect(window.buildOptionsView());
    const OptionsRect slider = GraphicSliderRect(1);
    const OptionsRect knob = OptionsSliderKnob(slider, 4, 2.0f);
    // Pressing exactly on the knob's left edge makes the grab offset 0, so the pointer's x is the
    // knob's x for the rest of the drag.
    window.pressOptionsWindow(w.x + knob.x, w.y + knob.y + 4); // grab offset 0
    EXPECT_EQ(window.drag().kind, 10);
    // The same x gives step 3 during the drag and step 4 after release, so it lies between the
    // two: the preview takes the lower step and the release snaps to the upper. Only x is handed
    // to the slider, so the y of 150 has no effect.
    window.trackOptionsPointer(w.x + slider.x + 15 + 310, w.y + 150);
    EXPECT_EQ(window.activeGamma(), 3); // the frame previews the edited gamma
    window.releaseOptionsWindow(w.x + slider.x + 15 + 310, w.y + 150);
    EXPECT_EQ(window.model()->edited().graphic.gamma, 4);
    EXPECT_EQ(window.drag().kind, 0);
}

TEST_F(OptionsWindowTest, KeyCaptureChecksTheKey)
{
    press({1, 4}); // "Hotkeys", page 5
    ASSERT_EQ(window.page(), 5);
    struct Case
    {
        std::size_t row;
        std::uint8_t code;
        bool stillWaiting;
        std::optional<std::u16string> message;
        std::uint8_t stored; // at the row's position afterwards
    };
    HotkeyTable defaults{};
    InitDefaultKeyBindings(defaults);
    // Row 3 runs through the outcomes: Escape gives up, a refused key keeps the wait going and
    // leaves the binding alone, and a free key is stored and ends it. The fourth case takes its
    // key from row 32, which shows that the search for duplicates goes beyond the row being set.
    const Case cases[] = {
        {3, 0x01, false, std::nullopt, defaults[3]},      // Escape ends the wait unchanged
        {19, 0x01, false, std::nullopt, 0x01},            // "Close window" takes Escape
        {3, 0x3F, true, u"reserved", defaults[3]},        // F5
        {3, defaults[32], true, u"in use", defaults[3]},  // held by a target key
        {3, 0x2D, false, std::nullopt, 0x2D},             // X is free
    };
    for (const Case& c : cases)
    {
        host.messages.clear();
        press({2, c.row});
        // True for refused keys as well: while a capture is waiting the key belongs to the window
        // and must not reach the game.
        EXPECT_TRUE(window.captureHotkey(c.code));
        // The cast prints the code as a number; an 8-bit value would be streamed as a character.
        EXPECT_EQ(window.waitsForHotkey(), c.stillWaiting) << int(c.code);
        EXPECT_EQ(host.messages.empty() ? std::nullopt : std::optional(host.messages.back()), c.message);
        EXPECT_EQ(window.buildOptionsView().keyNames[c.row], HotkeyKeyName(c.stored));
        window.endOptionsDrag();
    }
    EXPECT_FALSE(window.captureHotkey(0x2D)); // no capture: the key goes on to the game
}

TEST_F(OptionsWindowTest, ExtraPageDefaultRestoresAllButSavesItsOwnPositions)
{
    // Page 5 first binds row 3 to 0x2D, stored in decimal as 45. Resetting page 4 and pressing OK
    // there must then leave that row alone, both in the file and in the applied table, while page
    // 4's own positions are written.
    press({1, 4});
    press({2, 3});
    window.captureHotkey(0x2D);
    press({6, 0}); // saves KEY3 = X
    ASSERT_EQ(ReadOriginalConfigValue(config, u"OPTION", u"KEY3"), u"45");

    press({1, 3}); // "Extra hotkeys", page 4
    press({8, 0});
    press({6, 0});
    EXPECT_EQ(ReadOriginalConfigValue(config, u"OPTION", u"KEY3"), u"45");
    EXPECT_EQ(window.keyBindings()[3], 0x2D);
    EXPECT_TRUE(ReadOriginalConfigValue(config, u"OPTION", u"TARGET_KEY9").has_value());
}

TEST_F(OptionsWindowTest, RendererPageOkWritesOnceAndAppliesWhatChanged)
{
    window.openRendererOptions();
    ASSERT_EQ(window.page(), 6);
    press({5, 2}); // Show FPS
    press({6, 0});
    EXPECT_TRUE(host.errors.empty()) << lastError();
    EXPECT_EQ(host.latencies, (std::vector<std::int32_t>{2}));
    EXPECT_EQ(host.gameOptionApplies, 1);
    EXPECT_TRUE(window.appliedGame().showFps);
    EXPECT_FALSE(window.isOpen()); // OK on page 6 closes the window in the world
    // This section stores a switch as 1 or 0, unlike the VIDEO flags, which are written as TRUE or
    // FALSE.
    EXPECT_EQ(ReadOriginalConfigValue(config, u"D3D12", u"SHOW_FPS"), u"1");
    // The frame limit and the universal search were not edited and are still written, as the
    // records go out on each save. The keys in the loop below are written on change only, so their
    // absence shows they were skipped.
    EXPECT_TRUE(ReadOriginalConfigValue(config, u"D3D12", u"FRAME_LIMIT").has_value());
    EXPECT_TRUE(ReadOriginalConfigValue(config, u"D3D12", u"UNIVERSAL_SEARCH").has_value());
    for (const char16_t* unchanged : {u"LIGHTING", u"MODERN_SHADOWS", u"UI_SCALE", u"NAMEPLATE_STYLE"})
        EXPECT_FALSE(ReadOriginalConfigValue(config, u"D3D12", unchanged).has_value());
    EXPECT_TRUE(host.displayRequests.empty());

    // A display change goes to the host; an invalid frame limit stops the save before any write.
    window.openRendererOptions();
    GameOptionValues invalid = window.editedGame();
    invalid.renderer.frameLimit = 100;
    // A second window is used because adopt accepts the bad frame limit as it is, leaving the
    // refusal to the save. The save is called directly, since runOptionsAction would report the
    // failure to the host and not let it be thrown here.
    OptionsWindow other{host};
    other.adopt(config, CharacterOptionValues{}, invalid, window.keyBindings());
    other.openRendererOptions();
    EXPECT_THROW(other.saveRendererOptions(), std::runtime_error);
    host.latencies.clear();
    window.runOptionsAction({1, 0}); // leaves page 6 for the graphic page: nothing saved
    window.openRendererOptions();
    // The edited mode 1 differs from the display's mode 0, so OK sends one request. The first OK
    // of this test had no display edit and sent none.
    host.display.mode = 0;
    DisplayModeSettings borderless;
    borderless.mode = 1;
    window.setDisplayEdited(borderless);
    press({6, 0});
    ASSERT_EQ(host.displayRequests.size(), 1u);
    EXPECT_EQ(host.displayRequests[0].mode, 1);
}

TEST_F(OptionsWindowTest, AGreetingTurnedOffOutsideTheWindowStaysOffThroughALaterOk)
{
    // The welcome-back window's "Don't show automatically" writes the setting and tells the window.
    window.setWelcomeBack(false);
    window.openRendererOptions();
    EXPECT_FALSE(window.editedGame().singles.welcomeBack);
    press({5, 2}); // any other change, then OK
    press({6, 0});
    EXPECT_TRUE(host.errors.empty()) << lastError();
    EXPECT_EQ(ReadOriginalConfigValue(config, u"D3D12", u"WELCOME_BACK"), u"0");
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// Settings a player edited by hand: what the strict readers refuse falls back and is said,
// the lenient ones clamp, and the model is made once.
TEST(OptionsLoad, HandEditedSettingsFallBackOrClampAndLoadOnce)
{
    platform::TestTempFolder folder;
    const std::filesystem::path config = folder / "game.toml";
    // Out-of-range values meet different treatment: a frame limit of 100 is refused and becomes
    // 144, gamma 9 is cut to its top step 4, and colour depth 24 ends as 32. The cloak flag,
    // display mode and key 13 are valid and must come through unchanged.
    WriteOriginalConfigValues(config, {{u"D3D12", u"FRAME_LIMIT", u"100"},
                                       {u"VIDEO", u"COLOR", u"24"},
                                       {u"VIDEO", u"GAMMA", u"9"},
                                       {u"VIDEO", u"CLOAK", u"FALSE"},
                                       {u"D3D12", u"SMART_HUD_LEVEL", u"7"},
                                       {u"D3D12", u"DISPLAY_MODE", u"1"},
                                       {u"OPTION", u"KEY13", u"45"}});
    testing::RecordingOptionsHost host;
    // The fixture's window would not do here, because adopt already gives it a model and load
    // reads the settings only when there is none.
    OptionsWindow window{host};
    const std::vector<std::string> ignored = window.load(config, 1, 2);
    // One text for several corrected values: only the refusal of the renderer record is reported,
    // while the others are adjusted silently.
    ASSERT_EQ(ignored.size(), 1u);
    EXPECT_EQ(ignored[0], "CONFIG.INI value ignored: Invalid D3D12 renderer settings");
    EXPECT_EQ(window.appliedGame().renderer.frameLimit, 144);
    EXPECT_EQ(window.model()->applied().graphic.colorDepth, 32);
    EXPECT_EQ(window.model()->applied().graphic.gamma, 4);
    EXPECT_FALSE(window.model()->applied().graphic.graphicFlags[kCloakGraphicFlag]);
    EXPECT_EQ(window.appliedGame().singles.smartHudLevel, 1);
    EXPECT_EQ(window.appliedGame().lighting, 1); // the recommendation without a LIGHTING key
    EXPECT_EQ(window.loadedDisplay().mode, 1);
    EXPECT_EQ(window.keyBindings()[13], 45);

    // The file now says 0 and the recommended lighting differs too, yet the second load must
    // change nothing, or it would discard the values in use.
    WriteOriginalConfigValues(config, {{u"VIDEO", u"GAMMA", u"0"}});
    EXPECT_TRUE(window.load(config, 0, 2).empty()); // later loads keep the model
    EXPECT_EQ(window.model()->applied().graphic.gamma, 4);
}

// The labels a page shows, in draw order, for the kinds asked for.
std::vector<std::u16string> PictureLabels(const OptionsWindowView& picture, OptionsDrawItem::Kind kind)
{
    // The labels are copied out, so the list stays valid after a temporary picture is gone.
    std::vector<std::u16string> labels;
    for (const OptionsDrawItem& item : picture.items)
        if (item.kind == kind)
            labels.push_back(item.label);
    return labels;
}

TEST_F(OptionsWindowTest, TearingBoxIsDimmedUntilTheSwapChainCanTearWithVsyncOff)
{
    window.openRendererOptions();
    // Returns an empty optional when the box is not drawn, so a box that vanished cannot pass for
    // one that is dimmed. The full checkbox list is compared on each call as well, because dimming
    // must not remove or reorder a row.
    const auto tearingBox = [this]
    {
        const OptionsWindowView picture = BuildOptionsPicture(window.buildOptionsView());
        EXPECT_EQ(PictureLabels(picture, OptionsDrawItem::Kind::Checkbox),
                  (std::vector<std::u16string>{u"VSync (sync to monitor refresh)",
                                               u"Allow tearing (VSync off)", u"Show FPS", u"Reduce motion"}));
        const auto box = std::find_if(picture.items.begin(), picture.items.end(),
                                      [](const OptionsDrawItem& item)
                                      { return item.label == u"Allow tearing (VSync off)"; });
        return box == picture.items.end() ? std::optional<bool>{} : std::optional<bool>{box->enabled};
    };
    EXPECT_EQ(tearingBox(), std::optional<bool>{false}); // no tearing and VSync on
    host.tearing = true;
    EXPECT_EQ(tearingBox(), std::optional<bool>{false}); // VSync still on
    // Turns VSync off, the second of the two conditions. Tearing support alone was not enough one
    // step earlier, and both together enable the box.
    press({5, 0});
    EXPECT_EQ(tearingBox(), std::optional<bool>{true});
}

TEST_F(OptionsWindowTest, PagesShowTheirTitlesSectionsLabelsAndValueTexts)
{
    OptionsWindowView menu = BuildOptionsPicture(window.buildOptionsView());
    EXPECT_EQ(menu.title, u"Settings // System");
    EXPECT_EQ(PictureLabels(menu, OptionsDrawItem::Kind::Button).size(), 10u); // nine entries, the renderer
    EXPECT_EQ(PictureLabels(menu, OptionsDrawItem::Kind::Button).back(), u"D3D12 renderer");
    EXPECT_EQ(PictureLabels(menu, OptionsDrawItem::Kind::Line).size(), 2u); // above "Back to play" and the renderer
    EXPECT_TRUE(menu.menu && menu.keyCap);

    press({1, 0});
    const OptionsWindowView graphics = BuildOptionsPicture(window.buildOptionsView());
    EXPECT_EQ(graphics.title, u"Settings // Graphics");
    // Text and section labels are pooled, so the check asks that each heading is drawn without
    // fixing which of the two kinds draws it.
    std::vector<std::u16string> texts = PictureLabels(graphics, OptionsDrawItem::Kind::Text);
    for (const std::u16string& section : PictureLabels(graphics, OptionsDrawItem::Kind::Section))
        texts.push_back(section);
    for (const std::u16string_view section : {u"Display", u"World", u"Effects", u"Color depth"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), section), texts.end()) << std::string(section.begin(), section.end());
    EXPECT_EQ(PictureLabels(graphics, OptionsDrawItem::Kind::Checkbox),
              (std::vector<std::u16string>{u"Shadow effect", u"Water surface effect", u"Capes", u"Helmets",
                                           u"Effects"}));
    std::vector<std::u16string> values;
    for (const OptionsDrawItem& item : graphics.items)
        if (item.kind == OptionsDrawItem::Kind::Slider || item.kind == OptionsDrawItem::Kind::Dropdown)
            values.push_back(item.value);
    // Guards the fixed indexes below: in draw order, value 1 is the colour depth and value 3 the
    // brightness.
    ASSERT_EQ(values.size(), 6u);
    EXPECT_TRUE(values[1].ends_with(u"-bit")) << std::string(values[1].begin(), values[1].end());
    EXPECT_EQ(values[3].substr(values[3].size() - 4), u" / 4"); // brightness has four steps
    EXPECT_EQ(PictureLabels(graphics, OptionsDrawItem::Kind::Button),
              (std::vector<std::u16string>{u"Reset", u"Cancel", u"OK"}));

    // Goes back to the menu before the next page is opened, as a player would.
    press({7, 0});
    press({1, 2});
    const OptionsWindowView user = BuildOptionsPicture(window.buildOptionsView());
    const std::vector<std::u16string> toggles = PictureLabels(user, OptionsDrawItem::Kind::Checkbox);
    ASSERT_EQ(toggles.size(), 16u);
    EXPECT_EQ(toggles[6], u"Banned-word filter");
    EXPECT_EQ(toggles[14], u"Word balloons");

    press({7, 0});
    press({1, 3});
    const OptionsWindowView extra = BuildOptionsPicture(window.buildOptionsView());
    const std::vector<std::u16string> rows = PictureLabels(extra, OptionsDrawItem::Kind::Text);
    EXPECT_EQ(extra.title, u"Settings // Extra hotkeys");
    // At least 11, not exactly: the page may draw further text after its key rows, and only the
    // first eleven places are relied on.
    ASSERT_GE(rows.size(), 11u);
    EXPECT_EQ(rows[0], u"Key 1");
    EXPECT_EQ(rows[9], u"Key 0");
    EXPECT_EQ(rows[10], u"Cycle Targets");

    host.world = false;
    // Closed and reopened after the host leaves the world, so that the shorter menu is what a
    // fresh opening gives.
    window.closeCharacterOptions();
    window.openCharacterOptions();
    menu = BuildOptionsPicture(window.buildOptionsView());
    EXPECT_EQ(menu.title, u"Settings");
    EXPECT_FALSE(menu.keyCap);
    // The frame closes round the three entries and the renderer button.
    const OptionsView outside = window.buildOptionsView();
    const OptionsRect first = OptionsMenuEntryRect(outside, 0);
    const OptionsRect renderer = OptionsRendererButtonRect(outside);
    // The frame is derived from the buttons, with 16 units at each side (hence width + 32), 52
    // above the first entry for the title, and 16 below the renderer button. An administrator's
    // window is 32 units taller.
    EXPECT_EQ(menu.x, first.x - 16);
    EXPECT_EQ(menu.y, first.y - 52);
    EXPECT_EQ(menu.width, first.width + 32);
    EXPECT_EQ(menu.y + menu.height, renderer.y + renderer.height + 16 + (outside.administrator ? 32 : 0));
    EXPECT_EQ(PictureLabels(menu, OptionsDrawItem::Kind::Button),
              (std::vector<std::u16string>{u"Graphics", u"Sound", u"User", u"D3D12 renderer"}));
    EXPECT_TRUE(host.errors.empty()) << lastError();
}

// The administrator's page lists the performance overlay's lines, one every 19 units from 76;
// an empty line keeps its place.
TEST(OptionsAdminPage, ShowsTheOverlayLinesInTheirSlots)
{
    OptionsView view;
    view.visible = true;
    view.page = 8;
    view.adminLines[0] = u"FPS 60.0";
    view.adminLines[2] = u"GPU 4.00 ms";
    std::vector<std::pair<std::u16string, std::int32_t>> lines;
    for (const OptionsDrawItem& item : BuildOptionsPicture(view).items)
        if (item.kind == OptionsDrawItem::Kind::Text)
            lines.emplace_back(item.label, item.y);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, u"FPS 60.0");
    EXPECT_EQ(lines[1].first, u"GPU 4.00 ms");
    EXPECT_EQ(lines[1].second - lines[0].second, 38);
}

TEST(OptionsSliderText, FractionsHoldTheValueAndPercentagesRoundHalvesUp)
{
    struct Case
    {
        float value;
        std::int32_t steps;
        std::u16string fraction;
        std::u16string percent;
    };
    // The fraction drops decimals and is held between 0 and the step count, so 2.7 of 4 reads 2 /
    // 4 and 9 of 6 reads 6 / 6. The percentage is not held: 9 of 6 gives 150%, and 2.7 of 4 is
    // 67.5, shown as 68%.
    const Case cases[] = {
        {3.0f, 6, u"3 / 6", u"50%"}, {1.0f, 6, u"1 / 6", u"17%"}, {9.0f, 6, u"6 / 6", u"150%"},
        {-1.0f, 6, u"0 / 6", u"-17%"}, {2.7f, 4, u"2 / 4", u"68%"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FormatSliderFraction(c.value, c.steps), c.fraction) << c.value;
        EXPECT_EQ(FormatSliderPercent(c.value, c.steps), c.percent) << c.value;
    }
    // Zero steps and a value that is not a number have no sensible text, so both throw instead of
    // returning one.
    EXPECT_THROW(FormatSliderFraction(1.0f, 0), std::runtime_error);
    EXPECT_THROW(FormatSliderFraction(std::nanf(""), 6), std::runtime_error);
}

} // namespace
} // namespace native
