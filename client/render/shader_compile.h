#pragma once
// Run-time compilation of the renderer's HLSL sources and construction of root signatures.

#include "platform/gpu/gpu.h"

#include <memory>
#include <string_view>

namespace native
{

// One entry point of a source the program carries. On failure throws failurePrefix followed
// by the compiler's messages (which name the source by sourceName, with line and column) or,
// without messages, the result as a signed decimal number.
platform::gpu::Blob CompileShader(const char* source, std::size_t length, std::string_view sourceName,
                                  std::string_view entryPoint, std::string_view target, std::uint32_t flags,
                                  std::string_view failurePrefix);

// Serializes the description (failure: serializeStep) and creates the root signature on node
// mask 0 (failure: createStep); both failures are device-aware.
std::unique_ptr<platform::gpu::RootSignature> BuildRootSignature(platform::gpu::Device& device,
                                                                 const platform::gpu::RootSignatureDesc& desc,
                                                                 std::string_view serializeStep,
                                                                 std::string_view createStep);

} // namespace native
