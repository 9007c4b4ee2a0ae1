/*
 * Turns monster, mount, NPC and strip numbers or names into assembled models. The single-model
 * loaders look up a catalog record, test its clip names, geometry and clip files, and only then
 * call AssembleEntityModel, so a record known to be unusable is declined before the costly reads.
 * The loaders for monsters, mounts and NPCs share cached catalogs, while the strip loader and
 * AssembleMonsterEntityModel read theirs afresh. The nearby loader at the end picks the monster or
 * NPC path for a job and turns a declined build into an exception; motion facts and click sizes
 * are derived from the finished model.
 */
#include "client/world/entity_model_loading.h"

#include "client/data/game_data.h"
#include "client/data/tables/actor_definitions.h"
#include "client/data/tables/monster_nameplates.h"
#include "client/foundation/game_text.h"
#include "client/world/character_parts.h"
#include "client/world/character_placement.h"
#include "client/world/character_tables.h"
#include "client/world/name_heights.h"
#include "client/world/nearby_entities.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

using ModelCatalog = std::vector<ModelCatalogRecord>;

// Reads the file on every call; SharedCatalog puts the cache in front of it.
ModelCatalog ReadCatalogFile(const GameData& data, std::u16string_view path)
{
    const WipedAssetBytes bytes(data.read(path));
    return ReadModelCatalog(bytes.bytes());
}

// A catalog read once per game data handle and then shared, read only, by every loader.
std::shared_ptr<const ModelCatalog> SharedCatalog(const GameData& data, std::string_view key, std::u16string_view path)
{
    // The key, not the path, identifies the cached catalog, so two catalogs must never use the
    // same key.
    return data.originalTables().get(key, [&] { return ReadCatalogFile(data, path); });
}

// Looks at mesh names alone, by the same test the assembly uses to skip a part, so a record that
// passes has at least one mesh to read.
bool RecordHasGeometry(const ModelCatalogRecord& record)
{
    for (const MonsterModelPart& part : record.parts)
        if (!part.first.empty())
            return true;
    return false;
}

// The model's sounds (the eight of the record, then its extra reference) and events.
void TakeSoundsAndEvents(EntityModel& model, const ModelCatalogRecord& record)
{
    // The i + 1 bound keeps the last of the nine slots free for the extra reference, so sounds
    // fill slots 0 to 7 at most.
    for (std::size_t i = 0; i < record.sounds.size() && i + 1 < model.soundNames.size(); ++i)
        model.soundNames[i] = record.sounds[i];
    // A record without the extra reference leaves an empty name in slot 8.
    model.soundNames[model.soundNames.size() - 1] = record.overrideText.value_or("");
    model.events = record.events;
}

// Leaves model empty and modelless false, which is how callers tell a declined build from the
// other two answers.
EntityModelBuild Declined(std::string text)
{
    EntityModelBuild build;
    build.failure = std::move(text);
    return build;
}

// Takes the catalog by reference so that the cached and the freshly read one go through the same
// checks. Numbers outside the definitions or the catalog throw, while a record that exists but
// cannot be drawn is declined.
EntityModelBuild BuildMonster(const GameData& data, const ModelCatalog& catalog, std::uint16_t number, bool idleOnly)
{
    const std::shared_ptr<const std::vector<MonsterRecord>> definitions = SharedMonsterDefinitions(data);
    if (number >= definitions->size())
        throw std::runtime_error("Monster template outside original source");
    // Refers into the shared table, so definitions must stay held until the record has been copied
    // into the model.
    const MonsterRecord& definition = (*definitions)[number];
    if (definition.modelNumber >= catalog.size())
        throw std::runtime_error("Monster model outside original catalog");
    const ModelCatalogRecord record = catalog[definition.modelNumber];
    // With idleOnly only slot 6 is tested; otherwise slots 0, 1 and 6 must all name a file.
    for (const std::size_t slot : {kEntityWalkClip, kEntityRunClip, kEntityIdleClip})
        if ((!idleOnly || slot == kEntityIdleClip) && !EntityClipSlotUsable(record.clips[slot]))
            return Declined("Monster source has no ordinary walk/run/idle clip");
    if (!RecordHasGeometry(record))
        return Declined("Monster source has no ordinary geometry");
    // Must come before the assembly, where a missing clip file would throw instead of being
    // declined.
    if (!ModelClipFilesExist(data, u"Monster", record))
        return Declined("Monster model has a missing original clip");
    EntityModelBuild build;
    build.model = AssembleEntityModel(data, u"Monster", record);
    build.model->monster = definition;
    // The model takes its row of the table's nameplate part; a model the rows do not reach
    // is not the monster the table describes.
    build.model->nameplate = NameplateForMonsterModel(data, number, true, build.model->monster.has_value());
    TakeSoundsAndEvents(*build.model, record);
    return build;
}

} // namespace

