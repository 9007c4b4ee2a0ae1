#pragma once
// What the scene renderer asks of the original-layout dialog windows while it is built: the
// status portrait and inspect preview targets. Doing nothing by default.

namespace native
{

class SceneRenderer;

class DialogWindowHooks
{
  public:
    virtual ~DialogWindowHooks() = default;
    virtual void createStatusPortraitTargets(SceneRenderer&) {}
    virtual void createInspectPreviewTargets(SceneRenderer&) {}
};

} // namespace native
