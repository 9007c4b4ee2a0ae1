/*
 * Makes sure that a group of cooked readers refuse bytes of another kind. Each row pairs the bytes
 * a writer makes from an empty table with the reader for that kind. The loop then damages the
 * table id in one copy and the tag in another, and compares the error texts, which name a header
 * fault rather than a missing field.
 */
#include "client/data/cooked/cooked_animated_models.h"
#include "client/data/cooked/cooked_cloaks.h"
#include "client/data/cooked/cooked_effects.h"
#include "client/data/cooked/cooked_environment.h"
#include "client/data/cooked/cooked_test_support.h"
#include "tools/cooked/cooked_asset_writer_effects.h"

#include <gtest/gtest.h>

#include <functional>

namespace native
{
namespace
{

using testing_support::ErrorText;

// Each reader checks its own tag and table id before it looks at the payload.
TEST(CookedAssetHeaderTest, EveryReaderChecksItsTagAndTableId)
{
    // A new reader is covered by adding a row; name only labels a failure.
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
        // Flipping one bit always changes the byte, whatever letter a row has there. The tag stays
        // whole, so the check of the table id is reached.
        otherTable[11] ^= 0x20; // the last letter of the table id
        EXPECT_EQ(ErrorText([&] { reader.read(otherTable); }), "NTBL holds a different table") << reader.name;
        // A second clean copy, so the wrong tag is the only fault.
        std::vector<std::uint8_t> otherTag = reader.bytes;
        otherTag[0] ^= 0x20;
        EXPECT_EQ(ErrorText([&] { reader.read(otherTag); }), "NTBL signature missing") << reader.name;
    }
}

} // namespace
} // namespace native