// Tests presence, not content: a damaged clip still passes and throws later in the assembly. A
// record with no usable slot passes as well.
bool ModelClipFilesExist(const GameData& data, std::u16string_view folder, const ModelCatalogRecord& record)
{
    const std::u16string clips = JoinGamePath(folder, u"ANI");
    for (const std::string& name : record.clips)
        if (EntityClipSlotUsable(name) && !data.exists(JoinGamePath(clips, GameTextToWide(name))))
            return false;
    return true;
}

bool MonsterOrNpcClipFilesExist(const GameData& data, bool npc, const ModelCatalogRecord& record)
{
    return ModelClipFilesExist(data, npc ? u"Npc" : u"Monster", record);
}

// Gives a background build one result to hand over, with exceptions turned into text. A modelless
// build has no model and an empty failure, so both fields come back empty and its actor is not
// passed on.
SharedModelBuild ShareModelBuild(const std::function<EntityModelBuild()>& build)
{
    SharedModelBuild result;
    try
    {
        EntityModelBuild built = build();
        if (built.model)
            result.model = std::make_shared<const EntityModel>(std::move(*built.model));
        else
            result.error = built.failure;
    }
    catch (const std::exception& failure)
    {
        result.error = failure.what();
    }
    return result;
}

EntityModelBuild LoadMonsterModel(const GameData& data, std::uint16_t number, bool idleOnly)
{
    // The temporary shared pointer lives until the whole call returns, so the catalog reference
    // stays valid throughout the build.
    return BuildMonster(data, *SharedCatalog(data, "Monster.MON models", kMonsterModelCatalog), number, idleOnly);
}

EntityModelBuild LoadMountModel(const GameData& data, std::uint8_t race, std::uint8_t index)
{
    static constexpr const char16_t* kMountCatalogs[4] = {
        u"Vehicle\\Vehicle_Hu_01.MON", u"Vehicle\\vehicle_El_01.MON", u"Vehicle\\Vehicle_Vi_01.MON",
        u"Vehicle\\Vehicle_De_01.MON"};
    // Must precede the table lookup below, which has entries for races 0 to 3 only.
    if (race >= 4)
        return Declined("Mount race outside the four vehicle catalogs");
    // One cache key for each race, such as "Vehicle MON models 2", keeps the four catalogs apart.
    const std::string key = "Vehicle MON models " + std::to_string(race);
    const std::shared_ptr<const ModelCatalog> catalog = SharedCatalog(data, key, kMountCatalogs[race]);
    if (index >= catalog->size())
        return Declined("Mount record outside the original vehicle catalog");
    const ModelCatalogRecord& record = (*catalog)[index];
    if (!EntityClipSlotUsable(record.clips[kEntityIdleClip]))
        return Declined("Mount source has no ordinary idle clip 6");
    if (!RecordHasGeometry(record))
        return Declined("Mount source has no ordinary geometry");
    if (!ModelClipFilesExist(data, u"Vehicle", record))
        return Declined("Mount model has a missing original clip");
    EntityModelBuild build;
    build.model = AssembleEntityModel(data, u"Vehicle", record);
    TakeSoundsAndEvents(*build.model, record);
    return build;
}

