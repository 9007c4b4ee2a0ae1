#include "client/render/shader_compile.h"

#include "client/render/gpu_failure.h"
#include "platform/gpu/hlsl.h"

#include <stdexcept>
#include <string>

namespace native
{

platform::gpu::Blob CompileShader(const char* source, std::size_t length, std::string_view sourceName,
                                  std::string_view entryPoint, std::string_view target, std::uint32_t flags,
                                  std::string_view failurePrefix)
{
    platform::gpu::Blob code;
    std::string errors;
    const HRESULT hr = platform::gpu::CompileHlsl(std::string_view(source, length), sourceName, {},
                                                  entryPoint, target, flags, code, errors);
    if (hr < 0)
        throw std::runtime_error(std::string(failurePrefix) + (errors.empty() ? std::to_string(hr) : errors));
    return code;
}

std::unique_ptr<platform::gpu::RootSignature> BuildRootSignature(platform::gpu::Device& device,
                                                                 const platform::gpu::RootSignatureDesc& desc,
                                                                 std::string_view serializeStep,
                                                                 std::string_view createStep)
{
    platform::gpu::Blob serialized;
    ThrowIfDeviceFailed(platform::gpu::SerializeRootSignature(desc, serialized), serializeStep, &device);
    std::unique_ptr<platform::gpu::RootSignature> root;
    ThrowIfDeviceFailed(device.createRootSignature(0, serialized.bytes.data(), serialized.bytes.size(), root),
                        createStep, &device);
    return root;
}

} // namespace native
