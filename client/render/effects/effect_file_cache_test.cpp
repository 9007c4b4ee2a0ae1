/*
 * Checks how the effect cache looks up, loads, replaces and tints effect libraries, and how item
 * effects are made from their own four files. Two tests feed the cache from an in-memory map of
 * ready libraries whose loader counts loads, so they can tell a remembered result from a second
 * load. The cooked test supplies written bytes instead and lets the cache read them through its
 * data source. The last test leaves the cache out and follows two item effects from loading
 * through a step to their quads.
 */
#include "client/render/effects/effect_file_cache.h"
#include "client/render/effects/effect_test_support.h"

#include "client/data/cooked/cooked_asset_test_support.h"
#include "tools/cooked/cooked_effect_library_writer.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

using effect_testing::EffectFiles;
using effect_testing::EmptyEffectData;
using effect_testing::GroupLibrary;
using effect_testing::SteadyDefinition;

TEST(EffectFileCacheTest, IdsWithoutARowAndFailedFilesAreRememberedAsEmpty)
{
    // LevelUp.EFT is the only file that exists here; each lookup of another file has to fail, and
    // fail only once.
    EffectFiles files;
    files.files[u"Effect\\LevelUp.EFT"] = GroupLibrary({SteadyDefinition(4, 1)});
    EffectFileCache cache(std::make_shared<EmptyEffectData>(), files.loader());

    EXPECT_EQ(EffectFileNameById(3), "LevelUp.EFT");
    EXPECT_EQ(EffectFileNameById(293), "Pet_Gold_Item.EFT");
    EXPECT_FALSE(EffectFileNameById(17));
    EXPECT_FALSE(cache.get(17));
    EXPECT_FALSE(cache.get(17));
    // An id without a row never reaches the loader. This has to be checked before the first get of
    // a known id, which adds an entry to loads.
    EXPECT_TRUE(files.loads.empty());

    EXPECT_TRUE(cache.get(3));
    EXPECT_FALSE(cache.get(2)); // "Attack.EFT" is missing
    EXPECT_EQ(cache.lastError(), "Attack.EFT: Effect file not found");
    EXPECT_FALSE(cache.get(2));
    // Two failed gets of id 2 count one load, so the failure itself is cached.
    EXPECT_EQ(files.loads[u"Effect\\Attack.EFT"], 1);
    EXPECT_EQ(files.loads[u"Effect\\LevelUp.EFT"], 1);

    // A name without an id goes through the same memory: the second call answers from the stored
    // failure.
    EXPECT_FALSE(cache.getByName("Nothing.EFT"));
    EXPECT_FALSE(cache.getByName("Nothing.EFT"));
    EXPECT_EQ(files.loads[u"Effect\\Nothing.EFT"], 1);
}

TEST(EffectFileCacheTest, LoadAsReplacesTheEntryAndTintsCopyOnlyTheColours)
{
    EffectFiles files;
    // The two libraries differ in emitter count, one against two, so the size alone tells which
    // file the shared id holds.
    EffectLibrary duel = GroupLibrary({SteadyDefinition(1, 1)});
    EffectLibrary guild = GroupLibrary({SteadyDefinition(2, 1), SteadyDefinition(3, 1)});
    files.files[u"Effect\\Duel.EFT"] = duel;
    files.files[u"Effect\\Guild.EFT"] = guild;
    files.files[u"Effect\\LevelUp.EFT"] = GroupLibrary({SteadyDefinition(4, 1)});
    EffectFileCache cache(std::make_shared<EmptyEffectData>(), files.loader());
    // Both files go under one id. The second loadAs must load again although the id is already
    // filled, which the count of 2 proves.
    cache.loadAs(DuelEffectFileName(false), kDuelEffectId);
    cache.loadAs(DuelEffectFileName(true), kDuelEffectId);
    EXPECT_EQ(cache.get(kDuelEffectId)->emitters.size(), 2u);

    // The base colour is 1 in each channel, so the tinted key equals the tint itself. Blue ends at
    // 2.0, which shows that nothing clamps to 1, and alpha keeps its 1.0.
    EXPECT_EQ(cache.tintedVariant(3, 300, {0.5f, 0.25f, 2.0f}), 300);
    const auto& tinted = cache.get(300)->emitters[0].colorKeys[0];
    EXPECT_FLOAT_EQ(tinted.r, 0.5f);
    EXPECT_FLOAT_EQ(tinted.g, 0.25f);
    EXPECT_FLOAT_EQ(tinted.b, 2.0f);
    EXPECT_FLOAT_EQ(tinted.a, 1.0f);
    // The base keeps its red of 1.0, so the variant owns its own colour keys.
    EXPECT_FLOAT_EQ(cache.get(3)->emitters[0].colorKeys[0].r, 1.0f);

    // When no variant can be made the base id comes back, so the caller still has an id to use.
    // The order of these two calls matters: the first leaves 301 empty for the second.
    EXPECT_EQ(cache.tintedVariant(2, 301, {1, 1, 1}), 2); // the base cannot be loaded
    EXPECT_EQ(cache.tintedVariant(3, 301, {1, 1, 1}), 3); // 301 is cached as empty now
}

