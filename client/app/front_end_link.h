#pragma once
// The front end's and the scripted sign-in's view of the client and its window, and the
// creation preview's character as the client assembles it.

#include "client/app/auto_login.h"
#include "client/app/input_host.h"
#include "client/ui/front_end_flow.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace platform
{
class WindowSystem;
} // namespace platform

namespace native
{

class ApplicationScenes;
class AutoLoginSession;
class ClientWindow;
class FrontEnd;
class GameAudio;
class GameData;
class MainWindow;
class OptionsWindow;
class WorldEntryFlow;
struct CharacterScene;
struct LaunchOptions;
struct WindowRouting;

// What the front end and the scripted sign-in reach of the client: its window, scenes, world
// flow, sound and options window, and the run's flags. The parts are owned by the application
// and outlive the link; each held by a pointer may still be empty when it looks.
struct FrontEndLinkParts
{
    const std::unique_ptr<ClientWindow>& window;
    MainWindow* const& mainWindow;
    const std::unique_ptr<platform::WindowSystem>& windows;
    const std::unique_ptr<ApplicationScenes>& scenes; // the character screens' scene
    const std::unique_ptr<WorldEntryFlow>& world;
    const std::unique_ptr<FrontEnd>& frontEnd;
    const std::unique_ptr<AutoLoginSession>& autoLogin;
    const std::shared_ptr<const GameData>& gameData;
    const LaunchOptions& options;
    // The game folder's settings file, found on first use.
    std::filesystem::path& configPath;
    const bool& quitRequested;
    const bool& runStarted;
    const bool& splashPending;
    bool& loginControlsShown;
    std::function<const WindowRouting&()> routing;
    std::function<OptionsWindow*()> optionsWindow;
    std::function<void()> openOptions;
    // The application's sound, made on first use.
    std::function<GameAudio&()> audio;
    std::function<void(std::uint8_t faction)> startSelectionAudio;
    std::function<void(std::uint8_t level)> setAuthorityLevel;
    std::function<void(const char* reason)> requestQuit;
    // An input call routed as the window procedure routes it.
    std::function<bool(InputCall, const InputArgs&)> call;
    // The frame verification's screen change (FramePresenter::verifyScreenChange).
    std::function<void()> verifyScreenChange;
};

// The creation preview: the character assembled from the chosen appearance (no equipment),
// told apart by the choices.
struct AssembledPreviewCharacter final : CreationPreviewCharacter
{
    std::shared_ptr<const CharacterScene> scene;
    std::array<std::uint8_t, 3> identity{}; // race, class, body
};

class ApplicationFrontEndLink : public FrontEndHost, public AutoLoginFrontEnd
{
  public:
    static std::unique_ptr<ApplicationFrontEndLink> create(FrontEndLinkParts parts);
};

} // namespace native
