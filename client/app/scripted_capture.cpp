#include "client/app/scripted_capture.h"

#include "client/settings/launch_options.h"
#include "platform/environment.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace native
{

namespace
{

constexpr char kCaptureVariable[] = "KORVAN_TEST_CAPTURE";
constexpr std::uint32_t kCapturePathUnits = 1024;
constexpr char kScreenVariable[] = "KORVAN_TEST_SCREEN";

} // namespace

void TakeScriptedCapture(LaunchOptions& options)
{
    if (!options.autoLogin)
    {
        return;
    }
    std::array<char16_t, kCapturePathUnits> buffer{};
    const std::uint32_t length =
        platform::GetEnvironmentVariableW(kCaptureVariable, buffer.data(), kCapturePathUnits);
    platform::RemoveEnvironmentVariable(kCaptureVariable);
    if (length == 0)
    {
        return;
    }
    if (length >= kCapturePathUnits)
    {
        throw std::runtime_error("KORVAN_TEST_CAPTURE is longer than 1023 characters");
    }
    options.capturePath.assign(buffer.data(), length);
    options.verifyPreview = true;
}

ScriptedScreen TakeScriptedScreen()
{
    std::array<char16_t, 16> buffer{};
    const std::uint32_t length = platform::GetEnvironmentVariableW(kScreenVariable, buffer.data(),
                                                                   static_cast<std::uint32_t>(buffer.size()));
    platform::RemoveEnvironmentVariable(kScreenVariable);
    if (length == 0)
    {
        return ScriptedScreen::Roster;
    }
    const std::u16string_view named(buffer.data(), std::min<std::size_t>(length, buffer.size()));
    if (length < buffer.size() && named == u"creation")
    {
        return ScriptedScreen::Creation;
    }
    if (length < buffer.size() && named == u"options")
    {
        return ScriptedScreen::Options;
    }
    throw std::runtime_error("KORVAN_TEST_SCREEN names no screen the scripted sign-in opens (creation, options)");
}

} // namespace native
