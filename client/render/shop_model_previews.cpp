/*
 * Builds the character, vehicle and cape models shown in shop previews on background threads and
 * hands them to the renderer from the thread that calls the updates. The three previews run
 * separately and share only the game data. Each update call is one polling step: it forgets its
 * state if the renderer changed, collects a finished load, uploads it if it is still wanted, then
 * starts a load for a new request or releases the model once the preview is inactive. A load
 * reaches the renderer only through a later update call, so the calls must keep coming. Tasks work
 * on copies and return their result through the future.
 */
#include "client/render/shop_model_previews.h"

#include "client/data/game_data.h"
#include "client/foundation/session_log.h"
#include "client/render/shop_previews.h"
#include "client/world/character_assembly.h"
#include "client/world/entity_model.h"
#include "client/world/entity_model_loading.h"
#include "client/world/roster_assembly.h"

#include <chrono>
#include <exception>

namespace native
{

namespace
{

// Polls without blocking: a zero wait only asks whether the result is there. The valid() test
// comes first because waiting on a future without a job is undefined. The jobs must be launched
// with std::launch::async, since a deferred one would never report ready.
template <typename Result> bool Finished(const std::future<Result>& job)
{
    return job.valid() && job.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace

// Replaces the whole equipment of a copy of the player's record and leaves its other bytes as they
// were. Types start at byte 42 and ids at byte 59, so slot 3 goes to bytes 45 and 62. The slot
// count must not exceed 17, the size of both arrays and the distance between the two ranges.
CharacterSlotRecord CostumePreviewRecord(const CharacterSlotRecord& own,
                                         const std::array<std::uint8_t, 17>& types,
                                         const std::array<std::uint8_t, 17>& ids)
{
    CharacterSlotRecord record = own;
    for (std::size_t slot = 0; slot < kSlotRecordEquipmentSlots; ++slot)
    {
        record.bytes[42 + slot] = types[slot];
        record.bytes[59 + slot] = ids[slot];
    }
    return record;
}

// Changes only the cloak slot and the six design bytes, 101 to 106, in a copy of the record, so
// the character keeps the rest of its own equipment in the preview.
CharacterSlotRecord CapePreviewRecord(const CharacterSlotRecord& own, std::uint8_t capeType,
                                      std::uint8_t capeId, const std::array<std::uint8_t, 6>& design)
{
    CharacterSlotRecord record = own;
    record.bytes[42 + kCloakEquipmentIndex] = capeType;
    record.bytes[59 + kCloakEquipmentIndex] = capeId;
    for (std::size_t i = 0; i < design.size(); ++i)
        record.bytes[101 + i] = design[i];
    return record;
}

// A size from the monster data counts only if it is flagged as present and above zero: 1.5 gives a
// scale of 150. Otherwise the scale is 80, the same as a size of 0.8 would give.
float VehiclePreviewScale(const EntityModel& model)
{
    if (model.monster && model.monster->hasPetSize && model.monster->pointShopSize > 0.0f)
        return 100.0f * model.monster->pointShopSize;
    return 80.0f;
}

// Log text. An empty first character is reported as 0 parts and 0 motions instead of being read,
// while the textures are counted for the whole scene.
std::string DescribePreviewCharacter(const CharacterScene& scene)
{
    const std::optional<CharacterAssembly>& character = scene.characters[0];
    const std::size_t parts = character ? character->parts.size() : 0;
    const std::size_t motions = character ? character->motions.size() : 0;
    return std::to_string(parts) + " parts, " + std::to_string(motions) + " motions, " +
           std::to_string(scene.textures.size()) + " textures";
}

// Lists the slots in order as type:id pairs parted by spaces, for example "5:12 0:0", so a pair's
// position in the log line tells its slot.
std::string DescribePreviewEquipment(const CharacterSlotRecord& record)
{
    std::string text;
    for (std::size_t slot = 0; slot < kSlotRecordEquipmentSlots; ++slot)
    {
        if (slot != 0)
            text += ' ';
        text += std::to_string(record.bytes[42 + slot]) + ':' + std::to_string(record.bytes[59 + slot]);
    }
    return text;
}

// What the point shop shows beside the character's parts: its wings and its creature.
std::string DescribePreviewAttachments(const CharacterScene& scene)
{
    // Each attachment brings its own leading comma, so the text can be appended directly to the
    // character's description and is empty when there is neither.
    const std::optional<CharacterAssembly>& character = scene.characters[0];
    std::string text;
    if (character && character->wing)
        text += ", wings";
    if (character && character->creature)
        text += ", creature";
    return text;
}

ShopModelPreviews::ShopModelPreviews(std::shared_ptr<const GameData> data) : data_(std::move(data)) {}

// Waits for running loads, so destruction can take as long as the slowest of them. A future whose
// result was already collected is no longer valid and must not be waited on.
ShopModelPreviews::~ShopModelPreviews()
{
    // The tasks read the game data this object shares; they end before it does.
    if (costume_.job.valid())
        costume_.job.wait();
    if (vehicle_.job.valid())
        vehicle_.job.wait();
    if (cape_.job.valid())
        cape_.job.wait();
}

// One step of the costume preview, identified by window and revision. While a load runs the call
// returns early, even if the request has changed or the preview was closed, so there is at most
// one costume job and its future is never overwritten while running.
void ShopModelPreviews::updateCostume(SceneRenderer* renderer, const Costume& costume)
{
    Pipeline<CostumeResult>& p = costume_;
    if (p.renderer != renderer)
    {
        // A new renderer holds no preview: every key starts again.
        p.renderer = renderer;
        // A load already running is not cancelled. Its result carries its own key, so it can still
        // be uploaded to the new renderer.
        p.requestedSet = p.appliedSet = p.uploaded = false;
    }
    const bool active = costume.active && renderer != nullptr;
    const Key key{costume.window, costume.revision};
    if (p.job.valid())
    {
        if (!Finished(p.job))
            return;
        // get() also makes the future invalid, which lets a new load start further down in this
        // same call.
        CostumeResult result = p.job.get();
        // The request may have changed during the load. A result for another key is dropped here,
        // and the code below then looks at the current key.
        if (active && result.key == key)
        {
            const auto logPreview = [&](const char* kind, const std::string& detail)
            {
                SessionLogPrintf(
                    "point shop preview %s (window %u revision %llu, tab %d item %u; equipment %s): %s", kind,
                    key.window, static_cast<unsigned long long>(key.revision), costume.tab, costume.item,
                    DescribePreviewEquipment(costume.record).c_str(), detail.c_str());
            };
            if (result.scene)
            {
                try
                {
                    UploadShopPreviewModel(*renderer, *result.scene);
                    p.uploaded = true;
                    logPreview("set", DescribePreviewCharacter(*result.scene) +
                                          DescribePreviewAttachments(*result.scene));
                }
                catch (const std::exception& failure)
                {
                    // A failed upload may have left part of the model behind, so the preview is
                    // emptied rather than kept half set.
                    ReleaseShopPreviewModel(*renderer);
                    p.uploaded = false;
                    logPreview("upload error", failure.what());
                }
            }
            else
                logPreview("not loaded", result.error);
            // Set after a failure too, so a costume that cannot be loaded is tried and logged
            // once, not on every call.
            p.applied = key;
            p.appliedSet = true;
        }
    }
    if (active)
    {
        // The same key arrives call after call; without this test each one would start another
        // load.
        if ((p.appliedSet && p.applied == key) || (p.requestedSet && p.requested == key))
            return;
        p.requested = key;
        p.requestedSet = true;
        std::shared_ptr<const GameData> data = data_;
        const CharacterSlotRecord record = costume.record;
        // The task outlives this call, so it captures copies: the shared pointer keeps the game
        // data alive, and the record cannot change under it.
        p.job = std::async(std::launch::async,
                           [data, record, key]()
                           {
                               CostumeResult result;
                               result.key = key;
                               // Errors become text in the result; otherwise get() would rethrow
                               // them inside a later update call.
                               try
                               {
                                   if (!data)
                                       throw std::runtime_error("Point shop preview without game data");
                                   result.scene = std::make_shared<const CharacterScene>(
                                       BuildWorldCharacter(*data, record));
                               }
                               catch (const std::exception& failure)
                               {
                                   result.error = failure.what();
                               }
                               return result;
                           });
        return;
    }
    // Reached only with no load running. Clearing the flags makes the release happen once and lets
    // the same key load again when the preview reopens.
    if (p.appliedSet && renderer != nullptr)
        ReleaseShopPreviewModel(*renderer);
    p.appliedSet = p.requestedSet = p.uploaded = false;
}

// Follows the same steps as the costume preview, but an active window may also have no vehicle
// chosen, which releases the model.
void ShopModelPreviews::updateVehicle(SceneRenderer* renderer, const Vehicle& vehicle)
{
    Pipeline<VehicleResult>& p = vehicle_;
    if (p.renderer != renderer)
    {
        p.renderer = renderer;
        p.requestedSet = p.appliedSet = p.uploaded = false;
    }
    const bool active = vehicle.active && renderer != nullptr;
    const Key key{vehicle.window, vehicle.revision};
    if (p.job.valid())
    {
        if (!Finished(p.job))
            return;
        VehicleResult result = p.job.get();
        // The result names only its template, so the requested key is checked as well. After a
        // renderer change that key is cleared, and a load begun before it is dropped and started
        // again.
        if (active && p.requestedSet && p.requested == key && vehicle.set &&
            result.templateId == vehicle.templateId)
        {
            const unsigned templateId = vehicle.templateId;
            if (result.model)
            {
                const bool idle = result.model->clips[kEntityIdleClip].has_value();
                try
                {
                    SetPreviewEntityModel(*renderer, *result.model, VehiclePreviewScale(*result.model));
                    // A model without the idle clip is still set on the renderer but not marked as
                    // uploaded.
                    p.uploaded = idle;
                    SessionLogPrintf("point shop vehicle set (window %u revision %llu, template %u): %zu "
                                     "parts, idle motion 6 %s",
                                     key.window, static_cast<unsigned long long>(key.revision), templateId,
                                     result.model->parts.size(), idle ? "present" : "missing (not drawn)");
                }
                catch (const std::exception& failure)
                {
                    ReleasePreviewEntityModel(*renderer);
                    p.uploaded = false;
                    SessionLogPrintf(
                        "point shop vehicle upload error (window %u revision %llu, template %u): %s",
                        key.window, static_cast<unsigned long long>(key.revision), templateId,
                        failure.what());
                }
            }
            else
            {
                // A failed load also removes the previous vehicle, so it does not stay on show
                // under the new key.
                ReleasePreviewEntityModel(*renderer);
                p.uploaded = false;
                SessionLogPrintf("point shop vehicle not loaded (window %u revision %llu, template %u): %s",
                                 key.window, static_cast<unsigned long long>(key.revision), templateId,
                                 result.error.c_str());
            }
            p.applied = key;
            p.appliedSet = true;
        }
    }
    if (active && vehicle.set)
    {
        if ((p.appliedSet && p.applied == key) || (p.requestedSet && p.requested == key))
            return;
        p.requested = key;
        p.requestedSet = true;
        std::shared_ptr<const GameData> data = data_;
        const std::uint16_t templateId = vehicle.templateId;
        p.job = std::async(std::launch::async,
                           [data, templateId]()
                           {
                               // The model and the error text both come back from this call; a
                               // null model is what the update treats as a failed load.
                               SharedModelBuild built = ShareModelBuild(
                                   [&]
                                   {
                                       if (!data)
                                           throw std::runtime_error("Point shop vehicle without game data");
                                       return LoadMonsterModel(*data, templateId, true);
                                   });
                               VehicleResult result;
                               result.templateId = templateId;
                               result.model = std::move(built.model);
                               result.error = std::move(built.error);
                               return result;
                           });
        return;
    }
    if (p.appliedSet && renderer != nullptr)
        ReleasePreviewEntityModel(*renderer);
    p.appliedSet = p.uploaded = false;
    if (!active)
        p.requestedSet = false;
}

// Here the whole character record is the key instead of window and revision, so any changed byte,
// such as one of the design, starts a new load. Empty optionals take the place of the separate
// flags.
void ShopModelPreviews::updateCape(SceneRenderer* renderer, const Cape& cape)
{
    CapePipeline& p = cape_;
    if (p.renderer != renderer)
    {
        p.renderer = renderer;
        p.requested.reset();
        p.applied.reset();
        p.uploaded = false;
    }
    const bool active = cape.active && renderer != nullptr;
    if (p.job.valid())
    {
        if (!Finished(p.job))
            return;
        CapeResult result = p.job.get();
        if (active && result.record == cape.record)
        {
            if (result.scene)
            {
                try
                {
                    SetEmblemPreviewModel(*renderer, *result.scene);
                    p.uploaded = true;
                    SessionLogPrintf("npc: cape preview set (design %u %u %u): %s", result.record.bytes[101],
                                     result.record.bytes[102], result.record.bytes[103],
                                     DescribePreviewCharacter(*result.scene).c_str());
                }
                catch (const std::exception& failure)
                {
                    // The model before stays (it lacks nothing the window needs).
                    SessionLogPrintf("npc: cape preview upload error: %s", failure.what());
                }
            }
            else
                SessionLogPrintf("npc: cape preview not loaded: %s", result.error.c_str());
            // Also recorded when the load or upload failed, so the same record is not tried again
            // while the preview stays active.
            p.applied = result.record;
        }
    }
    if (active)
    {
        // An empty optional compares unequal to every record, so the first request always passes.
        if (p.applied == cape.record || p.requested == cape.record)
            return;
        p.requested = cape.record;
        std::shared_ptr<const GameData> data = data_;
        const CharacterSlotRecord record = cape.record;
        p.job = std::async(std::launch::async,
                           [data, record]()
                           {
                               CapeResult result;
                               result.record = record;
                               try
                               {
                                   if (!data)
                                       throw std::runtime_error("Cape preview without game data");
                                   result.scene = std::make_shared<const CharacterScene>(
                                       BuildWorldCharacter(*data, record));
                               }
                               catch (const std::exception& failure)
                               {
                                   result.error = failure.what();
                               }
                               return result;
                           });
        return;
    }
    // The applied record is what tells that there may be a model to release; once it is reset,
    // further inactive calls do nothing.
    if (p.applied && renderer != nullptr)
        ReleaseEmblemPreviewModel(*renderer);
    p.requested.reset();
    p.applied.reset();
    p.uploaded = false;
}

} // namespace native
