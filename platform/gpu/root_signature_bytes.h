#pragma once
// The serialized form of a root signature (ours: a little-endian stream of 32-bit words).

#include "platform/gpu/gpu.h"

namespace platform::gpu::detail
{

bool ParseRootSignature(const void* data, std::size_t size, RootSignatureDesc& desc);

} // namespace platform::gpu::detail
