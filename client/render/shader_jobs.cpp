/*
 * Lists the renderer's shader compiles and gives each a 64-bit key. The build tool walks
 * RendererShaderJobs, compiles each job and stores the blob under its ShaderJobKey; at run time
 * CompileRendererShader computes the key from its own inputs and looks for that blob. The source
 * name, macro order and flags all enter the key, so a job must repeat the run-time call exactly,
 * or its blob is not found and the compiler runs. LoginShaderDefines and ModernLightDefines fix
 * the macro order for their shaders. The only state kept between calls is the cache of text hashes
 * in ShaderSourceHash.
 */
#include "client/render/shader_jobs.h"

#include "client/render/login_shader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <tuple>
#include <utility>

namespace native
{
namespace
{

// FNV-1a, 64 bits. Each field is followed by its length so that no two field lists hash the
// same text.
class KeyHash
{
  public:
    KeyHash() = default;
    // Goes on from the state another hash reached.
    explicit KeyHash(std::uint64_t state) : hash_(state) {}
    // The length goes in after the characters, so "ab" then "c" hashes differently from "a" then
    // "bc".
    void add(std::string_view text)
    {
        for (const char c : text)
            mix(static_cast<unsigned char>(c));
        addNumber(text.size());
    }
    // Always eight bytes, lowest first, so the key depends neither on the byte order of the
    // machine nor on the width of size_t: 300 goes in as 44, 1 and six zeros. The build tool and
    // the client have to agree on this.
    void addNumber(std::uint64_t value)
    {
        for (int i = 0; i < 8; ++i)
            mix(static_cast<unsigned char>(value >> (8 * i)));
    }
    std::uint64_t value() const { return hash_; }

