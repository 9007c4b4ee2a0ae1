/*
 * Checks the dialogs' helpers against numbers written out by hand, so a changed coordinate, colour
 * or rounding rule shows up as a failed expectation. Most cases call a function that works from
 * its arguments alone and compare the result. Two build more: one fills a WorldScene with artwork
 * tables and looks pictures up by key, the other draws a sprite into a QuadCaptureList and reads
 * back the recorded quads. No state passes between the tests, so their order does not matter.
 */
#include "client/render/quad_capture.h"
#include "client/ui/dialogs/character_dialog.h"
#include "client/ui/dialogs/dialog_frame.h"
#include "client/ui/dialogs/dialog_kit.h"
#include "client/ui/dialogs/dialog_layout.h"
#include "client/ui/dialogs/minimap_drawing.h"
#include "client/world/scene_loader_support.h"
#include "client/world/world_scene.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// Sets the text and position and leaves the other fields at their defaults, which is enough for
// the rectangle tests below.
UiTextItem Item(std::u16string text, std::int32_t x, std::int32_t y)
{
    UiTextItem item;
    item.text = std::move(text);
    item.position = {x, y};
    return item;
}

TEST(DialogKit, SplitTextLinesKeepsTheLastPiece)
{
    EXPECT_EQ((std::vector<std::u16string>{u""}), SplitTextLines(u""));
    // A final line feed gives an extra empty piece, so the number of pieces is the number of line
    // feeds plus one. The outer parentheses are needed because the macro would otherwise split its
    // arguments at the comma inside the braces.
    EXPECT_EQ((std::vector<std::u16string>{u"a", u""}), SplitTextLines(u"a\n"));
    EXPECT_EQ((std::vector<std::u16string>{u"a", u"b", u"c"}), SplitTextLines(u"a\nb\nc"));
}

TEST(DialogKit, TheThreeOriginalColoursBecomeThePalettesAndOthersConvert)
{
    // These must be exact palette entries, not conversions: 0x93 is 147, while the red of Faint is
    // 110, and the red of White is 244 although the input byte is 255. Plain channel conversion
    // would fail all three lines.
    EXPECT_EQ(dialog_palette::Faint, ModernTextColour(0xFF93918Cu));
    EXPECT_EQ(dialog_palette::Gold, ModernTextColour(0xFFFFCF73u));
    EXPECT_EQ(dialog_palette::White, ModernTextColour(0xFFFFFFFFu));
    const UiColour other = ModernTextColour(0x80FF0000u);
    EXPECT_FLOAT_EQ(1.0f, other[0]);
    EXPECT_FLOAT_EQ(0.0f, other[1]);
    EXPECT_NEAR(128 / 255.0f, other[3], 1e-6);
    // A text item's float colour maps the same way.
    EXPECT_EQ(dialog_palette::White, ModernTextColour(UiColour{1, 1, 1, 1}));
}

TEST(DialogKit, ALabelHalfAButtonAboveItStillBelongsToIt)
{
    const DialogRect button{100, 100, 60, 20};
    const std::vector<UiTextItem> items{Item(u"", 110, 105), Item(u"Above", 110, 90), Item(u"Inside", 110, 105),
                                        Item(u"Left", 99, 105)};
    EXPECT_TRUE(TextItemInRect(items[1], button));  // y 90 + 10 lies inside
    EXPECT_FALSE(TextItemInRect(items[3], button)); // x outside
    // Half the button's height is 10, so y 89 reaches 99, one pixel short of the top edge at 100.
    // With y 90 it would still match.
    EXPECT_FALSE(TextItemInRect(Item(u"Far", 110, 89), button));
    EXPECT_FALSE(TextItemInRect(Item(u"Edge", 160, 105), button)); // the right edge is outside
    EXPECT_EQ(u"Above", FindTextInRect(items, button));              // empty texts are passed over
    EXPECT_EQ(u"", FindTextInRect(items, DialogRect{0, 0, 10, 10}));
}

TEST(DialogKit, MessageBoxButtonsByCount)
{
    const auto [ok1, none] = ModernMessageBoxButtons(false);
    EXPECT_EQ(95, ok1.x);
    EXPECT_EQ(175, ok1.y);
    // A missing Cancel is told by its zero width, so callers can test the width rather than ask
    // for the button count again.
    EXPECT_EQ(0, none.w);
    const auto [ok2, cancel] = ModernMessageBoxButtons(true);
    EXPECT_EQ(46, ok2.x);
    EXPECT_EQ(145, cancel.x);
    EXPECT_EQ(175, cancel.y);
}

