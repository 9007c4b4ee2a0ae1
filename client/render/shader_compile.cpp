/*
 * Turns HLSL text into bytecode, preferring blobs compiled at build time, and builds root
 * signatures. CompileShader wraps CompileRendererShader and turns a failed result into an
 * exception. CompileRendererShader looks the inputs up by key in the precompiled table and runs
 * the compiler only on a miss. BuildRootSignature stands apart and uses neither.
 */
#include "client/render/shader_compile.h"

#include "client/render/gpu_failure.h"
#include "client/render/precompiled_shaders.h"
#include "client/render/shader_jobs.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace native
{

platform::gpu::HRESULT CompileRendererShader(std::string_view source, std::string_view sourceName,
                                             const std::vector<platform::gpu::ShaderMacro>& defines,
                                             std::string_view entryPoint, std::string_view target,
                                             std::uint32_t flags, platform::gpu::Blob& code, std::string& errors)
{
    const std::uint64_t key = ShaderJobKey(source, sourceName, defines, entryPoint, target, flags);
    const PrecompiledShader* end = kPrecompiledShaders + kPrecompiledShaderCount;
    // The binary search needs the table in ascending key order, which the build tool gets by
    // writing it from a std::map.
    const PrecompiledShader* found = std::lower_bound(
        kPrecompiledShaders, end, key, [](const PrecompiledShader& shader, std::uint64_t k) { return shader.key < k; });
    // lower_bound yields the first key not below the wanted one, which may be a larger key or the
    // end, so both are ruled out before the entry is read.
    if (found != end && found->key == key)
    {
        // Old messages are cleared because a hit runs no compiler that could replace them.
        errors.clear();
        code.bytes.assign(found->bytes, found->bytes + found->size);
        return platform::gpu::kOk;
    }
    return platform::gpu::CompileHlsl(source, sourceName, defines, entryPoint, target, flags, code, errors);
}

platform::gpu::Blob CompileShader(const char* source, std::size_t length, std::string_view sourceName,
                                  std::string_view entryPoint, std::string_view target, std::uint32_t flags,
                                  std::string_view failurePrefix,
                                  const std::vector<platform::gpu::ShaderMacro>& defines)
{
    platform::gpu::Blob code;
    std::string errors;
    const HRESULT hr = CompileRendererShader(std::string_view(source, length), sourceName, defines, entryPoint, target,
                                             flags, code, errors);
    // A failed HRESULT is negative. With no messages, 0x80004005 is reported as -2147467259 after
    // the prefix; messages that come with a success are dropped.
    if (hr < 0)
        throw std::runtime_error(std::string(failurePrefix) + (errors.empty() ? std::to_string(hr) : errors));
    return code;
}

std::unique_ptr<platform::gpu::RootSignature> BuildRootSignature(platform::gpu::Device& device,
                                                                 const platform::gpu::RootSignatureDesc& desc,
                                                                 std::string_view serializeStep,
                                                                 std::string_view createStep)
{
    // The serialized bytes are needed only until createRootSignature returns, so they stay local.
    platform::gpu::Blob serialized;
    ThrowIfDeviceFailed(platform::gpu::SerializeRootSignature(desc, serialized), serializeStep, &device);
    std::unique_ptr<platform::gpu::RootSignature> root;
    ThrowIfDeviceFailed(device.createRootSignature(0, serialized.bytes.data(), serialized.bytes.size(), root),
                        createStep, &device);
    return root;
}

} // namespace native
