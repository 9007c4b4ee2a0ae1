/*
 * Exercises CompileLoginShader by passing it HLSL text and examining the blob it returns or the
 * exception it throws. Blob pointers are compared to show whether two requests share one cached
 * result, and blob bytes to show whether two results differ in content. The branch test goes
 * further and decodes the blob to walk its SPIR-V instruction by instruction.
 */
#include "client/render/login_shader.h"

#include "platform/gpu/shader_code.h"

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

// The software driver recompiles a vertex shader at every draw, and keeps each copy for the
// pipeline's life, when one of its branches depends on the constants alone: the scene's vertex
// entry points (whose constants change with every draw) choose by selection and branch nowhere.
TEST(LoginShader, VertexEntryPointsDoNotBranch)
{
    constexpr std::uint32_t kOpBranchConditional = 250;
    constexpr std::uint32_t kOpSwitch = 251;
    std::vector<std::pair<std::string_view, bool>> vertexEntries;
    for (const auto& entry : kLoginShaderEntryPoints)
        if (std::string_view(entry.target) == "vs_5_0")
            vertexEntries.emplace_back(entry.name, false);
    for (auto entry : kLoginClipPlaneEntryPoints)
        vertexEntries.emplace_back(entry, true);
    // With an empty list the loop below would pass without looking at a single shader.
    ASSERT_FALSE(vertexEntries.empty());
    for (const auto& [name, clipPlane] : vertexEntries)
    {
        platform::gpu::detail::ShaderCode code;
        ASSERT_TRUE(platform::gpu::detail::DecodeShaderCode(*CompileLoginShader(Source(), name, "vs_5_0", clipPlane),
                                                             code))
            << name;
        std::vector<std::uint32_t> branches;
        // A SPIR-V module opens with five header words. After that the first word of an
        // instruction holds its length in words in the high half and its opcode in the low half:
        // 0x000400FA is a four-word instruction with opcode 250. A length of zero would keep the
        // walk in place forever, so it ends the loop.
        for (std::size_t at = 5; at < code.spirv.size() && code.spirv[at] >> 16 != 0; at += code.spirv[at] >> 16)
        {
            const std::uint32_t opcode = code.spirv[at] & 0xFFFFu;
            if (opcode == kOpBranchConditional || opcode == kOpSwitch)
                branches.push_back(opcode);
        }
        EXPECT_TRUE(branches.empty()) << name << (clipPlane ? " with the clip plane" : "") << " branches "
                                      << branches.size() << " times";
    }
}

TEST(LoginShader, BlobsAreCachedPerEntryTargetAndVariant)
{
    // Holding this blob keeps its address occupied, so a second, uncached compile could not land
    // on the same address and pass as a cache hit.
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
    // Asked for again after the second source was compiled, the first must still be the same
    // object: equal entry names neither mix the two sources nor push one out.
    EXPECT_EQ(a.get(), CompileLoginShader(first, "CacheKeyEntryForTest", "ps_5_0", false).get());
}

TEST(LoginShader, FailureCarriesTheCompilerMessagesAndIsNotCached)
{
    const std::string broken = "float4 Broken() : SV_TARGET { return undefinedThing; }";
    // The second attempt is the caching check: if the first failure had left an entry behind, this
    // call could return without throwing and reach FAIL.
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
