#pragma once
// For the fetch tests: an update site on the test server (two mirrors), a store and an install
// in a temporary folder, the test keys and the supervisor's output captured.

#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/test_temp_folder.h"
#include "tools/update_server/release_writer.h"
#include "tools/update_server/update_server.h"
#include "updater/network/network_access.h"
#include "updater/signed_fields.h"
#include "updater/store_layout.h"
#include "updater/supervisor_output.h"
#include "updater/update_sources.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

namespace fetch_test
{

inline std::string ErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return "(no error)";
}

// Bytes that differ from object to object and do not repeat within one.
inline std::string Bytes(std::size_t size, std::uint32_t seed)
{
    std::string bytes(size, '\0');
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (char& c : bytes)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// How long the test server serves: ten minutes. The server lives in the test's own process and
// stops with it, so the lifetime only ends one a test left running; a shorter one failed a test
// that runs the update once for every file step whenever a busy machine (or the address
// sanitizer) stretched it past two minutes.
constexpr std::uint32_t kSiteLifetimeMs = 600000;

class Site
{
  public:
    explicit Site(int mirrors = 2) : server(update_server::UpdateServerConfig{mirrors, kSiteLifetimeMs, {}})
    {
        updater::UseNetworkServerAccess();
        keys.channel = site.channelKeyHex();
        keys.release = site.releaseKeyHex();
        std::filesystem::create_directories(folder / "store");
        std::filesystem::create_directories(folder / "Game");
        updater::PrepareRoot(store());
        updater::SetRetryPauseForTests(std::chrono::milliseconds(1));
        updater::SetOutputForTests([this](std::string_view text) {
            const std::lock_guard lock(outputLock);
            output += text;
        });
    }
    ~Site()
    {
        updater::SetOutputForTests({});
        updater::SetRetryPauseForTests(std::chrono::milliseconds(250));
    }

    std::filesystem::path store() const { return folder / "store"; }
    std::filesystem::path install() const { return folder / "Game"; }
    std::string url(int mirror = 0) const { return server.baseUrl(mirror); }

    updater::Source source() const
    {
        updater::Source source = updater::CheckChannelUrl(platform::Utf8ToUtf16(url(0)));
        for (int i = 0; i < server.mirrorCount(); ++i)
        {
            source.baseUrls.push_back(platform::Utf8ToUtf16(url(i)));
        }
        return source;
    }

    // Publishes a release of one package and points the channel at it.
    std::string publish(const std::vector<std::string>& objects, std::uint64_t generation = 1)
    {
        update_server::ReleaseSpec spec;
        update_server::ReleasePackageSpec package{"base", {}};
        for (const std::string& bytes : objects)
        {
            package.objects.push_back({site.publishObject(bytes), bytes.size()});
        }
        spec.packages = {package};
        const std::string id = site.publishRelease(update_server::WriteReleaseBody(spec));
        update_server::ChannelSpec channel;
        channel.release = id;
        channel.generation = generation;
        site.publishChannel(update_server::WriteChannelBody(channel));
        server.putAll(site.files());
        return id;
    }

    std::string takeOutput()
    {
        const std::lock_guard lock(outputLock);
        return std::exchange(output, std::string());
    }

    std::size_t requestsFor(const std::string& path) const
    {
        std::size_t count = 0;
        for (const auto& request : server.requests())
        {
            count += request.path == path ? 1 : 0;
        }
        return count;
    }

    platform::TestTempFolder folder;
    update_server::SitePublisher site;
    update_server::UpdateServer server;
    updater::RecordKeys keys;
    std::mutex outputLock;
    std::string output;
};

} // namespace fetch_test
