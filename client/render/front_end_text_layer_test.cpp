#include "client/render/front_end_text_layer.h"

#include "client/render/front_end_canvas.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>

namespace native
{
namespace
{

TEST(ServerRowStatus, LoadThresholdsAndOtherStatuses)
{
    const std::array<std::u16string, 3> words{u"Busy", u"Normal", u"Quiet"};
    struct Case
    {
        std::uint8_t status;
        std::uint16_t users;
        std::u16string text;
        std::uint32_t rgb;
    };
    // A capacity of 100 gives the thresholds 85, 44 and 30.
    for (const Case& c :
         {Case{0, 86, u"Full", 0xF3A0A0}, Case{0, 85, u"Busy", 0xF3DEA0}, Case{0, 45, u"Busy", 0xF3DEA0},
          Case{0, 44, u"Normal", 0xA8F3A0}, Case{0, 31, u"Normal", 0xA8F3A0}, Case{0, 30, u"Quiet", 0xA0CFF3},
          Case{1, 0, u"Lock", 0xF3A0A0}, Case{2, 0, u"Closed", 0xF3A0A0}, Case{7, 0, u"Status 7", 0xF3A0A0}})
    {
        const ServerStatusWord word = ServerRowStatus({"x", c.status, c.users, 100}, words);
        EXPECT_EQ(c.text, word.text) << int(c.status) << " " << c.users;
        EXPECT_EQ(c.rgb, word.rgb) << int(c.status) << " " << c.users;
    }
}

TEST(CharacterDialogMessage, BoxTextOrTheKindsMessage)
{
    const auto lookup = [](std::uint32_t id)
    { return u"message " + std::u16string(1, char16_t(u'0' + id % 10)) + u"\\nnext"; };
    EXPECT_EQ(u"own\ntext", CharacterDialogMessageText(6, u"own\\ntext", 0, lookup));
    EXPECT_EQ(u"message 4\nnext", CharacterDialogMessageText(1, u"ignored", 0, lookup)); // 5064
    EXPECT_EQ(u"message 9\nnext", CharacterDialogMessageText(7, u"", 5069, lookup));     // the creation's id
    EXPECT_THROW(
        {
            try
            {
                CharacterDialogMessageText(7, u"", 0, lookup);
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ("Character dialog has no original message identifier", e.what());
                throw;
            }
        },
        std::runtime_error);
}

// A real text surface with the renderer's default font.
class TextSurface : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        context = platform::CreateMemoryTextContext();
        platform::BitmapInfoHeader header;
        header.width = 512;
        header.height = -512;
        bitmap = platform::CreateTextBitmap(header, platform::kDibRgbColors);
        font = platform::CreateTextFont(
            {"Arial", -12, 400, platform::kDefaultCharset, platform::kAntialiasedQuality});
        ASSERT_TRUE(context && bitmap && font);
        ASSERT_NE(nullptr, context->select(*bitmap));
        ASSERT_NE(nullptr, context->select(*font));
        painter.emplace(*context, bitmap->pixels());
        painter->clear();
        snapshot.loginScreenShown = true;
    }

    std::uint32_t at(int x, int y) { return bitmap->pixels()[y * 512 + x] & 0xFFFFFF; }

    bool anyInk(int left, int top, int right, int bottom)
    {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (at(x, y) != 0)
                    return true;
        return false;
    }

    std::unique_ptr<platform::TextDeviceContext> context;
    std::unique_ptr<platform::TextBitmap> bitmap;
    std::unique_ptr<platform::TextFont> font;
    std::optional<TextSurfacePainter> painter;
    UiFrameSnapshot snapshot;
    FrontEndDrawState state;
};

