/*
 * Builds deferred draw callbacks for a previewed character and a previewed vehicle. Each callback
 * holds a reference to its context and reads it when invoked, so the context must still exist at
 * that moment.
 */
#include "client/render/preview_model_draws.h"

namespace native
{

std::function<void()> DrawPointShopCharacter(const PreviewCharacterContext& context)
{
    return [&context]
    {
        // The model draws never set the transform, so it goes in first.
        context.list.setGraphicsRoot32BitConstants(0, 16, context.transform.data(), 0);
        // Pass 0 goes before the attachments and pass 1 after them. The false given to the
        // attachments keeps their motion from advancing.
        context.model.drawCharacterModel(context.list, context.pose, context.frameSlot, 0, 1.0f, false);
        context.model.drawCharacterAttachments(context.list, context.frameSlot, 1.0f, context.dt, false);
        context.model.drawCharacterModel(context.list, context.pose, context.frameSlot, 1, 1.0f, false);
        context.model.drawCharacterEquipment(context.list, context.frameSlot, context.viewProjection);
    };
}

std::function<void()> DrawPointShopVehicle(const PreviewVehicleContext& context)
{
    return [&context]
    {
        context.list.setGraphicsRoot32BitConstants(0, 16, context.transform.data(), 0);
        context.model.drawCharacterModel(context.list, context.pose, context.frameSlot, 0, context.factor,
                                         false);
    };
}

} // namespace native
