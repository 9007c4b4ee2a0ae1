#pragma once
// The run's measurements (run_measures.cpp): the --perf-csv recorder with its preamble and every
// drawn frame's sample, the measured world frames of the run report with the resident memory's
// owners at their end, and the floor replay of the last world frame. They read the run's options,
// the report, the presenter, the scenes and the loop's own times through their links.

#include "client/foundation/perf_recorder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace native
{

class ApplicationScenes;
class FramePresenter;
class WorldEntryFlow;
struct FrameCaps;
struct LaunchOptions;
struct RunReport;
struct SceneQualitySettings;
struct StatusLineState;
struct TerrainCellFigures;

// The terrain cells the world renderer drew in its last frame, and all it holds; none without it.
std::optional<TerrainCellFigures> DrawnTerrainCells(const ApplicationScenes* scenes);

struct RunMeasureLinks
{
    const LaunchOptions& options;
    RunReport& report;
    const SceneQualitySettings& sceneQuality;
    const FrameCaps& caps;
    StatusLineState& statusLines; // the world heartbeat's GPU sums
    const std::unique_ptr<FramePresenter>& presenter;
    const std::unique_ptr<ApplicationScenes>& scenes;
    const std::unique_ptr<WorldEntryFlow>& world;
    const bool& worldEntered;
    // The loop's own times of the last drawn frame, in milliseconds.
    const double& framePeriodMs;
    const double& updateMs;
    const double& paceWaitMs;
    // The presentation limits and sampling settings the measurement file's preamble names.
    std::function<void(PerfPreambleInput&)> displayLimits;
    std::function<bool()> foreground;
    std::function<bool()> remoteSession;
};

class RunMeasures
{
  public:
    explicit RunMeasures(RunMeasureLinks links);
    ~RunMeasures();
    RunMeasures(const RunMeasures&) = delete;
    RunMeasures& operator=(const RunMeasures&) = delete;

    // --perf-csv: the recorder with its preamble (an earlier one closed first).
    void writePerfCsvHeader();
    // Every drawn frame's figures into the sample; world frames into the recorder.
    void recordPerfSample();
    bool recording() const { return perfRecorder_ != nullptr; }
    const PerfFrameSample& latestSample() const { return perfSample_; }
    void closeRecorder();
    // Each world frame: counted as walked or run when the own character moved, and the measured
    // world frames of the run report: started at the world's 60th presented frame (its models
    // and effects loaded by then), added up each frame, closed at shutdown.
    void measureWorldFrame();
    void finishWorldFrameMeasure();
    bool worldMeasureOpen() const { return worldMeasure_.started; }
    // --floor-frames: the last measured world frame's GPU work replayed and timed (the report's
    // world_floor_*), once the queue is drained after the loop.
    void measureWorldFloor();

  private:
    void logResidentOwners() const;
    void fillDisplayLimits(PerfPreambleInput& input) const { links_.displayLimits(input); }
    bool isForeground() const { return links_.foreground(); }

    RunMeasureLinks links_;
    const LaunchOptions& options_;
    RunReport& report_;
    const SceneQualitySettings& sceneQuality_;
    const FrameCaps& caps_;
    StatusLineState& statusLines_;
    const std::unique_ptr<FramePresenter>& presenter_;
    const std::unique_ptr<ApplicationScenes>& scenes_;
    const std::unique_ptr<WorldEntryFlow>& world_;
    const bool& worldEntered_;
    const double& framePeriodMs_;
    const double& updateMs_;
    const double& paceWaitMs_;

    // --perf-csv: the recorder, its first sample's time and the sample of the last frame.
    std::unique_ptr<PerfRecorder> perfRecorder_;
    std::int64_t perfStart_ = 0;
    PerfFrameSample perfSample_;
    struct WorldFrameMeasure
    {
        bool started = false;
        bool taken = false; // once a run: a later stay in the world is not measured
        std::int64_t startNanoseconds = 0;
        std::uint64_t startFrames = 0;
        std::uint64_t startDrawCalls = 0;
        std::uint64_t startPipelineChanges = 0;
        double startOwnCpuMs = 0;
        double startOtherCpuMs = 0;
    } worldMeasure_;
};

} // namespace native
