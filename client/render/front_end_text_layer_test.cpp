/*
 * Checks what the front end's text drawing leaves on a 512 x 512 surface, by looking for ink in
 * rectangles and at single pixels instead of comparing whole images. The surface tests fill a
 * frame snapshot and a draw state, rasterize both through one painter and read the bitmap back,
 * clearing the painter before a frame is checked for empty areas. The other tests call the text
 * builders directly, compare the content keys of successive frames, record the canvas calls of the
 * modern loading screen and step the hover store frame by frame.
 */
#include "client/render/front_end_text_layer.h"

#include "client/render/front_end_drawing.h"
#include "client/render/interface_canvas.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include <stdexcept>

namespace native
{
namespace
{

// Each threshold belongs to the band below it: 85 users of 100 are still Busy and 86 are Full, 44
// are Normal and 30 are Quiet. Only Busy, Normal and Quiet come from the word list, in that order.
// A status other than 0 decides the text without the load, and an unnamed one shows its number, as
// in "Status 7".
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
    // Answers with the last digit of the identifier, so the expected text shows which message was
    // asked for: 5064 gives "message 4". The doubled backslash makes a literal backslash and n,
    // two characters that the tested function must turn into one line feed, here as well as in a
    // box's own text.
    const auto lookup = [](std::uint32_t id)
    { return u"message " + std::u16string(1, char16_t(u'0' + id % 10)) + u"\\nnext"; };
    // Kind 6 shows the box's own text, while kind 1 ignores it and looks up its fixed message.
    // Kind 7 takes the identifier passed in, so an identifier of 0 leaves it nothing to look up
    // and it throws.
    EXPECT_EQ(u"own\ntext", CharacterDialogMessageText(6, u"own\\ntext", 0, lookup));
    EXPECT_EQ(u"message 4\nnext", CharacterDialogMessageText(1, u"ignored", 0, lookup)); // 5064
    EXPECT_EQ(u"message 9\nnext", CharacterDialogMessageText(7, u"", 5069, lookup));     // the creation's id
    // The inner handler checks the wording and then rethrows, because EXPECT_THROW must still see
    // the exception leave the block to check its type.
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
    // The assertions stop the setup at the first missing object, before the painter is built on
    // it, and a fatal failure here makes the test framework skip the test's body. The login screen
    // is on by default, so a test of another screen has to switch it off.
    void SetUp() override
    {
        context = platform::CreateMemoryTextContext();
        platform::BitmapInfoHeader header;
        header.width = 512;
        // A negative height makes the bitmap top-down, so row 0 is the top one and a pixel's index
        // is simply y * 512 + x.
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

    // Drops the top byte so that colours compare as plain 0xRRGGBB values. The index is not
    // checked: x and y must both lie in 0 to 511.
    std::uint32_t at(int x, int y) { return bitmap->pixels()[y * 512 + x] & 0xFFFFFF; }

    // Ink is any pixel that is not black. The right and bottom edges are exclusive, and a
    // rectangle without area counts as empty, so a check for no ink proves something only if its
    // left edge lies before its right one.
    bool anyInk(int left, int top, int right, int bottom)
    {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (at(x, y) != 0)
                    return true;
        return false;
    }

    // Members are destroyed in reverse order, so the painter goes before the font, bitmap and
    // context it was set up with. Keep the painter declared after them.
    std::unique_ptr<platform::TextDeviceContext> context;
    std::unique_ptr<platform::TextBitmap> bitmap;
    std::unique_ptr<platform::TextFont> font;
    std::optional<TextSurfacePainter> painter;
    UiFrameSnapshot snapshot;
    FrontEndDrawState state;
};

// The account field starts at x = 81 and y = 53, and the password field lies 24 rows lower in the
// same columns. An equal selection start and end is a bare caret, here after the second character.
TEST_F(TextSurface, LoginFieldShowsTheCaretAfterItsText)
{
    snapshot.loginFields.accountName = u"ab";
    state.focusedField = 0;
    state.selectionStart = state.selectionEnd = 2;
    state.caretVisible = true;
    RasterizeFrontEndTexts(*painter, snapshot, state, false, false);
    // The caret's column follows from the measured width of the text before it, so the test holds
    // whatever widths the installed font has.
    const int caret = 81 + painter->width(u"ab");
    for (int y = 53; y < 53 + 14; ++y)
        EXPECT_EQ(0xFFFFFFu, at(caret, y)) << y;
    EXPECT_TRUE(anyInk(81, 53, caret, 68)); // the text
    // Starts one column past the caret, which shows both that the caret is a single column wide
    // and that nothing follows it up to the box's right edge at 203.
    EXPECT_FALSE(anyInk(caret + 1, 53, 203, 68));
    EXPECT_FALSE(anyInk(81, 77, 203, 92)); // an empty password field

    // Without the blink phase there is no caret; a selection is shaded instead.
    painter->clear();
    state.caretVisible = false;
    RasterizeFrontEndTexts(*painter, snapshot, state, false, false);
    EXPECT_NE(0xFFFFFFu, at(caret, 60));
    painter->clear();
    // Now the selection covers characters 0 to 2 with the caret still hidden, so the grey at the
    // text's first pixel can only be the selection's shading.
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
    // The fourth argument chooses the Ostrel layout. The same snapshot drawn with false at the end
    // of this test reports no banner width.
    const TextLayerContent content = RasterizeFrontEndTexts(*painter, snapshot, state, true, false);
    ASSERT_TRUE(content.bannerWidth.has_value());
    EXPECT_EQ(painter->width(kStartupBanner), static_cast<std::int32_t>(*content.bannerWidth));
    // This has to stop the test on failure: the checks below subtract 512 from the width to find
    // where the second half ends. A banner 600 wide would continue over 88 columns of rows 32 to
    // 63.
    ASSERT_GT(*content.bannerWidth, 512u);
    EXPECT_EQ(99u, kStartupBanner.size());
    EXPECT_TRUE(anyInk(0, 0, 40, 32));
    EXPECT_TRUE(anyInk(0, 32, static_cast<int>(*content.bannerWidth) - 512, 64));
    // Leaves two columns of slack after the computed end of the second half before it demands an
    // empty surface.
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
    // The account name has 41 characters, so this puts the caret at its very end, the position
    // that forces the text to scroll.
    state.selectionStart = state.selectionEnd = 41;
    state.caretVisible = true;
    RasterizeFrontEndTexts(*painter, snapshot, state, false, false);
    // The box spans columns 81 to 202. The text is wider than that, so without clipping the
    // scrolled-off part would leave ink to the left of it.
    EXPECT_FALSE(anyInk(0, 40, 81, 80));
    EXPECT_FALSE(anyInk(203, 40, 512, 80));
    // The text scrolled left so that the caret stands three pixels inside the right edge.
    for (int y = 53; y < 67; ++y)
        EXPECT_EQ(0xFFFFFFu, at(203 - 3, y)) << y;
}

// List rows are 22 pixels apart, at y = 82, 104 and 126, with the name from x = 35 and the status
// text in a column of its own further right.
TEST_F(TextSurface, ServerListRowsAndCreationName)
{
    snapshot.loginScreenShown = false;
    snapshot.serverSelectionShown = true;
    // Alpha's 10 users of 100 give the word "Quiet". Beta's status of 2 gives a fixed text, so its
    // capacity of 0 does not matter.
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
    // The creation screen draws its name from the surface's left edge, so the caret's column is
    // just the width of "Quill", with no offset as in the login fields.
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

// Covers the dialog's return value, which tells whether anything was drawn, and then how the
// roster treats a class it does not know in both of its layouts.
TEST_F(TextSurface, DialogMessageAndRosterIdentityChecks)
{
    // Kind 1 needs its message to be set beforehand in the draw state; without one the call throws
    // instead of drawing an empty box.
    snapshot.characterDialogKind = 1;
    EXPECT_THROW(RasterizeDialogTexts(*painter, snapshot, state), std::runtime_error);
    state.boxMessage = u"Delete this character?";
    EXPECT_TRUE(RasterizeDialogTexts(*painter, snapshot, state));
    EXPECT_TRUE(anyInk(25, 53, 241, 114));
    // Column 24 is the one just left of the message area, so text that spilled over the left edge
    // would show here.
    EXPECT_EQ(0u, at(24, 60));
    // The message is still set at this point, so it is the kind of 0 alone that turns the box off.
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
    // A record the realm sent outside the known classes shows its name and a note in place of
    // its details, and the screen goes on.
    state.roster[0].classId = 6;
    painter->clear();
    EXPECT_NO_THROW(RasterizeFrontEndTexts(*painter, snapshot, state, false, false));
    EXPECT_TRUE(anyInk(31, 73, 235, 91));
    EXPECT_FALSE(anyInk(31, 91, 235, 145));
    painter->clear();
    // The last argument switches to the Ostrel character art, where the name sits at another
    // place, in rows 18 to 34, and the area of the details below must again stay empty.
    EXPECT_NO_THROW(RasterizeFrontEndTexts(*painter, snapshot, state, false, true));
    EXPECT_TRUE(anyInk(89, 18, 301, 35));
    EXPECT_FALSE(anyInk(89, 36, 301, 95));
    // With class 2 in place of 6 the same layout has no text to put on the surface and reports
    // zero text pixels, so the check needs no clearing first.
    state.roster[0].classId = 2;
    const TextLayerContent ostrel = RasterizeFrontEndTexts(*painter, snapshot, state, false, true);
    EXPECT_EQ(0u, ostrel.textPixels);
}

// A level of one digit gets a space in front, so "Lv. 9" and "Lv.10" have the same length. The
// current value is cut to the maximum, so a maximum of 0 shows "0/0" whatever the current value
// is.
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
    // The base setup has to run first: it makes the context, the painter and the default font that
    // is handed on below as the base font.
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
        // The first value, 150, lies above its maximum of 120 on purpose, so the drawn text and
        // the content key both have to show the capped "120/120".
        snapshot.statusValues = {150, 80, 999};
        snapshot.statusMaxima = {120, 100, 999};
    }

