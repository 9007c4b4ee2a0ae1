#pragma once
// The world's keys as a module of their own: the input options of world entry, the movement rows,
// the hotkeys with their window toggles and target keys, the function keys, Escape with the order
// of the windows it closes, the per-tick release of movement keys no longer held, and the file of
// a taken screenshot. They reach the world session, the window manager, the options and the
// features through the links below, never the application.

#include "client/app/input_host.h"
#include "client/settings/hotkeys.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform
{
class WindowSystem;
} // namespace platform

namespace native
{

class ApplicationScenes;
class CharacterWindowsWiring;
class ClientWindow;
class FrontEnd;
class GameAudio;
class OptionsWindow;
class OptionsWiring;
class SkillBarsWiring;
class WindowManager;
class WorldEntryFlow;
struct ApplicationFeatures;
struct HudWindowPositions;
struct InputOptions;
struct RunReport;
struct WindowRouting;

// What the world's keys and windows reach of the client. The parts are owned by the application
// and outlive the modules; each held by a pointer may still be empty when a module looks.
struct WorldInputLinks
{
    const std::unique_ptr<WorldEntryFlow>& world;
    const std::unique_ptr<GameAudio>& audio;
    const std::unique_ptr<platform::WindowSystem>& windows;
    const std::unique_ptr<ClientWindow>& window;
    const std::unique_ptr<FrontEnd>& frontEnd;
    const std::unique_ptr<ApplicationScenes>& scenes;
    ApplicationFeatures& features;
    SkillBarsWiring& skillBars;
    CharacterWindowsWiring& characterWindows;
    OptionsWiring& options;
    WindowManager& windowManager;
    InputOptions& inputOptions;
    HudWindowPositions& hudPositions;
    RunReport& report;
    // The game folder's settings file: the key table and the window places live there.
    const std::filesystem::path& configPath;
    bool& livePanelOn; // a GM's live panel (H)

    // The main window's routing state.
    std::function<WindowRouting&()> routing;
    // The interface size in interface pixels.
    std::function<std::pair<std::int32_t, std::int32_t>()> interfaceExtent;
    std::function<ScreenState()> screen;
    std::function<bool()> foreground;
    // An input call routed as the window procedure routes it (the message box's answer).
    std::function<bool(InputCall, const InputArgs&)> call;
    // Escape in the world: the leave countdown back to the character screen, and its cancel.
    std::function<void()> openWorldLeave;
    std::function<void()> cancelWorldLeave;
};

// The links as the world's keys and windows hold them.
class WorldInputParts
{
  public:
    explicit WorldInputParts(WorldInputLinks links);
    WorldInputParts(const WorldInputParts&) = delete;
    WorldInputParts& operator=(const WorldInputParts&) = delete;

    // The interface is drawn while the SHOW_INTERFACE option is on (F11 flips it); before the
    // options are read it is on.
    bool interfaceHidden() const;

  protected:
    OptionsWindow* optionsWindow() const;
    WindowRouting& routing() const { return links_.routing(); }
    std::pair<std::int32_t, std::int32_t> interfaceExtent() const { return links_.interfaceExtent(); }
    ScreenState state() const { return links_.screen(); }
    bool isForeground() const { return links_.foreground(); }
    bool call(InputCall which, const InputArgs& args) const { return links_.call(which, args); }
    void openWorldLeave() const { links_.openWorldLeave(); }
    void cancelWorldLeave() const { links_.cancelWorldLeave(); }

    const std::unique_ptr<WorldEntryFlow>& world_;
    const std::unique_ptr<GameAudio>& audio_;
    const std::unique_ptr<platform::WindowSystem>& windows_;
    const std::unique_ptr<ClientWindow>& window_;
    const std::unique_ptr<FrontEnd>& frontEnd_;
    const std::unique_ptr<ApplicationScenes>& scenes_;
    ApplicationFeatures* features_;
    SkillBarsWiring* skillBars_;
    CharacterWindowsWiring* characterWindows_;
    OptionsWiring* optionsWiring_;
    WindowManager& windowManager_;
    InputOptions& inputOptions_;
    HudWindowPositions& hudPositions_;
    RunReport& report_;
    const std::filesystem::path& configPath_;
    bool& livePanelOn_;

  private:
    WorldInputLinks links_;
};

class WorldKeys : public WorldInputParts
{
  public:
    using WorldInputParts::WorldInputParts;

    // Reads the key table and the skill window's lock at the world entry (the defaults when it
    // cannot be read) and hands them to the options window.
    void loadInputOptions();
    const HotkeyTable& hotkeyTable() const;
    // The movement rows of a key set or cleared (true when the key moves the character).
    bool applyMovementKey(const InputArgs& args);
    // Movement keys while a box that lets movement pass is up (kinds 8 to 18 but 12 and 15).
    bool modalLetsMovementThrough() const;
    bool handleModalMovementKey(const InputArgs& args);
    bool dispatchHotkey(std::uint8_t code);
    void handleFunctionKey(std::uint8_t code);
    // Escape in the world: the windows that take it themselves, then the one on top, then the
    // target, then the options.
    bool runEscapeAction();
    bool queueToggleCommand();
    void releaseUnheldMovementKeys();
    bool keyboardBlocked() const;
    void saveScreenshot(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& bgr);

  private:
    bool controlLost() const;
};

} // namespace native
