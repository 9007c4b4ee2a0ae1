/*
 * Collects per-frame measurements for a benchmark run and writes them as CSV rows plus a text
 * summary. addFrame drops the warm-up, buffers a row and keeps the values that the percentiles and
 * means need; the first frame past the end of the measured time triggers writeSummary. That call
 * flushes the remaining rows before it creates the summary file, so a failing summary leaves a
 * complete CSV. The flag closed_ marks the summary as attempted, while close also releases the CSV
 * file and the memory.
 */
#include "client/foundation/perf_recorder.h"

#include "platform/errors.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace native
{

namespace
{

// Rows gather in memory up to this size, so most frames cause no file write.
constexpr std::size_t kRowFlushBytes = 65536;

// Appends one formatted summary line; a line that does not fit its 64 bytes is skipped.
template <typename... Args> void AppendSummaryLine(std::string& text, const char* format, Args... args)
{
    char line[64];
    const int length = std::snprintf(line, sizeof line, format, args...);
    // snprintf returns the length the whole line needs, so 64 already means a cut line and 63 is
    // the longest accepted. A negative value is a formatting error.
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof line)
    {
        text.append(line, static_cast<std::size_t>(length));
    }
}

} // namespace

PerfRecorder::PerfRecorder(const std::filesystem::path& csvPath, double warmupSeconds, double durationSeconds,
                           std::string summaryPreamble)
    : csvPath_(csvPath), warmup_(warmupSeconds), duration_(durationSeconds),
      preamble_(std::move(summaryPreamble))
{
    // Written as positive tests so that a NaN fails both.
    if (!(warmupSeconds >= 0.0) || !(durationSeconds > 0.0))
    {
        throw std::runtime_error("Benchmark warm-up must be >= 0 and duration > 0 seconds");
    }
    // Opened only after the times passed the check, so a refused run leaves no file behind.
    csv_ = CreateNewBenchmarkFile(csvPath_);
    // The header waits in the row buffer like any row. The file stays empty until the first flush,
    // and a run without frames still gets its header.
    rows_ = kPerfCsvHeader;
}

PerfRecorder::~PerfRecorder()
{
    // An owner that forgot to close still gets its measurement written.
    try
    {
        // Can throw when a write fails or the summary file exists, and an exception leaving a
        // destructor would end the program. An owner that wants to see the error has to call
        // close() itself.
        close();
    }
    catch (const std::exception&)
    {
    }
}

// Measures the half-open span from warmup_ to warmup_ + duration_. With 1.0 and 0.5, a frame at
// 1.0 gets a row at 0.0000, while one at 1.5 is not recorded and ends the run.
bool PerfRecorder::addFrame(const PerfFrameSample& sample, double seconds)
{
    if (closed_)
    {
        return false;
    }
    if (seconds < warmup_)
    {
        return true;
    }
    if (seconds >= warmup_ + duration_)
    {
        // The CSV file stays open after this; close() or the destructor releases it.
        writeSummary();
        return false;
    }
    AppendPerfCsvRow(rows_, sample, seconds - warmup_);
    frameTimes_.push_back(sample.frameMs);
    // Frames without a GPU reading are left out of the GPU percentiles, so gpuTimes_ can be
    // shorter than frameTimes_.
    if (sample.gpuMs >= 0.0)
    {
        gpuTimes_.push_back(sample.gpuMs);
    }
    recordSum_ += sample.cpuRecordMs;
    fenceWaitSum_ += sample.cpuFenceWaitMs;
    paceWaitSum_ += sample.cpuPaceWaitMs;
    primitivesSum_ += static_cast<double>(sample.iaPrimitives);
    // Avoids dividing by zero pixels. The frame still counts in the divisor of the mean.
    if (sample.width != 0 && sample.height != 0)
    {
        psPerPixelSum_ += static_cast<double>(sample.psInvocations) /
                          (static_cast<double>(sample.width) * static_cast<double>(sample.height));
    }
    if (rows_.size() >= kRowFlushBytes)
    {
        flushRows();
    }
    return true;
}

