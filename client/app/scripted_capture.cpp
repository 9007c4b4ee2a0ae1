#include "client/app/scripted_capture.h"

#include "client/settings/launch_options.h"
#include "platform/environment.h"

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

bool TakeScriptedCreation()
{
    std::array<char16_t, 16> buffer{};
    const std::uint32_t length = platform::GetEnvironmentVariableW(kScreenVariable, buffer.data(),
                                                                   static_cast<std::uint32_t>(buffer.size()));
    platform::RemoveEnvironmentVariable(kScreenVariable);
    if (length == 0)
    {
        return false;
    }
    if (length >= buffer.size() || std::u16string_view(buffer.data(), length) != u"creation")
    {
        throw std::runtime_error("KORVAN_TEST_SCREEN names no screen the scripted sign-in opens (creation)");
    }
    return true;
}

} // namespace native
