#pragma once
// The exchange window between two players (a trade, or the exchange of a duel) and the
// creation item dialog of the NPC remake and creation windows, drawn in the modern look from
// their view records.

#include "client/ui/snapshot/npc_window_views.h"
#include "platform/gpu/gpu.h"

#include <cstdint>
#include <optional>

namespace native
{

class ModernToolkit;
class SceneRenderer;
struct OriginalInterfaceTextures;

inline constexpr std::uint32_t kNpcTalkCanvasId = 30;
inline constexpr std::uint32_t kTradeWindowCanvasId = 40;
inline constexpr std::uint32_t kRemakeWindowCanvasId = 53;
inline constexpr std::uint32_t kCreationWindowCanvasId = 54;
inline constexpr std::uint32_t kWarehouseCanvasId = 43;
inline constexpr std::uint32_t kBankCanvasId = 44;
inline constexpr std::uint32_t kVendorCanvasId = 14; // the inventory window's id: the vendor stands beside it

// Nothing for a closed record or without the interface pipeline; true when drawn. The renderer
// may be null (no item icons then).
bool DrawModernNpcTalkDialog(ModernToolkit& toolkit, SceneRenderer* renderer, const OriginalInterfaceTextures* textures,
                             platform::gpu::CommandList& list, const NpcTalkView& view, std::int32_t mouseX,
                             std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight);
bool DrawModernDuelTradeWindow(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                               const TradeWindowView& view, std::uint32_t uiWidth, std::uint32_t uiHeight);
bool DrawModernCreationItemWindow(ModernToolkit& toolkit, SceneRenderer* renderer,
                                  const OriginalInterfaceTextures* textures, platform::gpu::CommandList& list,
                                  const CombinationWindowView& view, std::uint32_t uiWidth, std::uint32_t uiHeight);

// The ware whose cell lies under the point (the cell the press picks it up from, edges
// included); none while the shop is closed or a ware is carried.
std::optional<ShopWareIcon> WareUnderPointer(const NpcShopView& shop, std::int32_t x, std::int32_t y);
// The stored item whose vault cell lies under the point (edges included); none while the vault
// is closed or an item is carried.
std::optional<InventoryItem> VaultItemUnderPointer(const VaultView& vault, std::int32_t x, std::int32_t y);

// The NPC shop in the modern look (the vendor window, 268 x 382): the header, the NPC's card with
// its portrait, name and service title, the page of thirty ware cells, the page buttons and the
// ware being carried to the bags. Nothing for a closed record or without the interface pipeline.
bool DrawModernTradeWindow(ModernToolkit& toolkit, SceneRenderer* renderer, const OriginalInterfaceTextures* textures,
                           platform::gpu::CommandList& list, const NpcShopView& shop, std::uint32_t uiWidth,
                           std::uint32_t uiHeight);

// The NPC store in the modern look (the vault window, 345 x 380): the header, the NPC's card, the
// six page tabs, the forty cells of the shown page with the stored items and their counts, and
// the item being carried. Nothing for a closed record or without the interface pipeline.
bool DrawModernVaultWindow(ModernToolkit& toolkit, SceneRenderer* renderer, const OriginalInterfaceTextures* textures,
                           platform::gpu::CommandList& list, const VaultView& vault, std::uint32_t uiWidth,
                           std::uint32_t uiHeight);

// The storage layout of the warehouse and the bank: forty slots of the shown tab, six tabs, the
// NPC's header, the stored items and the carried item or the name of the item under the pointer.
bool DrawModernStorageWindow(ModernToolkit& toolkit, SceneRenderer* renderer, const OriginalInterfaceTextures* textures,
                             platform::gpu::CommandList& list, const StorageWindowView& view, std::uint32_t uiWidth,
                             std::uint32_t uiHeight);
// Which of the forty slots of the grid at the window origin an item's icon corner marks; -1 off
// the grid (the divisions truncate toward zero, as the slot frames are placed).
std::int32_t StorageSlotOfItem(std::int32_t windowX, std::int32_t windowY, std::int32_t itemX, std::int32_t itemY);

} // namespace native
