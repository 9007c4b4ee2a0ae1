/*
 * Records interface windows into a command list from the frame's snapshot, one interface element
 * per call, and writes session log lines as windows come into view. drawElement is the hub: it
 * picks a case by element, hands that window's part of the snapshot to a free drawing function,
 * and compares the answer with what a member remembered from the last call. The character previews
 * are rendered into their own targets first, using the frame data left by the status portrait's
 * pass, and then passed to the window that shows them. Order between elements matters in places:
 * the status window leaves the frame time the target bar uses and the portrait the character
 * window reuses, and the union windows leave flags that the panel with the party bar logs. The
 * hooks at the end create the render targets that portraits and previews draw into.
 */
#include "client/ui/dialogs/dialog_windows.h"

#include "client/ui/dialogs/cape_window_drawing.h"
#include "client/ui/dialogs/map_board_window.h"
#include "client/ui/dialogs/npc_guide_pages.h"
#include "client/ui/dialogs/minimap_drawing.h"
#include "client/ui/dialogs/party_map_window.h"

#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "platform/codepage.h"
#include "client/render/preview_targets.h"
#include "client/render/shop_previews.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/world_overlays.h"
#include "client/ui/dialogs/atelier_window.h"
#include "client/ui/dialogs/basic_actions_drawing.h"
#include "client/ui/dialogs/character_windows.h"
#include "client/ui/dialogs/craft_windows.h"
#include "client/ui/dialogs/inventory_window.h"
#include "client/ui/dialogs/item_detail_window.h"
#include "client/ui/dialogs/item_service_windows.h"
#include "client/ui/dialogs/market_windows.h"
#include "client/ui/dialogs/npc_service_windows.h"
#include "client/ui/dialogs/guild_house_drawing.h"
#include "client/ui/dialogs/npc_windows.h"
#include "client/ui/dialogs/quest_panels.h"
#include "client/ui/dialogs/reward_windows.h"
#include "client/ui/dialogs/party_windows.h"
#include "client/ui/dialogs/union_windows.h"
#include "client/ui/dialogs/popup_menu_drawing.h"
#include "client/ui/dialogs/item_mall_windows.h"
#include "client/ui/dialogs/skill_windows.h"
#include "client/ui/dialogs/tooltip_panels.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/modern/settings_window.h"

#include <algorithm>
#include <utility>

