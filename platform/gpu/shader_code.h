#pragma once
// What a compiled shader blob holds: the stage, the entry point, the SPIR-V words and the
// semantic of every input and output location.
// Shared by the compiler and the Vulkan pipeline states only.

#include "platform/gpu/gpu.h"

#include <string>
#include <utility>
#include <vector>

namespace platform::gpu::detail
{

enum class ShaderStage : std::uint32_t
{
    Vertex = 0,
    Pixel = 1,
};

struct ShaderCode
{
    ShaderStage stage = ShaderStage::Vertex;
    std::string entryPoint;
    // (semantic in upper case with its index, e.g. "TEXCOORD0", location) of the stage's
    // inputs and outputs; Direct3D links stages by semantic, Vulkan by location.
    std::vector<std::pair<std::string, std::uint32_t>> inputs;
    std::vector<std::pair<std::string, std::uint32_t>> outputs;
    std::vector<std::uint32_t> spirv;
};

Blob EncodeShaderCode(const ShaderCode& code);
bool DecodeShaderCode(const Blob& blob, ShaderCode& code);

// "TEXCOORD" + index, upper case; a trailing number of the name is its index ("COLOR" is "COLOR0").
std::string NormalizeSemantic(std::string_view name, std::uint32_t index = 0);

} // namespace platform::gpu::detail
