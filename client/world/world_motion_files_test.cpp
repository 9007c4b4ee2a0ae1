/*
 * Writes small water, timeline, VANI and MANI files with the fixture writers, reads them back and
 * compares the result with what went in. For the refusals, a test edits either the model before
 * writing or the bytes after it, and then compares the exact error text, so rewording a reader's
 * message breaks these tests. The same sample timeline also drives the state that picks a period
 * by minute and fades between periods. Water sheet geometry, frame stepping and the colour
 * arithmetic are checked against worked numbers.
 */
#include "client/world/animated_models.h"
#include "client/world/environment_timeline.h"
#include "client/world/world_water.h"

#include "tools/fixtures/little_endian.h"
#include "tools/fixtures/world_motion_writers.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <stdexcept>

namespace native
{
namespace
{

// Gives the message of the std::exception thrown by the action, or an empty text when it returns
// normally. A refusal that stops happening therefore shows up as an empty string against the
// expected message.
std::string WorldMotionFilesErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return "";
}

// The three names cover the extension rule: the last three characters become dds whatever they
// were, so 256 letters keep 253 of them, while a name of two characters stays as it is.
TEST(WaterFile, ReadsNamesAndRefusesBadHeaders)
{
    WaterFile water;
    water.tileSize = -64;
    water.textureNames = {"water\\w01.tga", std::string(256, 'a'), "ab"};
    const WaterFile read = ReadWaterFile(fixtures::WriteWaterFile(water));
    EXPECT_EQ(read.tileSize, -64); // only zero and non-finite sizes are refused
    ASSERT_EQ(read.textureNames.size(), 3u);
    EXPECT_EQ(read.textureNames[0], "water\\w01.dds");
    EXPECT_EQ(read.textureNames[1], std::string(253, 'a') + "dds");
    EXPECT_EQ(read.textureNames[2], "ab");
    EXPECT_TRUE(ReadWaterFile(fixtures::WriteWaterFile({})).textureNames.empty());

    // The edit works on the finished bytes, not on the WaterFile, so it can produce files that no
    // WaterFile value describes, such as one cut in the middle.
    const auto errorOf = [](const std::function<void(std::vector<std::uint8_t>&)>& edit)
    {
        WaterFile two;
        two.textureNames = {"a.tga", "b.tga"};
        std::vector<std::uint8_t> bytes = fixtures::WriteWaterFile(two);
        edit(bytes);
        return WorldMotionFilesErrorOf([&] { ReadWaterFile(bytes); });
    };
    EXPECT_EQ(errorOf([](auto& b) { b.resize(15); }), "Original water file is truncated");
    // 316 bytes end inside the data that follows the first 16, and the whole file is refused
    // instead of giving the names read so far.
    EXPECT_EQ(errorOf([](auto& b) { b.resize(16 + 300); }), "Original water file is truncated");
    EXPECT_EQ(errorOf([](auto& b) { std::fill(b.begin(), b.begin() + 4, 0); }),
              "Original water file has an invalid header");
    EXPECT_EQ(errorOf([](auto& b) { std::fill(b.begin(), b.begin() + 4, 0xFF); }), // a NaN
              "Original water file has an invalid header");
    EXPECT_EQ(errorOf(
                  [](auto& b)
                  {
                      // Little-endian: 1 + 0 * 256 + 1 * 65536 = 65537. Byte 15 stays as it was
                      // written.
                      b[12] = 1; // 65537
                      b[13] = 0;
                      b[14] = 1;
                  }),
              "Original water file has an invalid header");
}

// The sheet's x runs from -2 * 1024 to 3 * 1024, while its texture coordinates end at 1024 / 256 =
// 4. The two triangles share the edge between vertices 1 and 2.
TEST(WaterFile, SheetAndAnimation)
{
    WaterFile water;
    water.tileSize = 256;
    const ScenePart sheet = BuildWaterMesh(water, 1024);
    ASSERT_EQ(sheet.vertices.size(), 4u);
    EXPECT_EQ(sheet.indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(sheet.vertices[0].x, -2048);
    EXPECT_EQ(sheet.vertices[3].x, 3072);
    EXPECT_EQ(sheet.vertices[3].u, 4);
    EXPECT_EQ(sheet.vertices[1].v, 4);
    EXPECT_EQ(sheet.vertices[2].colour, 0x50FFFFFFu);

    // The expected 61 is 0.0305 * 2000.
    EXPECT_EQ(WaterTimeUnits(0.0305f), 61u);
    WaterAnimation state;
    std::vector<std::uint32_t> frames;
    for (int i = 0; i < 5; ++i)
    {
        // Steps of 60 against a duration of 100: the first leaves frame 0 and the second, at 120,
        // moves to 1. After the fifth the steps add up to 300, yet the frame is still 2 and has
        // not wrapped to 0, so the frame is not simply the total time divided by the duration.
        AdvanceWaterFrame(state, 60, 100, 3);
        frames.push_back(state.frame);
    }
    EXPECT_EQ(frames, (std::vector<std::uint32_t>{0, 1, 1, 2, 2}));
    WaterAnimation single;
    // With a single frame each advance has to come back to index 0.
    for (int i = 0; i < 4; ++i)
        AdvanceWaterFrame(single, 100, 100, 1);
    EXPECT_EQ(single.frame, 0u);
}

TEST(EnvironmentTimeline, ReadsTheFileAndItsPaths)
{
    const EnvironmentTimeline sample = fixtures::SampleTimeline();
    EXPECT_EQ(ReadEnvironmentTimeline(fixtures::WriteEnvironmentTimeline(sample)), sample);

    // The order matters, because the loader takes the first path that exists. With the flag false
    // the list has two entries instead of three.
    EXPECT_EQ(EnvironmentTimelinePaths(u"world\\field\\f01.wld", true),
              (std::vector<std::u16string>{u"world\\field\\env\\f01.env", u"world\\field\\f01.env",
                                           u"world\\field\\env\\1.env"}));
    EXPECT_EQ(EnvironmentTimelinePaths(u"world\\d01.wld", false).size(), 2u);

    // The number is read as hours and minutes in decimal digits: 2359 gives 23 * 60 + 59 = 1439.
    // Among the refused ones, 2400 has hour 24, so it is not taken as midnight, and 1260 has
    // minute 60.
    EXPECT_EQ(ParseTimelineTime(2359), 1439);
    for (const std::uint32_t bad : {2400u, 1260u, 0x80000000u})
        EXPECT_EQ(WorldMotionFilesErrorOf([&] { ParseTimelineTime(bad); }),
                  "Environment timeline has an invalid time " + std::to_string(bad));

    // Each edit starts from a fresh copy of the sample, so one broken field cannot hide another.
    // The writer has to let the bad value through for the reader to meet it.
    const auto errorOf = [&](const std::function<void(EnvironmentTimeline&)>& edit)
    {
        EnvironmentTimeline periods = sample;
        edit(periods);
        return WorldMotionFilesErrorOf([&] { ReadEnvironmentTimeline(fixtures::WriteEnvironmentTimeline(periods)); });
    };
    EXPECT_EQ(errorOf([](auto& p) { p.resize(65, p[0]); }), "Environment timeline has an invalid record count 65");
    EXPECT_EQ(errorOf([](auto& p) { p[1].skyNames[2] = std::string(4097, 'x'); }),
              "Environment timeline sky name exceeds 4096 bytes");
    EXPECT_EQ(errorOf([](auto& p) { p[0].lighting[2] = 100.5f; }),
              "Environment timeline has an invalid lighting value");
    EXPECT_EQ(errorOf([](auto& p) { p[0].transition = -1; }), "Environment timeline has a negative transition");

    // The records must fill the file exactly: one byte less is a truncation, and two bytes more
    // are reported with their number.
    std::vector<std::uint8_t> bytes = fixtures::WriteEnvironmentTimeline(sample);
    EXPECT_EQ(WorldMotionFilesErrorOf([&] { ReadEnvironmentTimeline(std::span(bytes).first(bytes.size() - 1)); }),
              "Environment timeline is truncated");
    bytes.push_back(0);
    bytes.push_back(0);
    EXPECT_EQ(WorldMotionFilesErrorOf([&] { ReadEnvironmentTimeline(bytes); }), "Environment timeline has 2 trailing bytes");
    // Six bytes hold the two letters and a little-endian count of 1 but no record, so the count is
    // believed and the record is found missing. With V1 instead, the same length fails on the
    // header first.
    const std::vector<std::uint8_t> six{'V', '2', 1, 0, 0, 0};
    EXPECT_EQ(WorldMotionFilesErrorOf([&] { ReadEnvironmentTimeline(six); }), "Environment timeline is truncated");
    const std::vector<std::uint8_t> noHeader{'V', '1', 1, 0, 0, 0};
    EXPECT_EQ(WorldMotionFilesErrorOf([&] { ReadEnvironmentTimeline(noHeader); }), "Environment timeline lacks the V2 header");
    // A colour channel above 255: the first channel of colour A of the first period.
    std::vector<std::uint8_t> colour = fixtures::WriteEnvironmentTimeline(sample);
    // Offset 6 skips the letters and the count, 8 more bytes lead to the first channel, and + 1
    // picks its second byte. A 1 there adds 256 to the little-endian value.
    colour[6 + 8 + 1] = 1;
    EXPECT_EQ(WorldMotionFilesErrorOf([&] { ReadEnvironmentTimeline(colour); }), "Environment timeline has an invalid colour channel");
}

// One state object is carried through the day, so the order of the updates matters: each
// expectation builds on the period and blend left by the one before.
TEST(EnvironmentTimeline, StateSelectsFadesAndLights)
{
    EnvironmentTimeline periods = fixtures::SampleTimeline();
    const std::array<float, 3> fallback{1, 2, 3};
    EnvironmentTimelineState state;
    // The first update switches at once even though the day period has a transition.
    state.update(periods, 12 * 60, false, 0.016f, fallback);
    EXPECT_TRUE(state.current().found);
    EXPECT_EQ(state.current().index, 0u);
    EXPECT_EQ(state.blend(), 1.0f);
    EXPECT_EQ(state.colourB(), (std::array<std::int32_t, 3>{120, 170, 230}));

    // Night wraps midnight; the day's transition (2000 ms) fades in over two seconds.
    periods[1].transition = 2000;
    // The update that changes the period starts the fade at 0, and its own 0.5 s does not count.
    // The next one adds 1.0 s of the 2000 ms and reaches 0.5, where colour B is halfway between
    // the two periods.
    state.update(periods, 23 * 60 + 30, false, 0.5f, fallback);
    EXPECT_EQ(state.current().index, 1u);
    EXPECT_EQ(state.previous().index, 0u);
    EXPECT_EQ(state.blend(), 0.0f);
    state.update(periods, 23 * 60 + 30, false, 1.0f, fallback);
    EXPECT_FLOAT_EQ(state.blend(), 0.5f);
    EXPECT_EQ(state.colourB(), (std::array<std::int32_t, 3>{65, 93, 135}));
    // A NaN taken into the blend would stay there through later additions, so such a step must
    // leave the fade where it was.
    state.update(periods, 23 * 60 + 30, false, std::bit_cast<float>(0x7FC00000u), fallback); // NaN: unchanged
    EXPECT_FLOAT_EQ(state.blend(), 0.5f);
    // 5:00 still belongs to the night, so the fade goes on instead of restarting, and the second
    // full second completes it: 1000 + 1000 = 2000 ms.
    state.update(periods, 5 * 60, false, 1.0f, fallback);
    EXPECT_EQ(state.blend(), 1.0f);

    // No period for the selector, or a minute past the day: nothing changes once active.
    state.update(periods, 12 * 60, true, 0.1f, fallback);
    EXPECT_EQ(state.current().index, 1u);
    // The last minute of a day is 1439, so 1440 matches no period and the night stays current.
    state.update(periods, 1440, false, 0.1f, fallback);
    EXPECT_EQ(state.current().index, 1u);

    // Nothing found on the first update: white light, the default colour B.
    EnvironmentTimelineState empty;
    empty.update({}, 600, false, 0.1f, fallback);
    EXPECT_FALSE(empty.current().found);
    EXPECT_EQ(empty.colourB(), (std::array<std::int32_t, 3>{1, 2, 3}));
    EXPECT_EQ(empty.lightColours()[0], (std::array<float, 3>{1, 1, 1}));

    // The world light takes lighting value 4, the character light value 5.
    EnvironmentTimelineState day;
    day.update(fixtures::SampleTimeline(), 600, false, 0.1f, fallback);
    const auto lights = day.lightColours();
    // The distance from full white is divided by the lighting value. For a channel of 220 it is 1
    // - 220 / 255 = 0.137, so 1.5 gives about 0.908 and 1.2 below gives about 0.886.
    EXPECT_FLOAT_EQ(lights[0][2], 1 - (1 - 220 / 255.0f) / 1.5f);
    EXPECT_FLOAT_EQ(lights[1][2], 1 - (1 - 220 / 255.0f) / 1.2f);
}

TEST(EnvironmentTimeline, ColourHelpers)
{
    // A channel of 0 packs as 1, so black comes out as 0x010101 and not 0. A channel of 0.5 packs
    // as 0x80.
    EXPECT_EQ(PackRgb24({0, 0, 0}), 0x010101u);
    EXPECT_EQ(PackRgb24({1, 0.5f, 0}), 0xFF8001u);
    // Channel 0 gives 1 - (1 - 0) / 2 = 0.5, while 255 is already full and stays 1 at this
    // intensity.
    EXPECT_EQ(ApplyLightIntensity({0, 255, 0}, 2), (std::array<float, 3>{0.5f, 1, 0.5f}));
    EXPECT_FLOAT_EQ(ApplyLightIntensity({51, 255, 0}, 0)[0], 0.2f); // k 0 counts as 1: channel / 255

    // Windows: 22:00 to 06:00 holds 23:30 and 05:00 but not noon; 06:00 to 06:00 only 06:00.
    EnvironmentPeriod night;
    night.start = 22 * 60;
    night.end = 6 * 60;
    EnvironmentPeriod instant;
    instant.start = instant.end = 6 * 60;
    // Every probe needs a new state: one that is already active keeps its old period when nothing
    // matches, and would go on reporting it as found.
    const auto found = [](const EnvironmentPeriod& period, std::uint32_t minute)
    {
        EnvironmentTimelineState state;
        state.update({period}, minute, false, 0.1f, {});
        return state.current().found;
    };
    EXPECT_TRUE(found(night, 23 * 60 + 30));
    EXPECT_TRUE(found(night, 5 * 60));
    EXPECT_FALSE(found(night, 12 * 60));
    EXPECT_TRUE(found(instant, 6 * 60));
    EXPECT_FALSE(found(instant, 6 * 60 + 1));
}

TEST(AnimatedModels, VaniRoundTripAndLimits)
{
    const VaniModel sample = fixtures::SampleVaniModel(4);
    // The collision arguments 2 and 1 leave no trace in the model read back, which still equals
    // the sample.
    EXPECT_EQ(ReadVaniModel(fixtures::WriteVaniModel(sample, 2, 1)), sample);

    VaniModel empty;
    EXPECT_TRUE(ReadVaniModel(fixtures::WriteVaniModel(empty)).meshes.empty());

    const auto errorOf = [](const std::function<void(VaniModel&)>& edit, std::int32_t collision = -1)
    {
        VaniModel model = fixtures::SampleVaniModel(2);
        edit(model);
        return WorldMotionFilesErrorOf([&] { ReadVaniModel(fixtures::WriteVaniModel(model, collision)); });
    };
    EXPECT_EQ(errorOf([](auto& m) { m.frameCount = 0; }), "VANI model has meshes but no frames");
    // Counts on the sample mesh having no more than three vertices, so that index 3 lies outside.
    // A larger sample mesh would need a larger index here.
    EXPECT_EQ(errorOf([](auto& m) { m.meshes[0].indices[1] = 3; }), "VANI index outside its vertex buffer");
    EXPECT_EQ(errorOf([](auto& m) { m.meshes[0].indices.clear(); }), "VANI mesh has no faces");
    EXPECT_EQ(errorOf([](auto& m) { m.meshes[0].vertexCount = 0; }), "Invalid VANI vertex count");
    // Only the declared count changes and frameVertices keeps its size, so the count claims more
    // than the mesh holds.
    EXPECT_EQ(errorOf([](auto& m) { m.meshes[0].vertexCount = 1000; }), "Invalid VANI vertex count");

    // A NaN texture coordinate in a file reads as 0.
    VaniModel nan = fixtures::SampleVaniModel(1);
    nan.meshes[0].frameVertices[1].u = std::bit_cast<float>(0x7FC00000u);
    EXPECT_EQ(ReadVaniModel(fixtures::WriteVaniModel(nan)).meshes[0].frameVertices[1].u, 0);

    // A collision block whose counts run past the end fails although it is never kept.
    std::vector<std::uint8_t> collision = fixtures::WriteVaniModel(fixtures::SampleVaniModel(1), 4, 0);
    collision.resize(collision.size() - 10);
    EXPECT_EQ(WorldMotionFilesErrorOf([&] { ReadVaniModel(collision); }), "Invalid animated model collision vertex count");

    // A negative name length means no name and no bytes.
    fixtures::LittleEndianOut head;
    for (int i = 0; i < 10; ++i)
        head.f32(0);
    head.i32(1);  // one mesh
    head.i32(1);  // one frame
    head.u32(0);  // header value
    // The face count follows directly. A reader that skipped bytes for the name would take its
    // counts from the wrong place.
    head.i32(-5); // no name
    head.i32(1);  // one face
    for (int i = 0; i < 3; ++i)
        head.u16(static_cast<std::uint16_t>(i));
    head.i32(3);
    // The file is now 206 bytes long: 52 up to the header value, 18 from the name length to the
    // vertex count, and these 136 zeros.
    head.zeros(3 * 36 + 24 + 4);
    const VaniModel unnamed = ReadVaniModel(head.bytes);
    EXPECT_TRUE(unnamed.meshes.at(0).texture.empty());
    // 201 bytes remain. The four-byte value starting at 198 would end at 202, one byte past the
    // end, and the message names its start: 201 - 3 = 198.
    head.bytes.resize(head.bytes.size() - 5);
    EXPECT_EQ(WorldMotionFilesErrorOf([&] { ReadVaniModel(head.bytes); }), "Truncated animated model at " +
                                                                std::to_string(head.bytes.size() - 3));
}

// The record has a fixed size of 108 bytes, 27 values of four bytes. Without its last byte, the
// value that starts at 104 is incomplete, and that start is the position reported. The negative,
// large and fractional samples have to survive the round trip unchanged.
TEST(AnimatedModels, ManiRecord)
{
    ManiAnimation motion;
    motion.value01 = -3;
    motion.value15 = 65535;
    motion.value20 = 2.5f;
    const std::vector<std::uint8_t> bytes = fixtures::WriteManiAnimation(motion);
    ASSERT_EQ(bytes.size(), 108u);
    EXPECT_EQ(ReadManiAnimation(bytes), motion);
    EXPECT_EQ(WorldMotionFilesErrorOf([&] { ReadManiAnimation(std::span(bytes).first(107)); }), "Truncated animated model at 104");
}

} // namespace
} // namespace native
