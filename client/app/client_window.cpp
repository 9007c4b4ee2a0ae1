#include "client/app/client_window.h"

namespace native
{
namespace
{

class HeadlessWindow final : public ClientWindow
{
  public:
    bool pumpMessages() override { return false; }
    bool minimised() const override { return false; }
    bool ownsForeground() const override { return true; }
    int inputDescriptor() const override { return -1; }
    void show() override {}
    void destroy() override {}
};

} // namespace

std::unique_ptr<ClientWindow> CreateHeadlessWindow()
{
    return std::make_unique<HeadlessWindow>();
}

} // namespace native
