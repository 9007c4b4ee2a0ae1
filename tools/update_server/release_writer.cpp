#include "tools/update_server/release_writer.h"

#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/fs.h"
#include "tools/fixtures/test_signing_key.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace update_server
{
namespace
{

// Built by appending: GCC 12 warns falsely (-Wrestrict) about "literal" + std::string.
std::string Quoted(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

void Separate(std::string& out, std::size_t index)
{
    if (index != 0)
    {
        out += ',';
    }
}

std::string Id(std::string_view hash)
{
    return Quoted("sha256:" + std::string(hash));
}

std::string BlobList(const std::vector<PlanBlobSpec>& blobs)
{
    std::string out;
    for (std::size_t i = 0; i < blobs.size(); ++i)
    {
        if (i != 0)
        {
            out += ",";
        }
        const PlanBlobSpec& blob = blobs[i];
        out += "{\"blob\":" + Id(blob.blob) + ",\"from\":" + (blob.from.empty() ? std::string("\"\"") : Id(blob.from)) +
               ",\"size\":" + std::to_string(blob.size) + "}";
    }
    return out;
}

std::string IdArray(const std::vector<std::string>& hashes)
{
    std::string out = "[";
    for (std::size_t i = 0; i < hashes.size(); ++i)
    {
        Separate(out, i);
        out += Id(hashes[i]);
    }
    return out + "]";
}

} // namespace

std::string Sha256HexOf(std::string_view bytes)
{
    return platform::HexLower(platform::Sha256(bytes));
}

std::string ObjectIdOf(std::string_view bytes)
{
    return "sha256:" + Sha256HexOf(bytes);
}

std::string FlipSignature(std::string signatureHex)
{
    if (!signatureHex.empty())
    {
        signatureHex[0] = signatureHex[0] == '0' ? '1' : '0';
    }
    return signatureHex;
}

std::string WriteReleaseBody(const ReleaseSpec& spec)
{
    std::string out = "{\"assets\":" + spec.assets + ",\"evidence\":{\"probe\":\"passed\"}";
    out += ",\"format\":" + Quoted(spec.format);
    out += ",\"packages\":[";
    for (std::size_t p = 0; p < spec.packages.size(); ++p)
    {
        const ReleasePackageSpec& package = spec.packages[p];
        Separate(out, p);
        out += "{\"name\":";
        out += Quoted(package.name);
        out += ",\"objects\":[";
        for (std::size_t o = 0; o < package.objects.size(); ++o)
        {
            Separate(out, o);
            out += "{\"storedHash\":" + Id(package.objects[o].hash) +
                   ",\"storedSize\":" + std::to_string(package.objects[o].size) + "}";
        }
        out += "]}";
    }
    out += "],\"parent\":" + (spec.parent.empty() ? std::string("null") : Id(spec.parent));
    out += ",\"requires\":[";
    for (std::size_t r = 0; r < spec.requirements.size(); ++r)
    {
        Separate(out, r);
        out += Quoted(spec.requirements[r]);
    }
    out += "]";
    if (spec.runtimeContract)
    {
        out += ",\"runtime\":{\"contract\":" + Quoted(*spec.runtimeContract) + ",\"files\":[";
        for (std::size_t f = 0; f < spec.runtimeFiles.size(); ++f)
        {
            const RuntimeFileSpec& file = spec.runtimeFiles[f];
            Separate(out, f);
            out += "{\"path\":" + Quoted(file.path) +
                   ",\"storedHash\":" + Id(file.hash) + ",\"storedSize\":" + std::to_string(file.size) + "}";
        }
        out += "]}";
    }
    if (spec.runtimeProbe)
    {
        out += ",\"runtimeProbe\":" + Quoted(*spec.runtimeProbe);
    }
    if (spec.runtimes)
    {
        out += ",\"runtimes\":" + IdArray(*spec.runtimes);
    }
    return out + "}";
}

std::string WriteChannelBody(const ChannelSpec& spec)
{
    std::string out = "{";
    if (spec.channel)
    {
        out += "\"channel\":" + Quoted(*spec.channel) + ",";
    }
    const std::string expires = spec.expires.empty()
                                    ? platform::UtcTimeText(std::chrono::system_clock::now() + std::chrono::hours(24))
                                    : spec.expires;
    out += "\"expires\":" + Quoted(expires);
    out += ",\"format\":" + Quoted(spec.format);
    out += ",\"generation\":" + std::to_string(spec.generation);
    out += ",\"release\":" + Id(spec.release);
    if (spec.rollout)
    {
        out += ",\"rollout\":{\"percent\":" + std::to_string(spec.rollout->first) +
               ",\"salt\":" + Quoted(spec.rollout->second) + "}";
    }
    if (spec.sources)
    {
        out += ",\"sources\":[";
        for (std::size_t i = 0; i < spec.sources->size(); ++i)
        {
            Separate(out, i);
            out += Quoted((*spec.sources)[i]);
        }
        out += "]";
    }
    return out + "}";
}

std::string WriteTransferPlanBody(const TransferPlanSpec& spec, std::string_view releaseId)
{
    std::string out = "{\"body\":[" + BlobList(spec.body) + "],\"format\":\"lumaris.transfer/1\",\"objects\":[";
    for (std::size_t i = 0; i < spec.objects.size(); ++i)
    {
        const PlanObjectSpec& object = spec.objects[i];
        Separate(out, i);
        out += "{\"deltas\":[" + BlobList(object.deltas) +
               "],\"object\":" + Id(object.object);
        if (object.pieces)
        {
            const PlanPiecesSpec& pieces = *object.pieces;
            std::string list;
            for (std::size_t p = 0; p < pieces.list.size(); ++p)
            {
                Separate(list, p);
                list += pieces.list[p].first + ":" + std::to_string(pieces.list[p].second);
            }
            out += ",\"pieces\":{\"avg\":" + std::to_string(pieces.avg) + ",\"from\":" + IdArray(pieces.from) +
                   ",\"list\":" + Quoted(list) + ",\"max\":" + std::to_string(pieces.max) +
                   ",\"min\":" + std::to_string(pieces.min) + "}";
        }
        out += "}";
    }
    out += "],\"release\":" + Id(releaseId);
    if (spec.stages)
    {
        out += ",\"stages\":[";
        for (std::size_t i = 0; i < spec.stages->size(); ++i)
        {
            const PlanStageSpec& stage = (*spec.stages)[i];
            Separate(out, i);
            out += "{\"name\":" + Quoted(stage.name) +
                   ",\"objects\":" + IdArray(stage.objects) + "}";
        }
        out += "]";
    }
    return out + "}";
}

std::vector<std::string> PemPrivateKeysOfFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof())
    {
        throw std::invalid_argument("Cannot read the key file " + path.string());
    }
    constexpr std::string_view kEnd = "-----END PRIVATE KEY-----";
    std::vector<std::string> keys;
    for (std::size_t at = text.find("-----BEGIN PRIVATE KEY-----"); at != std::string::npos;
         at = text.find("-----BEGIN PRIVATE KEY-----", at))
    {
        const std::size_t end = text.find(kEnd, at);
        if (end == std::string::npos)
        {
            break;
        }
        keys.push_back(text.substr(at, end + kEnd.size() - at) + "\n");
        at = end + kEnd.size();
    }
    if (keys.size() != 2)
    {
        throw std::invalid_argument("The key file " + path.string() + " must hold two PEM private keys");
    }
    return keys;
}

