#pragma once
// The --perf-csv benchmark: one CSV row per measured world frame and a summary text file
// beside it. Neither file may exist beforehand, so an earlier result is never overwritten.

#include "platform/fs.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace native
{

// One presented world frame's values, in CSV column order.
struct PerfFrameSample
{
    std::uint64_t frame = 0;
    double frameMs = 0.0;
    double cpuUpdateMs = 0.0;
    double cpuPaceWaitMs = 0.0;
    double cpuFenceWaitMs = 0.0;
    double cpuRecordMs = 0.0;
    double cpuPresentMs = 0.0;
    double gpuMs = -1.0; // negative until a GPU reading exists
    std::uint64_t gpuFrame = 0;
    std::uint64_t iaPrimitives = 0;
    std::uint64_t vsInvocations = 0;
    std::uint64_t psInvocations = 0;
    std::uint32_t terrainBlocksDrawn = 0;
    std::uint32_t terrainBlocksTotal = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t map = 0;
    std::int32_t frameLimit = 0;
};

inline constexpr const char* kPerfCsvHeader = "seconds,frame,frame_ms,cpu_update_ms,cpu_pace_wait_ms,cpu_"
                                              "fence_wait_ms,cpu_record_ms,cpu_present_ms,gpu_ms,"
                                              "gpu_frame,ia_primitives,vs_invocations,ps_invocations,terrain_"
                                              "blocks_drawn,terrain_blocks_total,width,height,"
                                              "map,frame_limit\n";

// The means the summary prints, each a sum over the recorded frames divided by their count.
struct PerfSummaryMeans
{
    double cpuRecordMs = 0.0;
    double cpuFenceWaitMs = 0.0;
    double cpuPaceWaitMs = 0.0;
    double iaPrimitives = 0.0;
    double psInvocationsPerPixel = 0.0;
};

class PerfRecorder
{
  public:
    // Throws std::runtime_error for bad times (before any file exists) or when the CSV
    // file cannot be created new.
    PerfRecorder(const std::filesystem::path& csvPath, double warmupSeconds, double durationSeconds,
                 std::string summaryPreamble);
    ~PerfRecorder();
    PerfRecorder(const PerfRecorder&) = delete;
    PerfRecorder& operator=(const PerfRecorder&) = delete;

    // seconds: time since the caller's first sample. True while more frames are wanted.
    bool addFrame(const PerfFrameSample& sample, double seconds);
    void writeSummary();
    void close();
    void flushRows();

    bool closed() const { return closed_; }

  private:
    std::filesystem::path csvPath_;
    double warmup_;
    double duration_;
    std::string preamble_;
    std::string rows_;
    platform::File csv_;
    bool closed_ = false;
    std::vector<double> frameTimes_;
    std::vector<double> gpuTimes_;
    double recordSum_ = 0.0;
    double fenceWaitSum_ = 0.0;
    double paceWaitSum_ = 0.0;
    double primitivesSum_ = 0.0;
    double psPerPixelSum_ = 0.0;
};

void AppendPerfCsvRow(std::string& rows, const PerfFrameSample& sample, double secondsSinceWarmup);
// Creates a file that must not exist yet; throws with the Win32 code otherwise.
platform::File CreateNewBenchmarkFile(const std::filesystem::path& path);
// One write of the whole text; throws when it fails or comes up short.
void WriteBenchmarkText(platform::File& file, const std::string& text);
// The summary lines after the preamble. The vectors are reordered.
std::string BuildBenchmarkSummaryText(std::vector<double>& frameTimes, std::vector<double>& gpuTimes,
                                      double durationSeconds, const PerfSummaryMeans& means);
// Nearest-rank percentile by selection; reorders the values; 0 for none.
double SamplePercentile(std::vector<double>& values, double fraction);

// The run settings the summary file starts with.
struct PerfPreambleInput
{
    std::string adapter;
    std::string driverVersion;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool vsync = false;
    bool allowTearing = false;
    bool tearingSupported = false;
    int frameLimit = 0;
    int backgroundFrameLimit = 0;
    int remoteFrameLimit = 0;
    bool remoteSession = false;
    int maxFrameLatency = 0;
    int anisotropy = 0;
    int textureSharpness = 0;
    unsigned msaa = 0;
    int renderScalePercent = 0;
    double warmupSeconds = 20.0;
    double durationSeconds = 60.0;
    bool benchmarkPresentInterval0 = false;
};

std::string BuildPerfSummaryPreamble(const PerfPreambleInput& input);

} // namespace native