  private:
    void mix(unsigned char byte)
    {
        // FNV-1a mixes the byte in before it multiplies; the product wraps modulo 2^64 by design.
        // Swapping the two steps would change every key.
        hash_ ^= byte;
        hash_ *= 0x100000001b3ull;
    }
    // The start value applies to a fresh hash; the constructor that takes a state replaces it,
    // which lets ShaderJobKey go on from a stored text hash.
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

} // namespace

// Compares whole names, case included. LoginShaderDefines relies on this to leave the sampling
// macros off the other entry points, whose key therefore stays the same for every sampling value.
bool LoginEntryPointSamplesSurface(std::string_view entryPoint)
{
    for (const std::string_view entry : kLoginSurfaceSamplingEntryPoints)
        if (entry == entryPoint)
            return true;
    return false;
}

std::vector<platform::gpu::ShaderMacro> LoginShaderDefines(std::string_view entryPoint, bool clipPlane,
                                                           std::uint32_t surfaceSampling)
{
    std::vector<platform::gpu::ShaderMacro> defines;
    // The order of the pushes is part of the result, because ShaderJobKey hashes the macros in
    // sequence: the clip plane comes first, then the renderer macro, then the sampling macros.
    if (clipPlane)
        defines.push_back({"KORVAN_CLIP_PLANE", "1"});
    defines.push_back({"KORVAN_MODERN_RENDERER", "1"});
    if (!LoginEntryPointSamplesSurface(entryPoint))
        return defines;
    static constexpr const char* kAnisotropic[] = {"anisotropic2", "anisotropic4", "anisotropic8", "anisotropic16"};
    // Sampling values from 6 up are the biased counterparts of a level. 1 to 4 give levels 1 to 4
    // without bias, 6 gives bias alone, and 7 to 10 give bias with levels 1 to 4; 0 and 5 give
    // level 0. The mapping covers 0 to 10, as the table below has four names.
    const bool bias = surfaceSampling >= 6;
    const std::uint32_t level = bias ? surfaceSampling - 6 : (surfaceSampling <= 4 ? surfaceSampling : 0);
    // Level 0 defines no sampler macro, and the others index from one: sampling 8 is bias with
    // level 2, which takes entry 1, "anisotropic4".
    if (level != 0)
        defines.push_back({"KORVAN_SURFACE_SAMPLER", kAnisotropic[level - 1]});
    if (bias)
        defines.push_back({"KORVAN_SURFACE_BIAS", "1"});
    // Only sampling 0 gets this macro, which is what separates it from 5: that value adds no
    // sampling macro at all.
    if (surfaceSampling == 0)
        defines.push_back({"KORVAN_DETAIL_WRAPPING", "1"});
    return defines;
}

// The jobs hold views of the source texts, names and entry points, so whatever they view has to
// outlive the list; only the defines are owned. The order of the list does not matter to the build
// tool, which sorts the blobs by key.
std::vector<ShaderJob> RendererShaderJobs()
{
    std::vector<ShaderJob> jobs;
    const std::string_view login(kLoginShaderSource, kLoginShaderSourceLength);
    constexpr std::uint32_t kLoginFlags =
        platform::gpu::kCompileEnableStrictness | platform::gpu::kCompileWarningsAreErrors;
    // Leaves the sampling argument at its default of 0, which is why the sampling loop further
    // down starts at 1.
    for (const LoginShaderEntryPoint& entry : kLoginShaderEntryPoints)
        jobs.push_back(
            {login, kLoginShaderName, LoginShaderDefines(entry.name, false), entry.name, entry.target, kLoginFlags});
    // The clip plane variants are all vertex shaders and are added beside the plain compiles, not
    // in place of them; KORVAN_CLIP_PLANE gives them keys of their own.
    for (const std::string_view entry : kLoginClipPlaneEntryPoints)
        jobs.push_back({login, kLoginShaderName, LoginShaderDefines(entry, true), entry, "vs_5_0", kLoginFlags});
    for (std::uint32_t sampling = 1; sampling < kLoginSurfaceSamplingCount; ++sampling)
        for (const std::string_view entry : kLoginSurfaceSamplingEntryPoints)
            jobs.push_back(
                {login, kLoginShaderName, LoginShaderDefines(entry, false, sampling), entry, "ps_5_0", kLoginFlags});
    const std::string_view color(kColorCorrectionShaderSource, kColorCorrectionShaderSourceLength);
    const std::string_view glow(kOriginalGlowShaderSource, kOriginalGlowShaderSourceLength);
    // Both texts have the same two entry points but different flags, so the flags travel with the
    // text in the tuple.
    for (const auto& [source, name, flags] :
         {std::tuple{color, kColorCorrectionShaderName, kColorCorrectionShaderFlags},
          std::tuple{glow, kOriginalGlowShaderName, kOriginalGlowShaderFlags}})
    {
        jobs.push_back({source, name, {}, "vertex", "vs_5_0", flags});
        jobs.push_back({source, name, {}, "pixel", "ps_5_0", flags});
    }
    const std::string_view ui(kInterfaceShaderSource, kInterfaceShaderSourceLength);
    jobs.push_back({ui, kInterfaceShaderName, {}, "VSUi", "vs_5_0", kInterfaceShaderFlags});
    jobs.push_back({ui, kInterfaceShaderName, {}, "PSUi", "ps_5_0", kInterfaceShaderFlags});
    const std::string_view eft(kEftShaderSource, kEftShaderSourceLength);
    for (const auto& [entry, target] : {std::pair{"vertex", "vs_5_0"}, std::pair{"pixel", "ps_5_0"},
                                        std::pair{"pixelTested", "ps_5_0"}, std::pair{"projectedVertex", "vs_5_0"},
                                        std::pair{"projectedPixel", "ps_5_0"}})
        jobs.push_back({eft, kEftShaderName, {}, entry, target, kEftShaderFlags});
    // These pixel shaders come from the longer modern text under its own name, yet share the flags
    // of the plain billboards.
    const std::string_view modern(kModernEftShaderSource, kModernEftShaderSourceLength);
    for (const char* entry : {"pixelModern", "pixelTestedModern"})
        jobs.push_back({modern, kModernEftShaderName, {}, entry, "ps_5_0", kEftShaderFlags});
    const std::string_view objects(kModernObjectShaderSource, kModernObjectShaderSourceLength);
    const std::string_view shadow(kModernObjectShadowShaderSource, kModernObjectShadowShaderSourceLength);
    const std::string_view terrain(kModernTerrainShaderSource, kModernTerrainShaderSourceLength);
    // All three texts go by one name, so VSMain of the objects and VSMain of the terrain agree in
    // name, entry point, target, flags and empty defines. Only the hash of the source text keeps
    // their keys apart.
    for (const auto& [source, entry, target] :
         {std::tuple{objects, "VSMain", "vs_5_0"}, std::tuple{objects, "PSMain", "ps_5_0"},
          std::tuple{shadow, "ShadowVS", "vs_5_0"}, std::tuple{terrain, "VSMain", "vs_5_0"},
          std::tuple{terrain, "PSMain", "ps_5_0"}, std::tuple{terrain, "GrassVS", "vs_5_0"},
          std::tuple{terrain, "GrassPS", "ps_5_0"}})
        jobs.push_back({source, kModernWorldShaderName, {}, entry, target, kModernWorldShaderFlags});
    const std::string_view scene(kModernSceneShaderSource, kModernSceneShaderSourceLength);
    jobs.push_back({scene, kModernSceneShaderName, {}, "vertex", "vs_5_0", kModernSceneShaderFlags});
    for (const char* entry : {"prefilter", "downsample", "upsample", "tonemap", "fxaa", "exposure", "depthCopy",
                              "depthClear"})
        jobs.push_back({scene, kModernSceneShaderName, {}, entry, "ps_5_0", kModernSceneShaderFlags});
    // The light pass as the four presets draw it, outdoors and indoors (no sky of its own: no
    // physical sky, no fog), with and without ready cascades, water and point lights; other
    // hand-made settings compile when first used.
    for (const bool detail : {false, true}) // Low has neither contact shadows nor occlusion
        for (const bool indoor : {false, true})
            for (int bits = 0; bits < 8; ++bits)
            {
                // Two detail settings, two places and eight bit patterns make 32 jobs. Pattern 5,
                // for example, is cascades and points without water.
                ModernLightFeatures features;
                features.contact = detail;
                features.occlusion = detail;
                features.sky = !indoor;
                // Overrides the default fog of 2, so no job here is volumetric; such a variant
                // misses the table and goes to the compiler.
                features.fog = indoor ? 0 : 1;
                features.cascades = (bits & 1) != 0;
                features.water = (bits & 2) != 0;
                features.points = (bits & 4) != 0;
                jobs.push_back({scene, kModernSceneShaderName, ModernLightDefines(features), "light", "ps_5_0",
                                kModernSceneShaderFlags});
            }
    const std::string_view filter(kSceneQualityFilterShaderSource, kSceneQualityFilterShaderSourceLength);
    const std::string_view depth(kSceneQualityDepthShaderSource, kSceneQualityDepthShaderSourceLength);
    // As with the world shaders, the two texts share name, entry points and flags, and differ in
    // the key by their text alone.
    for (const std::string_view text : {filter, depth})
    {
        jobs.push_back({text, kSceneQualityShaderName, {}, "vertex", "vs_5_0", kSceneQualityShaderFlags});
        jobs.push_back({text, kSceneQualityShaderName, {}, "pixel", "ps_5_0", kSceneQualityShaderFlags});
    }
    // Differs from the plain depth pixel job only in its macro, which is enough for a second key.
    jobs.push_back({depth, kSceneQualityShaderName, {{"MULTISAMPLED", "1"}}, "pixel", "ps_5_0",
                    kSceneQualityShaderFlags});
    return jobs;
}

std::uint64_t ShaderSourceHash(std::string_view source)
{
    // The texts the program carries are hashed once each: a renderer compiles many entry points
    // of one text. A text is known by its address and length, so a part of one or a copy
    // elsewhere is hashed as it comes.
    const std::array<std::string_view, 12> carried = {
        std::string_view(kLoginShaderSource, kLoginShaderSourceLength),
        std::string_view(kColorCorrectionShaderSource, kColorCorrectionShaderSourceLength),
        std::string_view(kOriginalGlowShaderSource, kOriginalGlowShaderSourceLength),
        std::string_view(kInterfaceShaderSource, kInterfaceShaderSourceLength),
        std::string_view(kEftShaderSource, kEftShaderSourceLength),
        std::string_view(kModernEftShaderSource, kModernEftShaderSourceLength),
        std::string_view(kModernObjectShaderSource, kModernObjectShaderSourceLength),
        std::string_view(kModernObjectShadowShaderSource, kModernObjectShadowShaderSourceLength),
        std::string_view(kModernTerrainShaderSource, kModernTerrainShaderSourceLength),
        std::string_view(kModernSceneShaderSource, kModernSceneShaderSourceLength),
        std::string_view(kSceneQualityFilterShaderSource, kSceneQualityFilterShaderSourceLength),
        std::string_view(kSceneQualityDepthShaderSource, kSceneQualityDepthShaderSourceLength)};
    // Slot i belongs to carried[i]. The array takes its size from the list, so a text added there
    // gets its slot without further change.
    static std::array<std::atomic<std::uint64_t>, carried.size()> hashes{}; // 0: not hashed yet
    const auto hashOf = [](std::string_view text)
    {
        KeyHash hash;
        hash.add(text);
        return hash.value();
    };
    for (std::size_t i = 0; i < carried.size(); ++i)
    {
        // Comparing address and length avoids reading the text, which would cost as much as
        // hashing it.
        if (source.data() != carried[i].data() || source.size() != carried[i].size())
            continue;
        // Relaxed order is enough because the number stands alone and guards no other data. Two
        // threads that both find 0 compute the same value and store it twice, with no harm.
        std::uint64_t value = hashes[i].load(std::memory_order_relaxed);
        if (value == 0)
        {
            value = hashOf(source);
            hashes[i].store(value, std::memory_order_relaxed);
        }
        return value;
    }
    // Hashing in the same way as for a carried text means that a copy at another address still
    // gets the same key; it is only not cached.
    return hashOf(source);
}

std::uint64_t ShaderJobKey(std::uint64_t sourceHash, std::string_view sourceName,
                           const std::vector<platform::gpu::ShaderMacro>& defines,
                           std::string_view entryPoint, std::string_view target, std::uint32_t flags)
{
    // Starts from the state the source text left behind, as if the text had been hashed here as
    // the first field. That makes a cached text hash give the same key as the text itself.
    KeyHash hash(sourceHash);
    hash.add(sourceName);
    // The count marks where the macros end and the entry point begins. Reordering any of these
    // fields changes the keys, so the table has to be built again with the same code.
    hash.addNumber(defines.size());
    for (const platform::gpu::ShaderMacro& macro : defines)
    {
        hash.add(macro.name);
        hash.add(macro.definition);
    }
    hash.add(entryPoint);
    hash.add(target);
    hash.addNumber(flags);
    return hash.value();
}

std::uint64_t ShaderJobKey(std::string_view source, std::string_view sourceName,
                           const std::vector<platform::gpu::ShaderMacro>& defines,
                           std::string_view entryPoint, std::string_view target, std::uint32_t flags)
{
    return ShaderJobKey(ShaderSourceHash(source), sourceName, defines, entryPoint, target, flags);
}

std::uint32_t ModernLightVariantKey(const ModernLightFeatures& features)
{
    // Each switch has its own bit from 0 to 5, and fog takes bits 6 and 7. With the defaults this
    // is 63 + (2 << 6) = 191. Fog is clamped as in ModernLightDefines, so values that produce the
    // same macros, such as 2 and 5, also share a key.
    return (features.cascades ? 1u : 0u) | (features.contact ? 2u : 0u) | (features.occlusion ? 4u : 0u) |
           (features.points ? 8u : 0u) | (features.sky ? 16u : 0u) | (features.water ? 32u : 0u) |
           (static_cast<std::uint32_t>(std::clamp(features.fog, 0, 2)) << 6);
}

std::vector<platform::gpu::ShaderMacro> ModernLightDefines(const ModernLightFeatures& features)
{
    const auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    // Every macro is written out, with "0" for a feature that is off, and always in this order.
    // Leaving one out or moving it would change the job key and miss the precompiled blob.
    return {{"LIGHT_CASCADES", flag(features.cascades)},
            {"LIGHT_CONTACT", flag(features.contact)},
            {"LIGHT_OCCLUSION", flag(features.occlusion)},
            {"LIGHT_POINTS", flag(features.points)},
            {"LIGHT_SKY", flag(features.sky)},
            {"LIGHT_FOG", std::to_string(std::clamp(features.fog, 0, 2))},
            {"LIGHT_WATER", flag(features.water)}};
}

} // namespace native
