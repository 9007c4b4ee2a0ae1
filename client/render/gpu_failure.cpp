/*
 * Turns a negative HRESULT into a std::runtime_error that names the step that failed; zero and the
 * positive success codes return quietly.
 */
#include "client/render/gpu_failure.h"

#include <cstdio>
#include <stdexcept>

namespace native
{

std::string HexCode(std::uint32_t value)
{
    // "0x", at most eight digits and the terminator need 11 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::string DeviceFailureText(HRESULT result, std::string_view step, std::optional<HRESULT> removedReason)
{
    std::string text(step);
    text += " failed: HRESULT=" + HexCode(static_cast<std::uint32_t>(result));
    if (removedReason)
        text += "; device_removed_reason=" + HexCode(static_cast<std::uint32_t>(*removedReason));
    return text;
}

void ThrowIfDeviceFailed(HRESULT result, std::string_view step, const platform::gpu::Device* device)
{
    if (result >= 0)
        return;
    // The removal reason is asked for only after a failure, and a null device leaves it out of the
    // text.
    std::optional<HRESULT> reason;
    if (device != nullptr)
        reason = device->deviceRemovedReason();
    throw std::runtime_error(DeviceFailureText(result, step, reason));
}

void ThrowIfFailed(HRESULT result, std::string_view step)
{
    if (result >= 0)
        return;
    // The code is printed signed, so 0x80004005 reads -2147467259.
    throw std::runtime_error(std::string(step) + " failed; HRESULT=" + std::to_string(result));
}

} // namespace native
