#include "tools/realm/test_realm.h"

#include "client/net/frames.h"
#include "client/net/login_handshake.h"
#include "platform/bignum.h"
#include "platform/clock.h"
#include "platform/errors.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace realm
{
namespace
{

constexpr std::uint16_t kGreeting = 0xA101;
constexpr std::uint16_t kLogin = 0xA102;
constexpr std::uint16_t kServerList = 0xA201;
constexpr std::uint16_t kServerSelect = 0xA202;
constexpr std::uint16_t kUnrelatedOpcode = 0x0001;
constexpr int kSliceMs = 50;

// One key per process: generating a 1024-bit key takes a moment, and every realm of a test
// run may share it. It is random, never a built-in value.
const platform::ModExpKeyPair& RealmKey()
{
    static std::once_flag once;
    static platform::ModExpKeyPair key;
    std::call_once(once,
                   []
                   {
                       std::optional<platform::ModExpKeyPair> made =
                           platform::GenerateModExpKeyPair(1024, 65537);
                       if (!made)
                       {
                           throw std::runtime_error("Test realm cannot generate its key");
                       }
                       key = std::move(*made);
                   });
    return key;
}

std::vector<std::string_view> Split(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;)
    {
        std::size_t colon = text.find(':', start);
        parts.push_back(
            text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos)
        {
            return parts;
        }
        start = colon + 1;
    }
}

template <typename T> T Number(std::string_view text, std::string_view what)
{
    unsigned long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > std::numeric_limits<T>::max())
    {
        throw std::invalid_argument("Invalid " + std::string(what) + ": " + std::string(text));
    }
    return static_cast<T>(value);
}

// The connection as the realm sees it: blocking reads and writes in short slices, so that
// a stop request or the end of the lifetime always ends them.
class Connection
{
  public:
    Connection(platform::Socket& socket, const std::atomic<bool>& stopping, std::uint64_t endTick)
        : socket_(socket), stopping_(stopping), endTick_(endTick)
    {
    }

    bool alive() const { return !stopping_.load() && platform::TickCount64() < endTick_; }

    bool readExact(std::uint8_t* out, std::size_t count)
    {
        while (count > 0)
        {
            if (!waitFor(false))
            {
                return false;
            }
            std::uint32_t code = 0;
            std::ptrdiff_t got = platform::ReceiveSome(socket_, out, count, code);
            if (got == 0 || (got < 0 && code != platform::kWsaEwouldblock && code != platform::kWsaEintr))
            {
                return false;
            }
            if (got > 0)
            {
                out += got;
                count -= static_cast<std::size_t>(got);
            }
        }
        return true;
    }

    bool writeAll(const std::vector<std::uint8_t>& bytes, std::size_t count)
    {
        std::size_t done = 0;
        while (done < count)
        {
            if (!waitFor(true))
            {
                return false;
            }
            std::uint32_t code = 0;
            std::ptrdiff_t sent = platform::SendSome(socket_, bytes.data() + done, count - done, code);
            if (sent <= 0 && code != platform::kWsaEwouldblock && code != platform::kWsaEintr)
            {
                return false;
            }
            if (sent > 0)
            {
                done += static_cast<std::size_t>(sent);
            }
        }
        return true;
    }

    // A frame of the client, deciphered; false when the client closed or sent garbage.
    bool readFrame(native::WorldPacket& packet, native::LoginCipher* cipher)
    {
        std::uint8_t header[2];
        if (!readExact(header, 2))
        {
            return false;
        }
        std::size_t length = header[0] | (header[1] << 8);
        if (length < native::kMinFrameLength || length > native::kMaxFrameLength)
        {
            return false;
        }
        std::vector<std::uint8_t> body(length - 2);
        if (!readExact(body.data(), body.size()))
        {
            return false;
        }
        if (cipher != nullptr)
        {
            cipher->apply(body.data(), body.size());
        }
        packet.opcode = static_cast<std::uint16_t>(body[0] | (body[1] << 8));
        packet.payload.assign(body.begin() + 2, body.end());
        return true;
    }

    static std::vector<std::uint8_t> Frame(std::uint16_t opcode, const std::vector<std::uint8_t>& payload,
                                           native::LoginCipher* cipher)
    {
        std::size_t total = payload.size() + 4;
        std::vector<std::uint8_t> frame(total);
        frame[0] = static_cast<std::uint8_t>(total);
        frame[1] = static_cast<std::uint8_t>(total >> 8);
        frame[2] = static_cast<std::uint8_t>(opcode);
        frame[3] = static_cast<std::uint8_t>(opcode >> 8);
        std::copy(payload.begin(), payload.end(), frame.begin() + 4);
        if (cipher != nullptr)
        {
            cipher->apply(frame.data() + 2, total - 2);
        }
        return frame;
    }