    // Draws one frame and returns the message of the error it threw, or an empty string if it
    // drew. Widening character by character is enough as the expected messages are plain ASCII.
    // Another type of exception passes through and fails the test.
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

    // This array owns the fonts, while the record below only borrows their addresses. A test can
    // therefore set a borrowed pointer to null and later restore it from here.
    std::array<std::unique_ptr<platform::TextFont>, 3> status;
    TextLayerFonts fonts;
};

TEST_F(WorldStatusSurface, NameLevelAndCentredValuesInTheTopRows)
{
    const TextLayerContent content = RasterizeFrontEndTexts(*painter, snapshot, state, false, false, fonts);
    // 512 columns by 128 rows make 65536 pixels: the status reports only the top quarter of the
    // surface, and the rows below must stay empty.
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
        // Builds the text with the same function that is tested above, so the capped form
        // "120/120" is what gets measured for the first value.
        const std::u16string text = StatusResourceValueText(snapshot.statusValues[std::size_t(i)],
                                                            snapshot.statusMaxima[std::size_t(i)]);
        // Measuring needs the third font selected, which replaces the font the frame left behind.
        // The check of the selected font therefore has to come before this loop.
        painter->selectFont(*status[2]);
        const platform::TextExtent extent = painter->extent(text);
        // A text 50 wide starts at (130 - 50) / 2 + 64 = 104 and ends at 154, with its middle at
        // 129. The bands start at rows 32, 48 and 64, and a text 14 high begins two rows above its
        // band because (10 - 14) / 2 is -2.
        const int left = (130 - extent.cx) / 2 + 64;
        const int top = (i + 2) * 16 + (10 - extent.cy) / 2;
        EXPECT_TRUE(anyInk(left, top, left + extent.cx + 2, top + 16)) << i;
        // The checks for empty sides look at ten rows only, from top + 2 to top + 11, so that a
        // wider value in a neighbouring band does not count as ink of this one.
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

// The name, the level and the values drop out one by one as knowledge is missing, whereas a
// missing character or font is an error. A status that is not to be drawn checks neither.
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
    // The selected slot is empty here, yet nothing is thrown. The count is 512 x 512 = 262144, the
    // whole surface instead of the status's top 128 rows.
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
    // From here on one requirement is broken at a time and put back before the next, so each
    // refusal has a single cause.
    snapshot.focusSlot = 5;
    EXPECT_EQ(refused, failure());
    snapshot.focusSlot = 1;
    // The level is still unknown at this point, so no value would be drawn in the third font, and
    // its absence is refused all the same.
    fonts.status[2] = nullptr; // a renderer made without the status HUD
    EXPECT_EQ(refused, failure());
    fonts.status[2] = status[2].get();
    EXPECT_EQ(u"", failure());
}

// The key joins the shown texts with the separator 0x1F. It is built from the formatted texts, so
// it holds the capped "120/120" and not the raw 150.
TEST_F(WorldStatusSurface, ContentKeyFollowsTheShownTexts)
{
    const auto key = [&] { return TextLayerContentKey(snapshot, state, false, true); };
    const std::optional<std::u16string> first = key();
    ASSERT_TRUE(first.has_value());
    // The literal is split after some separators because a hex escape takes every hex digit that
    // follows: "\x1F" and "120" in one literal would be read as a single character.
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
    // Focusing a field adds its selection to the key, although the world status is the screen on
    // show. Once the caret is visible that part reads "0,0|".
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

    // An unknown level becomes "-" and takes the values out of the key as well, even though they
    // are still marked as known, just as the drawing leaves them out.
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
    // The fourth argument tells whether the status fonts exist. Without them the result is empty
    // instead of a key, which a caller has to check before using it.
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
    // These two belong to neither record, so clearing the snapshot and the state does not reset
    // them and the loop below does it separately.
    bool ostrelLayout = true, ostrelCharacterArt = false;
    const auto key = [&]
    { return *TextLayerContentKey(snapshot, state, ostrelLayout, true, ostrelCharacterArt, true); };
    // A case holds a step that opens a screen and a list of single edits. The steps capture the
    // locals above by reference, so they act on the very objects that the key function reads.
    struct Case
    {
        const char* name;
        std::function<void()> screen;
        std::vector<std::function<void()>> changes;
    };
    // Edits add up within a case and run in the order written, so each one is compared with the
    // state left by those before it.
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
          [&] { state.offlinePreview = true; },
          [&]
          {
              // The tip line of the text box.
              snapshot.hasLoadingTip = true;
              snapshot.loadingTip = u"Rest";
          }}},
        {"creation",
         [&] { state.creation.open = true; },
         {[&] { state.creation.name = u"Quill"; },
          [&]
          {
              // Focus and caret are set together and count as one change; the test does not say
              // what either does to the key alone.
              state.creation.nameFocused = true;
              state.caretVisible = true;
          },
          [&] { state.selectionEnd = 2; }}},
        {"roster",
         [&]
         {
             snapshot.characterSelectionShown = true;
             // Every roster edit but the last three works on slot 1 or the labels beside it, so
             // the slot is occupied first.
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
              // This row must come first, as the edits after it write to row 0. By the time the
              // load word changes, the row's status is 1, which shows "Lock", and the key has to
              // follow the word even so.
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
        // Starts each case from defaults: the login case ends with the layout switched over and
        // the roster case with the character art on, and both would leak into the next screen.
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
            // Two calls with nothing changed between them must agree; otherwise the comparison
            // after the edit would prove nothing.
            EXPECT_EQ(before, key());
            c.changes[i]();
            EXPECT_NE(before, key());
        }
    }
    for (std::size_t i = 1; i < screens.size(); ++i)
        EXPECT_NE(screens[0], screens[i]);
}

