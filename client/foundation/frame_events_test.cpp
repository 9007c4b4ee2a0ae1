/*
 * Checks that frames reach only the listener set last and that none are reported without one. The
 * two listeners append to one shared string, so its final text proves both the values passed and
 * the order.
 */
#include "client/foundation/frame_events.h"

#include <gtest/gtest.h>
#include <string>

namespace native
{
namespace
{

std::string seen;

void Record(bool sent, std::uint16_t opcode, std::size_t payloadLength)
{
    seen += (sent ? "out " : "in ") + std::to_string(opcode) + " " + std::to_string(payloadLength) + ";";
}

void Other(bool, std::uint16_t, std::size_t)
{
    seen += "other;";
}

TEST(FrameEvents, TheLatestListenerHearsEveryFrame)
{
    seen.clear();
    NotifyFrameEvent(true, 1, 1); // no listener: nothing happens
    SetFrameEventListener(&Record);
    NotifyFrameEvent(true, 0x20, 5);
    NotifyFrameEvent(false, 0x21, 0);
    SetFrameEventListener(&Other);
    NotifyFrameEvent(true, 0x22, 1);
    // Also leaves the process-wide listener empty, as the test found it.
    SetFrameEventListener(nullptr);
    NotifyFrameEvent(true, 0x23, 1);
    EXPECT_EQ(seen, "out 32 5;in 33 0;other;");
}

} // namespace
} // namespace native
