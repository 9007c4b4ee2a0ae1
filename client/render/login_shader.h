#pragma once
// The main scene shader: one HLSL source carried as text and compiled at run time, one entry
// point at a time, through a process-wide cache of compiled blobs.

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

inline constexpr std::array<std::string_view, 8> kLoginVertexEntryPoints = {
    "VSMain", "VSLit", "VSSkin", "VSSkinReflection", "VSMinimap", "VSLightmap", "VSShadowProjection",
    "VSWater"};
inline constexpr std::array<std::string_view, 16> kLoginPixelEntryPoints = {"PSMain",
                                                                            "PSDiffuse",
                                                                            "PSSkin",
                                                                            "PSSkinReflection",
                                                                            "PSBlend",
                                                                            "PSShadowCaster",
                                                                            "PSOverlay",
                                                                            "PSPortraitOverlay",
                                                                            "PSMinimap",
                                                                            "PSSky",
                                                                            "PSLightmap",
                                                                            "PSTerrain",
                                                                            "PSTerrainSum",
                                                                            "PSShadowSilhouette",
                                                                            "PSShadowProjection",
                                                                            "PSWater"};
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
