/*
 * Reads a tab-separated patch list into a PatchList, checks it against its own sizes, and verifies
 * its detached signature. ReadSignedPatchList and LoadSignedPatchList check the signature over the
 * raw body first, and only then does ParsePatchList interpret it. ParsePatchList works in two
 * stages: it collects the records line by line, then runs the checks that need the whole list, so
 * record order does not matter. The path rules are separate: IsSafeRelativePath refuses an entry
 * while parsing, whereas ParsePatchList never consults IsProtectedPath, which callers must ask
 * themselves. Nothing here keeps state between calls.
 */
#include "shared/patch_list.h"

#include "shared/launcher_helpers.h"

#include "platform/crypto.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

namespace launcher
{
namespace
{

constexpr std::string_view kNotAList = "The patch server sent something that is not a patch list.";
constexpr std::string_view kBadEntry = "The patch list has a bad entry.";
constexpr std::string_view kIncomplete = "The patch list is incomplete.";
constexpr std::string_view kTwice = "The patch list names a file twice.";
constexpr std::string_view kSizes = "The patch list does not match its own sizes.";
constexpr std::string_view kBadChunk = "The patch list has a bad chunk entry.";

constexpr std::uint64_t kLargestFile = 1099511627776ull; // 2^40

// The result has at least one part, even for empty text, so callers may use front() without a
// check. Empty parts are kept: "a//b" gives "a", "" and "b". The parts are views into text and
// must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
        {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Leading white space, an optional sign, then digits up to the first other character;
// nothing after them counts and no digits read as 0. The magnitude saturates.
struct ReadNumber
{
    bool negative = false;
    std::uint64_t magnitude = 0;
};

// For example " -42x" gives negative with magnitude 42, and "x" gives 0.
ReadNumber ParseNumber(std::string_view field)
{
    ReadNumber number;
    std::size_t i = 0;
    while (i < field.size() && IsSpace(field[i]))
    {
        ++i;
    }
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
    {
        number.negative = field[i] == '-';
        ++i;
    }
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
    {
        const auto digit = static_cast<std::uint64_t>(field[i] - '0');
        // Testing against (max - digit) / 10 before multiplying keeps the step from wrapping. Once
        // the magnitude is at the maximum, further digits leave it there.
        if (number.magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
        {
            number.magnitude = std::numeric_limits<std::uint64_t>::max();
        }
        else
        {
            number.magnitude = number.magnitude * 10 + digit;
        }
    }
    return number;
}

std::int32_t ParseInt32(std::string_view field)
{
    const ReadNumber number = ParseNumber(field);
    if (number.negative)
    {
        // The magnitude 2147483648 has no positive int32 counterpart to negate, so it and anything
        // larger become the minimum directly.
        return number.magnitude >= 2147483648ull ? std::numeric_limits<std::int32_t>::min()
                                                 : -static_cast<std::int32_t>(number.magnitude);
    }
    return static_cast<std::int32_t>(std::min<std::uint64_t>(number.magnitude, 2147483647ull));
}

// A negative value is never a valid size: it reads as the largest one, which every size
// rule refuses.
std::uint64_t ParseUint64(std::string_view field)
{
    const ReadNumber number = ParseNumber(field);
    // "-0" still reads as 0; only a nonzero negative turns into the maximum.
    return number.negative && number.magnitude != 0 ? std::numeric_limits<std::uint64_t>::max() : number.magnitude;
}

// Values beyond 32 bits clamp instead of losing their high bits, so 4294967297 does not read as 1.
// CdcParamsValid refuses a clamped value in any of its three positions.
std::uint32_t ParseUint32(std::string_view field)
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(ParseUint64(field), 0xFFFFFFFFull));
}

bool IsLowerHex(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\' || i + 1 == text.size())
        {
            out.push_back(text[i]);
            continue;
        }
        // Stepping over the escaped character keeps it from being read again as the start of
        // another escape.
        const char next = text[++i];
        out.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : next);
    }
    return out;
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Changes only A to Z, so the bytes of UTF-8 sequences pass through and the result does not depend
// on the locale.
std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return LowerAscii(c); });
    return out;
}

// Windows drops trailing dots and spaces from a name, so "saved. " and "saved" can reach the same
// folder there.
std::string_view TrimListPathDotsAndSpaces(std::string_view text)
{
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
    {
        text.remove_suffix(1);
    }
    return text;
}

// Expects text that is already lower case. The stem ends at the first dot, because Windows treats
// "con.txt" like the device "con". The length test keeps "com10" an ordinary name.
bool IsDeviceStemLower(std::string_view component)
{
    const std::string_view stem = component.substr(0, component.find('.'));
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul")
    {
        return true;
    }
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '0' && stem[3] <= '9';
}

