/*
 * Turns the bytes of a cooked world into a WorldFile. The payload is verified first; then the
 * terrain or the dungeon name is read, depending on isField, followed by the placements and the
 * contents that both kinds share, and the finished record goes through CheckWorldRecord. All steps
 * read from one root that points into the verified buffer, so the results are gathered in the
 * WorldFile before that buffer goes away.
 */
#include "client/data/cooked/cooked_world.h"

#include "client/data/cooked/cooked_asset_fields.h"
#include "client/data/cooked/cooked_verify.h"
#include "client/data/cooked/cooked_world_generated.h"
#include "client/data/cooked/world_asset_checks.h"

namespace native
{
namespace
{

// A field added to or removed from one side so that its size changes stops the build here. The
// asserts compare sizes only, not the order or meaning of fields, so a native row and its cooked
// struct have to be edited together.
static_assert(sizeof(WorldPlacementRow) == sizeof(cooked::PlacementRow));
static_assert(sizeof(WorldManiRow) == sizeof(cooked::ManiRow));
static_assert(sizeof(WorldEffectRow) == sizeof(cooked::EffectRow));
static_assert(sizeof(WorldObjectPlacement) == sizeof(cooked::ObjectPlacement));
static_assert(sizeof(WorldMusicZone) == sizeof(cooked::MusicZone));
static_assert(sizeof(WorldAmbientSound) == sizeof(cooked::AmbientSound));
static_assert(sizeof(WorldNpcRow) == sizeof(cooked::NpcRow));

// Runs only for field worlds; for a dungeon the terrain members of the WorldFile keep their
// initial values.
void ReadFieldTerrain(const cooked::CookedWorld& root, WorldFile& world)
{
    world.terrainExtent = root.terrainExtent();
    // The size is derived from the extent by integer division and is not stored separately: an
    // extent of 256 gives 129.
    world.terrainSize = world.terrainExtent / 2 + 1;
    const auto* heights = RequiredCookedField(root.heights(), "world heights");
    world.heights.assign(heights->begin(), heights->end());
    const auto* materials = RequiredCookedField(root.materials(), "world materials");
    world.materials.assign(materials->begin(), materials->end());
    for (const cooked::WorldLayer* layer : *RequiredCookedField(root.layers(), "world layers"))
    {
        world.layers.push_back({CookedBytesToString(layer->texture()),
                                static_cast<float>(layer->tiling()),
                                CookedBytesToString(layer->reference())});
    }
    world.terrainReference = CookedBytesToString(root.terrainReference());
}

void ReadPlacements(const cooked::CookedWorld& root, WorldFile& world)
{
    const auto* lists = RequiredCookedField(root.placements(), "world placements");
    // The number of lists must match the destination exactly before the loop, because k indexes
    // both sides.
    if (lists->size() != world.placements.size())
    {
        RaiseCookedError("world needs its seven placement lists");
    }
    for (flatbuffers::uoffset_t k = 0; k < lists->size(); ++k)
    {
        const cooked::PlacementList* list = lists->Get(k);
        world.placements[k].names = ReadCookedNamedList(list->names(), "placement names");
        world.placements[k].rows = RequiredCookedStructs<WorldPlacementRow>(list->rows(), "placement rows");
    }
}

WorldEnvironment ReadContents(const cooked::CookedWorld& root)
{
    WorldEnvironment contents;
    contents.maniAssets = ReadCookedNamedList(root.maniAssets(), "MANI assets");
    contents.maniRows = RequiredCookedStructs<WorldManiRow>(root.maniRows(), "MANI rows");
    contents.maniText = CookedBytesToString(root.maniText());
    contents.effects = RequiredCookedStructs<WorldEffectRow>(root.effects(), "effects");
    for (const cooked::WorldObject* object : *RequiredCookedField(root.objects(), "objects"))
    {
        WorldObjectRecord record;
        record.name = CookedBytesToString(object->name());
        // The placement is fetched as a required field before its three vectors are read, since
        // FlatBuffers returns a null pointer for a struct field that is absent.
        const auto* placement = RequiredCookedField(object->placement(), "object placement");
        record.placement = {ToCookedVec3(placement->position()), ToCookedVec3(placement->directionA()),
                            ToCookedVec3(placement->directionB())};
        contents.objects.push_back(std::move(record));
    }
    contents.musicAssets = ReadCookedNamedList(root.musicAssets(), "music assets");
    contents.musicZones = RequiredCookedStructs<WorldMusicZone>(root.musicZones(), "music zones");
    contents.soundAssets = ReadCookedNamedList(root.soundAssets(), "sound assets");
    for (const cooked::SoundZone* zone : *RequiredCookedField(root.soundZones(), "sound zones"))
    {
        WorldSoundZone record;
        const auto* sounds = RequiredCookedField(zone->sounds(), "sound zone sounds");
        // The sounds are copied out of the buffer into the record, which outlives it.
        record.sounds.assign(sounds->begin(), sounds->end());
        record.first = RequiredWorldVector(zone->first());
        record.second = RequiredWorldVector(zone->second());
        contents.soundZones.push_back(std::move(record));
    }

    contents.ambientSounds = RequiredCookedStructs<WorldAmbientSound>(root.ambientSounds(), "ambient sounds");
    // A portal's index is its position in the list, starting at 0, so changing the order of the
    // portals in the cooked data renumbers them.
    std::uint8_t portalIndex = 0;
    for (const cooked::Portal* portal : *RequiredCookedField(root.portals(), "portals"))
    {
        contents.portals.push_back({portalIndex++, ToCookedVec3(portal->first()),
                                    ToCookedVec3(portal->second()), portal->scalar(), portal->byteValue(),
                                    portal->shortValue(), ToCookedVec3(portal->third())});
    }
    for (const cooked::NamedBox* box : *RequiredCookedField(root.namedBoxes(), "named boxes"))
    {
        WorldNamedBox record;
        record.first = RequiredWorldVector(box->first());
        record.second = RequiredWorldVector(box->second());
        record.scalar = box->scalar();
        record.name = CookedBytesToString(box->name());
        record.value = box->value();
        contents.namedBoxes.push_back(std::move(record));
    }
    contents.npcs = RequiredCookedStructs<WorldNpcRow>(root.npcs(), "NPCs");

    const auto* sky = RequiredCookedField(root.skyNames(), "sky clouds");
    const auto* colours = RequiredCookedField(root.colours(), "colours");
    // Both lengths are checked together because the loop below runs over the sky names and uses
    // the same index for the colours and for both destination arrays.
    if (sky->size() != contents.skyNames.size() || colours->size() != contents.colours.size())
    {
        RaiseCookedError("world needs three sky names and three colours");
    }
    for (flatbuffers::uoffset_t i = 0; i < sky->size(); ++i)
    {
        contents.skyNames[i] = CookedBytesToString(sky->Get(i)->name());
        // Colours are structs stored inline in their vector, so Get gives a pointer to one that is
        // converted like any other vector; sky names are tables and need the extra name() call.
        contents.colours[i] = ToCookedVec3(*colours->Get(i));
    }
    contents.sceneValue1 = root.sceneValue1();
    contents.sceneValue2 = root.sceneValue2();
    return contents;
}

} // namespace

WorldFile ReadCookedWorld(std::span<const std::uint8_t> bytes)
{
    // Has to stay alive for the whole function, because root points into it. It puts the payload
    // on an 8-byte boundary and copies the bytes only when the caller's buffer is not aligned that
    // way.
    const CookedBytes buffer(bytes);
    // Nothing may be read through root before this call has checked the header and verified the
    // payload, since the FlatBuffers accessors follow stored offsets without checking them.
    const auto* root = VerifyCookedHeader<cooked::CookedWorld>(buffer.view(), CookedFourCc("WRLD"), "NWLD");
    WorldFile world;
    // Selects which part is read: a field needs its heights, materials and layers, while a dungeon
    // has only its name read here and is not refused for lacking terrain.
    world.isField = root->isField();
    if (world.isField)
    {
        ReadFieldTerrain(*root, world);
    }
    else
    {
        world.dungeonName = CookedBytesToString(root->dungeonName());
    }
    ReadPlacements(*root, world);
    world.contents = ReadContents(*root);
    // Comes last because it is given the whole record, with terrain or dungeon name, placements
    // and contents already filled in.
    CheckWorldRecord(world);
    return world;
}

} // namespace native
