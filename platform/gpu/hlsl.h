#pragma once
// D3DCompile over glslang's HLSL front end: one entry point of an HLSL source, compiled at run
// time for a vs_5_0 or ps_5_0 target into a code blob that the pipeline states accept.

#include "platform/gpu/gpu.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform::gpu
{

// D3DCOMPILE flag bits the callers pass; other bits are accepted and have no effect here.
inline constexpr std::uint32_t kCompileEnableStrictness = 0x800;
inline constexpr std::uint32_t kCompileOptimizationLevel3 = 0x8000;
inline constexpr std::uint32_t kCompileWarningsAreErrors = 0x40000;

struct ShaderMacro
{
    std::string name;
    std::string definition;
};

// On failure returns kFail (kInvalidArg for an unknown target) and fills errors with the
// compiler's messages, one per line, each naming the source as "<sourceName>(<line>,<column>)".
// Warnings fail the compilation when kCompileWarningsAreErrors is set and are dropped otherwise.
HRESULT CompileHlsl(std::string_view source, std::string_view sourceName,
                    const std::vector<ShaderMacro>& defines, std::string_view entryPoint,
                    std::string_view target, std::uint32_t flags, Blob& code, std::string& errors);

} // namespace platform::gpu
