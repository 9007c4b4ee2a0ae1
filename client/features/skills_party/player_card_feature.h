#pragma once
// The right-click player menu on another character and the player card (the inspect window) its
// Inspect entry opens, in the running game: opening on the current target under the pointer, the
// entries' requests, the card's answer, mouse and distance rule, the shop signs over their
// holders, and their records for the interface pass.

#include "client/features/skills_party/player_card.h"
#include "client/features/skills_party/player_menu.h"
#include "client/features/world_feature.h"
#include "client/ui/window_manager.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace native
{

struct TargetCandidate;

// What the menu and the card read of the world session and its drawn scene; the application
// implements it over its world flow and renderer.
class PlayerCardLink
{
  public:
    virtual ~PlayerCardLink() = default;
    // The world frame's current target (none: nothing chosen).
    virtual std::optional<TargetCandidate> currentTarget() = 0;
    virtual std::array<float, 3> ownPosition() = 0;
    // Whether a scene is drawn at all, and whether its camera places things on the screen.
    virtual bool sceneDrawn() = 0;
    virtual bool cameraPlaced() = 0;
    // Whether a press at (x, y) picks the character standing at `place`.
    virtual bool picksCharacter(std::uint32_t id, const std::array<float, 3>& place, std::uint8_t faction,
                                std::int32_t x, std::int32_t y) = 0;
    // Where a world point falls on the screen, while it lies within it.
    virtual std::optional<std::array<float, 2>> screenPlace(const std::array<float, 3>& place) = 0;
    virtual void chatNamedLine(int channel, std::uint32_t number, const std::string& name) = 0;
    virtual void whisperTo(const std::string& name) = 0;
    virtual void playInterfaceSound(std::int32_t slot) = 0;
    // The guild the character belongs to, as the guild lists know it.
    virtual std::optional<std::string> guildName(std::uint32_t characterId) = 0;
    // The character's guild as the guild lists know it: its id and its master's name.
    virtual std::optional<std::pair<std::uint32_t, std::string>> guildMaster(std::uint32_t characterId) = 0;
    // The stall may be viewed (no NPC, exchange or stall window holds the trade).
    virtual bool marketCanOpen() = 0;
    // The own rank in the own guild (255: in none), and the guild a character belongs to as the
    // guild lists know it.
    virtual std::uint8_t ownGuildRank() = 0;
    virtual std::optional<std::uint32_t> guildOf(std::uint32_t characterId) = 0;
};

class PlayerCardFeature final : public WorldFeature
{
  public:
    PlayerCardFeature(FeatureContext& context, PlayerCardLink& link) : context_(context), link_(link) {}

    // Each entry follows a stay on the character screen: the card and the menu start closed.
    void enterWorld() override;
    // The card's answer, its distance rule, the shop signs, the menu and the card.
    void fill(UiFrameSnapshot& snapshot) override;

    // The union menu's subject (0: the union itself).
    std::uint32_t unionMenuTarget() const { return unionMenuTarget_; }
    const PlayerMenu& menu() const { return menu_; }

    void closeMenu();
    // The card and the menu both close (a jump to another place ends them).
    void close();
    bool openMenuOnTarget(std::int32_t x, std::int32_t y);
    // The menu for a party member's row: that member's facts, whether in view or not.
    bool openMenuForMember(std::uint32_t memberId, std::u16string name, std::int32_t x, std::int32_t y);
    // The union menu's entries for a subject (0: the union itself, named by `shownId`).
    void openUnionMenu(std::int32_t x, std::int32_t y, std::uint32_t targetId, std::uint32_t shownId,
                       std::u16string name, std::vector<std::int32_t> codes);
    // Escape: the open menu, then a card whose answer came but that is not shown yet.
    bool escape();
    // The menu's and the card's mouse (the routed calls closePlayerMenu .. playerCardMouseMove).
    bool menuMouseMove(std::int32_t x, std::int32_t y);
    bool menuMouseDown(std::int32_t x, std::int32_t y);
    // A press on a row of the open menu, which is drawn over every window and heads-up element:
    // the row's action runs; a press elsewhere is left to what lies under it.
    bool menuRowMouseDown(std::int32_t x, std::int32_t y);
    bool cardMouseDown(std::int32_t x, std::int32_t y);
    bool cardMouseUp(std::int32_t x, std::int32_t y);
    void cardMouseMove(std::int32_t x, std::int32_t y);
    // The card as the window manager keeps it: opened at the pointer each time, so it keeps no
    // place; it moves by any part but its close button.
    ManagedWindow managedWindow(WindowId id);
    // The worn item of the shown card under the point (none off its slots or while it is closed).
    std::optional<InventoryItem> itemAt(std::int32_t x, std::int32_t y) const;

    // A union entry of the menu: the union windows run it.
    std::function<void(std::int32_t code)> runUnionAction;

  private:
    bool openMenuWith(const PlayerMenuContext& facts, std::u16string name, std::int32_t x, std::int32_t y);
    void guildFacts(PlayerMenuContext& context);
    bool clickMenu(std::int32_t x, std::int32_t y);
    void openCardText(std::uint32_t subjectId);
    void logTargetScreenPlace(const WorldState& state);
    WorldState* stateInWorld();

    FeatureContext& context_;
    PlayerCardLink& link_;
    PlayerMenu menu_;
    PlayerCard card_;
    std::uint32_t unionMenuTarget_ = 0;
    std::uint32_t targetPlaceLogged_ = 0;        // the chosen player whose screen place was logged
    std::set<std::uint32_t> besidePlacesLogged_; // players beside the character whose place was logged
    std::size_t shopSignsShown_ = 0;             // for the log
};

} // namespace native
