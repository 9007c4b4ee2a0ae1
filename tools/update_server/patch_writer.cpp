/*
 * Turns a patch list spec into tab-separated text and publishes it on the test server with its
 * signature and the files it names. The text is built first and then signed, so the signature
 * covers exactly the bytes that are served. Each file is described by digests of fixed-size pieces
 * and, when asked for, also by pieces cut where its content decides. The list holds paths as they
 * are, while the server's keys hold them percent-encoded.
 */
#include "tools/update_server/patch_writer.h"

#include "tools/fixtures/test_signing_key.h"
#include "tools/update_server/release_writer.h"
#include "tools/update_server/update_server.h"

#include "shared/content_chunking.h"
#include "shared/patch_list.h"

#include <span>

namespace update_server
{
namespace
{

// Tabs separate fields and line feeds end lines, so neither may appear raw in the notes. The
// backslash is doubled so that a typed "\n" stays distinct from an escaped line feed.
std::string EscapeNotes(std::string_view text)
{
    std::string out;
    for (const char c : text)
    {
        if (c == '\n')
        {
            out += "\\n";
        }
        else if (c == '\t')
        {
            out += "\\t";
        }
        else if (c == '\\')
        {
            out += "\\\\";
        }
        else
        {
            out += c;
        }
    }
    return out;
}

std::string FixedDigests(std::string_view bytes, std::uint64_t chunk)
{
    std::string out;
    std::uint64_t offset = 0;
    // The body runs once even for an empty file, which thus gets one digest, that of no bytes.
    // With a chunk of 4, 10 bytes give three digests, for 4, 4 and 2 bytes. chunk must be above
    // zero or offset never advances.
    do
    {
        const std::uint64_t size = std::min<std::uint64_t>(chunk, bytes.size() - offset);
        if (!out.empty())
        {
            out += ',';
        }
        out += launcher::PieceHash16(bytes.substr(offset, size));
        offset += size;
    } while (offset < bytes.size());
    return out;
}

std::string ContentDefinedPieces(std::string_view bytes, const PatchListSpec& spec)
{
    const launcher::CdcParameters parameters{spec.cdcMinimum, spec.cdcAverage, spec.cdcMaximum};
    std::vector<launcher::ChunkPiece> pieces;
    std::size_t offset = 0;
    while (offset < bytes.size())
    {
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset;
        // Only the bytes still left are offered, so the last piece ends with the file. Each cut
        // must be at least one byte long for the loop to end.
        const std::size_t length = launcher::FastCdcCutLength(data, bytes.size() - offset, parameters);
        pieces.push_back({offset, static_cast<std::uint32_t>(length), launcher::PieceHash16(bytes.substr(offset, length))});
        offset += length;
    }
    return launcher::FormatChunkList(pieces);
}

} // namespace

std::string WritePatchList(const PatchListSpec& spec)
{
    std::string text = "LUMARIS-PATCH 1\n";
    text += "version\t" + std::to_string(spec.version) + "\n";
    text += "chunk\t" + std::to_string(spec.chunk) + "\n";
    if (!spec.channel.empty())
    {
        text += "channel\t" + spec.channel + "\n";
    }
    if (!spec.release.empty())
    {
        text += "release\t" + spec.release + "\n";
    }
    if (!spec.notes.empty())
    {
        text += "notes\t" + EscapeNotes(spec.notes) + "\n";
    }
    if (spec.launcher)
    {
        text += "launcher\t" + Sha256HexOf(spec.launcher->bytes) + "\t" + std::to_string(spec.launcher->bytes.size()) +
                "\t" + spec.launcher->name + "\n";
    }
    bool anyContentDefined = false;
    for (const PatchFileSpec& file : spec.files)
    {
        text += "file\t" + std::string(file.keep ? "k" : "-") + "\t" + std::to_string(file.bytes.size()) + "\t" +
                Sha256HexOf(file.bytes) + "\t" + FixedDigests(file.bytes, spec.chunk) + "\t" + file.path + "\n";
        // Noted during the first pass because the cdcparams line is written once, ahead of the
        // cdcfile lines, and only if one will follow.
        anyContentDefined = anyContentDefined || (file.contentDefined && !file.bytes.empty());
    }
    if (anyContentDefined)
    {
        text += "cdcparams\tfastcdc1\t" + std::to_string(spec.cdcMinimum) + "\t" + std::to_string(spec.cdcAverage) +
                "\t" + std::to_string(spec.cdcMaximum) + "\n";
        for (const PatchFileSpec& file : spec.files)
        {
            // Must stay the same condition as in the first pass; an empty file has no pieces to
            // list.
            if (file.contentDefined && !file.bytes.empty())
            {
                text += "cdcfile\t" + ContentDefinedPieces(file.bytes, spec) + "\t" + file.path + "\n";
            }
        }
    }
    return text;
}

std::string EncodePatchPath(std::string_view path)
{
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (const char c : path)
    {
        // Unsigned, because a negative char shifted right would index before kHex. The byte 0xC3
        // gives "%C3".
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '/')
        {
            out += c;
        }
        else
        {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

std::string PublishPatchList(UpdateServer& server, std::string_view folder, const PatchListSpec& spec,
                             const fixtures::TestSigningKey& key)
{
    const std::string text = WritePatchList(spec);
    // The folder is simply put in front of the names, so it needs its own trailing "/".
    const std::string base(folder);
    server.put(base + "manifest.txt", text);
    // The line end after the hex signature is added after signing and is not part of what was
    // signed.
    server.put(base + "manifest.sig",
               key.signBodyHex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) + "\r\n");
    for (const PatchFileSpec& file : spec.files)
    {
        server.put(base + "files/" + EncodePatchPath(file.path), file.bytes);
    }
    if (spec.launcher)
    {
        server.put(base + "files/" + EncodePatchPath(spec.launcher->name), spec.launcher->bytes);
    }
    return text;
}

} // namespace update_server