SitePublisher::SitePublisher()
    : channelKey_(std::make_unique<fixtures::TestSigningKey>()),
      releaseKey_(std::make_unique<fixtures::TestSigningKey>())
{
}

SitePublisher::SitePublisher(const std::string& channelKeyPem, const std::string& releaseKeyPem)
    : channelKey_(std::make_unique<fixtures::TestSigningKey>(channelKeyPem)),
      releaseKey_(std::make_unique<fixtures::TestSigningKey>(releaseKeyPem))
{
}

SitePublisher::~SitePublisher() = default;

std::string SitePublisher::channelKeyHex() const
{
    return channelKey_->publicKeyHex();
}

std::string SitePublisher::releaseKeyHex() const
{
    return releaseKey_->publicKeyHex();
}

std::string SitePublisher::signWithChannelKey(std::string_view body) const
{
    return channelKey_->signBodyHex(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

std::string SitePublisher::signWithReleaseKey(std::string_view body) const
{
    return releaseKey_->signBodyHex(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

std::string SitePublisher::publishRelease(const std::string& body)
{
    const std::string id = Sha256HexOf(body);
    files_["releases/" + id + "/release.body"] = body;
    files_["releases/" + id + "/release.sig"] = signWithReleaseKey(body) + "\n";
    return id;
}

void SitePublisher::publishChannel(const std::string& body)
{
    publishChannel(body, signWithChannelKey(body) + "\n");
}

void SitePublisher::publishChannel(const std::string& body, const std::string& signature)
{
    files_["channel.body"] = body;
    files_["channel.sig"] = signature;
}

void SitePublisher::publishTransferPlan(std::string_view releaseId, const std::string& body)
{
    const std::string id(releaseId);
    files_["transfer/" + id + ".body"] = body;
    files_["transfer/" + id + ".sig"] = signWithReleaseKey(body) + "\n";
}

std::string SitePublisher::publishBlob(const std::string& bytes)
{
    const std::string hash = Sha256HexOf(bytes);
    files_["blobs/" + hash] = bytes;
    return hash;
}

std::string SitePublisher::publishObject(const std::string& bytes)
{
    const std::string hash = Sha256HexOf(bytes);
    files_["objects/" + hash] = bytes;
    return hash;
}

void SitePublisher::writeTo(const std::filesystem::path& folder) const
{
    for (const auto& [path, bytes] : files_)
    {
        const std::filesystem::path target = folder / path;
        if (!platform::CreateFolders(target.parent_path()) || !platform::WriteFileAtomically(target, bytes))
        {
            throw std::runtime_error("Cannot write " + target.string());
        }
    }
}

std::map<std::string, std::string> ReadFolderFiles(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    {
        if (!entry.is_regular_file())
        {
            continue;
        }
        const auto bytes = platform::ReadWholeFileText(entry.path());
        if (!bytes)
        {
            throw std::runtime_error("Cannot read " + entry.path().string());
        }
        files[std::filesystem::relative(entry.path(), folder).generic_string()] = *bytes;
    }
    return files;
}

} // namespace update_server
