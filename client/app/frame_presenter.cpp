#include "client/app/frame_presenter.h"

#include "client/foundation/run_report.h"

namespace native
{
namespace
{

class HeadlessPresenter final : public FramePresenter
{
  public:
    void renderFrame(RunReport& report) override { report.presented_frames += 1; }
    void drainGpuQueue() override {}
    int latencyDescriptor() const override { return -1; }
};

} // namespace

std::unique_ptr<FramePresenter> CreateHeadlessPresenter()
{
    return std::make_unique<HeadlessPresenter>();
}

} // namespace native
