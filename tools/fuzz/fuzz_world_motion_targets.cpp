// Fuzz targets for the world files that move: water, the environment timeline and the
// animated models (VANI, MANI), original and cooked forms alike through their entry points,
// seeded with both forms of the same records.
#include "tools/fuzz/fuzz_targets.h"

#include "client/data/cooked/cooked_animated_models_generated.h"
#include "client/data/cooked/cooked_environment_generated.h"
#include "client/world/animated_models.h"
#include "client/world/environment_timeline.h"
#include "client/world/world_water.h"
#include "tools/cooked/cooked_asset_writer_effects.h"
#include "tools/fixtures/world_motion_writers.h"

#include <bit>

namespace fuzz
{
namespace
{

namespace ck = native::cooked;

// Makes one heap object per name in the order given, because the generated tables own their nested
// tables through unique_ptr. The characters are copied one by one with no conversion, and an empty
// name still gets its entry, so positions hold.
std::vector<std::unique_ptr<ck::CookedNameT>> CookedNames(const std::vector<std::string>& names)
{
    std::vector<std::unique_ptr<ck::CookedNameT>> out;
    for (const std::string& name : names)
    {
        auto stored = std::make_unique<ck::CookedNameT>();
        stored->name.assign(name.begin(), name.end());
        out.push_back(std::move(stored));
    }
    return out;
}

std::unique_ptr<ck::CookedVec3> CookedVector(const native::CookedVec3& v)
{
    return std::make_unique<ck::CookedVec3>(v.x, v.y, v.z);
}

// Puts the record into the generated table's object form and lets the cooked writer serialise it.
// The other twin functions work the same way, each giving the cooked counterpart of what a fixture
// writer produces.
Bytes CookedWaterTwin(const native::WaterFile& water)
{
    ck::CookedWaterT out;
    // The table's field names are generic: scalar carries the tile size, packed the colour and
    // value the frame duration.
    out.scalar = water.tileSize;
    out.packed = water.colour;
    out.value = static_cast<std::int32_t>(water.frameDuration);
    out.textures = CookedNames(water.textureNames);
    return native::cooked_writer::WriteCookedWater(out);
}

Bytes CookedTimelineTwin(const native::EnvironmentTimeline& periods)
{
    ck::CookedEnvironmentTimelineT out;
    for (const native::EnvironmentPeriod& period : periods)
    {
        auto record = std::make_unique<ck::EnvironmentRecordT>();
        record->startMinute = period.start;
        record->endMinute = period.end;
        // The three colours go end to end into one flat list, A, then B, then C, with nothing
        // between them. With three components each, B would start at index 3 and C at index 6, so
        // the order here is part of the format.
        for (const auto& colour : {period.colourA, period.colourB, period.colourC})
            record->colours.insert(record->colours.end(), colour.begin(), colour.end());
        // CookedNames takes a vector of strings, so a temporary one is built from the whole range
        // of sky names, blank ones included.
        record->skyNames = CookedNames({period.skyNames.begin(), period.skyNames.end()});
        record->lighting.assign(period.lighting.begin(), period.lighting.end());
        record->flag = period.selector;
        record->transition = period.transition;
        out.records.push_back(std::move(record));
    }
    return native::cooked_writer::WriteCookedEnvironmentTimeline(out);
}

Bytes CookedVaniTwin(const native::VaniModel& model)
{
    ck::CookedAnimatedModelT out;
    out.vectorA = CookedVector(model.vectorA);
    // The bits are carried over unchanged, not converted as a number: a float 1.0 would be stored
    // as 0x3F800000, not as 1.
    out.value1 = std::bit_cast<std::uint32_t>(model.value1);
    out.vectorB = CookedVector(model.vectorB);
    out.vectorC = CookedVector(model.vectorC);
    out.frameCount = model.frameCount;
    out.value2 = model.value2;
    out.vectorD = CookedVector(model.vectorD);
    out.vectorE = CookedVector(model.vectorE);
    for (const native::VaniMesh& mesh : model.meshes)
    {
        auto stored = std::make_unique<ck::AnimatedMeshT>();
        stored->texture.assign(mesh.texture.begin(), mesh.texture.end());
        stored->vertexCount = mesh.vertexCount;
        // Indices narrow to 16 bits, so the twin matches its model only while each index is below
        // 65536; 65536 itself would become 0.
        for (const std::uint32_t index : mesh.indices)
            stored->indices.push_back(static_cast<std::uint16_t>(index));
        // Positions and normals are parallel lists joined into one record per entry. The normals
        // are indexed without a check, so a mesh must have at least as many normals as frame
        // vertices.
        for (std::size_t v = 0; v < mesh.frameVertices.size(); ++v)
        {
            const native::VaniFrameVertex& vertex = mesh.frameVertices[v];
            const native::CookedVec3& normal = mesh.normals[v];
            // The colour travels in a float field by its bit pattern. A numeric conversion would
            // round large packed values, as a float holds only 24 significant bits, and the colour
            // would not come back the same.
            stored->frames.emplace_back(
                ck::CookedVec3(vertex.position.x, vertex.position.y, vertex.position.z),
                ck::CookedVec3(normal.x, normal.y, normal.z), std::bit_cast<float>(vertex.colour), vertex.u,
                vertex.v);
        }
        out.meshes.push_back(std::move(stored));
    }
    return native::cooked_writer::WriteCookedAnimatedModel(out);
}

// Fields are copied under the same number on both sides, so value03 goes to value03; the vectors
// pass through CookedVector because the table holds them by pointer.
Bytes CookedManiTwin(const native::ManiAnimation& motion)
{
    ck::CookedModelMotionT out;
    out.value01 = motion.value01;
    out.value02 = motion.value02;
    out.value03 = CookedVector(motion.value03);
    out.value04 = motion.value04;
    out.value05 = motion.value05;
    out.value06 = motion.value06;
    out.value07 = motion.value07;
    out.value08 = motion.value08;
    out.value09 = CookedVector(motion.value09);
    out.value10 = motion.value10;
    out.value11 = motion.value11;
    out.value12 = motion.value12;
    out.value13 = CookedVector(motion.value13);
    out.value14 = motion.value14;
    // This field and the next are narrowed to signed 16 bits. The seed's 7 is unchanged, but a
    // value such as 40000 would come out as -25536.
    out.value15 = static_cast<std::int16_t>(motion.value15);
    out.value16 = static_cast<std::int16_t>(motion.value16);
    out.value17 = CookedVector(motion.value17);
    out.value18 = motion.value18;
    out.value19 = motion.value19;
    out.value20 = motion.value20;
    return native::cooked_writer::WriteCookedModelMotion(out);
}

} // namespace

// Only the read is exercised: the result is dropped, and an exception from the reader passes on to
// the caller.
void FuzzWaterFile(std::span<const std::uint8_t> input)
{
    (void)native::ReadWaterFile(input);
}

// After reading, the state is stepped through a day so the selection rules run on what was read.
void FuzzEnvironmentTimeline(std::span<const std::uint8_t> input)
{
    // If the reader throws, the stepping below does not run.
    const native::EnvironmentTimeline periods = native::ReadEnvironmentTimeline(input);
    // One state lives through all the steps, so each update starts from what the one before it
    // left.
    native::EnvironmentTimelineState state;
    // Steps of 97 give 15 updates, at minutes 0, 97, 194 and on to 1358. As 97 is odd, the minutes
    // alternate between even and odd, and the flag passed to update alternates between false and
    // true with them.
    for (std::uint32_t minute = 0; minute < 1440; minute += 97)
        state.update(periods, minute, (minute & 1) != 0, 0.25f, {1, 2, 3});
    (void)state.lightColours();
}

void FuzzVaniModel(std::span<const std::uint8_t> input)
{
    (void)native::ReadVaniModel(input);
}

void FuzzManiAnimation(std::span<const std::uint8_t> input)
{
    (void)native::ReadManiAnimation(input);
}

// Picks the seeds by target name and returns an empty list for a name it does not know. Each known
// target gets the original form first and the cooked twin last, so a fuzzer starts with valid
// input of both kinds.
std::vector<Bytes> WorldMotionSeeds(std::string_view target)
{
    if (target == "water_file")
    {
        native::WaterFile water;
        water.textureNames = {"water\\w01.tga", "water\\w02.tga"};
        return {fixtures::WriteWaterFile(water), CookedWaterTwin(water)};
    }
    // The sample is built once for each form, so the two seeds hold the same records only as long
    // as SampleTimeline returns the same periods on each call.
    if (target == "environment_timeline")
        return {fixtures::WriteEnvironmentTimeline(fixtures::SampleTimeline()),
                CookedTimelineTwin(fixtures::SampleTimeline())};
    // The middle seed is a default-constructed model. The first and last use the same sample
    // argument, 3, so that they describe one model.
    if (target == "vani_model")
        return {fixtures::WriteVaniModel(fixtures::SampleVaniModel(3), 2, 1),
                fixtures::WriteVaniModel(native::VaniModel{}), CookedVaniTwin(fixtures::SampleVaniModel(3))};
    if (target == "mani_animation")
    {
        native::ManiAnimation motion;
        // Three different components make a swapped axis visible in the bytes, and value15 puts a
        // nonzero number through the 16-bit narrowing. The remaining fields keep their defaults.
        motion.value03 = {1, 2, 3};
        motion.value15 = 7;
        return {fixtures::WriteManiAnimation(motion), CookedManiTwin(motion)};
    }
    return {};
}

} // namespace fuzz
