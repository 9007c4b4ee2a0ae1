#include "client/render/login_shader.h"

#include "client/render/shader_compile.h"
#include "client/render/shader_jobs.h"

#include <functional>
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

std::shared_ptr<const platform::gpu::Blob> CompileLoginShader(std::string_view source,
                                                              std::string_view entryPoint,
                                                              std::string_view target, bool clipPlane)
{
    // The source text is part of the key: another source under the same entry point is another shader.
    std::string key = std::string(entryPoint) + "/" + std::string(target) + "/" +
                      std::to_string(std::hash<std::string_view>{}(source)) + "/" + std::to_string(source.size());
    if (clipPlane)
        key += "/clip";
    {
        std::lock_guard<std::mutex> guard(BlobLock());
        const auto found = BlobCache().find(key);
        if (found != BlobCache().end())
            return found->second;
    }

    const std::vector<platform::gpu::ShaderMacro> defines = LoginShaderDefines(clipPlane);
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
