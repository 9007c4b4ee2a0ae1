/*
 * Holds one process-wide callback in an atomic pointer, which one thread may swap while others
 * report frames through it.
 */
#include "client/foundation/frame_events.h"

#include <atomic>

namespace native
{
namespace
{

std::atomic<FrameEventListener> frameEventListener{nullptr};

} // namespace

void SetFrameEventListener(FrameEventListener listener)
{
    frameEventListener.exchange(listener, std::memory_order_acq_rel);
}

void NotifyFrameEvent(bool sent, std::uint16_t opcode, std::size_t payloadLength)
{
    // Loaded once into a local, so a listener cleared after the test cannot turn the call into a
    // null one.
    if (FrameEventListener listener = frameEventListener.load(std::memory_order_acquire))
    {
        listener(sent, opcode, payloadLength);
    }
}

} // namespace native
