#pragma once
// The signed channel pointer "lumaris.channel/1": which release the installs of a channel
// should run, until when, for which share of installs, and from which mirrors.

#include "updater/signed_fields.h"
#include "updater/update_sources.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace updater
{

struct ChannelPointer
{
    std::uint64_t generation = 0;
    std::string release; // 64 hex digits
    std::string body;      // channel.body as fetched
    std::string signature; // channel.sig as fetched
    std::uint64_t percent = 100;
    std::string salt;
    std::vector<std::u16string> sources; // normalised base URLs, at most 8
};

// Fetches and checks the pointer; `channel` (UTF-8) empty means any channel. Throws the
// sentence of the first check that fails.
ChannelPointer ReadChannelPointer(const Source& source, std::string_view channel);
ChannelPointer ReadChannelPointer(const Source& source, std::string_view channel, const RecordKeys& keys,
                                  std::chrono::system_clock::time_point now);

// Stores a verified pointer byte for byte in the root's state folder (nothing when the source
// is a local store that is the root itself). Throws "Cannot write <path>".
void KeepChannelPointer(const std::filesystem::path& root, const Source& source, std::string_view body,
                        std::string_view signature);

// The generation rules against what the install last took: throws "Refused an older channel
// generation." or "Refused a different release at the same generation."; returns true when
// the install is up to date (same generation and release), false for a newer generation.
bool CheckChannelGeneration(const ChannelPointer& pointer, std::uint64_t takenGeneration, std::string_view seen);

} // namespace updater
