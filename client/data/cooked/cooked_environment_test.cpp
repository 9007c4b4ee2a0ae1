/*
 * Checks the environment timeline and water readers by writing tables with the cooked writer and
 * reading them back. Small builders supply valid tables, and each test changes or leaves out only
 * what it is about. Limits are tested from both sides, such as 64 records accepted and 65 refused.
 * Refusals are compared by their full text, so rewording an error in a reader means updating it
 * here.
 */
#include "client/data/cooked/cooked_asset_test_support.h"
#include "client/data/cooked/cooked_environment.h"
#include "client/data/cooked/cooked_environment_generated.h"
#include "tools/cooked/cooked_asset_writer_effects.h"

#include <gtest/gtest.h>

#include <limits>

namespace native
{
namespace
{

using cooked_writer::CookedAssetWriteOptions;
using testing_support::Bytes;
using testing_support::ErrorText;
using testing_support::StoredNames;
using testing_support::WithoutFields;

// Everything but the times is the same in each record, so tests tell records apart by start time
// or by a field they change.
std::unique_ptr<cooked::EnvironmentRecordT> CookedEnvironmentRecord(std::uint16_t start, std::uint16_t end)
{
    auto record = std::make_unique<cooked::EnvironmentRecordT>();
    record->startMinute = start;
    record->endMinute = end;
    // Includes 0 and 100, the two ends of the accepted range, so the valid record also shows that
    // both bounds are inclusive.
    record->lighting = {0.0f, 1.0f, 2.5f, 50.0f, 99.0f, 100.0f};
    record->colours = {1, 2, 3, 4, 5, 6, 7, 8, 255};
    // Exactly four names are required. The empty third one shows that a blank name is allowed and
    // keeps its place.
    record->skyNames = StoredNames({"sky_a.dds", "sky_b.dds", "", "sky_d.dds"});
    record->flag = true;
    record->transition = 2000.0f;
    return record;
}

cooked::CookedEnvironmentTimelineT Timeline(std::size_t records = 2)
{
    cooked::CookedEnvironmentTimelineT timeline;
    for (std::size_t i = 0; i < records; ++i)
    {
        // Starts run 0, 10, 20 and so on. Even the 65th record starts at 640, well inside the day,
        // so an oversized timeline can fail only for its count. 1439 is the last accepted minute.
        timeline.records.push_back(CookedEnvironmentRecord(static_cast<std::uint16_t>(10 * i), 1439));
    }
    return timeline;
}

TEST(CookedEnvironmentTimelineTest, ReadsThePeriodsInOrder)
{
    cooked::CookedEnvironmentTimelineT table = Timeline();
    // Only the second record has its flag cleared, so a reader that repeated one record or swapped
    // the two would be caught.
    table.records[1]->flag = false;
    const EnvironmentTimeline timeline =
        ReadCookedEnvironmentTimeline(cooked_writer::WriteCookedEnvironmentTimeline(table));
    ASSERT_EQ(timeline.size(), 2u);
    EnvironmentPeriod expected;
    expected.start = 10;
    expected.end = 1439;
    expected.colourA = {1, 2, 3};
    expected.colourB = {4, 5, 6};
    expected.colourC = {7, 8, 255};
    expected.skyNames = {"sky_a.dds", "sky_b.dds", "", "sky_d.dds"};
    expected.lighting = {0.0f, 1.0f, 2.5f, 50.0f, 99.0f, 100.0f};
    expected.selector = false;
    expected.transition = 2000.0f;
    EXPECT_EQ(timeline[1], expected);
    EXPECT_EQ(timeline[0].start, 0);
    EXPECT_TRUE(timeline[0].selector);

    // Absent minutes, flag and transition read 0.
    const EnvironmentTimeline bare =
        ReadCookedEnvironmentTimeline(cooked_writer::WriteCookedEnvironmentTimeline(
            Timeline(1), {{},
                          {"EnvironmentRecord.startMinute", "EnvironmentRecord.flag",
                           "EnvironmentRecord.endMinute", "EnvironmentRecord.transition"}}));
    EXPECT_EQ(bare[0].start, 0);
    EXPECT_EQ(bare[0].end, 0);
    EXPECT_FALSE(bare[0].selector);
    EXPECT_EQ(bare[0].transition, 0.0f);
    // 64 is the largest accepted number of records; the refusal cases try 65.
    EXPECT_EQ(
        ReadCookedEnvironmentTimeline(cooked_writer::WriteCookedEnvironmentTimeline(Timeline(64))).size(),
        64u);
}

TEST(CookedEnvironmentTimelineTest, RefusesRecordsOutsideTheirRanges)
{
    // Damages the second record and leaves the first valid, so the reader has to check records
    // beyond the first.
    const auto with = [](auto change)
    {
        cooked::CookedEnvironmentTimelineT table = Timeline();
        change(*table.records[1]);
        return table;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // These texts are shared by several rows below. Rows that expect the same text differ only in
    // how they reach the limit, so the row name is needed to tell them apart.
    const char* count = "Cooked environment timeline record count out of range";
    const char* time = "Cooked environment time outside the day";
    const char* values = "Cooked environment record has the wrong number of values";
    const char* lighting = "Cooked environment lighting value out of range";
    const char* transition = "Cooked environment transition time out of range";
    // Where a row leaves out two lists, the expected text names the one that is checked first.
    const struct
    {
        const char* name;
        cooked::CookedEnvironmentTimelineT table;
        CookedAssetWriteOptions fields;
        const char* text;
    } cases[] = {
        {"no records", Timeline(0), {}, count},
        {"65 records", Timeline(65), {}, count},
        {"records absent", Timeline(), WithoutFields({"CookedEnvironmentTimeline.records"}),
         "NTBL environment records missing"},
        {"end 1440", with([](auto& r) { r.endMinute = 1440; }), {}, time},
        {"start 1440", with([](auto& r) { r.startMinute = 1440; }), {}, time},
        // Required lists in the order colours, sky names, lighting.
        {"no colours", Timeline(), WithoutFields({"EnvironmentRecord.colours", "EnvironmentRecord.skyNames"}),
         "NTBL environment colours missing"},
        {"no sky names", Timeline(),
         WithoutFields({"EnvironmentRecord.skyNames", "EnvironmentRecord.lighting"}),
         "NTBL environment sky names missing"},
        {"no lighting", Timeline(), WithoutFields({"EnvironmentRecord.lighting"}),
         "NTBL environment lighting missing"},
        {"five lighting values", with([](auto& r) { r.lighting.pop_back(); }), {}, values},
        {"ten colour bytes", with([](auto& r) { r.colours.push_back(0); }), {}, values},
        {"three sky names", with([](auto& r) { r.skyNames.pop_back(); }), {}, values},
        {"sky name of 4097 bytes",
         with([](auto& r) { r.skyNames[3]->name.assign(4097, 's'); }),
         {},
         "Cooked environment sky name is too long"},
        {"lighting 100.5", with([](auto& r) { r.lighting[2] = 100.5f; }), {}, lighting},
        {"lighting -0.1", with([](auto& r) { r.lighting[0] = -0.1f; }), {}, lighting},
        {"lighting NaN", with([&](auto& r) { r.lighting[5] = nan; }), {}, lighting},
        {"lighting infinite",
         with([](auto& r) { r.lighting[5] = std::numeric_limits<float>::infinity(); }),
         {},
         lighting},
        {"transition -0.0", with([](auto& r) { r.transition = -0.0f; }), {}, transition},
        {"transition -1", with([](auto& r) { r.transition = -1.0f; }), {}, transition},
    };
    for (const auto& c : cases)
    {
        // The bytes are made before ErrorText runs, so only the reader's error is captured.
        const std::vector<std::uint8_t> bytes =
            cooked_writer::WriteCookedEnvironmentTimeline(c.table, c.fields);
        EXPECT_EQ(ErrorText([&] { ReadCookedEnvironmentTimeline(bytes); }), c.text) << c.name;
    }

    // The accepted partner of the 4097-byte row above: 4096 bytes must pass and come back uncut.
    cooked::CookedEnvironmentTimelineT longest = Timeline(1);
    longest.records[0]->skyNames[0]->name.assign(4096, 's');
    EXPECT_EQ(ReadCookedEnvironmentTimeline(cooked_writer::WriteCookedEnvironmentTimeline(longest))[0]
                  .skyNames[0]
                  .size(),
              4096u);
}

cooked::CookedWaterT Water(std::vector<std::string> names)
{
    // None of these values equals the water record's own default, so a field the reader failed to
    // copy would show.
    cooked::CookedWaterT water;
    water.scalar = 128.0f;
    water.packed = 0x80112233;
    water.value = 250;
    water.textures = StoredNames(std::move(names));
    return water;
}

TEST(CookedWaterTest, ReadsTheWaterAndZeroesAbsentFields)
{
    // Exactly fills the 256-byte field, which shows that no room is kept for a terminator.
    const std::string longest(256, 'w');
    const WaterFile water = ReadCookedWater(cooked_writer::WriteCookedWater(Water({"water01.tga", longest})));
    EXPECT_EQ(water, (WaterFile{128.0f, 0x80112233, 250, {"water01.tga", longest}}));

    // The water record's own defaults (256, 0x50FFFFFF, 100) do not survive the reader.
    const WaterFile bare = ReadCookedWater(cooked_writer::WriteCookedWater(
        Water({}), WithoutFields({"CookedWater.scalar", "CookedWater.value", "CookedWater.packed"})));
    // An empty texture list is accepted, whereas leaving the list out is refused.
    EXPECT_EQ(bare, (WaterFile{0.0f, 0, 0, {}}));
}

// Covers three separate refusals: a name one byte too long, a short name with a NUL in it and a
// missing list.
TEST(CookedWaterTest, RefusesNamesThatDoNotFitTheirField)
{
    const char* text = "Cooked water texture name does not fit its 256-byte field";
    EXPECT_EQ(
        ErrorText([] { ReadCookedWater(cooked_writer::WriteCookedWater(Water({std::string(257, 'w')}))); }),
        text);
    // The explicit length keeps the NUL in the string. At two bytes the name is far below the
    // limit, so the NUL alone must cause the refusal.
    EXPECT_EQ(
        ErrorText([] { ReadCookedWater(cooked_writer::WriteCookedWater(Water({std::string("a\0", 2)}))); }),
        text);
    // The text does not mention water because the error comes from the shared name-list reader,
    // before any name is measured.
    EXPECT_EQ(ErrorText(
                  [] {
                      ReadCookedWater(cooked_writer::WriteCookedWater(
                          Water({}), WithoutFields({"CookedWater.textures"})));
                  }),
              "NTBL names missing");
}

} // namespace
} // namespace native
