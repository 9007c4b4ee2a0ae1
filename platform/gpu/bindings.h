#pragma once
// The one rule that turns an HLSL register into a Vulkan binding. A register of class b, t,
// s or u with number N in space M becomes binding (class base + N) of descriptor set M. The
// shader compiler gives the bases to glslang and the root signatures lay out their descriptor
// sets with the same numbers, so the two always agree.

#include <cstdint>

namespace platform::gpu
{

enum class RegisterClass : std::uint32_t
{
    ConstantBuffer = 0, // b
    ShaderResource = 1, // t
    Sampler = 2,        // s
    UnorderedAccess = 3 // u
};

inline constexpr std::uint32_t kRegistersPerClass = 32;

constexpr std::uint32_t RegisterBindingBase(RegisterClass c)
{
    return static_cast<std::uint32_t>(c) * kRegistersPerClass;
}

constexpr std::uint32_t RegisterBinding(RegisterClass c, std::uint32_t shaderRegister)
{
    return RegisterBindingBase(c) + shaderRegister;
}

constexpr bool RegisterInRange(std::uint32_t shaderRegister, std::uint32_t count = 1)
{
    return count <= kRegistersPerClass && shaderRegister <= kRegistersPerClass - count;
}

} // namespace platform::gpu