    bool writeFrame(std::uint16_t opcode, const std::vector<std::uint8_t>& payload,
                    native::LoginCipher* cipher)
    {
        std::vector<std::uint8_t> frame = Frame(opcode, payload, cipher);
        return writeAll(frame, frame.size());
    }

    void writeHalfFrame(std::uint16_t opcode, const std::vector<std::uint8_t>& payload,
                        native::LoginCipher* cipher)
    {
        std::vector<std::uint8_t> frame = Frame(opcode, payload, cipher);
        writeAll(frame, frame.size() / 2);
    }

    // Holds the connection without answering until the client leaves or the realm stops.
    void drain()
    {
        std::uint8_t byte = 0;
        while (readExact(&byte, 1))
        {
        }
    }

  private:
    bool waitFor(bool forWrite)
    {
        while (alive())
        {
            platform::SocketReadiness readiness;
            std::uint32_t code = 0;
            int result = platform::WaitSocket(socket_, forWrite, kSliceMs, readiness, code);
            if (result < 0 && code != platform::kWsaEintr)
            {
                return false;
            }
            if (result > 0)
            {
                return true;
            }
        }
        return false;
    }

    platform::Socket& socket_;
    const std::atomic<bool>& stopping_;
    std::uint64_t endTick_;
};

bool IsLoopback(std::string_view address)
{
    std::optional<platform::Ipv4Address> parsed = platform::ParseNumericIpv4(address);
    return parsed && (*parsed)[0] == 127;
}

} // namespace

RealmAccount ParseRealmAccount(std::string_view text)
{
    std::vector<std::string_view> parts = Split(text);
    if (parts.size() < 2 || parts.size() > 4 || parts[0].empty() || parts[1].empty())
    {
        throw std::invalid_argument("Invalid account (name:password[:status[:accountId]]): " +
                                    std::string(text));
    }
    RealmAccount account;
    account.name = parts[0];
    account.password = parts[1];
    if (parts.size() > 2)
    {
        account.status = Number<std::uint8_t>(parts[2], "account status");
    }
    if (parts.size() > 3)
    {
        account.accountId = Number<std::uint32_t>(parts[3], "account id");
    }
    return account;
}

RealmServer ParseRealmServer(std::string_view text)
{
    std::vector<std::string_view> parts = Split(text);
    if (parts.size() < 4 || parts.size() > 5)
    {
        throw std::invalid_argument("Invalid server (id:availability:name:a.b.c.d[:selectStatus]): " +
                                    std::string(text));
    }
    RealmServer server;
    server.id = Number<std::uint8_t>(parts[0], "server id");
    server.availability = Number<std::uint8_t>(parts[1], "server availability");
    server.name = parts[2];
    if (server.name.size() > 32)
    {
        throw std::invalid_argument("Server name longer than 32 bytes: " + server.name);
    }
    std::optional<platform::Ipv4Address> address = platform::ParseNumericIpv4(parts[3]);
    if (!address)
    {
        throw std::invalid_argument("Invalid server address: " + std::string(parts[3]));
    }
    server.address = *address;
    if (parts.size() > 4)
    {
        server.selectStatus = Number<std::uint8_t>(parts[4], "selection status");
    }
    return server;
}

RealmFault ParseRealmFault(std::string_view text)
{
    std::vector<std::string_view> parts = Split(text);
    if (parts.size() != 2)
    {
        throw std::invalid_argument("Invalid fault (stage:action): " + std::string(text));
    }
    RealmFault fault;
    if (parts[0] == "greeting")
        fault.stage = FaultStage::Greeting;
    else if (parts[0] == "login")
        fault.stage = FaultStage::Login;
    else if (parts[0] == "select")
        fault.stage = FaultStage::Select;
    else
        throw std::invalid_argument("Unknown fault stage: " + std::string(parts[0]));
    static const std::pair<std::string_view, FaultAction> kActions[] = {
        {"silence", FaultAction::Silence},
        {"close", FaultAction::Close},
        {"close-mid-frame", FaultAction::CloseMidFrame},
        {"bad-length", FaultAction::BadLength},
        {"wrong-opcode", FaultAction::WrongOpcode},
        {"interim", FaultAction::Interim},
        {"extra-frame", FaultAction::ExtraFrame},
    };
    for (const auto& [name, action] : kActions)
    {
        if (parts[1] == name)
        {
            fault.action = action;
            return fault;
        }
    }
    throw std::invalid_argument("Unknown fault action: " + std::string(parts[1]));
}

