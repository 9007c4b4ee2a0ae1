#pragma once
// The two edits the layer makes to glslang's SPIR-V: taking out the HLSL semantic
// decorations (after reading the vertex inputs' semantics from them) and turning the
// constant buffer that a root signature serves from push constants into a push-constant block.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform::gpu::detail
{

struct StageSemantics
{
    std::vector<std::pair<std::string, std::uint32_t>> inputs;
    std::vector<std::pair<std::string, std::uint32_t>> outputs;
};

// Removes the SPV_GOOGLE decorations and extensions; returns (semantic, location) of every
// Input and Output variable of the module that carries both.
StageSemantics StripSemantics(std::vector<std::uint32_t>& words);

// Moves the Input variables at the given locations to new ones (from -> to).
void RemapInputLocations(std::vector<std::uint32_t>& words,
                         const std::map<std::uint32_t, std::uint32_t>& remap);

// Turns the Uniform block at (set, binding) into the module's PushConstant block. Returns
// false when the module has no such block (the shader doesn't use that register).
bool MakePushConstantBlock(std::vector<std::uint32_t>& words, std::uint32_t set, std::uint32_t binding);

} // namespace platform::gpu::detail
