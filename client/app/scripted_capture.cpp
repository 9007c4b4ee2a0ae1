#include "client/app/scripted_capture.h"

#include "client/settings/launch_options.h"
#include "platform/environment.h"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace native
{

namespace
{

constexpr char kCaptureVariable[] = "KORVAN_TEST_CAPTURE";
constexpr std::uint32_t kCapturePathUnits = 1024;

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

} // namespace native
