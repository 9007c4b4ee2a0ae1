/*
 * Turns one HLSL entry point into SPIR-V through glslang and packs the result into a blob. The
 * target string picks the stage, then the source is parsed, linked, given its bindings and
 * locations, and translated; semantics are split off into the input and output lists before
 * encoding. The parse log and, if linking fails, the link log go through one formatter, which also
 * raises the flags that let a warning fail the compilation. The code blob is filled only at the
 * last step, so a failed call leaves it empty, and a successful one leaves the errors empty.
 */
#include "platform/gpu/hlsl.h"

#include "platform/gpu/bindings.h"
#include "platform/gpu/shader_code.h"
#include "platform/gpu/spirv_edit.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <mutex>
#include <sstream>

namespace platform::gpu
{
namespace
{

// glslang needs its process-wide setup before any shader object is used. The once flag makes
// concurrent first calls wait until that setup has finished.
void InitializeGlslangOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    // The test is <= so that text ending in a newline still yields a last empty line: "a\r\nb\n"
    // gives "a", "b" and "". Empty text gives one empty line. Line N of the text is thus always
    // element N - 1.
    while (at <= text.size())
    {
        const std::size_t end = text.find('\n', at);
        std::string line(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    return lines;
}

// glslang names a position as "name:line:" and, for a failed parse, adds the column in a
// trailing "name(line): error at column N" line. Our messages carry both as D3D's compiler
// does: "name(line,column): error: text". Where glslang gives no column, the message's quoted
// token is looked up on its line; without one the column is 1.
std::string FormatMessages(const std::string& log, std::string_view sourceName,
                           const std::vector<std::string>& sourceLines, bool& anyWarning, bool& anyError)
{
    struct Message
    {
        bool warning;
        int line;
        int column;
        std::string text;
    };
    // Messages are collected before printing because the line that carries the parse column comes
    // after the errors it belongs to.
    std::vector<Message> messages;
    int parseColumn = 0, parseLine = 0;
    for (const std::string& raw : SplitLines(log))
    {
        const bool isError = raw.rfind("ERROR: ", 0) == 0;
        const bool isWarning = raw.rfind("WARNING: ", 0) == 0;
        const std::string head = std::string(sourceName) + "(";
        if (raw.rfind(head, 0) == 0)
        {
            const auto close = raw.find("): error at column ");
            if (close != std::string::npos)
            {
                parseLine = std::atoi(raw.c_str() + head.size());
                parseColumn = std::atoi(raw.c_str() + close + 19);
                const auto comma = raw.find(", ", close + 19);
                messages.push_back(
                    {false, parseLine, parseColumn,
                     comma == std::string::npos ? "HLSL parsing failed" : raw.substr(comma + 2)});
            }
            continue;
        }
        if (!isError && !isWarning)
            continue;
        std::string rest = raw.substr(isError ? 7 : 9);
        const std::string prefix = std::string(sourceName) + ":";
        int line = 0;
        if (rest.rfind(prefix, 0) == 0)
        {
            line = std::atoi(rest.c_str() + prefix.size());
            const auto colon = rest.find(':', prefix.size());
            rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
            while (!rest.empty() && rest.front() == ' ')
                rest.erase(rest.begin());
        }
        else if (rest.find("compilation errors") != std::string::npos ||
                 rest.find("No code generated") != std::string::npos)
            continue;
        int column = 1;
        const auto q1 = rest.find('\'');
        const auto q2 = q1 == std::string::npos ? std::string::npos : rest.find('\'', q1 + 1);
        // Needs a non-empty quoted token and a line inside the source, since line - 1 indexes the
        // vector. With 'foo' on the line "  foo = 1;", the first match is at offset 2, so the
        // column is 3.
        if (q2 != std::string::npos && q2 > q1 + 1 && line >= 1 && line <= int(sourceLines.size()))
        {
            const auto found = sourceLines[line - 1].find(rest.substr(q1 + 1, q2 - q1 - 1));
            if (found != std::string::npos)
                column = int(found) + 1;
        }
        while (!rest.empty() && rest.back() == ' ')
            rest.pop_back();
        messages.push_back({isWarning, line, column, rest});
    }
    std::ostringstream out;
    for (Message& m : messages)
    {
        // Column 1 doubles as "not found", so such messages on the failed parse line take over the
        // column glslang reported there.
        if (m.line == parseLine && parseColumn > 0 && m.column == 1)
            m.column = parseColumn;
        // The flags are only ever raised, so results from the parse log survive a second call for
        // the link log.
        anyWarning |= m.warning;
        anyError |= !m.warning;
        out << sourceName << '(' << m.line << ',' << m.column << "): " << (m.warning ? "warning" : "error")
            << ": " << m.text << '\n';
    }
    return out.str();
}

} // namespace

HRESULT CompileHlsl(std::string_view source, std::string_view sourceName,
                    const std::vector<ShaderMacro>& defines, std::string_view entryPoint,
                    std::string_view target, std::uint32_t flags, Blob& code, std::string& errors)
{
    errors.clear();
    code.bytes.clear();
    EShLanguage language;
    detail::ShaderStage stage;
    if (target == "vs_5_0")
    {
        language = EShLangVertex;
        stage = detail::ShaderStage::Vertex;
    }
    else if (target == "ps_5_0")
    {
        language = EShLangFragment;
        stage = detail::ShaderStage::Pixel;
    }
    else
    {
        errors = std::string(sourceName) + ": error: unsupported target " + std::string(target) + "\n";
        return kInvalidArg;
    }
    InitializeGlslangOnce();

    // Each macro becomes one line in the given order: name N with definition 4 gives "#define N
    // 4".
    std::string preamble;
    for (const ShaderMacro& m : defines)
        preamble += "#define " + m.name + " " + m.definition + "\n";
    // glslang keeps pointers to the strings, not copies, so these locals have to live until
    // parsing is done. The views are copied to get terminated strings.
    const std::string sourceText(source);
    const std::string name(sourceName);
    const std::string entry(entryPoint);
    const char* strings[] = {sourceText.c_str()};
    const int lengths[] = {static_cast<int>(sourceText.size())};
    const char* names[] = {name.c_str()};

    glslang::TShader shader(language);
    shader.setStringsWithLengthsAndNames(strings, lengths, names, 1);
    shader.setPreamble(preamble.c_str());
    shader.setEntryPoint(entry.c_str());
    // Giving the same name as source and output entry point keeps the HLSL name in the SPIR-V,
    // matching the one stored in the blob.
    shader.setSourceEntryPoint(entry.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    shader.setHlslIoMapping(true);
    shader.setAutoMapLocations(true);
    // HLSL numbers b, t, s and u registers separately, while Vulkan bindings share one number
    // space within a set. The shifts move each class to its own base; the last three calls share
    // one base because u registers cover all those resource kinds.
    shader.setShiftBinding(glslang::EResUbo, RegisterBindingBase(RegisterClass::ConstantBuffer));
    shader.setShiftBinding(glslang::EResTexture, RegisterBindingBase(RegisterClass::ShaderResource));
    shader.setShiftBinding(glslang::EResSampler, RegisterBindingBase(RegisterClass::Sampler));
    shader.setShiftBinding(glslang::EResUav, RegisterBindingBase(RegisterClass::UnorderedAccess));
    shader.setShiftBinding(glslang::EResImage, RegisterBindingBase(RegisterClass::UnorderedAccess));
    shader.setShiftBinding(glslang::EResSsbo, RegisterBindingBase(RegisterClass::UnorderedAccess));

    const auto messages =
        static_cast<EShMessages>(EShMsgReadHlsl | EShMsgSpvRules | EShMsgVulkanRules | EShMsgHlslOffsets);
    const bool parsed = shader.parse(GetDefaultResources(), 100, false, messages);
    bool anyWarning = false, anyError = false;
    const auto lines = SplitLines(sourceText);
    std::string text = FormatMessages(shader.getInfoLog(), sourceName, lines, anyWarning, anyError);

    // Declared after the shader so that it is destroyed first, as glslang requires of a program
    // that links a shader.
    glslang::TProgram program;
    bool linked = false;
    if (parsed)
    {
        program.addShader(&shader);
        // The binding shifts and automatic locations take effect in mapIO, which needs a
        // successful link.
        linked = program.link(messages) && program.mapIO();
        if (!linked)
        {
            text += FormatMessages(program.getInfoLog(), sourceName, lines, anyWarning, anyError);
            if (!anyError)
                text += std::string(sourceName) + "(1,1): error: link failed\n";
        }
    }
    const bool warningsFail = (flags & kCompileWarningsAreErrors) != 0 && anyWarning;
    if (!parsed || !linked || warningsFail)
    {
        // A log with nothing but skipped lines leaves no text, so a failure still gets one
        // message.
        if (text.empty())
            text = std::string(sourceName) + "(1,1): error: compilation failed\n";
        errors = text;
        return kFail;
    }

    detail::ShaderCode result;
    result.stage = stage;
    result.entryPoint = entry;
    glslang::SpvOptions options;
    options.disableOptimizer = true;
    options.validate = false;
    spv::SpvBuildLogger logger;
    glslang::GlslangToSpv(*program.getIntermediate(language), result.spirv, &logger, &options);
    const std::string spvMessages = logger.getAllMessages();
    // An empty module is taken as the sign that translation failed.
    if (result.spirv.empty())
    {
        errors = std::string(sourceName) + "(1,1): error: " + spvMessages;
        return kFail;
    }
    // Has to come before encoding, because the lists it returns are stored in the blob beside the
    // SPIR-V.
    detail::StageSemantics semantics = detail::StripSemantics(result.spirv);
    result.inputs = std::move(semantics.inputs);
    result.outputs = std::move(semantics.outputs);
    code = detail::EncodeShaderCode(result);
    return kOk;
}

} // namespace platform::gpu
