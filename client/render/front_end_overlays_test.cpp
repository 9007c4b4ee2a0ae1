/*
 * Checks the front-end overlays at two levels. The layout and quad builders are pure functions of
 * artwork slots, a UI snapshot and a screen size, so their rectangles and quad lists are compared
 * directly, by index, which makes draw order part of what is tested. The recording functions run
 * against a fake command list that logs calls as text, with fake screen and window hooks writing
 * to the same log, so the order between quads and interface windows shows too. The last tests
 * check how the renderer's resources become the artwork table that the builders read.
 */
#include "client/render/front_end_overlays.h"

#include "client/render/front_end_screen_hooks.h"
#include "client/render/interface_window_hooks.h"
#include "client/render/pass_test_fakes.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/thrown_text_test_support.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace native
{
namespace
{

using namespace front_end_button;

// Distinct slots so that every quad names its artwork.
FrontEndArtwork Art()
{
    FrontEndArtwork art;
    art.white = 1;
    // Text textures are addressed as this base plus the builder's last argument, so expected
    // values such as 101 and 102 stay clear of the artwork slots 1 to 22.
    art.textTextureBase = 100;
    art.loginPanel = 2;
    art.loginPanelWidth = 256;
    art.loginPanelHeight = 512;
    art.loginButton = 3;
    art.exitButton = 4;
    // The fourth value, 0.9, must not reach a quad: the builders put the button's state offset in
    // its place. OlderLayout shows it, where the hovered login button ends with 0.25.
    art.loginButtonUv = {0.25f, 0.125f, 0.5f, 0.9f};
    art.exitButtonUv = {0.5f, 0.25f, 0.0f, 0.9f};
    art.checkMark = 5;
    art.title = 6;
    art.serverPanel = 7;
    art.serverHighlight = 8;
    art.enterServerButton = 9;
    art.cancelServerButton = 10;
    // Deliberately not the size of the cancel button, which stays at its default, so a mix-up of
    // the two would change the expected scales: 65 / 130 is 0.5, while cancel gives 65 / 128.
    art.enterServerButtonSize = {130, 100};
    art.scrollParts = 11;
    art.thumbRect = {0.1f, 0.2f, 0.3f, 0.4f};
    art.pressedThumbRect = {0.5f, 0.6f, 0.7f, 0.8f};
    art.slotFrame = 12;
    art.ostrelStartButton = 13;
    art.firstExtraButton = 14;
    art.deleteButton = 15;
    art.secondExtraButton = 16;
    art.backButton = 17;
    art.sideFrame = 18;
    art.slotPanel = 19;
    art.slotButton = 20;
    art.olderStartButton = 21;
    art.smallButtons = 22;
    return art;
}

// Keeps the draw order of the matching quads, so the index into the result can stand for the slot
// or row they belong to.
std::vector<OverlayQuad> WithTexture(const std::vector<OverlayQuad>& quads, std::uint32_t texture)
{
    std::vector<OverlayQuad> out;
    std::copy_if(quads.begin(), quads.end(), std::back_inserter(out),
                 [&](const OverlayQuad& q) { return q.texture == texture; });
    return out;
}

UiFrameSnapshot ServerList(std::size_t rows, std::int32_t selected, std::int32_t first)
{
    UiFrameSnapshot s;
    s.serverSelectionShown = true;
    // The rows are default entries. A test that needs a closed server marks that row afterwards.
    s.serverList.rows.resize(rows);
    s.serverList.selected = selected;
    s.serverList.firstShown = first;
    s.serverList.ready = true;
    return s;
}

// These are the clickable rectangles, which can be smaller than the pictures drawn there: login
// answers on 181 x 49, while OstrelCheckBoxes expects a 256 x 64 quad at the same corner.
TEST(FrontEndLayout, OstrelButtonRectangles)
{
    struct Case
    {
        std::int32_t id;
        ScreenRect rect;
    };
    // 1281 wide: the halving drops the odd pixel.
    for (const Case& c : {Case{kLogin, {550, 868, 181, 49}}, Case{kExit, {1102, 868, 123, 49}},
                          Case{kRememberId, {553, 820, 33, 33}}})
    {
        // Login is placed from the centre and exit from the right edge. With width 1281 the centre
        // is 640, so login stays at 640 - 90 = 550 as it does at 1280, while exit moves from 1101
        // to 1281 - 179 = 1102.
        const ScreenRect r = OstrelLoginButtonRect(c.id, 1281, 1000);
        EXPECT_EQ(c.rect.x, r.x) << c.id;
        EXPECT_EQ(c.rect.y, r.y) << c.id;
        EXPECT_EQ(c.rect.width, r.width) << c.id;
        EXPECT_EQ(c.rect.height, r.height) << c.id;
    }
    for (const Case& c : {Case{kEnterServer, {531, 876, 128, 64}}, Case{kCancelServer, {646, 876, 128, 64}},
                          Case{kScrollUp, {773, 552, 16, 32}}, Case{kScrollDown, {773, 846, 16, 32}}})
    {
        // The enter and cancel rectangles overlap: enter ends at 531 + 128 = 659 and cancel starts
        // at 646, so 13 columns belong to both.
        const ScreenRect r = OstrelServerButtonRect(c.id, 1281, 1000);
        EXPECT_EQ(c.rect.x, r.x) << c.id;
        EXPECT_EQ(c.rect.y, r.y) << c.id;
        EXPECT_EQ(c.rect.width, r.width) << c.id;
        EXPECT_EQ(c.rect.height, r.height) << c.id;
    }
    // An id outside the function's own set throws with a fixed text instead of giving an empty
    // rectangle. The two functions have different texts, so a caller that picked the wrong layout
    // function can be told from the message.
    for (const std::int32_t id : {0, 4, 38})
        EXPECT_EQ("Expected Ostrel login button",
                  test::ThrownText([&] { OstrelLoginButtonRect(id, 800, 600); }))
            << id;
    for (const std::int32_t id : {1, 3, 15})
        EXPECT_EQ("Expected Ostrel server button",
                  test::ThrownText([&] { OstrelServerButtonRect(id, 800, 600); }))
            << id;
}

// The list shows 13 rows and the thumb travels in a track of 275 pixels. The expected heights fit
// 275 * 13 / rows, cut to whole pixels, with 19 as the smallest: 14 rows give 255, 100 rows give
// 35, and 500 rows would give 7 but stop at 19.
TEST(FrontEndLayout, ServerScrollThumb)
{
    struct Case
    {
        std::size_t rows;
        std::int32_t first, height, offset;
    };
    for (const Case& c : {Case{0, 0, 275, 0}, Case{13, 5, 275, 0}, Case{14, 1, 255, 20}, Case{100, 0, 35, 0},
                          Case{100, 87, 35, 240}, Case{100, 200, 35, 240}, Case{500, 487, 19, 256}})
    {
        EXPECT_EQ(c.height, ServerThumbHeight(c.rows)) << c.rows;
        // The offset spreads the free track over the rows - 13 scroll steps, so the last page ends
        // flush with the track: for 100 rows, first row 87 gives 275 - 35 = 240. A first row
        // beyond that, such as 200, is held at the same 240, and a list that fits has offset 0
        // whatever its first row says.
        EXPECT_EQ(c.offset, ServerThumbOffset(c.rows, c.first)) << c.rows << " " << c.first;
    }
}

// A highlight needs a selected row that exists and lies within the 13 rows from the first one
// shown. With first row 4 the visible ones are 4 to 16, hence the cases at 3, 4, 16 and 17. In the
// last case row 30 would fall inside the window, but a list of 30 rows ends at index 29.
TEST(ServerSelectionOverlay, HighlightOnlyForAShownSelectedRow)
{
    const FrontEndArtwork art = Art();
    struct Case
    {
        std::int32_t selected, first;
        bool drawn;
    };
    for (const Case& c : {Case{-1, 0, false}, Case{3, 4, false}, Case{4, 4, true}, Case{16, 4, true},
                          Case{17, 4, false}, Case{30, 20, false}})
    {
        const UiFrameSnapshot s = ServerList(30, c.selected, c.first);
        const auto ostrel =
            WithTexture(BuildServerSelectionQuads(art, s, true, 1280, 1000, 0), art.serverHighlight);
        ASSERT_EQ(c.drawn ? 1u : 0u, ostrel.size()) << c.selected;
        // In the older layout the highlight is a plain tinted quad, so it is found by the white
        // texture, not by a picture of its own.
        const auto older = WithTexture(BuildServerSelectionQuads(art, s, false, 1280, 1000, 0), art.white);
        ASSERT_EQ(c.drawn ? 1u : 0u, older.size()) << c.selected;
        if (c.drawn)
        {
            // Panel origin (471, 447): row s - t below the first.
            EXPECT_EQ(471 + 17, ostrel[0].x);
            EXPECT_EQ(447 + 106 + 22 * (c.selected - c.first), ostrel[0].y);
            const ScreenRect row =
                OlderServerRowRect(static_cast<std::uint32_t>(c.selected - c.first), 1280, 1000);
            // Compared with the row's own rectangle function, so the highlight cannot drift away
            // from the row it marks.
            EXPECT_EQ(static_cast<float>(row.y), older[0].y);
            EXPECT_EQ(240.0f, older[0].width);
            EXPECT_FLOAT_EQ(122 / 255.0f, older[0].colour[3]);
        }
    }
}

// A quad's uvTransform is scale u, scale v, offset u, offset v. Button sheets stack their states
// vertically, so offset v is 0 for idle, 0.25 for hovered, 0.5 for pressed and 0.75 for disabled.
// The scroll buttons differ: offset u carries the state in steps of 0.125, and offset v selects
// the up or the down picture.
TEST(ServerSelectionOverlay, OstrelButtonsScrollPartsAndNames)
{
    const FrontEndArtwork art = Art();
    UiFrameSnapshot s = ServerList(10, 2, 0);
    s.serverList.rows[2].closed = true;
    s.hoveredButton = kScrollDown;
    auto quads = BuildServerSelectionQuads(art, s, true, 1280, 1000, 2);
    // Order: panel, highlight, enter, cancel, scroll up, scroll down, thumb, names. The indices
    // below rely on it.
    ASSERT_EQ(8u, quads.size());
    EXPECT_EQ(art.serverPanel, quads[0].texture);
    EXPECT_EQ(0.75f, quads[2].uvTransform[3]); // a closed server cannot be entered
    EXPECT_EQ(0.0f, quads[3].uvTransform[3]);  // cancel is enabled with a ready list
    EXPECT_EQ(0.0f, quads[4].uvTransform[2]);  // few rows: both scroll buttons idle
    EXPECT_EQ(0.0f, quads[5].uvTransform[2]);
    EXPECT_EQ(0.5f, quads[5].uvTransform[3]);
    EXPECT_EQ(275.0f, quads[6].height);
    EXPECT_EQ(1000.0f - 553 + 124, quads[6].y);
    EXPECT_EQ(art.thumbRect, quads[6].uvTransform);
    // The names lie over the whole panel in one quad. Only the panel's part of the 512 x 512 text
    // texture is sampled: 338 / 512 = 0.66015625 and 450 / 512 = 0.87890625.
    EXPECT_EQ(OverlayQuad({102, 471, 447, 338, 450, {0.66015625f, 0.87890625f, 0, 0}, kQuadWhite}), quads[7]);

    s = ServerList(40, 5, 10); // the selected row is scrolled out of view: no highlight
    s.pressedButton = kScrollThumb;
    s.hoveredButton = kScrollUp;
    quads = BuildServerSelectionQuads(art, s, true, 1280, 1000, 0);
    // Without the highlight each later quad moves down one index, so enter is now 1, cancel 2, up
    // 3, down 4 and the thumb 5.
    ASSERT_EQ(7u, quads.size());
    // A selection scrolled out of view still counts, so entering does not depend on the highlight
    // being drawn.
    EXPECT_EQ(0.0f, quads[1].uvTransform[3]);   // enterable
    EXPECT_EQ(0.125f, quads[3].uvTransform[2]); // up: hovered
    EXPECT_EQ(art.pressedThumbRect, quads[5].uvTransform);

    s.pressedButton = kScrollDown;
    // 40 rows less the 13 visible ones make 27 the last valid first row. One row earlier, at 26,
    // the pressed picture at 0.25 appears.
    s.serverList.firstShown = 27; // the last page
    quads = BuildServerSelectionQuads(art, s, true, 1280, 1000, 0);
    EXPECT_EQ(0.0f, quads[4].uvTransform[2]); // down is blocked at the end
    s.serverList.firstShown = 26;
    quads = BuildServerSelectionQuads(art, s, true, 1280, 1000, 0);
    EXPECT_EQ(0.25f, quads[4].uvTransform[2]);
    // The first row stays at 26, where scrolling down was possible a moment ago, so the idle
    // picture here comes from the list not being ready.
    s.serverList.ready = false;
    quads = BuildServerSelectionQuads(art, s, true, 1280, 1000, 0);
    EXPECT_EQ(0.0f, quads[4].uvTransform[2]);
    EXPECT_EQ(0.75f, quads[2].uvTransform[3]); // cancel needs a ready list
}

TEST(ServerSelectionOverlay, OlderButtonsUseTheirTextureSizeAndEndWithTheTitle)
{
    const FrontEndArtwork art = Art();
    UiFrameSnapshot s = ServerList(5, 1, 0);
    s.serverList.busy = true;
    s.pressedButton = kCancelServer;
    // Order: panel, highlight, enter, cancel, names, title. The older list draws no scroll parts.
    const auto quads = BuildServerSelectionQuads(art, s, false, 1280, 1000, 1);
    ASSERT_EQ(6u, quads.size());
    const ScreenPoint p = ServerPanelOrigin(false, 1280, 1000);
    // The button face is 65 x 25 in a sheet of 130 x 100, as set in Art(), so the scales are 0.5
    // and 0.25. The offset 0.75 is the disabled state.
    EXPECT_EQ(OverlayQuad({art.enterServerButton,
                           static_cast<float>(p.x + 67),
                           static_cast<float>(p.y + 397),
                           65,
                           25,
                           {0.5f, 0.25f, 0, 0.75f},
                           kQuadWhite}),
              quads[2]); // busy: not enterable
    EXPECT_EQ(0.5f, quads[3].uvTransform[3]);
    EXPECT_EQ(65.0f / 128, quads[3].uvTransform[0]);
    EXPECT_EQ(101u, quads[4].texture);
    // The title is centred, 640 - 256 = 384, and comes last so that it lies over the panel.
    EXPECT_EQ(OverlayQuad({art.title, 384, 62, 512, 256, kQuadWholeTexture, kQuadWhite}), quads[5]);
}

TEST(LoginOverlay, OstrelRevealShowsPanelThenButtons)
{
    const FrontEndArtwork art = Art();
    UiFrameSnapshot s;
    // Halfway through the reveal the panel is drawn with the reveal as its alpha, and the buttons,
    // check boxes and text are still held back.
    s.loginReveal = 0.5f;
    auto quads = BuildLoginScreenQuads(art, s, true, true, 1280, 1000, 0);
    ASSERT_EQ(1u, quads.size());
    EXPECT_EQ(art.loginPanel, quads[0].texture);
    EXPECT_EQ(0.5f, quads[0].colour[3]);

    s.loginReveal = 0.01f;
    // The cover's alpha is 1 - screenReveal, here 0.75. A login reveal of 0.01 is too small to
    // draw the panel at all, which leaves the cover alone in the list.
    s.screenReveal = 0.25f;
    quads = BuildLoginScreenQuads(art, s, true, true, 1280, 1000, 0);
    ASSERT_EQ(1u, quads.size()); // only the black cover
    EXPECT_EQ(OverlayQuad({art.white, 0, 0, 1280, 1000, kQuadWholeTexture, {0, 0, 0, 0.75f}}), quads[0]);
}

// Compares the complete list, so a quad that is added, dropped or reordered fails here. Each check
// box is drawn in layers: the box, a white veil with alpha 0.45 when pressed or 0.2 when hovered,
// then the check mark on top.
TEST(LoginOverlay, OstrelCheckBoxes)
{
    const FrontEndArtwork art = Art();
    UiFrameSnapshot s;
    // The full reveal is needed for the buttons and check boxes to appear.
    s.loginReveal = 1.0f;
    s.loginAllowed = false;
    s.pressedButton = kRememberId;
    s.hoveredButton = kSecondCheckBox;
    s.secondCheckBoxShown = true;
    s.secondCheckBoxPosition = {700, 800};
    s.secondCheckBoxChecked = true;
    // The second flag is the checked state of the remember box; the second check box takes its own
    // state from the snapshot. The panel picture already contains the first box, so only the
    // second needs one drawn: a 20 x 20 piece cut from the panel at texel (3, 117), placed one
    // pixel right of the box's position.
    const auto quads = BuildLoginScreenQuads(art, s, true, true, 1280, 1000, 1);
    // Panel (551, 703); box B (553, 820).
    const std::vector<OverlayQuad> expected = {
        {art.loginPanel, 551, 703, 256, 256, kQuadWholeTexture, kQuadWhite},
        {art.loginButton, 550, 868, 256, 64, {1, 0.25f, 0, 0.75f}, kQuadWhite}, // login not allowed
        {art.exitButton, 1101, 868, 128, 64, {1, 0.25f, 0, 0}, kQuadWhite},
        {art.white, 553, 820, 32, 32, kQuadWholeTexture, {1, 1, 1, 0.45f}},
        {art.checkMark, 553, 820, 32, 32, kQuadWholeTexture, kQuadWhite},
        {art.loginPanel, 701, 800, 20, 20, {0.078125f, 0.078125f, 3 / 256.0f, 117 / 256.0f}, kQuadWhite},
        {art.white, 700, 800, 32, 32, kQuadWholeTexture, {1, 1, 1, 0.2f}},
        {art.checkMark, 700, 800, 32, 32, kQuadWholeTexture, kQuadWhite},
        {101, 551, 703, 256, 256, {0.5f, 0.5f, 0, 0}, kQuadWhite},
    };
    EXPECT_EQ(expected, quads);
}

TEST(LoginOverlay, OlderLayout)
{
    const FrontEndArtwork art = Art();
    UiFrameSnapshot s;
    s.loginAllowed = true;
    s.hoveredButton = kLogin;
    // Unlike the Ostrel panel, this one shows a 222 x 200 part of its 256 x 512 texture. The text
    // quad covers the same area but divides by its own texture size of 512, so its scales differ:
    // 222 / 512 = 0.43359375 and 200 / 512 = 0.390625.
    auto quads = BuildLoginScreenQuads(art, s, false, false, 1280, 1024, 2);
    // Panel (529, 1024 - 32 - 276).
    const std::vector<OverlayQuad> expected = {
        {art.loginPanel, 529, 716, 222, 200, {222 / 256.0f, 200 / 512.0f, 0, 0}, kQuadWhite},
        {art.loginButton, 566, 875, 65, 25, {0.25f, 0.125f, 0.5f, 0.25f}, kQuadWhite},
        {art.exitButton, 651, 875, 65, 25, {0.5f, 0.25f, 0, 0}, kQuadWhite},
        {102, 529, 716, 222, 200, {0.43359375f, 0.390625f, 0, 0}, kQuadWhite},
        {art.title, 384, 64, 512, 256, kQuadWholeTexture, kQuadWhite},
    };
    EXPECT_EQ(expected, quads);

    s.hoveredButton = kRememberId;
    quads = BuildLoginScreenQuads(art, s, false, true, 1280, 1024, 0);
    // The five quads from before plus the hover veil and the check mark, both inserted ahead of
    // the text and the title. The mark is 16 x 16, one pixel inside the 18 x 18 veil.
    ASSERT_EQ(7u, quads.size());
    EXPECT_EQ(OverlayQuad({art.white, 675, 817, 18, 18, kQuadWholeTexture, {1, 1, 1, 0.2f}}), quads[3]);
    EXPECT_EQ(OverlayQuad({art.checkMark, 676, 818, 16, 16, kQuadWholeTexture, kQuadWhite}), quads[4]);
}

// Stands in for the character screens. The two flags choose which screen the recorder takes, and
// the draw calls log the size they were given. The list pointer has to be set before a draw call,
// which RecordFixture does.
class FakeScreens final : public FrontEndScreenHooks
{
  public:
    RecordingCommandList* list = nullptr;
    bool idle = false;
    bool preview = false;
    bool shouldDrawCharacterSceneIdle(const UiFrameSnapshot&) override { return idle; }
    bool shouldDrawCharacterScenePreview(const UiFrameSnapshot&) override { return preview; }
    ScreenRect ostrelCharacterButtonRect(std::uint32_t id, std::uint32_t width, std::uint32_t height) override
    {
        // Encodes the arguments in the result: x is ten times the button id and y is width +
        // height, so a quad's position tells which id was asked for. The 1 x 1 size shows that the
        // builder takes its quad sizes from elsewhere.
        return {static_cast<std::int32_t>(id * 10), static_cast<std::int32_t>(width + height), 1, 1};
    }
    void drawRosterInterface(platform::gpu::CommandList&, const UiFrameSnapshot&, std::uint32_t w,
                             std::uint32_t h) override
    {
        list->log("roster interface " + std::to_string(w) + "x" + std::to_string(h));
    }
    void drawCreationInterface(platform::gpu::CommandList&, const UiFrameSnapshot&, std::uint32_t w,
                               std::uint32_t h) override
    {
        list->log("creation interface " + std::to_string(w) + "x" + std::to_string(h));
    }
};

// Logs each window element with its size, into the same list as the quads, so a test can see that
// the window comes after them.
class FakeWindows final : public InterfaceWindowHooks
{
  public:
    RecordingCommandList* list = nullptr;
    void drawElement(InterfaceElement element, std::uint8_t, platform::gpu::CommandList&,
                     const UiFrameSnapshot&, std::uint32_t w, std::uint32_t h) override
    {
        list->log("element " + std::to_string(static_cast<int>(element)) + " " + std::to_string(w) + "x" +
                  std::to_string(h));
    }
};

// With the fake rectangles each quad's x reveals its button: slots have ids 8 to 12, start has 6.
// Each slot adds a frame and a text quad, which makes ten, followed by start and the four side
// buttons.
TEST(CharacterSelectionOverlay, OstrelSlotsStartAndSideButtons)
{
    const FrontEndArtwork art = Art();
    FakeScreens screens;
    UiFrameSnapshot s;
    s.focusSlot = 1;
    s.hoveredButton = kFirstSlot + 2;
    s.pressedButton = kFirstSlot + 3; // empty slot: stays idle
    s.startAllowed = true;
    s.rosterReady = true;
    s.deleteOption = true;
    const std::array<bool, 5> loaded{true, true, true, false, false};
    auto quads = BuildOstrelCharacterSelectionQuads(art, s, loaded, screens, 800, 600, 0);
    ASSERT_EQ(15u, quads.size());
    const auto frames = WithTexture(quads, art.slotFrame);
    // The focused slot 1 and the hovered slot 2 share the same highlighted picture. Slot 3 is
    // pressed but holds no character, so it stays idle.
    const float expectedFrames[] = {0, 0.25f, 0.25f, 0, 0};
    for (std::size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(expectedFrames[i], frames[i].uvTransform[3]) << i;
        EXPECT_EQ(static_cast<float>(10 * (8 + i)), frames[i].x);
    }
    // The text of the last slot. The slots share one 512 x 512 texture in strips 96 pixels high,
    // so slot 4 starts at 96 * 4 / 512, and the strip is 301 / 512 = 0.587890625 wide. Empty slots
    // get their text quad too.
    EXPECT_EQ(OverlayQuad({100, 120, 1400, 301, 96, {0.587890625f, 0.1875f, 0, 96 * 4 / 512.0f}, kQuadWhite}),
              quads[9]);
    EXPECT_EQ(OverlayQuad({art.ostrelStartButton, 60, 1400, 256, 64, {1, 0.25f, 0, 0}, kQuadWhite}),
              quads[10]);
    EXPECT_EQ(0.75f, quads[11].uvTransform[3]); // 19 without the first extra action
    EXPECT_EQ(0.0f, quads[12].uvTransform[3]);  // 16 with the delete option
    EXPECT_EQ(0.75f, quads[13].uvTransform[3]);
    EXPECT_EQ(0.0f, quads[14].uvTransform[3]); // 7 always enabled
    EXPECT_EQ(art.backButton, quads[14].texture);

    for (const auto& change :
         std::vector<std::function<void(UiFrameSnapshot&)>>{
             [](UiFrameSnapshot& x) { x.focusSlot = 3; },             // no model loaded
             [](UiFrameSnapshot& x) { x.slotBlocked[1] = true; },     // blocked slot
             [](UiFrameSnapshot& x) { x.rosterReady = false; },       //
             [](UiFrameSnapshot& x) { x.failureNoticeShown = true; }, //
             [](UiFrameSnapshot& x) { x.startAllowed = false; },      //
             [](UiFrameSnapshot& x) { x.focusSlot = -1; }})
    {
        // Starts again from the snapshot in which start is enabled, so each change on its own must
        // be enough to disable the button.
        UiFrameSnapshot t = s;
        change(t);
        EXPECT_EQ(
            0.75f,
            BuildOstrelCharacterSelectionQuads(art, t, loaded, screens, 800, 600, 0)[10].uvTransform[3]);
    }

    // A pending screen change disables even the buttons that were enabled before, and the disabled
    // picture wins over hovering on the back button.
    s.screenChangePending = true;
    s.hoveredButton = kBack;
    quads = BuildOstrelCharacterSelectionQuads(art, s, loaded, screens, 800, 600, 0);
    EXPECT_EQ(0.75f, quads[12].uvTransform[3]);
    EXPECT_EQ(0.75f, quads[14].uvTransform[3]);
}

TEST(CharacterSelectionOverlay, OlderLayout)
{
    const FrontEndArtwork art = Art();
    UiFrameSnapshot s;
    s.focusSlot = 0;
    s.hoveredButton = kFirstSlot + 1;
    s.pressedButton = kBack;
    s.startAllowed = true;
    const std::array<bool, 5> loaded{true, true, false, false, false};
    const auto quads = BuildOlderCharacterSelectionQuads(art, s, loaded, 1280, 1024, 0);
    // Here the slot texts share one quad at the end, so the count is built differently from the
    // Ostrel screen: slot buttons are quads 5 to 9, start is 10 and the small buttons follow.
    ASSERT_EQ(16u, quads.size());
    // O = (80, 217).
    EXPECT_EQ(OverlayQuad({art.sideFrame, 288, 62, 32, 256, kQuadWholeTexture, kQuadWhite}), quads[3]);
    EXPECT_EQ(OverlayQuad({art.slotPanel, 80, 217, 256, 1024, kQuadWholeTexture, kQuadWhite}), quads[4]);
    EXPECT_EQ(0.5f, quads[5].uvTransform[3]);  // focused
    EXPECT_EQ(0.25f, quads[6].uvTransform[3]); // hovered
    // Slot buttons are 36 pixels apart, starting 244 below the panel's top, so the fifth is at 217
    // + 244 + 144 = 605.
    EXPECT_EQ(217.0f + 244 + 36 * 4, quads[9].y);
    EXPECT_EQ(OverlayQuad({art.olderStartButton, 142, 744, 256, 64, {1, 0.25f, 0, 0}, kQuadWhite}),
              quads[10]);
    // A disabled small button is darkened to 0.45 in addition to using the picture at 0.75. The
    // pressed back button below keeps full white and only changes its offset.
    EXPECT_EQ(
        OverlayQuad(
            {art.smallButtons, 216, 657, 128, 64, {0.25f, 0.25f, 0.25f, 0.75f}, {0.45f, 0.45f, 0.45f, 1}}),
        quads[13]);
    EXPECT_EQ(OverlayQuad({art.smallButtons, 216, 695, 128, 64, {0.25f, 0.25f, 0.75f, 0.5f}, kQuadWhite}),
              quads[14]);
    EXPECT_EQ(OverlayQuad({100, 80, 217, 256, 512, {0.5f, 1, 0, 0}, kQuadWhite}), quads[15]);
}

// Wires the renderer, the hooks and the command list together for the recording tests. The
// renderer and hooks keep pointers to members of this object, so it has to stay where it was built
// and must not be copied.
struct RecordFixture
{
    test::NamingCommandList list;
    test::FakeHeap heap{0x1000};
    LoginPipelineTable pipelines = test::NamedPipelineTable();
    QuadRenderer renderer;
    FakeScreens screens;
    FakeWindows windows;

    RecordFixture()
    {
        renderer.descriptors.sceneHeap = &heap;
        // With an increment of 1 the distance from the heap's start equals the slot, so a logged
        // table such as "scene+12" names the artwork slot directly.
        renderer.descriptors.descriptorIncrement = 1;
        list.heapNames[0x1000] = "scene";
        screens.list = &list;
        windows.list = &list;
    }
};

// The interface is laid out in units of the screen size divided by the scale. One snapshot runs
// through each path in turn, with the log cleared between them, and the settings window must come
// last each time so that it lies on top.
TEST(CharacterSelectionOverlay, OstrelScreensInInterfaceUnitsEndWithTheSettingsWindow)
{
    RecordFixture f;
    const FrontEndArtwork art = Art();
    UiFrameSnapshot s;
    const std::array<bool, 5> loaded{};
    const std::string settings =
        "element " + std::to_string(static_cast<int>(InterfaceElement::SettingsWindow));

    // Both flags are set to show that the idle scene takes precedence: only the roster interface
    // is drawn.
    f.screens.idle = true;
    f.screens.preview = true;
    RecordCharacterSelectionOverlays(f.renderer, f.list, f.pipelines[8].get(), art, s, loaded, true, 1.5f,
                                     1600, 901, 0, f.screens, f.windows);
    // 1600 / 1.5 is 1066.67 and 901 / 1.5 is 600.67, so sizes that are not whole must not simply
    // be cut off.
    EXPECT_EQ((std::vector<std::string>{"roster interface 1067x601", settings + " 1067x601"}), f.list.calls);

    f.list.calls.clear();
    f.screens.idle = false;
    RecordCharacterSelectionOverlays(f.renderer, f.list, f.pipelines[8].get(), art, s, loaded, true, 1.0f,
                                     800, 600, 0, f.screens, f.windows);
    EXPECT_EQ((std::vector<std::string>{"creation interface 800x600", settings + " 800x600"}), f.list.calls);

    f.list.calls.clear();
    f.screens.preview = false;
    RecordCharacterSelectionOverlays(f.renderer, f.list, f.pipelines[8].get(), art, s, loaded, true, 1.0f,
                                     800, 600, 2, f.screens, f.windows);
    // With neither scene drawn the recorder falls back to the 15 quads of the Ostrel selection,
    // each binding the overlay pipeline and issuing one draw of six indices.
    EXPECT_EQ(15u, f.list.count("drawIndexedInstanced 6"));
    EXPECT_EQ(15u, f.list.count("pipeline overlay"));
    EXPECT_EQ(settings + " 800x600", f.list.calls.back());
    // The first entry is the heap's binding; then the slot frame and the slot's text texture.
    EXPECT_EQ("table 1 scene+12", f.list.only("table 1")[1]);
    // Text base 100 plus the argument 2 passed above.
    EXPECT_EQ("table 1 scene+102", f.list.only("table 1")[2]);

    f.list.calls.clear();
    RecordCharacterSelectionOverlays(f.renderer, f.list, f.pipelines[8].get(), art, s, loaded, false, 2.0f,
                                     800, 600, 0, f.screens, f.windows);
    EXPECT_EQ(16u, f.list.count("drawIndexedInstanced 6"));
    // The older roster draws no interface screen, only the options window over it.
    EXPECT_EQ(1u, f.list.count("element"));
    EXPECT_EQ(settings + " 400x300", f.list.calls.back());
}

TEST(LoginOverlay, RecordsTheServerSelectionWhileItIsShown)
{
    RecordFixture f;
    const FrontEndArtwork art = Art();
    UiFrameSnapshot s = ServerList(3, 0, 0);
    // The first table entry binds the heap, so the server panel, slot 7, is the second. The eight
    // draws match the list that the quad builder gives for the Ostrel layout.
    RecordLoginOverlays(f.renderer, f.list, f.pipelines[8].get(), art, s, true, false, 1280, 1000, 0);
    EXPECT_EQ("table 1 scene+7", f.list.only("table 1")[1]);
    EXPECT_EQ(8u, f.list.count("drawIndexedInstanced 6"));

    f.list.calls.clear();
    s.serverSelectionShown = false;
    // The full reveal brings in the login and exit buttons; with the remember flag off, the four
    // draws are the panel, the two buttons and the text.
    s.loginReveal = 1.0f;
    RecordLoginOverlays(f.renderer, f.list, f.pipelines[8].get(), art, s, true, false, 1280, 1000, 0);
    EXPECT_EQ("table 1 scene+2", f.list.only("table 1")[0]); // the heap stays bound
    EXPECT_EQ(4u, f.list.count("drawIndexedInstanced 6"));
}

// The slots come from two places: white and text from the GPU layout, the panel from the scene
// resources. Of the thumb pair the first is the normal one and the second the pressed one. The
// button scales fill the first half of each uv transform and the offsets start at zero, to be set
// by the builders.
TEST(FrontEndArtwork, TheRendererSuppliesItsMeasuredThumbsButtonsAndTextTextures)
{
    SceneRenderer renderer;
    renderer.editResources().frontEndArtwork.serverPanel = 31;
    renderer.gpu().layout.white = 70;
    renderer.gpu().layout.textA = 72;
    renderer.editResources().scrollbarThumbs = {ThumbRect{0.1f, 0.2f, 0.3f, 0.4f},
                                                ThumbRect{0.5f, 0.6f, 0.7f, 0.8f}};
    renderer.editResources().loginButtonScales = {std::array<float, 2>{0.25f, 0.5f},
                                                  std::array<float, 2>{0.125f, 0.75f}};
    const FrontEndArtwork art = FrontEndArtworkOf(renderer.gpu(), renderer.resources());
    EXPECT_EQ(31u, art.serverPanel);
    EXPECT_EQ(70u, art.white);
    EXPECT_EQ(72u, art.textTextureBase);
    EXPECT_EQ((std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}), art.thumbRect);
    EXPECT_EQ((std::array<float, 4>{0.5f, 0.6f, 0.7f, 0.8f}), art.pressedThumbRect);
    EXPECT_EQ((std::array<float, 4>{0.25f, 0.5f, 0, 0}), art.loginButtonUv);
    EXPECT_EQ((std::array<float, 4>{0.125f, 0.75f, 0, 0}), art.exitButtonUv);
}

// The older server list draws its buttons from the login panel's OK and Cancel sheets, cut to
// their 65 x 25 faces; the Ostrel list keeps its own button pictures.
TEST(FrontEndArtwork, TheOlderServerButtonsAreTheLoginSheets)
{
    SceneRenderer renderer;
    SceneResources& r = renderer.editResources();
    r.loginArtwork = {1, 2, 3, 11, 12, 6};
    r.ostrelLoginArtwork = {0, 11, 12, 0, 0};
    // The sheet size is worked back from the face and its scale: 65 / (65 / 128) = 128 and 25 /
    // (25 / 128) = 128 for enter, 65 / (65 / 256) = 256 and 25 / 0.25 = 100 for cancel. The
    // builder divides by this size again, so both must use the same 65 x 25 face.
    r.loginButtonScales = {std::array<float, 2>{65.0f / 128, 25.0f / 128},
                           std::array<float, 2>{65.0f / 256, 0.25f}};
    FrontEndArtwork art = FrontEndArtworkOf(renderer.gpu(), renderer.resources());
    EXPECT_EQ(11u, art.enterServerButton);
    EXPECT_EQ(12u, art.cancelServerButton);
    EXPECT_EQ((std::array<std::uint32_t, 2>{128, 128}), art.enterServerButtonSize);
    EXPECT_EQ((std::array<std::uint32_t, 2>{256, 100}), art.cancelServerButtonSize);

    // The artwork is a copy made at the time of the call, so it has to be fetched again after the
    // resources change.
    r.ostrelLayout = true;
    r.ostrelLoginArtwork = {9, 21, 22, 23, 24};
    art = FrontEndArtworkOf(renderer.gpu(), renderer.resources());
    EXPECT_EQ(21u, art.enterServerButton);
    EXPECT_EQ(22u, art.cancelServerButton);
    // In the Ostrel layout the size no longer follows the login scales, which are still set from
    // above; it is the 128 x 64 of the button rectangle itself.
    EXPECT_EQ((std::array<std::uint32_t, 2>{128, 64}), art.enterServerButtonSize);
}

} // namespace
} // namespace native