TEST(DialogLayout, TablesAndFormulas)
{
    for (std::int32_t i = 0; i < 13; ++i)
    {
        // Rows 10 to 12 are the movable ones: 10 + 160 gives 170 and 20 + 140 gives 160. The row
        // index is streamed so that a failure names the row.
        const auto [x, y] = GuildListButtonOrigin(i, 10, 20);
        EXPECT_EQ(i >= 10 ? 170 : 10, x) << i;
        EXPECT_EQ(i >= 10 ? 160 : 20, y) << i;
    }
    EXPECT_THROW(GuildListButtonRect(13), std::out_of_range);
    // The creation box's OK and Cancel lie inside its 256 x 252 frame, the message box's OK
    // inside its 152-high one: their rows are relative to the box's corner.
    for (const auto& [i, height] : {std::pair{10, 252}, std::pair{11, 252}, std::pair{12, 152}})
    {
        // Row 12 is the tightest fit: y 115 plus height 25 ends at 140 of 152. Rows 10 and 11 end
        // at 241 of 252.
        const DialogRect r = GuildListButtonRect(i).rect;
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= 256 && r.y + r.h <= height) << i;
    }
    EXPECT_EQ(555, GuildHouseButtonRect(9).rect.x);
    EXPECT_EQ(330, CapeButtonRect(7).x);
    EXPECT_EQ((std::pair<std::int32_t, std::int32_t>{490, 1}), MapBoardButtonOrigin(4));
    EXPECT_EQ((std::pair<std::int32_t, std::int32_t>{0, 0}), MapBoardButtonOrigin(5));
    // Slot 5 is column 1 of row 1: 39 + 20 = 59 across and 39 + 146 = 185 down.
    EXPECT_EQ(59, MarketGridSlotX(5));
    EXPECT_EQ(185, MarketGridSlotY(5));
    EXPECT_EQ(142, TradeGridSlotX(7));
    EXPECT_EQ(-19, MarketGridSlotX(-1)); // the remainder keeps its sign
    // (720 - 256) / 2 is 232, and 232 x 0.7 = 162.4 is cut to 162.
    EXPECT_EQ((std::pair<std::int32_t, std::int32_t>{384, 162}), EnchantResultOrigin(1280, 720));
    // Byte 128 gives about 0.504. Full alpha would give 2, so the next line proves the cap at 1.
    EXPECT_NEAR(2 * (128 / 255.0f) * (128 / 255.0f), ArgbToColourSquaredAlpha(0x80FFFFFFu)[3], 1e-6);
    EXPECT_FLOAT_EQ(1.0f, ArgbToColourSquaredAlpha(0xFF000000u)[3]);
    // Cell 7 is column 3 of row 1: 96 / 128 and 32 / 128.
    EXPECT_EQ((std::array<float, 2>{0.75f, 0.25f}), ActionIconUvOffset(7));
    EXPECT_EQ(15, CentredCoordinate(10, 30, 20));
    EXPECT_DOUBLE_EQ(0.25, FractionalPart(-1.75));
    EXPECT_FLOAT_EQ(100.0f, InspectPreviewPlacement(3, 0, 0, 720)[0]);
    // 720 - 0 - 247 = 473, which pins the vertical value as measured from the bottom of the UI.
    EXPECT_FLOAT_EQ(473.0f, InspectPreviewPlacement(1, 0, 0, 720)[2]);
    const std::map<std::string, std::uint32_t> named{{"item_chaotic_square_fail_text.tga", 7}};
    EXPECT_EQ((std::pair<bool, std::uint32_t>{true, 7}), FindNamedTexture(named, "item_chaotic_square_fail_text.tga"));
    EXPECT_FALSE(FindNamedTexture(named, "item_chaotic_square_success_text.tga").first);
}

// The Rizudiv Adaduv window asks the dialogs' pictures for the keys of the scene's own table of
// its pictures; a picture of the interface's named the same keeps its own texture.
TEST(OriginalInterfaceTexturesOf, TheRizudivAdaduvPicturesAreFoundByTheirKeys)
{
    WorldScene scene;
    auto art = std::make_shared<WorldInterfaceArtwork>();
    art->pictures = {{u"chat.tga", 1}, {u"item_chaotic_square_bg.tga", 2}};
    // The background's name stands in both tables with different textures, 2 and 5, so the lookup
    // below shows which table wins.
    art->chaoticSquareTextures = {{"ChaoticSquare/sq_win.tga", 3},
                                  {"item_chaotic_square_success_text.tga", 4},
                                  {"item_chaotic_square_bg.tga", 5}};
    scene.interfaceArtwork = art;
    const OriginalInterfaceTextures textures = OriginalInterfaceTexturesOf(scene);
    EXPECT_EQ(textures.picture(u"ChaoticSquare/sq_win.tga"), 3u);
    EXPECT_EQ(textures.picture(u"item_chaotic_square_success_text.tga"), 4u);
    EXPECT_EQ(textures.picture(u"item_chaotic_square_bg.tga"), 2u);
    EXPECT_EQ(textures.picture(u"chat.tga"), 1u);
}

