/*
 * Runs the recorder on made-up frames in a temporary folder and compares the CSV and summary files
 * with exact text. Each frame gets its time as an argument, so warm-up and end are hit precisely
 * and nothing waits. Besides a normal run, the tests cover a run without measured frames, flushing
 * in the middle of a run, refused times, files that already exist, and closing more than once. The
 * percentile, summary and preamble functions are also called directly, without a recorder.
 */
#include "client/foundation/perf_recorder.h"

#include "platform/fs.h"
#include "platform/test_temp_folder.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>

namespace native
{
namespace
{

using platform::TestTempFolder;

// The placeholder keeps a missing file apart from an empty one, which matters because a new CSV is
// empty until its first flush.
std::string ReadText(const std::filesystem::path& path)
{
    return platform::ReadWholeFileText(path).value_or("<missing>");
}

// Builds the name the same way as writeSummary, by adding to the full file name: run.csv.txt.
std::filesystem::path SummaryPath(const std::filesystem::path& csv)
{
    std::filesystem::path summary = csv;
    summary += ".txt";
    return summary;
}

// Most columns get a value of their own, so that swapped columns show up in the expected rows. 200
// invocations on 10 x 10 pixels make 2 per pixel, and the limit of -1 checks that the column is
// printed as signed.
PerfFrameSample Sample(std::uint64_t frame, double frameMs, double gpuMs)
{
    PerfFrameSample sample;
    sample.frame = frame;
    sample.frameMs = frameMs;
    sample.cpuUpdateMs = 1.5;
    sample.cpuPaceWaitMs = 2.0;
    sample.cpuFenceWaitMs = 0.25;
    sample.cpuRecordMs = 3.0;
    sample.cpuPresentMs = 0.125;
    sample.gpuMs = gpuMs;
    sample.gpuFrame = frame + 100;
    sample.iaPrimitives = 1000000;
    sample.vsInvocations = 3000000;
    sample.psInvocations = 200;
    sample.terrainBlocksDrawn = 12;
    sample.terrainBlocksTotal = 64;
    sample.width = 10;
    sample.height = 10;
    sample.map = 7;
    sample.frameLimit = -1;
    return sample;
}

TEST(PerfRecorder, ScriptedSeriesGivesHeaderRowsAndSummary)
{
    TestTempFolder temp;
    const auto csv = temp / "run.csv";
    // Measures from 1.0 s up to, but not including, 1.5 s.
    PerfRecorder recorder(csv, 1.0, 0.5, "PRE\n");
    // Before the warm-up ends nothing is recorded; the row buffer is written only at the end.
    EXPECT_TRUE(recorder.addFrame(Sample(0, 99.0, 99.0), 0.0));
    // Exactly at the end of the warm-up, which already counts; its row starts at 0.0000.
    EXPECT_TRUE(recorder.addFrame(Sample(1, 10.0, 4.0), 1.0));
    // A frame with no GPU reading and no width: the gpu_ms field must be empty and the pixel
    // division must be skipped.
    PerfFrameSample zeroSize = Sample(2, 20.0, -1.0);
    zeroSize.width = 0;
    EXPECT_TRUE(recorder.addFrame(zeroSize, 1.25));
    // The file exists since the constructor ran, but header and rows are still in memory.
    EXPECT_EQ(ReadText(csv), "");
    // 1.5 is the end of the span, so this frame gets no row; it makes the recorder write both
    // files and answer false.
    EXPECT_FALSE(recorder.addFrame(Sample(3, 30.0, 6.0), 1.5));
    EXPECT_TRUE(recorder.closed());
    // After the end further frames are refused and change neither file.
    EXPECT_FALSE(recorder.addFrame(Sample(4, 30.0, 6.0), 1.6));

    // In the summary below, the median of 10 and 20 is 20, because index 1 * 0.5 + 0.5 = 1 picks
    // the upper value. The only GPU reading is 4, so the busy estimate is 4 * 100 / 20 = 20.0, and
    // the pixel load is (2 + 0) / 2 = 1.000.
    EXPECT_EQ(
        ReadText(csv),
        std::string(kPerfCsvHeader) +
            "0.0000,1,10.0000,1.5000,2.0000,0.2500,3.0000,0.1250,4.0000,101,1000000,3000000,200,12,64,10,10,"
            "7,-1\n"
            "0.2500,2,20.0000,1.5000,2.0000,0.2500,3.0000,0.1250,,102,1000000,3000000,200,12,64,0,10,7,-1\n");
    // Two frames over the configured 0.5 s; the zero-size frame counts in the mean's divisor
    // but adds no pixel-shader load.
    EXPECT_EQ(ReadText(SummaryPath(csv)), "PRE\n"
                                          "frames 2\n"
                                          "average_fps 4.00\n"
                                          "frame_ms_median 20.000\n"
                                          "frame_ms_p95 20.000\n"
                                          "frame_ms_p99 20.000\n"
                                          "gpu_ms_median 4.000\n"
                                          "gpu_ms_p95 4.000\n"
                                          "gpu_ms_p99 4.000\n"
                                          "gpu_busy_estimate_percent 20.0\n"
                                          "cpu_record_ms_mean 3.000\n"
                                          "cpu_fence_wait_ms_mean 0.250\n"
                                          "cpu_pace_wait_ms_mean 2.000\n"
                                          "ia_primitives_mean 1000000\n"
                                          "ps_invocations_per_pixel_mean 1.000\n");
    // The header is a literal split over several lines; its length reveals an accidental change
    // that the comparison above, which uses the same constant, would miss.
    EXPECT_EQ(std::string(kPerfCsvHeader).size(), 233u);
}

TEST(PerfRecorder, NoFramesAfterWarmupStillWritesHeaderAndZeroSummary)
{
    TestTempFolder temp;
    const auto csv = temp / "idle.csv";
    {
        PerfRecorder recorder(csv, 5.0, 60.0, "");
        // Falls in the 5 s warm-up, so it is accepted but not recorded.
        EXPECT_TRUE(recorder.addFrame(Sample(0, 16.0, 4.0), 0.0));
        recorder.close();
        // The second call must do nothing, as must the destructor at the end of the block. Another
        // attempt at the summary would fail because its file exists by then.
        recorder.close();
    }
    EXPECT_EQ(ReadText(csv), kPerfCsvHeader);
    EXPECT_EQ(ReadText(SummaryPath(csv)), "Captured no world frames after the warm-up; nothing to compare.\n"
                                          "frames 0\n"
                                          "average_fps 0.00\n"
                                          "frame_ms_median 0.000\n"
                                          "frame_ms_p95 0.000\n"
                                          "frame_ms_p99 0.000\n"
                                          "gpu_ms unavailable\n"
                                          "cpu_record_ms_mean 0.000\n"
                                          "cpu_fence_wait_ms_mean 0.000\n"
                                          "cpu_pace_wait_ms_mean 0.000\n"
                                          "ia_primitives_mean 0\n"
                                          "ps_invocations_per_pixel_mean 0.000\n");
}

TEST(PerfRecorder, LongRunsFlushRowsBeforeTheEnd)
{
    TestTempFolder temp;
    const auto csv = temp / "long.csv";
    PerfRecorder recorder(csv, 0.0, 1000.0, "");
    std::uint64_t frame = 0;
    // Adds frames until something appears in the file, without closing the recorder. A row takes
    // about 100 bytes, so the first flush comes after some 640 frames, well below the limit of
    // 2000.
    while (platform::ReadWholeFileText(csv).value_or("").empty())
    {
        ASSERT_LT(frame, 2000u) << "64 KiB of rows never reached the file";
        // At 0.01 s per frame the run stays far below its 1000 s, so only the buffer size can
        // cause the write.
        ASSERT_TRUE(recorder.addFrame(Sample(frame, 16.0, 4.0), static_cast<double>(frame) * 0.01));
        ++frame;
    }
    EXPECT_GE(platform::ReadWholeFileText(csv)->size(), 65536u);
    recorder.close();
    const std::string all = ReadText(csv);
    // One line per frame plus the header: no row is lost or written twice where the flush splits
    // the data.
    EXPECT_EQ(static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')), frame + 1);
}

TEST(PerfRecorder, RefusesBadTimesBeforeCreatingAnything)
{
    TestTempFolder temp;
    const auto csv = temp / "bad.csv";
    // A negative warm-up, a zero duration, and NaN in each place. NaN needs its own cases because
    // every ordered comparison with it is false, so a check such as warmup < 0 would let it
    // through.
    for (const auto& [warmup, duration] :
         {std::pair{-1.0, 60.0}, {20.0, 0.0}, {std::nan(""), 60.0}, {0.0, std::nan("")}})
    {
        try
        {
            PerfRecorder recorder(csv, warmup, duration, "");
            ADD_FAILURE() << warmup << " / " << duration << " was accepted";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "Benchmark warm-up must be >= 0 and duration > 0 seconds");
        }
        // The times are checked before the file is created, so not even an empty CSV may remain.
        EXPECT_FALSE(std::filesystem::exists(csv));
    }
}

TEST(PerfRecorder, NeverOverwritesAnEarlierResult)
{
    TestTempFolder temp;
    const auto csv = temp / "earlier.csv";
    ASSERT_TRUE(platform::WriteFileAtomically(csv, std::string_view("old results\n")));
    try
    {
        PerfRecorder recorder(csv, 0.0, 1.0, "");
        ADD_FAILURE() << "an existing CSV was accepted";
    }
    catch (const std::runtime_error& error)
    {
        // 80 is the Win32 code for a file that already exists.
        EXPECT_STREQ(error.what(), "Cannot create the benchmark file (it must not exist); Win32=80");
    }
    EXPECT_EQ(ReadText(csv), "old results\n");

    // An existing summary fails the close, but only after the CSV is complete, and only once.
    const auto fresh = temp / "fresh.csv";
    // Only the summary name is taken, so the constructor succeeds and the conflict first shows
    // when the recorder closes.
    ASSERT_TRUE(platform::WriteFileAtomically(SummaryPath(fresh), std::string_view("old summary\n")));
    PerfRecorder recorder(fresh, 0.0, 1.0, "");
    ASSERT_TRUE(recorder.addFrame(Sample(0, 16.0, 4.0), 0.0));
    // EXPECT_THROW looks at the type alone, so the inner try compares the message and throws the
    // exception on.
    EXPECT_THROW(
        {
            try
            {
                recorder.close();
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_STREQ(error.what(), "Cannot create the benchmark file (it must not exist); Win32=80");
                throw;
            }
        },
        std::runtime_error);
    // The failed attempt has already marked the recorder as closed, so this call neither tries nor
    // throws again.
    EXPECT_NO_THROW(recorder.close());
    EXPECT_FALSE(recorder.addFrame(Sample(1, 16.0, 4.0), 0.5));
    EXPECT_EQ(ReadText(SummaryPath(fresh)), "old summary\n");
    const std::string rows = ReadText(fresh);
    // The header and the one recorded frame, flushed before the summary failed.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 2);
}

TEST(SamplePercentile, UsesTheNearestRankWithHalvesUp)
{
    std::vector<double> empty;
    EXPECT_EQ(SamplePercentile(empty, 0.5), 0.0);
    // The numbers 1 to 10 out of order, so the value at index i of the sorted list is i + 1.
    const std::vector<double> ten = {9, 3, 7, 1, 5, 10, 2, 8, 4, 6};
    struct Case
    {
        double fraction;
        double expected;
    };
    // The index is 9 * fraction + 0.5, cut to a whole number: 0.95 gives 9.05 and so index 9, the
    // value 10; 0.0 gives index 0, the value 1; 1.0 gives 9.5 and stays at the last index.
    for (const Case& c : {Case{0.5, 6}, Case{0.95, 10}, Case{0.99, 10}, Case{0.0, 1}, Case{1.0, 10}})
    {
        // A fresh copy for each case, since the call reorders its input.
        std::vector<double> values = ten;
        EXPECT_EQ(SamplePercentile(values, c.fraction), c.expected) << c.fraction;
    }
}

TEST(PerfRecorder, SummaryGuardsAZeroFrameMedian)
{
    std::vector<double> frames = {0.0, 0.0, 0.0};
    std::vector<double> gpu = {0.001};
    const std::string text = BuildBenchmarkSummaryText(frames, gpu, 1.0, PerfSummaryMeans{});
    // The divisor is held at 0.000001, so the result is 0.001 * 100 / 0.000001 = 100000.0 instead
    // of infinity.
    EXPECT_NE(text.find("gpu_busy_estimate_percent 100000.0\n"), std::string::npos) << text;
}

// Fields not set here keep their defaults and must still be printed, as 0, so the preamble has the
// same lines for each run.
TEST(PerfRecorder, PreambleUsesDefaultStreamFormatting)
{
    PerfPreambleInput input;
    input.adapter = "llvmpipe";
    input.driverVersion = "22.3.6";
    input.width = 1280;
    input.height = 720;
    input.vsync = true;
    input.frameLimit = 144;
    input.msaa = 4;
    input.renderScalePercent = 100;
    input.warmupSeconds = 2.5;
    // Has no short decimal form, so it shows the six significant digits of the stream: 0.333333.
    input.durationSeconds = 1.0 / 3.0;
    EXPECT_EQ(BuildPerfSummaryPreamble(input), "KorvanD3D12 --perf-csv benchmark (world frames only)\n"
                                               "adapter llvmpipe\n"
                                               "driver 22.3.6\n"
                                               "start_resolution 1280x720\n"
                                               "vsync 1\n"
                                               "allow_tearing 0\n"
                                               "tearing_supported 0\n"
                                               "frame_limit 144\n"
                                               "background_frame_limit 0\n"
                                               "remote_frame_limit 0\n"
                                               "remote_session 0\n"
                                               "max_frame_latency 0\n"
                                               "anisotropy 0\n"
                                               "texture_sharpness 0\n"
                                               "msaa 4\n"
                                               "render_scale_percent 100\n"
                                               "warmup_seconds 2.5\n"
                                               "duration_seconds 0.333333\n"
                                               "benchmark_present_interval_0 0\n");
}

} // namespace
} // namespace native
