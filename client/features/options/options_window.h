#pragma once
// The options window: its menu and eight pages, the state it keeps between frames, the
// actions every click resolves to and what each does, the pointer handling (press, drag,
// release, wheel, hover) and the key capture of the key binding pages. What it needs of the
// rest of the game (sound, the window, the display, the world) goes through OptionsHost.

#include "client/features/options/game_options.h"
#include "client/features/options/help_data.h"
#include "client/features/options/options_layout.h"
#include "client/features/options/options_view.h"
#include "client/settings/character_option_state.h"
#include "client/settings/hotkeys.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

inline constexpr std::int32_t kRendererOptionsPage = 6;
inline constexpr std::int32_t kHelpPage = 7;
inline constexpr std::int32_t kFrameTimingPage = 8;

class OptionsHost
{
  public:
    virtual ~OptionsHost() = default;
    virtual bool inWorld() const = 0;
    virtual bool administrator() const { return false; }
    // A modal dialog is up, or a background job (front-end step, map load) is pending.
    virtual bool modalUp() const { return false; }
    virtual bool backgroundBusy() const { return false; }
    // The scene the window may open page 6 over is shown (character or world screen).
    virtual bool sceneShown() const { return true; }
    virtual std::int32_t viewportWidth() const = 0;
    virtual std::int32_t viewportHeight() const = 0;
    virtual void playClick() {}
    virtual void applySoundLevels(const SoundOptionValues&) {}
    virtual void requestLeaveWorld(std::int32_t) {}
    virtual void applyTextureLimit(std::int32_t) {}
    // Records prefix + text for the run report and shows the text in the message box.
    virtual void showOptionsError(std::string_view prefix, const std::string& text) = 0;
    virtual std::uint64_t tickMilliseconds() const { return 0; }
    virtual void showClientMessage(const std::u16string&) {}
    virtual std::u16string messageText(std::uint16_t) { return {}; }
    virtual bool captureMouse() { return true; }
    virtual void releaseMouse() {}
    virtual void resetWorldInput() {}
    virtual void resetInterfacePositions() {}
    virtual std::int32_t supportedSampleCount(std::int32_t request) const { return request; }
    virtual bool tearingSupported() const { return false; }
    virtual float automaticUiScale() const { return 1.0f; }
    virtual bool exclusiveFullscreen() const { return false; }
    // The window's placement is kept before a resolution change and put back after a failure.
    virtual void keepWindowPlacement() {}
    virtual bool restoreWindowPlacement() { return true; }
    // Sizes the window's client area to the resolution; throws its failure text.
    virtual void applyClientResolution(const GraphicOptionValues&) {}
    // The window's client area as it is now; 0 x 0 when there is no window to ask.
    virtual std::array<std::int32_t, 2> clientSize() const { return {0, 0}; }
    // The display lists of page 6.
    virtual std::vector<MonitorChoice> listMonitors() { return {}; }
    virtual std::u16string monitorUnderWindow() { return {}; }
    virtual std::vector<DisplayModeChoice> listModes(const std::u16string&) { return {}; }
    virtual std::vector<WindowSizeChoice> windowSizeChoices() { return {}; }
    virtual DisplayModeSettings currentDisplay() const { return {}; }
    // Page 6's OK: the frame latency first (undone when a later step fails), then what the
    // saved values change in the running game, then the display change.
    virtual void setMaximumFrameLatency(std::int32_t) {}
    virtual void applyGameOptions(const GameOptionValues& before, const GameOptionValues& after)
    {
        (void)before;
        (void)after;
    }
    // Changes the display to the edited settings; returns the settings now current.
    virtual DisplayModeSettings changeDisplay(const DisplayModeSettings& requested) { return requested; }
    // OK wrote a Character Options page: the game takes the new applied values.
    virtual void characterOptionsCommitted(const CharacterOptionValues&) {}
};

struct OptionsDrag
{
    std::int32_t kind = 0; // 0 none, 4 renderer row, 10 graphic, 11 sound, 12 user slider, 27/28 help bar
    std::uint64_t index = 0;
    float value = 0.0f;
    std::int32_t grabOffset = 0;
};

class OptionsWindow
{
  public:
    explicit OptionsWindow(OptionsHost& host);

    // The first call reads everything; later calls keep what is there. Read failures of
    // the guarded values fall back to defaults and are returned as texts.
    std::vector<std::string> load(const std::filesystem::path& configPath, std::int32_t recommendedLighting,
                                  std::size_t recommendedPreset);
    bool loaded() const { return model_ != nullptr; }
    // For a host that has its values from elsewhere (tests, the headless runs).
    void adopt(const std::filesystem::path& configPath, const CharacterOptionValues& character,
               const GameOptionValues& game, const HotkeyTable& keys);