EntityModelBuild LoadNpcModel(const GameData& data, std::uint8_t table, std::uint16_t ordinal, bool moving)
{
    const std::shared_ptr<const NpcActorMap> actors = SharedNpcActorDefinitions(data);
    // Stands when the table is outside 1 to 13, the ordinal is 0 or no definition is found; its
    // model number 0 then leads to catalog record 0.
    NpcActor actor{table, ordinal, 0, 0, 0, 0, {}};
    if (table >= 1 && table <= 13 && ordinal != 0)
    {
        // The table sits above the 16 bits of the ordinal, so keys cannot collide: table 3,
        // ordinal 5 gives 3 * 65536 + 5 = 196613.
        const auto found = actors->find(std::uint32_t{table} << 16 | ordinal);
        if (found != actors->end())
            actor = found->second;
    }
    // Answered before the catalog is read, so this model number is never checked against the
    // catalog's size.
    if (actor.modelNumber == kModelFreeNpcModel)
    {
        EntityModelBuild build;
        build.modelless = true;
        build.actor = actor;
        return build;
    }
    const std::shared_ptr<const ModelCatalog> catalog = SharedCatalog(data, "Npc.MON models", kNpcModelCatalog);
    if (actor.modelNumber >= catalog->size())
        throw std::runtime_error("NPC template model outside original catalog");
    const ModelCatalogRecord& record = (*catalog)[actor.modelNumber];
    if (!EntityClipSlotUsable(record.clips[kEntityIdleClip]))
        return Declined("NPC source has no ordinary idle clip 6");
    if (!RecordHasGeometry(record))
        return Declined("NPC source model has no ordinary geometry");
    if (moving)
    {
        // Movement problems never fail the load: an NPC with unusable rates just stands.
        try
        {
            // Called only for its exception; the rate itself is not kept.
            NpcLocomotionRate(actor, true);
        }
        catch (const std::runtime_error&)
        {
            // From here the NPC counts as standing: the walk/run test is passed over and both
            // clips are cleared below.
            moving = false;
        }
        if (moving && (!EntityClipSlotUsable(record.clips[kEntityWalkClip]) ||
                       !EntityClipSlotUsable(record.clips[kEntityRunClip])))
            return Declined("NPC source has no ordinary walk/run clip");
    }
    // Looks at the full record, so the files of the slots cleared below must exist too.
    if (!ModelClipFilesExist(data, u"Npc", record))
        return Declined("NPC model has a missing original clip");
    // An NPC plays its idle, its action (2) and its fidget (8), and walks and runs only when
    // it moves.
    ModelCatalogRecord drawn = record;
    // An emptied name makes the assembly skip the slot, which saves its read and its share of the
    // budget. The work is done on a copy because the catalog record is shared.
    for (const std::size_t slot : {3, 4, 5, 7})
        drawn.clips[slot].clear();
    // A moving NPC keeps slots 0, 1, 2, 6 and 8, a standing one 2, 6 and 8.
    if (!moving)
    {
        drawn.clips[kEntityWalkClip].clear();
        drawn.clips[kEntityRunClip].clear();
    }
    EntityModelBuild build;
    build.model = AssembleEntityModel(data, u"Npc", drawn);
    // The height is raw file bits, so it may be anything. NaN fails both comparisons and needs the
    // isfinite test; 10000 is kept, 10001 becomes 0.
    if (!std::isfinite(build.model->nameHeight) || build.model->nameHeight < 0.0f || build.model->nameHeight > 10000.0f)
        build.model->nameHeight = 0.0f;
    build.model->npcActor = actor;
    return build;
}

// One bad record does not stop the rest: a missing clip file or a runtime_error from the assembly
// leaves its entry empty. Failures of the catalog itself still throw.
std::vector<std::optional<EntityModel>> LoadStripModels(const GameData& data, std::string_view name)
{
    const ModelCatalog catalog = ReadCatalogFile(data, JoinGamePath(u"Strip", GameTextToWide(std::string(name))));
    std::vector<std::optional<EntityModel>> models;
    models.reserve(catalog.size());
    for (const ModelCatalogRecord& record : catalog)
    {
        std::optional<EntityModel> model;
        if (ModelClipFilesExist(data, u"Strip", record))
        {
            try
            {
                model = AssembleEntityModel(data, u"Strip", record);
            }
            catch (const std::runtime_error&)
            {
                model.reset();
            }
        }
        // Pushed whether built or not, so entry i belongs to catalog record i.
        models.push_back(std::move(model));
    }
    return models;
}

EntityModel AssembleMonsterEntityModel(const GameData& data, std::uint16_t number)
{
    EntityModelBuild build = BuildMonster(data, ReadCatalogFile(data, kMonsterModelCatalog), number, false);
    if (!build.model)
        throw std::runtime_error(build.failure);
    return std::move(*build.model);
}

// Undoes the layout TakeSoundsAndEvents made: the last sound slot becomes the appear sound and the
// ones before it the cues. An NPC's model has no sounds set, so its names are empty.
EntityMotionFacts MotionFactsOf(const EntityModel& model)
{
    EntityMotionFacts facts;
    facts.monster = model.monster;
    facts.npcActor = model.npcActor;
    // Bounded by both arrays; a slot without a clip keeps the default frame count.
    for (std::size_t slot = 0; slot < model.clips.size() && slot < facts.clipFrames.size(); ++slot)
        if (model.clips[slot])
            facts.clipFrames[slot] = static_cast<float>(model.clips[slot]->lastFrame);
    facts.appearSound = model.soundNames[model.soundNames.size() - 1];
    for (std::size_t i = 0; i < facts.cueNames.size() && i + 1 < model.soundNames.size(); ++i)
        facts.cueNames[i] = model.soundNames[i];
    facts.nameHeight = model.nameHeight;
    return facts;
}

