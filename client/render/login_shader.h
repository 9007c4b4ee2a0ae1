#pragma once
// The main scene shader: one HLSL source, one entry point at a time, through a process-wide
// cache of compiled blobs. Its entry points are compiled when the program is built (see
// shader_jobs.h); the text is carried for anything else.

#include "platform/gpu/gpu.h"

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace native
{

extern const char kLoginShaderSource[];
extern const std::size_t kLoginShaderSourceLength;

inline constexpr std::string_view kLoginShaderName = "login-d3d12";

// Every entry point with its target, in the order the renderer compiles them, so that the first
// failure reported is the first in that order.
struct LoginShaderEntryPoint
{
    std::string_view name;
    std::string_view target; // "vs_5_0" or "ps_5_0"
};
inline constexpr std::array<LoginShaderEntryPoint, 24> kLoginShaderEntryPoints = {{
    {"VSMain", "vs_5_0"},
    {"PSMain", "ps_5_0"},
    {"PSTerrain", "ps_5_0"},
    {"PSDiffuse", "ps_5_0"},
    {"VSSkin", "vs_5_0"},
    {"PSSkin", "ps_5_0"},
    {"PSOverlay", "ps_5_0"},
    {"PSPortraitOverlay", "ps_5_0"},
    {"PSTerrainSum", "ps_5_0"},
    {"VSMinimap", "vs_5_0"},
    {"PSMinimap", "ps_5_0"},
    {"PSSky", "ps_5_0"},
    {"PSBlend", "ps_5_0"},
    {"VSSkinReflection", "vs_5_0"},
    {"PSSkinReflection", "ps_5_0"},
    {"PSShadowSilhouette", "ps_5_0"},
    {"VSShadowProjection", "vs_5_0"},
    {"PSShadowProjection", "ps_5_0"},
    {"VSWater", "vs_5_0"},
    {"PSWater", "ps_5_0"},
    {"VSLit", "vs_5_0"},
    {"VSLightmap", "vs_5_0"},
    {"PSLightmap", "ps_5_0"},
    {"PSShadowCaster", "ps_5_0"},
}};
// The vertex entry points that also have a clip-plane variant.
inline constexpr std::array<std::string_view, 4> kLoginClipPlaneEntryPoints = {"VSMain", "VSSkin",
                                                                               "VSSkinReflection", "VSLit"};

// Compiles one entry point of source for target ("vs_5_0" or "ps_5_0"), or returns the blob
// compiled earlier in this process under the same entry point, target and variant. Throws
// std::runtime_error with the compiler's messages, or "Login shader compilation failed".
std::shared_ptr<const platform::gpu::Blob> CompileLoginShader(std::string_view source,
                                                              std::string_view entryPoint,
                                                              std::string_view target, bool clipPlane);

} // namespace native