TEST_F(TextSurface, LoginFieldShowsTheCaretAfterItsText)
{
    snapshot.loginFields.accountName = u"ab";
    state.focusedField = 0;
    state.selectionStart = state.selectionEnd = 2;
    state.caretVisible = true;
    RasterizeFrontEndTexts(*painter, snapshot, state, false, false);
    const int caret = 81 + painter->width(u"ab");
    for (int y = 53; y < 53 + 14; ++y)
        EXPECT_EQ(0xFFFFFFu, at(caret, y)) << y;
    EXPECT_TRUE(anyInk(81, 53, caret, 68)); // the text
    EXPECT_FALSE(anyInk(caret + 1, 53, 203, 68));
    EXPECT_FALSE(anyInk(81, 77, 203, 92)); // an empty password field

    // Without the blink phase there is no caret; a selection is shaded instead.
    painter->clear();
    state.caretVisible = false;
    RasterizeFrontEndTexts(*painter, snapshot, state, false, false);
    EXPECT_NE(0xFFFFFFu, at(caret, 60));
    painter->clear();
    state.selectionStart = 0;
    RasterizeFrontEndTexts(*painter, snapshot, state, false, false);
    EXPECT_EQ(0x646464u, at(81, 53));
}

// The Ostrel start-up banner is wider than the surface: its left half fills rows 0-31 and its
// right half continues in rows 32-63, the rest of the surface stays empty.
TEST_F(TextSurface, StartupBannerLiesInTwoHalves)
{
    snapshot.splashShown = true;
    snapshot.loginScreenShown = false;
    const TextLayerContent content = RasterizeFrontEndTexts(*painter, snapshot, state, true, false);
    ASSERT_TRUE(content.bannerWidth.has_value());
    EXPECT_EQ(painter->width(kStartupBanner), static_cast<std::int32_t>(*content.bannerWidth));
    ASSERT_GT(*content.bannerWidth, 512u);
    EXPECT_EQ(99u, kStartupBanner.size());
    EXPECT_TRUE(anyInk(0, 0, 40, 32));
    EXPECT_TRUE(anyInk(0, 32, static_cast<int>(*content.bannerWidth) - 512, 64));
    EXPECT_FALSE(anyInk(static_cast<int>(*content.bannerWidth) - 512 + 2, 32, 512, 64));
    EXPECT_FALSE(anyInk(0, 64, 512, 512));

    // Only the Ostrel start-up screen shows it.
    painter->clear();
    EXPECT_FALSE(RasterizeFrontEndTexts(*painter, snapshot, state, false, false).bannerWidth.has_value());
}

TEST_F(TextSurface, LongLoginTextScrollsAndStaysInsideItsBox)
{
    snapshot.loginFields.accountName = u"averyveryverylongaccountnamethatneverfits";
    state.focusedField = 0;
    state.selectionStart = state.selectionEnd = 41;
    state.caretVisible = true;
    RasterizeFrontEndTexts(*painter, snapshot, state, false, false);
    EXPECT_FALSE(anyInk(0, 40, 81, 80));
    EXPECT_FALSE(anyInk(203, 40, 512, 80));
    // The text scrolled left so that the caret stands three pixels inside the right edge.
    for (int y = 53; y < 67; ++y)
        EXPECT_EQ(0xFFFFFFu, at(203 - 3, y)) << y;
}

TEST_F(TextSurface, ServerListRowsAndCreationName)
{
    snapshot.loginScreenShown = false;
    snapshot.serverSelectionShown = true;
    state.serverRows = {{"Alpha", 0, 10, 100}, {"Beta", 2, 0, 0}};
    state.serverLoadWords = {u"Busy", u"Normal", u"Quiet"};
    RasterizeFrontEndTexts(*painter, snapshot, state, false, false);
    EXPECT_TRUE(anyInk(35, 82, 180, 98));
    EXPECT_TRUE(anyInk(35, 104, 180, 120));
    EXPECT_FALSE(anyInk(35, 126, 278, 142)); // no third row
    EXPECT_TRUE(anyInk(195, 82, 278, 98));   // "Quiet" starts 30 left of 225

    painter->clear();
    state.serverRows.clear();
    RasterizeFrontEndTexts(*painter, snapshot, state, false, false);
    EXPECT_TRUE(anyInk(35, 82, 278, 100)); // "No servers were returned."

    painter->clear();
    snapshot.serverSelectionShown = false;
    state.creation.open = true;
    state.creation.name = u"Quill";
    state.creation.nameFocused = true;
    state.selectionEnd = 5;
    state.caretVisible = true;
    RasterizeFrontEndTexts(*painter, snapshot, state, false, false);
    const int w = painter->width(u"Quill");
    EXPECT_EQ(0xFFFFFFu, at(w, 14));
    EXPECT_FALSE(anyInk(138, 0, 512, 20));
}

