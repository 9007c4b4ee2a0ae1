#pragma once
// A patch site for tests: the test update server with a channel's lists signed by a key of
// the test's own, and a game folder that holds an older list's files.

#include "launcher/patch_run.h"

#include "tools/fixtures/test_signing_key.h"
#include "tools/update_server/patch_writer.h"
#include "tools/update_server/update_server.h"

#include "platform/fs.h"
#include "platform/test_temp_folder.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace launcher::testing
{

// Bytes that content-defined cuts find boundaries in.
inline std::string NoiseBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out)
    {
        c = static_cast<char>(random() & 0xff);
    }
    return out;
}

class PatchSite
{
  public:
    PatchSite() : server_(update_server::UpdateServerConfig{1, 600000, {}})
    {
        setenv("XDG_DATA_HOME", (temp_ / "data").c_str(), 1);
        platform::CreateFolders(game());
        SetPatchListKeysForTesting(key_.publicKeyHex());
        SetPatchRetryScaleForTesting(5);
    }
    ~PatchSite()
    {
        SetPatchListKeysForTesting(std::nullopt);
        SetPatchRetryScaleForTesting(1000);
        unsetenv("XDG_DATA_HOME");
    }

    std::filesystem::path game() const { return temp_ / "game"; }
    std::filesystem::path temp() const { return temp_.path(); }
    std::string site() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
    update_server::UpdateServer& server() { return server_; }
    const fixtures::TestSigningKey& key() const { return key_; }

    std::string publish(const update_server::PatchListSpec& spec, const std::string& folder = "launcher/")
    {
        return update_server::PublishPatchList(server_, folder, spec, key_);
    }

    // The list's files in the game folder and the list as the installed one.
    void install(const update_server::PatchListSpec& spec)
    {
        for (const auto& file : spec.files)
        {
            write(file.path, file.bytes);
        }
        write("launcher-installed.txt", update_server::WritePatchList(spec));
    }

    void write(const std::string& relative, const std::string& bytes) const
    {
        const std::filesystem::path path = game() / relative;
        platform::CreateFolders(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    std::string read(const std::string& relative) const
    {
        return platform::ReadWholeFileText(game() / relative).value_or("<missing>");
    }

    bool matches(const update_server::PatchListSpec& spec) const
    {
        for (const auto& file : spec.files)
        {
            if (!file.keep && read(file.path) != file.bytes)
            {
                return false;
            }
        }
        return true;
    }

    PatchResult run(PatchMode mode = PatchMode::Apply, bool resume = false, const ProgressCallback& progress = {},
                    const std::string& channel = "stable", std::int32_t rollback = 0)
    {
        PatchResult result;
        RunGamePatch(result, site(), game(), mode, channel, progress, &stop_, &control_, resume, rollback, false);
        // The folder as the run leaves it, the replaced files' backups deleted.
        WaitForPatchRunCleanup();
        return result;
    }

    PatchControl& control() { return control_; }
    std::atomic<std::uint8_t>& stop() { return stop_; }

  private:
    platform::TestTempFolder temp_;
    fixtures::TestSigningKey key_;
    update_server::UpdateServer server_;
    PatchControl control_;
    std::atomic<std::uint8_t> stop_{0};
};

} // namespace launcher::testing
