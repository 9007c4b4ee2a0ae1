#pragma once
// What every signed record of the updater shares: the field readers (exact byte searches over
// the compact body, never a JSON parser), object ids, file hashes and the two
// verification keys (build settings, empty unless the builder gives them).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace updater
{

// The public keys that sign the updater's records: 128 lowercase hex digits, X then Y.
struct RecordKeys
{
    std::string channel; // channel pointers
    std::string release; // release records, stored releases and transfer plans
};
// The keys this build carries (LUMARIS_CHANNEL_KEY_HEX, KORVAN_RELEASE_KEY_HEX).
const RecordKeys& BuiltInRecordKeys();

// The value of "<key>":"...": the text up to the next quotation mark (or the end of the body),
// searched from `start`. Throws "A signed record has no <key>." when the key text is absent.
std::string ReadRecordString(std::string_view body, std::string_view key, std::size_t start = 0);
// The unsigned decimal after "<key>": (blanks skipped; no digits give 0). Same failure.
std::uint64_t ReadRecordNumber(std::string_view body, std::string_view key, std::size_t start = 0);
// The 64 digits of "sha256:<64 lowercase hex digits>"; throws "A signed record has a bad hash.".
std::string ParseObjectId(std::string_view text);

} // namespace updater