// The loading notice's line is a line of the text box in the newer layout only: the older
// layout's loading screen shows no tip.
TEST(TextLayerContentKeys, TheLoadingTipIsALineOfTheNewerLayoutsBoxOnly)
{
    UiFrameSnapshot snapshot;
    snapshot.loadingScreenShown = true;
    FrontEndDrawState state;
    for (const bool ostrelLayout : {false, true})
    {
        // The first pass leaves the tip set, so it is taken out again before the second layout's
        // key without a tip is made.
        snapshot.hasLoadingTip = false;
        snapshot.loadingTip.clear();
        const std::u16string without = *TextLayerContentKey(snapshot, state, ostrelLayout, true, false, true);
        snapshot.hasLoadingTip = true;
        snapshot.loadingTip = u"Welcome to the test server.";
        const std::u16string with = *TextLayerContentKey(snapshot, state, ostrelLayout, true, false, true);
        // Compares two truths in one line: in the older layout the keys with and without the tip
        // must be equal, in the newer one they must differ.
        EXPECT_EQ(without == with, !ostrelLayout) << ostrelLayout;
    }
}

// The modern loading texts: heading, subheading and stage word centred above the title, and
// the tip in its panel at the bottom, as the canvas is asked to draw them.
TEST(ModernLoadingTexts, HeadingsAboveTheTitleAndTheTipPanel)
{
    // Stands in for the real canvas and writes each call down as a line of text, so that positions
    // and drawing order can be compared without rendering anything.
    struct RecordingCanvas final : InterfaceCanvas
    {
        std::vector<std::string> calls;
        float measureText(std::u16string_view text, std::uint32_t font) override
        {
            // Fixed widths, 6 per character in font 5 and 7 otherwise, let every expected position
            // be worked out by hand.
            return static_cast<float>(text.size() * (font == 5 ? 6 : 7));
        }
        void fillGradientRect(float x, float y, float width, float height, const CanvasColour&,
                              const CanvasColour& to, bool horizontal, float cutA, float cutB) override
        {
            // A stream's default six digits print a float such as 0.9 or 0.28 without its rounding
            // error, so the expected lines can use the short form.
            std::ostringstream line;
            line << "gradient " << x << ' ' << y << ' ' << width << ' ' << height << (horizontal ? " across" : " down")
                 << " cuts " << cutA << ' ' << cutB << " to-alpha " << to[3];
            calls.push_back(line.str());
        }
        void outlineRect(float x, float y, float width, float height, const CanvasColour& colour, float cutA,
                         float cutB) override
        {
            std::ostringstream line;
            line << "outline " << x << ' ' << y << ' ' << width << ' ' << height << " cuts " << cutA << ' ' << cutB
                 << " alpha " << colour[3];
            calls.push_back(line.str());
        }
        void fillCircle(float x, float y, float radius, const CanvasColour&, const CanvasColour&) override
        {
            std::ostringstream line;
            line << "circle " << x << ' ' << y << ' ' << radius;
            calls.push_back(line.str());
        }
        void drawText(std::u16string_view text, std::uint32_t font, float x, float y, const CanvasColour&) override
        {
            std::ostringstream line;
            // Narrows the text character by character, which keeps it readable only for the ASCII
            // captions used here.
            line << "text " << std::string(text.begin(), text.end()) << " font " << font << " at " << x << ' ' << y;
            calls.push_back(line.str());
        }
    };
    const std::uint32_t w = 640, h = 360;
    LoadingCaptionsView captions;
    captions.active = true;
    RecordingCanvas empty;
    // The captions are active but have no text, so not even the panel's background may be drawn.
    DrawModernLoadingTexts(empty, captions, w, h, 290.0f);
    EXPECT_THAT(empty.calls, ::testing::IsEmpty()); // nothing to show

    captions.title = u"Ostrel Vale";   // 11 x 7 = 77 wide in font 4
    captions.subtitle = u"Dungeon";    // 7 x 6 = 42 in font 5
    captions.stageCaption = u"Assets"; // 6 x 7 = 42 in font 4
    captions.tip = u"Rest well.";      // 10 x 6 = 60 in font 5: the panel is 180 wide
    RecordingCanvas canvas;
    DrawModernLoadingTexts(canvas, captions, w, h, 290.0f);
    // b = 290 - 72 = 218: heading at 200, subheading at 218, stage word at 240, all centred on 320;
    // the panel's top at int(347 * 0.95) - 9 = 320, its left at (640 - 180) / 2 = 230.
    EXPECT_THAT(canvas.calls, ::testing::ElementsAre("text Ostrel Vale font 4 at 281.5 200",
                                                     "text Dungeon font 5 at 299 218",
                                                     "text Assets font 4 at 299 240",
                                                     "gradient 230 320 180 32 down cuts 6 6 to-alpha 0.9",
                                                     "outline 230 320 180 32 cuts 6 6 alpha 0.28",
                                                     "gradient 236 320 80 2 across cuts 0 0 to-alpha 0",
                                                     "circle 250 336 2.5", "text Tip font 4 at 260 332",
                                                     "text Rest well. font 5 at 306 330"));
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// A hover value reaches its target exactly, so a settled widget stops changing the canvas.
TEST(CanvasHoverStore, HoverValuesSettleOnTheirTargets)
{
    // The store remembers the value between calls made with the same first two arguments, so every
    // call in this test moves one value on from where the last one left it.
    CanvasHoverStore hover;
    const auto settle = [&](bool active)
    {
        // Starts outside the range of 0 to 1, so a result of 0 or 1 can only come from the store.
        // Sixty steps of 1/60 make one second.
        float value = -1;
        for (int frame = 0; frame < 60; ++frame)
            value = hover.amount(76, 3, active, 1.0f / 60.0f, false);
        return value;
    };
    EXPECT_GT(hover.amount(76, 3, true, 1.0f / 60.0f, false), 0.0f);
    EXPECT_LT(hover.amount(76, 3, true, 1.0f / 60.0f, false), 1.0f);
    // The comparison is exact on purpose: a value that only crept towards its target would still
    // differ slightly after a second. The way back down starts from the 1 reached here.
    EXPECT_EQ(1.0f, settle(true));
    EXPECT_EQ(0.0f, settle(false));
}

} // namespace
} // namespace native
