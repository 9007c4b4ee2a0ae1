#include "client/render/login_shader.h"

#include "client/render/shader_compile.h"
#include "client/render/shader_jobs.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace native
{
namespace
{

std::mutex& BlobLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::string, std::shared_ptr<const platform::gpu::Blob>>& BlobCache()
{
    static std::map<std::string, std::shared_ptr<const platform::gpu::Blob>> cache;
    return cache;
}

} // namespace

std::uint32_t LoginSurfaceSampling(float anisotropy, float bias)
{
    // The same float comparisons the shader made per pixel before the choice moved here.
    std::uint32_t level = 0;
    if (anisotropy == 2.0f)
        level = 1;
    else if (anisotropy == 4.0f)
        level = 2;
    else if (anisotropy == 8.0f)
        level = 3;
    else if (anisotropy == 16.0f)
        level = 4;
    if (bias != 0.0f)
        return 6 + level;
    if (level != 0)
        return level;
    return anisotropy <= 1.0f ? 0 : 5;
}

std::shared_ptr<const platform::gpu::Blob> CompileLoginShader(std::string_view source,
                                                              std::string_view entryPoint,
                                                              std::string_view target, bool clipPlane,
                                                              std::uint32_t surfaceSampling)
{
    if (!LoginEntryPointSamplesSurface(entryPoint))
        surfaceSampling = 0;
    // The source text is part of the key: another source under the same entry point is another shader.
    std::string key = std::string(entryPoint) + "/" + std::string(target) + "/" +
                      std::to_string(ShaderSourceHash(source)) + "/" + std::to_string(source.size());
    if (clipPlane)
        key += "/clip";
    if (surfaceSampling != 0)
        key += "/s" + std::to_string(surfaceSampling);
    {
        std::lock_guard<std::mutex> guard(BlobLock());
        const auto found = BlobCache().find(key);
        if (found != BlobCache().end())
            return found->second;
    }

    const std::vector<platform::gpu::ShaderMacro> defines = LoginShaderDefines(entryPoint, clipPlane, surfaceSampling);
    auto blob = std::make_shared<platform::gpu::Blob>();
    std::string errors;
    // Compiled outside the lock: two callers may compile one key at once; the first insert wins.
    const platform::gpu::HRESULT hr = CompileRendererShader(
        source, kLoginShaderName, defines, entryPoint, target,
        platform::gpu::kCompileEnableStrictness | platform::gpu::kCompileWarningsAreErrors, *blob, errors);
    if (platform::gpu::Failed(hr))
        throw std::runtime_error(errors.empty() ? std::string("Login shader compilation failed") : errors);

    std::lock_guard<std::mutex> guard(BlobLock());
    BlobCache().emplace(key, blob);
    return blob;
}

} // namespace native