TEST_F(TextSurface, DialogMessageAndRosterIdentityChecks)
{
    snapshot.characterDialogKind = 1;
    EXPECT_THROW(RasterizeDialogTexts(*painter, snapshot, state), std::runtime_error);
    state.boxMessage = u"Delete this character?";
    EXPECT_TRUE(RasterizeDialogTexts(*painter, snapshot, state));
    EXPECT_TRUE(anyInk(25, 53, 241, 114));
    EXPECT_EQ(0u, at(24, 60));
    snapshot.characterDialogKind = 0;
    EXPECT_FALSE(RasterizeDialogTexts(*painter, snapshot, state));
    // With no box, the character screen's loading caption.
    painter->clear();
    snapshot.loadingCaptionShown = true;
    EXPECT_TRUE(RasterizeDialogTexts(*painter, snapshot, state));
    EXPECT_TRUE(anyInk(0, 0, 80, 16));
    EXPECT_FALSE(anyInk(0, 20, 256, 256));
    snapshot.loadingCaptionShown = false;

    snapshot.loginScreenShown = false;
    snapshot.characterSelectionShown = true;
    snapshot.focusSlot = 0;
    state.liveRoster = true;
    state.roster[0].occupied = true;
    state.roster[0].name = u"Quill";
    state.roster[0].classId = 6;
    EXPECT_THROW(RasterizeFrontEndTexts(*painter, snapshot, state, false, false), std::runtime_error);
    EXPECT_THROW(RasterizeFrontEndTexts(*painter, snapshot, state, false, true), std::runtime_error);
    state.roster[0].classId = 2;
    const TextLayerContent ostrel = RasterizeFrontEndTexts(*painter, snapshot, state, false, true);
    EXPECT_EQ(0u, ostrel.textPixels);
}

TEST(StatusTexts, LevelAndResourceValues)
{
    EXPECT_EQ(u"Lv. 0", StatusLevelText(0));
    EXPECT_EQ(u"Lv. 9", StatusLevelText(9));
    EXPECT_EQ(u"Lv.10", StatusLevelText(10));
    EXPECT_EQ(u"Lv.255", StatusLevelText(255));
    EXPECT_EQ(u"120/120", StatusResourceValueText(150, 120)); // capped at the maximum
    EXPECT_EQ(u"80/100", StatusResourceValueText(80, 100));
    EXPECT_EQ(u"0/0", StatusResourceValueText(5, 0));
}

// The renderer's three status fonts beside the default one, and a character in the world.
class WorldStatusSurface : public TextSurface
{
  protected:
    void SetUp() override
    {
        TextSurface::SetUp();
        const std::int32_t heights[3] = {17, 12, 13};
        for (std::size_t i = 0; i < 3; ++i)
        {
            status[i] = platform::CreateTextFont(
                {"arial", heights[i], 400, platform::kDefaultCharset, platform::kDefaultQuality});
            ASSERT_TRUE(status[i]);
            fonts.status[i] = status[i].get();
        }
        fonts.base = font.get();
        snapshot.loginScreenShown = false;
        snapshot.worldStatusShown = true;
        snapshot.focusSlot = 1;
        state.roster[1].occupied = true;
        state.roster[1].name = u"Quill";
        snapshot.statusLevelKnown = true;
        snapshot.statusLevel = 7;
        snapshot.statusValuesKnown = true;
        snapshot.statusValues = {150, 80, 999};
        snapshot.statusMaxima = {120, 100, 999};
    }

    std::u16string failure()
    {
        try
        {
            RasterizeFrontEndTexts(*painter, snapshot, state, false, false, fonts);
        }
        catch (const std::runtime_error& e)
        {
            const std::string text = e.what();
            return {text.begin(), text.end()};
        }
        return {};
    }

    std::array<std::unique_ptr<platform::TextFont>, 3> status;
    TextLayerFonts fonts;
};

