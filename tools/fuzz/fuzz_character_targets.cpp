// Fuzz targets for the original character files and their cooked twins: ANI clips, 3DC meshes,
// 3DO item attachments, ALT action tables (with the selection of one action), ITM and MLT part
// tables, MON model catalogs and the wing position sheet.
#include "tools/fuzz/fuzz_targets.h"

#include "client/data/cooked/cooked_cloaks_generated.h"
#include "client/data/cooked/cooked_skinned_meshes_generated.h"
#include "client/world/back_weapons.h"
#include "client/world/character_animation_file.h"
#include "client/world/character_mesh_files.h"
#include "client/world/character_tables.h"
#include "client/world/cloak_assets.h"
#include "client/world/cloak_cloth.h"
#include "client/world/wing_models.h"
#include "tools/cooked/cooked_asset_writer_effects.h"
#include "tools/cooked/cooked_asset_writer_world.h"
#include "tools/cooked/cooked_character_twins.h"
#include "tools/fixtures/character_writers.h"
#include "tools/fixtures/cloak_cloth_writer.h"
#include "tools/fixtures/demo_tables.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

namespace fuzz
{

namespace
{

// Turns name entries into table objects one for one and in the same order. Each object is
// allocated on its own because the generated vectors own their tables through unique_ptr.
std::vector<std::unique_ptr<native::cooked::CloakMeshT>>
CookedCloakMeshes(const std::vector<native::CloakNameEntry>& entries)
{
    std::vector<std::unique_ptr<native::cooked::CloakMeshT>> meshes;
    for (const native::CloakNameEntry& entry : entries)
    {
        auto mesh = std::make_unique<native::cooked::CloakMeshT>();
        mesh->name.assign(entry.name.begin(), entry.name.end());
        mesh->value = entry.id;
        meshes.push_back(std::move(mesh));
    }
    return meshes;
}

// The cooked twin of a ".pc" file: its name entries as read and its profile records as stored,
// which follow the base mesh section (a count, then 132-byte entries) and their own count.
Bytes CookedCloakProfileTwin(const Bytes& file)
{
    const native::CloakProfileSet set = native::ReadCloakProfileSet(file);
    native::cooked::CookedCloakProfileT out;
    out.baseMeshes = CookedCloakMeshes(set.baseMeshes);
    out.clothMeshes = CookedCloakMeshes(set.clothMeshes);
    // With one base mesh, as in the seed below, the records start at 4 + 132 + 4 = 140. The offset
    // holds only for the original ".pc" layout, so a cooked file must not be passed in, even
    // though the reader takes both.
    const std::size_t at = 4 + 132 * set.baseMeshes.size() + 4;
    // The record bytes are sliced from the file rather than rebuilt from the parsed profiles, so
    // nothing is lost by parsing. There is no bounds check here: the slice relies on the reader
    // having found that many records in this same file.
    out.controls.assign(
        file.begin() + static_cast<std::ptrdiff_t>(at),
        file.begin() + static_cast<std::ptrdiff_t>(at + native::kCloakProfileSize * set.profiles.size()));
    return native::cooked_writer::WriteCookedCloakProfile(out);
}

// Keeps the order of the list and wraps each name in a table of its own, as the schema stores a
// vector of tables and not of plain strings.
Bytes CookedCloakTexturesTwin(const std::vector<std::string>& names)
{
    native::cooked::CookedCloakTexturesT out;
    for (const std::string& name : names)
    {
        auto stored = std::make_unique<native::cooked::CookedNameT>();
        stored->name.assign(name.begin(), name.end());
        out.names.push_back(std::move(stored));
    }
    return native::cooked_writer::WriteCookedCloakTextures(out);
}

} // namespace

// The result is dropped because only the reader's behaviour on the bytes matters. Nothing is
// caught here, so an exception from the reader goes on to the caller; the other one-line targets
// in this group work the same way.
void FuzzAniAnimation(std::span<const std::uint8_t> input)
{
    (void)native::ReadCharacterAnimation(input);
}

// Input: a ".pc" cloak profile file (or its cooked twin) when the first byte is even, else a
// cloth texture list.
void FuzzCloakProfile(std::span<const std::uint8_t> input)
{
    // Without a first byte there is no selector to read, and subspan(1) of an empty span would be
    // undefined.
    if (input.empty())
    {
        return;
    }
    // Only the parity counts, so 0 and 2 both lead to the profile reader and 1 and 3 to the
    // texture list. The seeds use 0 and 1.
    if (input[0] % 2 == 0)
    {
        (void)native::ReadCloakProfileSet(input.subspan(1));
    }
    else
    {
        (void)native::ReadCloakTextureList(input.subspan(1));
    }
}

// Input: a cloth mesh file (original or cooked). What loads becomes the grid of a one-cell
// cloak pinned at its top, which takes one step and writes both vertex forms; every triangle
// of a loaded mesh must name one of its vertices, as the GPU draws them from that list.
void FuzzClothMesh(std::span<const std::uint8_t> input)
{
    // One row and one column of cells have two particles across the top, numbers 0 and 1. The loop
    // gives each its own active anchor.
    native::CloakProfile profile;
    profile.rows = 1;
    profile.cols = 1;
    for (std::int32_t c = 0; c <= 1; ++c)
    {
        native::CloakAnchor& anchor = profile.anchors[static_cast<std::size_t>(c)];
        anchor.active = 1;
        anchor.particle = c;
    }
    native::CloakCloth cloth;
    // The cloth is configured before the mesh is loaded, and the grid is built only after both,
    // since it joins the profile's rows and columns with the loaded vertices.
    cloth.configure(profile, 16);
    cloth.loadMesh(input);
    // A file that does not load is an ordinary outcome for random bytes, so the run ends quietly
    // instead of aborting.
    if (!cloth.meshLoaded())
        return;
    // Abort turns a broken promise of the loader into a crash the fuzzer can report. An index
    // equal to the vertex count is already out of range: four vertices allow 0 to 3.
    for (const std::uint16_t index : cloth.indices())
        if (index >= cloth.vertices().size())
            std::abort();
    // A mesh can load and still not become a one-cell grid, and then there is nothing to step.
    if (!cloth.buildGrid())
        return;
    // The pose, the matrix and the step settings are the same on every run, so a failure depends
    // on the mesh bytes alone and can be reproduced from them.
    const std::vector<native::Matrix4> bones(6, native::kIdentityMatrix4);
    native::ClothStepSettings settings;
    settings.valid = true;
    settings.frameTime = 1.0f / 30.0f;
    settings.cameraDistance = 5.0f;
    const bool simulated = cloth.update(profile, bones, native::kIdentityMatrix4, settings);
    std::vector<native::CloakVertex> vertices;
    std::array<native::ClothVec3, 9> emblem{};
    // The simulated form is written only when update reports that it ran, while the rigid form is
    // written either way. Both use the same vector, so the rigid writer meets it empty on some
    // runs and already filled on others.
    if (simulated)
        cloth.writeSimulatedVertices(vertices);
    cloth.writeRigidVertices(vertices, &emblem);
}

// The warnings list is required by the parser but is discarded, as a line that is turned down is
// no failure here.
void FuzzBackWeaponTable(std::span<const std::uint8_t> input)
{
    std::vector<std::string> warnings;
    (void)native::ParseBackWeaponTable(input, warnings);
}

// Input: ExcelXml\WingPosition.xml, a cooked document or an Excel 2003 XML sheet.
void FuzzWingPositionSheet(std::span<const std::uint8_t> input)
{
    (void)native::ParseWingPositionTable(input);
}

// Original and cooked meshes arrive with no flag to tell them apart, so the reader has to work out
// the form from the bytes.
void FuzzCharacterMesh(std::span<const std::uint8_t> input)
{
    (void)native::ReadCharacterMesh(input);
}

// Attachments have a reader of their own, so they are a separate target from the character meshes,
// with still and animated seeds.
void FuzzItemAttachmentMesh(std::span<const std::uint8_t> input)
{
    (void)native::ReadItemAttachmentMesh(input);
}

// Input: the action number to select in its first byte, then the table.
void FuzzActionTable(std::span<const std::uint8_t> input)
{
    // The action number takes one byte, so an empty input has neither a number nor a table.
    if (input.empty())
    {
        return;
    }
    const auto table = input.subspan(1);
    // The exception is swallowed so that a table refused by the full read still reaches the
    // selection below. Without the catch, selection would only ever be tried on tables that read
    // cleanly.
    try
    {
        (void)native::ReadActionTable(table);
    }
    catch (const std::exception&)
    {
    }
    (void)native::SelectCharacterAction(table, input[0]);
}

// No table form is passed in. The seeds hold three original forms and a cooked one, and the reader
// must tell them apart itself.
void FuzzItemPartTable(std::span<const std::uint8_t> input)
{
    (void)native::ReadItemPartTable(input);
}

// Model tables are seeded without a swing colour, unlike the item tables, and in one original form
// plus its cooked twin.
void FuzzModelPartTable(std::span<const std::uint8_t> input)
{
    (void)native::ReadModelPartTable(input);
}

// Takes catalogs of all three seeded signatures, MO2, MO3 and MO4, as well as the cooked form.
void FuzzModelCatalog(std::span<const std::uint8_t> input)
{
    (void)native::ReadModelCatalog(input);
}

namespace
{

// Half the weight goes to bone 0 and half to the given bone, so the weights add up to 1; with bone
// 0 both halves fall on the same bone. The bone must exist in the mesh that uses the vertex: the
// character seed has two, so 1 is its highest.
fixtures::SkinnedVertex FuzzSeedVertex(float x, std::uint8_t bone)
{
    fixtures::SkinnedVertex vertex;
    vertex.position = {x, 1, 0};
    vertex.weights = {0.5f, 0.5f, 0};
    vertex.bones = {0, bone, 0};
    vertex.uv = {x, 0};
    return vertex;
}

// Puts a selector in front of a file: its parity picks the reader in FuzzCloakProfile, and its
// value is the action number in FuzzActionTable. The prefix must match the file behind it, or the
// seed goes to the wrong reader.
Bytes PrefixedByte(std::uint8_t first, const Bytes& rest)
{
    Bytes seed(rest.size() + 1);
    seed[0] = first;
    std::copy(rest.begin(), rest.end(), seed.begin() + 1);
    return seed;
}

} // namespace

// Returns the starting inputs for one target by name, and an empty list for a name it does not
// know. Most cooked seeds are made by reading an original seed back and writing the result, so the
// readers already run here, and one that refuses its seed would make this function throw.
std::vector<Bytes> CharacterFileSeeds(std::string_view target)
{
    if (target == "ani_animation")
    {
        fixtures::AniClip clip;
        clip.lastFrame = 30;
        fixtures::AniBone root;
        root.bind = fixtures::TranslationMatrix(0, 1, 0);
        root.rotations = {{0, {0, 0, 0, 1}}, {30, {0, 1, 0, 1}}};
        root.positions = {{0, {0, 1, 0}}};
        // The child begins as a copy of the root and so keeps its keys; only the parent and the
        // bind matrix are replaced. Parent 0 is the root's place in the bones list below.
        fixtures::AniBone child = root;
        child.parent = 0;
        child.bind = fixtures::TranslationMatrix(0, 2, 0);
        clip.bones = {root, child};
        // Written before the signature flag is cleared, because the same clip object is then
        // written again without it.
        const Bytes signedClip = fixtures::WriteAnimation(clip);
        clip.signature = false;
        return {signedClip, fixtures::WriteAnimation(clip),
                native::cooked_writer::WriteCookedAnimationTwin(native::ReadCharacterAnimation(signedClip))};
    }
    if (target == "character_mesh")
    {
        fixtures::SkinnedMesh mesh;
        // Two bones, matching the highest bone index, 1, that the vertices below name.
        mesh.inverseBind = {fixtures::TranslationMatrix(0, 0, 0), fixtures::TranslationMatrix(0, -1, 0)};
        mesh.vertices = {FuzzSeedVertex(0, 1), FuzzSeedVertex(1, 1), FuzzSeedVertex(2, 0)};
        mesh.indices = {0, 1, 2};
        std::vector<Bytes> seeds;
        // The same mesh is written under four lead values, so the seeds differ only in how the
        // file stores it.
        for (const std::int32_t lead : {fixtures::kLongVertexMesh, fixtures::kShortVertexMesh, 0, 12})
        {
            mesh.lead = lead;
            seeds.push_back(fixtures::WriteSkinnedMesh(mesh));
        }
        // seeds[0] is the long-vertex form, the first lead in the loop. The last argument is false
        // for a character mesh and true for an attachment.
        seeds.push_back(native::cooked_writer::WriteCookedMeshTwin(native::ReadCharacterMesh(seeds[0]), false));
        return seeds;
    }
    if (target == "item_attachment_mesh")
    {
        fixtures::AttachmentMesh mesh;
        mesh.name = "blade";
        mesh.vertices = {FuzzSeedVertex(0, 0), FuzzSeedVertex(1, 0), FuzzSeedVertex(2, 0)};
        mesh.indices = {0, 1, 2};
        // The still form has to be written before the animation is set on the same mesh object.
        const Bytes still = fixtures::WriteAttachmentMesh(mesh);
        // Two keys, at 0 and 20, each with one position and one upward vector for each of the
        // three vertices. Between them every position rises by 1 in y.
        mesh.animation = fixtures::AttachmentAnimation{
            20, {{0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}}},
                 {20, {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}}}}};
        const Bytes animated = fixtures::WriteAttachmentMesh(mesh);
        return {still, animated,
                native::cooked_writer::WriteCookedMeshTwin(native::ReadItemAttachmentMesh(animated), true)};
    }
    if (target == "back_weapon_table")
    {
        // Covers a comment line, a tabbed row ending in CRLF with all twelve columns, a row split
        // by spaces that leaves out the last column, and a line that is no row at all.
        const std::string text = "# category hand anchor x y z twist pitch roll scale mirror max\n"
                                 "3\tmain\thip\t0.03\t0.02\t0.02\t90\t-20\t0\t1\t0\t0.8\r\n"
                                 "5 off back 0 -0.22 0.05 0 0 30 1 1\nbad line\n";
        return {Bytes(text.begin(), text.end())};
    }
    if (target == "wing_position_sheet")
    {
        // The smallest cooked document: a kind and an empty slot list.
        const std::string cooked = "{\"kind\": \"quillmere.wingposition\", \"slots\": []}";
        return {fixtures::DemoTableFiles().at(u"ExcelXml\\WingPosition.xml"), Bytes(cooked.begin(), cooked.end())};
    }
    if (target == "cloak_profile")
    {
        fixtures::CloakProfileRecord profile;
        profile.staticMesh = 0;
        profile.anchors = {{0, 3, {0.0f, 0.1f, -0.1f}}, {4, 3, {0.1f, 0.1f, -0.1f}}};
        // One base mesh and two equal records, so the twin's slice has to span more than one
        // record.
        const Bytes file =
            fixtures::WriteCloakProfileFile({"cape.3DC"}, {profile, profile}, {"cape_static.3DC"});
        const std::vector<std::string> textures = {"cape_red.dds", "cape_blue.dds"};
        // Prefix 0 goes with profile files and 1 with texture lists, for the original and the
        // cooked form alike.
        return {PrefixedByte(0, file), PrefixedByte(1, fixtures::WriteCloakTextureList(textures)),
                PrefixedByte(0, CookedCloakProfileTwin(file)),
                PrefixedByte(1, CookedCloakTexturesTwin(textures))};
    }
    if (target == "cloth_mesh")
    {
        // One by one cell, the same grid that FuzzClothMesh configures, so that mutations start
        // from a mesh of the right shape for the simulation.
        const auto vertices = fixtures::ClothGridVertices(1, 1, 0.1f, 1.5f);
        const auto indices = fixtures::ClothGridIndices(1, 1);
        native::cooked::CookedClothT cooked;
        cooked.value = 444;
        for (const native::CloakMeshVertex& vertex : vertices)
        {
            // The schema keeps these words as integers, so each float is stored by its bits: 1.0f
            // becomes 0x3F800000, where a plain conversion would store 1.
            const std::array<std::uint32_t, 4> head = {std::bit_cast<std::uint32_t>(vertex.position[0]),
                                                       std::bit_cast<std::uint32_t>(vertex.position[1]),
                                                       std::bit_cast<std::uint32_t>(vertex.position[2]), 0};
            // The texture u goes in the last word of the tail, while v is passed as a separate
            // float.
            const std::array<std::uint32_t, 4> tail = {0, 0, 0, std::bit_cast<std::uint32_t>(vertex.u)};
            const std::array<std::uint8_t, 4> bones = {0, 0, 0, 0};
            cooked.vertices.push_back(native::cooked::ClothVertex(head, 0.0f, 0.0f, bones, tail, vertex.v));
        }
        cooked.indices = indices;
        return {fixtures::WriteClothMeshFile(vertices, indices, 444),
                fixtures::WriteClothMeshFile(vertices, indices, 333),
                fixtures::WriteClothMeshFile(vertices, indices, 0, 12),
                native::cooked_writer::WriteCookedCloth(cooked)};
    }
    if (target == "action_table")
    {
        // The prefixes ask for actions 2, 1 and 0. Counted from zero, these are the swing, the
        // blank entry and the stand clip, the last from the cooked twin.
        const Bytes table = fixtures::WriteActionTable(
            {{"stand.ani", 1, 0, 0, 0}, {}, {"swing.ANI", 2, 0, 0.5f, -1}, {"cast.ani", 0, 0, 0, 0}});
        return {PrefixedByte(2, table), PrefixedByte(1, table),
                PrefixedByte(0, native::cooked_writer::WriteCookedActionTwin(native::ReadActionTable(table)))};
    }
    if (target == "item_part_table" || target == "model_part_table")
    {
        fixtures::PartTable table;
        table.meshNames = {"sword.3DO", "shield.3DO"};
        table.textureNames = {"sword.dds"};
        // The second entry has -1 in both places where the first has index 0, and no swing colour.
        table.entries = {{0, 0, 1, 5, fixtures::SwingColour{0x123456, 0.1f, 0.9f}}, {-1, -1, 2, 0, std::nullopt}};
        if (target == "model_part_table")
        {
            // The shared table carries a swing colour for the item forms, so it is removed before
            // the model form is written.
            table.entries[0].swing.reset();
            const Bytes file = fixtures::WriteModelPartTable(table);
            return {file, native::cooked_writer::WriteCookedPartTableTwin(native::ReadModelPartTable(file), false)};
        }
        const Bytes plain = fixtures::WriteItemPartTable(table);
        return {plain, fixtures::WriteItemPartTable(table, fixtures::ItemTableForm::It2),
                fixtures::WriteItemPartTable(table, fixtures::ItemTableForm::PandaIt2),
                native::cooked_writer::WriteCookedPartTableTwin(native::ReadItemPartTable(plain), true)};
    }
    if (target == "model_catalog")
    {
        fixtures::CatalogRecord record;
        record.skipped = {7, 7};
        record.kind = 1;
        // Blank strings hold the places of unused slots, so idle.ani stays seventh of nine.
        record.clips = {"walk.ani", "run.ani", "LOAD", "", "", "", "idle.ani", "", ""};
        record.sounds = {"roar.wav", "", "", "", "", "", "", ""};
        record.extraReference = "extra";
        record.parts = {{"body.3DC", "body.dds"}};
        record.nameHeight = 1.5f;
        record.events = {{1, 2}};
        std::vector<Bytes> seeds;
        for (const char* signature : {"MO2", "MO3", "MO4"})
        {
            seeds.push_back(fixtures::WriteModelCatalog({record, record}, signature));
        }
        // seeds[1] is the MO3 catalog, so changing the order of the signatures changes what the
        // twin is made from.
        seeds.push_back(native::cooked_writer::WriteCookedCatalogTwin(native::ReadModelCatalog(seeds[1])));
        return seeds;
    }
    return {};
}

} // namespace fuzz