namespace native
{
namespace
{

// The frame of a preview drawn beside the status portrait's own pass: its model, heap, slot,
// target and time step.
StatusHudFrame PortraitFrame(const WorldOverlayPassState::StatusPortraitDraw& draw)
{
    // Fields not set below keep the defaults of StatusHudFrame; callers may change the copy they
    // get, as the inspect window does with the model.
    StatusHudFrame frame;
    frame.localModel = draw.model;
    frame.modelHeap = draw.heap;
    frame.frameSlot = draw.frameSlot;
    frame.backBuffer = draw.outputTarget;
    // The step is held between 0 and a tenth of a second, so a long stall cannot throw the
    // animation forward: 0.016 passes unchanged, 2.5 becomes 0.1 and a negative step becomes 0.
    frame.frameTime = std::clamp(draw.dt, 0.0f, 0.1f);
    return frame;
}

} // namespace

// The textures arrive by value and are moved into the member, so a caller that hands over its own
// set with std::move causes no second copy here.
OriginalDialogWindows::OriginalDialogWindows(SceneRenderer& renderer, OriginalInterfaceTextures textures)
    : renderer_(renderer), textures_(std::move(textures))
{
}

// The cast gives null both when no interface is set and when the one set is of another type, so
// callers must test the result. It is looked up anew on each call instead of being stored, which
// keeps it right if the renderer's interface is replaced.
ModernToolkit* OriginalDialogWindows::toolkit() const
{
    return dynamic_cast<ModernToolkit*>(renderer_.gpu().modernInterface);
}

// Asks for loaded textures, a toolkit and a built pipeline; the null test has to stand before the
// pipeline call. drawElement does not ask this itself: it stops only for a missing toolkit, and
// the cases that render a preview test the pipeline on their own.
bool OriginalDialogWindows::ready() const
{
    const ModernToolkit* modern = toolkit();
    return textures_.loaded && modern != nullptr && modern->pipeline() != nullptr;
}

// Shared by the shop case and the auction case, which choose by the popup's owner so that it is
// drawn over the right window. Both use the one quantityShown_ flag. When an item dialog owns the
// popup, the auction case clears the flag instead of calling this, so the next shared popup is
// logged as a new one.
void OriginalDialogWindows::drawQuantityPopup(ModernToolkit& modern, platform::gpu::CommandList& list,
                                              const UiFrameSnapshot& snapshot, std::uint32_t width,
                                              std::uint32_t height)
{
    const bool popup =
        DrawQuantityPopupRecord(modern, list, snapshot.quantityPopup, snapshot.mousePosition[0],
                                snapshot.mousePosition[1], width, height);
    // Tested before the flag is overwritten below: only the step from hidden to shown logs, where
    // logging on popup alone would add a line each frame.
    if (popup && !quantityShown_)
        SessionLogPrintf("npc: quantity popup drawn at %d,%d", snapshot.quantityPopup.x,
                         snapshot.quantityPopup.y);
    quantityShown_ = popup;
}

// Called once for an element and its instance. A remembered flag changes only when its own element
// is drawn, so a window's closing is noticed on the next call for that element, not at the moment
// the snapshot changes. New cases should store their flag after the log test and on the hidden
// path too, or a reopened window will not be logged.
void OriginalDialogWindows::drawElement(InterfaceElement element, std::uint8_t instance,
                                        platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                                        std::uint32_t width, std::uint32_t height)
{
    ModernToolkit* modern = toolkit();
    // Leaves before any remembered flag is touched, so a spell without a toolkit does not make
    // open windows look newly opened afterwards.
    if (modern == nullptr)
        return;
    switch (element)
    {
    case InterfaceElement::StatusHud:
    {
        const std::optional<WorldOverlayPassState::StatusPortraitDraw>& draw =
            renderer_.worldOverlayPass().statusPortraitDraw;
        // Without a portrait draw this frame the status window is still drawn, with a default
        // frame in place of the portrait's model and target.
        StatusHudFrame frame;
        if (draw)
            frame = PortraitFrame(*draw);
        // Kept for the target bar, whose case has no portrait data of its own. If the bar is drawn
        // before the status window in a frame, it runs on the previous frame's step.
        frameTime_ = frame.frameTime;
        // The render counter is read before and after the call. The line is logged only when it
        // leaves zero, so it marks the first portrait and not later openings.
        const std::uint64_t rendersBefore = status_.renders;
        DrawStatusHud(*modern, renderer_, list, textures_, snapshot, frame, status_, width, height);
        if (rendersBefore == 0 && status_.renders != 0)
            SessionLogPrintf("hud: status window shown with the character's portrait");
        break;
    }
    case InterfaceElement::TargetBar:
    {
        const std::optional<TargetBarDraw> drawn =
            DrawTargetBar(*modern, &renderer_, list, textures_, snapshot, target_, width, height, frameTime_);
        // Named again whenever the number of the target's effect icons changes.
        const std::size_t effects = std::min<std::size_t>(snapshot.targetEffects.size(), 8);
        // Zero is kept for a bar that is not drawn, so the effect count is stored one higher: no
        // effects give 1 and three give 4. The count is capped at 8, so going from 8 effects to 10
        // leaves the key at 9 and logs nothing.
        const std::size_t key = drawn ? effects + 1 : 0;
        // And again for each name it shows, in each colour.
        if (key != 0 && (key != targetBarShown_ || drawn->name != targetBarName_ ||
                         drawn->nameColour != targetBarColour_))
            SessionLogPrintf("hud: target bar drawn at %d,%d (%zu effects) naming \"%s\" in %08X",
                             snapshot.targetBarPosition[0], snapshot.targetBarPosition[1], effects,
                             platform::Utf16ToUtf8(drawn->name).c_str(), drawn->nameColour);
        // The three values are stored together and fall back to zero and empty when the bar is
        // hidden, so selecting the same target again logs it again. The test above reads the drawn
        // name only after a non-zero key has shown that there is one.
        targetBarShown_ = key;
        targetBarName_ = drawn ? drawn->name : std::u16string();
        targetBarColour_ = drawn ? drawn->nameColour : 0;
        break;
    }
    case InterfaceElement::FramedPieceList:
    {
        // The first list is the target bar's: the pointed effect icon's tooltip, only while the
        // bar is shown.
        if (instance != 0)
            break;
        const FramedPieceList& tip = snapshot.targetEffectTooltip;
        // The snapshot may still hold a tooltip after the bar has gone, so the bar's own state is
        // asked as well as the tooltip's.
        const bool drawn = textures_.loaded && target_.shownLastFrame && tip.shown;
        if (drawn)
            DrawFramedPieceList(renderer_, list, tip, width, height);
        // The first piece's text stands for the whole tooltip. It is empty while nothing is drawn,
        // so pointing at the same effect a second time logs again, while a change in a later line
        // does not.
        const std::u16string first = drawn && !tip.pieces.empty() ? tip.pieces.front().text : std::u16string();
        if (drawn && first != targetEffectTooltipShown_)
            SessionLogPrintf("hud: target effect tooltip drawn (%s, %zu lines)", platform::Utf16ToUtf8(first).c_str(),
                             tip.pieces.size());
        targetEffectTooltipShown_ = first;
        // The party bar's pointed effect: drawn over every window, like the target's.
        const FramedPieceList& partyTip = snapshot.partyWindow.tooltip;
        // This one hangs on the party window being open, not on the target bar, so it can be drawn
        // while no target is selected.
        const bool partyDrawn = snapshot.partyWindow.open && partyTip.shown;
        if (partyDrawn)
            DrawFramedPieceList(renderer_, list, partyTip, width, height);
        const std::u16string partyFirst =
            partyDrawn && !partyTip.pieces.empty() ? partyTip.pieces.front().text : std::u16string();
        // Compared with a member of its own, so a target tooltip and a party tooltip that carry
        // the same first text do not hide each other in the log.
        if (partyDrawn && partyFirst != partyEffectTooltipShown_)
            SessionLogPrintf("party: effect tooltip drawn (%s, %zu lines)",
                             platform::Utf16ToUtf8(partyFirst).c_str(), partyTip.pieces.size());
        partyEffectTooltipShown_ = partyFirst;
        break;
    }
    case InterfaceElement::Inventory:
    {
        // The character in the preview panel, rendered first into its own target.
        std::optional<std::uint32_t> preview;
        const std::optional<WorldOverlayPassState::StatusPortraitDraw>& draw =
            renderer_.worldOverlayPass().statusPortraitDraw;
        // The render needs an open window, a pipeline and this frame's portrait draw, which
        // supplies the model, heap slot and output target. If one is missing, the preview stays
        // empty and the window is drawn without the character.
        if (snapshot.inventory.open && modern->pipeline() != nullptr && draw)
        {
            const StatusHudFrame frame = PortraitFrame(*draw);
            // inventoryPreview_ belongs to this window alone; the mall and cape previews call the
            // same render function with their own state, so their counters and first-render lines
            // stay apart.
            const std::uint64_t before = inventoryPreview_.renders;
            preview = RenderInventoryPreview(renderer_, list, snapshot, frame, inventoryPreview_, width, height);
            if (before == 0 && inventoryPreview_.renders != 0)
                SessionLogPrintf("items: bag window shows the character");
        }
        // Comes after the preview render because it takes the slot that render returned. It is
        // also called while the bag is closed: the false answer is what clears the flag below.
        const bool drawn = DrawModernInventory(*modern, &renderer_, list, snapshot, width, height, preview);
        if (drawn && !inventoryShown_)
            SessionLogPrintf("items: bag window drawn (bag %u) at %d,%d with %llu gold",
                             static_cast<unsigned>(snapshot.inventory.currentBag),
                             static_cast<int>(snapshot.inventory.x), static_cast<int>(snapshot.inventory.y),
                             static_cast<unsigned long long>(snapshot.inventory.gold));
        inventoryShown_ = drawn;
        // The pointed item's tooltip drawn over the bags: named once each time it appears.
        const TooltipPanel& tip = snapshot.inventory.tooltip.item;
        // A dragged item hides the tooltip for this purpose, so dropping it and pointing again
        // counts as a new appearance. The tooltip record may outlive the window, hence the test of
        // drawn.
        const bool tipShown = drawn && tip.visible != 0 && !snapshot.inventory.dragging;
        if (tipShown && !inventoryTooltipShown_)
        {
            // Its first two texts: the tab label and the item's title.
            std::string named;
            // The counter is raised inside the condition, after the kind and emptiness tests, so
            // it counts the non-empty texts while only the first two are joined. Five texts "A" to
            // "E" give "A | B" and a count of 5. Moving the increment into the body would stop the
            // count at the joined ones' condition.
            std::size_t texts = 0;
            for (const TooltipElement& element : tip.elements)
                if (element.kind == static_cast<std::int32_t>(TooltipElementKind::TextRun) && !element.text.empty() &&
                    texts++ < 2)
                    named += (named.empty() ? "" : " | ") + element.text;
            SessionLogPrintf("items: tooltip of %s drawn (%zu texts)", named.c_str(), texts);
        }
        inventoryTooltipShown_ = tipShown;
        // The store and announcement panels lie over the bag window they stand beside.
        for (const std::string& name : DrawQuestPanels(*modern, list, snapshot.questWindows, snapshot.mousePosition[0],
                                                       snapshot.mousePosition[1], width, height))
            if (questPanelsShown_.insert(name).second)
                SessionLogPrintf("quests: %s window drawn", name.c_str());
        break;
    }
    case InterfaceElement::NpcServices:
    {
        // The set is only ever added to in this code, so a panel's name is logged the first time
        // it is drawn and not when it is reopened. The bag and journal cases insert into the same
        // set, so a name drawn from two places is still logged once.
        for (const std::string& name :
             DrawModernNpcServiceWindows(*modern, &renderer_, &textures_, list, snapshot.questWindows,
                                         snapshot.mousePosition[0], snapshot.mousePosition[1], width, height))
            if (questPanelsShown_.insert(name).second)
                SessionLogPrintf("quests: %s window drawn", name.c_str());
        // The shop's page index counts from zero and is logged one higher, so index 0 with three
        // pages reads "page 1 of 3".
        const bool vendor = DrawModernTradeWindow(*modern, &renderer_, &textures_, list, snapshot.npcShop, width, height);
        if (vendor && !vendorShown_)
            SessionLogPrintf("npc: shop window drawn with %zu wares on page %d of %d", snapshot.npcShop.wares.size(),
                             static_cast<int>(snapshot.npcShop.page + 1), static_cast<int>(snapshot.npcShop.pageCount));
        // Stored before the popup is drawn; the popup must follow the shop window in the list to
        // lie over it.
        vendorShown_ = vendor;
        // The shop's counts are asked in the shared popup over the vendor and the bag sheet.
        if (snapshot.quantityPopup.drawnBy == QuantityPopupOwner::Vendor)
            drawQuantityPopup(*modern, list, snapshot, width, height);
        const VaultView& vault = snapshot.questWindows.vault;
        // Drawn after the shop and its popup, so where they overlap the store lies on top. Its
        // page number is logged as it stands, without the shop's added one.
        const bool store = DrawModernVaultWindow(*modern, &renderer_, &textures_, list, vault, width, height);
        if (store && !vaultShown_)
            SessionLogPrintf("quests: store window drawn with %zu items on page %d", vault.items.size(),
                             static_cast<int>(vault.page));
        vaultShown_ = store;
        break;
    }
    case InterfaceElement::QuestJournal:
        // The draw call has to stay on the left of the test. With the insertion first, the set
        // would refuse the name from the second frame on and the journal would no longer be drawn.
        if (DrawModernQuestJournal(*modern, list, snapshot.questWindows.journal, snapshot.mousePosition[0],
                                   snapshot.mousePosition[1], width, height) &&
            questPanelsShown_.insert("journal").second)
            SessionLogPrintf("quests: journal window drawn");
        break;
    case InterfaceElement::DetailedView:
    {
        const bool drawn = DrawModernItemDetailView(*modern, &renderer_, list, snapshot.itemDetail,
                                                    snapshot.mousePosition[0], snapshot.mousePosition[1], width, height);
        if (drawn && !itemDetailShown_)
            SessionLogPrintf("items: information window drawn");
        itemDetailShown_ = drawn;
        break;
    }
    case InterfaceElement::ModernStyleOriginalWindow:
    {
        // The dialog's text may change from one page of talk to the next while it stays open; only
        // its appearance is logged, not those changes.
        const bool drawn = DrawModernNpcTalkDialog(*modern, &renderer_, &textures_, list, snapshot.npcTalk,
                                                   snapshot.mousePosition[0], snapshot.mousePosition[1], width, height);
        if (drawn && !talkShown_)
            SessionLogPrintf("npc: talk dialog drawn");
        talkShown_ = drawn;
        break;
    }
    case InterfaceElement::TradeWindow:
    {
        const TradeWindowView& trade = snapshot.tradeWindow;
        const bool drawn = DrawModernDuelTradeWindow(*modern, &renderer_, list, trade, width, height);
        if (drawn && !tradeShown_)
            SessionLogPrintf("trade: window drawn");
        tradeShown_ = drawn;
        // The pointed offer's panels and the money entry, each named once as it appears.
        const bool tip = drawn && trade.pressedCell < 0 && trade.tooltip.item.visible != 0;
        // A cell held down has an index of zero or more, and then the tooltip counts as hidden.
        // Letting go and pointing at the same offer therefore logs once more.
        if (tip && !tradeTooltipShown_)
        {
            std::string title;
            // Takes the first text run that is not empty and stops there. Elements of other kinds
            // are passed over, and if there is no text at all the title stays empty and the line
            // still gives the element count.
            for (const TooltipElement& element : trade.tooltip.item.elements)
                if (element.kind == static_cast<std::int32_t>(TooltipElementKind::TextRun) &&
                    !element.text.empty())
                {
                    title = element.text;
                    break;
                }
            SessionLogPrintf("trade: tooltip of %s drawn (%zu elements)", title.c_str(),
                             trade.tooltip.item.elements.size());
        }
        tradeTooltipShown_ = tip;
        // The snapshot's popup flag alone is not enough: the entry counts as shown only together
        // with the trade window, so closing the window clears it too.
        const bool money = drawn && trade.moneyPopupOpen;
        if (money && !tradeMoneyShown_)
            SessionLogPrintf("trade: money entry drawn at %d,%d", trade.moneyPopupX, trade.moneyPopupY);
        tradeMoneyShown_ = money;
        break;
    }
    case InterfaceElement::ItemCreation:
    {
        // The case reads one snapshot record, so further instances would draw the same window
        // again. They leave early, without touching the remembered flag.
        if (instance != 0)
            break;
        const bool drawn = DrawModernCreationItemWindow(*modern, &renderer_, &textures_, list,
                                                        snapshot.combinationWindow, width, height);
        if (drawn && !combinationShown_)
            SessionLogPrintf("npc: %s window drawn", snapshot.combinationWindow.remake ? "remake" : "creation");
        combinationShown_ = drawn;
        break;
    }
    case InterfaceElement::Bank:
    {
        // The first of the storage layout's two places: the guild storage.
        const WarehouseView& storage = snapshot.questWindows.warehouse;
        // The page in the log line is the place of the first tab marked current, counted from one:
        // with the third tab current the distance is 2 and the line says page 3.
        const bool drawn = DrawModernStorageWindow(*modern, &renderer_, &textures_, list, storage, width, height);
        if (drawn && !warehouseShown_)
            SessionLogPrintf("quests: guild storage window drawn with %zu items on page %d", storage.items.size(),
                             static_cast<int>(std::find_if(storage.tabs.begin(), storage.tabs.end(),
                                                           [](const StorageTabView& tab) { return tab.current; }) -
                                              storage.tabs.begin() + 1));
        warehouseShown_ = drawn;
        break;
    }
    case InterfaceElement::SecondBankView:
    {
        // The same drawing function as the guild storage with another view. The flags are
        // separate, so either window can open or close without affecting the other's log line.
        const bool drawn =
            DrawModernStorageWindow(*modern, &renderer_, &textures_, list, snapshot.bankWindow, width, height);
        if (drawn && !bankShown_)
            SessionLogPrintf("npc: bank window drawn with %zu items on its tab", snapshot.bankWindow.items.size());
        bankShown_ = drawn;
        break;
    }
    case InterfaceElement::GuildList:
    {
        // The creation box is mentioned only if it is already open when the list appears. Opening
        // it later adds no line, because the flag follows the list alone.
        const bool drawn =
            DrawModernGuildListWindow(*modern, &renderer_, &textures_, list, snapshot.guildList, width, height);
        if (drawn && !guildListShown_)
            SessionLogPrintf("guild: guild list drawn%s", snapshot.guildList.createOpen ? " with its creation box" : "");
        guildListShown_ = drawn;
        break;
    }
    case InterfaceElement::ServiceManager:
    {
        // The page is logged as it is when the window appears; turning pages while it stays open
        // is silent. The guild house case below works the same way.
        const bool drawn = DrawModernServiceManagerWindow(*modern, &renderer_, &textures_, list,
                                                          snapshot.serviceManager, width, height);
        if (drawn && !serviceManagerShown_)
            SessionLogPrintf("guild: service manager drawn (page %d)", static_cast<int>(snapshot.serviceManager.page));
        serviceManagerShown_ = drawn;
        break;
    }
    case InterfaceElement::GuildHouseService:
    {
        const bool drawn =
            DrawModernGuildHouseWindow(*modern, &renderer_, &textures_, list, snapshot.guildHouse, width, height);
        if (drawn && !guildHouseShown_)
            SessionLogPrintf("guild: guild house window drawn (page %d)", static_cast<int>(snapshot.guildHouse.page));
        guildHouseShown_ = drawn;
        break;
    }
    case InterfaceElement::Linking:
    {
        const bool drawn = DrawModernLinkWindow(*modern, &renderer_, &textures_, list, snapshot.linkWindow, width, height);
        if (drawn && !linkShown_)
            SessionLogPrintf("npc: linking window drawn");
        linkShown_ = drawn;
        break;
    }
    case InterfaceElement::Enchanting:
    {
        const bool drawn =
            DrawModernEnchantWindow(*modern, &renderer_, &textures_, list, snapshot.enchantWindow, width, height);
        if (drawn && !enchantShown_)
            SessionLogPrintf("npc: enchant window drawn");
        enchantShown_ = drawn;
        break;
    }
    case InterfaceElement::RizudivAdaduv:
    {
        // The log calls this the synthesis window, and the member follows that word and not the
        // element's name; search for "synthesis" when tracing it.
        const bool drawn =
            DrawModernChaoticSquareWindow(*modern, &renderer_, &textures_, list, snapshot.chaoticSquare, width, height);
        if (drawn && !synthesisShown_)
            SessionLogPrintf("npc: synthesis window drawn");
        synthesisShown_ = drawn;
        break;
    }
    case InterfaceElement::AuctionHouse:
    {
        const bool drawn = DrawModernAuctionBoard(*modern, &renderer_, list, snapshot.auctionHouse, width, height);
        if (drawn && !auctionShown_)
            SessionLogPrintf("auction: board drawn (tab %d)", static_cast<int>(snapshot.auctionHouse.tab));
        auctionShown_ = drawn;
        // Zero stands for no panel. The loop does not stop at a match, so if several panels are in
        // the list the last one with a non-zero kind is kept, which is the one drawn latest in
        // list order.
        std::uint8_t panel = 0;
        if (drawn)
            for (const AuctionDrawItem& item : snapshot.auctionHouse.items)
                if (item.kind == AuctionDrawItem::Panel && AuctionPanelKind(item.panel) != 0)
                    panel = AuctionPanelKind(item.panel);
        // Compares kinds and not just shown against hidden, so going straight from one panel to
        // another logs the second. A change to zero is stored without a line.
        if (panel != auctionPanel_ && panel != 0)
            SessionLogPrintf("auction: panel %d drawn", static_cast<int>(panel));
        // With the board closed the loop is skipped and zero is stored, so opening the same panel
        // after a reopening is logged again.
        auctionPanel_ = panel;
        // The shared quantity popup lies over the bag sheet and the market windows; a popup of the
        // vendor or of an item dialog is drawn by that window.
        if (snapshot.quantityPopup.drawnBy == QuantityPopupOwner::General ||
            snapshot.quantityPopup.drawnBy == QuantityPopupOwner::Auction)
            drawQuantityPopup(*modern, list, snapshot, width, height);
        else if (snapshot.quantityPopup.drawnBy == QuantityPopupOwner::ItemDialog)
            quantityShown_ = false;
        break;
    }
    case InterfaceElement::Inspect:
    {
        // The inspected character's figure, rendered first into its own target.
        std::optional<std::uint32_t> figure;
        const std::optional<WorldOverlayPassState::StatusPortraitDraw>& draw =
            renderer_.worldOverlayPass().statusPortraitDraw;
        // The portrait draw is needed even though its model is not used: it supplies the heap,
        // frame slot, output target and time step for the figure's render.
        if (snapshot.inspect.open && modern->pipeline() != nullptr && draw)
        {
            // Another character's figure: the own model stays out.
            StatusHudFrame frame = PortraitFrame(*draw);
            // Must be cleared before the render below. The frame is a local copy, so the
            // portrait's own record keeps its model.
            frame.localModel = nullptr;
            figure = RenderInspectPreview(renderer_, list, snapshot.inspect, frame, inspectPreview_, width, height);
        }
        // Drawn before the inspect window, so the window covers it where the two overlap. It has a
        // flag of its own because its answer does not depend on the window's.
        const bool text = DrawPlayerCardTextPanel(*modern, list, snapshot.inspect, snapshot.mousePosition[0],
                                                  snapshot.mousePosition[1], width, height);
        if (text && !cardTextShown_)
            SessionLogPrintf("inspect: player card text panel drawn (%zu rows)", snapshot.inspect.textRows.size());
        cardTextShown_ = text;
        const bool drawn = DrawInspectWindow(*modern, &renderer_, list, snapshot.inspect, figure,
                                             snapshot.mousePosition[0], snapshot.mousePosition[1], width, height);
        if (drawn && !inspectShown_)
            SessionLogPrintf("inspect: window drawn (%zu items) for character %u", snapshot.inspect.items.size(),
                             snapshot.inspect.characterId);
        // Logged apart from the window, since the window can be drawn in frames where the figure
        // has not been rendered yet.
        if (drawn && figure && !inspectFigureShown_)
            SessionLogPrintf("inspect: figure of character %u drawn", snapshot.inspect.characterId);
        inspectShown_ = drawn;
        // Needs the window and the figure together. A frame without a figure clears the flag, and
        // its return is logged again.
        inspectFigureShown_ = drawn && figure.has_value();
        break;
    }
    case InterfaceElement::PlayerMarket:
    {
        // Which of the two windows it is gets decided when the line is logged. Switching between
        // the own stall and browsing without a hidden frame in between adds no second line.
        const bool drawn = DrawModernPlayerMarket(*modern, &renderer_, list, snapshot.playerMarket, width, height);
        if (drawn && !playerMarketShown_)
            SessionLogPrintf("market: %s window drawn", snapshot.playerMarket.ownShown ? "own stall" : "browse");
        playerMarketShown_ = drawn;
        break;
    }
    case InterfaceElement::VarudezCube:
    {
        const bool drawn = DrawModernVarudezCubeWindow(*modern, &renderer_, list, snapshot.varudezCube, width, height);
        if (drawn && !cubeShown_)
            SessionLogPrintf("npc: Varudez cube drawn");
        cubeShown_ = drawn;
        break;
    }
    case InterfaceElement::TesseraRolls:
    {
        // Shares its drawing function with the renewing case; the view and the bool tell them
        // apart, false here and true there. A change to that function affects both windows.
        const bool drawn =
            DrawModernItemCraftWindow(*modern, &renderer_, &textures_, list, snapshot.tesseraWindow, false, width, height);
        if (drawn && !tesseraShown_)
            SessionLogPrintf("npc: Tessera window drawn");
        tesseraShown_ = drawn;
        break;
    }
    case InterfaceElement::Renewing:
    {
        const bool drawn =
            DrawModernItemCraftWindow(*modern, &renderer_, &textures_, list, snapshot.renewWindow, true, width, height);
        if (drawn && !renewShown_)
            SessionLogPrintf("npc: renew window drawn");
        renewShown_ = drawn;
        break;
    }
    case InterfaceElement::Resurrection:
    {
        // The number of buttons is the one at the moment the dialog appears; buttons added while
        // it is open are drawn but not logged.
        const bool drawn = DrawResurrectDialog(*modern, list, snapshot.resurrectionDialog, snapshot.mousePosition[0],
                                               snapshot.mousePosition[1], width, height);
        if (drawn && !resurrectShown_)
            SessionLogPrintf("world: death dialog drawn (%zu buttons)", snapshot.resurrectionDialog.buttons.size());
        resurrectShown_ = drawn;
        break;
    }
    case InterfaceElement::ItemMall:
    {
        // The character on the preview panel, rendered first into its own target.
        std::optional<std::uint32_t> preview;
        const std::optional<WorldOverlayPassState::StatusPortraitDraw>& draw =
            renderer_.worldOverlayPass().statusPortraitDraw;
        // Two previews are tried in turn. The shop's own model fills placed; only if it stays
        // empty can the bag-style character fill preview, so the window below gets at most one of
        // the two.
        std::optional<PreviewDrawn> placed;
        if (snapshot.pointShop.visible && modern->pipeline() != nullptr && draw)
        {
            // The shop's own model first: the costume being tried on or the vehicle shown.
            PreviewRequest request;
            request.x = snapshot.pointShop.position[0];
            request.y = snapshot.pointShop.position[1];
            // The two flags are passed on as they are: previewDirect asks for the character and
            // previewViaTarget for the other model.
            request.showCharacter = snapshot.pointShop.previewDirect;
            request.showEntity = snapshot.pointShop.previewViaTarget;
            request.yawDegrees = snapshot.pointShop.turnDegrees;
            request.viewport = snapshot.pointShop.previewViewport;
            // Uses the same limits on the time step as PortraitFrame, but with the output size
            // added, because this render takes its own frame type.
            const PreviewFrame previewFrame{draw->frameSlot, width, height, draw->outputTarget,
                                            std::clamp(draw->dt, 0.0f, 0.1f)};
            placed = DrawPointShopPreview(renderer_, list, request, previewFrame);
            // Coded as 0 for nothing, 1 for a costume and 2 for a vehicle. If the request asks for
            // both, the vehicle wins: a placed model with showEntity set gives 2 whatever
            // showCharacter says.
            const std::uint8_t shown = placed ? (request.showEntity ? 2 : 1) : 0;
            if (shown != 0 && shown != mallModelShown_)
                SessionLogPrintf("shop: item mall preview shows the %s", shown == 2 ? "vehicle" : "costume");
            // Written only inside this block, so hiding the shop does not reset it. Reopening
            // straight onto the same kind of model adds no line, while a frame that places nothing
            // stores 0 and allows the next.
            mallModelShown_ = shown;
        }
        if (!placed && snapshot.pointShop.visible && snapshot.pointShop.previewDirect && modern->pipeline() != nullptr &&
            draw)
        {
            const StatusHudFrame frame = PortraitFrame(*draw);
            const std::uint64_t before = mallPreview_.renders;
            preview = RenderInventoryPreview(renderer_, list, snapshot, frame, mallPreview_, width, height);
            if (before == 0 && mallPreview_.renders != 0)
                SessionLogPrintf("shop: item mall preview shows the character");
        }
        // The placed model is passed as a pointer to a local, valid only for the length of this
        // call. With no portrait draw the frame slot falls back to 0, and then both previews are
        // empty as well.
        const bool drawn = DrawItemMallWindow(*modern, &renderer_, list, snapshot.pointShop, draw ? draw->frameSlot : 0,
                                              width, height, 0.0f, preview, placed ? &*placed : nullptr);
        if (drawn && !itemMallShown_)
        {
            SessionLogPrintf("shop: item mall drawn at %d,%d (tab %d, %zu products)", snapshot.pointShop.position[0],
                             snapshot.pointShop.position[1], snapshot.pointShop.tab,
                             snapshot.pointShop.products.size());
            // Counted for the log alone, and only when the mall appears, so the planning is not
            // repeated each frame. The position 0, 0 and size 32 do not matter to the screen, as
            // only whether the plan is empty is used.
            std::size_t fromSheets = 0;
            for (const PointShopProductIcon& icon : snapshot.pointShop.products)
                if (!PlanPointShopIcon(modern->iconTextures(), icon.cell, 0, 0, 32).empty())
                    ++fromSheets;
            SessionLogPrintf("shop: %zu product icons from the shop's icon sheets", fromSheets);
        }
        itemMallShown_ = drawn;
        // Called whether or not the mall was drawn, and after it, so that the tooltip lies over
        // the products.
        DrawPointShopTooltip(*modern, list, snapshot.pointShopTooltip, width, height);
        break;
    }
    case InterfaceElement::GiftBox:
    {
        // Takes the bag number and gift count at the moment of opening; gifts that arrive or leave
        // while the box is shown are not logged.
        const bool drawn = DrawGiftBox(*modern, &renderer_, list, snapshot.giftBox, width, height);
        if (drawn && !giftBoxShown_)
            SessionLogPrintf("shop: gift box drawn (bag %d, %zu gifts)", snapshot.giftBox.page,
                             snapshot.giftBox.gifts.size());
        giftBoxShown_ = drawn;
        break;
    }
    case InterfaceElement::Identity:
    {
        const bool drawn = DrawIdentityWindow(*modern, list, snapshot.identityWindow, width, height);
        if (drawn && !identityShown_)
            SessionLogPrintf("shop: identity window drawn at %d,%d", snapshot.identityWindow.x,
                             snapshot.identityWindow.y);
        identityShown_ = drawn;
        break;
    }
    case InterfaceElement::ModernHudFirst:
    {
        // The minimap and the invasion alert share this element and are drawn for its first
        // instance only, or they would be laid over themselves.
        if (instance != 0)
            break;
        const bool drawn = DrawMinimap(*modern, &renderer_, list, snapshot.minimap, textures_, width, height);
        if (drawn && !minimapShown_)
            SessionLogPrintf("world: minimap drawn at %d,%d (%zu markers)", snapshot.minimap.x, snapshot.minimap.y,
                             snapshot.minimap.markers.size());
        minimapShown_ = drawn;
        // Drawn after the minimap and so above it. The portal state is logged as it is when the
        // alert appears; later states change the picture but not the log.
        const bool alert = DrawInvasionAlert(*modern, list, snapshot.invasionAlert, textures_,
                                             snapshot.mousePosition[0], snapshot.mousePosition[1], width, height);
        if (alert && !invasionAlertShown_)
            SessionLogPrintf("world: invasion alert drawn at %d,%d (portal %u)", snapshot.invasionAlert.x,
                             snapshot.invasionAlert.y, snapshot.invasionAlert.portalState);
        invasionAlertShown_ = alert;
        break;
    }
    case InterfaceElement::InvasionStatus:
    {
        // The detail text goes into the line once, at the appearance. A relic changing its state
        // while the display stays up is not logged.
        const bool drawn = DrawInvasionStatus(*modern, &renderer_, list, snapshot.relicStatus, width, height);
        if (drawn && !invasionStatusShown_)
            SessionLogPrintf("world: relic status drawn at %d,%d (%s)", snapshot.relicStatus.position[0],
                             snapshot.relicStatus.position[1], WideToUtf8(snapshot.relicStatus.detail).c_str());
        invasionStatusShown_ = drawn;
        break;
    }
    case InterfaceElement::MapBoard:
    {
        // The regions or local mode and both counts describe the board as it opens; switching the
        // mode on an open board is silent.
        const bool drawn = DrawMapBoardWindow(*modern, &renderer_, list, snapshot.mapBoard, textures_, width, height);
        if (drawn && !mapBoardShown_)
            SessionLogPrintf("world: map board drawn at %d,%d (%s, %zu members, %zu relics)", snapshot.mapBoard.state.x,
                             snapshot.mapBoard.state.y, snapshot.mapBoard.state.regionMode ? "regions" : "local",
                             snapshot.mapBoard.members.size(), snapshot.mapBoard.relics.size());
        mapBoardShown_ = drawn;
        break;
    }
    case InterfaceElement::Dye:
    {
        // The dressed character first, rendered into its own target.
        std::optional<std::uint32_t> preview;
        const std::optional<WorldOverlayPassState::StatusPortraitDraw>& draw =
            renderer_.worldOverlayPass().statusPortraitDraw;
        // Same three conditions as for the bag's character, with the dye window's own visibility
        // in place of the bag's.
        if (snapshot.dyeWindow.visible && modern->pipeline() != nullptr && draw)
        {
            const StatusHudFrame frame = PortraitFrame(*draw);
            const std::uint64_t before = atelierPreview_.renders;
            // Unlike the bag's preview, this render is given the dye window's state and the own
            // appearance, so it can show the colours under trial. The window below gets the same
            // first appearance entry, which keeps picture and window in step.
            preview = RenderAtelierPreview(renderer_, list, snapshot.dyeWindow, snapshot.ownAppearance[0], frame,
                                           atelierPreview_, width, height);
            if (before == 0 && atelierPreview_.renders != 0)
                SessionLogPrintf("dye: the atelier preview shows the character");
        }
        const bool drawn = DrawAtelierWindow(*modern, &renderer_, list, snapshot.dyeWindow, width, height,
                                             preview, snapshot.ownAppearance[0]);
        if (drawn && !atelierShown_)
            SessionLogPrintf("dye: atelier drawn at %d,%d (%s)", snapshot.dyeWindow.originX, snapshot.dyeWindow.originY,
                             snapshot.dyeWindow.dyeItemMode ? "dye item" : "free colour");
        atelierShown_ = drawn;
        break;
    }
    case InterfaceElement::WarningNotice:
    {
        const bool drawn = DrawWarningDialog(*modern, list, snapshot.warningWindow, snapshot.mousePosition[0],
                                             snapshot.mousePosition[1], width, height);
        if (drawn && !warningShown_)
            SessionLogPrintf("world: warning window drawn (%zu texts)", snapshot.warningWindow.texts.size());
        warningShown_ = drawn;
        break;
    }
    case InterfaceElement::PlayerMenu:
    {
        // The three draws of this case stack in the order they are recorded: player menu,
        // automation window, popup menu. Moving one changes what covers what.
        DrawPlayerMenuBox(renderer_, list, snapshot.playerMenu, width, height);
        // The Item Automation window, under the item's menu that opens it.
        const bool automation = DrawItemAutomationWindow(*modern, list, snapshot.itemAutomation, width, height);
        if (automation && !itemAutomationShown_)
            SessionLogPrintf("items: item automation window drawn (%s)",
                             platform::Utf16ToUtf8(snapshot.itemAutomation.title).c_str());
        itemAutomationShown_ = automation;
        // The shared popup menu lies over every window, the player menu too.
        const bool popup = DrawPopupMenu(*modern, list, snapshot.popupMenu, width, height);
        // The title is compared and not a flag, so a menu that gives way to another with a
        // different title in the next frame is still logged. One with the same title is taken for
        // the same menu, and a menu without a title opened from nothing logs no line.
        if (popup && popupTitle_ != snapshot.popupMenu.title)
            SessionLogPrintf("items: popup menu drawn (%s, %zu rows)",
                             platform::Utf16ToUtf8(snapshot.popupMenu.title).c_str(), snapshot.popupMenu.entries.size());
        // Emptied when no menu is drawn, so opening the same item's menu again is logged.
        popupTitle_ = popup ? snapshot.popupMenu.title : std::u16string();
        break;
    }
    case InterfaceElement::SettingsWindow:
    {
        const OptionsWindowView& options = snapshot.optionsWindow;
        const bool guide = options.guide.shown && NpcGuideArtworkLoaded(textures_);
        bool drawn = false;
        if (guide)
        {
            // The guide's pictures take the place of the page's stand-in tabs and labels.
            OptionsWindowView body = options;
            std::erase_if(body.items, [](const OptionsDrawItem& item) { return item.guideStandIn; });
            drawn = DrawSettingsWindow(*modern, list, body, snapshot.mousePosition[0], snapshot.mousePosition[1],
                                       width, height);
            // The pictures are placed from the window's own origin and recorded after its body, so
            // they lie on it. If the window was not drawn they are left out too.
            if (drawn)
                DrawNpcGuidePages(*modern, textures_, list, options.guide, options.x, options.y, width, height);
        }
        else
            drawn = DrawSettingsWindow(*modern, list, options, snapshot.mousePosition[0], snapshot.mousePosition[1],
                                       width, height);
        // Said once for each page the window shows (the menu as "Options", a page by its name),
        // and for each guide page after it.
        std::u16string title;
        if (drawn)
        {
            const std::u16string& shown = snapshot.optionsWindow.title;
            const std::size_t name = shown.find(u" // ");
            // The separator is four characters long, so the page name starts four past where it is
            // found. In "Options // Sound" it is found at 7 and the name starts at 11, giving
            // "Sound". Without a separator, or on the menu, the title is "Options".
            title = snapshot.optionsWindow.menu || name == std::u16string::npos ? u"Options" : shown.substr(name + 4);
        }
        if (drawn && title != optionsTitle_)
        {
            // The page's checkboxes that are drawn but take no press.
            std::string dimmed;
            // Reads the full item list and not the guide's shortened copy. The first hit opens the
            // phrase and later ones follow with commas: "; dimmed: A, B". With none the string
            // stays empty and adds nothing to the line.
            for (const OptionsDrawItem& item : options.items)
                if (item.kind == OptionsDrawItem::Kind::Checkbox && !item.enabled)
                    dimmed += (dimmed.empty() ? "; dimmed: " : ", ") + platform::Utf16ToUtf8(item.label);
            SessionLogPrintf("options: window drawn (%s) at %d,%d%s", platform::Utf16ToUtf8(title).c_str(),
                             static_cast<int>(snapshot.optionsWindow.x),
                             static_cast<int>(snapshot.optionsWindow.y), dimmed.c_str());
        }
        // Empty when the window was not drawn, which makes the next opening differ and so be
        // logged, even on the same page.
        optionsTitle_ = title;
        // Packs category and topic into one number, with zero kept for no guide. Category 2 with
        // topic 3 gives 1 + 32 + 3 = 36. The keys stay distinct while there are at most 16 topics
        // to a category; more would need a larger factor.
        const std::uint32_t guidePage = guide ? 1u + options.guide.category * 16u + options.guide.topic : 0u;
        if (drawn && guidePage != guidePage_)
            SessionLogPrintf("options: NPC guide drawn (category %u, topic %u)",
                             static_cast<unsigned>(options.guide.category), static_cast<unsigned>(options.guide.topic));
        guidePage_ = drawn ? guidePage : 0u;
        break;
    }
    case InterfaceElement::SkillsWindow:
    {
        // The tooltip below is handled in this case as well, so a second instance must not reach
        // it: it could draw the tooltip twice.
        if (instance != 0)
            break;
        const bool drawn = DrawSkillWindow(*modern, &renderer_, list, snapshot.skillWindow, snapshot.mousePosition[0],
                                           snapshot.mousePosition[1], width, height);
        if (drawn && !skillWindowShown_)
            SessionLogPrintf("skills: skill window drawn at %d,%d (%zu skills)", snapshot.skillWindow.x,
                             snapshot.skillWindow.y, snapshot.skillWindow.rows.size());
        skillWindowShown_ = drawn;
        const SkillTooltipView& tip = snapshot.skillWindow.tooltip;
        // With the window closed its tooltip record carries a quick-slot cell's.
        const bool tipDrawn = drawn ? tip.shown : DrawSkillTooltip(*modern, list, tip, width, height);
        // The level fills the low eight bits and the skill number lies above: skill 300 at level 5
        // gives 300 * 256 + 5 = 76805. Zero means no tooltip. A tooltip that moves to the next
        // level of the same skill therefore counts as new.
        const std::uint32_t tooltipKey = tipDrawn ? (std::uint32_t{tip.skillId} << 8 | tip.level) : 0;
        if (tooltipKey != 0 && tooltipKey != skillTooltipShown_)
            SessionLogPrintf("skills: tooltip of skill %u level %u drawn (%zu lines)", tip.skillId, tip.level,
                             tip.lines.size());
        // Stored on the hidden path too, as zero, so pointing at the same skill after a pause is
        // logged again.
        skillTooltipShown_ = tooltipKey;
        break;
    }
    case InterfaceElement::BasicActions:
    {
        const bool drawn = DrawBasicActionsWindow(*modern, &renderer_, list, snapshot.basicActions,
                                                  snapshot.mousePosition[0], snapshot.mousePosition[1], width, height);
        if (drawn && !basicActionsShown_)
            SessionLogPrintf("skills: basic actions window drawn at %d,%d", snapshot.basicActions.x,
                             snapshot.basicActions.y);
        basicActionsShown_ = drawn;
        break;
    }
    case InterfaceElement::CharacterDossier:
    {
        // The status window's portrait of this frame slot, once rendered.
        std::optional<std::uint32_t> portrait;
        // Nothing is rendered here. The window borrows the picture the status window has made, so
        // it depends on that element having run for this frame slot.
        const PreviewTargets& portraits = renderer_.resources().statusPortraits;
        // The order of the tests matters: a draw must exist before its slot is read, and the slot
        // must be in range before it indexes the arrays. The result is the first descriptor plus
        // the slot, so a first descriptor of 40 and frame slot 1 give 41.
        if (const auto& draw = renderer_.worldOverlayPass().statusPortraitDraw;
            draw && draw->frameSlot < status_.rendered.size() && status_.rendered[draw->frameSlot] &&
            portraits.targets[draw->frameSlot])
            portrait = portraits.firstSlot + draw->frameSlot;
        // With no portrait ready the window is still drawn. The log mentions the portrait only if
        // it was there on the frame the window appeared.
        const bool drawn = DrawDossierWindow(*modern, list, snapshot.statWindow, snapshot.mousePosition[0],
                                             snapshot.mousePosition[1], width, height, portrait);
        if (drawn && !statWindowShown_)
            SessionLogPrintf("character: stat window drawn at %d,%d%s", snapshot.statWindow.x,
                             snapshot.statWindow.y, portrait ? " with the character's portrait" : "");
        statWindowShown_ = drawn;
        break;
    }
    case InterfaceElement::BattlefieldAutomation:
    {
        // Five panels are drawn below from single snapshot records, so further instances leave
        // before repeating them.
        if (instance != 0)
            break;
        const bool drawn = DrawBattlefieldWindow(*modern, list, snapshot.battlefieldWindow, width, height);
        if (drawn && !battlefieldShown_)
            SessionLogPrintf("character: battlefield window drawn (%s)",
                             platform::Utf16ToUtf8(snapshot.battlefieldWindow.status).c_str());
        battlefieldShown_ = drawn;
        // The two claim windows follow the battlefield window.
        const bool welcome = DrawClaimWindow(*modern, list, snapshot.welcomeBackWindow, width, height);
        // The battlefield window's result is not asked here: the panels after it are drawn by
        // their own views, open or not.
        if (welcome && !welcomeBackShown_)
            SessionLogPrintf("rewards: welcome-back window drawn (%zu rows)", snapshot.welcomeBackWindow.rows.size());
        welcomeBackShown_ = welcome;
        const bool ascension = DrawClaimWindow(*modern, list, snapshot.ascensionWindow, width, height);
        // Remembers the title where the welcome-back window remembers a flag. The same window
        // reappearing under another title without a hidden frame is therefore logged, and hiding
        // it empties the title.
        if (ascension && ascensionShown_ != snapshot.ascensionWindow.title)
            SessionLogPrintf("rewards: ascension window drawn (%s)",
                             platform::Utf16ToUtf8(snapshot.ascensionWindow.title).c_str());
        ascensionShown_ = ascension ? snapshot.ascensionWindow.title : std::u16string();
        // Then the auto reroll panel and the recipe list.
        const bool reroll = DrawAutoRerollPanel(*modern, list, snapshot.autoReroll, width, height);
        if (reroll && !autoRerollShown_)
            SessionLogPrintf("items: auto reroll panel drawn at %d,%d", snapshot.autoReroll.x, snapshot.autoReroll.y);
        autoRerollShown_ = reroll;
        // Said again whenever the number of rows shown changes (the list arrives after the panel).
        const bool recipes = DrawRecipeList(*modern, list, snapshot.recipeList, width, height);
        // One is added so that an empty list differs from a hidden one: hidden is 0, shown without
        // recipes is 1, and twelve recipes are 13. When the twelve arrive, 13 differs from the
        // stored 1 and the line is written again.
        const std::size_t rows = recipes ? snapshot.recipeList.recipes.size() + 1 : 0;
        if (recipes && rows != recipeRowsShown_)
            SessionLogPrintf("items: recipe list drawn at %d,%d (%zu recipes)", snapshot.recipeList.x,
                             snapshot.recipeList.y, snapshot.recipeList.recipes.size());
        recipeRowsShown_ = rows;
        break;
    }
    case InterfaceElement::CapeCustomization:
    {
        // The character on the preview panel while a cape lies in the slot.
        std::optional<std::uint32_t> preview;
        const std::optional<WorldOverlayPassState::StatusPortraitDraw>& draw =
            renderer_.worldOverlayPass().statusPortraitDraw;
        // Like the mall, this tries a model of its own first and falls back to the bag-style
        // character. At most one of placed and preview is set when the window is drawn.
        std::optional<PreviewDrawn> placed;
        if (snapshot.capeWindow.open && snapshot.capeWindow.capeShown && modern->pipeline() != nullptr && draw)
        {
            // The cape being designed on the character, once its model is built.
            const PreviewFrame previewFrame{draw->frameSlot, width, height, draw->outputTarget,
                                            std::clamp(draw->dt, 0.0f, 0.1f)};
            // The model is chosen by the race and sex in the cape window's view and placed from
            // the window's position, so it follows the window when that is moved.
            placed = DrawEmblemPreviewModel(renderer_, list, snapshot.capeWindow.race, snapshot.capeWindow.sex,
                                            snapshot.capeWindow.x, snapshot.capeWindow.y, previewFrame);
            if (placed && !capeModelShown_)
                SessionLogPrintf("npc: cape preview shows the design");
            // Updated only while the preview conditions hold, so closing the window does not reset
            // it. Losing the model while the window is open does, and its return is logged again.
            capeModelShown_ = placed.has_value();
        }
        // Runs in the frames before the design's model can be placed, so the panel shows the
        // character in the meantime. The conditions are repeated in full because placed is also
        // empty when the first block was skipped.
        if (!placed && snapshot.capeWindow.open && snapshot.capeWindow.capeShown && modern->pipeline() != nullptr &&
            draw)
        {
            const StatusHudFrame frame = PortraitFrame(*draw);
            const std::uint64_t before = capePreview_.renders;
            preview = RenderInventoryPreview(renderer_, list, snapshot, frame, capePreview_, width, height);
            if (before == 0 && capePreview_.renders != 0)
                SessionLogPrintf("npc: cape preview shows the character");
        }
        // The pointer to the placed model refers to a local of this case and must not be kept
        // beyond the call.
        const bool drawn =
            DrawModernCapeCustomizationWindow(*modern, &renderer_, &textures_, list, snapshot.capeWindow,
                                              snapshot.mousePosition[0], snapshot.mousePosition[1], width, height, preview,
                                              placed ? &*placed : nullptr);
        if (drawn && !capeShown_)
            SessionLogPrintf("npc: cape window drawn at %d,%d", snapshot.capeWindow.x, snapshot.capeWindow.y);
        capeShown_ = drawn;
        break;
    }
    case InterfaceElement::WarriorReward:
    {
        // The grade picture is looked up as an argument, so the lookup happens on each call, also
        // while the window is closed.
        const bool drawn = DrawWarriorRewardWindow(
            *modern, &renderer_, &textures_, list, snapshot.warriorReward, snapshot.mousePosition[0],
            snapshot.mousePosition[1], width, height, textures_.picture(u"grade3.tga"));
        if (drawn && !warriorRewardShown_)
            SessionLogPrintf("rewards: warrior reward window drawn (%zu grade columns)",
                             snapshot.warriorReward.gradeBars.size());
        warriorRewardShown_ = drawn;
        break;
    }
    case InterfaceElement::GamblingHousePanel:
    {
        // Starts out empty, so an unseen panel costs no lookups and the draw call gets a table of
        // empty slots. The loop index is the art number, which is why an item's art value can
        // index the table directly further down.
        GamblingArtSlots art{};
        if (snapshot.gamblingPanel.visible)
            for (std::int32_t i = 0; i < kArtCount; ++i)
                art[static_cast<std::size_t>(i)] = textures_.picture(GamblingArtName(i));
        const bool drawn = DrawGamblingHousePanel(*modern, list, snapshot.gamblingPanel, art,
                                                  snapshot.mousePosition[0], snapshot.mousePosition[1], width, height);
        // A true answer from the draw is not enough to count as shown: the snapshot's visible flag
        // is required too, and the double-up and message steps below rely on this combined value.
        const bool panel = drawn && snapshot.gamblingPanel.visible;
        if (panel && !gamblingPanelShown_)
            SessionLogPrintf("gambling: panel drawn (%zu items, %d of %d artwork pictures)",
                             snapshot.gamblingPanel.items.size(),
                             static_cast<int>(std::count_if(art.begin(), art.end(), [](const auto& slot) { return slot.has_value(); })),
                             static_cast<int>(kArtCount));
        gamblingPanelShown_ = panel;
        // The double-up game's panel: its background, its four buttons and its two cards.
        std::int32_t doubleButtons = 0, cards = 0, quads = 0, fromPictures = 0;
        // The counts start at zero on each call and stay there when the panel is hidden, so
        // doubleUp then comes out false and clears its flag.
        bool doubleUp = false;
        if (panel)
            for (const GamblingPanelItem& item : snapshot.gamblingPanel.items)
                if (!item.isText)
                {
                    doubleUp = doubleUp || item.art == kArtDoublePanel;
                    doubleButtons += item.art == kArtDoubleButtons ? 1 : 0;
                    // Art numbers from kArtFirstCard upward count as cards, so new art added after
                    // the cards would be counted with them.
                    cards += item.art >= kArtFirstCard ? 1 : 0;
                    ++quads;
                    // The range is checked before the table is indexed. An item with an art number
                    // outside it still counts as a quad, but not as one drawn from a picture.
                    const bool known = item.art >= 0 && item.art < kArtCount;
                    fromPictures += known && art[static_cast<std::size_t>(item.art)].has_value() ? 1 : 0;
                }
        // Logged on the panel's appearance with the counts of that frame; cards dealt or buttons
        // changed later add no line.
        if (doubleUp && !gamblingDoubleUpShown_)
            SessionLogPrintf("gambling: double-up panel drawn (%d buttons, %d cards, %d of %d quads from pictures)",
                             static_cast<int>(doubleButtons), static_cast<int>(cards), static_cast<int>(fromPictures),
                             static_cast<int>(quads));
        gamblingDoubleUpShown_ = doubleUp;
        // The message as drawn: named again for each new message.
        if (panel)
            for (const GamblingPanelItem& item : snapshot.gamblingPanel.items)
                if (item.isText && item.wrapWidth > 0.0f && item.text != gamblingMessageShown_)
                {
                    // Only wrapped texts reach this, those with a positive wrap width. The member
                    // is not cleared when the panel closes, so the same message after a reopening
                    // is not logged again.
                    gamblingMessageShown_ = item.text;
                    std::int32_t widest = 0;
                    // Wrapped again just for the log, with the same width as the item. The lines
                    // are measured with the same first argument as the wrapping, so the widest can
                    // be compared with the allowed width: three lines of 180, 210 and 95 report
                    // 210.
                    const std::vector<std::u16string> lines = WrapToWidth(*modern, 4, item.text, item.wrapWidth);
                    for (const std::u16string& line : lines)
                        widest = std::max(widest, modern->measureUiText(4, line));
                    SessionLogPrintf("gambling: message drawn in %zu lines, the widest %d of %d pixels", lines.size(),
                                     widest, static_cast<int>(item.wrapWidth));
                }
        break;
    }
    case InterfaceElement::NpcTransfer:
    {
        const bool drawn =
            DrawGamblingEntryWindow(*modern, &renderer_, &textures_, list, snapshot.gamblingEntry,
                                    snapshot.mousePosition[0], snapshot.mousePosition[1], width, height);
        if (drawn && !gamblingEntryShown_)
            SessionLogPrintf("gambling: entry window drawn");
        gamblingEntryShown_ = drawn;
        break;
    }
    case InterfaceElement::UnionWindow:
        // Logs nothing itself. The flag waits for the OriginalPanel case, which joins it with the
        // information and setup flags into one line. That case reads whatever the last draw left,
        // so if it comes first in a frame it sees the previous frame's answer.
        unionWindowDrawn_ = DrawUnionPartyWindow(*modern, list, snapshot.unionPages, snapshot.mousePosition[0],
                                                 snapshot.mousePosition[1], width, height);
        break;
    case InterfaceElement::UnionSetup:
        unionSetupDrawn_ = DrawModernRaidGroupWindow(*modern, list, snapshot.raidGroup, snapshot.mousePosition[0],
                                                     snapshot.mousePosition[1], width, height);
        break;
    case InterfaceElement::UnionPanel:
        // The union panel: a group's rows in the party mini-bar's place under its group tabs.
        if (snapshot.unionPanel.visible)
        {
            // Draws the party rows in place of the OriginalPanel case, which skips them while the
            // union panel is visible. Both use partyBarShown_, so handing the bar from one to the
            // other is not logged as a new appearance.
            const bool party = DrawPartyWindow(*modern, &renderer_, list, snapshot.partyWindow, width, height);
            if (party && !partyBarShown_)
                SessionLogPrintf("party: bar drawn (%zu members)", snapshot.partyWindow.rows.size());
            partyBarShown_ = party;
            // After the rows, so that the tabs are recorded over them.
            DrawUnionPanelTabs(*modern, list, snapshot.unionPanel, width, height);
            // Bindings on a command list last from one draw to the next, so the scene's
            // descriptors are set again before other elements record into the same list.
            RebindSceneDescriptors(&renderer_, list);
        }
        break;
    case InterfaceElement::UnionInfo:
        unionInfoDrawn_ = DrawPartyInfoPanel(*modern, list, snapshot.partyInfo, width, height);
        break;
    case InterfaceElement::OriginalPanel:
    {
        // The party mini-bar first: the own effects lie over it. While the union panel shows, its
        // rows are the panel's, drawn as that window.
        if (!snapshot.unionPanel.visible)
        {
            const bool party = DrawPartyWindow(*modern, &renderer_, list, snapshot.partyWindow, width, height);
            if (party && !partyBarShown_)
                SessionLogPrintf("party: bar drawn (%zu members)", snapshot.partyWindow.rows.size());
            partyBarShown_ = party;
        }
        // The union's windows are elements of their own; their last draws are named here.
        const std::uint8_t unionDrawn = static_cast<std::uint8_t>(
            (unionWindowDrawn_ ? 1 : 0) | (unionInfoDrawn_ ? 2 : 0) | (unionSetupDrawn_ ? 4 : 0));
        // One bit for each window: 1 for the window, 2 for information, 4 for setup. Only bits
        // that are new count: going from 1 to 3 leaves 2 and logs, going from 3 to 1 leaves 0 and
        // is silent. The line then gives the state of all three.
        if ((unionDrawn & ~unionWindowsShown_) != 0)
            SessionLogPrintf("union: drawn (window %d, information %d, setup %d)", unionDrawn & 1, (unionDrawn >> 1) & 1,
                             (unionDrawn >> 2) & 1);
        unionWindowsShown_ = unionDrawn;
        // Outside the test above, so the descriptors are set again even when the party bar was
        // left to the union panel.
        RebindSceneDescriptors(&renderer_, list);
        break;
    }
    case InterfaceElement::PartyMap:
    {
        const bool partyMap = DrawPartyMap(*modern, &renderer_, list, snapshot.partyMap, textures_,
                                           snapshot.mousePosition[0], snapshot.mousePosition[1], width, height);
        if (partyMap && !partyMapDrawn_)
            SessionLogPrintf("party: party map drawn (%s, %zu members, %zu pings)",
                             snapshot.partyMap.expanded ? "open" : "folded", snapshot.partyMap.markers.size(),
                             snapshot.partyMap.pings.size());
        // Folding or opening the map clears the flag for one call, so the next draw logs the new
        // state. The comparison must come before the line below stores the new state, or it would
        // always find them equal.
        partyMapDrawn_ = partyMap && snapshot.partyMap.expanded == partyMapExpanded_;
        partyMapExpanded_ = snapshot.partyMap.expanded;
        break;
    }
    case InterfaceElement::EffectBar:
    {
        // The own effects and the cast bar.
        const bool effects = DrawEffectBar(*modern, &renderer_, list, snapshot.effectBar,
                                           textures_.loaded ? textures_.conditionBadges : std::nullopt,
                                           snapshot.mousePosition[0], snapshot.mousePosition[1], width, height);
        // The position logged is the first icon's; with no icons the bar's own is used, which also
        // keeps the code from indexing an empty list.
        if (effects && !effectBarShown_)
            SessionLogPrintf("skills: effect bar drawn (%zu effects) at %d,%d", snapshot.effectBar.icons.size(),
                             snapshot.effectBar.icons.empty() ? snapshot.effectBar.x : snapshot.effectBar.icons[0].x,
                             snapshot.effectBar.icons.empty() ? snapshot.effectBar.y : snapshot.effectBar.icons[0].y);
        effectBarShown_ = effects;
        CastBarArtwork castArt;
        // Without loaded textures the three pictures stay empty and the cast bar is still drawn.
        // The log says "artwork" only if both background and fill were found.
        if (textures_.loaded)
        {
            castArt.background = textures_.picture(std::u16string(kCastBarBackground));
            castArt.fill = textures_.picture(std::u16string(kCastBarFill));
            castArt.glint = textures_.castGlint;
        }
        // Filled in by the draw call through the pointer. It starts false so that a call which
        // leaves it alone reads as no glint.
        bool glint = false;
        const bool cast =
            DrawCastBar(*modern, &renderer_, list, snapshot.effectBar, castArt, width, height, &glint);
        if (cast && !castBarShown_)
            SessionLogPrintf("skills: cast bar drawn (%s, %s glint, sweep %.0f)",
                             castArt.background && castArt.fill ? "artwork" : "toolkit",
                             castArt.glint ? "with its" : "without a",
                             static_cast<double>(snapshot.effectBar.castSweep));
        // Logged apart from the bar because the glint can start later in the cast than the bar;
        // each cast that hides it in between gets a new line.
        if (glint && !castGlintShown_)
            SessionLogPrintf("skills: cast bar glint drawn at %.0f",
                             static_cast<double>(snapshot.effectBar.castSweep));
        castBarShown_ = cast;
        castGlintShown_ = glint;
        break;
    }
    case InterfaceElement::TooltipPanels:
        // Here the instance chooses which tooltip to draw, so each one can have its own place in
        // the drawing order. An instance past the end of the list draws nothing.
        if (instance < snapshot.itemTooltips.size())
            DrawTooltipPanels(*modern, &renderer_, list, snapshot.itemTooltips[instance],
                              {snapshot.mousePosition[0], snapshot.mousePosition[1]}, width, height);
        break;
    default:
        break;
    }
}

// Prepares the targets for the portrait and for the character previews, and must run before the
// elements that render into them are drawn. The portrait targets are created on each call, while
// the shared preview targets are created only if they do not exist yet, since the shop uses them
// too.
void StatusPortraitTargetHooks::createStatusPortraitTargets(SceneRenderer& renderer)
{
    CreateStatusPortraitTargets(renderer);
    // The bag window's character preview draws into the renderer's 512 x 512 preview targets.
    if (!renderer.resources().modelPreviews.targetViews)
        CreatePointShopPreviewTargets(renderer);
}

// Separate from the portrait hook, so the targets for the inspected character's figure can be
// created at another time than the own character's.
void StatusPortraitTargetHooks::createInspectPreviewTargets(SceneRenderer& renderer)
{
    CreateInspectPreviewTargets(renderer);
}

} // namespace native
