#include "client/world/entity_model_loading.h"

#include "client/data/game_data.h"
#include "client/data/tables/actor_definitions.h"
#include "client/foundation/game_text.h"
#include "client/world/character_tables.h"
#include "client/world/nearby_entities.h"

#include <mutex>
#include <stdexcept>

namespace native
{
namespace
{

// The monster catalog of one game data handle, read on first use and then only read.
class MonsterCatalogOnce
{
  public:
    explicit MonsterCatalogOnce(std::shared_ptr<const GameData> data) : data_(std::move(data)) {}

    std::shared_ptr<const std::vector<ModelCatalogRecord>> get()
    {
        std::lock_guard lock(mutex_);
        if (!catalog_)
        {
            const WipedAssetBytes bytes(data_->read(kMonsterModelCatalog));
            catalog_ = std::make_shared<const std::vector<ModelCatalogRecord>>(ReadModelCatalog(bytes.bytes()));
        }
        return catalog_;
    }
    const GameData& data() const { return *data_; }

  private:
    std::shared_ptr<const GameData> data_;
    std::mutex mutex_;
    std::shared_ptr<const std::vector<ModelCatalogRecord>> catalog_;
};

EntityModel AssembleMonsterFromCatalog(const GameData& data, const std::vector<ModelCatalogRecord>& catalog,
                                       std::uint16_t number)
{
    const std::shared_ptr<const std::vector<MonsterRecord>> definitions = SharedMonsterDefinitions(data);
    if (number >= definitions->size())
        throw std::runtime_error("Monster template outside original source");
    const MonsterRecord& definition = (*definitions)[number];
    if (definition.modelNumber >= catalog.size())
        throw std::runtime_error("Monster model outside original catalog");
    const ModelCatalogRecord& record = catalog[definition.modelNumber];
    for (const std::size_t slot : {kEntityWalkClip, kEntityRunClip, kEntityIdleClip})
        if (!EntityClipSlotUsable(record.clips[slot]))
            throw std::runtime_error("Monster source has no ordinary walk/run/idle clip");
    bool geometry = false;
    for (const MonsterModelPart& part : record.parts)
        geometry = geometry || !part.first.empty();
    if (!geometry)
        throw std::runtime_error("Monster source has no ordinary geometry");
    EntityModel model = AssembleEntityModel(data, u"Monster", record);
    model.monster = definition;
    for (std::size_t i = 0; i < record.sounds.size(); ++i)
        model.soundNames[i] = record.sounds[i];
    model.soundNames[record.sounds.size()] = record.overrideText.value_or("");
    model.events = record.events;
    return model;
}

} // namespace

EntityModel AssembleMonsterEntityModel(const GameData& data, std::uint16_t number)
{
    const WipedAssetBytes bytes(data.read(kMonsterModelCatalog));
    return AssembleMonsterFromCatalog(data, ReadModelCatalog(bytes.bytes()), number);
}

EntityModelLoader MakeNearbyEntityModelLoader(std::shared_ptr<const GameData> data)
{
    auto catalog = std::make_shared<MonsterCatalogOnce>(std::move(data));
    return [catalog](const EntityModelRequest& request, std::string& asset) -> LoadedEntityModel
    {
        if (request.key.first != kEntityMonster)
        {
            asset = "Npc\\Npc.MON";
            throw std::runtime_error("NPC models are chosen by their NPC table, which the nearby record does not keep");
        }
        asset = WideToUtf8(kMonsterModelCatalog);
        const auto records = catalog->get();
        auto model = std::make_shared<EntityModel>(AssembleMonsterFromCatalog(catalog->data(), *records, request.type));
        LoadedEntityModel loaded;
        loaded.uploadableClips = model->isReady(false);
        if (model->clips[kEntityIdleClip])
            loaded.idleMotion = static_cast<std::uint32_t>(kEntityIdleClip);
        loaded.model = std::move(model);
        return loaded;
    };
}

} // namespace native
