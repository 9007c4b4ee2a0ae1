#pragma once
// The hosts a world-entry test gives its flow when it drives the flow itself: a window that is
// always there and quiet (no quit, no notices), on a clock the test moves, and a scene host that
// installs nothing.

#include "client/app/scene_host.h"
#include "client/ui/front_end_flow.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace native::testing
{

class QuietFrontEndHost final : public FrontEndHost
{
  public:
    std::int64_t clock = 1'000'000'000;

    bool setWindowTitle(std::u16string_view) override { return true; }
    void focusMainWindow() override {}
    void releaseWindowCapture() override {}
    void requestQuit(const char*) override {}
    bool quitRequested() const override { return false; }
    bool windowMinimised() const override { return false; }
    bool sessionDisconnected() const override { return false; }
    void showNoticeBox(std::u16string_view, std::u16string_view, std::uint32_t) override {}
    std::filesystem::path playerSettingsFolder() override { return {}; }
    void setAuthorityLevel(std::uint8_t) override {}
    std::int64_t now() override { return clock; }
    bool splashRunning() const override { return false; }
    std::int32_t viewportWidth() const override { return 1024; }
    std::int32_t viewportHeight() const override { return 768; }
};

class NullSceneHost final : public SceneHost
{
  public:
    void installScene(WorldScene&, const CharacterSelectScene*) override {}
    void showLoginScene() override {}
    void drainGpuQueue() override {}
};

} // namespace native::testing
