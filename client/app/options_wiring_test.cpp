#include "client/app/options_wiring.h"

#include "client/app/frame_presenter.h"
#include "client/app/overlay_sources.h"
#include "client/app/world_entry_flow.h"
#include "client/audio/game_audio.h"
#include "client/features/options/options_window.h"
#include "client/foundation/run_report.h"
#include "client/render/overlay_feeds.h"
#include "client/settings/character_option_state.h"
#include "client/settings/d3d12_settings.h"
#include "client/settings/hotkeys.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/hud/hud_positions.h"
#include "platform/test_temp_folder.h"
#include "platform/window.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// The options wiring with no window system, presenter, world or front end: the options window
// alone, over a settings file in a folder of its own.
struct BareWiring
{
    platform::TestTempFolder folder;
    const std::unique_ptr<platform::WindowSystem> windows;
    MainWindow* const mainWindow = nullptr;
    const std::unique_ptr<FramePresenter> presenter;
    const std::unique_ptr<GameAudio> audio;
    const std::unique_ptr<WorldEntryFlow> world;
    const std::unique_ptr<FrontEnd> frontEnd;
    RunReport report;
    const std::filesystem::path config = folder / "game.toml";
    const bool authority = false;
    const bool tearing = false;
    RendererSettings renderer;
    HudWindowPositions hud;
    OverlaySources overlay;
    const OverlayFeedState feeds;
    OptionsWiring wiring{OptionsWiringLinks{windows, mainWindow, presenter, audio,   world,    frontEnd,
                                            report,  config,     authority, tearing, renderer, hud,
                                            overlay, feeds,      {},        {},      {},       {},
                                            {},      {},         {},        {},      {}}};
};

// Frames draw with every GAMMA step the options hold, the neutral step 2 included: its ramp
// lifts each level by 10, and only the renderer leaves it out (under modern lighting).
TEST(OptionsWiringGamma, FramesTakeEveryAppliedStep)
{
    BareWiring bare;
    OptionsWiring& wiring = bare.wiring;
    const std::filesystem::path& config = bare.config;
    EXPECT_EQ(wiring.gammaInForce(), std::nullopt); // nothing read yet: no ramp at all

    // The applied step, or the edited one while the graphic page (1) is open.
    struct Case
    {
        std::int32_t applied, edited, page, inForce;
    };
    const Case cases[] = {
        {2, 2, 0, 2}, {0, 0, 0, 0}, {4, 4, 0, 4}, {2, 4, 1, 4}, {4, 2, 1, 2}, {2, 4, 2, 2},
    };
    for (const Case& c : cases)
    {
        CharacterOptionValues values;
        values.graphic.gamma = c.applied;
        HotkeyTable keys{};
        InitDefaultKeyBindings(keys);
        wiring.window().adopt(config, values, GameOptionValues{}, keys);
        CharacterOptionState& model = *wiring.window().model();
        model.selectPage(1);
        GraphicOptionValues graphic = model.edited().graphic;
        graphic.gamma = c.edited;
        model.setGraphicValues(graphic);
        if (c.page != 1)
            model.selectPage(c.page);
        EXPECT_EQ(wiring.gammaInForce(), std::optional<std::int32_t>(c.inForce))
            << c.applied << " applied, " << c.edited << " edited on page " << c.page;
    }
}

// Without the authority the performance page does not stay: the window closes and what was
// edited on its pages is gone.
TEST(OptionsWiringAuthority, ThePerformancePageClosesDroppingItsEdits)
{
    BareWiring bare;
    OptionsWiring& wiring = bare.wiring;
    const std::filesystem::path& config = bare.config;
    HotkeyTable keys{};
    InitDefaultKeyBindings(keys);
    wiring.window().adopt(config, CharacterOptionValues{}, GameOptionValues{}, keys);
    wiring.window().openCharacterOptions();
    CharacterOptionState& model = *wiring.window().model();
    model.selectPage(1);
    GraphicOptionValues graphic = model.edited().graphic;
    graphic.gamma = 4;
    model.setGraphicValues(graphic);
    model.selectPage(kPerformanceOptionsPage);
    ASSERT_TRUE(wiring.window().isOpen());

    wiring.closeForWantOfAuthority();
    EXPECT_FALSE(wiring.window().isOpen());
    EXPECT_EQ(model.edited().graphic.gamma, model.applied().graphic.gamma);
    wiring.closeForWantOfAuthority(); // already closed: nothing more happens
    EXPECT_FALSE(wiring.window().isOpen());
}

} // namespace
} // namespace native
