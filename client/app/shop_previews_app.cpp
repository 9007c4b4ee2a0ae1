// The preview models of the point shop and the cape window in the running game: what each
// pipeline is asked for this frame, from the shop's preview state and the cape window's design.

#include "client/app/shop_previews_app.h"

#include "client/app/scene_renderers.h"
#include "client/render/shop_model_previews.h"
#include "client/app/world_entry_flow.h"
#include "client/features/trade/world_market_desk.h"
#include "client/render/scene_renderer.h"
#include "client/ui/front_end_flow.h"

namespace native
{

std::optional<CharacterSlotRecord> WorldEntryFlow::ownSlotRecord() const
{
    if (!inWorld_ || slot_ >= frontEnd_.roster.slots.size() || !frontEnd_.roster.slots[slot_].occupied())
        return std::nullopt;
    return BuildCharacterSlotRecord(frontEnd_.roster.slots[slot_]);
}

bool WorldEntryFlow::screenShown() const
{
    return !host_.windowMinimised() && !host_.sessionDisconnected();
}

void UpdateShopModelPreviews(ShopModelPreviews& previews, const ApplicationScenes* scenes, WorldEntryFlow* world,
                             const PointShop& pointShop)
{
    SceneRenderer* renderer = scenes && scenes->sceneRenderer ? scenes->sceneRenderer.get() : nullptr;
    const bool inWorld = world && world->inWorld();
    const std::optional<CharacterSlotRecord> own = inWorld ? world->ownSlotRecord() : std::nullopt;

    // A minimised window or a lost session lets the previews go; they are built again after.
    const bool shopOpen =
        inWorld && world->screenShown() && pointShop.windowState == kPointShopShown && pointShop.state.open;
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
    if (inWorld && own)
    {
        const CapeWindow& window = world->market().cape();
        const CapeDesign& design = window.design();
        cape.active = window.open() && design.itemPlaced;
        if (cape.active)
            cape.record = CapePreviewRecord(*own, design.itemType, design.itemId, design.stateBytes());
    }
    previews.updateCape(renderer, cape);
}

} // namespace native