// The same test for text in any case; it lowers the stem itself.
bool IsReservedStem(std::string_view component)
{
    const std::string stem = LowerAscii(component.substr(0, component.find('.')));
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul")
    {
        return true;
    }
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '0' &&
           stem[3] <= '9';
}

// A cdcfile record held back until all lines are read, since its file and cdcparams lines may come
// later. Both views point into the text being parsed.
struct CdcFileRecord
{
    std::string_view pieces;
    std::string_view path;
};

// Returns false so that a caller can set the sentence and leave in one statement.
bool Fail(std::string& message, std::string_view text)
{
    message = std::string(text);
    return false;
}

} // namespace

bool CdcParamsValid(std::uint32_t minimum, std::uint32_t average, std::uint32_t maximum)
{
    // The last term holds only for a power of two: 1048576 passes and 1000000 does not. It would
    // also hold for 0, but average is already above 4096 here.
    return minimum >= 4096 && average > minimum && maximum > average && maximum <= 16777216u &&
           (average & (average - 1)) == 0;
}

bool IsSafeRelativePath(std::string_view path)
{
    if (path.empty() || path.front() == '/')
    {
        return false;
    }
    for (const char c : path)
    {
        // As unsigned, the bytes of UTF-8 sequences are 0x80 or more and pass the
        // control-character test; a signed char would make them negative and refuse them.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '\\' || c == ':' || c == '"' || c == '*' || c == '<' || c == '>' || c == '?' ||
            c == '|')
        {
            return false;
        }
    }
    // An empty component comes from a doubled or trailing slash. Refusing ".." in every position
    // keeps the path from climbing out of its folder.
    for (const std::string_view component : Split(path, '/'))
    {
        if (component.empty() || component == "." || component == ".." || component.back() == '.' ||
            component.back() == ' ' || IsReservedStem(component))
        {
            return false;
        }
    }
    return true;
}

