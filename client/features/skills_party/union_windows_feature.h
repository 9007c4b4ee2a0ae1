#pragma once
// The union party's windows in the running game: the panel, the 30-slot window, the setup window
// and the information panel, filled from the world's roster once a frame; their places in the
// window manager; their mouse input; the union menu (from the status window's right-click, a slot
// or a character) and what its entries do; the opacity and visibility settings.

#include "client/features/skills_party/union_party_windows.h"
#include "client/features/world_feature.h"
#include "client/ui/window_manager.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace native
{

class PlayerCardFeature;
struct HudWindowPositions;

// The information panel's entry among the interface layout's dock places (RAIDTYPE).
inline constexpr std::size_t kUnionInfoDock = 7;

// The window manager's ids of the four windows.
struct UnionWindowIds
{
    WindowId setup = 0;
    WindowId window = 0;
    WindowId panel = 0;
    WindowId information = 0;
};

// What the windows ask of the world session; the application implements it over its world flow.
class UnionWindowsLink
{
  public:
    virtual ~UnionWindowsLink() = default;
    // The answer to the automatic invitation's prompt, once, and the kind of the confirm prompt
    // up now (none: 0).
    virtual std::optional<bool> takeUnionPromptAnswer() = 0;
    virtual std::int32_t confirmPromptKind() = 0;
    // Asks the world's confirm prompt; false when it could not be asked.
    virtual bool askConfirm(std::int32_t kind, const std::u16string& text) = 0;
    virtual void selectPlayer(std::uint32_t id) = 0;
    virtual void whisperTo(const std::string& name) = 0;
    virtual void chatNamedLine(int channel, std::uint32_t message, const std::string& name) = 0;
    // The status window's corner (a right-click on it opens the union commands).
    virtual std::array<std::int32_t, 2> statusWindowCorner() = 0;
    // The digit 1-5 held with Left Control while the game's window has the keys.
    virtual std::optional<std::int32_t> controlDigit() = 0;
    // The docked windows' places, among which the information panel's (RAIDTYPE).
    virtual HudWindowPositions& hudPositions() = 0;
};

class UnionWindowsFeature final : public WorldFeature
{
  public:
    UnionWindowsFeature(FeatureContext& context, UnionWindowsLink& link, PlayerCardFeature& playerCard)
        : context_(context), link_(link), playerCard_(playerCard)
    {
    }

    // The four windows' records (off the world: nothing, and the next world starts them over).
    // The panel's rows take the party bar's place: filled after the party windows.
    void fill(UiFrameSnapshot& snapshot) override;

    // Registers the four windows with the window manager: the setup window and the slot window
    // carried by their bare parts, the panel by its bare corners, the information panel anywhere;
    // the information panel's place is the RAIDTYPE dock entry, the others' our own layout keys.
    void registerWindows(UnionWindowIds ids);

    // A press (right or left) on the windows; the left button's release; a pointer move with the
    // button held or not (the setup's slider).
    bool press(std::int32_t x, std::int32_t y, bool right);
    bool release(std::int32_t x, std::int32_t y);
    bool drag(std::int32_t x, std::int32_t y, bool held);
    // A press on the information panel, which stays with it.
    bool informationPress(std::int32_t x, std::int32_t y);
    // A right press on the status window opens the union commands for a union member or a party
    // leader.
    bool statusRightPress(std::int32_t x, std::int32_t y);
    // An entry of the union menu chosen.
    void runMenuAction(std::int32_t code);
    void closeSetup(bool ok);

    const UnionWindowsState& state() const { return state_; }

  private:
    WorldState* world();
    bool openMenu(std::int32_t kind, std::int32_t x, std::int32_t y, std::uint32_t targetId);
    void startOver(std::int32_t width, std::int32_t height);

    FeatureContext& context_;
    UnionWindowsLink& link_;
    PlayerCardFeature& playerCard_;
    UnionWindowsState state_;
    UnionWindowIds ids_;
    const WorldState* world_ = nullptr; // the world the windows were started over for
    bool leftHeld_ = false;
    std::uint8_t shown_ = 0;   // for the log: which windows are shown
    std::uint32_t counts_ = 0; // and how many members they show
};

} // namespace native
