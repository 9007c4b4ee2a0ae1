#pragma once
// Events (CreateEventW) that may be set from a signal handler: a 32-bit state word and a
// futex, no allocation, so one may live in static storage and be set on a crash path.

#include <atomic>
#include <cstdint>

namespace platform
{

class Event
{
  public:
    enum class Reset
    {
        Auto,   // a successful wait consumes the signal
        Manual, // stays signalled until reset()
    };

    explicit Event(Reset reset) : manual_(reset == Reset::Manual) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // SetEvent; safe inside a signal handler.
    void set();
    // ResetEvent.
    void reset();
    // WaitForSingleObject: true when the event was signalled within the time (an infinite
    // wait with kInfinite). An auto-reset event is consumed by the waiter that wakes.
    bool wait(std::uint32_t timeoutMilliseconds);
    bool isSet() const { return state_.load(std::memory_order_acquire) != 0; }

    static constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

  private:
    std::atomic<std::uint32_t> state_{0};
    bool manual_;
};

} // namespace platform