TestRealm::TestRealm(TestRealmConfig config) : config_(std::move(config))
{
    if (!IsLoopback(config_.address))
    {
        throw std::runtime_error("Test realm listens on loopback addresses only");
    }
    const platform::ModExpKeyPair& key = RealmKey();
    modulus_ = key.modulus;
    publicExponent_ = key.publicExponent;
    privateExponent_ = key.privateExponent;
    if (config_.shortModulus)
    {
        modulus_[native::kGreetingModulusSize - 1] &= 0x7F;
    }
    modulusDigest_ = platform::Sha256(std::span<const std::uint8_t>(modulus_));

    std::uint32_t code = 0;
    listener_ = platform::ListenTcp(*platform::ParseNumericIpv4(config_.address), config_.port, 16, code);
    if (!listener_.valid())
    {
        throw std::runtime_error("Test realm cannot listen on " + config_.address + ":" +
                                 std::to_string(config_.port) + "; Winsock=" + std::to_string(code));
    }
    port_ = platform::LocalPort(listener_).value_or(0);
    endTick_ = platform::TickCount64() + config_.lifetimeMs;
    thread_ = std::thread([this] { run(); });
}

TestRealm::~TestRealm()
{
    stop();
    wait();
}

void TestRealm::stop()
{
    stopping_.store(true);
}

void TestRealm::wait()
{
    if (thread_.joinable())
    {
        thread_.join();
    }
}

std::vector<std::string> TestRealm::events() const
{
    std::lock_guard lock(mutex_);
    return events_;
}

