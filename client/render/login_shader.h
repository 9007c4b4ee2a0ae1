#pragma once
// The main scene shader: one HLSL source, one entry point at a time, through a process-wide
// cache of compiled blobs. Its entry points are compiled when the program is built (see
// shader_jobs.h); the text is carried for anything else.

#include "platform/gpu/gpu.h"

#include <array>
#include <cstddef>
#include <cstdint>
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
inline constexpr std::array<LoginShaderEntryPoint, 28> kLoginShaderEntryPoints = {{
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
    {"PSOverlaySmooth", "ps_5_0"},
    {"PSOverlayPoint", "ps_5_0"},
    {"VSMainInstanced", "vs_5_0"},
    {"VSSkinInstanced", "vs_5_0"},
}};
// The vertex entry points that also have a clip-plane variant.
inline constexpr std::array<std::string_view, 6> kLoginClipPlaneEntryPoints = {
    "VSMain", "VSSkin", "VSSkinReflection", "VSLit", "VSMainInstanced", "VSSkinInstanced"};

// How the pixel entry points that sample a surface texture sample it. The choice is made from
// the renderer settings' anisotropy and bias (rendererSettings.xy) when the pipelines are made,
// so that each pixel samples once with the sampler the settings pick:
//   0      no bias, anisotropy 1 or less: the filtering sampler, details with terrain wrapping
//   1..4   no bias, anisotropy 2, 4, 8 or 16: that anisotropic sampler
//   5      no bias, any other anisotropy: the filtering sampler
//   6      bias, anisotropy other than 2, 4, 8 or 16: the filtering sampler
//   7..10  bias, anisotropy 2, 4, 8 or 16: that anisotropic sampler
inline constexpr std::uint32_t kLoginSurfaceSamplingCount = 11;
std::uint32_t LoginSurfaceSampling(float anisotropy, float bias);
// The pixel entry points whose result depends on the surface sampling.
inline constexpr std::array<std::string_view, 8> kLoginSurfaceSamplingEntryPoints = {
    "PSMain",         "PSSkin",     "PSSkinReflection", "PSBlend",
    "PSShadowCaster", "PSLightmap", "PSTerrain",        "PSTerrainSum"};
bool LoginEntryPointSamplesSurface(std::string_view entryPoint);

// Compiles one entry point of source for target ("vs_5_0" or "ps_5_0"), or returns the blob
// compiled earlier in this process under the same entry point, target and variant. The surface
// sampling only counts for the entry points that sample a surface. Throws std::runtime_error
// with the compiler's messages, or "Login shader compilation failed".
std::shared_ptr<const platform::gpu::Blob> CompileLoginShader(std::string_view source,
                                                              std::string_view entryPoint,
                                                              std::string_view target, bool clipPlane,
                                                              std::uint32_t surfaceSampling = 0);

} // namespace native