TEST_F(WorldStatusSurface, NameLevelAndCentredValuesInTheTopRows)
{
    const TextLayerContent content = RasterizeFrontEndTexts(*painter, snapshot, state, false, false, fonts);
    EXPECT_EQ(65536u, content.textPixels);
    EXPECT_TRUE(anyInk(0, 0, 120, 20));  // the name
    EXPECT_TRUE(anyInk(0, 96, 60, 112)); // "Lv. 7"
    EXPECT_FALSE(anyInk(0, 20, 64, 96)); // nothing left of the value column
    EXPECT_FALSE(anyInk(0, 128, 512, 512));
    // The last status font stays selected for the rest of the frame.
    EXPECT_EQ(status[1].get(), context->selectedFont());
    // Each value is measured in the third font and centred on x = 129 in its 16-row band.
    for (int i = 0; i < 3; ++i)
    {
        const std::u16string text = StatusResourceValueText(snapshot.statusValues[std::size_t(i)],
                                                            snapshot.statusMaxima[std::size_t(i)]);
        painter->selectFont(*status[2]);
        const platform::TextExtent extent = painter->extent(text);
        const int left = (130 - extent.cx) / 2 + 64;
        const int top = (i + 2) * 16 + (10 - extent.cy) / 2;
        EXPECT_TRUE(anyInk(left, top, left + extent.cx + 2, top + 16)) << i;
        EXPECT_FALSE(anyInk(64, top + 2, left - 1, top + 12)) << i;
        EXPECT_FALSE(anyInk(left + extent.cx + 3, top + 2, 512, top + 12)) << i;
    }
    // The next frame starts in the default font again.
    painter->clear();
    snapshot.worldStatusShown = false;
    snapshot.loginScreenShown = true;
    RasterizeFrontEndTexts(*painter, snapshot, state, false, false, fonts);
    EXPECT_EQ(font.get(), context->selectedFont());
}

TEST_F(WorldStatusSurface, UnknownValuesAndWhatStopsTheStatus)
{
    snapshot.statusValuesKnown = false;
    RasterizeFrontEndTexts(*painter, snapshot, state, false, false, fonts);
    EXPECT_TRUE(anyInk(0, 96, 60, 112));
    EXPECT_FALSE(anyInk(64, 20, 512, 96));
    painter->clear();
    snapshot.statusLevelKnown = false;
    snapshot.statusValuesKnown = true; // the values need the level
    RasterizeFrontEndTexts(*painter, snapshot, state, false, false, fonts);
    EXPECT_TRUE(anyInk(0, 0, 120, 20));
    EXPECT_FALSE(anyInk(0, 20, 512, 128));

    // Suppressed, or behind the loading screen: the status is not drawn and needs nothing.
    painter->clear();
    snapshot.worldStatusSuppressed = true;
    state.roster[1].occupied = false;
    EXPECT_EQ(262144u, RasterizeFrontEndTexts(*painter, snapshot, state, false, false, fonts).textPixels);
    EXPECT_FALSE(anyInk(0, 0, 512, 128));
    snapshot.worldStatusSuppressed = false;
    snapshot.loadingScreenShown = true;
    EXPECT_NO_THROW(RasterizeFrontEndTexts(*painter, snapshot, state, false, false, fonts));
    snapshot.loadingScreenShown = false;

    const std::u16string refused =
        u"Original world status text requires the selected character and source fonts";
    EXPECT_EQ(refused, failure()); // the selected slot is empty
    state.roster[1].occupied = true;
    snapshot.focusSlot = 5;
    EXPECT_EQ(refused, failure());
    snapshot.focusSlot = 1;
    fonts.status[2] = nullptr; // a renderer made without the status HUD
    EXPECT_EQ(refused, failure());
    fonts.status[2] = status[2].get();
    EXPECT_EQ(u"", failure());
}

