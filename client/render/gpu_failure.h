#pragma once
// The two failure texts of the renderer's GPU calls: the device-aware form
// ("<step> failed: HRESULT=0x...; device_removed_reason=0x...") and the resource form
// ("<step> failed; HRESULT=<signed decimal>").

#include "platform/gpu/gpu.h"

#include <optional>
#include <string>
#include <string_view>

namespace native
{

using platform::gpu::HRESULT;

// "0x" and the value in upper-case hexadecimal without leading zeros.
std::string HexCode(std::uint32_t value);

std::string DeviceFailureText(HRESULT result, std::string_view step, std::optional<HRESULT> removedReason);

// Throws std::runtime_error for a negative result; the removal reason is appended whenever a
// device is given.
void ThrowIfDeviceFailed(HRESULT result, std::string_view step, const platform::gpu::Device* device);

void ThrowIfFailed(HRESULT result, std::string_view step);

} // namespace native
