// The item windows' part of the frame's interface snapshot: the bag and its item under the
// pointer, the item information window, the popup menu, the trade, auction, stall and emblem
// windows, the quantity popup, the NPC and vault windows with the tooltip of the ware or stored
// item under the pointer, and the item-service windows with the pointed item's whole tooltip.

#include "client/features/shop/world_item_windows_view.h"

#include "client/features/items/bag_window.h"
#include "client/features/trade/auction_house.h"
#include "client/features/trade/cape_tooltip.h"
#include "client/features/trade/npc_trade.h"
#include "client/features/trade/quantity_popup.h"
#include "client/features/world_feature.h"
#include "client/foundation/run_report.h"

#include "client/settings/window_layout.h"

#include "client/features/skills_party/skill_bars_wiring.h"
#include "client/features/character/character_windows_wiring.h"
#include "client/features/shop/claim_windows.h"
#include "client/features/items/pointer_tooltip.h"
#include "client/features/items/item_kinds.h"
#include "client/features/trade/world_item_services.h"
#include "client/features/trade/world_market_desk.h"
#include "client/features/skills_party/hud_views.h"
#include "client/ui/dialogs/npc_windows.h"

#include "client/features/quests/quest_services.h"
#include "client/features/shop/ascension_window.h"
#include "client/world/nearby_entities.h"
#include "client/settings/render_option_rules.h"
#include "client/world/effect_files.h"
#include "client/world/entity_effect_events.h"
#include "client/world/navigation.h"
#include "client/world/skill_effects.h"
#include "client/world/world_actors.h"
#include "client/world/name_heights.h"
#include "client/world/world_state.h"