TEST_F(WorldStatusSurface, ContentKeyFollowsTheShownTexts)
{
    const auto key = [&] { return TextLayerContentKey(snapshot, state, false, true); };
    const std::optional<std::u16string> first = key();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(u"Quill\x1FLv. 7\x1Fknown\x1F"
              u"120/120\x1F"
              u"80/100\x1F"
              u"999/999\x1F\x1F\x1F",
              *first);
    EXPECT_EQ(first, key());

    // Anything drawn changes it: a value, the typed text, the caret's blink.
    snapshot.statusValues[1] = 81;
    const std::optional<std::u16string> second = key();
    EXPECT_NE(first, second);
    state.focusedField = 0;
    state.selectionStart = 0;
    state.selectionEnd = 0;
    const std::optional<std::u16string> focused = key();
    EXPECT_NE(second, focused);
    state.caretVisible = true;
    EXPECT_NE(focused, key());
    EXPECT_EQ(u"Quill\x1FLv. 7\x1Fknown\x1F"
              u"120/120\x1F"
              u"81/100\x1F"
              u"999/999\x1F\x1F"
              u"0,0|\x1F\x1F",
              *key());

    snapshot.statusLevelKnown = false;
    EXPECT_EQ(u"Quill\x1F-\x1F\x1F\x1F"
              u"0,0|\x1F\x1F",
              *key());

    // Another screen has a key of its own; the status without its fonts has none, as it
    // cannot be drawn.
    const std::u16string status = *key();
    snapshot.worldStatusSuppressed = true;
    ASSERT_TRUE(key().has_value());
    EXPECT_NE(status, *key());
    snapshot.worldStatusSuppressed = false;
    EXPECT_FALSE(TextLayerContentKey(snapshot, state, false, false).has_value());
    snapshot.splashShown = true;
    ASSERT_TRUE(TextLayerContentKey(snapshot, state, true, true).has_value());
    EXPECT_NE(status, *TextLayerContentKey(snapshot, state, true, true));
}

// Every screen's key changes with what that screen draws, and a frame with nothing new keeps it.
TEST(TextLayerContentKeys, FollowWhatEachScreenDraws)
{
    UiFrameSnapshot snapshot;
    FrontEndDrawState state;
    bool ostrelLayout = true, ostrelCharacterArt = false;
    const auto key = [&]
    { return *TextLayerContentKey(snapshot, state, ostrelLayout, true, ostrelCharacterArt); };
    struct Case
    {
        const char* name;
        std::function<void()> screen;
        std::vector<std::function<void()>> changes;
    };
    const std::vector<Case> cases = {
        {"login",
         [&] { state.focusedField = 0; },
         {[&] { snapshot.loginFields.accountName = u"q"; }, [&] { snapshot.loginFields.password = u"*"; },
          [&] { state.selectionEnd = 1; }, [&] { state.caretVisible = true; },
          [&] { state.focusedField = 1; }, [&] { state.showPasswordLabel = true; },
          [&] { state.showPasswordPosition[1] = 9; }, [&] { ostrelLayout = false; }}},
        {"loading",
         [&] { snapshot.loadingScreenShown = true; },
         {[&] { state.loadingStage = 2; }, [&] { snapshot.loadingDone = 1; },
          [&] { snapshot.loadingTotal = 4; }, [&] { snapshot.loadingSeconds = 1.0; },
          [&] { state.offlinePreview = true; }}},
        {"creation",
         [&] { state.creation.open = true; },
         {[&] { state.creation.name = u"Quill"; },
          [&]
          {
              state.creation.nameFocused = true;
              state.caretVisible = true;
          },
          [&] { state.selectionEnd = 2; }}},
        {"roster",
         [&]
         {
             snapshot.characterSelectionShown = true;
             state.roster[1].occupied = true;
         },
         {[&] { state.roster[1].name = u"Quill"; }, [&] { state.roster[1].level = 3; },
          [&] { state.roster[1].className = u"Ranger"; }, [&] { state.roster[1].map = 4; },
          [&] { state.roster[1].mapName = u"Vale"; }, [&] { state.roster[1].modeName = u"Basic"; },
          [&] { state.roster[1].classId = 9; }, [&] { state.detailLabels[2] = u"Mode"; },
          [&] { snapshot.focusSlot = 1; }, [&] { state.liveRoster = true; },
          [&] { ostrelCharacterArt = true; }}},
        {"servers",
         [&] { snapshot.serverSelectionShown = true; },
         {[&] {
              state.serverRows.push_back({"Ardent", 0, 10, 100});
          },
          [&] { state.serverRows[0].users = 90; }, [&] { state.serverRows[0].status = 1; },
          [&] { state.serverRows[0].name = "Briar"; }, [&] { state.serverLoadWords[0] = u"Busy"; },
          [&] { snapshot.serverList.firstShown = 1; }, [&] { state.offlineFixtures = true; }}},
    };
    std::vector<std::u16string> screens;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        snapshot = {};
        state = {};
        ostrelLayout = true;
        ostrelCharacterArt = false;
        c.screen();
        screens.push_back(key());
        for (std::size_t i = 0; i < c.changes.size(); ++i)
        {
            SCOPED_TRACE(i);
            const std::u16string before = key();
            EXPECT_EQ(before, key());
            c.changes[i]();
            EXPECT_NE(before, key());
        }
    }
    for (std::size_t i = 1; i < screens.size(); ++i)
        EXPECT_NE(screens[0], screens[i]);
}

