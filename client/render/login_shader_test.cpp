#include "client/render/login_shader.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

std::string_view Source()
{
    return {kLoginShaderSource, kLoginShaderSourceLength};
}

TEST(LoginShader, EveryEntryPointCompilesWithItsDefines)
{
    for (const auto& entry : kLoginShaderEntryPoints)
        EXPECT_NO_THROW(CompileLoginShader(Source(), entry.name, entry.target, false)) << entry.name;
    for (auto entry : kLoginClipPlaneEntryPoints)
        EXPECT_NO_THROW(CompileLoginShader(Source(), entry, "vs_5_0", true)) << entry;
}

TEST(LoginShader, BlobsAreCachedPerEntryTargetAndVariant)
{
    const auto plain = CompileLoginShader(Source(), "VSMain", "vs_5_0", false);
    EXPECT_EQ(plain.get(), CompileLoginShader(Source(), "VSMain", "vs_5_0", false).get());
    const auto clip = CompileLoginShader(Source(), "VSMain", "vs_5_0", true);
    EXPECT_NE(plain.get(), clip.get());
    EXPECT_NE(plain->bytes, clip->bytes);
}

TEST(LoginShader, AnotherSourceUnderTheSameEntryPointIsCompiledOnItsOwn)
{
    const std::string first = "float4 CacheKeyEntryForTest() : SV_TARGET { return float4(1, 0, 0, 1); }";
    const std::string second = "float4 CacheKeyEntryForTest() : SV_TARGET { return float4(0, 0, 1, 1); }";
    const auto a = CompileLoginShader(first, "CacheKeyEntryForTest", "ps_5_0", false);
    const auto b = CompileLoginShader(second, "CacheKeyEntryForTest", "ps_5_0", false);
    EXPECT_NE(a->bytes, b->bytes);
    EXPECT_EQ(a.get(), CompileLoginShader(first, "CacheKeyEntryForTest", "ps_5_0", false).get());
}

TEST(LoginShader, FailureCarriesTheCompilerMessagesAndIsNotCached)
{
    const std::string broken = "float4 Broken() : SV_TARGET { return undefinedThing; }";
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        try
        {
            CompileLoginShader(broken, "BrokenEntryForTest", "ps_5_0", false);
            FAIL() << "compiled";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find("login-d3d12"), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace native