// Lines with an unknown name or an unexpected field count are skipped, and a repeated single-value
// record replaces the earlier one. After a false return, list may still hold what was read before
// the fault, so use it only on true.
bool ParsePatchList(std::string_view text, PatchList& list, std::string& message)
{
    list = PatchList{};
    if (text.empty())
    {
        return Fail(message, kNotAList);
    }
    const std::vector<std::string_view> lines = Split(text, '\n');
    // Only the prefix counts, so text after the 1 on this line is accepted.
    if (!lines.front().starts_with("LUMARIS-PATCH 1") && !lines.front().starts_with("QUILLMERE-PATCH 1"))
    {
        return Fail(message, kNotAList);
    }
    std::vector<CdcFileRecord> cdcFiles;
    for (std::size_t n = 1; n < lines.size(); ++n)
    {
        std::string_view line = lines[n];
        if (!line.empty() && line.back() == '\r')
        {
            line.remove_suffix(1);
        }
        const std::vector<std::string_view> fields = Split(line, '\t');
        const std::string_view name = fields.front();
        const std::size_t count = fields.size();
        if (name == "version" && count == 2)
        {
            list.version = ParseInt32(fields[1]);
        }
        else if (name == "chunk" && count == 2)
        {
            list.chunkSize = ParseUint64(fields[1]);
        }
        else if (name == "launcher" && count == 4)
        {
            // A launcher record that fails these tests is skipped without failing the list, and an
            // earlier good one stays in force. A bad file record, in contrast, ends the read.
            if (IsSha256Hex(fields[1]) && IsSafeRelativePath(fields[3]))
            {
                list.launcherSha256 = std::string(fields[1]);
                list.launcherSize = ParseUint64(fields[2]);
                list.launcherName = std::string(fields[3]);
            }
        }
        else if (name == "file" && count == 6)
        {
            if (!IsSha256Hex(fields[3]) || !IsSafeRelativePath(fields[5]))
            {
                return Fail(message, kBadEntry);
            }
            PatchFile file;
            file.keep = fields[1] == "k";
            file.size = ParseUint64(fields[2]);
            file.sha256 = std::string(fields[3]);
            for (const std::string_view digest : Split(fields[4], ','))
            {
                file.digests.emplace_back(digest);
            }
            file.path = std::string(fields[5]);
            list.files.push_back(std::move(file));
        }
        else if (name == "cdcparams" && count == 5)
        {
            // Parameters for another scheme are ignored. The sizes then stay 0, which makes any
            // cdcfile record fail later.
            if (fields[1] == "fastcdc1")
            {
                list.cdcMinimum = ParseUint32(fields[2]);
                list.cdcAverage = ParseUint32(fields[3]);
                list.cdcMaximum = ParseUint32(fields[4]);
            }
        }
        else if (name == "cdcfile" && count == 3)
        {
            cdcFiles.push_back(CdcFileRecord{fields[1], fields[2]});
        }
        else if (name == "channel" && count == 2)
        {
            list.channel = std::string(fields[1]);
        }
        else if (name == "release" && count == 2)
        {
            list.release = std::string(fields[1]);
        }
        else if (name == "notes" && count == 2)
        {
            list.notes = Unescape(fields[1]);
        }
    }

    // Both fields start at 0, so a list without a version or chunk record fails here too. The
    // lower bound on chunkSize also keeps the division below from dividing by zero.
    if (list.chunkSize < 65536 || list.chunkSize > 67108864 || list.version <= 0)
    {
        return Fail(message, kIncomplete);
    }
    // Paths are compared in lower case, since "a.dll" and "A.DLL" are one file on a
    // case-insensitive file system.
    std::set<std::string> seen;
    for (const PatchFile& file : list.files)
    {
        if (!seen.insert(LowerAscii(file.path)).second)
        {
            return Fail(message, kTwice);
        }
    }
    for (const PatchFile& file : list.files)
    {
        // Rounds up to whole chunks: 100000 bytes in chunks of 65536 need 2 digests. An empty file
        // still carries one. For a size near 2^64 the sum can wrap, but the kLargestFile test
        // refuses that size whatever the count.
        const std::uint64_t expected = file.size == 0 ? 1 : (file.size + list.chunkSize - 1) / list.chunkSize;
        if (file.size > kLargestFile || file.digests.size() != expected)
        {
            return Fail(message, kSizes);
        }
    }
    if (cdcFiles.empty())
    {
        return true;
    }
    // The keys and pointers refer into list.files, which must not grow or move while this map is
    // in use. The lookup is case-sensitive, unlike the duplicate test above.
    std::map<std::string_view, PatchFile*> byPath;
    for (PatchFile& file : list.files)
    {
        byPath.emplace(file.path, &file);
    }
    for (const CdcFileRecord& record : cdcFiles)
    {
        if (!CdcParamsValid(list.cdcMinimum, list.cdcAverage, list.cdcMaximum))
        {
            return Fail(message, kBadChunk);
        }
        const auto found = byPath.find(record.path);
        // Pieces already present mean a second record for the same path. This works because an
        // accepted record leaves at least one piece.
        if (found == byPath.end() || !found->second->pieces.empty())
        {
            return Fail(message, kBadChunk);
        }
        PatchFile& file = *found->second;
        std::uint64_t offset = 0;
        std::vector<ChunkPiece> pieces;
        for (const std::string_view entry : Split(record.pieces, ','))
        {
            // An entry is 16 hash digits, a colon and at least one more character, hence 18.
            if (entry.size() < 18 || entry[16] != ':' || !IsLowerHex(entry.substr(0, 16)))
            {
                return Fail(message, kBadChunk);
            }
            const std::string_view lengthText = entry.substr(17);
            const std::uint64_t length = ParseUint64(lengthText);
            // offset never exceeds file.size, so the subtraction cannot wrap, while offset +
            // length could for a saturated length. The cdcMaximum limit, at most 16777216, also
            // makes the cast to 32 bits below lossless. No length passes for an empty file, so it
            // cannot have a cdcfile record.
            if (length == 0 || length > list.cdcMaximum || length > file.size - offset)
            {
                return Fail(message, kBadChunk);
            }
            pieces.push_back(ChunkPiece{offset, static_cast<std::uint32_t>(length), std::string(entry.substr(0, 16))});
            offset += length;
        }
        // The pieces must cover the file exactly; one piece of 100 for a file of 300 stops here.
        if (offset != file.size)
        {
            return Fail(message, kSizes);
        }
        file.pieces = std::move(pieces);
    }
    return true;
}

// Pass the chunkSize of the list that the file came from, because the digest count was checked
// against that value.
std::vector<ChunkPiece> PiecesOf(const PatchFile& file, std::uint64_t chunkSize)
{
    if (!file.pieces.empty())
    {
        return file.pieces;
    }
    std::vector<ChunkPiece> pieces;
    pieces.reserve(file.digests.size());
    for (std::size_t i = 0; i < file.digests.size(); ++i)
    {
        const std::uint64_t offset = i * chunkSize;
        // The last piece takes the remainder: for 100000 bytes and chunks of 65536 it starts at
        // 65536 and has 34464 bytes. The single digest of an empty file gives a piece of size 0.
        const std::uint64_t size = offset < file.size ? std::min(chunkSize, file.size - offset) : 0;
        pieces.push_back(ChunkPiece{offset, static_cast<std::uint32_t>(size), file.digests[i]});
    }
    return pieces;
}

