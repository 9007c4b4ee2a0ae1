#pragma once
// The options window and the display modes inside the running game: the window with what it asks
// of the rest of the client (sound, the main window, the display, the world), the input calls that
// reach it, its picture in the frame, and the display controller with its keep-or-revert prompt.

#include "client/app/input_host.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform
{
class WindowSystem;
} // namespace platform

namespace native
{

class DisplayController;
class FramePresenter;
class FrontEnd;
class GameAudio;
class MainWindow;
class OptionsHost;
class OptionsWindow;
class WorldEntryFlow;
struct CharacterOptionValues;
struct GameOptionValues;
struct HudWindowPositions;
struct OverlayFeedState;
struct OverlaySources;
struct PresentChoice;
struct RendererSettings;
struct RunReport;
struct UiFrameSnapshot;

// What the options wiring reaches of the client. The parts are owned by the application and
// outlive the wiring; each held by a pointer may still be empty when the wiring looks.
struct OptionsWiringLinks
{
    const std::unique_ptr<platform::WindowSystem>& windows;
    MainWindow* const& mainWindow;
    const std::unique_ptr<FramePresenter>& presenter;
    const std::unique_ptr<GameAudio>& audio;
    const std::unique_ptr<WorldEntryFlow>& world;
    const std::unique_ptr<FrontEnd>& frontEnd;
    RunReport& report;
    const std::filesystem::path& configPath;
    const bool& authority;
    const bool& tearingSupported;
    RendererSettings& renderer;
    HudWindowPositions& hudPositions;
    OverlaySources& overlaySources;
    const OverlayFeedState& overlayFeeds; // the performance page shows the overlay's lines

    // The client area the pointer is routed over, in its own pixels.
    std::function<std::pair<std::int32_t, std::int32_t>()> viewport;
    std::function<void(const char*)> requestQuit;
    std::function<void()> openWorldLeave;
    std::function<void(std::u16string_view)> showClientMessage;
    std::function<std::string(std::uint32_t)> messageText;
    std::function<void()> resetWorldInput;
    // Reads the stored options into the window when they are not read yet.
    std::function<void()> loadGameOptions;
    // What OK's saved values change in the running game.
    std::function<void(const GameOptionValues&, const GameOptionValues&)> applyGameOptions;
    std::function<void(const CharacterOptionValues&)> characterOptionsCommitted;
};

class OptionsWiring
{
  public:
    explicit OptionsWiring(OptionsWiringLinks links);
    ~OptionsWiring();
    OptionsWiring(const OptionsWiring&) = delete;
    OptionsWiring& operator=(const OptionsWiring&) = delete;

    // Whether the applied options show the frame rate (and the performance overlay).
    bool showFps() const;
    // The performance page is shown only with the login's authority: without it the window is
    // closed and its edits are dropped.
    void closeForWantOfAuthority();
    // The GAMMA step frames draw with: the edited one while the graphic page is open (a live
    // preview), else the applied one; none before the options are read. The neutral step 2 has a
    // ramp too (it lifts every level by 10): only the renderer skips it, under modern lighting.
    std::optional<std::int32_t> gammaInForce() const;
    // How frames present: the renderer settings in force and the window's exclusive full screen.
    PresentChoice presentChoice() const;
    OptionsWindow& window() { return *window_; }
    const OptionsWindow& window() const { return *window_; }
    OptionsHost& host() { return *host_; }
    // Made by startDisplayModes once the main window exists.
    DisplayController* display() { return display_.get(); }
    const DisplayController* display() const { return display_.get(); }

    // Loads the stored options and opens the window on its menu.
    void open();
    // The options window's input calls; false for a call it does not take.
    bool input(InputCall which, const InputArgs& args);
    // The window's picture while it shows over the character screen or the world, and the
    // overlay sources' view of its page.
    void fill(UiFrameSnapshot& snapshot);

    // The display controller over the main window, with the saved display mode applied once.
    void startDisplayModes();
    // The message box holds the display's keep-or-revert prompt.
    bool displayPromptShown() const { return displayPromptShown_; }
    void answerDisplayPrompt(bool keep);
    // Once a frame: the focus change the window procedure noted and the countdown.
    void updateDisplay(std::int32_t& pendingFocusChange);
    // The window's edited display settings take the current ones.
    void syncDisplayEdits();
    // The full-screen toggle: the options' display choice decides between the two full-screen
    // modes; the new mode is saved, and the options' edited display follows it.
    void toggleFullscreen();

  private:
    class Link;

    OptionsWiringLinks links_;
    std::unique_ptr<OptionsHost> host_; // a Link
    std::unique_ptr<OptionsWindow> window_;
    std::unique_ptr<DisplayController> display_;
    bool displayPromptShown_ = false;
    bool overlayFed_ = false; // the overlay sources show the window's page
};

// The world's share of OK's game options: the settings the world session and its windows take at
// once.
void ApplyGameOptionsToWorld(WorldEntryFlow& world, const GameOptionValues& before, const GameOptionValues& after);

} // namespace native
