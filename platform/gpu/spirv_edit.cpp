/*
 * Edits SPIR-V modules in place as plain vectors of 32-bit words. Every pass goes through
 * ForEachInstruction, which hands out the index, opcode and word count of one instruction at a
 * time. An edit that only changes operands writes into the vector, while one that drops or adds
 * instructions builds a second vector and moves it over the first. Facts about an id are spread
 * over separate instructions, so the functions first collect them in maps and sets keyed by id and
 * join them afterwards.
 */
#include "platform/gpu/spirv_edit.h"

#include "platform/gpu/shader_code.h"

#include <map>
#include <set>
#include <string_view>

namespace platform::gpu::detail
{
namespace
{

// These are compared with the raw low 16 bits of an instruction's first word, so they must stay
// the numbers that SPIR-V assigns.
constexpr std::uint32_t kOpExtension = 10;
constexpr std::uint32_t kOpTypePointer = 32;
constexpr std::uint32_t kOpVariable = 59;
constexpr std::uint32_t kOpAccessChain = 65;
constexpr std::uint32_t kOpInBoundsAccessChain = 66;
constexpr std::uint32_t kOpDecorate = 71;
constexpr std::uint32_t kOpDecorateId = 332;
constexpr std::uint32_t kOpDecorateString = 5632;
constexpr std::uint32_t kOpMemberDecorateString = 5633;

constexpr std::uint32_t kDecorationBinding = 33;
constexpr std::uint32_t kDecorationDescriptorSet = 34;
constexpr std::uint32_t kDecorationLocation = 30;
constexpr std::uint32_t kDecorationUserSemantic = 5635;

constexpr std::uint32_t kStorageInput = 1;
constexpr std::uint32_t kStorageOutput = 3;
constexpr std::uint32_t kStorageUniform = 2;
constexpr std::uint32_t kStoragePushConstant = 9;

// The header is magic, version, generator, id bound and schema; the first instruction follows at
// index 5.
constexpr std::size_t kHeaderWords = 5;

// Reads a string packed four characters to a word, lowest byte first, up to its zero byte or
// `end`. The word 0x00534F50 gives "POS".
std::string LiteralString(const std::vector<std::uint32_t>& words, std::size_t at, std::size_t end)
{
    std::string s;
    for (std::size_t i = at; i < end; ++i)
        for (int b = 0; b < 4; ++b)
        {
            const char c = static_cast<char>((words[i] >> (8 * b)) & 0xFF);
            if (c == 0)
                return s;
            s.push_back(c);
        }
    return s;
}

// The index passed to `f` is that of the instruction's first word, so operands start at `at + 1`.
// The callback may overwrite operands, but must not resize `words` or change a first word that is
// still to be read.
template <typename F> void ForEachInstruction(const std::vector<std::uint32_t>& words, F&& f)
{
    std::size_t at = kHeaderWords;
    while (at < words.size())
    {
        // The first word packs the length, itself included, above the opcode: 0x00040047 is a
        // four-word instruction with opcode 71, an OpDecorate.
        const std::uint32_t count = words[at] >> 16;
        const std::uint32_t op = words[at] & 0xFFFF;
        // A zero length would never advance, and one past the end would let the callback read
        // outside the vector; either ends the walk.
        if (count == 0 || at + count > words.size())
            return;
        f(at, op, count);
        at += count;
    }
}

} // namespace

// Copies every instruction that is kept into `out` and notes names, locations and variables on the
// way. They are joined only after the walk, since decorations come before the variables they name.
StageSemantics StripSemantics(std::vector<std::uint32_t>& words)
{
    std::map<std::uint32_t, std::string> semantic;
    std::map<std::uint32_t, std::uint32_t> location;
    std::set<std::uint32_t> inputs, outputs;
    // The `min` keeps a vector shorter than the header from being read past its end; such input
    // comes back unchanged with no semantics.
    std::vector<std::uint32_t> out(words.begin(), words.begin() + std::min(words.size(), kHeaderWords));
    ForEachInstruction(
        words,
        [&](std::size_t at, std::uint32_t op, std::uint32_t count)
        {
            bool drop = false;
            if (op == kOpExtension)
            {
                const std::string name = LiteralString(words, at + 1, at + count);
                // The extension declaration goes together with the decorations that needed it.
                drop = name.rfind("SPV_GOOGLE_", 0) == 0;
            }
            else if (op == kOpDecorateString || op == kOpMemberDecorateString || op == kOpDecorateId)
            {
                drop = true;
                // Only a semantic on a whole variable is remembered. Member strings and id
                // decorations are dropped without being recorded.
                if (op == kOpDecorateString && count >= 4 && words[at + 2] == kDecorationUserSemantic)
                    semantic[words[at + 1]] = LiteralString(words, at + 3, at + count);
            }
            else if (op == kOpDecorate && count >= 4 && words[at + 2] == kDecorationLocation)
                location[words[at + 1]] = words[at + 3];
            else if (op == kOpVariable && count >= 4 && words[at + 3] == kStorageInput)
                inputs.insert(words[at + 2]);
            else if (op == kOpVariable && count >= 4 && words[at + 3] == kStorageOutput)
                outputs.insert(words[at + 2]);
            if (!drop)
                out.insert(out.end(), words.begin() + at, words.begin() + at + count);
        });
    words = std::move(out);
    StageSemantics result;
    auto collect =
        [&](const std::set<std::uint32_t>& ids, std::vector<std::pair<std::string, std::uint32_t>>& out)
    {
        // The set is ordered, so results come out by ascending variable id, not by location. An id
        // lacking either a name or a location is left out.
        for (std::uint32_t id : ids)
        {
            auto s = semantic.find(id);
            auto l = location.find(id);
            if (s != semantic.end() && l != location.end())
                out.emplace_back(NormalizeSemantic(s->second), l->second);
        }
    };
    collect(inputs, result.inputs);
    collect(outputs, result.outputs);
    return result;
}

// Rewrites the location operand in place, so the module keeps its length. Locations that `remap`
// doesn't name stay as they are, and outputs with the same numbers are not touched.
void RemapInputLocations(std::vector<std::uint32_t>& words,
                         const std::map<std::uint32_t, std::uint32_t>& remap)
{
    if (remap.empty())
        return;
    // The inputs need a walk of their own, because a Location decoration stands before the
    // variable that shows whether it is an input.
    std::set<std::uint32_t> inputs;
    ForEachInstruction(words,
                       [&](std::size_t at, std::uint32_t op, std::uint32_t count)
                       {
                           if (op == kOpVariable && count >= 4 && words[at + 3] == kStorageInput)
                               inputs.insert(words[at + 2]);
                       });
    ForEachInstruction(words,
                       [&](std::size_t at, std::uint32_t op, std::uint32_t count)
                       {
                           if (op == kOpDecorate && count >= 4 && words[at + 2] == kDecorationLocation &&
                               inputs.count(words[at + 1]))
                           {
                               // Each decoration is looked up once by its old location, so swaps
                               // work: with {0 -> 1, 1 -> 0} the input at 0 goes to 1 and isn't
                               // moved back.
                               const auto moved = remap.find(words[at + 3]);
                               if (moved != remap.end())
                                   words[at + 3] = moved->second;
                           }
                       });
}

// Finds the block's variable, collects the pointer types that lead to it, then rewrites the module
// with push-constant copies of those types. `words` is untouched whenever the result is false.
bool MakePushConstantBlock(std::vector<std::uint32_t>& words, std::uint32_t set, std::uint32_t binding)
{
    if (words.size() < kHeaderWords)
        return false;
    std::map<std::uint32_t, std::uint32_t> sets, bindings;
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> pointers; // id -> (storage, pointee)
    // Zero is never a valid SPIR-V id, so it can mean that nothing was found.
    std::uint32_t variable = 0;
    ForEachInstruction(words,
                       [&](std::size_t at, std::uint32_t op, std::uint32_t count)
                       {
                           if (op == kOpDecorate && count >= 4 && words[at + 2] == kDecorationDescriptorSet)
                               sets[words[at + 1]] = words[at + 3];
                           else if (op == kOpDecorate && count >= 4 && words[at + 2] == kDecorationBinding)
                               bindings[words[at + 1]] = words[at + 3];
                           else if (op == kOpTypePointer && count == 4)
                               pointers[words[at + 1]] = {words[at + 2], words[at + 3]};
                       });
    ForEachInstruction(words,
                       [&](std::size_t at, std::uint32_t op, std::uint32_t count)
                       {
                           if (op == kOpVariable && count >= 4 && words[at + 3] == kStorageUniform)
                           {
                               const std::uint32_t id = words[at + 2];
                               const auto s = sets.find(id);
                               const auto b = bindings.find(id);
                               if (s != sets.end() && b != bindings.end() && s->second == set &&
                                   b->second == binding)
                                   variable = id;
                           }
                       });
    if (variable == 0)
        return false;

    // Every pointer derived from the variable must change its storage class too.
    std::set<std::uint32_t> derived{variable};
    std::set<std::uint32_t> pointerTypes;
    // One walk is enough for nested chains: a chain's base is defined before it, so it is already
    // in `derived` when the next chain refers to it.
    ForEachInstruction(words,
                       [&](std::size_t at, std::uint32_t op, std::uint32_t count)
                       {
                           if (op == kOpVariable && words[at + 2] == variable)
                               pointerTypes.insert(words[at + 1]);
                           if ((op == kOpAccessChain || op == kOpInBoundsAccessChain) && count >= 4 &&
                               derived.count(words[at + 3]))
                           {
                               derived.insert(words[at + 2]);
                               pointerTypes.insert(words[at + 1]);
                           }
                       });
    // Header word 3 is the id bound, which every id must stay below. With a bound of 50 and
    // pointer types 12 and 17, they get 50 and 51 and the bound becomes 52.
    std::uint32_t bound = words[3];
    std::map<std::uint32_t, std::uint32_t> replacement;
    for (std::uint32_t type : pointerTypes)
        replacement[type] = bound++;
    words[3] = bound;

    std::vector<std::uint32_t> out(words.begin(), words.begin() + kHeaderWords);
    ForEachInstruction(
        words,
        [&](std::size_t at, std::uint32_t op, std::uint32_t count)
        {
            // A push-constant block isn't bound through a descriptor set, so its set and binding
            // decorations are left out.
            if (op == kOpDecorate && words[at + 1] == variable &&
                (words[at + 2] == kDecorationDescriptorSet || words[at + 2] == kDecorationBinding))
                return;
            // The copied instruction is patched through `start`, since earlier drops and additions
            // make its place in `out` differ from `at`.
            const std::size_t start = out.size();
            out.insert(out.end(), words.begin() + at, words.begin() + at + count);
            // The old pointer type stays for other Uniform variables that share it. Its copy
            // follows directly, where the pointee is already declared and no use has come yet.
            if (op == kOpTypePointer && replacement.count(words[at + 1]))
            {
                out.push_back((4u << 16) | kOpTypePointer);
                out.push_back(replacement[words[at + 1]]);
                out.push_back(kStoragePushConstant);
                out.push_back(words[at + 3]);
            }
            else if (op == kOpVariable && words[at + 2] == variable)
            {
                out[start + 1] = replacement[words[at + 1]];
                out[start + 3] = kStoragePushConstant;
            }
            else if ((op == kOpAccessChain || op == kOpInBoundsAccessChain) && derived.count(words[at + 2]))
                out[start + 1] = replacement[words[at + 1]];
        });
    words = std::move(out);
    return true;
}

} // namespace platform::gpu::detail
