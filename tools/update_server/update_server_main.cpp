// lumaris-test-update-server: the update test server as a program, for demos and manual checks.
//   lumaris-test-update-server [--folder DIR | --demo DIR [--keys FILE]] [--mirrors N] [--lifetime-ms N]
//                              [--port-file FILE] [--fault SPEC]...
//                              [--pointer good|expired|older-generation|same-generation|
//                                         flipped-signature]
// --folder serves the files below DIR. --demo first publishes a small demo site into DIR
// (one older and one current release, their objects, a transfer plan whose release body is a
// delta against the older release, and a channel pointer) with keys made up for this run,
// then serves it; --keys signs it with the two PEM private keys of FILE instead (channel key,
// then release key, as tools/update_server/test_update_keys.txt holds them), so that a build
// carrying their public halves installs from it; --pointer chooses which pointer the demo
// publishes. Fault forms:
//   404-then-200[:count] | status:<code> | portal | slow:<ms> | cut:<bytes> | ignore-range |
//   damage[:count] | throttle:<bytes per second>
// each optionally followed by @<mirror> and =<path>.
// Prints one "mirror <n> <base URL>" line per mirror, and for --demo "channel-key <hex>" and
// "release-key <hex>", then "ready"; exits when its lifetime is over.

#include "platform/clock.h"
#include "platform/delta.h"
#include "tools/update_server/release_writer.h"
#include "tools/update_server/update_server.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace
{

unsigned long ParseNumber(std::string_view option, std::string_view text, unsigned long max)
{
    unsigned long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > max)
    {
        throw std::invalid_argument("Invalid value for " + std::string(option) + ": " + std::string(text));
    }
    return value;
}

std::string AsText(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::span<const std::uint8_t> AsBytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void PublishDemo(update_server::SitePublisher& site, std::string_view pointer)
{
    using namespace update_server;
    const std::string objectA = site.publishObject("demo object one\n");
    const std::string objectB = site.publishObject(std::string(4096, 'k') + "demo object two\n");

    ReleaseSpec older;
    older.packages = {{"base", {{objectA, 16}}}};
    const std::string olderBody = WriteReleaseBody(older);
    const std::string olderId = site.publishRelease(olderBody);

    ReleaseSpec current = older;
    current.packages = {{"base", {{objectA, 16}, {objectB, 4096 + 16}}}};
    current.parent = olderId;
    const std::string currentBody = WriteReleaseBody(current);
    const std::string currentId = site.publishRelease(currentBody);

    const std::string patch = AsText(platform::CreateDelta(AsBytes(olderBody), AsBytes(currentBody)));
    const std::string patchHash = site.publishBlob(patch);
    TransferPlanSpec plan;
    plan.body = {{olderId, patchHash, patch.size()}};
    plan.stages = std::vector<PlanStageSpec>{{"base", {objectA, objectB}}};
    site.publishTransferPlan(currentId, WriteTransferPlanBody(plan, currentId));

    ChannelSpec channel;
    channel.generation = 2;
    channel.release = currentId;
    if (pointer == "expired")
    {
        channel.expires = platform::UtcTimeText(std::chrono::system_clock::now() - std::chrono::hours(1));
    }
    else if (pointer == "older-generation")
    {
        channel.generation = 1;
    }
    else if (pointer == "same-generation")
    {
        channel.release = olderId;
    }
    else if (pointer != "good" && pointer != "flipped-signature")
    {
        throw std::invalid_argument("Unknown pointer: " + std::string(pointer));
    }
    const std::string body = WriteChannelBody(channel);
    site.publishChannel(body, pointer == "flipped-signature" ? FlipSignature(site.signWithChannelKey(body)) + "\n"
                                                              : site.signWithChannelKey(body) + "\n");
}

} // namespace

int main(int argc, char** argv)
{
    try
    {
        update_server::UpdateServerConfig config;
        std::string folder;
        std::string demoFolder;
        std::string portFile;
        std::string keyFile;
        std::string pointer = "good";
        for (int i = 1; i < argc; ++i)
        {
            const std::string_view option = argv[i];
            if (i + 1 >= argc)
            {
                throw std::invalid_argument("Missing value for " + std::string(option));
            }
            const std::string_view value = argv[++i];
            if (option == "--folder")
                folder = value;
            else if (option == "--demo")
                demoFolder = value;
            else if (option == "--mirrors")
                config.mirrors = static_cast<int>(ParseNumber(option, value, 16));
            else if (option == "--lifetime-ms")
                config.lifetimeMs = static_cast<std::uint32_t>(ParseNumber(option, value, 3600000));
            else if (option == "--keys")
                keyFile = value;
            else if (option == "--port-file")
                portFile = value;
            else if (option == "--fault")
                config.faults.push_back(update_server::ParseFault(value));
            else if (option == "--pointer")
                pointer = value;
            else
                throw std::invalid_argument("Unknown option " + std::string(option));
        }
        if (folder.empty() == demoFolder.empty())
        {
            throw std::invalid_argument("Give exactly one of --folder and --demo.");
        }

        if (!keyFile.empty() && demoFolder.empty())
        {
            throw std::invalid_argument("--keys signs the --demo site only.");
        }
        std::unique_ptr<update_server::SitePublisher> publisher;
        if (keyFile.empty())
        {
            publisher = std::make_unique<update_server::SitePublisher>();
        }
        else
        {
            const std::vector<std::string> keys = update_server::PemPrivateKeysOfFile(keyFile);
            publisher = std::make_unique<update_server::SitePublisher>(keys[0], keys[1]);
        }
        update_server::SitePublisher& site = *publisher;
        if (!demoFolder.empty())
        {
            PublishDemo(site, pointer);
            site.writeTo(demoFolder);
            folder = demoFolder;
        }
        update_server::UpdateServer server(config);
        server.putAll(update_server::ReadFolderFiles(folder));
        for (int m = 0; m < server.mirrorCount(); ++m)
        {
            std::printf("mirror %d %s\n", m, server.baseUrl(m).c_str());
        }
        if (!demoFolder.empty())
        {
            std::printf("channel-key %s\nrelease-key %s\n", site.channelKeyHex().c_str(), site.releaseKeyHex().c_str());
        }
        if (!portFile.empty())
        {
            std::ofstream out(portFile, std::ios::trunc);
            for (int m = 0; m < server.mirrorCount(); ++m)
            {
                out << server.port(m) << "\n";
            }
        }
        std::printf("ready\n");
        std::fflush(stdout);
        server.wait();
        return 0;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "error: %s\n", error.what());
        return 2;
    }
}
