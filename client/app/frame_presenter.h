#pragma once
// What the main loop needs of the renderer: one frame recorded and presented, the queue
// drained, and the swap chain's frame-latency object. The device-backed implementation
// comes with the renderer core; a headless run presents nothing but counts its frames.

#include <memory>

namespace native
{

struct RunReport;

class FramePresenter
{
  public:
    virtual ~FramePresenter() = default;
    // Records, submits and presents one frame; counts it in the report's presented_frames.
    virtual void renderFrame(RunReport& report) = 0;
    virtual void drainGpuQueue() = 0;
    // A descriptor that becomes readable when the swap chain takes another frame, or -1.
    virtual int latencyDescriptor() const = 0;
};

std::unique_ptr<FramePresenter> CreateHeadlessPresenter();

} // namespace native
