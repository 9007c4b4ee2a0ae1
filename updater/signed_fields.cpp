/*
 * Reads single fields out of a signed record's text by searching for the quoted key. FindKey gives
 * the offset just past the key and its punctuation, and the string and number readers take the
 * value from there. An absent key throws, so a caller never mistakes it for an empty or zero
 * value.
 */
#include "updater/signed_fields.h"

#include "shared/launcher_helpers.h"

#include "platform/crypto.h"
#include "platform/fs.h"

#include <stdexcept>
#include <vector>

#ifndef LUMARIS_CHANNEL_KEY_HEX
#define LUMARIS_CHANNEL_KEY_HEX ""
#endif
#ifndef KORVAN_RELEASE_KEY_HEX
#define KORVAN_RELEASE_KEY_HEX ""
#endif

namespace updater
{
namespace
{

std::runtime_error MissingKey(std::string_view key)
{
    return std::runtime_error("A signed record has no " + std::string(key) + ".");
}

// Returns where the value begins, or npos. For key "size" and tail ":" in {"size":42} the
// 7-character needle is found at 1, so the result is 8, the offset of the 4.
std::size_t FindKey(std::string_view body, std::string_view key, std::string_view tail, std::size_t start)
{
    std::string needle;
    needle.reserve(key.size() + 2 + tail.size());
    needle += '"';
    needle += key;
    needle += '"';
    needle += tail;
    // A start past the end counts as not found.
    const std::size_t found = start <= body.size() ? body.find(needle, start) : std::string_view::npos;
    return found == std::string_view::npos ? found : found + needle.size();
}

} // namespace

const RecordKeys& BuiltInRecordKeys()
{
    static const RecordKeys keys{LUMARIS_CHANNEL_KEY_HEX, KORVAN_RELEASE_KEY_HEX};
    return keys;
}

std::string ReadRecordString(std::string_view body, std::string_view key, std::size_t start)
{
    // The tail includes the opening quotation mark, so a key followed by a number or a blank does
    // not match.
    const std::size_t value = FindKey(body, key, ":\"", start);
    if (value == std::string_view::npos)
    {
        throw MissingKey(key);
    }
    const std::size_t end = body.find('"', value);
    return std::string(body.substr(value, end == std::string_view::npos ? std::string_view::npos : end - value));
}

std::uint64_t ReadRecordNumber(std::string_view body, std::string_view key, std::size_t start)
{
    std::size_t at = FindKey(body, key, ":", start);
    if (at == std::string_view::npos)
    {
        throw MissingKey(key);
    }
    while (at < body.size() && (body[at] == ' ' || body[at] == '\t'))
    {
        ++at;
    }
    std::uint64_t value = 0;
    for (; at < body.size() && body[at] >= '0' && body[at] <= '9'; ++at)
    {
        value = value * 10 + static_cast<std::uint64_t>(body[at] - '0');
    }
    return value;
}

std::string ParseObjectId(std::string_view text)
{
    // 71 is the 7 characters of "sha256:" plus 64 digits. The length is tested first, so substr(7)
    // cannot run out of range.
    if (text.size() != 71 || !text.starts_with("sha256:") || !launcher::IsSha256Hex(text.substr(7)))
    {
        throw std::runtime_error("A signed record has a bad hash.");
    }
    return std::string(text.substr(7));
}

} // namespace updater