void PerfRecorder::writeSummary()
{
    if (closed_)
    {
        return;
    }
    // Closed first: a failing write below must not make a later close try again.
    closed_ = true;
    // Comes before the summary file is created, so that an error there cannot cost any buffered
    // rows.
    flushRows();
    const std::size_t n = frameTimes_.size();
    // With no frames the sums are 0, and dividing by 1 gives means of 0 instead of NaN.
    const double c = n == 0 ? 1.0 : static_cast<double>(n);
    std::string text = preamble_;
    if (n == 0)
    {
        text += "Captured no world frames after the warm-up; nothing to compare.\n";
    }
    const PerfSummaryMeans means{recordSum_ / c, fenceWaitSum_ / c, paceWaitSum_ / c, primitivesSum_ / c,
                                 psPerPixelSum_ / c};
    text += BuildBenchmarkSummaryText(frameTimes_, gpuTimes_, duration_, means);
    // Swapping with an empty vector gives the memory back, which clear() would not. Both vectors
    // have been read by now.
    std::vector<double>().swap(frameTimes_);
    std::vector<double>().swap(gpuTimes_);

    std::filesystem::path summaryPath = csvPath_;
    // Appends to the whole name, so run.csv gets run.csv.txt.
    summaryPath += ".txt";
    platform::File summary = CreateNewBenchmarkFile(summaryPath);
    WriteBenchmarkText(summary, text);
    summary.close();
}

void PerfRecorder::close()
{
    // Both conditions are needed: when addFrame ended the run, closed_ is already true but the CSV
    // file is still open and has to be closed below.
    if (!csv_.valid() && closed_)
    {
        return;
    }
    // Its destructor also runs when writeSummary throws, so the file and the buffers are released
    // on each way out.
    struct CloseAtEnd
    {
        PerfRecorder& recorder;
        ~CloseAtEnd()
        {
            recorder.csv_.close();
            std::string().swap(recorder.rows_);
            std::vector<double>().swap(recorder.frameTimes_);
            std::vector<double>().swap(recorder.gpuTimes_);
        }
    } closeAtEnd{*this};
    writeSummary();
}

void PerfRecorder::flushRows()
{
    // If this throws, the rows stay in the buffer, as they are cleared only after a successful
    // write.
    WriteBenchmarkText(csv_, rows_);
    rows_.clear();
}

void AppendPerfCsvRow(std::string& rows, const PerfFrameSample& sample, double secondsSinceWarmup)
{
    // Stays an empty CSV field when there is no GPU reading, so that it cannot be taken for a time
    // of 0.
    char gpu[64] = "";
    if (sample.gpuMs >= 0.0)
    {
        std::snprintf(gpu, sizeof gpu, "%.4f", sample.gpuMs);
    }
    char row[512];
    // The 19 values must keep the column order of kPerfCsvHeader; a change here needs the same
    // change there.
    const int length = std::snprintf(
        row, sizeof row,
        "%.4f,%" PRIu64 ",%.4f,%.4f,%.4f,%.4f,%.4f,%.4f,%s,%" PRIu64 ",%" PRIu64 ",%" PRIu64 ",%" PRIu64
        ",%u,%u,%u,%u,%u,%d\n",
        secondsSinceWarmup, sample.frame, sample.frameMs, sample.cpuUpdateMs, sample.cpuPaceWaitMs,
        sample.cpuFenceWaitMs, sample.cpuRecordMs, sample.cpuPresentMs, gpu, sample.gpuFrame,
        sample.iaPrimitives, sample.vsInvocations, sample.psInvocations, sample.terrainBlocksDrawn,
        sample.terrainBlocksTotal, sample.width, sample.height, sample.map, sample.frameLimit);
    if (length < 0)
    {
        return;
    }
    // snprintf reports the length it wanted, which can exceed the buffer; the limit keeps append
    // within the 511 characters it can hold.
    rows.append(row, std::min(static_cast<std::size_t>(length), sizeof row - 1));
}

platform::File CreateNewBenchmarkFile(const std::filesystem::path& path)
{
    platform::File file =
        platform::File::open(path, platform::File::Access::Write, platform::File::Disposition::CreateNew);
    if (!file.valid())
    {
        throw std::runtime_error("Cannot create the benchmark file (it must not exist); Win32=" +
                                 std::to_string(platform::GetLastError()));
    }
    return file;
}

void WriteBenchmarkText(platform::File& file, const std::string& text)
{
    // Lets a flush with nothing buffered pass without touching the file.
    if (text.empty())
    {
        return;
    }
    if (!file.valid() || !file.write(text))
    {
        throw std::runtime_error("Writing the benchmark file failed");
    }
}