#include "client/features/shop/world_reward_desk.h"
#include "client/data/game_data.h"
#include "client/features/character/world_mounts.h"
#include "client/features/options/options_window.h"
#include "client/data/tables/character_name_words.h"
#include "client/world/battle_music_facts.h"
#include "client/audio/game_audio.h"
#include "client/data/cooked/world_asset_records.h"
#include "client/settings/character_option_state.h"
#include "client/settings/character_options.h"
#include "client/foundation/client_notices.h"
#include "client/foundation/game_text.h"
#include "client/features/skills_party/skill_use.h"
#include "client/features/skills_party/skill_effect_model.h"
#include "client/features/skills_party/skill_tooltip.h"
#include "client/data/tables/skill_tables.h"
#include "client/net/world_packets.h"
#include "client/ui/character_appearance.h"
#include "client/ui/front_end_notices.h"
#include "client/foundation/notice_box.h"
#include "client/foundation/session_log.h"
#include "client/net/login_session.h"
#include "client/settings/d3d12_settings.h"
#include "client/features/shop/reward_wiring.h"
#include "client/settings/original_config.h"
#include "client/settings/player_settings_folder.h"
#include "client/ui/character_names.h"
#include "client/ui/front_end_draw_capture.h"
#include "client/ui/front_end_draw_host.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/map_titles.h"
#include "client/ui/message_texts.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/ui/status_minibar.h"
#include "client/ui/ui_snapshot_build.h"
#include "client/net/character_slot_record.h"
#include "client/world/character_part_loading.h"
#include "client/world/back_weapon_placement.h"
#include "client/world/back_weapons.h"
#include "client/world/roster_assembly.h"
#include "client/world/entity_model_loading.h"
#include "client/world/item_models.h"
#include "client/settings/hotkeys.h"
#include "client/world/message_table.h"
#include "client/world/texture_operations.h"
#include "client/world/world_scene.h"
#include "client/world/world_state.h"
#include "client/world/world_actors.h"
#include "platform/folders.h"
#include "platform/close_request.h"
#include "platform/environment.h"
#include "platform/machine.h"
#include "platform/waitable_timer.h"
#include "platform/window.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <tuple>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace native
{

// The two flag members are references bound through links_ to the client's own booleans, so a
// change to either shows in the next fill without another call, and both booleans must outlive the
// view. links_ is declared ahead of them in the class and so is ready when they are bound; keep
// that order.
WorldItemWindowsView::WorldItemWindowsView(ItemWindowsViewLinks links)
    : links_(std::move(links)), debugDisplay_(links_.debugDisplay), authority_(links_.authority)
{
}

// Works in stages: settings for the item windows, saved places, one view per window, then the
// tooltips that depend on those views. Later stages read fields that earlier ones wrote into the
// snapshot, so a tooltip step can't move above the view it hit-tests. The caller must have set
// snapshot.mousePosition beforehand, since the quest windows and the vault are tested against it.
void WorldItemWindowsView::fill(UiFrameSnapshot& snapshot)
{
    ItemWindowsWorld& world = links_.world();
    ItemWindows& items = world.items;
    // This and the next two settings are passed on before the world check, so the item windows
    // receive them on frames outside the world too.
    items.setItemNumberView(authority_, debugDisplay_);
    items.setRemoteServicePrices(world.services.serviceRemote());
    items.setViewport(static_cast<std::int32_t>(links_.context.report().render.width),
                      static_cast<std::int32_t>(links_.context.report().render.height));
    // Outside the world nothing below is written, and the snapshot's item window fields stay as
    // the caller handed them over.
    if (!world.inWorld())
    {
        return;
    }
    // Has to run before the views are built, so that a window's first view in the world already
    // has its restored place.
    links_.placeWorldWindows();
    // The vault inside this view is hit-tested again further down for the stored item's tooltip,
    // with the same mouse position.
    snapshot.questWindows = world.quests.view(snapshot.mousePosition[0], snapshot.mousePosition[1]);
    snapshot.inventoryShown = items.sheetOpen();
    snapshot.inventoryContentShown = items.sheetOpen();
    snapshot.inventoryContentPage = items.currentBag();
    // The item, trade, market and service windows below use this pointer, while the quest windows
    // and the vault use snapshot.mousePosition.
    const std::array<std::int32_t, 2> pointer = links_.context.pointer();
    const std::int64_t now = links_.context.nowNanoseconds();
    // Zero marks that no frame has been timed yet, so the first one counts no hover time instead
    // of the clock's whole value. The subtraction is done in 64-bit integers before the conversion
    // to float, which keeps short steps exact: a difference of 16,000,000 ns gives 0.016 seconds.
    const float seconds = itemHoverClock_ == 0 ? 0.0f : static_cast<float>(now - itemHoverClock_) / 1e9f;
    itemHoverClock_ = now;
    // Hover time is advanced before the bag and information views below are asked for, so they are
    // built after this frame's step has been counted.
    items.trackHover(pointer[0], pointer[1], seconds);
    // A negative key state means that the key is down. Without a window system Tab counts as not
    // held, and the registry still gets its elapsed time.
    world.quests.updateGuildRegistry(seconds, links_.windows && links_.windows->keyState(platform::VK_TAB) < 0);
    // The bag window draws the tooltip of the item under the cursor over itself.
    snapshot.inventory = items.bagWindowView(pointer[0], pointer[1]);
    snapshot.itemDetail = items.itemInfoView(pointer[0], pointer[1]);
    {
        // The menu is given the interface's extent, which is asked for separately from the render
        // size passed to setViewport above.
        const auto [width, height] = links_.context.interfaceExtent();
        snapshot.popupMenu = world.popupMenu(pointer[0], pointer[1], width, height);
    }
    snapshot.tradeWindow = world.trade.tradeWindow().view(pointer[0], pointer[1]);
    // The tooltip is built only for an occupied hovered item; otherwise it stays as the trade view
    // returned it.
    if (snapshot.tradeWindow.hoveredItem.occupied)
        snapshot.tradeWindow.tooltip =
            PointerItemTooltip(links_.context, snapshot.tradeWindow.hoveredItem);
    // Filled by auction.view below and read again when the tooltip place shared with the emblem
    // window is chosen, so it has to live past the auction block.
    AuctionBoardHover auctionHover;
    AuctionHouse& auction = world.market.auction();
    // Both flags are needed: with the debug display on but no authority, the auction house shows
    // no id lines. It is set before the view is built so that a change counts in the same frame.
    auction.showIdLines = debugDisplay_ && authority_;
    // Installed once and then kept, and a source that is already set is left alone. The function
    // stays in the auction house after this call returns and holds items by reference, so the item
    // windows must outlive its last use. It fetches services and facts anew whenever it is called,
    // rather than keeping those of the frame that installed it.
    if (!auction.tooltipSource)
        auction.tooltipSource = [&items](TooltipServices& services, TooltipFacts& facts)
        {
            services = items.tooltipServices();
            facts = items.tooltipFacts();
        };
    snapshot.auctionHouse = auction.view(pointer[0], pointer[1], &auctionHover);
    snapshot.playerMarket = world.market.stall().view(pointer[0], pointer[1]);
    // The stall's hovered item shows its tooltip with the unit price: the own stall's first
    // list, another's second, whose total turns red beyond the purse.
    if (const auto hovered = world.market.stall().hoveredItem(snapshot.playerMarket))
    {
        snapshot.itemTooltips[kMarketTooltipSlot] = PointerItemTooltip(
            links_.context, hovered->first, snapshot.playerMarket.ownShown ? 3u : 4u, hovered->second);
        // Logs once per cell, not once per frame. Hovering cell 4, 4, 5 on successive frames
        // writes two lines, one for 4 and one for 5.
        if (marketTooltipLogged_ != snapshot.playerMarket.hoveredCell)
            SessionLogPrintf("market: stall cell %d shows the tooltip of %u/%u at %u each",
                             snapshot.playerMarket.hoveredCell, unsigned(hovered->first.type),
                             unsigned(hovered->first.typeId), unsigned(hovered->second));
        marketTooltipLogged_ = snapshot.playerMarket.hoveredCell;
    }
    else
    {
        // Leaving the cells forgets the last one, so coming back to the same cell logs again.
        marketTooltipLogged_ = -1;
    }
    // Must be built before the shared tooltip below, which takes this view as input. There an item
    // reported by the auction board wins; the emblem's own tooltip is built only when the board
    // reports none.
    snapshot.capeWindow = world.market.cape().view(pointer[0], pointer[1]);
    // The emblem window and the auction board are never up together: they share the tooltip
    // place drawn after both.
    snapshot.itemTooltips[kEmblemTooltipSlot] =
        auctionHover.tooltipItem ? PointerItemTooltip(links_.context, *auctionHover.tooltipItem)
                                 : links_.capeTooltip.build(links_.context, snapshot.capeWindow,
                                                                world.market.cape().design());
    {
        // A reference to the live popup, whose purpose tells which dialog asked for the count. The
        // block keeps the name local, because the popup is taken up again at the end for the
        // material dialogs.
        const QuantityPopup& popup = world.trade.quantityPopup();
        // The popup is turned into its drawing form first and its owner set afterwards, since this
        // assignment replaces the whole structure. If no dialog draws the popup, drawnBy keeps the
        // value it has here. Otherwise buying and selling both give Vendor, a market board listing
        // gives Auction, and the remaining purposes give ItemDialog.
        snapshot.quantityPopup = QuantityPopupDrawingOf(popup.view(pointer[0], pointer[1]));
        // A dialog that asks for the count draws the popup over itself.
        if (QuantityPopupDrawnByDialog(popup.purpose()))
            snapshot.quantityPopup.drawnBy =
                popup.purpose() == kQuantityShopBuy || popup.purpose() == kQuantityShopSell
                    ? QuantityPopupOwner::Vendor
                : popup.purpose() == kQuantityMarketBoardListing ? QuantityPopupOwner::Auction
                                                                 : QuantityPopupOwner::ItemDialog;
    }
    snapshot.npcTalk = world.trade.talkView(pointer[0], pointer[1]);
    // The ware under the pointer is looked up in this finished view, so the shop view has to be
    // stored before the lookup.
    snapshot.npcShop = world.trade.shopView(pointer[0], pointer[1]);
    // The ware under the pointer shows its tooltip over the vendor window, drawn right after it.
    if (const std::optional<ShopWareIcon> ware =
            WareUnderPointer(snapshot.npcShop, pointer[0], pointer[1]))
    {
        // A ware is no one's item yet: it shows as the item table describes it.
        snapshot.itemTooltips[kVendorTooltipSlot] =
            world.items.wareTooltip(ware->type, ware->typeId, 1, pointer[0], pointer[1]);
        // One flag serves wares and stored items alike. Moving straight from one ware to the next
        // writes no second line; only a frame with neither under the pointer arms the log again.
        // The stall differs, as it logs each change of cell.
        if (!vendorTooltipLogged_)
            SessionLogPrintf("npc: ware %u:%u tooltip shown", unsigned(ware->type), unsigned(ware->typeId));
        vendorTooltipLogged_ = true;
    }
    else if (const std::optional<InventoryItem> stored = VaultItemUnderPointer(
                 snapshot.questWindows.vault, snapshot.mousePosition[0], snapshot.mousePosition[1]))
    {
        // The vault never stands open beside the vendor: its stored item takes the same place.
        snapshot.itemTooltips[kVendorTooltipSlot] = PointerItemTooltip(links_.context, *stored);
        // Reached only when no ware is under the pointer, because the ware test comes first and
        // both write the same tooltip place.
        if (!vendorTooltipLogged_)
            SessionLogPrintf("quests: stored item %u:%u tooltip shown", unsigned(stored->type),
                             unsigned(stored->typeId));
        vendorTooltipLogged_ = true;
    }
    else
    {
        // The place is emptied explicitly, so no ware or stored item tooltip is left in it once
        // the pointer has moved off.
        snapshot.itemTooltips[kVendorTooltipSlot] = {};
        vendorTooltipLogged_ = false;
    }
    // The service views from here to the chaotic square are all stored before their tooltips are
    // made. Assigning a view replaces the whole window structure, so a tooltip or quantity set
    // earlier would be lost.
    snapshot.combinationWindow = world.trade.combinationView(pointer[0], pointer[1]);
    snapshot.bankWindow = world.trade.bankView(pointer[0], pointer[1]);
    snapshot.serviceManager = world.trade.serviceManagerView(pointer[0], pointer[1]);
    snapshot.guildHouse = world.trade.guildHouseView(pointer[0], pointer[1]);
    snapshot.guildList = world.quests.guildListView(pointer[0], pointer[1]);
    snapshot.enchantWindow = world.services.enhance().view(pointer[0], pointer[1]);
    snapshot.linkWindow = world.services.link().view(pointer[0], pointer[1]);
    snapshot.tesseraWindow = world.services.randomCreation().view(pointer[0], pointer[1]);
    snapshot.renewWindow = world.services.recreate().view(pointer[0], pointer[1]);
    // A second view taken from the same recreate service that fills renewWindow, kept in its own
    // snapshot field.
    snapshot.autoReroll =
        world.services.recreate().autoRerollView(pointer[0], pointer[1]);
    snapshot.recipeList = world.services.craftPanel().view(pointer[0], pointer[1]);
    snapshot.itemAutomation =
        world.services.itemAutomation().view(pointer[0], pointer[1]);
    snapshot.varudezCube = world.services.varudezCube().view(pointer[0], pointer[1]);
    snapshot.chaoticSquare = world.services.rizudivAdaduv().view(pointer[0], pointer[1]);
    // The item-service windows show the pointed item's whole tooltip.
    if (snapshot.combinationWindow.tooltipItem.occupied)
        snapshot.combinationWindow.tooltip =
            PointerItemTooltip(links_.context, snapshot.combinationWindow.tooltipItem);
    // Each pair holds pointers into the snapshot, so although the loop copies the pairs, the
    // tooltip is written to the window itself. These six windows share one form of tooltipItem,
    // which is tested for presence and then dereferenced. The combination window marks its item
    // with an occupied flag instead and is therefore handled separately above.
    for (auto [item, tooltip] :
         {std::pair{&snapshot.linkWindow.tooltipItem, &snapshot.linkWindow.tooltip},
          std::pair{&snapshot.enchantWindow.tooltipItem, &snapshot.enchantWindow.tooltip},
          std::pair{&snapshot.chaoticSquare.tooltipItem, &snapshot.chaoticSquare.tooltip},
          std::pair{&snapshot.varudezCube.tooltipItem, &snapshot.varudezCube.tooltip},
          std::pair{&snapshot.tesseraWindow.tooltipItem, &snapshot.tesseraWindow.tooltip},
          std::pair{&snapshot.renewWindow.tooltipItem, &snapshot.renewWindow.tooltip}})
        if (*item)
            *tooltip = PointerItemTooltip(links_.context, **item);
    // The enchant and Tessera dialogs draw the quantity popup that asks for their material.
    if (const QuantityPopup& popup = world.trade.quantityPopup(); popup.isOpen())
    {
        // Runs after the service views are stored, since the quantity goes into structures that
        // those assignments would overwrite.
        const DialogQuantityView quantity =
            QuantityPopupDrawingOf(popup.view(pointer[0], pointer[1]));
        // The purpose and the open window must both match. A popup asking for enchant material
        // while the enchant window is closed goes to neither dialog, because the Tessera branch
        // also requires its own purpose.
        if (popup.purpose() == kQuantityEnchantMaterial && snapshot.enchantWindow.open)
            snapshot.enchantWindow.quantity = quantity;
        else if (popup.purpose() == kQuantityCraftingMaterial && snapshot.tesseraWindow.open)
            snapshot.tesseraWindow.quantity = quantity;
    }
}

} // namespace native
