#pragma once
// The original-layout windows of one world renderer as its interface pass draws them: the
// status HUD with its portrait, the target bar and the six item tooltip places, each drawn
// from the frame's snapshot in the pass's fixed order. One per renderer, made when the world
// scene is installed (it needs the scene's interface artwork) and dropped with the renderer;
// the bar's trail and the portrait live here between frames.

#include "client/render/dialog_window_hooks.h"
#include "client/render/interface_window_hooks.h"
#include "client/ui/dialogs/dialog_frame.h"
#include "client/ui/dialogs/player_card_window.h"
#include "client/ui/dialogs/inventory_window.h"
#include "client/ui/dialogs/status_hud.h"
#include "client/ui/dialogs/target_bar.h"

#include <set>
#include <string>

namespace native
{

class SceneRenderer;
class ModernToolkit;

class OriginalDialogWindows final : public InterfaceWindowHooks
{
  public:
    OriginalDialogWindows(SceneRenderer& renderer, OriginalInterfaceTextures textures);

    void drawElement(InterfaceElement element, std::uint8_t instance, platform::gpu::CommandList& list,
                     const UiFrameSnapshot& snapshot, std::uint32_t width, std::uint32_t height) override;

    const OriginalInterfaceTextures& textures() const { return textures_; }
    const StatusHudState& statusHud() const { return status_; }
    const TargetBarState& targetBar() const { return target_; }
    // Whether the interface pass may show the original HUD: the artwork is there and the
    // renderer holds the modern interface the windows draw with.
    bool ready() const;

  private:
    // The shared quantity popup, named in the session log each time it appears.
    void drawQuantityPopup(ModernToolkit& modern, platform::gpu::CommandList& list,
                           const UiFrameSnapshot& snapshot, std::uint32_t width, std::uint32_t height);
    ModernToolkit* toolkit() const;

    SceneRenderer& renderer_;
    OriginalInterfaceTextures textures_;
    StatusHudState status_;
    InventoryPreviewState inventoryPreview_;
    InventoryPreviewState mallPreview_; // the item mall's character
    InventoryPreviewState capePreview_; // the cape window's character
    std::uint8_t mallModelShown_ = 0;   // 1 the costume model, 2 the vehicle model (logged once each)
    bool capeModelShown_ = false;
    InventoryPreviewState atelierPreview_; // the atelier's dressed character
    InspectPreviewState inspectPreview_;
    TargetBarState target_;
    float frameTime_ = 0;
    bool inventoryShown_ = false;  // the bag window was drawn last frame
    bool inventoryTooltipShown_ = false; // with the pointed item's tooltip
    std::u16string optionsTitle_;  // the options window's page drawn last frame
    std::uint32_t guidePage_ = 0;  // the NPC guide's category and topic drawn last frame (0: none)
    bool itemDetailShown_ = false; // and the item information window
    bool talkShown_ = false;        // and the NPC talk dialog
    bool vendorShown_ = false;      // and the NPC shop
    bool vaultShown_ = false;       // and the NPC store
    bool tradeShown_ = false;       // and the trade window
    bool tradeTooltipShown_ = false; // its pointed offer's tooltip
    bool tradeMoneyShown_ = false;   // its money entry
    bool combinationShown_ = false; // and the remake or creation window
    bool linkShown_ = false;        // and the linking dialog
    bool enchantShown_ = false;     // and the enchant dialog
    bool synthesisShown_ = false;   // and the synthesis window
    bool auctionShown_ = false;     // the auction house board
    std::uint8_t auctionPanel_ = 0; // the modern panel over the board (0: none)
    bool quantityShown_ = false;    // the quantity popup
    bool playerMarketShown_ = false; // the player market window
    bool bankShown_ = false;         // the bank window
    bool warehouseShown_ = false;    // the guild storage window
    bool serviceManagerShown_ = false;
    bool guildHouseShown_ = false;
    bool guildListShown_ = false;
    bool mapBoardShown_ = false;
    bool minimapShown_ = false;
    bool invasionAlertShown_ = false;
    bool invasionStatusShown_ = false;
    bool partyMapDrawn_ = false;
    bool partyMapExpanded_ = false;
    bool inspectShown_ = false;      // the inspect window
    bool inspectFigureShown_ = false; // with the character's figure
    bool cardTextShown_ = false;      // the player card's text panel
    bool cubeShown_ = false;        // and the Varudez cube
    bool tesseraShown_ = false;     // and the Tessera window
    bool renewShown_ = false;       // and the renew window
    bool skillWindowShown_ = false; // and the skill window
    bool itemMallShown_ = false;    // the item mall, its gift box and the identity window
    bool giftBoxShown_ = false;
    bool identityShown_ = false;
    bool atelierShown_ = false;
    bool basicActionsShown_ = false;
    std::uint32_t skillTooltipShown_ = 0; // the skill and level of the tooltip drawn on it
    std::size_t targetBarShown_ = 0; // the target bar's effect icons + 1 drawn last frame, 0 none
    std::u16string targetBarName_;   // the name the target bar showed last frame
    std::uint32_t targetBarColour_ = 0; // and its colour
    std::u16string targetEffectTooltipShown_; // the first line of the target's effect tooltip drawn
    std::u16string partyEffectTooltipShown_;  // the first line of the party bar's effect tooltip drawn
    bool statWindowShown_ = false;  // the stat window
    bool battlefieldShown_ = false; // the battlefield window
    bool welcomeBackShown_ = false; // the claim windows
    // The title of the Ascension view last drawn (empty while hidden): its question is a view of its own.
    std::u16string ascensionShown_;
    bool autoRerollShown_ = false;
    std::size_t recipeRowsShown_ = 0; // the recipe list's rows + 1, 0 while hidden
    bool itemAutomationShown_ = false;
    bool warriorRewardShown_ = false;
    bool capeShown_ = false;        // the cape customisation window
    bool gamblingEntryShown_ = false;
    bool gamblingPanelShown_ = false;
    bool gamblingDoubleUpShown_ = false;
    std::u16string gamblingMessageShown_; // the panel's message last named in the session log
    bool effectBarShown_ = false;   // and the own effect bar
    bool castBarShown_ = false;     // and the cast bar
    bool castGlintShown_ = false;   // and the glint over its fill
    bool partyBarShown_ = false;    // and the party mini-bar
    std::uint8_t unionWindowsShown_ = 0; // and the union windows
    bool unionWindowDrawn_ = false;      // the union window's and the setup window's last draws
    bool unionSetupDrawn_ = false;
    bool unionInfoDrawn_ = false;
    bool resurrectShown_ = false;   // and the death dialog
    std::u16string popupTitle_;     // the popup menu drawn last frame (empty: none)
    bool warningShown_ = false;     // and the warning window
    std::set<std::string> questPanelsShown_; // the quest panels drawn once (each logged once)
};

// Makes the status portrait's and the inspect preview's targets while a renderer with the HUD's
// artwork is built.
class StatusPortraitTargetHooks final : public DialogWindowHooks
{
  public:
    void createStatusPortraitTargets(SceneRenderer& renderer) override;
    void createInspectPreviewTargets(SceneRenderer& renderer) override;
};

} // namespace native
