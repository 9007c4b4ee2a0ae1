/*
 * Checks the layout functions by their numbers and the two screens by the quads they draw, without
 * a GPU. A capture list turns each draw into a DrawnQuad with slot, place, colour and texture
 * window, while RecordingCalls writes down what the loading screen asks of the rest of the
 * interface. Tests fill the snapshot, draw through splash or loading, then pick quads by position
 * in the list or by slot. Captured quads and log lines add up from draw to draw, so a test that
 * draws again clears what it wants to count afresh.
 */
#include "client/render/quad_capture.h"
#include "client/render/startup_screens.h"
#include "client/render/thrown_text_test_support.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace native
{
namespace
{

// Each picture has its own slot, so a quad's slot alone tells which picture it shows. None is 0,
// the default in StartupScreenArt, so a slot that was never set can't pass for one of these.
constexpr std::uint32_t kWhite = 1, kStartupLogo = 2, kText = 3, kPicture = 4, kFrame = 5, kFill = 6, kMarker = 7;

// The picture is 2:1, which the fitting tests build on. statusLineWidth stays 0 and
// modernInterface false, so a test that wants the status line or the modern look has to turn it
// on.
StartupScreenArt StartupScreensArt(bool ostrel)
{
    StartupScreenArt art;
    art.ostrelLayout = ostrel;
    art.whiteSlot = kWhite;
    art.logoSlot = kStartupLogo;
    art.textSlot = kText;
    art.backgroundSlot = kPicture;
    art.backgroundWidth = 1024;
    art.backgroundHeight = 512;
    art.barFrameSlot = kFrame;
    art.barFillSlot = kFill;
    art.barMarkerSlot = kMarker;
    return art;
}

// Keeps the loading screen's requests in call order. Canvas calls go into the same log as the call
// that opened the canvas, so one list shows the whole sequence.
class RecordingCalls : public LoadingScreenCalls
{
  public:
    class Canvas : public InterfaceCanvas
    {
      public:
        // The canvas holds only a reference to the log, so the RecordingCalls object has to
        // outlive it.
        explicit Canvas(std::vector<std::string>& log) : log_(log) {}
        float measureText(std::u16string_view text, std::uint32_t font) override
        {
            log_.push_back("measure font " + std::to_string(font));
            // Every character counts as 10 pixels, whatever the font, so widths can be worked out
            // by hand: "Rest" is 40 wide.
            return static_cast<float>(text.size() * 10);
        }
        void fillGradientRect(float x, float y, float w, float h, const CanvasColour&, const CanvasColour& to,
                              bool horizontal, float, float) override
        {
            // Of the colours only the end alpha is logged, cut to two decimals: 0.900000 becomes
            // 0.90.
            log_.push_back("gradient " + Rect(x, y, w, h) + (horizontal ? " across" : " down") +
                           " end alpha " + std::to_string(to[3]).substr(0, 4));
        }
        void outlineRect(float x, float y, float w, float h, const CanvasColour&, float, float) override
        {
            log_.push_back("outline " + Rect(x, y, w, h));
        }
        void fillCircle(float x, float y, float radius, const CanvasColour&, const CanvasColour&) override
        {
            log_.push_back("circle " + Rect(x, y, radius, radius));
        }
        void drawText(std::u16string_view text, std::uint32_t font, float x, float y,
                      const CanvasColour&) override
        {
            // Each UTF-16 unit is narrowed to one char, so test texts have to be plain ASCII.
            log_.push_back("text " + std::string(text.begin(), text.end()) + " font " + std::to_string(font) +
                           " " + Rect(x, y, 0, 0));
        }

      private:
        // Writes tenths of a pixel as whole numbers, cut towards zero: x 560 becomes 5600. That
        // keeps one decimal without float formatting in the expected strings.
        static std::string Rect(float x, float y, float w, float h)
        {
            return std::to_string(int(x * 10)) + "," + std::to_string(int(y * 10)) + " " +
                   std::to_string(int(w * 10)) + "x" + std::to_string(int(h * 10));
        }
        std::vector<std::string>& log_;
    };

    std::vector<std::string> log;
    std::vector<UiTextItem> texts;

    void drawModernLoadingCaption(platform::gpu::CommandList&, const UiFrameSnapshot&, std::uint32_t,
                                  std::uint32_t, float barY) override
    {
        log.push_back("caption at " + std::to_string(int(barY)));
    }
    std::unique_ptr<InterfaceCanvas> openModernCanvas(platform::gpu::CommandList&, std::uint32_t w,
                                                   std::uint32_t h, std::uint32_t windowId) override
    {
        log.push_back("canvas " + std::to_string(w) + "x" + std::to_string(h) + " window " +
                      std::to_string(windowId));
        return std::make_unique<Canvas>(log);
    }
    void drawTextItems(platform::gpu::CommandList&, const std::vector<UiTextItem>& items, std::uint32_t,
                       std::uint32_t) override
    {
        // Kept apart from the log, so a test can check that no separate text lines were drawn.
        texts.insert(texts.end(), items.begin(), items.end());
    }
};

class StartupScreens : public ::testing::Test
{
  protected:
    TestQuadRenderer renderer;
    QuadCaptureList list;
    UiFrameSnapshot snapshot;
    RecordingCalls calls;

    // The list's viewport has to be the size passed to the draw, or the captured quads would not
    // be in that screen's pixels.
    void splash(const StartupScreenArt& art, std::uint32_t w, std::uint32_t h)
    {
        list.viewportWidth = w;
        list.viewportHeight = h;
        DrawSplashScreen(renderer.quad, list, art, snapshot, w, h);
    }
    void loading(const StartupScreenArt& art, std::uint32_t w, std::uint32_t h)
    {
        list.viewportWidth = w;
        list.viewportHeight = h;
        DrawLoadingScreen(renderer.quad, list, art, snapshot, w, h, calls);
    }
    // Returns copies in draw order. White serves for bases, tints, bands and boxes alike, so tests
    // tell those quads apart by their index in this result.
    std::vector<DrawnQuad> quadsOf(std::uint32_t slot) const
    {
        std::vector<DrawnQuad> out;
        for (const DrawnQuad& q : list.quads)
            if (q.slot == slot)
                out.push_back(q);
        return out;
    }
};

TEST(StartupLayouts, RectanglesAndViewportLimits)
{
    // Odd sizes show the rounding: 1025 / 2 = 512 and 769 / 2 = 384. On 100 x 100 the logo is
    // larger than the screen and its corner goes negative: 50 - 256 = -206 and 50 - 128 = -78.
    const StartupRect logo = OstrelStartupRect(1025, 769);
    EXPECT_EQ(512 - 256, logo.x);
    EXPECT_EQ(384 - 128, logo.y);
    EXPECT_THAT((std::vector<int>{OstrelStartupRect(100, 100).x, OstrelStartupRect(100, 100).y}),
                ::testing::ElementsAre(-206, -78));

    // Fill is 473 x done / total rounded down, so 1 of 2 gives 236 rather than 236.5. A total of 0
    // gives no fill even with 5 done, and 9 of 4 is held at the full 473.
    struct Case
    {
        std::uint32_t done, total, fill;
    };
    for (const Case c : {Case{0, 0, 0}, Case{5, 0, 0}, Case{1, 2, 236}, Case{9, 4, 473}, Case{4, 4, 473}})
    {
        const LoadingBarLayout bar = OstrelLoadingBarLayout(1280, 720, c.done, c.total);
        EXPECT_EQ(c.fill, bar.fillWidth) << c.done << "/" << c.total;
        // The frame starts at (1280 - 533) / 2 = 373 and the marker 12 further on, moved right by
        // the fill: 385 when empty, 858 when full.
        EXPECT_EQ((1280 - 533) / 2 + 12 + int(c.fill), bar.markerX);
    }
    // (400 - 533) / 2 is -66.5, which integer division cuts towards zero to -66; rounding down
    // would give -67.
    const LoadingBarLayout bar = OstrelLoadingBarLayout(400, 720, 0, 0);
    EXPECT_EQ(-66, bar.frameX); // narrower than the bar: signed, not wrapped
    EXPECT_EQ(720 - 60 - 50, bar.frameY);
    EXPECT_EQ(bar.frameX + 24, bar.fillX);
    EXPECT_EQ(720 - 60 - 20, bar.fillY);
    EXPECT_EQ(720 - 60 - 36, bar.markerY);

    // Each bad value is paired with a good one, so width and height are both shown to be checked
    // on their own, at 0 and one above the limit.
    for (auto [w, h] : {std::pair{0u, 600u}, {800u, 0u}, {32769u, 600u}, {800u, 32769u}})
    {
        EXPECT_EQ("Invalid Ostrel startup viewport", test::ThrownText([&] { OstrelStartupRect(w, h); }));
        EXPECT_EQ("Invalid Ostrel loading viewport",
                  test::ThrownText([&] { OstrelLoadingBarLayout(w, h, 0, 0); }));
    }
    EXPECT_NO_THROW(OstrelStartupRect(32768, 32768));
}

TEST(StartupLayouts, TheTipLineStandsNearTheBottomWithTheSinglePrecisionFactor)
{
    // x is (width - content) / 2 cut towards zero: (100 - 301) / 2 gives -100. y is (height - 13)
    // x factor, cut to whole pixels: 707 gives 671, 987 gives 937. For 20 the product is about
    // 18.9999998, which single precision would round back to 19, so the expected 18 needs the
    // multiplication done in a wider type.
    struct Case
    {
        std::int32_t width, height, content, x, y;
    };
    // 20 x 0.95 would be 19; the factor as single precision (0.949999988) truncates to 18.
    for (const Case c : {Case{1280, 720, 0, 640, 671}, Case{1280, 33, 0, 640, 18}, Case{100, 13, 301, -100, 0},
                         Case{1001, 1000, 0, 500, 937}})
    {
        const LoadingTipPlace place = LoadingTipPosition(c.width, c.height, c.content);
        EXPECT_EQ(c.x, place.x) << c.width << " " << c.height;
        EXPECT_EQ(c.y, place.y) << c.width << " " << c.height;
    }
}

TEST_F(StartupScreens, OstrelSplashDrawsLogoStatusLinePiecesAndFade)
{
    StartupScreenArt art = StartupScreensArt(true);
    // Wider than the 512-pixel text texture, so the line has to be drawn in two pieces, 512 + 188.
    art.statusLineWidth = 700;
    snapshot.splashFade = 0.25f;
    splash(art, 1280, 720);

    ASSERT_EQ(5u, list.quads.size());
    const DrawnQuad& base = list.quads[0];
    EXPECT_EQ(kWhite, base.slot);
    EXPECT_FLOAT_EQ(1280, base.width);
    EXPECT_EQ((std::array<float, 4>{1, 1, 1, 1}), base.colour); // white behind the Ostrel splash

    EXPECT_EQ(kStartupLogo, list.quads[1].slot);
    EXPECT_FLOAT_EQ(640 - 256, list.quads[1].x);
    EXPECT_FLOAT_EQ(360 - 128, list.quads[1].y);

    const DrawnQuad& first = list.quads[2];
    const DrawnQuad& second = list.quads[3];
    EXPECT_EQ(kText, first.slot);
    EXPECT_FLOAT_EQ(640 - 350, first.x);
    EXPECT_FLOAT_EQ(620, first.y);
    EXPECT_FLOAT_EQ(512, first.width);
    EXPECT_FLOAT_EQ(32, first.height);
    // The texture window is scale u, scale v, offset u, offset v. One 32-pixel row is 0.0625 of
    // the height, and the second piece comes from the row below the first, hence its v offset of
    // 0.0625.
    EXPECT_EQ((std::array<float, 4>{1, 0.0625f, 0, 0}), first.uv);
    // The second piece starts exactly where the first ends, 290 + 512 = 802, so the line shows no
    // gap.
    EXPECT_FLOAT_EQ(640 - 350 + 512, second.x);
    EXPECT_FLOAT_EQ(188, second.width);
    EXPECT_EQ((std::array<float, 4>{188 / 512.0f, 0.0625f, 0, 0.0625f}), second.uv);

    const DrawnQuad& fade = list.quads[4];
    EXPECT_EQ(kWhite, fade.slot);
    // The cover's alpha is 1 - fade: 0.75 x 255 = 191.25, kept as 191.
    EXPECT_EQ((std::array<float, 4>{0, 0, 0, 191 / 255.0f}), fade.colour); // 0.75 rounded down to 1/255
}

TEST_F(StartupScreens, OlderSplashScalesTheLogoDownOnlyBelow640By360)
{
    // A full fade needs no cover quad, so only the base and the logo are drawn.
    snapshot.splashFade = 1.0f;
    struct Case
    {
        std::uint32_t w, h;
        float x, y, size;
    };
    // The scale is the smallest of 1, w / 640 and h / 360. In 1920 x 180 the height decides: 0.5
    // gives a 256 x 128 logo at x (1920 - 256) / 2 = 832.
    for (const Case c : {Case{640, 360, 64, 52, 512}, Case{320, 180, 32, 26, 256},
                         Case{1920, 1080, 704, 412, 512}, Case{1920, 180, 832, 26, 256}})
    {
        list.quads.clear();
        splash(StartupScreensArt(false), c.w, c.h);
        ASSERT_EQ(2u, list.quads.size());
        EXPECT_EQ((std::array<float, 4>{0, 0, 0, 1}), list.quads[0].colour);
        const DrawnQuad& logo = list.quads[1];
        EXPECT_EQ(kStartupLogo, logo.slot);
        EXPECT_FLOAT_EQ(c.x, logo.x) << c.w;
        EXPECT_FLOAT_EQ(c.y, logo.y) << c.w;
        EXPECT_FLOAT_EQ(c.size, logo.width) << c.w;
        EXPECT_FLOAT_EQ(c.size / 2, logo.height) << c.w;
        EXPECT_FLOAT_EQ(1.0f, logo.colour[3]);
    }
}

TEST_F(StartupScreens, UnknownTotalSweepsTheMarkerWithoutFill)
{
    snapshot.loadingTotal = 0;
    snapshot.loadingDone = 3;
    // 3.75 s is two full sweeps and 0.75 s more, so the marker has gone half of 473 = 236.5
    // pixels. loadingDone plays no part while the total is 0.
    snapshot.loadingSeconds = 3.75; // half-way through a 1.5 s sweep
    loading(StartupScreensArt(true), 1280, 720);
    EXPECT_TRUE(quadsOf(kFill).empty());
    ASSERT_EQ(1u, quadsOf(kMarker).size());
    EXPECT_FLOAT_EQ((1280 - 533) / 2 + 12 + 236.5f, quadsOf(kMarker)[0].x);

    list.quads.clear();
    snapshot.loadingTotal = 4;
    snapshot.loadingDone = 9; // more done than the total: full bar
    loading(StartupScreensArt(true), 1280, 720);
    ASSERT_EQ(1u, quadsOf(kFill).size());
    EXPECT_FLOAT_EQ(473, quadsOf(kFill)[0].width);
    // The texture window narrows with the quad, 473 of 1024 pixels, so the fill picture is cut off
    // at the bar's end and not squeezed into it.
    EXPECT_FLOAT_EQ(473 / 1024.0f, quadsOf(kFill)[0].uv[0]);
    EXPECT_FLOAT_EQ((1280 - 533) / 2 + 12 + 473, quadsOf(kMarker)[0].x);
}

TEST_F(StartupScreens, MapPictureIsCoverFittedAndAPlaceholderIsTintedOpaque)
{
    snapshot.loadingMapArt = true;
    StartupScreenArt art = StartupScreensArt(true);
    loading(art, 1280, 1280); // square screen, 2:1 picture: fit by height, crop the sides
    // Copied by value because quadsOf returns a temporary. Half the picture's width fills the
    // square, so u has scale 0.5 and starts at 0.25 to crop both sides equally.
    const DrawnQuad picture = quadsOf(kPicture).at(0);
    EXPECT_EQ((std::array<float, 4>{0.5f, 1, 0.25f, 0}), picture.uv);
    // Picture, tint, 32 shade bands and 12 light shafts, then the bar, the text box and its text.
    const std::vector<DrawnQuad> white = quadsOf(kWhite);
    // In order: base at 0, tint at 1, shade bands at 2 to 33, light shafts at 34 to 45 and the
    // text box last. The indices below depend on this order.
    ASSERT_EQ(1u + 1 + 32 + 12 + 1, white.size());
    EXPECT_FLOAT_EQ(0.42f, white[1].colour[3]);
    EXPECT_FLOAT_EQ(0.9f, white[33].colour[3]); // the last, darkest shade band
    // The bands cover the lower 55% of the screen once: a row drawn by two bands was blended
    // twice, a dark line across the picture at every band's edge.
    EXPECT_FLOAT_EQ(1280 * 0.45f, white[2].y);
    // Compared exactly and not within a float tolerance, since even a tiny overlap or gap at a
    // band's edge could cover a pixel row twice or not at all.
    for (std::size_t i = 2; i < 33; ++i)
        EXPECT_EQ(white[i].y + white[i].height, white[i + 1].y) << "band " << i - 2;
    EXPECT_FLOAT_EQ(1280, white[33].y + white[33].height);

    list.quads.clear();
    // A 1 x 1 background counts as a placeholder: the tint goes from 0.42 to fully opaque and
    // hides it.
    art.backgroundWidth = 1;
    art.backgroundHeight = 1;
    loading(art, 1280, 720);
    EXPECT_FLOAT_EQ(1.0f, quadsOf(kWhite)[1].colour[3]);
}

TEST_F(StartupScreens, ModernCaptionEndsTheScreenAndTipsUseTheCanvasOrTheTextBox)
{
    snapshot.loadingMapArt = true;
    snapshot.hasLoadingTip = true;
    snapshot.loadingTip = u"Rest";
    StartupScreenArt art = StartupScreensArt(true);
    art.modernInterface = true;
    loading(art, 1280, 720);
    // 610 is the bar frame's top, 720 - 60 - 50. The caption is the only entry although the
    // snapshot has a tip, so neither the canvas nor the text box is used here.
    EXPECT_THAT(calls.log, ::testing::ElementsAre("caption at 610"));
    EXPECT_TRUE(quadsOf(kText).empty());

    // Without the map's picture: text box, then the tip in a box centred on its measured width.
    calls.log.clear();
    snapshot.loadingMapArt = false;
    loading(art, 1280, 720);
    // The quads were not cleared, but the first draw left none in the text slot, so this one comes
    // from the second draw.
    EXPECT_EQ(1u, quadsOf(kText).size());
    // The box hangs on the tip line: 671 - 9 = 662. The 40-pixel text gives a box 160 wide, so it
    // starts at 560, logged as 5600.
    const float y = 671 - 9; // the tip line's whole-pixel baseline, (720 - 13) x 0.95 truncated
    const int x = (1280 - 160) / 2 * 10;
    const std::string at = std::to_string(x) + "," + std::to_string(int(y * 10));
    EXPECT_THAT(calls.log,
                ::testing::ElementsAre(
                    "canvas 1280x720 window 76", "measure font 5",
                    "gradient " + at + " 1600x320 down end alpha 0.90", "outline " + at + " 1600x320",
                    "gradient " + std::to_string(x + 60) + "," + std::to_string(int(y * 10)) +
                        " 800x20 across end alpha 0.00",
                    ::testing::StartsWith("circle "), ::testing::StartsWith("text Tip font 4 "),
                    ::testing::StartsWith("text Rest font 5 ")));

    // Without the modern pipeline the tip is a line of the text box's surface: nothing more.
    calls.log.clear();
    // The log is cleared but the list is not, so this step judges only the calls and not the
    // quads.
    art.modernInterface = false;
    loading(art, 1280, 720);
    EXPECT_TRUE(calls.log.empty());
    EXPECT_TRUE(calls.texts.empty());
}

TEST_F(StartupScreens, OlderLoadingScreenContainsThePictureAndDrawsItsOwnBar)
{
    snapshot.loadingTotal = 4;
    snapshot.loadingDone = 1;
    loading(StartupScreensArt(false), 1280, 720);
    // Here the picture is fitted whole: the smaller of 1280 / 1024 = 1.25 and 720 / 512 gives 1280
    // x 640, centred with 40 pixels above and below.
    const DrawnQuad picture = quadsOf(kPicture).at(0);
    EXPECT_FLOAT_EQ(0, picture.x);
    EXPECT_FLOAT_EQ(40, picture.y);
    EXPECT_FLOAT_EQ(1280, picture.width);
    EXPECT_FLOAT_EQ(640, picture.height);
    EXPECT_TRUE(quadsOf(kFrame).empty());
    const std::vector<DrawnQuad> white = quadsOf(kWhite);
    ASSERT_EQ(4u, white.size()); // black base, text box, track, bar
    EXPECT_FLOAT_EQ(384 + 16, white[3].x);
    // The track is 480 wide from x 400, and 1 of 4 stages fills 120 of it.
    EXPECT_FLOAT_EQ(120, white[3].width);

    list.quads.clear();
    snapshot.loadingTotal = 0;
    snapshot.loadingSeconds = 0.75;
    loading(StartupScreensArt(false), 1280, 720);
    // With no total, a piece 120 wide slides over the remaining 360 pixels. At 0.75 s of a 1.5 s
    // sweep it is half-way, 180 from the track's start.
    EXPECT_FLOAT_EQ(384 + 16 + 180, quadsOf(kWhite)[3].x);
    EXPECT_FLOAT_EQ(120, quadsOf(kWhite)[3].width);
}

} // namespace
} // namespace native
