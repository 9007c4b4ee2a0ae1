/*
 * Draws the splash and loading screens as textured quads painted back to front, in one of two
 * layouts chosen by the art settings. The layout helpers turn the viewport size and progress into
 * pixel positions, and the two draw functions feed those to a small painter that holds the
 * renderer, command list and viewport. Progress, fades and elapsed time come from the frame
 * snapshot, so nothing is kept here between frames. Modern captions and the tip's canvas are
 * obtained through the caller's callbacks.
 */
#include "client/render/startup_screens.h"

#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace native
{

using platform::gpu::CommandList;

namespace
{

// The limit itself is accepted. Sizes up to it also fit the signed 32-bit arithmetic of the layout
// helpers.
constexpr std::uint32_t kMaxViewport = 32768;
// Width of the full bar, and also the distance the marker travels when the total is unknown.
constexpr std::uint32_t kBarFillPixels = 473;

bool ViewportOutOfRange(std::uint32_t width, std::uint32_t height)
{
    return width == 0 || height == 0 || width > kMaxViewport || height > kMaxViewport;
}

// Every quad of these screens: the overlay pipeline, the renderer's own heap, no depth.
struct QuadPainter
{
    // The painter keeps references, so it must not outlive the renderer and command list of the
    // current call.
    QuadRenderer& renderer;
    CommandList& list;
    std::uint32_t width;
    std::uint32_t height;

    void operator()(std::uint32_t slot, float x, float y, float w, float h, const std::array<float, 4>& uv,
                    const std::array<float, 4>& colour) const
    {
        DrawTexturedQuad(renderer, list, slot, x, y, w, h, width, height, uv, colour, nullptr, nullptr, 0.0f,
                         false);
    }
    void whole(std::uint32_t slot, const std::array<float, 4>& uv, const std::array<float, 4>& colour) const
    {
        (*this)(slot, 0, 0, static_cast<float>(width), static_cast<float>(height), uv, colour);
    }
};

// The order is u scale, v scale, u offset, v offset; partial draws below shrink the scale and move
// the offset.
constexpr std::array<float, 4> kStartupScreensWholeTexture{1, 1, 0, 0};
constexpr std::array<float, 4> kStartupScreensWhite{1, 1, 1, 1};

// Colour channels are given as 0 to 255, but alpha is already 0 to 1 and passes through unchanged.
CanvasColour Bytes(int r, int g, int b, float alpha = 1.0f)
{
    return {r / 255.0f, g / 255.0f, b / 255.0f, alpha};
}

// The sweep of an unknown total: 0..1 once every 1.5 s.
double SweepPhase(double seconds)
{
    // The remainder keeps the sign of its input, so negative times are shifted up by one period:
    // -0.3 becomes 1.2 and gives 0.8, while 3.75 leaves 0.75 and gives 0.5.
    const double phase = std::fmod(seconds, 1.5);
    return (phase < 0 ? phase + 1.5 : phase) / 1.5;
}

void DrawLoadingTip(QuadPainter& paint, const UiFrameSnapshot& snapshot, const StartupScreenArt& art,
                    LoadingScreenCalls& calls)
{
    // Only the height of the position is used, hence the content width of 0; the box is centred
    // below from its own measured width.
    const float baseline = static_cast<float>(
        LoadingTipPosition(static_cast<std::int32_t>(paint.width), static_cast<std::int32_t>(paint.height), 0).y);
    // Without the modern interface the tip is a line of the loading text box (the text layer's).
    if (!art.modernInterface)
        return;
    std::unique_ptr<InterfaceCanvas> canvas =
        calls.openModernCanvas(paint.list, paint.width, paint.height, kLoadingTipWindowId);
    // If no canvas is handed back, the tip is left out for this frame.
    if (!canvas)
        return;
    // The 120 pixels are 76 before the text and 44 after it. A 300-pixel tip on a 1280-pixel
    // screen gives a 420-pixel box at x = 430, with text from 506 to 806. The measuring call must
    // use the same font number as the tip's drawing call.
    const float boxWidth = canvas->measureText(snapshot.loadingTip, 5) + 120.0f;
    const float x = (static_cast<float>(paint.width) - boxWidth) / 2.0f;
    const float y = baseline - 9.0f;
    // The background goes first, as the outline, accent line, dot and texts are drawn over it.
    canvas->fillGradientRect(x, y, boxWidth, 32, Bytes(29, 15, 19, 0.9f), Bytes(7, 4, 5, 0.9f), false, 6, 6);
    canvas->outlineRect(x, y, boxWidth, 32, Bytes(230, 140, 150, 0.28f), 6, 6);
    canvas->fillGradientRect(x + 6, y, 80, 2, Bytes(255, 59, 82), Bytes(224, 27, 53, 0.0f), true, 0, 0);
    canvas->fillCircle(x + 20, y + 16, 2.5f, Bytes(255, 59, 82), Bytes(230, 140, 150, 0.13f));
    canvas->drawText(u"Tip", 4, x + 30, y + 12, Bytes(230, 200, 138));
    canvas->drawText(snapshot.loadingTip, 5, x + 76, y + 10, Bytes(244, 238, 236));
}

} // namespace

// Both results are truncated towards zero, and content wider than the screen gives a negative x:
// width 800 with content 900 yields -50.
LoadingTipPlace LoadingTipPosition(std::int32_t width, std::int32_t height, std::int32_t contentWidth)
{
    // In double precision with the factor as the single-precision 0.95 it was written as.
    const double factor = static_cast<double>(0.95f);
    // The factor lies slightly below 0.95, which matters at whole results: height 113 gives 94,
    // where a double-precision 0.95 would give 95.
    return {static_cast<std::int32_t>((static_cast<double>(width) - contentWidth) * 0.5),
            static_cast<std::int32_t>((static_cast<double>(height) - 13.0) * factor)};
}

// Rounds down to a step of 1/255, so 0.5 becomes 127/255 and full opacity is reached only at 1.
// The input is not clamped.
float QuantiseAlpha(float alpha)
{
    return std::floor(alpha * 255.0f) / 255.0f;
}

// Centres a fixed 512 by 256 rectangle; at 1024 by 768 it starts at (256, 256). Smaller viewports
// give negative positions, not a smaller logo.
StartupRect OstrelStartupRect(std::uint32_t width, std::uint32_t height)
{
    if (ViewportOutOfRange(width, height))
        throw std::runtime_error("Invalid Ostrel startup viewport");
    return {static_cast<std::int32_t>(width / 2) - 256, static_cast<std::int32_t>(height / 2) - 128, 512,
            256};
}

// Everything hangs from a left edge and a base line one twelfth of the height above the bottom. At
// 1024 by 768 with 1 of 2 done, these are 245 and 704, the fill is 236 wide, the frame is at (245,
// 654), the fill at (269, 684) and the marker at (493, 668).
LoadingBarLayout OstrelLoadingBarLayout(std::uint32_t width, std::uint32_t height, std::uint32_t done,
                                        std::uint32_t total)
{
    if (ViewportOutOfRange(width, height))
        throw std::runtime_error("Invalid Ostrel loading viewport");
    LoadingBarLayout bar;
    // Progress beyond the total is capped at a full bar, and the product is taken in 64 bits so
    // that large counts cannot overflow before the division.
    bar.fillWidth =
        total == 0
            ? 0
            : static_cast<std::uint32_t>(std::uint64_t(std::min(done, total)) * kBarFillPixels / total);
    // The width is made signed first, because viewports narrower than 533 pixels need a negative
    // left edge.
    const std::int32_t x0 = (static_cast<std::int32_t>(width) - 533) / 2;
    const std::int32_t y0 = static_cast<std::int32_t>(height - height / 12);
    bar.frameX = x0;
    bar.frameY = y0 - 50;
    bar.fillX = x0 + 24;
    bar.fillY = y0 - 20;
    bar.markerX = x0 + static_cast<std::int32_t>(bar.fillWidth) + 12;
    bar.markerY = y0 - 36;
    return bar;
}

// The layouts fade in opposite ways: one paints everything at full strength and lays a thinning
// black cover on top, the other fades the logo itself in over black.
void DrawSplashScreen(QuadRenderer& renderer, CommandList& list, const StartupScreenArt& art,
                      const UiFrameSnapshot& snapshot, std::uint32_t width, std::uint32_t height)
{
    QuadPainter paint{renderer, list, width, height};
    const float base = art.ostrelLayout ? 1.0f : 0.0f;
    paint.whole(art.whiteSlot, kStartupScreensWholeTexture, {base, base, base, 1});
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    if (art.ostrelLayout)
    {
        const StartupRect logo = OstrelStartupRect(width, height);
        paint(art.logoSlot, static_cast<float>(logo.x), static_cast<float>(logo.y), 512, 256, kStartupScreensWholeTexture,
              kStartupScreensWhite);
        // The text texture keeps the line in 32-pixel rows, one row per 512-pixel piece.
        const std::uint32_t lineWidth = art.statusLineWidth;
        // Signed 64-bit arithmetic lets a line wider than the screen start left of it.
        const std::int64_t left = std::int64_t(width / 2) - std::int64_t(lineWidth / 2);
        for (std::uint32_t k = 0; std::uint64_t(512) * k < lineWidth; ++k)
        {
            // A 700-pixel line becomes a 512-pixel piece from row 0 and a 188-pixel piece from row
            // 1, whose v offset is 32/512. A width of 0 draws no pieces.
            const std::uint32_t piece = std::min<std::uint32_t>(lineWidth - 512 * k, 512);
            paint(art.textSlot, static_cast<float>(left + 512 * std::int64_t(k)), h - 100,
                  static_cast<float>(piece), 32, {piece / 512.0f, 0.0625f, 0, 32.0f * k / 512.0f}, kStartupScreensWhite);
        }
        // This has to be the last quad, since it must darken the background, logo and status line
        // together.
        paint.whole(art.whiteSlot, kStartupScreensWholeTexture, {0, 0, 0, QuantiseAlpha(1.0f - snapshot.splashFade)});
        return;
    }
    // The logo shrinks on small windows but is not enlarged: a width of 320 with enough height
    // gives 0.5, so 256 by 128 pixels.
    const float q = std::min({1.0f, w / 640.0f, h / 360.0f});
    paint(art.logoSlot, (w - 512 * q) / 2, (h - 256 * q) / 2, 512 * q, 256 * q, kStartupScreensWholeTexture,
          {1, 1, 1, QuantiseAlpha(snapshot.splashFade)});
}

void DrawLoadingScreen(QuadRenderer& renderer, CommandList& list, const StartupScreenArt& art,
                       const UiFrameSnapshot& snapshot, std::uint32_t width, std::uint32_t height,
                       LoadingScreenCalls& calls)
{
    QuadPainter paint{renderer, list, width, height};
    // The black base also forms the borders where the picture below does not fill the viewport.
    paint.whole(art.whiteSlot, kStartupScreensWholeTexture, {0, 0, 0, 1});
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // A size of 0 is raised to 1 so that the ratios below do not divide by zero.
    const float tw = static_cast<float>(std::max<std::uint32_t>(art.backgroundWidth, 1));
    const float th = static_cast<float>(std::max<std::uint32_t>(art.backgroundHeight, 1));
    const double t = snapshot.loadingSeconds;

    if (art.ostrelLayout && snapshot.loadingMapArt)
    {
        // The larger ratio fills the viewport and crops the picture evenly on both sides. A 500 by
        // 500 picture in a 1000 by 500 window gives cover 2, so the full width and the middle half
        // of the height are shown, with a v offset of 0.25.
        const float cover = std::max(h / th, w / tw);
        const float su = w / (tw * cover);
        const float sv = h / (th * cover);
        paint.whole(art.backgroundSlot, {su, sv, 0.5f * (1 - su), 0.5f * (1 - sv)}, kStartupScreensWhite);
        // A placeholder picture (under 2 pixels either way) is covered entirely.
        const bool placeholder = art.backgroundWidth < 2 || art.backgroundHeight < 2;
        paint.whole(art.whiteSlot, kStartupScreensWholeTexture, {0.035f, 0.02f, 0.025f, placeholder ? 1.0f : 0.42f});
        // The lower shade darkens in 32 bands. Each band ends exactly where the next begins: bands
        // that overlapped by a pixel blended that row twice, a dark line every band down the picture.
        const float shadeTop = h * 0.45f;
        const float band = (h - shadeTop) * 0.03125f;
        for (int i = 0; i < 32; ++i)
        {
            const float top = shadeTop + band * static_cast<float>(i);
            // The last band ends at the viewport height itself, so rounding in the additions
            // cannot leave a gap at the bottom.
            const float bottom = i == 31 ? h : shadeTop + band * static_cast<float>(i + 1);
            paint(art.whiteSlot, 0, top, w, bottom - top, kStartupScreensWholeTexture,
                  {0.02f, 0.01f, 0.015f, 0.03125f * static_cast<float>(i + 1) * 0.9f});
        }
        const float spread = w * 0.45f;
        // Despite its name this is the left edge of the glow: its centre swings between the
        // screen's two sides, once there and back in about 18 seconds. The strip opacity rises
        // from 0 at the outer strips to about 0.064 at the two middle ones.
        const float middle = w * static_cast<float>(0.5 * std::sin(0.35 * t) + 0.5) - 0.5f * spread;
        for (int k = 0; k < 12; ++k)
            paint(art.whiteSlot, middle + spread * static_cast<float>(k) / 12.0f, 0, 1 + spread / 12.0f, h,
                  kStartupScreensWholeTexture,
                  {0.75f, 0.12f, 0.16f,
                   (1.0f - std::fabs(2.0f * static_cast<float>(k) / 11.0f - 1.0f)) * 0.07f});
    }
    else if (art.ostrelLayout)
    {
        // Here the picture is stretched to the viewport without keeping its proportions.
        paint.whole(art.backgroundSlot, kStartupScreensWholeTexture, kStartupScreensWhite);
    }
    else
    {
        // The smaller ratio keeps the whole picture visible: 500 by 500 in a 1000 by 500 window
        // stays at its size, with 250 black pixels on each side.
        const float q = std::min(h / th, w / tw);
        paint(art.backgroundSlot, 0.5f * (w - q * tw), 0.5f * (h - q * th), q * tw, q * th, kStartupScreensWholeTexture,
              kStartupScreensWhite);
    }

    if (art.ostrelLayout)
    {
        // This throws for a viewport outside the accepted range, after the background quads have
        // already been recorded.
        const LoadingBarLayout bar =
            OstrelLoadingBarLayout(width, height, snapshot.loadingDone, snapshot.loadingTotal);
        paint(art.barFrameSlot, static_cast<float>(bar.frameX), static_cast<float>(bar.frameY), 1024, 256,
              kStartupScreensWholeTexture, kStartupScreensWhite);
        // The u scale grows with the width, so progress uncovers more of the texture and does not
        // stretch it; a fill of 236 pixels shows 236/1024 of it.
        if (bar.fillWidth > 0)
            paint(art.barFillSlot, static_cast<float>(bar.fillX), static_cast<float>(bar.fillY),
                  static_cast<float>(bar.fillWidth), 32, {bar.fillWidth / 1024.0f, 1, 0, 0}, kStartupScreensWhite);
        // With no total the fill width is 0, so the marker sweeps from the bar's start across the
        // whole fill distance.
        float markerX = static_cast<float>(bar.markerX);
        if (snapshot.loadingTotal == 0)
            markerX += static_cast<float>(kBarFillPixels * SweepPhase(t));
        paint(art.barMarkerSlot, markerX, static_cast<float>(bar.markerY), 64, 64, kStartupScreensWholeTexture, kStartupScreensWhite);

        // The modern caption replaces both the text box and the tip, so this branch returns before
        // either is drawn.
        if ((snapshot.loadingMapArt && art.modernInterface) || art.modernLoadingTexts)
        {
            calls.drawModernLoadingCaption(list, snapshot, width, height, static_cast<float>(bar.frameY));
            return;
        }
        const float boxX = (w - 512) / 2;
        // The box is 128 high, which leaves 8 pixels between it and the bar frame.
        const float boxY = static_cast<float>(bar.frameY - 136);
        paint(art.whiteSlot, boxX, boxY, 512, 128, kStartupScreensWholeTexture, {0, 0, 0, 0.8f});
        // Only the top quarter of the text texture is shown, hence the v scale of 0.25.
        paint(art.textSlot, boxX, boxY, 512, 128, {1, 0.25f, 0, 0}, kStartupScreensWhite);
        if (snapshot.hasLoadingTip)
            DrawLoadingTip(paint, snapshot, art, calls);
        return;
    }

    const float boxX = (w - 512) / 2;
    if (!art.modernLoadingTexts)
    {
        // The shade is 16 pixels taller than the text so that it also lies behind the progress
        // track at h - 32.
        paint(art.whiteSlot, boxX, h - 160, 512, 144, kStartupScreensWholeTexture, {0, 0, 0, 0.8f});
        paint(art.textSlot, boxX, h - 160, 512, 128, {1, 0.25f, 0, 0}, kStartupScreensWhite);
    }
    const float trackX = boxX + 16;
    paint(art.whiteSlot, trackX, h - 32, 480, 4, kStartupScreensWholeTexture, {0.2f, 0.2f, 0.2f, 1});
    const std::uint32_t total = snapshot.loadingTotal;
    if (total != 0)
    {
        // Capping the count keeps the bar inside its 480-pixel track; 3 of 4 gives 360 pixels.
        const float done = static_cast<float>(std::min(snapshot.loadingDone, total));
        paint(art.whiteSlot, trackX, h - 32, 480 * done / static_cast<float>(total), 4, kStartupScreensWholeTexture,
              {0.85f, 0.85f, 0.85f, 1});
    }
    else
    {
        // The 120-pixel segment travels 360 pixels, so its right end stops at the track's end.
        paint(art.whiteSlot, trackX + static_cast<float>(360 * SweepPhase(t)), h - 32, 120, 4, kStartupScreensWholeTexture,
              {0.85f, 0.85f, 0.85f, 1});
    }
    // The modern texts stand above where the text box would be.
    if (art.modernLoadingTexts)
        calls.drawModernLoadingCaption(list, snapshot, width, height, h - 160);
}

} // namespace native
