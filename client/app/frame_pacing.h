#pragma once
// Holding the frame rate under the foreground, background and remote-session caps while
// waiting for the swap chain to accept another frame, with input kept flowing meanwhile.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace native
{

// Frames per second; 0 = no cap.
struct FrameCaps
{
    int foreground = 144;
    int background = 30;
    int remote = 60;
};

// The cap of the moment: the foreground cap, else the smaller non-zero of the foreground
// and background caps; in a remote session the remote cap lowers it the same way.
int EffectiveFrameCap(const FrameCaps& caps, bool foreground, bool remoteSession);

enum class PacingWaitOutcome
{
    LatencySignalled,
    TimerOrTimeout,
    Input,
    Failed,
};

// What pacing needs of the application: its clock, its state and the one wait.
class PacingHost
{
  public:
    virtual ~PacingHost() = default;
    virtual std::int64_t now() = 0; // monotonic nanoseconds
    virtual bool quitRequested() = 0;
    // A frame or seconds limit of the run has been reached.
    virtual bool runLimitReached() = 0;
    virtual bool isForeground() = 0;
    virtual bool remoteSession() = 0;
    // Whether the swap chain gives a frame-latency object; without one frames are never
    // held back for latency.
    virtual bool hasLatencyObject() = 0;
    virtual void pumpMessages() = 0;
    // Creates the pacing timer on first use; false when no timer can be had.
    virtual bool ensurePacingTimer() = 0;
    // Arms the pacing timer for the relative due time in 100 ns units; false when it cannot
    // be armed.
    virtual bool armPacingTimer(std::int64_t due100ns) = 0;
    // Waits for the latency object (when asked), the armed pacing timer (when armed), input,
    // or the time-out.
    virtual PacingWaitOutcome wait(bool latencyObject, bool timerArmed, std::uint32_t timeoutMs) = 0;
    // Whether the session changed (activated, locked, connected) since the last call: the
    // schedule then starts again, so that the first frame after the change is not held back.
    virtual bool takeSessionChange() { return false; }
};

class FramePacer
{
  public:
    // Returns once the next frame may be drawn, or at once with --benchmark, on quit or at a
    // reached run limit. Throws "Presentation latency wait timed out" and "Cannot wait for
    // D3D12 presentation pacing".
    void pace(PacingHost& host, const FrameCaps& caps, bool benchmark);

    // Monotonic nanoseconds before which the next frame is not drawn; 0 = none.
    std::int64_t nextFrameTime() const { return nextFrameTime_; }
    // Session changes clear the schedule so the first frame after them is not held back (the
    // host reports them while pacing; see PacingHost::takeSessionChange).
    void clearSchedule() { nextFrameTime_ = 0; }

  private:
    std::int64_t nextFrameTime_ = 0;
};

// What a bounded wait reads of a background task's shared state: set, under the state's
// mutex, once the task has finished, and the condition notified.
struct TaskState
{
    bool ready = false;
};

// Waits on the condition, with the state's lock held, until the task is ready or
// timeoutSeconds have passed (0 only looks); returns whether the task is ready.
bool WaitUntilDeadline(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                       std::int64_t timeoutSeconds, const TaskState& task);

} // namespace native