std::string PieceHash16(std::span<const std::uint8_t> bytes)
{
    const platform::Sha256Digest digest = platform::Sha256(bytes);
    // Eight bytes make the 16 digits that a cdcfile entry uses for its hash.
    return platform::HexLower(std::span(digest).first(8));
}

std::string PieceHash16(std::string_view bytes)
{
    return PieceHash16(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string PieceKey(const ChunkPiece& piece)
{
    return piece.hash + ":" + std::to_string(piece.size);
}

bool VerifyEcdsaP256Signature(std::span<const std::uint8_t> body, std::string_view signatureText,
                              std::string_view publicKeyHex)
{
    while (!signatureText.empty() && (signatureText.back() == '\n' || signatureText.back() == '\r'))
    {
        signatureText.remove_suffix(1);
    }
    // 128 digits are 64 bytes, two 32-byte numbers. Only line ends were trimmed, so a trailing
    // space makes the length wrong.
    if (signatureText.size() != 128 || publicKeyHex.size() != 128)
    {
        return false;
    }
    const auto signature = platform::DecodeHexLower(signatureText);
    const auto key = platform::DecodeHexLower(publicKeyHex);
    if (!signature || !key)
    {
        return false;
    }
    try
    {
        const platform::Sha256Digest digest = platform::Sha256(body);
        return platform::EcdsaP256VerifyDigest(*key, digest, *signature);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool VerifyDetachedSignature(std::string_view body, std::string_view signatureText, std::string_view keyList)
{
    if (signatureText.empty())
    {
        return false;
    }
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    // Splitting an empty key list gives one empty part, which is skipped, so no keys means false.
    // Several keys let a list verify under any one of them.
    for (const std::string_view key : Split(keyList, ','))
    {
        if (!key.empty() && VerifyEcdsaP256Signature(bytes, signatureText, key))
        {
            return true;
        }
    }
    return false;
}

bool ReadSignedPatchList(std::string_view body, std::string_view signatureText, std::string_view keyList,
                         PatchList& list, std::string& message)
{
    if (!VerifyDetachedSignature(body, signatureText, keyList))
    {
        // Clears whatever the caller's list held, so older contents are not mistaken for the
        // refused list.
        list = PatchList{};
        return Fail(message, "The patch list is not signed by Lumaris. Nothing was changed.");
    }
    return ParsePatchList(body, list, message);
}

bool LoadSignedPatchList(std::string_view launcherImage, std::string_view body, std::string_view signatureText,
                         std::string_view keyList)
{
    if (keyList.empty() || !VerifyDetachedSignature(body, signatureText, keyList))
    {
        return false;
    }
    PatchList list;
    std::string message;
    // A list may be valid without naming a launcher; there is then nothing to compare the image
    // with, and the answer is false.
    if (!ParsePatchList(body, list, message) || list.launcherSha256.empty())
    {
        return false;
    }
    return Sha256HexOfText(launcherImage) == list.launcherSha256;
}

// Ignores ASCII case and looks at every component, so both "Saved/a" and "x/SAVED./a" are
// protected.
bool IsProtectedPath(std::string_view relativePath)
{
    const std::string lower = LowerAscii(relativePath);
    // These views point into lower, which must stay unchanged until the function returns. The loop
    // adds at least one component, so back() below is valid even for an empty path.
    std::vector<std::string_view> components;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = lower.find('/', start);
        components.push_back(std::string_view(lower).substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
        {
            break;
        }
        start = end + 1;
    }
    for (const std::string_view component : components)
    {
        // A Windows short name such as "SAVED~1" can stand for a longer name that the comparisons
        // below would not recognise, so any "~" protects the path.
        if (component.find('~') != std::string_view::npos)
        {
            return true;
        }
        const std::string_view trimmed = TrimListPathDotsAndSpaces(component);
        if (trimmed == "saved" || IsDeviceStemLower(trimmed))
        {
            return true;
        }
    }
    // From here only the file name counts, so "data/config.ini" is protected in any folder, but a
    // folder called "config.ini" does not protect what lies below it.
    const std::string_view last = TrimListPathDotsAndSpaces(components.back());
    if (last == "config.ini" || last == "launcher.ini" || last == "launcher-cache.txt" ||
        last == "launcher-apply.txt" || last == "launcher-installed.txt")
    {
        return true;
    }
    if ((last.starts_with("lumarislauncher") || last.starts_with("quillmerelauncher")) && last.ends_with(".fence"))
    {
        return true;
    }
    // Both name families are matched, as with the two accepted header lines.
    return last.ends_with(".lumaris-part") || last.ends_with(".lumaris-old") || last.ends_with(".quillmere-part") ||
           last.ends_with(".quillmere-old");
}

} // namespace launcher
