// The text layer's cost per frame in the world, on the login screen and on a modern loading
// screen: building the world status and login keys (all a frame pays while the texts stay the
// same), drawing and converting the world status or login texts (what a change costs), composing the
// modern loading texts at the common frame sizes (what a change costs), and recording them and
// comparing their content key (all an unchanged frame pays).
#include "client/render/front_end_text_layer.h"
#include "client/render/gpu_utilities.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

using namespace native;

struct WorldStatusFrame
{
    WorldStatusFrame()
    {
        snapshot.worldStatusShown = true;
        snapshot.focusSlot = 0;
        snapshot.statusLevelKnown = snapshot.statusValuesKnown = true;
        snapshot.statusLevel = 42;
        snapshot.statusValues = {1830, 640, 975};
        snapshot.statusMaxima = {2100, 900, 1000};
        state.roster[0].occupied = true;
        state.roster[0].name = u"Quill";
    }
    UiFrameSnapshot snapshot;
    FrontEndDrawState state;
};

void BM_WorldStatusKey(benchmark::State& run)
{
    const WorldStatusFrame frame;
    for (auto _ : run)
        benchmark::DoNotOptimize(TextLayerContentKey(frame.snapshot, frame.state, false, true));
}
BENCHMARK(BM_WorldStatusKey);

// A login screen's texts as the Ostrel layout shows them.
struct LoginFrame
{
    LoginFrame()
    {
        snapshot.loginFields.accountName = u"quillmere";
        snapshot.loginFields.password = u"********";
        state.focusedField = 1;
        state.selectionStart = state.selectionEnd = 8;
        state.caretVisible = true;
        state.showPasswordLabel = true;
        state.showPasswordText = u"Show Password";
        state.showPasswordPosition = {34, 163};
    }
    UiFrameSnapshot snapshot;
    FrontEndDrawState state;
};

void BM_LoginTextsKey(benchmark::State& run)
{
    const LoginFrame frame;
    for (auto _ : run)
        benchmark::DoNotOptimize(TextLayerContentKey(frame.snapshot, frame.state, true, false));
}
BENCHMARK(BM_LoginTextsKey);

// Drawing and converting the surface, as a frame whose texts changed pays: the login screen
// (ostrel = 1) or the world status.
void BM_TextSurfaceRaster(benchmark::State& run)
{
    const bool login = run.range(0) != 0;
    const WorldStatusFrame world;
    const LoginFrame loginFrame;
    const UiFrameSnapshot& snapshot = login ? loginFrame.snapshot : world.snapshot;
    const FrontEndDrawState& state = login ? loginFrame.state : world.state;
    const std::unique_ptr<platform::TextDeviceContext> context = platform::CreateMemoryTextContext();
    platform::BitmapInfoHeader header;
    header.width = kTextSurfaceSide;
    header.height = -kTextSurfaceSide;
    const std::unique_ptr<platform::TextBitmap> bitmap =
        platform::CreateTextBitmap(header, platform::kDibRgbColors);
    const std::unique_ptr<platform::TextFont> base =
        platform::CreateTextFont({"Arial", -12, 400, platform::kDefaultCharset, platform::kAntialiasedQuality});
    std::array<std::unique_ptr<platform::TextFont>, 3> status;
    TextLayerFonts fonts;
    fonts.base = base.get();
    const std::int32_t heights[3] = {17, 12, 13};
    for (std::size_t i = 0; i < 3; ++i)
    {
        status[i] = platform::CreateTextFont(
            {"arial", heights[i], 400, platform::kDefaultCharset, platform::kDefaultQuality});
        fonts.status[i] = status[i].get();
    }
    if (!context || !bitmap || !base || !fonts.statusComplete() || !context->select(*bitmap))
    {
        run.SkipWithError("no text surface");
        return;
    }
    TextSurfacePainter painter(*context, bitmap->pixels());
    const std::size_t pixels = std::size_t(kTextSurfaceSide) * kTextSurfaceSide;
    for (auto _ : run)
    {
        painter.clear();
        const TextLayerContent content =
            RasterizeFrontEndTexts(painter, snapshot, state, login, false, fonts);
        ConvertTextLayerPixels(bitmap->pixels(), pixels, content.textPixels);
        benchmark::DoNotOptimize(bitmap->pixels()[0]);
    }
}
BENCHMARK(BM_TextSurfaceRaster)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
