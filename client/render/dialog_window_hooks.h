#pragma once
// What the scene renderer asks of the original-layout dialog windows while it is built: the
// status portrait and inspect preview targets. Doing nothing by default.

namespace native
{

class LoginRenderer;

class DialogWindowHooks
{
  public:
    virtual ~DialogWindowHooks() = default;
    virtual void createStatusPortraitTargets(LoginRenderer&) {}
    virtual void createInspectPreviewTargets(LoginRenderer&) {}
};

} // namespace native
