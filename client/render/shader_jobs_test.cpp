#include "client/render/shader_jobs.h"

#include "client/render/login_shader.h"
#include "client/render/precompiled_shaders.h"
#include "client/render/shader_compile.h"

#include <gtest/gtest.h>

#include <set>

namespace native
{
namespace
{

// The carried blobs stand in for the compiler at start-up, so each must be exactly what the
// compiler returns for its job, and every job must have one.
TEST(PrecompiledShaders, EveryJobCarriesTheCompilersOwnBlob)
{
    const std::vector<ShaderJob> jobs = RendererShaderJobs();
    std::set<std::uint64_t> keys;
    for (const ShaderJob& job : jobs)
    {
        SCOPED_TRACE(std::string(job.sourceName) + " " + std::string(job.entryPoint));
        keys.insert(ShaderJobKey(job.source, job.sourceName, job.defines, job.entryPoint, job.target, job.flags));
        platform::gpu::Blob compiled, carried;
        std::string errors;
        ASSERT_EQ(platform::gpu::CompileHlsl(job.source, job.sourceName, job.defines, job.entryPoint, job.target,
                                             job.flags, compiled, errors),
                  platform::gpu::kOk)
            << errors;
        ASSERT_EQ(CompileRendererShader(job.source, job.sourceName, job.defines, job.entryPoint, job.target,
                                        job.flags, carried, errors),
                  platform::gpu::kOk);
        EXPECT_EQ(carried.bytes, compiled.bytes);
    }
    EXPECT_EQ(keys.size(), jobs.size()); // no two jobs share a key
    EXPECT_EQ(kPrecompiledShaderCount, jobs.size());
}

// A compile that differs from every job in any input goes to the compiler: a source that no
// longer compiles fails, whatever the table holds for the source it came from.
TEST(PrecompiledShaders, AnyOtherInputIsCompiled)
{
    const ShaderJob job = RendererShaderJobs().front();
    const std::string broken = std::string(job.source) + "\nthis is not HLSL\n";
    platform::gpu::Blob code;
    std::string errors;
    EXPECT_LT(CompileRendererShader(broken, job.sourceName, job.defines, job.entryPoint, job.target, job.flags,
                                    code, errors),
              0);
    EXPECT_NE(errors.find(std::string(job.sourceName) + "("), std::string::npos) << errors;

    // The same text under other defines, entry point or flags is a different compile too.
    const std::uint64_t key =
        ShaderJobKey(job.source, job.sourceName, job.defines, job.entryPoint, job.target, job.flags);
    EXPECT_NE(key, ShaderJobKey(job.source, job.sourceName, {}, job.entryPoint, job.target, job.flags));
    EXPECT_NE(key, ShaderJobKey(job.source, "other", job.defines, job.entryPoint, job.target, job.flags));
    EXPECT_NE(key, ShaderJobKey(job.source, job.sourceName, job.defines, job.entryPoint, job.target, 0));
}

// A carried text's hash is kept from its first use: it must still follow the text's bytes, so
// that a copy keys the same and a prefix at the same address or an edited copy does not.
TEST(PrecompiledShaders, KeepsOneHashPerTextNotPerAddress)
{
    const std::string_view carried(kLoginShaderSource, kLoginShaderSourceLength);
    const std::uint64_t first = ShaderSourceHash(carried);
    const std::string copy(carried);
    std::string edited(carried);
    edited[edited.size() / 2] ^= 1;
    struct Case
    {
        const char* what;
        std::string_view text;
        bool same;
    };
    for (const Case& c : {Case{"again", carried, true}, Case{"copy elsewhere", copy, true},
                          Case{"prefix at the same address", carried.substr(0, carried.size() - 1), false},
                          Case{"one byte changed", edited, false}})
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShaderSourceHash(c.text) == first, c.same);
        EXPECT_EQ(ShaderJobKey(c.text, "login-d3d12", {}, "VSMain", "vs_5_0", 0) ==
                      ShaderJobKey(first, "login-d3d12", {}, "VSMain", "vs_5_0", 0),
                  c.same);
    }
}

} // namespace
} // namespace native
