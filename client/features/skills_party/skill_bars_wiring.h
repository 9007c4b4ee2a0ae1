#pragma once
// The world's skill and quick-slot windows inside the running game: the main menu bar with its
// buttons, the skill window with its learn prompt, the basic actions window, the quick-slot bars,
// the revolver and the potion cells (where they stand, their presses, drags and drops), and the
// own effect bar's place, with their part of the frame's interface snapshot.

#include "client/features/items/hud_menu.h"
#include "client/features/skills_party/potion_cells.h"
#include "client/features/skills_party/quick_slot_bars.h"
#include "client/features/skills_party/skill_window.h"
#include "client/settings/hotkeys.h"
#include "client/settings/window_layout.h"
#include "client/ui/window_manager.h"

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

class CompanionController;
class FeatureContext;
class ItemWindows;
class OptionsWindow;
class RewardWindowsLink;
class ShopFeature;
class WorldSkillBars;
struct BattlefieldWindowState;
struct CompanionStatusView;
struct HudWindowPositions;
struct InputOptions;
struct ItemCastTimes;
struct QuickSlotTable;
struct SkillState;
struct StatWindowState;
struct UiFrameSnapshot;
struct WorldState;

// The world frame's parts the bars read and change, and the uses they start there; the world
// entry flow makes one over its frame, which outlives it.
struct SkillBarsFrame
{
    WorldSkillBars& skillBars;
    SkillState& ownSkills;
    QuickSlotTable& quickSlots;
    const StatWindowState& statWindow;
    BattlefieldWindowState& battlefieldWindow;
    const std::function<std::optional<ItemCastTimes>()>& itemCastTimes;
    std::function<void(WorldState&, std::uint16_t skillId, std::uint32_t nowMs)> useSkill;
    std::function<bool(WorldState&, std::uint32_t key, std::uint32_t nowMs)> cancelOwnEffect;
    std::function<void(WorldState&, std::uint16_t action)> RunBasicAction;
    std::function<void(WorldState&, std::size_t page, std::size_t cell, std::uint32_t nowMs)> useQuickSlot;
    std::function<void(WorldState&, std::uint32_t nowMs)> useRevolverSkill;
    std::function<bool(WorldState&, std::size_t cell)> usePotionCell;
    std::function<bool(WorldState&, std::size_t cell, std::uint32_t nowMs)> usePotionKey;
};

// The world session's parts the bars reach: the world entry flow makes it beside its frame.
struct SkillBarsWorld
{
    SkillBarsFrame frame;
    ItemWindows& items; // the bag window's sheet, its carried item and its cooldowns
    const CompanionController& companion;
    std::function<bool()> inWorld;
    std::function<WorldState*()> worldState;
    std::function<bool()> ascensionShown;
    std::function<CompanionStatusView()> companionStatus;
    std::function<bool()> chatInputOpen;
    std::function<bool()> openMarketWithoutNpc;
};

// The client area the pointer is routed over and the pointer on it, in its own pixels (the feature
// context's viewport and pointer).
struct SkillBarsPointer
{
    std::int32_t viewportWidth = 0;
    std::int32_t viewportHeight = 0;
    std::array<std::int32_t, 2> pointer{};
};

// The input the bars' windows take, as the window procedure routes it to them.
enum class SkillBarsInput : std::uint8_t
{
    mouseMove,
    mouseDown,
    mouseUp,
    rightDown,
    wheel,
    pageKey, // a key of the bars' pages
    altKey,  // a key with left Alt
};

struct SkillBarsEvent
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t delta = 0;
    std::uint8_t keyCode = 0;
};

// The window manager's ids of the windows the menu's buttons toggle.
struct HudMenuWindowIds
{
    WindowId stat = 0;
    WindowId inventory = 0;
    WindowId skill = 0;
    WindowId basicActions = 0;
    WindowId questJournal = 0;
    WindowId social = 0;
    WindowId identity = 0;
};

// What the skill and quick-slot windows reach of the client beside the feature context (its
// front end's box, sound, report, settings file, message table, clock, window manager and
// pointer). The parts outlive the wiring; each held by a pointer may still be empty when it looks.
struct SkillBarsLinks
{
    FeatureContext& context;
    const std::unique_ptr<platform::WindowSystem>& windows; // the held keys
    ShopFeature& shop;                                      // the menu's item mall button
    RewardWindowsLink& rewards;                             // the menu's reward buttons
    HudMenuWindowIds menuWindows;                           // the menu's window buttons
    const HudWindowPositions& hudPositions;                 // the effect bar's dock
    const InputOptions& inputOptions;                       // the skill window's lock
    const bool& marketButton;                               // the MARKET_ANYWHERE option
    // The world session's parts; null before the world's flow is made.
    std::function<SkillBarsWorld*()> world;
    std::function<OptionsWindow*()> optionsWindow;
    std::function<const HotkeyTable&()> hotkeys;
    // The menu's travel, ascension and options buttons, as their keys toggle those windows.
    std::function<void()> toggleTravel;
    std::function<void()> toggleAscension;
    std::function<void()> toggleOptions;
    std::function<void()> openOptions;
};

class SkillBarsWiring
{
  public:
    explicit SkillBarsWiring(SkillBarsLinks links) : links_(std::move(links)) {}
    SkillBarsWiring(const SkillBarsWiring&) = delete;
    SkillBarsWiring& operator=(const SkillBarsWiring&) = delete;

    // The main menu bar's buttons: button 2 the bag window, 7 the options.
    bool hudMenuInput(SkillBarsInput which, const SkillBarsEvent& args);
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
    bool skillWindowInput(SkillBarsInput which, const SkillBarsEvent& args);
    // The quick-slot bars under the pointer: presses, clicks, drags, moving a bar.
    bool quickSlotInput(SkillBarsInput which, const SkillBarsEvent& args);
    bool basicActionsInput(SkillBarsInput which, const SkillBarsEvent& args);

  private:
    // The bars' state and places, kept by the world frame.
    WorldSkillBars& skillBars() const;
    SkillBarsWorld* world() const { return links_.world(); }
    SkillBarsPointer routing() const;

    SkillBarsLinks links_;
    HudMenu hudMenu_;
    bool itemCastShown_ = false;
};

} // namespace native
