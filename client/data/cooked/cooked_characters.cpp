/*
 * Reads cooked character tables into plain records. The readers share one course: verify the tag
 * and table id, walk the stored rows in order, copy strings and numbers out, and raise an error on
 * an absent list or a broken limit. No state is shared between them, and what they return holds
 * copies, so the input bytes may go afterwards.
 */
#include "client/data/cooked/cooked_characters.h"

#include "client/data/cooked/cooked_asset_fields.h"
#include "client/data/cooked/cooked_characters_generated.h"
#include "client/data/cooked/cooked_verify.h"

namespace native
{
namespace
{

constexpr std::size_t kMaxActions = 4096;
constexpr std::size_t kMaxModelParts = 10;

} // namespace

std::vector<CharacterActionEntry> ReadCookedActionTable(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    const auto* root =
        VerifyCookedHeader<cooked::CookedActionTable>(buffer.view(), CookedFourCc("ALT_"), "NCHR");
    std::vector<CharacterActionEntry> actions;
    for (const cooked::CharacterAction* action : *RequiredCookedField(root->actions(), "actions"))
    {
        // The braces fill CharacterActionEntry by position, so its member order must match: name,
        // mode, next, scalarA, scalarB.
        actions.push_back({CookedBytesToString(action->name()), action->mode(), action->next(),
                           action->scalarA(), action->scalarB()});
    }
    // Counted after the loop: 4096 actions pass, 4097 fail.
    if (actions.size() > kMaxActions)
    {
        RaiseCookedError("action table holds more than 4096 actions");
    }
    return actions;
}

ModelEntryTable ReadCookedModelEntryTable(std::span<const std::uint8_t> bytes, bool isItemTable)
{
    const CookedBytes buffer(bytes);
    // The same layout serves both kinds, so only the id keeps an item table from being read as a
    // multi-part one.
    const auto* root = VerifyCookedHeader<cooked::CookedModelEntryTable>(
        buffer.view(), isItemTable ? CookedFourCc("ITM_") : CookedFourCc("MLT_"), "NCHR");
    ModelEntryTable table;
    table.meshNames = ReadCookedNameList(root->meshes());
    table.textureNames = ReadCookedNameList(root->textures());
    for (const cooked::ModelEntry* entry : *RequiredCookedField(root->entries(), "entries"))
    {
        ModelEntryRecord record;
        record.mesh = entry->mesh();
        record.texture = entry->texture();
        record.scalar = entry->scalar();
        record.value = entry->value();
        // Without the flag the record keeps its default colour members, whatever the table stores
        // there.
        if (entry->hasColour())
        {
            record.colour = entry->colour();
            record.colourScalarA = entry->colourScalarA();
            record.colourScalarB = entry->colourScalarB();
            record.hasColour = 1;
        }
        table.entries.push_back(record);
    }
    return table;
}

std::vector<MonsterModelRecord> ReadCookedMonsterModels(std::span<const std::uint8_t> bytes)
{
    const CookedBytes buffer(bytes);
    const auto* root =
        VerifyCookedHeader<cooked::CookedMonsterModelTable>(buffer.view(), CookedFourCc("MON_"), "NCHR");
    std::vector<MonsterModelRecord> records;
    for (const cooked::MonsterModel* model : *RequiredCookedField(root->records(), "model records"))
    {
        MonsterModelRecord record;
        record.kind = model->kind();
        std::vector<std::string> clips = ReadCookedNameList(model->clips());
        std::vector<std::string> sounds = ReadCookedNameList(model->sounds());
        // This has to come before the moves below, which write one element per stored name into
        // the record's fixed lists; a longer list would run past their end and a shorter one would
        // leave gaps.
        if (clips.size() != record.clips.size() || sounds.size() != record.sounds.size())
        {
            RaiseCookedError("model record clip or sound list has the wrong length");
        }
        std::move(clips.begin(), clips.end(), record.clips.begin());
        std::move(sounds.begin(), sounds.end(), record.sounds.begin());
        if (model->hasOverride())
        {
            // With the flag and no text this gives an empty string, which differs from an override
            // that is not set.
            record.overrideText = CookedBytesToString(model->overrideText());
        }
        for (const cooked::ModelPart* part : *RequiredCookedField(model->parts(), "model parts"))
        {
            record.parts.push_back({CookedBytesToString(part->first()), CookedBytesToString(part->second())});
        }
        if (record.parts.size() > kMaxModelParts)
        {
            RaiseCookedError("model record has more than 10 parts");
        }
        record.value = model->value();
        for (const cooked::ModelEvent* event : *RequiredCookedField(model->events(), "model events"))
        {
            record.events.emplace_back(event->first(), event->second());
        }
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace native