TEST(DrawOriginalSprite, DrawsTheWholeTextureOfAKnownSpriteAndNothingForAnUnknownOne)
{
    TestQuadRenderer renderer;
    QuadCaptureList list;
    // The viewport has the same size as the UI passed to the draw calls, so the captured quad can
    // be compared with the requested 10, 20 and 58 unscaled.
    list.viewportWidth = 1280;
    list.viewportHeight = 720;
    OriginalInterfaceTextures textures;
    textures.loaded = true;
    textures.sprites = {{12, 5}};
    // Sprite 13 is not in the table. The call list must stay empty too, so an unknown sprite may
    // not even leave a state change behind.
    DrawOriginalSprite(renderer.quad, list, textures, 13, 10, 20, 58, 1280, 720);
    EXPECT_TRUE(list.quads.empty());
    EXPECT_TRUE(list.calls.empty());
    DrawOriginalSprite(renderer.quad, list, textures, 12, 10, 20, 58, 1280, 720);
    // An assertion rather than an expectation, because the next line indexes the first quad and
    // must not run on an empty list.
    ASSERT_EQ(1u, list.quads.size());
    const DrawnQuad& q = list.quads[0];
    EXPECT_EQ(5u, q.slot);
    EXPECT_NEAR(10, q.x, 1e-3);
    EXPECT_NEAR(20, q.y, 1e-3);
    EXPECT_NEAR(58, q.width, 1e-3);
    EXPECT_NEAR(58, q.height, 1e-3);
    EXPECT_EQ((std::array<float, 4>{1, 1, 0, 0}), q.uv);
    EXPECT_EQ((std::array<float, 4>{1, 1, 1, 1}), q.colour);
}

} // namespace
} // namespace native

namespace native
{
namespace
{

TEST(CharacterDialog, PlacesAndButtonsByKind)
{
    // Across, (1280 - 253) / 2 is 513 after truncation. Down, the boxes are not simply centred:
    // for kind 17, (720 - 160) / 2 would be 280, but 232 is expected.
    EXPECT_EQ((UiRect{513, 252, 253, 218}), CharacterDialogRect(12, 1280, 720));
    EXPECT_EQ((UiRect{512, 232, 256, 160}), CharacterDialogRect(17, 1280, 720));
    EXPECT_THROW(CharacterDialogRect(12, -1, 720), std::runtime_error);
    EXPECT_THROW(CharacterDialogRect(5, 1280, -1), std::runtime_error);
    const auto [boxOk, boxCancel] = CharacterDialogButtons(12);
    // Kind 12 keeps its single button in the second place, while kind 22 below keeps it in the
    // first. Code that reads the pair has to check both widths.
    EXPECT_EQ(0, boxOk.width);
    EXPECT_EQ((UiRect{95, 175, 65, 25}), boxCancel); // one pixel smaller than the dialogs' Cancel
    const auto [twoOk, twoCancel] = CharacterDialogButtons(17);
    EXPECT_EQ((UiRect{48, 114, 66, 26}), twoOk);
    EXPECT_EQ((UiRect{143, 114, 66, 26}), twoCancel);
    const auto [oneOk, oneCancel] = CharacterDialogButtons(22);
    EXPECT_EQ((UiRect{95, 114, 66, 26}), oneOk);
    EXPECT_EQ(0, oneCancel.width);
    for (const std::int32_t kind : {3, 4, 5, 6, 7, 11, 18, 30})
        EXPECT_EQ(CharacterDialogLayout::OneButton, CharacterDialogLayoutOf(kind)) << kind;
}

} // namespace
} // namespace native

namespace native
{
namespace
{

TEST(InvasionStatusFade, EasesInOverTheFirst200Ms)
{
    const InvasionStatusFade start = InvasionStatusFadeAt(0);
    EXPECT_FLOAT_EQ(0.0f, start.opacity);
    EXPECT_EQ(8, start.slide);
    // 1 - 0.5^4 = 0.9375; 0.0625 x 8 = 0.5 rounds away from zero.
    const InvasionStatusFade half = InvasionStatusFadeAt(100);
    EXPECT_FLOAT_EQ(0.9375f, half.opacity);
    EXPECT_EQ(1, half.slide);
    // At 200 ms nothing is left of the ease: 1 - 0^4 = 1, and the slide is 0 x 8 = 0.
    const InvasionStatusFade done = InvasionStatusFadeAt(200);
    EXPECT_FLOAT_EQ(1.0f, done.opacity);
    EXPECT_EQ(0, done.slide);
}

} // namespace
} // namespace native
