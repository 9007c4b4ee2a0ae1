#pragma once
// The auction house board an auction NPC opens, drawn in the modern look from its view record:
// the 740 x 600 window with its four tabs, the search tab's filters and price line, the rows of
// the tab's one or two lists with their item pictures, and over them the buttons, drop-downs,
// the bid, registration or detail panel and the price entry.

#include "client/ui/snapshot/market_views.h"
#include "platform/gpu/gpu.h"

#include <cstdint>
#include <string>

namespace native
{

class ModernCanvas;
class ModernToolkit;
class SceneRenderer;

inline constexpr std::uint32_t kAuctionBoardCanvasId = 80;

// The modern panel that stands for a large board picture: the four tabs' 1 to 4, the bid window
// 5, the auction setup window 6, the detail window 7; 0 for every other picture.
std::uint8_t AuctionPanelKind(std::uint8_t artwork);

// A board button drawn at its place less (originX, originY) on the canvas. Its hover and press are
// the ones its state names (1 hovered, 2 pressed, 4 disabled), wherever the mouse is.
void DrawAuctionPiece(ModernCanvas& canvas, const AuctionDrawItem& item, float originX, float originY);

// "Bid 1,200 / Buy 3,000" for an auction row, "Gold 1,200" for a money row.
std::u16string AuctionRowPriceText(const AuctionRowView& row, bool moneyRow);

// Nothing for a closed record or without the interface pipeline; true when drawn. The renderer
// may be null (no item pictures then).
bool DrawModernAuctionBoard(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                            const AuctionHouseView& view, std::uint32_t uiWidth, std::uint32_t uiHeight);

inline constexpr std::uint32_t kPlayerMarketCanvasId = 81;

// The player market window (own stall or browsed stall) with its title, twenty cells, buttons,
// the carried item and the money entry in which a price is typed.
bool DrawModernPlayerMarket(ModernToolkit& toolkit, SceneRenderer* renderer, platform::gpu::CommandList& list,
                            const PlayerMarketView& view, std::uint32_t uiWidth, std::uint32_t uiHeight);
// The shared quantity popup over whichever window opened it.
bool DrawQuantityPopupRecord(ModernToolkit& toolkit, platform::gpu::CommandList& list, const QuantityPopupRecord& popup,
                             std::int32_t mouseX, std::int32_t mouseY, std::uint32_t uiWidth, std::uint32_t uiHeight);

} // namespace native
