#include "client/render/front_end_text_layer.h"

#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

} // namespace
} // namespace native