std::optional<EntityPickSize> EntityPickSizeOf(const EntityMotionFacts& facts)
{
    EntityPickSize size;
    try
    {
        if (facts.monster)
        {
            // The definition holds the full width: 3 gives 1.5 on each side.
            size.halfWidth = static_cast<float>(facts.monster->value3) * 0.5f;
            size.height = MonsterNameHeight(facts.nameHeight, facts.monster->sizeClass);
        }
        else if (facts.npcActor)
        {
            const NpcActor& actor = *facts.npcActor;
            size.halfWidth = actor.table == 12 || actor.modelNumber == kModelFreeNpcModel ? 1.0f : 0.3f;
            size.height = NpcNameHeight(actor.modelNumber, actor.table, actor.modelNumber, facts.nameHeight);
        }
    }
    catch (const std::runtime_error&)
    {
        // A height outside the loader's range leaves the figure without a strip to click.
        return std::nullopt;
    }
    // Written as negated comparisons so that NaN is refused along with zero and negative sizes.
    // Facts with neither a monster nor an NPC still have both sizes at 0 and end here.
    if (!(size.halfWidth > 0.0f) || !(size.height > 0.0f))
        return std::nullopt;
    return size;
}

EntityPickSize StandInPickSize(std::int32_t kind, std::uint8_t npcTable, std::uint8_t monsterWidth)
{
    constexpr float kStandingFigureHeight = 2.15f;
    // Half of the width byte: 3 gives 1.5, and 0 falls back to 0.6. Every kind other than a
    // monster is sized as an NPC.
    if (kind == kEntityMonster)
        return {monsterWidth != 0 ? static_cast<float>(monsterWidth) * 0.5f : 0.6f, kStandingFigureHeight};
    return {npcTable == 12 ? 1.0f : 0.3f, kStandingFigureHeight};
}

EntityModelLoader MakeNearbyEntityModelLoader(std::shared_ptr<const GameData> data)
{
    // Holds its own share of the game data, which therefore lives as long as the loader does. The
    // asset name is set before loading starts, so the caller has it even when the load throws.
    return [data](const EntityModelRequest& request, std::string& asset) -> LoadedEntityModel
    {
        EntityModelBuild build;
        if (request.key.first == kEntityNpc)
        {
            asset = WideToUtf8(kNpcModelCatalog);
            // Whether the server will walk it is not known yet: with its walk and run clips when
            // it has them, else standing (it is then not walked).
            build = LoadNpcModel(*data, request.table, request.type, true);
            // Matches the declined text of LoadNpcModel word for word; changing it in one place
            // alone would lose the standing fallback. Other declines are not retried.
            if (!build.model && !build.modelless && build.failure == "NPC source has no ordinary walk/run clip")
                build = LoadNpcModel(*data, request.table, request.type, false);
            // Must come before the test for a missing model, which would otherwise throw for an
            // NPC that has none by design.
            if (build.modelless)
            {
                // No model to load: the definition alone, for the strip it is clicked by.
                EntityMotionFacts facts;
                facts.npcActor = build.actor;
                LoadedEntityModel loaded;
                loaded.motion = std::make_shared<const EntityMotionFacts>(std::move(facts));
                return loaded;
            }
        }
        else
        {
            asset = WideToUtf8(kMonsterModelCatalog);
            build = LoadMonsterModel(*data, request.type, false);
        }
        // A job reports failure by exception, so a declined build becomes one here.
        if (!build.model)
            throw std::runtime_error(build.failure);
        auto model = std::make_shared<EntityModel>(std::move(*build.model));
        LoadedEntityModel loaded;
        loaded.uploadableClips = model->isReady(false);
        // Left unset without an idle clip, so slot 6 is named only when it holds one.
        if (model->clips[kEntityIdleClip])
            loaded.idleMotion = static_cast<std::uint32_t>(kEntityIdleClip);
        loaded.motion = std::make_shared<const EntityMotionFacts>(MotionFactsOf(*model));
        // Moved last, because the readiness test and the motion facts above still read through
        // this pointer.
        loaded.model = std::move(model);
        return loaded;
    };
}

} // namespace native
