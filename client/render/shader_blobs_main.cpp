// korvan-shader-blobs OUTPUT.cpp: compiles every job of RendererShaderJobs with the HLSL
// compiler the program links and writes the blobs as the table precompiled_shaders.h declares.
// A job that does not compile fails the build with the compiler's messages.

#include "client/render/precompiled_shaders.h"
#include "client/render/shader_jobs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: korvan-shader-blobs OUTPUT.cpp\n");
        return 2;
    }
    std::map<std::uint64_t, platform::gpu::Blob> blobs;
    for (const native::ShaderJob& job : native::RendererShaderJobs())
    {
        platform::gpu::Blob code;
        std::string errors;
        const platform::gpu::HRESULT hr = platform::gpu::CompileHlsl(job.source, job.sourceName, job.defines,
                                                                     job.entryPoint, job.target, job.flags, code, errors);
        if (platform::gpu::Failed(hr))
        {
            std::fprintf(stderr, "%.*s %.*s: %s\n", static_cast<int>(job.sourceName.size()), job.sourceName.data(),
                         static_cast<int>(job.entryPoint.size()), job.entryPoint.data(), errors.c_str());
            return 1;
        }
        blobs.emplace(native::ShaderJobKey(job.source, job.sourceName, job.defines, job.entryPoint, job.target,
                                           job.flags),
                      std::move(code));
    }

    const std::filesystem::path output = argv[1];
    const std::filesystem::path temporary = output.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << "// Written by korvan-shader-blobs at build time; do not edit.\n"
               "#include \"client/render/precompiled_shaders.h\"\n\nnamespace native\n{\nnamespace\n{\n\n";
        std::size_t index = 0;
        char hex[8];
        for (const auto& [key, blob] : blobs)
        {
            out << "const unsigned char kBlob" << index++ << "[] = {";
            for (std::size_t i = 0; i < blob.bytes.size(); ++i)
            {
                std::snprintf(hex, sizeof hex, "%s%u,", i % 24 == 0 ? "\n" : "", blob.bytes[i]);
                out << hex;
            }
            out << "};\n";
        }
        out << "\n} // namespace\n\nconst PrecompiledShader kPrecompiledShaders[] = {\n";
        index = 0;
        for (const auto& [key, blob] : blobs)
        {
            std::snprintf(hex, sizeof hex, "%zu", index++);
            out << "    {0x" << std::hex << key << std::dec << "ull, kBlob" << hex << ", sizeof kBlob" << hex
                << "},\n";
        }
        out << "};\nconst std::size_t kPrecompiledShaderCount = " << blobs.size() << ";\n\n} // namespace native\n";
        if (!out.flush())
        {
            std::fprintf(stderr, "cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, output, error);
    if (error)
    {
        std::fprintf(stderr, "cannot replace %s: %s\n", output.c_str(), error.message().c_str());
        return 1;
    }
    return 0;
}
