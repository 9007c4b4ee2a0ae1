#include "client/app/frame_pacing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace native
{
namespace
{

// A host on a test clock: a wait advances the clock to the armed timer or by the time-out,
// so pacing runs without sleeping.
struct TestHost : PacingHost
{
    std::int64_t clock = 1'000'000'000;
    bool foreground = true;
    bool remote = false;
    bool latencyObject = false;
    bool latencyReady = true;
    bool timerAvailable = true;
    bool timerArms = true;
    std::int64_t armedDue = 0;
    bool quit = false;
    std::function<bool()> limit = [] { return false; };
    std::function<std::optional<PacingWaitOutcome>()> script; // overrides the next outcome
    std::function<void()> onPump;
    bool sessionChanged = false;
    int pumps = 0;
    int waits = 0;
    std::vector<std::uint32_t> timeouts;

    std::int64_t now() override { return clock; }
    bool quitRequested() override { return quit; }
    bool runLimitReached() override { return limit(); }
    bool isForeground() override { return foreground; }
    bool remoteSession() override { return remote; }
    bool hasLatencyObject() override { return latencyObject; }
    void pumpMessages() override
    {
        ++pumps;
        clock += 2'000'000;
        if (onPump)
        {
            onPump();
        }
    }
    bool takeSessionChange() override { return std::exchange(sessionChanged, false); }
    bool ensurePacingTimer() override { return timerAvailable; }
    bool armPacingTimer(std::int64_t due100ns) override
    {
        armedDue = due100ns;
        return timerArms;
    }
    PacingWaitOutcome wait(bool latency, bool timerArmed, std::uint32_t timeoutMs) override
    {
        ++waits;
        timeouts.push_back(timeoutMs);
        if (script)
        {
            if (const auto outcome = script())
            {
                return *outcome;
            }
        }
        if (latency && latencyReady)
        {
            return PacingWaitOutcome::LatencySignalled;
        }
        clock += timerArmed ? armedDue * 100 : std::int64_t{timeoutMs} * 1'000'000;
        return PacingWaitOutcome::TimerOrTimeout;
    }
};

// Frames per second over the given number of paced frames, each costing frameCostNs.
double MeasuredRate(TestHost& host, const FrameCaps& caps, int frames, std::int64_t frameCostNs)
{
    FramePacer pacer;
    pacer.pace(host, caps, false);
    const std::int64_t start = host.clock;
    for (int i = 0; i < frames; ++i)
    {
        host.clock += frameCostNs;
        pacer.pace(host, caps, false);
    }
    return frames / (static_cast<double>(host.clock - start) / 1e9);
}

TEST(FramePacing, CapOfTheMoment)
{
    const struct
    {
        FrameCaps caps;
        bool foreground;
        bool remote;
        int cap;
    } cases[] = {
        {{0, 30, 60}, false, false, 30},     // background capped although the foreground is not
        {{0, 30, 60}, true, false, 0},       // foreground uncapped
        {{144, 200, 60}, false, false, 144}, // the smaller value wins
        {{144, 0, 60}, false, false, 144},
        {{144, 30, 60}, true, true, 60}, // remote lowers even the foreground
        {{30, 30, 60}, true, true, 30},  // but never raises
        {{0, 0, 60}, true, true, 60},
        {{0, 0, 0}, false, true, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(EffectiveFrameCap(c.caps, c.foreground, c.remote), c.cap)
            << c.caps.foreground << " " << c.caps.background << " " << c.caps.remote;
    }
}

TEST(FramePacing, HoldsEachCapOnTheTestClock)
{
    const struct
    {
        FrameCaps caps;
        bool foreground;
        bool remote;
        bool timer;
        bool arms;
        double rate;
    } cases[] = {
        {{144, 30, 60}, true, false, true, true, 144.0},
        {{144, 30, 60}, false, false, true, true, 30.0},
        {{144, 30, 60}, true, true, true, true, 60.0},
        // Without a timer, or with one that cannot be armed: whole-millisecond time-outs no
        // longer than the wait.
        {{144, 30, 60}, false, false, false, true, 30.0},
        {{144, 30, 60}, false, false, true, false, 30.0},
        {{144, 30, 60}, true, false, true, false, 144.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.rate << " timer " << c.timer << " arms " << c.arms);
        TestHost host;
        host.foreground = c.foreground;
        host.remote = c.remote;
        host.timerAvailable = c.timer;
        host.timerArms = c.arms;
        const double rate = MeasuredRate(host, c.caps, 600, 1'000'000);
        const bool armed = c.timer && c.arms;
        EXPECT_LE(rate, c.rate * 1.0005);
        EXPECT_GE(rate, c.rate * (armed ? 0.9995 : 0.97));
        if (!armed)
        {
            const std::uint32_t longest = static_cast<std::uint32_t>(std::ceil(1000.0 / c.rate));
            for (const std::uint32_t timeout : host.timeouts)
            {
                ASSERT_LE(timeout, longest);
            }
        }
    }
}

TEST(FramePacing, ScheduleKeepsTheCadenceAndRestartsWhenFarBehind)
{
    TestHost host;
    FramePacer pacer;
    const FrameCaps caps{100, 100, 100};
    pacer.pace(host, caps, false);
    const std::int64_t first = pacer.nextFrameTime();
    EXPECT_EQ(first, host.clock + 10'000'000);

    // A frame that took 3 ms: the next frame is due one period after the last scheduled one.
    host.clock += 3'000'000;
    pacer.pace(host, caps, false);
    EXPECT_EQ(host.clock, first);
    EXPECT_EQ(pacer.nextFrameTime(), first + 10'000'000);

    // A frame that fell more than a period behind starts the schedule from now.
    host.clock = pacer.nextFrameTime() + 25'000'000;
    const std::int64_t late = host.clock;
    pacer.pace(host, caps, false);
    EXPECT_EQ(host.clock, late); // not held back
    EXPECT_EQ(pacer.nextFrameTime(), late + 10'000'000);

    pacer.clearSchedule();
    host.clock += 1;
    pacer.pace(host, caps, false);
    EXPECT_EQ(pacer.nextFrameTime(), host.clock + 10'000'000);

    // Without a cap nothing is scheduled.
    pacer.pace(host, FrameCaps{0, 0, 0}, false);
    EXPECT_EQ(pacer.nextFrameTime(), 0);
}

// A session change (the window activated, the session locked or connected) starts the schedule
// again, whether it came between frames or in the input pumped while a frame was held back.
TEST(FramePacing, SessionChangeStartsANewSchedule)
{
    TestHost host;
    FramePacer pacer;
    const FrameCaps caps{100, 100, 100};
    pacer.pace(host, caps, false);

    host.clock += 1'000'000;
    host.sessionChanged = true;
    const std::int64_t between = host.clock;
    pacer.pace(host, caps, false);
    EXPECT_EQ(host.waits, 0);
    EXPECT_EQ(host.clock, between); // not held back for the 9 ms left of the old period
    EXPECT_EQ(pacer.nextFrameTime(), between + 10'000'000);

    host.clock += 1'000'000;
    bool input = true;
    host.script = [&]() -> std::optional<PacingWaitOutcome>
    {
        if (!std::exchange(input, false))
        {
            return std::nullopt;
        }
        return PacingWaitOutcome::Input;
    };
    host.onPump = [&] { host.sessionChanged = true; };
    pacer.pace(host, caps, false);
    EXPECT_EQ(host.waits, 1);
    EXPECT_EQ(host.pumps, 1);
    EXPECT_EQ(host.clock, between + 3'000'000); // the frame and the pump, no more
    EXPECT_EQ(pacer.nextFrameTime(), host.clock + 10'000'000);
    EXPECT_FALSE(host.sessionChanged);
}

TEST(FramePacing, BenchmarkQuitAndLimitsReturnWithoutScheduling)
{
    TestHost host;
    FramePacer pacer;
    const FrameCaps caps{60, 30, 60};
    pacer.pace(host, caps, false);
    const std::int64_t scheduled = pacer.nextFrameTime();

    pacer.pace(host, caps, true); // --benchmark: no latency wait, no cap
    EXPECT_EQ(host.waits, 0);

    // A limit reached inside the wait returns at once, scheduling nothing more.
    int checks = 0;
    host.limit = [&] { return ++checks > 1; };
    pacer.pace(host, caps, false);
    EXPECT_EQ(host.waits, 1);
    EXPECT_EQ(pacer.nextFrameTime(), scheduled);

    host.limit = [] { return false; };
    host.quit = true;
    pacer.pace(host, caps, false);
    EXPECT_EQ(host.waits, 1);
}

TEST(FramePacing, LatencyObjectInputAndFailures)
{
    {
        // The latency object signals on the second wait; input in between is pumped.
        TestHost host;
        host.latencyObject = true;
        int calls = 0;
        host.script = [&]() -> std::optional<PacingWaitOutcome>
        {
            if (++calls == 1)
            {
                return PacingWaitOutcome::Input;
            }
            return std::nullopt;
        };
        FramePacer pacer;
        pacer.pace(host, FrameCaps{0, 0, 0}, false);
        EXPECT_EQ(host.pumps, 1);
        EXPECT_EQ(host.waits, 2);
        EXPECT_EQ(host.timeouts.front(), 50u);
    }
    {
        // A latency object that never signals fails after 10 s of the test clock.
        TestHost host;
        host.latencyObject = true;
        host.latencyReady = false;
        FramePacer pacer;
        try
        {
            pacer.pace(host, FrameCaps{0, 0, 0}, false);
            ADD_FAILURE() << "no failure";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "Presentation latency wait timed out");
        }
        EXPECT_EQ(host.waits, 201); // 50 ms slices until the clock is past 10 s
    }
    {
        // Pumping messages inside the wait moves the deadline later by the pump's time.
        TestHost host;
        host.latencyObject = true;
        host.latencyReady = false;
        int calls = 0;
        host.script = [&]() -> std::optional<PacingWaitOutcome>
        {
            if (++calls <= 100)
            {
                return PacingWaitOutcome::Input; // 100 pumps of 2 ms each
            }
            return std::nullopt;
        };
        FramePacer pacer;
        EXPECT_THROW(pacer.pace(host, FrameCaps{0, 0, 0}, false), std::runtime_error);
        EXPECT_EQ(host.waits, 100 + 201);
    }
    {
        TestHost host;
        host.latencyObject = true;
        host.script = [] { return std::optional(PacingWaitOutcome::Failed); };
        FramePacer pacer;
        try
        {
            pacer.pace(host, FrameCaps{0, 0, 0}, false);
            ADD_FAILURE() << "no failure";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "Cannot wait for D3D12 presentation pacing");
        }
    }
}

// The bounded wait on a background task: a zero time-out only looks, a task that finishes
// while waited for ends the wait, and a time-out too large for the clock saturates.
TEST(WaitUntilDeadline, ReportsWhetherTheTaskIsReady)
{
    std::mutex mutex;
    std::condition_variable condition;
    TaskState task;
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_FALSE(WaitUntilDeadline(condition, lock, 0, task));
    EXPECT_FALSE(WaitUntilDeadline(condition, lock, -5, task));
    EXPECT_TRUE(lock.owns_lock());

    for (const std::int64_t timeout : {std::int64_t{30}, std::numeric_limits<std::int64_t>::max()})
    {
        task.ready = false;
        std::thread worker(
            [&]
            {
                {
                    std::lock_guard<std::mutex> guard(mutex);
                    condition.notify_all(); // a wake-up with the task not ready yet
                }
                std::lock_guard<std::mutex> guard(mutex);
                task.ready = true;
                condition.notify_all();
            });
        EXPECT_TRUE(WaitUntilDeadline(condition, lock, timeout, task)) << timeout;
        EXPECT_TRUE(lock.owns_lock());
        lock.unlock();
        worker.join();
        lock.lock();
    }
    EXPECT_TRUE(WaitUntilDeadline(condition, lock, 0, task));
}

} // namespace
} // namespace native
