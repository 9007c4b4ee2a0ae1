#pragma once
// Compilation of the renderer's HLSL sources and construction of root signatures.

#include "platform/gpu/gpu.h"
#include "platform/gpu/hlsl.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

// CompileHlsl, except that a compile the build made ahead of time (see shader_jobs.h) returns
// the carried blob without running the compiler.
platform::gpu::HRESULT CompileRendererShader(std::string_view source, std::string_view sourceName,
                                             const std::vector<platform::gpu::ShaderMacro>& defines,
                                             std::string_view entryPoint, std::string_view target,
                                             std::uint32_t flags, platform::gpu::Blob& code, std::string& errors);

// One entry point of a source the program carries. On failure throws failurePrefix followed
// by the compiler's messages (which name the source by sourceName, with line and column) or,
// without messages, the result as a signed decimal number.
platform::gpu::Blob CompileShader(const char* source, std::size_t length, std::string_view sourceName,
                                  std::string_view entryPoint, std::string_view target, std::uint32_t flags,
                                  std::string_view failurePrefix,
                                  const std::vector<platform::gpu::ShaderMacro>& defines = {});

// Serializes the description (failure: serializeStep) and creates the root signature on node
// mask 0 (failure: createStep); both failures are device-aware.
std::unique_ptr<platform::gpu::RootSignature> BuildRootSignature(platform::gpu::Device& device,
                                                                 const platform::gpu::RootSignatureDesc& desc,
                                                                 std::string_view serializeStep,
                                                                 std::string_view createStep);

} // namespace native
