// The preview models of the point shop and the cape window in the running game: what each
// pipeline is asked for this frame, from the shop's preview state and the cape window's design.

#include "client/ui/modern/windows/shop_previews.h"

#include "client/features/shop/point_shop.h"
#include "client/features/trade/cape_window.h"
#include "client/render/scene_renderer.h"
#include "client/render/shop_model_previews.h"

namespace native
{

void UpdateShopModelPreviews(ShopModelPreviews& previews, const ShopPreviewSources& sources)
{
    SceneRenderer* renderer = sources.renderer;
    const bool inWorld = sources.inWorld;
    const std::optional<CharacterSlotRecord>& own = sources.own;
    const PointShop& pointShop = *sources.pointShop;

    // A minimised window or a lost session lets the previews go; they are built again after.
    const bool shopOpen =
        inWorld && sources.screenShown && pointShop.windowState == kPointShopShown && pointShop.state.open;
    const PointShopPreview& preview = pointShop.state.preview;
    ShopModelPreviews::Costume costume;
    costume.active = shopOpen && own.has_value();
    costume.window = pointShop.windowCounter;
    costume.revision = preview.costumeRevision;
    costume.tab = pointShop.state.tab;
    costume.item = pointShop.state.selected >= 0 ? pointShop.state.selectedItemCode : 0;
    if (own)
        costume.record = CostumePreviewRecord(*own, preview.types, preview.ids);
    previews.updateCostume(renderer, costume);

    ShopModelPreviews::Vehicle vehicle;
    vehicle.active = shopOpen;
    vehicle.window = pointShop.windowCounter;
    vehicle.revision = preview.vehicleRevision;
    vehicle.set = preview.vehicleSet;
    vehicle.templateId = preview.vehicleTemplate;
    previews.updateVehicle(renderer, vehicle);

    ShopModelPreviews::Cape cape;
    if (inWorld && own && sources.cape)
    {
        const CapeWindow& window = *sources.cape;
        const CapeDesign& design = window.design();
        cape.active = window.open() && design.itemPlaced;
        if (cape.active)
            cape.record = CapePreviewRecord(*own, design.itemType, design.itemId, design.stateBytes());
    }
    previews.updateCape(renderer, cape);
}

} // namespace native
