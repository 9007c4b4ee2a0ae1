#pragma once
// The one process-wide listener for network frames. The networking code reports every
// frame it sends and every complete frame it receives; the session log's burst detector
// and the opcode trace listen. The listener runs on the networking thread that saw the
// frame, so it must be cheap and thread-safe.

#include <cstddef>
#include <cstdint>

namespace native
{

using FrameEventListener = void (*)(bool sent, std::uint16_t opcode, std::size_t payloadLength);

// Replaces the listener (nullptr: no events).
void SetFrameEventListener(FrameEventListener listener);

// Called by the networking code for each frame: sent = true from SendFrame, false from
// FrameReassembler::feed for each delivered frame.
void NotifyFrameEvent(bool sent, std::uint16_t opcode, std::size_t payloadLength);

} // namespace native
