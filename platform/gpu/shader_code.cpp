/*
 * Writes a compiled shader into a flat byte blob and reads it back. The layout is a magic word,
 * the stage, the entry point, the input list, the output list, then the SPIR-V word count and
 * words. Encoder and decoder must walk these fields in the same order, since nothing but the
 * leading magic word marks them.
 */
#include "platform/gpu/shader_code.h"

#include <cctype>
#include <cstring>

namespace platform::gpu::detail
{
namespace
{

constexpr std::uint32_t kMagic = 0x4B534844; // "DHSK"

// Low byte first whatever the host order: 0x01020304 is stored as 04 03 02 01.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutString(std::vector<std::uint8_t>& out, const std::string& s)
{
    PutU32(out, static_cast<std::uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

// A cursor over bytes it does not own. Once a read fails, ok stays false, so a caller may do
// several reads and test it once; a failed read gives 0 or an empty string.
struct Reader
{
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
    bool ok = true;

    std::uint32_t u32()
    {
        // Comparing the bytes left, rather than at + 4, cannot overflow, because at never passes
        // the size.
        if (bytes.size() - at < 4)
        {
            ok = false;
            return 0;
        }
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(bytes[at + i]) << (8 * i);
        at += 4;
        return v;
    }
    std::string string()
    {
        const std::uint32_t n = u32();
        if (!ok || bytes.size() - at < n)
        {
            ok = false;
            return {};
        }
        std::string s(bytes.begin() + at, bytes.begin() + at + n);
        at += n;
        return s;
    }
};

} // namespace

Blob EncodeShaderCode(const ShaderCode& code)
{
    Blob blob;
    auto& out = blob.bytes;
    PutU32(out, kMagic);
    PutU32(out, static_cast<std::uint32_t>(code.stage));
    PutString(out, code.entryPoint);
    for (const auto* list : {&code.inputs, &code.outputs})
    {
        PutU32(out, static_cast<std::uint32_t>(list->size()));
        for (const auto& [semantic, location] : *list)
        {
            PutString(out, semantic);
            PutU32(out, location);
        }
    }
    PutU32(out, static_cast<std::uint32_t>(code.spirv.size()));
    for (std::uint32_t w : code.spirv)
        PutU32(out, w);
    return blob;
}

// On false, code may already be partly overwritten, so callers should use it only after true.
bool DecodeShaderCode(const Blob& blob, ShaderCode& code)
{
    Reader r{blob.bytes};
    if (r.u32() != kMagic || !r.ok)
        return false;
    const std::uint32_t stage = r.u32();
    if (stage > 1)
        return false;
    code.stage = static_cast<ShaderStage>(stage);
    code.entryPoint = r.string();
    for (auto* list : {&code.inputs, &code.outputs})
    {
        const std::uint32_t count = r.u32();
        // The count is checked before any entry is read, so a damaged blob cannot drive a long
        // loop.
        if (!r.ok || count > 64)
            return false;
        list->clear();
        for (std::uint32_t i = 0; i < count && r.ok; ++i)
        {
            std::string semantic = r.string();
            const std::uint32_t location = r.u32();
            list->emplace_back(std::move(semantic), location);
        }
    }
    const std::uint32_t words = r.u32();
    // The words must fill the rest of the blob, which bounds the memcpy below; the division
    // ignores up to three spare bytes. Five words is the size of a SPIR-V header.
    if (!r.ok || (blob.bytes.size() - r.at) / 4 != words || words < 5)
        return false;
    code.spirv.resize(words);
    std::memcpy(code.spirv.data(), blob.bytes.data() + r.at, std::size_t(words) * 4);
    return r.ok;
}

// Makes semantics comparable as upper-case name plus index. Trailing digits win over the index
// argument: "Texcoord2" with 0 gives "TEXCOORD2", while "Position" with 0 gives "POSITION0".
std::string NormalizeSemantic(std::string_view name, std::uint32_t index)
{
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
        --digits;
    std::string base;
    for (char c : name.substr(0, digits))
        base.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (digits < name.size())
        index = static_cast<std::uint32_t>(std::stoul(std::string(name.substr(digits))));
    return base + std::to_string(index);
}

} // namespace platform::gpu::detail