void TestRealm::record(std::string event)
{
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

void TestRealm::run()
{
    while (!stopping_.load() && platform::TickCount64() < endTick_)
    {
        platform::SocketReadiness readiness;
        std::uint32_t code = 0;
        if (platform::WaitSocket(listener_, false, kSliceMs, readiness, code) <= 0)
        {
            continue;
        }
        platform::Socket connection = platform::AcceptConnection(listener_, code);
        if (!connection.valid() || platform::SetNonBlocking(connection) != 0)
        {
            continue;
        }
        // Each connection has its own thread, so a client may hold one session open while
        // it opens another.
        workers_.emplace_back(
            [this, socket = std::move(connection)]() mutable
            {
                try
                {
                    serve(socket);
                }
                catch (const std::exception&)
                {
                    // A broken conversation ends that connection only.
                }
            });
    }
    listener_.close();
    for (std::thread& worker : workers_)
    {
        worker.join();
    }
}

void TestRealm::serve(platform::Socket& socket)
{
    Connection connection(socket, stopping_, endTick_);
    auto fault = [&](FaultStage stage, FaultAction action)
    {
        return std::any_of(config_.faults.begin(), config_.faults.end(),
                           [&](const RealmFault& f) { return f.stage == stage && f.action == action; });
    };
    // The common faults of one reply: true when the reply must not be sent.
    auto strike = [&](FaultStage stage, std::uint16_t opcode, const std::vector<std::uint8_t>& payload,
                      native::LoginCipher* cipher, bool& closeNow)
    {
        closeNow = false;
        if (fault(stage, FaultAction::Close))
        {
            closeNow = true;
            return true;
        }
        if (fault(stage, FaultAction::CloseMidFrame))
        {
            connection.writeHalfFrame(opcode, payload, cipher);
            closeNow = true;
            return true;
        }
        if (fault(stage, FaultAction::BadLength))
        {
            connection.writeAll({0x03, 0x00}, 2);
            connection.drain();
            closeNow = true;
            return true;
        }
        if (fault(stage, FaultAction::ExtraFrame))
        {
            connection.writeFrame(kUnrelatedOpcode, {0x55, 0x66}, cipher);
        }
        if (fault(stage, FaultAction::WrongOpcode))
        {
            connection.writeFrame(static_cast<std::uint16_t>(opcode ^ 0x00F0), payload, cipher);
            return true;
        }
        return fault(stage, FaultAction::Silence);
    };

    std::vector<std::uint8_t> greeting;
    greeting.reserve(3 + native::kGreetingExponentSize + native::kGreetingModulusSize);
    greeting.push_back(config_.greetingMode);
    greeting.push_back(config_.exponentLength);
    greeting.push_back(config_.modulusLength);
    greeting.insert(greeting.end(), publicExponent_.begin(),
                    publicExponent_.begin() + native::kGreetingExponentSize);
    greeting.insert(greeting.end(), modulus_.begin(), modulus_.end());
    bool closeNow = false;
    if (strike(FaultStage::Greeting, kGreeting, greeting, nullptr, closeNow))
    {
        if (!closeNow)
        {
            connection.drain();
        }
        return;
    }
    if (!connection.writeFrame(kGreeting, greeting, nullptr))
    {
        return;
    }

    native::WorldPacket packet;
    if (!connection.readFrame(packet, nullptr) || packet.opcode != kGreeting ||
        packet.payload.size() != 1 + native::kGreetingModulusSize)
    {
        return;
    }
    record("greeting-reply");
    std::vector<std::uint8_t> response(packet.payload.begin() + 1, packet.payload.end());
    std::vector<std::uint8_t> secretNumber(native::kGreetingModulusSize);
    if (platform::ModExpLittleEndian(response, privateExponent_, modulus_, secretNumber) !=
        platform::BigNumberStatus::Ok)
    {
        return;
    }
    platform::Sha256Digest material = platform::HmacSha256(secretNumber, modulus_);
    native::WipeBytes(secretNumber);
    bool modeOne = config_.greetingMode == 1;
    // The realm's directions are the client's, crossed.
    std::array<std::uint8_t, 32> sendSecret =
        native::DeriveStreamSecret(material, modeOne, native::SessionStream::LoginReceive);
    std::array<std::uint8_t, 32> receiveSecret =
        native::DeriveStreamSecret(material, modeOne, native::SessionStream::LoginSend);
    native::LoginCipher send(sendSecret);
    native::LoginCipher receive(receiveSecret);

    while (connection.readFrame(packet, &receive))
    {
        if (packet.opcode == kLogin)
        {
            packet.payload.resize(48);
            std::string name(reinterpret_cast<const char*>(packet.payload.data()),
                             strnlen(reinterpret_cast<const char*>(packet.payload.data()), 32));
            std::string password(reinterpret_cast<const char*>(packet.payload.data() + 32),
                                 strnlen(reinterpret_cast<const char*>(packet.payload.data() + 32), 16));
            record("login " + name);
            auto account = std::find_if(config_.accounts.begin(), config_.accounts.end(),
                                        [&](const RealmAccount& a) { return a.name == name; });
            bool known = account != config_.accounts.end() && account->password == password;
            std::uint8_t status = known ? account->status : config_.loginFailureStatus;
            std::uint32_t id = known ? account->accountId : 0;
            std::vector<std::uint8_t> reply(54);
            reply[0] = status;
            for (int i = 0; i < 4; ++i)
            {
                reply[1 + i] = static_cast<std::uint8_t>(id >> (8 * i));
            }
            reply[5] = known ? account->detail : 0;
            platform::RandomBytes(std::span<std::uint8_t>(reply.data() + 6, 48));
            if (strike(FaultStage::Login, kLogin, reply, &send, closeNow))
            {
                if (closeNow)
                {
                    return;
                }
                continue;
            }
            if (fault(FaultStage::Login, FaultAction::Interim))
            {
                std::vector<std::uint8_t> interim = reply;
                interim[0] = 16;
                connection.writeFrame(kLogin, interim, &send);
            }
            connection.writeFrame(kLogin, reply, &send);
            if (status == 0)
            {
                std::vector<std::uint8_t> list = {
                    config_.announcedServerCount.value_or(static_cast<std::uint8_t>(config_.servers.size()))};
                for (const RealmServer& server : config_.servers)
                {
                    std::uint8_t entry[38] = {};
                    entry[0] = server.id;
                    entry[1] = server.availability;
                    entry[2] = static_cast<std::uint8_t>(server.population);
                    entry[3] = static_cast<std::uint8_t>(server.population >> 8);
                    entry[4] = static_cast<std::uint8_t>(server.capacity);
                    entry[5] = static_cast<std::uint8_t>(server.capacity >> 8);
                    std::memcpy(entry + 6, server.name.data(), std::min<std::size_t>(server.name.size(), 32));
                    list.insert(list.end(), entry, entry + 38);
                }
                connection.writeFrame(kServerList, list, &send);
            }
        }
        else if (packet.opcode == kServerSelect)
        {
            std::uint8_t id = packet.payload.empty() ? 0 : packet.payload[0];
            record("select " + std::to_string(id));
            auto server = std::find_if(config_.servers.begin(), config_.servers.end(),
                                       [&](const RealmServer& s) { return s.id == id; });
            std::vector<std::uint8_t> reply(5, 0);
            reply[0] = server == config_.servers.end() ? 255 : server->selectStatus;
            if (server != config_.servers.end())
            {
                std::copy(server->address.begin(), server->address.end(), reply.begin() + 1);
            }
            if (strike(FaultStage::Select, kServerSelect, reply, &send, closeNow))
            {
                if (closeNow)
                {
                    return;
                }
                continue;
            }
            connection.writeFrame(kServerSelect, reply, &send);
        }
    }
}

} // namespace realm
