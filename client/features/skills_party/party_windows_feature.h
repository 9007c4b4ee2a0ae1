#pragma once
// The party mini-bar, the warning window of map 50 and the resurrection dialog in the running
// game: their facts gathered from the world state once a frame, their records for the interface
// pass, their mouse input and the bar's saved place.

#include "client/features/world_feature.h"
#include "client/ui/hud/party_mini_bar.h"
#include "client/ui/hud/resurrection_window.h"
#include "client/ui/hud/warning_window.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace native
{

class PlayerCardFeature;
class SkillState;
class WorldActors;
struct GuildModel;
struct TargetKey;

// What the windows read of the world session; the application implements it over its world flow.
class PartyWindowsLink
{
  public:
    virtual ~PartyWindowsLink() = default;
    // The own skills (their table says which effects are known, their icons and which harm).
    virtual const SkillState& ownSkills() = 0;
    // The combat text's incoming-heal switch.
    virtual bool incomingHealShown() = 0;
    virtual void selectTarget(const TargetKey& key) = 0;
    // The world's actors, with the death dialog (null before the world is made).
    virtual WorldActors* actors() = 0;
    virtual const GuildModel& guild() = 0;
    virtual void addChatLine(std::uint32_t channel, std::uint32_t messageId) = 0;
};

class PartyWindowsFeature final : public WorldFeature
{
  public:
    PartyWindowsFeature(FeatureContext& context, PartyWindowsLink& link, PlayerCardFeature& playerCard)
        : context_(context), link_(link), playerCard_(playerCard)
    {
    }

    // The bar, the warning window and the death dialog (off the world: the bar and the warning
    // window are put away).
    void fill(UiFrameSnapshot& snapshot) override;

    PartyBarFacts partyBarFacts();
    // The warning window's figures and map.
    std::pair<WarningFigures, std::uint16_t> warningFacts();
    // Its toggle (the HUD's key) and what a close asks.
    void toggleWarningWindow();
    // The bar's press (right: the member's player menu), its drag and its end, the warning
    // window's drag, and the centred notices' presses (the warning window, the death dialog).
    bool barPress(std::int32_t x, std::int32_t y, bool right);
    bool barDrag(std::int32_t x, std::int32_t y, bool held);
    bool endBarDrag();
    void dragWarningWindow(std::int32_t x, std::int32_t y);
    bool centredNoticeDown(std::int32_t x, std::int32_t y);
    bool centredNoticeUp(std::int32_t x, std::int32_t y);
    // At shutdown: the bar's place, once it was read.
    void savePartyBarPosition();

  private:
    void fillOffWorld();
    void applyWarningEffects(const WarningWindowEffects& effects);
    bool inWorld();

    FeatureContext& context_;
    PartyWindowsLink& link_;
    PlayerCardFeature& playerCard_;
    PartyMiniBarState partyBar_;
    bool partyBarLoaded_ = false; // read on the first world entry, saved at shutdown
    bool partyBarShown_ = false;  // for the log: the bar's appearance and its member count
    std::size_t partyBarRows_ = 0;
    ResurrectionWindowState resurrectionWindow_;
    bool deathDialogShown_ = false;
    WarningWindowState warningWindow_;
};

} // namespace native
