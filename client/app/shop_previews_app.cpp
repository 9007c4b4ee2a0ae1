// The preview models of the point shop and the cape window in the running game: what each
// pipeline is asked for this frame, from the shop's preview state and the cape window's design.

#include "client/app/client_application.h"

#include "client/app/scene_renderers.h"
#include "client/app/shop_model_previews.h"
#include "client/app/world_entry_flow.h"
#include "client/app/world_market_desk.h"
#include "client/render/scene_renderer.h"

namespace native
{

std::optional<CharacterSlotRecord> WorldEntryFlow::ownSlotRecord() const
{
    if (!inWorld_ || slot_ >= frontEnd_.roster.slots.size() || !frontEnd_.roster.slots[slot_].occupied())
        return std::nullopt;
    return BuildCharacterSlotRecord(frontEnd_.roster.slots[slot_]);
}

void ClientApplication::updateShopModelPreviews()
{
    if (!shopModelPreviews_)
        shopModelPreviews_ = std::make_unique<ShopModelPreviews>(gameData_);
    SceneRenderer* renderer = scenes_ && scenes_->sceneRenderer ? scenes_->sceneRenderer.get() : nullptr;
    const bool inWorld = world_ && world_->inWorld();
    const std::optional<CharacterSlotRecord> own = inWorld ? world_->ownSlotRecord() : std::nullopt;

    const bool shopOpen = inWorld && pointShop_.windowState == kPointShopShown && pointShop_.state.open;
    const PointShopPreview& preview = pointShop_.state.preview;
    ShopModelPreviews::Costume costume;
    costume.active = shopOpen && own.has_value();
    costume.window = pointShop_.windowCounter;
    costume.revision = preview.costumeRevision;
    if (own)
        costume.record = CostumePreviewRecord(*own, preview.types, preview.ids);
    shopModelPreviews_->updateCostume(renderer, costume);

    ShopModelPreviews::Vehicle vehicle;
    vehicle.active = shopOpen;
    vehicle.window = pointShop_.windowCounter;
    vehicle.revision = preview.vehicleRevision;
    vehicle.set = preview.vehicleSet;
    vehicle.templateId = preview.vehicleTemplate;
    shopModelPreviews_->updateVehicle(renderer, vehicle);

    ShopModelPreviews::Cape cape;
    if (inWorld && own)
    {
        const CapeWindow& window = world_->market().cape();
        const CapeDesign& design = window.design();
        cape.active = window.open() && design.itemPlaced;
        if (cape.active)
            cape.record = CapePreviewRecord(*own, design.itemType, design.itemId, design.stateBytes());
    }
    shopModelPreviews_->updateCape(renderer, cape);
}

} // namespace native