std::string BuildBenchmarkSummaryText(std::vector<double>& frameTimes, std::vector<double>& gpuTimes,
                                      double durationSeconds, const PerfSummaryMeans& means)
{
    std::string text;
    const std::size_t n = frameTimes.size();
    AppendSummaryLine(text, "frames %zu\n", n);
    // Divides by the configured duration and not by the summed frame times: 2 frames in 0.5 s give
    // 4.00.
    AppendSummaryLine(text, "average_fps %.2f\n", static_cast<double>(n) / durationSeconds);
    const double frameMedian = SamplePercentile(frameTimes, 0.5);
    AppendSummaryLine(text, "frame_ms_median %.3f\n", frameMedian);
    AppendSummaryLine(text, "frame_ms_p95 %.3f\n", SamplePercentile(frameTimes, 0.95));
    AppendSummaryLine(text, "frame_ms_p99 %.3f\n", SamplePercentile(frameTimes, 0.99));
    if (gpuTimes.empty())
    {
        text += "gpu_ms unavailable\n";
    }
    else
    {
        const double gpuMedian = SamplePercentile(gpuTimes, 0.5);
        AppendSummaryLine(text, "gpu_ms_median %.3f\n", gpuMedian);
        AppendSummaryLine(text, "gpu_ms_p95 %.3f\n", SamplePercentile(gpuTimes, 0.95));
        AppendSummaryLine(text, "gpu_ms_p99 %.3f\n", SamplePercentile(gpuTimes, 0.99));
        // Median GPU time as a share of the median frame time, so 4 ms of 20 ms gives 20.0. The
        // lower limit prevents a division by zero when the median frame time is 0.
        AppendSummaryLine(text, "gpu_busy_estimate_percent %.1f\n",
                          gpuMedian * 100.0 / std::max(0.000001, frameMedian));
    }
    AppendSummaryLine(text, "cpu_record_ms_mean %.3f\n", means.cpuRecordMs);
    AppendSummaryLine(text, "cpu_fence_wait_ms_mean %.3f\n", means.cpuFenceWaitMs);
    AppendSummaryLine(text, "cpu_pace_wait_ms_mean %.3f\n", means.cpuPaceWaitMs);
    AppendSummaryLine(text, "ia_primitives_mean %.0f\n", means.iaPrimitives);
    AppendSummaryLine(text, "ps_invocations_per_pixel_mean %.3f\n", means.psInvocationsPerPixel);
    return text;
}

double SamplePercentile(std::vector<double>& values, double fraction)
{
    if (values.empty())
    {
        return 0.0;
    }
    const std::size_t last = values.size() - 1;
    // Adding 0.5 before the cast rounds to the nearest index. Ten values at 0.5 give 9 * 0.5 + 0.5
    // = 5, the sixth smallest. The fraction is expected to lie between 0 and 1.
    const auto rank = static_cast<std::size_t>(static_cast<double>(last) * fraction + 0.5);
    const std::size_t index = std::min(last, rank);
    // Puts the value that a full sort would place at index there, without sorting the rest.
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}

std::string BuildPerfSummaryPreamble(const PerfPreambleInput& input)
{
    std::ostringstream text;
    // Default stream formatting writes the flags as 0 or 1 and the seconds with up to six
    // significant digits.
    text << "KorvanD3D12 --perf-csv benchmark (world frames only)\n"
         << "adapter " << input.adapter << "\ndriver " << input.driverVersion << "\nstart_resolution "
         << input.width << "x" << input.height << "\nvsync " << input.vsync << "\nallow_tearing "
         << input.allowTearing << "\ntearing_supported " << input.tearingSupported << "\nframe_limit "
         << input.frameLimit << "\nbackground_frame_limit " << input.backgroundFrameLimit
         << "\nremote_frame_limit " << input.remoteFrameLimit << "\nremote_session " << input.remoteSession
         << "\nmax_frame_latency " << input.maxFrameLatency << "\nanisotropy " << input.anisotropy
         << "\ntexture_sharpness " << input.textureSharpness << "\nmsaa " << input.msaa
         << "\nrender_scale_percent " << input.renderScalePercent << "\nwarmup_seconds "
         << input.warmupSeconds << "\nduration_seconds " << input.durationSeconds
         << "\nbenchmark_present_interval_0 " << input.benchmarkPresentInterval0 << "\n";
    return text.str();
}

} // namespace native
