#pragma once
// The world's skill and quick-slot windows inside the running game: the main menu bar with its
// buttons, the skill window with its learn prompt, the basic actions window, the quick-slot bars,
// the revolver and the potion cells (where they stand, their presses, drags and drops), and the
// own effect bar's place, with their part of the frame's interface snapshot.

#include "client/app/input_host.h"
#include "client/features/items/hud_menu.h"
#include "client/features/skills_party/potion_cells.h"
#include "client/features/skills_party/quick_slot_bars.h"
#include "client/features/skills_party/skill_window.h"
#include "client/settings/hotkeys.h"
#include "client/settings/window_layout.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform
{
class WindowSystem;
} // namespace platform

namespace native
{

class FrontEnd;
class GameAudio;
class OptionsWindow;
class WindowManager;
class WorldEntryFlow;
class WorldSkillBars;
struct ApplicationFeatures;
struct HudWindowPositions;
struct InputOptions;
struct RunReport;
struct UiFrameSnapshot;
struct WindowRouting;

// What the skill and quick-slot windows reach of the client. The parts are owned by the
// application and outlive the wiring; each held by a pointer may still be empty when it looks.
struct SkillBarsLinks
{
    const std::unique_ptr<WorldEntryFlow>& world;
    const std::unique_ptr<FrontEnd>& frontEnd; // the learn prompt's box and the mouse capture
    const std::unique_ptr<GameAudio>& audio;
    const std::unique_ptr<platform::WindowSystem>& windows; // the held keys
    ApplicationFeatures& features;                          // the menu's mall and reward buttons
    WindowManager& windowManager;                           // the menu's window buttons
    const HudWindowPositions& hudPositions;                 // the effect bar's dock
    const InputOptions& inputOptions;                       // the skill window's lock
    RunReport& report;
    // The game folder's settings file: the bars' and the potion cells' places live there.
    const std::filesystem::path& configPath;
    const bool& marketButton; // the MARKET_ANYWHERE option
    std::function<const WindowRouting&()> routing;
    std::function<OptionsWindow*()> optionsWindow;
    std::function<const HotkeyTable&()> hotkeys;
    std::function<std::u16string(std::uint32_t)> message;
    // An input call routed as the window procedure routes it (the menu's travel, ascension and
    // options buttons).
    std::function<bool(InputCall, const InputArgs&)> call;
    std::function<void()> openOptions;
};

class SkillBarsWiring
{
  public:
    explicit SkillBarsWiring(SkillBarsLinks links) : links_(std::move(links)) {}
    SkillBarsWiring(const SkillBarsWiring&) = delete;
    SkillBarsWiring& operator=(const SkillBarsWiring&) = delete;

    // The main menu bar's buttons: button 2 the bag window, 7 the options.
    bool hudMenuInput(InputCall which, const InputArgs& args);
    void runHudMenuButton(int button);
    HudMenu& hudMenu() { return hudMenu_; }

    // The skill window (K and the menu's button 3).
    void toggleSkillWindow();
    // The basic actions window: the menu's fifth button and its hotkey (B).
    void toggleBasicActionsWindow();
    // A learn button's level: asked at once, or after the learn prompt's yes.
    void offerSkillLearn(const SkillLearnChoice& choice);
    void answerSkillLearnPrompt(bool yes);
    // Asks for a skill level (0x0209) unless a learn is on its way; the reply clears it.
    void requestSkillLearn(std::uint16_t skillId, std::uint8_t level);
    std::uint32_t ownSkillPoints() const;
    // The first effect icon's corner: the effect bar where it was moved, kept on the client area.
    std::array<std::int32_t, 2> effectBarOrigin() const;

    // The skill window, its tooltips, the effect bar and the basic actions window.
    void fillSkillWindows(UiFrameSnapshot& snapshot);
    // The main menu bar, the companion panel, the quick-slot bars, the revolver and the potions.
    void fillHudWindows(UiFrameSnapshot& snapshot);
    bool skillWindowInput(InputCall which, const InputArgs& args);
    // The quick-slot bars under the pointer: presses, clicks, drags, moving a bar.
    bool quickSlotInput(InputCall which, const InputArgs& args);
    bool basicActionsInput(InputCall which, const InputArgs& args);

  private:
    // The bars' state and places, kept by the world frame.
    WorldSkillBars& skillBars() const;

    SkillBarsLinks links_;
    HudMenu hudMenu_;
    bool itemCastShown_ = false;
};

} // namespace native