// The modern loading texts: heading, subheading and stage word centred above the title, and
// the tip in its panel at the bottom.
TEST(ModernLoadingTexts, HeadingsAboveTheTitleAndTheTipPanel)
{
    CanvasFonts fonts;
    ASSERT_TRUE(fonts.ready());
    CanvasHoverStore hover;
    const std::uint32_t w = 640, h = 360;
    const auto draw = [&](const LoadingCaptionsView& captions)
    {
        FrontEndCanvas canvas(w, h, fonts, hover, 76, 0.0f, true);
        DrawModernLoadingTexts(canvas, captions, w, h, 290.0f);
        return canvas.pixels();
    };
    const auto alpha = [&](const std::vector<std::uint8_t>& pixels, std::uint32_t x, std::uint32_t y)
    { return pixels[(std::size_t(y) * w + x) * 4 + 3]; };
    const auto inkIn = [&](const std::vector<std::uint8_t>& pixels, std::uint32_t left, std::uint32_t top,
                           std::uint32_t right, std::uint32_t bottom)
    {
        for (std::uint32_t y = top; y < bottom; ++y)
            for (std::uint32_t x = left; x < right; ++x)
                if (alpha(pixels, x, y) != 0)
                    return true;
        return false;
    };

    LoadingCaptionsView captions;
    captions.active = true;
    EXPECT_FALSE(inkIn(draw(captions), 0, 0, w, h)); // nothing to show

    captions.title = u"Ostrel Vale";
    captions.subtitle = u"Dungeon";
    captions.stageCaption = u"Assets";
    captions.tip = u"Rest to recover faster.";
    const std::vector<std::uint8_t> pixels = draw(captions);
    // b = 290 - 72 = 218: heading at 200, subheading at 218, stage word at 240, all centred.
    EXPECT_TRUE(inkIn(pixels, 280, 200, 360, 216));
    EXPECT_TRUE(inkIn(pixels, 290, 218, 350, 236));
    EXPECT_TRUE(inkIn(pixels, 295, 240, 345, 256));
    EXPECT_FALSE(inkIn(pixels, 0, 190, 240, 260));
    EXPECT_FALSE(inkIn(pixels, 400, 190, w, 260));
    // The tip panel: p = tip width + 120 wide, 32 high, its top at int(347 * 0.95) - 9 = 320.
    const auto panel = static_cast<std::uint32_t>(fonts.measure(captions.tip, 5) + 120);
    const std::uint32_t x = (w - panel) / 2;
    EXPECT_EQ(0, alpha(pixels, x + panel / 2, 318));
    EXPECT_GT(alpha(pixels, x + panel / 2, 335), 200); // alpha 0.9 fill
    EXPECT_EQ(0, alpha(pixels, x + panel / 2, 353));
    EXPECT_GT(alpha(pixels, x + 8, 320), alpha(pixels, x + 80, 320)); // the accent fades out
    EXPECT_FALSE(inkIn(pixels, 0, 300, x - 1, h));
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// The canvas's content key holds everything its picture is composed from.
TEST(FrontEndCanvasContent, KeyFollowsEveryDrawingAndItsOpacity)
{
    CanvasFonts fonts;
    ASSERT_TRUE(fonts.ready());
    CanvasHoverStore hover;
    struct Drawing
    {
        std::uint32_t width = 320;
        float opacity = 1.0f;
        float boxX = 10;
        CanvasColour colour = CanvasRgb(230, 200, 138);
        std::u16string text = u"Tip";
        bool gradient = false;
    };
    const auto draw = [&](const Drawing& d)
    {
        FrontEndCanvas canvas(d.width, 120, fonts, hover, 76, 0.0f, true);
        canvas.setOpacity(d.opacity);
        canvas.fillRect(d.boxX, 10, 40, 20, d.colour);
        canvas.text(d.text, 4, 60, 10, d.colour, FrontEndCanvas::kLeft);
        if (d.gradient)
            canvas.fillGradientRect(0, 50, 80, 2, d.colour, CanvasRgb(0, 0, 0, 0), true, 0, 0);
        return std::make_pair(canvas.contentKey(), canvas.pixels());
    };
    const auto base = draw({});
    EXPECT_EQ(base, draw({}));
    const std::vector<std::pair<const char*, Drawing>> changes = {
        {"size", {.width = 321}},    {"opacity", {.opacity = 0.5f}},
        {"place", {.boxX = 11}},     {"colour", {.colour = CanvasRgb(230, 200, 139)}},
        {"text", {.text = u"Tips"}}, {"gradient", {.gradient = true}},
    };
    for (const auto& [name, drawing] : changes)
    {
        SCOPED_TRACE(name);
        const auto changed = draw(drawing);
        EXPECT_NE(base.first, changed.first);
        EXPECT_NE(base.second, changed.second);
    }
}

// Only the drawn part of a canvas is composed: shapes far apart, and a halo and a text cut by the
// canvas's edges, land whole, and nothing else is touched.
TEST(FrontEndCanvasContent, DrawingsApartAndAtTheEdgesAreComposedWhole)
{
    CanvasFonts fonts;
    ASSERT_TRUE(fonts.ready());
    CanvasHoverStore hover;
    const std::uint32_t w = 400, h = 200;
    FrontEndCanvas canvas(w, h, fonts, hover, 76, 0.0f, true);
    canvas.fillRect(10, 10, 4, 4, CanvasRgb(255, 0, 0));
    canvas.fillCircle(-3, 100, 6, CanvasRgb(0, 255, 0), CanvasRgb(0, 255, 0, 0.5f));
    canvas.text(u"Quillmere", 5, 380, 190, CanvasRgb(255, 255, 255), FrontEndCanvas::kLeft);
    canvas.fillGradientRect(396.5f, 0, 3.5f, 2, CanvasRgb(0, 0, 255), CanvasRgb(0, 0, 255), true, 0, 0);
    const std::vector<std::uint8_t> pixels = canvas.pixels();
    const auto at = [&](std::uint32_t x, std::uint32_t y)
    {
        const std::uint8_t* p = &pixels[(std::size_t(y) * w + x) * 4];
        return std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]};
    };
    const auto lit = [&](std::uint32_t left, std::uint32_t top, std::uint32_t right, std::uint32_t bottom)
    {
        std::uint32_t count = 0;
        for (std::uint32_t y = top; y < bottom; ++y)
            for (std::uint32_t x = left; x < right; ++x)
                count += at(x, y)[3] != 0 ? 1 : 0;
        return count;
    };
    EXPECT_EQ((std::array<std::uint8_t, 4>{255, 0, 0, 255}), at(10, 10));
    EXPECT_EQ((std::array<std::uint8_t, 4>{255, 0, 0, 255}), at(13, 13));
    EXPECT_EQ(16u, lit(0, 0, 40, 40));
    EXPECT_EQ(255, at(0, 100)[3]);
    EXPECT_GT(at(12, 100)[3], 0);        // the halo's far side
    EXPECT_GT(lit(380, 190, w, h), 10u); // the text's top rows, cut by the corner
    EXPECT_EQ((std::array<std::uint8_t, 4>{0, 0, 255, 255}), at(399, 1));
    EXPECT_EQ(16u + lit(0, 80, 30, 120) + lit(380, 190, w, h) + lit(390, 0, w, 4), lit(0, 0, w, h));
}

// A hover value reaches its target exactly, so a settled widget stops changing the canvas.
TEST(FrontEndCanvasContent, HoverValuesSettleOnTheirTargets)
{
    CanvasHoverStore hover;
    const auto settle = [&](bool active)
    {
        float value = -1;
        for (int frame = 0; frame < 60; ++frame)
            value = hover.amount(76, 3, active, 1.0f / 60.0f, false);
        return value;
    };
    EXPECT_GT(hover.amount(76, 3, true, 1.0f / 60.0f, false), 0.0f);
    EXPECT_LT(hover.amount(76, 3, true, 1.0f / 60.0f, false), 1.0f);
    EXPECT_EQ(1.0f, settle(true));
    EXPECT_EQ(0.0f, settle(false));
}

} // namespace
} // namespace native