TEST(EffectFileCacheTest, TheCookedTwinLoadsWithItsMeshes)
{
    EffectLibrary library = GroupLibrary({SteadyDefinition(4, 1)});
    // Two names but only one stored mesh: the loaded list must keep a null place for the lost one,
    // or mesh indices would shift.
    library.meshNames = {"ring.3DE", "lost.3DE"};
    library.emitters[0].meshIndex = 0;
    EffectMesh ring;
    ring.name = "ring";
    ring.vertices = {{}, {}, {}};
    ring.faces = {{0, 1, 2}};
    ring.duration = 10;
    ring.frames = {{0, {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}}}};

    testing_support::MemoryAssetSource memory;
    memory.files[u"Effect\\LevelUp.nvfx"] = cooked_writer::WriteCookedEffectLibrary(library);
    memory.files[u"Effect\\3DE\\ring.nvfxmesh"] = cooked_writer::WriteCookedEffectMeshRecord(ring);
    struct MemoryData final : effect_testing::EmptyEffectData
    {
        // Not owned. The source is declared before the data and the cache, so it outlives both.
        testing_support::MemoryAssetSource* memory = nullptr;
        std::vector<std::uint8_t> read(std::u16string_view name) const override { return memory->read(name); }
        bool exists(std::u16string_view name) const override { return memory->exists(name); }
    };
    auto data = std::make_shared<MemoryData>();
    data->memory = &memory;

    // Without a loader argument the cache reads the cooked bytes through data.
    EffectFileCache cache(data);
    const SharedEffectLibrary loaded = cache.get(3);
    ASSERT_TRUE(loaded) << cache.lastError();
    EXPECT_EQ(loaded->emitters, library.emitters);
    ASSERT_EQ(loaded->meshes.size(), 2u);
    ASSERT_TRUE(loaded->meshes[0]);
    EXPECT_EQ(*loaded->meshes[0], ring);
    EXPECT_FALSE(loaded->meshes[1]);
    // Compares pointers, not contents: meshIndex 0 must lead to the very mesh the library holds.
    EXPECT_EQ(EffectOfDefinition(*loaded, loaded->emitters[0]), loaded->meshes[0]);
    EXPECT_FALSE(cache.get(4)); // "Start.EFT" has neither form
}

TEST(EffectFileCacheTest, ItemEffectsRefuseBadSlotsAndSlotOneStaysInWorldSpace)
{
    EffectFiles files;
    EftDefinition moving = SteadyDefinition(10, 5);
    for (const char16_t* name : {u"Effect\\item_L.EFT", u"Effect\\item_F.EFT", u"Effect\\item_E.EFT", u"Effect\\item_W.EFT"})
        files.files[name] = GroupLibrary({moving});
    const ItemEffectSlots slots = LoadItemEffectFiles(EmptyEffectData(), files.loader());
    // A constant random source makes each birth repeatable, so positions can be compared with
    // exact numbers.
    const auto random = [] { return 0; };
    // A second argument of 0 or 2 is refused, and so is a first argument of 4; the result is empty
    // rather than an exception.
    EXPECT_FALSE(MakeItemEffectInstance(0, 0, slots, random));
    EXPECT_FALSE(MakeItemEffectInstance(4, 1, slots, random));
    EXPECT_FALSE(MakeItemEffectInstance(0, 2, slots, random));

    auto fire = MakeItemEffectInstance(1, 1, slots, random);
    auto light = MakeItemEffectInstance(0, 1, slots, random);
    ASSERT_TRUE(fire && light);
    EXPECT_EQ(fire->effectId, 14);
    EftMatrix at = MakeIdentityTransform();
    // Element 12 is the x translation, so the item stands at x = 5.
    at[12] = 5.0f;
    fire->advance(0.5f, at);
    light->advance(0.5f, at);
    ASSERT_FALSE(fire->emitter.particles().empty());
    EXPECT_FLOAT_EQ(fire->emitter.particles()[0].position[0], 5.0f); // born where the item was
    EXPECT_FLOAT_EQ(light->emitter.particles()[0].position[0], 0.0f); // in the item's own space
    EXPECT_FLOAT_EQ(light->transform[12], 5.0f);
    // Drawn, the item's own particles move with it; the fire's stay where they were born.
    EftBillboardFrames frames;
    frames.frames = {MakeIdentityTransform(), MakeIdentityTransform(), MakeIdentityTransform()};
    EffectBatchList drawn;
    light->draw(drawn, frames);
    fire->draw(drawn, frames);
    // Both instances land in one batch in the order drawn: the first quad is the light's and the
    // last one the fire's.
    ASSERT_EQ(drawn.batches().size(), 1u);
    ASSERT_GE(drawn.batches()[0].quads.size(), 2u);
    const float lightX = drawn.batches()[0].quads[0].corners[0].x;
    const float fireX = drawn.batches()[0].quads.back().corners[0].x;
    EXPECT_FLOAT_EQ(lightX, fireX); // both at x = 5, by two different ways

    // All four files are required; with one gone the load throws instead of leaving its slot
    // empty.
    files.files.erase(u"Effect\\item_W.EFT");
    EXPECT_THROW(LoadItemEffectFiles(EmptyEffectData(), files.loader()), std::runtime_error);
}

} // namespace
} // namespace native
