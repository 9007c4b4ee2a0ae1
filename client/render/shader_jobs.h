#pragma once
// Every shader the renderer compiles from its own sources, as a list of compile jobs. The
// build compiles the list ahead of time (shader_blobs_main.cpp) into a table the program
// carries, so that a start does not run the HLSL compiler for them; a compile whose inputs
// match a job takes the carried blob, which is byte for byte what the compiler would return.

#include "platform/gpu/hlsl.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace native
{

extern const char kColorCorrectionShaderSource[];
extern const std::size_t kColorCorrectionShaderSourceLength;
inline constexpr std::string_view kColorCorrectionShaderName = "client-color-correction";
inline constexpr std::uint32_t kColorCorrectionShaderFlags = 0x48800;

extern const char kOriginalGlowShaderSource[];
extern const std::size_t kOriginalGlowShaderSourceLength;
inline constexpr std::string_view kOriginalGlowShaderName = "original-ostrel-glow";
inline constexpr std::uint32_t kOriginalGlowShaderFlags = 0x40800;

// The modern interface's shader, "quillmere-ui" (entry points VSUi and PSUi), compiled with
// optimisation level 3 and strictness.
extern const char kInterfaceShaderSource[];
extern const std::size_t kInterfaceShaderSourceLength;
inline constexpr std::string_view kInterfaceShaderName = "quillmere-ui";
inline constexpr std::uint32_t kInterfaceShaderFlags = 0x8800;

// The effect renderer's texts: the billboards and, for the modern lighting path, the billboards
// followed by the modern text.
extern const char kEftShaderSource[];
extern const std::size_t kEftShaderSourceLength;
inline constexpr std::string_view kEftShaderName = "original-eft-billboards";
extern const char* const kModernEftShaderSource;
extern const std::size_t kModernEftShaderSourceLength;
inline constexpr std::string_view kModernEftShaderName = "modern-eft-billboards";
inline constexpr std::uint32_t kEftShaderFlags = 0x40800;

// The modern world's programs, all named "modern_world" and compiled with optimisation level
// 3: the objects (VSMain, PSMain), the objects' shadow (ShadowVS) and the terrain (VSMain,
// PSMain, GrassVS, GrassPS).
extern const char kModernObjectShaderSource[];
extern const std::size_t kModernObjectShaderSourceLength;
extern const char kModernObjectShadowShaderSource[];
extern const std::size_t kModernObjectShadowShaderSourceLength;
extern const char kModernTerrainShaderSource[];
extern const std::size_t kModernTerrainShaderSourceLength;
inline constexpr std::string_view kModernWorldShaderName = "modern_world";
inline constexpr std::uint32_t kModernWorldShaderFlags = platform::gpu::kCompileOptimizationLevel3;

// The modern lighting's full-screen passes, "modern-scene": vertex, light, tonemap, fxaa and
// depthCopy, compiled strictly with warnings as errors.
extern const char kModernSceneShaderSource[];
extern const std::size_t kModernSceneShaderSourceLength;
inline constexpr std::string_view kModernSceneShaderName = "modern-scene";
inline constexpr std::uint32_t kModernSceneShaderFlags =
    platform::gpu::kCompileEnableStrictness | platform::gpu::kCompileWarningsAreErrors;

// The scene quality's two texts, both named "scene-quality" and compiled strictly with warnings
// as errors: the filter (vertex, pixel) and the depth hand-over (vertex, pixel, once more with
// MULTISAMPLED defined as "1").
extern const char kSceneQualityFilterShaderSource[];
extern const std::size_t kSceneQualityFilterShaderSourceLength;
extern const char kSceneQualityDepthShaderSource[];
extern const std::size_t kSceneQualityDepthShaderSourceLength;
inline constexpr std::string_view kSceneQualityShaderName = "scene-quality";
inline constexpr std::uint32_t kSceneQualityShaderFlags =
    platform::gpu::kCompileEnableStrictness | platform::gpu::kCompileWarningsAreErrors;

// The features the modern light pass is built with (the text's LIGHT_* names): a feature left
// out costs nothing, where a feature turned off by its constant still costs a software
// rasteriser most of its work.
struct ModernLightFeatures
{
    bool cascades = true;
    bool contact = true;
    bool occlusion = true;
    bool points = true;
    bool sky = true;
    bool water = true;
    std::int32_t fog = 2; // 0 original, 1 light haze, 2 volumetric
    bool operator==(const ModernLightFeatures&) const = default;
};
// Distinct for distinct feature sets.
std::uint32_t ModernLightVariantKey(const ModernLightFeatures& features);
std::vector<platform::gpu::ShaderMacro> ModernLightDefines(const ModernLightFeatures& features);

struct ShaderJob
{
    std::string_view source;
    std::string_view sourceName;
    std::vector<platform::gpu::ShaderMacro> defines;
    std::string_view entryPoint;
    std::string_view target;
    std::uint32_t flags = 0;
};

// The login shader's defines for one variant of an entry point, in the order its compiles pass
// them; the surface sampling (see login_shader.h) adds defines only to the entry points that
// sample a surface.
std::vector<platform::gpu::ShaderMacro> LoginShaderDefines(std::string_view entryPoint, bool clipPlane,
                                                           std::uint32_t surfaceSampling = 0);

std::vector<ShaderJob> RendererShaderJobs();

// Names a compile by everything that decides its result: the source text, its name (which the
// messages carry), the defines in order, the entry point, the target and the flags.
std::uint64_t ShaderJobKey(std::string_view source, std::string_view sourceName,
                           const std::vector<platform::gpu::ShaderMacro>& defines, std::string_view entryPoint,
                           std::string_view target, std::uint32_t flags);
// The same key from the text's ShaderSourceHash.
std::uint64_t ShaderJobKey(std::uint64_t sourceHash, std::string_view sourceName,
                           const std::vector<platform::gpu::ShaderMacro>& defines,
                           std::string_view entryPoint, std::string_view target, std::uint32_t flags);
// The source text's share of ShaderJobKey; the texts declared above are hashed once per run.
std::uint64_t ShaderSourceHash(std::string_view source);

} // namespace native