    void openCharacterOptions();
    bool closeCharacterOptions();
    void openRendererOptions();
    bool isOpen() const { return open_; }
    std::int32_t page() const { return model_ ? model_->page() : 0; }
    // The corner the player moved the window to (none while it stands at its default place);
    // in the world it is the option sheet's place of the interface layout.
    std::optional<OptionsOrigin> origin() const { return origin_; }
    void placeAt(OptionsOrigin origin) { origin_ = origin; }

    // Every handler below reports its failures through the host.
    void runOptionsAction(const OptionsAction& action);
    bool pressOptionsWindow(std::int32_t x, std::int32_t y);
    bool releaseOptionsWindow(std::int32_t x, std::int32_t y);
    void trackOptionsPointer(std::int32_t x, std::int32_t y);
    bool scrollOptionsHelp(std::int32_t x, std::int32_t y, std::int32_t delta);
    bool captureHotkey(std::uint8_t keyCode);
    void endOptionsDrag();
    bool waitsForHotkey() const { return open_ && captureActive_; }

    OptionsView buildOptionsView() const;

    const CharacterOptionState* model() const { return model_.get(); }
    CharacterOptionState* model() { return model_.get(); }
    const GameOptionValues& appliedGame() const { return appliedGame_; }
    const GameOptionValues& editedGame() const { return editedGame_; }
    const DisplayEdits& displayEdits() const { return display_; }
    void setDisplayEdited(const DisplayModeSettings& settings) { display_.edited = settings; }
    const HotkeyTable& keyBindings() const { return keyBindings_; }
    // The key table read at world entry becomes the applied and the edited one.
    void setAppliedKeyBindings(const HotkeyTable& keys)
    {
        keyBindings_ = keys;
        editedKeyBindings_ = keys;
    }
    const DisplayModeSettings& loadedDisplay() const { return loadedDisplay_; }
    // The welcome-back window's "Don't show automatically" turned the greeting off in the settings:
    // the applied and the edited option follow, so that a later OK does not write it on again.
    void setWelcomeBack(bool on)
    {
        appliedGame_.singles.welcomeBack = on;
        editedGame_.singles.welcomeBack = on;
    }
    bool backWeaponsShown() const { return backWeapons_; }
    const std::filesystem::path& configPath() const { return configPath_; }
    // The sound levels in force: the edited ones while the sound page is open.
    SoundOptionValues activeSoundOptions() const;
    // The gamma step the frame uses: the edited one while the graphic page is open.
    std::int32_t activeGamma() const;
    const OptionsDrag& drag() const { return drag_; }
    std::optional<OptionsAction> hovered() const { return hoveredValid_ ? std::optional(hovered_) : std::nullopt; }

    // Page 6's OK (also reachable for the tests).
    void saveRendererOptions();
    void resetRendererEdits(bool defaults);

  private:
    template <typename F> void guarded(F&& step);
    void dragOptionsSlider(std::int32_t x, bool snap);
    void applySliderChoice(std::int32_t kind, std::uint64_t index, std::int32_t choice);
    void commonTail();
    void rebuildDisplayLists();
    void listModesFor(const std::u16string& deviceName);
    RendererRowContext rowContext() const;
    void okAction(std::int32_t page);
    void defaultAction(std::int32_t page);
    void startGraphicPageAtClientSize();

    OptionsHost& host_;
    std::filesystem::path configPath_;
    std::unique_ptr<CharacterOptionState> model_;
    bool open_ = false;
    bool resolutionListOpen_ = false;
    bool colorDepthListOpen_ = false;
    std::int32_t pendingResolutionId_ = 1;
    // The client size the graphics page opened at: OK sizes the window only when the player chose
    // another resolution.
    std::array<std::int32_t, 2> graphicPageClientSize_{0, 0};
    // A resolution taken from the page's list is applied even when it names the present size.
    bool graphicResolutionPicked_ = false;
    std::int32_t pendingColorDepth_ = 32;
    OptionsDrag drag_;
    OptionsAction hovered_;
    bool hoveredValid_ = false;
    std::optional<OptionsAction> pressed_;
    std::int32_t menuSelection_ = 0;
    HotkeyTable keyBindings_{};
    HotkeyTable editedKeyBindings_{};
    std::uint64_t captureRow_ = 0;
    bool captureActive_ = false;
    GameOptionValues appliedGame_;
    GameOptionValues editedGame_;
    DisplayEdits display_;
    DisplayModeSettings loadedDisplay_;
    bool backWeapons_ = true;
    HelpSelection help_;
    std::size_t rendererSection_ = 0;
    std::size_t itemsSubPage_ = 0;
    std::optional<OptionsOrigin> origin_;
    std::optional<OptionsOrigin> moveGrab_;
};

// Writes the edited page-6 values in one settings batch: the records always, LIGHTING,
// MODERN, SHOW_FPS, UI_SCALE and the nameplate keys only when they changed.
void WriteGameOptionValues(const std::filesystem::path& configPath, const GameOptionValues& applied,
                           const GameOptionValues& edited);
GameOptionValues ReadGameOptionSingles(const std::filesystem::path& configPath, GameOptionValues values);

} // namespace native
