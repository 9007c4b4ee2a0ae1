/*
 * Checks what the cooked readers for cloaks, effects, environment, water, animated models and
 * motions have in common. One test damages the header and expects a separate error for a wrong
 * table id and a wrong tag. The other puts an original and a cooked file into an in-memory source
 * and checks which one LoadCookedOrOriginal reads and what happens when the cooked one is broken.
 * Both are tables of cases run by a single loop, so a new asset kind is covered by adding a row to
 * each.
 */
#include "client/data/cooked/cooked_animated_models.h"
#include "client/data/cooked/cooked_animated_models_generated.h"
#include "client/data/cooked/cooked_asset.h"
#include "client/data/cooked/cooked_asset_test_support.h"
#include "client/data/cooked/cooked_cloaks.h"
#include "client/data/cooked/cooked_cloaks_generated.h"
#include "client/data/cooked/cooked_effects.h"
#include "client/data/cooked/cooked_effects_generated.h"
#include "client/data/cooked/cooked_environment.h"
#include "client/data/cooked/cooked_environment_generated.h"
#include "tools/cooked/cooked_asset_writer_effects.h"

#include <gtest/gtest.h>

#include <functional>

namespace native
{
namespace
{

using testing_support::ErrorText;
using testing_support::MemoryAssetSource;

// Each reader checks its own tag and table id before it looks at the payload.
TEST(CookedAssetHeaderTest, EveryReaderChecksItsTagAndTableId)
{
    // The readers return different types, so each is wrapped in a lambda that drops the result.
    // The payloads need not be loadable: an empty effect, for instance, lacks an accepted
    // signature, but the header errors expected here come before that check.
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes; // an empty but well-formed payload of the reader's kind
        std::function<void(std::span<const std::uint8_t>)> read;
    } readers[] = {
        {"cloak profile", cooked_writer::WriteCookedCloakProfile({}),
         [](auto b) { ReadCookedCloakProfile(b); }},
        {"cloak textures", cooked_writer::WriteCookedCloakTextures({}),
         [](auto b) { ReadCookedCloakTextures(b); }},
        {"effect", cooked_writer::WriteCookedEffect({}), [](auto b) { ReadCookedEffect(b); }},
        {"effect groups", cooked_writer::WriteCookedEffectGroupSet({}),
         [](auto b) { ReadCookedEffectGroupSet(b); }},
        {"effect mesh", cooked_writer::WriteCookedEffectMesh({}), [](auto b) { ReadCookedEffectMesh(b); }},
        {"environment", cooked_writer::WriteCookedEnvironmentTimeline({}),
         [](auto b) { ReadCookedEnvironmentTimeline(b); }},
        {"water", cooked_writer::WriteCookedWater({}), [](auto b) { ReadCookedWater(b); }},
        {"animated model", cooked_writer::WriteCookedAnimatedModel({}),
         [](auto b) { ReadCookedAnimatedModel(b); }},
        {"motion", cooked_writer::WriteCookedModelMotion({}), [](auto b) { ReadCookedModelMotion(b); }},
    };
    for (const auto& reader : readers)
    {
        std::vector<std::uint8_t> otherTable = reader.bytes;
        // Flipping one bit always gives a different byte, whether it held a letter or not: 'F'
        // (0x46) becomes 0x66 and '_' (0x5F) becomes 0x7F. The tag stays intact, so the reader
        // gets past it to the table id.
        otherTable[11] ^= 0x20; // the last letter of the table id
        EXPECT_EQ(ErrorText([&] { reader.read(otherTable); }), "NTBL holds a different table") << reader.name;
        // Starts again from the undamaged bytes so that only the tag is wrong this time.
        std::vector<std::uint8_t> otherTag = reader.bytes;
        otherTag[0] ^= 0x20;
        EXPECT_EQ(ErrorText([&] { reader.read(otherTag); }), "NTBL signature missing") << reader.name;
    }
}

// The loaders of these assets find the cooked file beside the original and hand it to its
// reader; a cooked file that fails is an error, never a reason to read the original.
TEST(CookedEffectAssetLoadingTest, TheCookedFileBesideTheOriginalGoesToItsReader)
{
    // Only the original path and the tag are passed to the loader; the cooked path is the expected
    // answer. The extension can't follow from the tag alone, since the three NVFX kinds end in
    // .nvfx, .nvfxset and .nvfxmesh. Unlike the header test, each payload here must satisfy its
    // reader completely, so the rows fill in what an empty object lacks.
    const struct
    {
        const char16_t* original;
        const char16_t* cooked;
        const char* tag;
        std::vector<std::uint8_t> bytes;
        std::function<void(std::span<const std::uint8_t>)> read;
    } kinds[] = {
        {u"cloak\\Character\\Human\\1_humf.pc", u"cloak\\Character\\Human\\1_humf.ncloth", "NCLO",
         cooked_writer::WriteCookedCloakProfile({}), [](auto b) { ReadCookedCloakProfile(b); }},
        {u"cloak\\clothTexture\\CLOTH_TEXTHRE_HU.CTL", u"cloak\\clothTexture\\CLOTH_TEXTHRE_HU.ncloth",
         "NCLO", cooked_writer::WriteCookedCloakTextures({}), [](auto b) { ReadCookedCloakTextures(b); }},
        {u"Effect\\Weather.EFT", u"Effect\\Weather.nvfx", "NVFX",
         []
         {
             cooked::CookedEffectT effect;
             // The reader refuses an effect whose signature isn't one of the three it knows, so an
             // empty library still needs this.
             effect.signature = testing_support::Bytes("EFT");
             return cooked_writer::WriteCookedEffect(effect);
         }(),
         [](auto b) { ReadCookedEffect(b); }},
        {u"Effect\\Weapon.Keff", u"Effect\\Weapon.nvfxset", "NVFX",
         []
         {
             cooked::CookedEffectGroupSetT set;
             // The timestamp is a fixed array of six values, and a list of another length is
             // refused.
             set.timestamp.assign(6, 0);
             return cooked_writer::WriteCookedEffectGroupSet(set);
         }(),
         [](auto b) { ReadCookedEffectGroupSet(b); }},
        {u"Effect\\3DE\\ring.3DE", u"Effect\\3DE\\ring.nvfxmesh", "NVFX",
         []
         {
             cooked::CookedEffectMeshT mesh;
             // A mesh needs at least one frame, and a frame must have as many vertices as the
             // mesh. Both have none here, so a default frame is enough.
             mesh.frames.push_back(std::make_unique<cooked::EffectMeshFrameT>());
             return cooked_writer::WriteCookedEffectMesh(mesh);
         }(),
         [](auto b) { ReadCookedEffectMesh(b); }},
        {u"world\\env\\login3.env", u"world\\env\\login3.nenv", "NENV",
         []
         {
             auto record = std::make_unique<cooked::EnvironmentRecordT>();
             record->lighting.assign(6, 1.0f);
             record->colours.assign(9, 0);
             record->skyNames = testing_support::StoredNames({"a", "b", "c", "d"});
             cooked::CookedEnvironmentTimelineT timeline;
             timeline.records.push_back(std::move(record));
             return cooked_writer::WriteCookedEnvironmentTimeline(timeline);
         }(),
         [](auto b) { ReadCookedEnvironmentTimeline(b); }},
        {u"world\\login3.wtr", u"world\\login3.nwater", "NWTR", cooked_writer::WriteCookedWater({}),
         [](auto b) { ReadCookedWater(b); }},
        {u"Entity\\VAni\\flag.VANI", u"Entity\\VAni\\flag.nmorph", "NMSH",
         []
         {
             cooked::CookedAnimatedModelT model;
             // Struct fields of a new object are null pointers and are left out of the buffer when
             // packed. Assigning a default vector makes the field present with zero coordinates.
             model.vectorA = std::make_unique<cooked::CookedVec3>();
             model.vectorB = std::make_unique<cooked::CookedVec3>();
             model.vectorC = std::make_unique<cooked::CookedVec3>();
             model.vectorD = std::make_unique<cooked::CookedVec3>();
             model.vectorE = std::make_unique<cooked::CookedVec3>();
             return cooked_writer::WriteCookedAnimatedModel(model);
         }(),
         [](auto b) { ReadCookedAnimatedModel(b); }},
        {u"Entity\\MAni\\mill.mani", u"Entity\\MAni\\mill.nmotion", "NMOT",
         []
         {
             cooked::CookedModelMotionT motion;
             motion.value03 = std::make_unique<cooked::CookedVec3>();
             motion.value09 = std::make_unique<cooked::CookedVec3>();
             motion.value13 = std::make_unique<cooked::CookedVec3>();
             motion.value17 = std::make_unique<cooked::CookedVec3>();
             return cooked_writer::WriteCookedModelMotion(motion);
         }(),
         [](auto b) { ReadCookedModelMotion(b); }},
    };
    for (const auto& kind : kinds)
    {
        const std::u16string original = kind.original;
        const std::u16string cooked = kind.cooked;
        const auto load = [&](const MemoryAssetSource& source)
        {
            // The first callback runs the real reader and then returns a fixed word, the second
            // only returns its word. The result therefore tells which path was taken, for every
            // asset type alike.
            return LoadCookedOrOriginal(
                source, original, kind.tag,
                [&](std::span<const std::uint8_t> bytes)
                {
                    kind.read(bytes);
                    return std::string("cooked");
                },
                [](std::span<const std::uint8_t>) { return std::string("original"); });
        };
        MemoryAssetSource source;
        // Three arbitrary bytes will do for the original, because its callback never parses them.
        source.files[original] = {1, 2, 3};
        source.files[cooked] = kind.bytes;
        EXPECT_EQ(load(source), "cooked") << kind.tag;
        // The list of reads must hold the cooked path alone, so the original wasn't even opened.
        // The source is new for each kind, which keeps earlier reads out of the list.
        EXPECT_EQ(source.reads, std::vector<std::u16string>{cooked}) << kind.tag;

        // Keeps the whole header and four bytes of payload, so the tag and table id still pass and
        // the payload check is what fails. A fallback would have returned "original" without an
        // error.
        source.files[cooked].resize(kCookedHeaderSize + 4);
        EXPECT_EQ(ErrorText([&] { load(source); }), "NTBL payload failed verification") << kind.tag;
    }
}

} // namespace
} // namespace native
