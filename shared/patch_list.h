#pragma once
// The signed patch list (manifest.txt with its detached signature manifest.sig): the strict
// reader, the relative-path rule, the pieces of a listed file and the signature check.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace launcher
{

// One piece of a patched file, content-defined or fixed.
struct ChunkPiece
{
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    std::string hash; // 16 lower-case hexadecimal digits
};

struct PatchFile
{
    bool keep = false;
    std::uint64_t size = 0;
    std::string sha256;
    std::vector<std::string> digests; // fixed-piece digests
    std::string path;                 // "/" separated, as written in the list
    std::vector<ChunkPiece> pieces;   // content-defined pieces, when the list gives them
};

struct PatchList
{
    std::int32_t version = 0;
    std::uint64_t chunkSize = 0;
    std::string launcherSha256;
    std::string launcherName;
    std::uint64_t launcherSize = 0;
    std::uint32_t cdcMinimum = 0;
    std::uint32_t cdcAverage = 0;
    std::uint32_t cdcMaximum = 0;
    std::string channel;
    std::string release;
    std::string notes;
    std::vector<PatchFile> files;
};

// Reads the whole text; false with message set to the list's failure sentence.
bool ParsePatchList(std::string_view text, PatchList& list, std::string& message);

// Paths a patch run, and the update service installing a staged run, never verify, download,
// replace or remove, whatever a list says (settings, saves, the run's own working files).
bool IsProtectedPath(std::string_view relativePath);

// True when the relative path may be used below a folder.
bool IsSafeRelativePath(std::string_view path);

// The content-defined size rule shared by the list reader and the chunker's callers.
bool CdcParamsValid(std::uint32_t minimum, std::uint32_t average, std::uint32_t maximum);

// The pieces of a file: its content-defined pieces, else one fixed piece per digest.
std::vector<ChunkPiece> PiecesOf(const PatchFile& file, std::uint64_t chunkSize);
// First 16 hexadecimal digits of the SHA-256 of the bytes.
std::string PieceHash16(std::span<const std::uint8_t> bytes);
std::string PieceHash16(std::string_view bytes);
// hash ":" size
std::string PieceKey(const ChunkPiece& piece);

// ECDSA P-256 over the SHA-256 of the body. Trailing CR and LF of the signature text are
// dropped; signature (r then s) and key (X then Y) must each be 128 lower-case hexadecimal
// digits. Never throws.
bool VerifyEcdsaP256Signature(std::span<const std::uint8_t> body, std::string_view signatureText,
                              std::string_view publicKeyHex);
// True when any key of the comma-separated key list verifies the signature over the body.
bool VerifyDetachedSignature(std::string_view body, std::string_view signatureText, std::string_view keyList);
// Verifies a served list under the key list and then reads it: false with the message set to
// "The patch list is not signed by Lumaris. Nothing was changed." or the reader's sentence.
bool ReadSignedPatchList(std::string_view body, std::string_view signatureText, std::string_view keyList,
                         PatchList& list, std::string& message);
// True when the launcher image is the one that a correctly signed list names.
bool LoadSignedPatchList(std::string_view launcherImage, std::string_view body, std::string_view signatureText,
                         std::string_view keyList);

} // namespace launcher
