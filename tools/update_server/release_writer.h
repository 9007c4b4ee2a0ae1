#pragma once
// Writers for what the update server publishes: release records, channel pointers and
// transfer plans in their one compact layout, signed with keys made up by the caller, plus
// blobs and objects named by their SHA-256. Tests and the demo build their sites with them.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fixtures
{
class TestSigningKey;
}

namespace update_server
{

// 64 lowercase hexadecimal digits of the SHA-256 of the bytes.
std::string Sha256HexOf(std::string_view bytes);
// "sha256:" + Sha256HexOf.
std::string ObjectIdOf(std::string_view bytes);
// The same signature with its first hexadecimal digit changed: it no longer verifies.
std::string FlipSignature(std::string signatureHex);

struct ReleaseObjectEntry
{
    std::string hash; // 64 hex digits
    std::uint64_t size = 0;
};

struct ReleasePackageSpec
{
    std::string name;
    std::vector<ReleaseObjectEntry> objects;
};

struct RuntimeFileSpec
{
    std::string path;
    std::string hash; // 64 hex digits
    std::uint64_t size = 0;
};

struct ReleaseSpec
{
    std::string format = "lumaris.release/2";
    std::string assets = "[]"; // the raw "assets" value
    std::vector<std::string> requirements{"client.runtime@3"};
    std::vector<ReleasePackageSpec> packages;
    std::string parent; // 64 hex digits of the parent release, or empty for none
    std::optional<std::string> runtimeContract; // writes the "runtime" object when set
    std::vector<RuntimeFileSpec> runtimeFiles;
    std::optional<std::string> runtimeProbe; // the asset the game build must read before activation
    std::optional<std::vector<std::string>> runtimes; // game.exe hashes (64 hex digits)
};
std::string WriteReleaseBody(const ReleaseSpec& spec);

struct ChannelSpec
{
    std::string format = "lumaris.channel/1";
    std::optional<std::string> channel = "live";
    std::uint64_t generation = 1;
    std::string release; // 64 hex digits
    std::string expires; // empty: one day from now
    std::optional<std::pair<std::uint64_t, std::string>> rollout; // percent, salt
    std::optional<std::vector<std::string>> sources;
};
std::string WriteChannelBody(const ChannelSpec& spec);

struct PlanBlobSpec
{
    std::string from; // 64 hex digits, or empty for a delta against nothing
    std::string blob; // 64 hex digits
    std::uint64_t size = 0;
};

struct PlanPiecesSpec
{
    std::uint32_t min = 4096;
    std::uint32_t avg = 16384;
    std::uint32_t max = 65536;
    std::vector<std::string> from;                                // 64 hex digits each
    std::vector<std::pair<std::string, std::uint64_t>> list;      // 16 hex digits, length
};

struct PlanObjectSpec
{
    std::string object; // 64 hex digits
    std::vector<PlanBlobSpec> deltas;
    std::optional<PlanPiecesSpec> pieces;
};

struct PlanStageSpec
{
    std::string name;
    std::vector<std::string> objects; // 64 hex digits each
};

struct TransferPlanSpec
{
    std::vector<PlanBlobSpec> body;
    std::vector<PlanObjectSpec> objects;
    std::optional<std::vector<PlanStageSpec>> stages;
};
std::string WriteTransferPlanBody(const TransferPlanSpec& spec, std::string_view releaseId);

// The two PEM private keys of a key file such as test_update_keys.txt (channel key, then
// release key); anything else in the file is ignored. Throws when the file cannot be read or
// does not hold exactly two.
std::vector<std::string> PemPrivateKeysOfFile(const std::filesystem::path& path);

// The files of one update site (paths relative to the channel's base URL), signed with a
// channel key and a release key made up when the publisher is created.
class SitePublisher
{
  public:
    SitePublisher();
    // Signs with the given keys (PEM private keys) instead of keys made up for the publisher.
    SitePublisher(const std::string& channelKeyPem, const std::string& releaseKeyPem);
    ~SitePublisher();
    SitePublisher(const SitePublisher&) = delete;
    SitePublisher& operator=(const SitePublisher&) = delete;

    std::string channelKeyHex() const;
    std::string releaseKeyHex() const;
    std::string signWithChannelKey(std::string_view body) const;
    std::string signWithReleaseKey(std::string_view body) const;

    // releases/<id>/release.body and .sig; returns the id.
    std::string publishRelease(const std::string& body);
    // channel.body and channel.sig (signature given explicitly, or made with the channel key).
    void publishChannel(const std::string& body);
    void publishChannel(const std::string& body, const std::string& signature);
    // transfer/<id>.body and .sig, signed with the release key.
    void publishTransferPlan(std::string_view releaseId, const std::string& body);
    // blobs/<hash> and objects/<hash>; each returns the hash (64 hex digits).
    std::string publishBlob(const std::string& bytes);
    std::string publishObject(const std::string& bytes);

    std::map<std::string, std::string>& files() { return files_; }
    const std::map<std::string, std::string>& files() const { return files_; }
    // Lays the files out below a folder (a local store or a folder the server program serves).
    void writeTo(const std::filesystem::path& folder) const;

  private:
    std::unique_ptr<fixtures::TestSigningKey> channelKey_;
    std::unique_ptr<fixtures::TestSigningKey> releaseKey_;
    std::map<std::string, std::string> files_;
};

// Every regular file below a folder, keyed by its relative path with "/" separators.
std::map<std::string, std::string> ReadFolderFiles(const std::filesystem::path& folder);

} // namespace update_server
