/*
 * Plays a login service and a character-and-world service over loopback TCP and keeps a text log
 * of events that a test can wait on. One thread accepts on both listeners and gives each
 * connection a worker; serve runs the key exchange and login, serveCharacter the roster and the
 * world. A login with status 0 stores an Admission under the mutex, and the second connection must
 * present its ticket, so login has to come first. The free functions build scenes and replies as
 * opcode and payload pairs, RealmInventory answers requests by changing its cells, and
 * configuration flags and faults decide what is sent.
 */
#include "tools/realm/test_realm.h"
#include "tools/realm/realm_party_scene.h"
#include "tools/realm/realm_duel_scene.h"
#include "tools/realm/realm_item_panels.h"
#include "tools/realm/realm_bank_scene.h"
#include "tools/realm/realm_reward_scene.h"
#include "tools/realm/realm_mall_scene.h"
#include "tools/realm/realm_trade_scene.h"
#include "tools/realm/realm_cape_scene.h"
#include "tools/realm/realm_market_scene.h"
#include "tools/realm/realm_rewards_scene.h"

#include "client/net/frames.h"
#include "client/net/login_handshake.h"
#include "platform/bignum.h"
#include "platform/clock.h"
#include "platform/errors.h"

#include <algorithm>
#include <span>
#include <deque>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <tuple>

namespace realm
{
namespace
{

// The greeting goes out and is answered in plain frames, because its reply carries the number both
// stream secrets come from. The login, server list and selection frames pass through the two login
// ciphers.
constexpr std::uint16_t kGreeting = 0xA101;
constexpr std::uint16_t kLogin = 0xA102;
constexpr std::uint16_t kServerList = 0xA201;
constexpr std::uint16_t kServerSelect = 0xA202;
// Opcode of the frame the ExtraFrame fault puts ahead of a real reply. It answers no request, and
// the real reply still follows unless another fault of the stage holds it back.
constexpr std::uint16_t kUnrelatedOpcode = 0x0001;
// Upper bound of one blocking socket wait. The loops return to their stop flag and deadlines after
// each slice, so a stop is noticed within about 50 ms even while the client is quiet.
constexpr int kSliceMs = 50;

// One key per process: generating a 1024-bit key takes a moment, and every realm of a test
// run may share it. It is random, never a built-in value.
const platform::ModExpKeyPair& RealmKey()
{
    // The first caller generates the pair while others wait on the flag. If generation throws,
    // call_once leaves the flag unset, so the next realm tries again instead of finding an empty
    // key.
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
    // Callers need no lock to read the result: the pair is written only inside call_once and
    // handed out by const reference. TestRealm copies it, so a shortened modulus changes that
    // realm's copy alone.
    return key;
}

// Cuts at each colon and keeps empty pieces: "a::b" gives "a", "" and "b", and an empty text gives
// one empty piece, so the result has at least one element. The views point into the caller's text
// and last no longer than it. A value cannot contain a colon, since there is no escape for it.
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

// Reads an unsigned decimal number and throws unless the whole text is digits and the value fits
// T. For a one-byte T "255" passes, while "256", "12x", "-1" and an empty text throw, with the
// field's name from what in the message.
template <typename T> T Number(std::string_view text, std::string_view what)
{
    unsigned long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end pointer test is what refuses trailing characters: from_chars reports no error for
    // "12x", it just stops at the x. The range is tested on the wide value, before the cast below
    // could cut it.
    if (error != std::errc() || end != text.data() + text.size() || value > std::numeric_limits<T>::max())
    {
        throw std::invalid_argument("Invalid " + std::string(what) + ": " + std::string(text));
    }
    return static_cast<T>(value);
}

// The connection as the realm sees it: blocking reads and writes in short slices, so that
// a stop request, the end of the lifetime or the connection's idle deadline (nothing moved
// either way for that long) always ends them.
class Connection
{
  public:
    // Holds references to the socket and the stop flag, so both must outlive this object. The idle
    // clock starts here and not at the first byte, so a client that connects and sends nothing
    // runs into the idle deadline too.
    Connection(platform::Socket& socket, const std::atomic<bool>& stopping,
               std::chrono::steady_clock::time_point end, std::chrono::milliseconds idle)
        : socket_(socket), stopping_(stopping), end_(end), idle_(idle),
          lastActivity_(std::chrono::steady_clock::now())
    {
    }

    // Covers the stop request and the fixed end of the realm's life. The idle deadline is separate
    // and tested in waitFor, so a connection can be alive here and still fail its next read or
    // write.
    bool alive() const { return !stopping_.load() && std::chrono::steady_clock::now() < end_; }

    // Fills out with exactly count bytes or returns false. After false an unknown part of the
    // buffer has been written and those bytes are gone from the socket, so the callers end the
    // conversation instead of trying again.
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
            // Zero bytes mean that the peer closed its sending side. Would-block and interrupted
            // are no failures: readiness may have passed by the time of the call, so the loop goes
            // back to waiting.
            if (got == 0 || (got < 0 && code != platform::kWsaEwouldblock && code != platform::kWsaEintr))
            {
                return false;
            }
            if (got > 0)
            {
                out += got;
                count -= static_cast<std::size_t>(got);
                // Only bytes that moved push the idle deadline back. A wake without data leaves it
                // alone, so a socket that keeps reporting readiness without data cannot hold the
                // connection open.
                lastActivity_ = std::chrono::steady_clock::now();
            }
        }
        return true;
    }

    // Sends the first count bytes, which may be fewer than the vector holds; writeHalfFrame cuts a
    // frame this way. A partial send advances done, and the rest waits until the socket is
    // writable again.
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
            // A call that moved nothing fails the write unless the socket was merely full or the
            // call was interrupted. A result of 0 with no such code therefore ends the write
            // rather than looping on it.
            if (sent <= 0 && code != platform::kWsaEwouldblock && code != platform::kWsaEintr)
            {
                return false;
            }
            if (sent > 0)
            {
                done += static_cast<std::size_t>(sent);
                lastActivity_ = std::chrono::steady_clock::now();
            }
        }
        return true;
    }

    // A frame of the client, deciphered; false when the client closed or sent garbage.
    bool readFrame(native::WorldPacket& packet, native::LoginCipher* cipher)
    {
        // The two length bytes count themselves and are never enciphered. A length of 6 means four
        // more bytes: two of opcode and two of payload.
        std::uint8_t header[2];
        if (!readExact(header, 2))
        {
            return false;
        }
        std::size_t length = header[0] | (header[1] << 8);
        // The length is tested before it sizes the buffer. The opcode read from body[0] and
        // body[1] further down relies on the lower bound, as nothing there checks the size again.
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
            // Works in place on opcode and payload. One cipher object serves all frames of its
            // direction, so each frame must pass through it once and in arrival order, including
            // frames whose opcode is then ignored.
            cipher->apply(body.data(), body.size());
        }
        packet.opcode = static_cast<std::uint16_t>(body[0] | (body[1] << 8));
        packet.payload.assign(body.begin() + 2, body.end());
        return true;
    }

    // Lays out a frame as length, opcode and payload, low byte first, and enciphers all but the
    // length, so the receiver can find the end of the frame before deciphering. The length covers
    // the four header bytes: a payload of 3 bytes gives 7. It has 16 bits, so a payload must stay
    // within 65531 bytes.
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

    // Builds and enciphers the complete frame but sends half of it, so the client has read a
    // length that will not be filled. The caller has to end the conversation afterwards, since a
    // following frame would be taken for the missing half.
    void writeHalfFrame(std::uint16_t opcode, const std::vector<std::uint8_t>& payload,
                        native::LoginCipher* cipher)
    {
        std::vector<std::uint8_t> frame = Frame(opcode, payload, cipher);
        writeAll(frame, frame.size() / 2);
    }

    // Holds the connection without answering until the client leaves or the realm stops.
    void drain()
    {
        // The bytes are thrown away one at a time. readExact turns false when the client closes,
        // the realm stops or its life or the idle time ends, and that is the way out of this loop.
        std::uint8_t byte = 0;
        while (readExact(&byte, 1))
        {
        }
    }

  private:
    // Waits until the socket is ready in the wanted direction. False stands for a stop, the end of
    // the lifetime, the idle deadline or a socket error alike; the callers treat them all as the
    // end of the connection.
    bool waitFor(bool forWrite)
    {
        while (alive())
        {
            auto idleFor = std::chrono::steady_clock::now() - lastActivity_;
            if (idleFor >= idle_)
            {
                return false;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(idle_ - idleFor).count();
            // The extra millisecond makes up for the rounding down of left. With 0.4 ms to go the
            // cast gives 0, and slices of 0 would spin until the deadline; a slice of 1 sleeps
            // past it.
            int slice = static_cast<int>(std::min<std::int64_t>(kSliceMs, left + 1));
            platform::SocketReadiness readiness;
            std::uint32_t code = 0;
            int result = platform::WaitSocket(socket_, forWrite, slice, readiness, code);
            // An interrupted wait and a slice that ran out both fall through to the next round,
            // which looks at the stop flag and the idle time again.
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
    std::chrono::steady_clock::time_point end_;
    std::chrono::milliseconds idle_;
    // Shared by reads and writes: a client that only listens counts as active while the realm
    // keeps sending to it, and the idle deadline runs only when neither direction moves.
    std::chrono::steady_clock::time_point lastActivity_;
};

bool IsLoopback(std::string_view address)
{
    std::optional<platform::Ipv4Address> parsed = platform::ParseNumericIpv4(address);
    return parsed && (*parsed)[0] == 127;
}

} // namespace

// Optional parts go by position: an account id can be given only after a status. "ann:pw:0:7" sets
// status 0 and id 7 and leaves the level at its default. An empty optional part is not skipped,
// "ann:pw::7" throws in Number. Name and password must not be empty.
RealmAccount ParseRealmAccount(std::string_view text)
{
    std::vector<std::string_view> parts = Split(text);
    if (parts.size() < 2 || parts.size() > 5 || parts[0].empty() || parts[1].empty())
    {
        throw std::invalid_argument("Invalid account (name:password[:status[:accountId[:level]]]): " +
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
    if (parts.size() > 4)
    {
        account.detail = Number<std::uint8_t>(parts[4], "account privilege level");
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
    // A server list entry gives the name 32 bytes. A name of exactly 32 fills the field and has no
    // zero byte after it; a longer one is refused here rather than cut in the list.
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

// Reads the stage and the action separately, exact in spelling and case. Each pair of known words
// parses, but a fault works only where the conversation looks for that pair: "greeting:stall" is
// accepted and has no effect, since Stall is looked for at the world stage alone.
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
    else if (parts[0] == "admission")
        fault.stage = FaultStage::Admission;
    else if (parts[0] == "roster")
        fault.stage = FaultStage::Roster;
    else if (parts[0] == "request")
        fault.stage = FaultStage::Request;
    else if (parts[0] == "enter")
        fault.stage = FaultStage::Enter;
    else if (parts[0] == "world")
        fault.stage = FaultStage::World;
    else if (parts[0] == "servers")
        fault.stage = FaultStage::Servers;
    else
        throw std::invalid_argument("Unknown fault stage: " + std::string(parts[0]));
    // Static, so the table is built once and read by each parse. A new action needs a row here as
    // well as a place in serve or serveCharacter that tests for it.
    static const std::pair<std::string_view, FaultAction> kActions[] = {
        {"silence", FaultAction::Silence},
        {"close", FaultAction::Close},
        {"close-mid-frame", FaultAction::CloseMidFrame},
        {"bad-length", FaultAction::BadLength},
        {"wrong-opcode", FaultAction::WrongOpcode},
        {"interim", FaultAction::Interim},
        {"extra-frame", FaultAction::ExtraFrame},
        {"refuse", FaultAction::Refuse},
        {"stall", FaultAction::Stall},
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

// Slot, id and name are required, the rest goes by position. "1:500:Ann:2:3:51:d" puts Ann with
// family 2 and class 3 on map 51 in slot 1, marked for deletion. The slot also decides what the
// character wears, so it is read before the equipment is set.
RealmCharacter ParseRealmCharacter(std::string_view text)
{
    std::vector<std::string_view> parts = Split(text);
    // A name has 1 to 19 bytes, because the name field of the slot record holds 19.
    if (parts.size() < 3 || parts.size() > 7 || parts[2].empty() || parts[2].size() > 19)
    {
        throw std::invalid_argument("Invalid character (slot:id:name[:family[:class[:map[:flags]]]]): " +
                                    std::string(text));
    }
    RealmCharacter character;
    character.slot = Number<std::uint8_t>(parts[0], "character slot");
    character.id = Number<std::uint32_t>(parts[1], "character id");
    // serveCharacter indexes its array of five by this slot without testing it again, and uses
    // character id 0 to mean that nobody is in the world, so neither may pass from here.
    if (character.slot > 4 || character.id == 0)
    {
        throw std::invalid_argument("Character slot above 4 or id 0: " + std::string(text));
    }
    character.name = parts[2];
    // Every second roster place wears the dark armour with its helmet, so the roster's
    // characters look apart.
    if (character.slot % 2 == 1)
    {
        // Odd slots set the type of place 0, which stays as RealmCharacter starts it for the
        // others. The ids of the first five places then change together, so the helmet and the
        // rest of the armour come from the same set.
        character.itemTypes[0] = 16;
        for (std::size_t i = 0; i < 5; ++i)
            character.itemIds[i] = 2;
    }
    else
    {
        // The others wear the demo's wings (type 121, id 1) and their upper body dyed a
        // deep red.
        character.itemTypes[16] = 121;
        // Reached by slots 0, 2 and 4. The dye beside it sets just the first of three words, which
        // is enough for CharacterRecord to write an entry for that place.
        character.itemIds[16] = 1;
        character.dyes[1] = {0x01A02828u, 0, 0};
    }
    // The first two keep the demo's creature (type 120, id 1) beside them.
    if (character.slot < 2)
    {
        // Slots 0 and 1 get this on top of what their parity gave them, in a place that neither
        // branch above has touched.
        character.itemTypes[14] = 120;
        character.itemIds[14] = 1;
    }
    if (parts.size() > 3)
        character.family = Number<std::uint8_t>(parts[3], "character family");
    if (parts.size() > 4)
        character.classId = Number<std::uint8_t>(parts[4], "character class");
    if (parts.size() > 5)
        character.mapId = Number<std::uint16_t>(parts[5], "character map");
    if (parts.size() > 6)
    {
        // Flags combine in any order: "dr" marks a character for deletion and also allows a
        // rename. An empty flag part sets nothing, and one unknown letter refuses the whole
        // character.
        for (char flag : parts[6])
        {
            if (flag == 'd')
                character.pendingDeletion = true;
            else if (flag == 'r')
                character.renameAllowed = true;
            else if (flag == 'e')
                character.itemIds[5] = 2; // the demo's blade with its item effect in hand
            else
                throw std::invalid_argument("Unknown character flag: " + std::string(1, flag));
        }
    }
    return character;
}

namespace
{

// A hexadecimal number, most significant digit first, as size little-endian bytes.
std::optional<std::vector<std::uint8_t>> LittleEndianFromHex(std::string_view hex, std::size_t size)
{
    // Empty text and text with more digits than size bytes can hold are refused. Leading zeros
    // count as digits here, so a padded number can be too long although its value would fit.
    if (hex.empty() || hex.size() > size * 2)
    {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(size, 0);
    for (std::size_t i = 0; i < hex.size(); ++i)
    {
        // Goes from the last digit to the first, so i counts half bytes from the low end. "1a2"
        // puts 2 and a into byte 0 as 0xa2 and 1 into byte 1 as 0x01; bytes without digits stay 0.
        const char c = hex[hex.size() - 1 - i];
        // Accepts lower-case digits only; an upper-case A gives -1 and the whole number is
        // refused. The digest compared later in LoadRealmKeyFile is lower case as well.
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
        {
            return std::nullopt;
        }
        // Even i fills the low half of a byte, odd i the high half. Or-ing works because the bytes
        // start at zero and each half is written once.
        bytes[i / 2] |= static_cast<std::uint8_t>(digit << (i % 2 * 4));
    }
    return bytes;
}

} // namespace

// Returns a key only when four things hold: the three numbers parse, their sizes fit the greeting,
// a probe comes back through both exponents, and the stored digest is that of the modulus. A
// failure throws with the file's name, and since the constructor loads the key before it listens,
// no port has been opened by then.
platform::ModExpKeyPair LoadRealmKeyFile(const std::filesystem::path& file)
{
    // Builds the exception without throwing it, so that each use reads "throw fail(...)" and the
    // compiler sees that the path ends there.
    const auto fail = [&](const std::string& what)
    { return std::runtime_error("Test realm key file " + file.string() + ": " + what); };
    std::ifstream in(file);
    if (!in)
    {
        throw fail("cannot be read");
    }
    std::map<std::string, std::string, std::less<>> fields;
    for (std::string line; std::getline(in, line);)
    {
        // Drops the carriage return that getline leaves when the file has Windows line ends;
        // otherwise it would count as a last digit and spoil each number.
        if (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        if (line.empty() || line.front() == '#')
        {
            continue;
        }
        // The separator is exactly one space, an equals sign and one space, hence the value starts
        // at equals + 3. Nothing else is trimmed. emplace refuses a name it already holds, which
        // is how a repeated name is found.
        const std::size_t equals = line.find(" = ");
        if (equals == std::string::npos || !fields.emplace(line.substr(0, equals), line.substr(equals + 3)).second)
        {
            throw fail("a line is not \"name = value\" or repeats a name");
        }
    }
    // The three numbers are all padded to the size of the modulus, so both exponents come back at
    // modulus length whatever their value. A missing name and a malformed number throw with
    // different messages.
    const auto number = [&](std::string_view name) -> std::vector<std::uint8_t>
    {
        const auto found = fields.find(name);
        if (found == fields.end())
        {
            throw fail("no " + std::string(name));
        }
        std::optional<std::vector<std::uint8_t>> bytes =
            LittleEndianFromHex(found->second, native::kGreetingModulusSize);
        if (!bytes)
        {
            throw fail(std::string(name) + " is not a hexadecimal number of at most 1024 bits");
        }
        return std::move(*bytes);
    };
    platform::ModExpKeyPair key;
    key.modulus = number("modulus");
    key.publicExponent = number("public-exponent");
    key.privateExponent = number("private-exponent");
    // Exactly 1024 bits means that the top bit of the last byte is set. The public exponent is
    // limited because the greeting carries only its low kGreetingExponentSize bytes; a longer one
    // would be cut there without notice.
    if (platform::LittleEndianBitLength(key.modulus) != native::kGreetingModulusSize * 8 ||
        (key.modulus[0] & 1) == 0 ||
        platform::LittleEndianBitLength(key.publicExponent) > native::kGreetingExponentSize * 8)
    {
        throw fail("the modulus must be odd and exactly 1024 bits, the public exponent at most 512 bits");
    }
    // A number raised to both exponents must come back: the numbers belong together.
    std::vector<std::uint8_t> probe(native::kGreetingModulusSize, 0);
    // The highest byte set is number 40 of 128, so the probe is far below a modulus with its top
    // bit set. It has to be smaller, or the round trip would return it reduced and the comparison
    // would fail for a good key.
    probe[0] = 0x5A;
    probe[40] = 0xC3;
    std::vector<std::uint8_t> sealed(probe.size()), opened(probe.size());
    if (platform::ModExpLittleEndian(probe, key.publicExponent, key.modulus, sealed) !=
            platform::BigNumberStatus::Ok ||
        platform::ModExpLittleEndian(sealed, key.privateExponent, key.modulus, opened) !=
            platform::BigNumberStatus::Ok ||
        opened != probe)
    {
        throw fail("the exponents do not form a key with the modulus");
    }
    // The digest is taken over the little-endian bytes of the modulus, not over the hexadecimal
    // text, and has to be written in lower case. It tells a wrong or damaged modulus apart from a
    // key that merely works with itself.
    const auto digest = fields.find("modulus-sha256");
    if (digest == fields.end() ||
        digest->second != platform::HexLower(platform::Sha256(std::span<const std::uint8_t>(key.modulus))))
    {
        throw fail("modulus-sha256 is missing or is not the digest of the modulus");
    }
    return key;
}

// Checks the address, sets the key, opens both listeners and only then starts the thread. A
// failure at any of these steps throws before there is a thread to join, and once the constructor
// returns both ports are known and accept connections.
TestRealm::TestRealm(TestRealmConfig config) : config_(std::move(config))
{
    // Has to come first: the ListenTcp calls below parse the same text again and use the result
    // without testing it.
    if (!IsLoopback(config_.address))
    {
        throw std::runtime_error("Test realm listens on loopback addresses only");
    }
    const platform::ModExpKeyPair key = config_.keyFile.empty() ? RealmKey() : LoadRealmKeyFile(config_.keyFile);
    modulus_ = key.modulus;
    publicExponent_ = key.publicExponent;
    privateExponent_ = key.privateExponent;
    // The bytes are little-endian, so the last one is the most significant; clearing its top bit
    // gives a modulus shorter than 1024 bits. It is done before the digest is taken, so
    // modulusDigest_ describes the bytes the greeting really sends.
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
    // Asks the socket instead of copying the configuration: with a configured port of 0 the system
    // picks a free one, and this is where a test learns which. The same goes for characterPort_.
    port_ = platform::LocalPort(listener_).value_or(0);
    characterListener_ =
        platform::ListenTcp(*platform::ParseNumericIpv4(config_.address), config_.characterPort, 16, code);
    if (!characterListener_.valid())
    {
        throw std::runtime_error("Test realm cannot listen on " + config_.address + ":" +
                                 std::to_string(config_.characterPort) + "; Winsock=" + std::to_string(code));
    }
    characterPort_ = platform::LocalPort(characterListener_).value_or(0);
    // Set before the thread starts, because run and the workers read end_ without a lock. It is
    // not changed after that.
    end_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(config_.lifetimeMs);
    thread_ = std::thread([this] { run(); });
}

// Stops first and then waits. The accept thread and its workers use this object's members, so they
// have to be gone before those are destroyed.
TestRealm::~TestRealm()
{
    stop();
    wait();
}

// Only raises the flag and returns at once. The listeners are closed and the workers joined by the
// accept thread when its loop notices, so call wait to be sure that they have ended.
void TestRealm::stop()
{
    stopping_.store(true);
}

// Without an earlier stop this blocks until the configured lifetime has passed. The joinable test
// lets the destructor call it again after a caller has already waited.
void TestRealm::wait()
{
    if (thread_.joinable())
    {
        thread_.join();
    }
}

// Returns a copy made under the lock, so the caller can look through it while the workers go on
// recording. Only the newest entries are in it, as many as historyLimit allows.
std::vector<std::string> TestRealm::events() const
{
    std::lock_guard lock(mutex_);
    return {events_.begin(), events_.end()};
}

// The size of the worker list when it last changed. A connection that has just ended may still be
// counted until the accept thread's next round reaps it.
std::size_t TestRealm::connectionThreads() const
{
    return connectionThreads_.load();
}

namespace
{

// The bits of the server's feature announcement the realm's scenes offer.
constexpr std::uint16_t kFeatureAnnouncement = 0xFE12;
constexpr std::uint16_t kCompanionFeature = 0x40;
constexpr std::uint16_t kFastMoveFeature = 0x100;
constexpr std::uint16_t kPriceHistoryFeature = 0x0002;
constexpr std::uint16_t kItemSourcesFeature = 0x0010;
constexpr std::uint16_t kMarketAnywhereFeature = 0x0001; // the market board from the item menu
constexpr std::uint16_t kMarkerRelayFeature = 0x0200; // the realm relays the union party's map markers
constexpr std::uint16_t kDyeFeatures = 0x0404; // region dye and dye items
constexpr std::uint16_t kRewardFeatures = 0x0028; // the loot wheel and the skin previews
constexpr std::uint16_t kAscensionFeature = 0x0080;

} // namespace

// Ors together the bits of the scenes that are switched on. With only companions and the guild
// scene the result is 0x0040 | 0x0100 = 0x0140, which serveCharacter writes low byte first, 40 01,
// into bytes 1 and 2 of each announcement in the first world burst.
std::uint16_t TestRealm::featureMask() const
{
    return static_cast<std::uint16_t>((config_.worldCompanions ? kCompanionFeature : 0) |
                                      (config_.worldGuildScene ? kFastMoveFeature : 0) |
                                      (config_.worldMarket ? kPriceHistoryFeature : 0) |
                                      (config_.worldItemPanels ? kItemSourcesFeature | kMarketAnywhereFeature : 0) |
                                      (config_.worldUnionScene ? kMarkerRelayFeature : 0) |
                                      (config_.worldDye ? kDyeFeatures : 0) |
                                      (config_.worldRewards ? kRewardFeatures : 0) |
                                      (config_.worldGambling ? kAscensionFeature : 0));
}

// Appends to the history and wakes the waiters. Workers of several connections call it, so events
// of different connections may interleave, while those of one connection keep their order.
void TestRealm::record(std::string event)
{
    {
        std::lock_guard lock(mutex_);
        // The echo runs under the lock, which keeps echoed lines in the order of the history. The
        // callback must therefore not call events, record or waitForEvent: they take the same
        // mutex.
        if (config_.eventEcho)
        {
            config_.eventEcho(event);
        }
        events_.push_back(std::move(event));
        // Drops the oldest events past the limit. At least one is kept even with a limit of 0, so
        // the event just recorded can still satisfy a waiter.
        while (events_.size() > std::max<std::size_t>(config_.historyLimit, 1))
        {
            events_.pop_front();
        }
    }
    // Notified after the lock is released, so that a woken waiter does not at once block on it
    // again.
    changed_.notify_all();
}

// Looks through the whole kept history by prefix each time it wakes. An event recorded before the
// call satisfies it at once, and a second wait for the same prefix is satisfied by the same event
// again, so count in events() to tell repeats apart. An event already pushed out by the history
// limit is not found. Returns false on timeout.
bool TestRealm::waitForEvent(std::string_view prefix, std::uint32_t timeoutMs) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&]
                             {
                                 return std::any_of(events_.begin(), events_.end(),
                                                    [&](const std::string& e)
                                                    { return e.starts_with(prefix); });
                             });
}

// Only queues the character. A character connection takes the whole queue on its next round while
// it has nobody in the world; the first one to look gets them all. The slot must be 0 to 4, since
// it indexes that connection's array unchecked.
void TestRealm::pushCharacter(RealmCharacter character)
{
    std::lock_guard lock(mutex_);
    pushes_.push_back(std::move(character));
}

// A code counts if the file has the exact line account, tab, code and this realm has not accepted
// it before. The file is read anew at each call, so codes can be added while the realm runs. It is
// not written to: which codes are used up is remembered in memory only.
bool TestRealm::takeOneTimeCode(const std::string& account, const std::string& code)
{
    if (config_.oneTimeCodesFile.empty() || code.empty())
    {
        return false;
    }
    const std::string wanted = account + "\t" + code;
    std::ifstream in(config_.oneTimeCodesFile, std::ios::binary);
    bool listed = false;
    for (std::string line; !listed && std::getline(in, line);)
    {
        if (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        // The whole line must match. A code listed for another account, or a line with a trailing
        // space, does not count.
        listed = line == wanted;
    }
    if (!listed)
    {
        return false;
    }
    // The search and the insertion share one lock, so two connections that bring the same code at
    // the same moment cannot both have it accepted. The file is read before the lock is taken, to
    // keep recorders from waiting on the disk.
    std::lock_guard lock(mutex_);
    if (std::find(usedOneTimeCodes_.begin(), usedOneTimeCodes_.end(), wanted) != usedOneTimeCodes_.end())
    {
        return false;
    }
    usedOneTimeCodes_.push_back(wanted);
    return true;
}

bool TestRealm::alive() const
{
    return !stopping_.load() && std::chrono::steady_clock::now() < end_;
}

// The accept thread. It polls the two listeners in turn for half a slice each, so an idle round
// takes about 50 ms. When the realm ends it closes the listeners first, so no new client gets in,
// and then joins the workers, which end by the same flag and deadline.
void TestRealm::run()
{
    while (alive())
    {
        for (bool character : {false, true})
        {
            platform::Socket& listener = character ? characterListener_ : listener_;
            platform::SocketReadiness readiness;
            std::uint32_t code = 0;
            // A timeout and an error are treated alike: this listener is skipped for the round and
            // tried again in the next.
            if (platform::WaitSocket(listener, false, kSliceMs / 2, readiness, code) <= 0)
            {
                continue;
            }
            // Every connection waiting is taken at once, so a burst of clients does not wait on
            // the listener's backlog.
            for (;;)
            {
                platform::Socket connection = platform::AcceptConnection(listener, code);
                if (!connection.valid())
                {
                    break;
                }
                // Reaped before the bound is tested, so that connections which have ended make
                // room for this one. Without it a quick series of short connections could be
                // turned away by entries of finished threads.
                reapWorkers();
                // Past the bound a connection is closed at once: the client sees its peer close.
                if (workers_.size() >= std::max<std::size_t>(config_.maxConnections, 1) ||
                    platform::SetNonBlocking(connection) != 0)
                {
                    continue;
                }
                startWorker(std::move(connection), character);
            }
        }
        reapWorkers();
    }
    listener_.close();
    characterListener_.close();
    // The workers use members of this object, so run may not return before they are done. Each
    // ends soon after the stop or the lifetime's end, because their reads and writes wait in
    // slices too.
    for (Worker& worker : workers_)
    {
        worker.thread.join();
    }
    workers_.clear();
    connectionThreads_.store(0);
}

// Runs on the accept thread, as reapWorkers does, so workers_ needs no lock. Other threads see
// only the atomic count.
void TestRealm::startWorker(platform::Socket connection, bool character)
{
    // Each connection has its own thread, so a client may hold one session open while it
    // opens another; the thread ends with the connection (at the latest at its idle
    // deadline) and is joined soon after.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The thread and the Worker entry share the done flag, so it stays valid whichever of them
    // goes first. The socket is moved into the thread, which makes the worker its only owner.
    std::thread thread(
        [this, character, done, socket = std::move(connection)]() mutable
        {
            // An exception that left a thread function would end the whole process, so it has to
            // be caught here. The frame lambda of serveCharacter throws on purpose when a frame is
            // too long for the mask.
            try
            {
                if (character)
                    serveCharacter(socket);
                else
                    serve(socket);
            }
            catch (const std::exception&)
            {
                // A broken conversation ends that connection only.
            }
            socket.close();
            // The last thing the thread does, after the socket is closed. A join that follows the
            // flag therefore waits only for the thread to return.
            done->store(true);
        });
    workers_.push_back(Worker{std::move(thread), std::move(done)});
    connectionThreads_.store(workers_.size());
}

// Joins just the threads whose flag is set, so the accept loop does not block on a conversation
// that is still going on.
void TestRealm::reapWorkers()
{
    for (auto it = workers_.begin(); it != workers_.end();)
    {
        if (it->done->load())
        {
            it->thread.join();
            it = workers_.erase(it);
        }
        else
        {
            ++it;
        }
    }
    connectionThreads_.store(workers_.size());
}

// The login conversation: send the greeting, take the client's reply, derive a cipher for each
// direction, then answer login and selection requests until the client goes. Returning is how it
// ends at any point; startWorker closes the socket.
void TestRealm::serve(platform::Socket& socket)
{
    Connection connection(socket, stopping_, end_, std::chrono::milliseconds(config_.idleMs));
    auto fault = [&](FaultStage stage, FaultAction action)
    {
        return std::any_of(config_.faults.begin(), config_.faults.end(),
                           [&](const RealmFault& f) { return f.stage == stage && f.action == action; });
    };
    // The common faults of one reply: true when the reply must not be sent.
    auto strike = [&](FaultStage stage, std::uint16_t opcode, const std::vector<std::uint8_t>& payload,
                      native::LoginCipher* cipher, bool& closeNow)
    {
        // The order decides when a stage has several faults: a close comes before a bad length,
        // and that before the rest. ExtraFrame does not replace the reply, so it combines with
        // WrongOpcode or Silence. True with closeNow unset means that the reply is withheld but
        // the conversation goes on.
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
            // A length of 3 cannot even hold the length and opcode. It goes out raw, as lengths
            // are never enciphered. The drain keeps the connection open afterwards, so it is the
            // client that has to end it.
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
            // Flips four bits of the low byte, so 0xA102 goes out as 0xA1F2 with an otherwise
            // correct payload. It counts as the reply, hence the caller must not send the real
            // one.
            connection.writeFrame(static_cast<std::uint16_t>(opcode ^ 0x00F0), payload, cipher);
            return true;
        }
        return fault(stage, FaultAction::Silence);
    };

    std::vector<std::uint8_t> greeting;
    greeting.reserve(3 + native::kGreetingExponentSize + native::kGreetingModulusSize);
    // Mode and two lengths, then the public exponent and the modulus. The lengths are sent as
    // configured while the fields keep their fixed sizes, so the announced and the real sizes can
    // be made to differ.
    greeting.push_back(config_.greetingMode);
    greeting.push_back(config_.exponentLength);
    greeting.push_back(config_.modulusLength);
    // Takes the low bytes of the exponent, which are all of it as long as it fits the field. The
    // vector must be at least that long; keys loaded from a file are padded to the modulus size.
    greeting.insert(greeting.end(), publicExponent_.begin(),
                    publicExponent_.begin() + native::kGreetingExponentSize);
    greeting.insert(greeting.end(), modulus_.begin(), modulus_.end());
    bool closeNow = false;
    if (strike(FaultStage::Greeting, kGreeting, greeting, nullptr, closeNow))
    {
        // A silent greeting leaves the connection open and unanswered. Returning at once instead
        // would look to the client like a close, which is a different fault.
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
    // The reply has the greeting's opcode, one byte that is not looked at, and a number as long as
    // the modulus. Anything else ends the connection without an answer.
    if (!connection.readFrame(packet, nullptr) || packet.opcode != kGreeting ||
        packet.payload.size() != 1 + native::kGreetingModulusSize)
    {
        return;
    }
    record("greeting-reply");
    std::vector<std::uint8_t> response(packet.payload.begin() + 1, packet.payload.end());
    std::vector<std::uint8_t> secretNumber(native::kGreetingModulusSize);
    // The client has raised its secret number to the public exponent; raising the result to the
    // private one gives the number back. Any status but Ok ends the conversation.
    if (platform::ModExpLittleEndian(response, privateExponent_, modulus_, secretNumber) !=
        platform::BigNumberStatus::Ok)
    {
        return;
    }
    platform::Sha256Digest material = platform::HmacSha256(secretNumber, modulus_);
    // The number is wiped as soon as the digest exists. Everything later, the character
    // connection's secrets included, is derived from the digest, which is why the Admission stores
    // that and not the number.
    native::WipeBytes(secretNumber);
    bool modeOne = config_.greetingMode == 1;
    // The realm's directions are the client's, crossed.
    std::array<std::uint8_t, 32> sendSecret =
        native::DeriveStreamSecret(material, modeOne, native::SessionStream::LoginReceive);
    std::array<std::uint8_t, 32> receiveSecret =
        native::DeriveStreamSecret(material, modeOne, native::SessionStream::LoginSend);
    // Both ciphers live as long as the conversation, as their state runs on from frame to frame.
    // Even a reply altered by a fault has to go through send, or the frames after it would not
    // decipher.
    native::LoginCipher send(sendSecret);
    native::LoginCipher receive(receiveSecret);

    // Requests with another opcode are read and left unanswered. An unreadable frame ends the loop
    // and with it the connection.
    while (connection.readFrame(packet, &receive))
    {
        if (packet.opcode == kLogin)
        {
            // Brings the payload to 48 bytes, 32 of name and 16 of password, so the fixed offsets
            // below exist however short the request was. strnlen ends each text at a zero byte or
            // at the end of its field, so a full field needs no zero.
            packet.payload.resize(48);
            std::string name(reinterpret_cast<const char*>(packet.payload.data()),
                             strnlen(reinterpret_cast<const char*>(packet.payload.data()), 32));
            std::string password(reinterpret_cast<const char*>(packet.payload.data() + 32),
                                 strnlen(reinterpret_cast<const char*>(packet.payload.data() + 32), 16));
            record("login " + name);
            auto account = std::find_if(config_.accounts.begin(), config_.accounts.end(),
                                        [&](const RealmAccount& a) { return a.name == name; });
            // A one-time code is tried only when the account exists and its password did not
            // match, so an ordinary login uses up no code. Accepted either way, the account still
            // answers with its own status, which may be a refusal.
            bool known = account != config_.accounts.end() &&
                         (account->password == password || takeOneTimeCode(name, password));
            std::uint8_t status = known ? account->status : config_.loginFailureStatus;
            std::uint32_t id = known ? account->accountId : 0;
            // The reply has 54 bytes: status, four bytes of account id, the detail byte, a ticket
            // of 16 and a key of 32. An unknown login gets id 0 and detail 0 with the configured
            // failure status.
            std::vector<std::uint8_t> reply(54);
            reply[0] = status;
            for (int i = 0; i < 4; ++i)
            {
                reply[1 + i] = static_cast<std::uint8_t>(id >> (8 * i));
            }
            reply[5] = known ? account->detail : 0;
            // Ticket and key are random for each reply, also for a refused one. They become worth
            // something only if the block below stores them.
            platform::RandomBytes(std::span<std::uint8_t>(reply.data() + 6, 48));
            if (status == 0)
            {
                Admission admission;
                std::copy_n(reply.begin() + 6, 16, admission.ticket.begin());
                std::copy_n(reply.begin() + 22, 32, admission.key.begin());
                std::copy(material.begin(), material.end(), admission.material.begin());
                admission.modeOne = modeOne;
                admission.accountId = id;
                // The admission is stored before the reply goes out, so a fast client cannot reach
                // the character port ahead of its own ticket. It also stays stored when a fault
                // then withholds the reply.
                std::lock_guard lock(mutex_);
                admissions_.push_back(admission);
                // Old tickets fall out once more logins than the history limit have followed; a
                // client that waits longer is not admitted on the character port.
                while (admissions_.size() > std::max<std::size_t>(config_.historyLimit, 1))
                {
                    admissions_.pop_front();
                }
            }
            if (strike(FaultStage::Login, kLogin, reply, &send, closeNow))
            {
                if (closeNow)
                {
                    return;
                }
                // Back to reading: the client may try the login again on the same connection, and
                // a new attempt gets a new ticket.
                continue;
            }
            if (fault(FaultStage::Login, FaultAction::Interim))
            {
                // The interim reply is a copy with status 16 and otherwise equal bytes. The real
                // reply follows right behind it, so one login brings two replies.
                std::vector<std::uint8_t> interim = reply;
                interim[0] = 16;
                connection.writeFrame(kLogin, interim, &send);
            }
            if (config_.omitAdmissionKey)
            {
                // Cuts the reply after the ticket: 1 + 4 + 1 + 16 = 22 bytes. The stored admission
                // keeps the key, yet the short admission form without the key still works on the
                // character port.
                reply.resize(22);
            }
            connection.writeFrame(kLogin, reply, &send);
            if (status == 0)
            {
                // The count can be set apart from the list, to announce more or fewer servers than
                // entries follow. Without that it is the real number, in one byte.
                std::vector<std::uint8_t> list = {
                    config_.announcedServerCount.value_or(static_cast<std::uint8_t>(config_.servers.size()))};
                for (const RealmServer& server : config_.servers)
                {
                    // An entry has 38 bytes: id, availability, population and capacity with two
                    // bytes each, then 32 of name. The array starts zeroed, which pads a shorter
                    // name.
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
                // The login reply has already gone out by now, so a fault at this stage leaves the
                // client logged in but without a usable server list.
                if (strike(FaultStage::Servers, kServerList, list, &send, closeNow))
                {
                    if (closeNow)
                    {
                        return;
                    }
                    continue;
                }
                connection.writeFrame(kServerList, list, &send);
            }
        }
        else if (packet.opcode == kServerSelect)
        {
            // An empty request counts as one for server 0, so it is answered like any other
            // instead of being dropped.
            std::uint8_t id = packet.payload.empty() ? 0 : packet.payload[0];
            record("select " + std::to_string(id));
            auto server = std::find_if(config_.servers.begin(), config_.servers.end(),
                                       [&](const RealmServer& s) { return s.id == id; });
            std::vector<std::uint8_t> reply(5, 0);
            // An id that is not configured gives status 255 and an address of zeros. A known
            // server sends its address even when its status is a refusal.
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

namespace realm
{
namespace
{

constexpr std::uint16_t kAdmission = 0xA301;
constexpr std::uint16_t kSlot = 0x0101;
constexpr std::uint16_t kCreate = 0x0102;
constexpr std::uint16_t kDelete = 0x0103;
constexpr std::uint16_t kEnter = 0x0104;
constexpr std::uint16_t kPlayerState = 0x0105;
constexpr std::uint16_t kFaction = 0x0109;
constexpr std::uint16_t kList010A = 0x010A;
constexpr std::uint16_t kList010B = 0x010B;
constexpr std::uint16_t kRename = 0x010E;
constexpr std::uint16_t kRestore = 0x010F;
constexpr std::uint16_t kNameCheck = 0x0119;
constexpr std::uint16_t kWorldReady = 0x0201;
constexpr std::uint16_t kBagLevel = 0x0209;
constexpr std::uint16_t kWalkRun = 0x0210;
constexpr std::uint16_t kActorSpeed = 0x0301;
constexpr std::uint16_t kAppearance = 0x0303;
constexpr std::uint16_t kMonsterSelect = 0x0305;
constexpr std::uint16_t kMovement = 0x0501;
constexpr std::uint16_t kSitStand = 0x0506;
constexpr std::uint16_t kBasicAttack = 0x0503;
constexpr std::uint16_t kCharacterAttack = 0x0502;
constexpr std::uint16_t kPickupRequest = 0x0205;
constexpr std::uint16_t kDropAppeared = 0x0401;
constexpr std::uint16_t kDropRemoved = 0x0402;
// The amount paid for picking up the drop of type 26. The drop frame itself does not carry it; the
// client first learns it from the pick-up reply.
constexpr std::uint32_t kRealmGoldDrop = 1234567;
constexpr std::uint16_t kActorSpeedShort = 0x051C;
constexpr std::uint16_t kKeepAlive = 0x0003;
constexpr std::uint16_t kReturnRequest = 0x0107;
constexpr std::uint16_t kLeaveGame = 0x010D;
constexpr std::uint16_t kUnusedWorldFrame = 0x0E10;
constexpr std::uint16_t kPortalRequest = 0x020A;
constexpr std::uint16_t kPortalConfirm = 0x0227;
constexpr std::uint16_t kFriendRequest = 0x2202;
constexpr std::uint16_t kFriendAnswer = 0x2203;
constexpr std::uint16_t kPositionSet = 0x020B;
constexpr std::uint16_t kInventoryMove = 0x0204;
constexpr std::uint16_t kInventoryDrop = 0x0206;
constexpr std::uint16_t kExtras = 0xFE55;
constexpr std::uint16_t kRecord = 0xFE57;
// The point that the scenes place their actors around and where the character returns after a
// resurrection. The NPC scenes take x and z from it but pass a height of 2.9 of their own.
constexpr float kSpawn[3] = {120.5f, 5.0f, 340.25f};

// The map's relics around a point (0x2101): {id, owner, x, z} each; the Ruruvivu za Revav's
// obelisk, the Rovov ez Ozur's and a portal open for both (owner 103).
native::WorldPacket RelicListFrame(float x, float z)
{
    struct Relic
    {
        std::uint32_t id;
        std::uint8_t owner;
        float dx, dz;
    };
    // The last two numbers are offsets from the point the frame is made for, so the relics stand
    // around the spawn wherever that is.
    constexpr Relic kRelics[] = {{1, 1, 30.0f, 24.0f}, {2, 2, -36.0f, -12.0f}, {103, 103, 12.0f, -44.0f}};
    // The count comes from the table, so a row can be added without touching anything else. Each
    // row takes 13 bytes: four of id, one of owner and two floats.
    std::vector<std::uint8_t> p{static_cast<std::uint8_t>(std::size(kRelics))};
    for (const Relic& relic : kRelics)
    {
        for (int i = 0; i < 4; ++i)
            p.push_back(static_cast<std::uint8_t>(relic.id >> (8 * i)));
        p.push_back(relic.owner);
        for (const float v : {x + relic.dx, z + relic.dz})
        {
            std::uint8_t bytes[4];
            std::memcpy(bytes, &v, 4);
            p.insert(p.end(), bytes, bytes + 4);
        }
    }
    return {0x2101, std::move(p)};
}
constexpr std::uint32_t kRegistrarId = 8110;
constexpr std::uint16_t kNpcTalk = 0x0E04;
constexpr std::uint16_t kQuestList = 0x0901;
constexpr std::uint16_t kQuestAccept = 0x0902;
constexpr std::uint16_t kQuestComplete = 0x0903;
constexpr std::uint16_t kQuestAbandon = 0x0908;
constexpr std::uint16_t kGatekeeperRequest = 0x020C;
constexpr std::uint16_t kStatResetRequest = 0x0214;
constexpr std::uint16_t kSkillResetRequest = 0x0215;
constexpr std::uint16_t kResetTickets = 0x021B;
constexpr std::uint16_t kRepairRequest = 0x0554;
constexpr std::uint16_t kBlacksmithValue = 0x0555;
constexpr std::uint16_t kShopBuy = 0x0702;
constexpr std::uint16_t kShopSell = 0x0703;
constexpr std::uint16_t kEnhanceRequest = 0x0805;
constexpr std::uint32_t kEnhanceCost = 1000; // the demo Varudez's grade
constexpr std::uint16_t kLinkRequest = 0x0801;
constexpr std::uint16_t kExtractRequest = 0x0802;
constexpr std::uint16_t kLinkRateRequest = 0x0809;
constexpr std::uint16_t kExtractRateRequest = 0x080A;
// The rate answers quote this amount and the link and extract requests take it, so the price a
// player is shown is the price paid.
constexpr std::uint32_t kLinkCost = 1234;

// The map of one of the travel destinations the realm lists (0xFE2C: a count, then per
// destination u16 destination, u16 map and the two refusal bytes).
std::optional<std::uint16_t> TravelDestinationMap(std::uint16_t destination)
{
    // Reads the very list that is sent to the client, so a listed destination can also be flown to
    // and no second table has to be kept in step.
    const std::vector<std::uint8_t> list = realm::TravelDestinations().payload;
    // Steps over the count byte and then six bytes at a time. The bound leaves out an entry that
    // is cut short, and an unknown destination ends in nullopt, which the flight takes as staying
    // on the map.
    for (std::size_t at = 1; at + 6 <= list.size(); at += 6)
        if ((list[at] | list[at + 1] << 8) == destination)
            return static_cast<std::uint16_t>(list[at + 2] | list[at + 3] << 8);
    return std::nullopt;
}

// Overwrites two bytes, low byte first. It does not grow the vector: the bytes must already be
// there, so callers size the payload first. PutU32 has the same rule for four bytes.
void PutU16(std::vector<std::uint8_t>& p, std::size_t at, std::uint16_t v)
{
    p[at] = static_cast<std::uint8_t>(v);
    p[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(std::vector<std::uint8_t>& p, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Bytes past the end read as zero, so a short request gives a smaller number instead of an access
// out of range: {5} gives 5 and an empty payload 0. Callers that must tell a missing value from 0
// test the size themselves.
std::uint32_t GetU32(const std::vector<std::uint8_t>& p, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(at + i < p.size() ? p[at + i] : 0) << (8 * i);
    return v;
}

// Stops at a zero byte, after max bytes or at the payload's end, whichever comes first, so the
// field needs no terminator. A start beyond the end gives an empty text.
std::string CString(const std::vector<std::uint8_t>& p, std::size_t at, std::size_t max)
{
    std::string text;
    for (std::size_t i = at; i < p.size() && i < at + max && p[i] != 0; ++i)
        text.push_back(static_cast<char>(p[i]));
    return text;
}

// A free slot is just its number and a zero id. A used one has 59 + 2w bytes: 38 of fixed fields,
// w item types, w item ids, 19 of name and two flags. The long form with w = 17 makes 93 bytes,
// the short one with w = 8 makes 75, and a cloak's emblem follows behind that.
std::vector<std::uint8_t> SlotRecord(std::uint8_t slot, const RealmCharacter* c, bool shortLists)
{
    if (c == nullptr)
    {
        return {slot, 0, 0, 0, 0};
    }
    // The client must expect the same form, since neither the width nor a flag for it is sent. All
    // offsets after the item lists move with w.
    std::size_t w = shortLists ? 8 : 17;
    std::vector<std::uint8_t> p(59 + 2 * w, 0);
    p[0] = slot;
    PutU32(p, 1, c->id);
    PutU16(p, 9, c->level);
    p[11] = c->family;
    p[16] = c->classId;
    PutU16(p, 18, c->mapId);
    // Fills nine two-byte values with 10 to 18, up to offset 38 where the item lists begin. They
    // are placeholders, but all different, so a field read from a wrong offset can be recognised.
    for (std::size_t i = 0; i < 9; ++i)
        PutU16(p, 20 + 2 * i, static_cast<std::uint16_t>(10 + i));
    for (std::size_t i = 0; i < w; ++i)
    {
        // The types form one run and the ids another, w bytes apart, rather than pairs as in the
        // looks frames of other players.
        p[38 + i] = c->itemTypes[i];
        p[38 + w + i] = c->itemIds[i];
    }
    // Copies at most the 19 bytes of the field. A full name runs right up to the deletion flag
    // with no zero between them.
    std::copy_n(c->name.begin(), std::min<std::size_t>(c->name.size(), 19), p.begin() + 38 + 2 * w);
    p[57 + 2 * w] = c->pendingDeletion ? 1 : 0;
    p[58 + 2 * w] = c->renameAllowed ? 1 : 0;
    // A cloak brings its emblem bytes after the name.
    if (c->itemTypes[7] != 0)
        p.insert(p.end(), c->emblem.begin(), c->emblem.end());
    return p;
}

// The extended form widens the two point counts at the start from two to four bytes each, which
// moves everything behind them by 4. The counts are left at 0 here; the enter request writes them
// in afterwards and has to use the same width.
std::vector<std::uint8_t> PlayerState(const RealmCharacter& c, bool extended)
{
    std::size_t shift = extended ? 4 : 0;
    std::vector<std::uint8_t> p(87 + shift, 0);
    // A plausible hit-point triple (current, maximum, other) and the spawn position.
    PutU32(p, 18 + shift, 50);
    PutU32(p, 22 + shift, 100);
    PutU32(p, 26 + shift, 80);
    // The position starts at offset 34 and takes three floats. A character enters at the spawn on
    // whatever map its roster entry names.
    for (std::size_t i = 0; i < 3; ++i)
        std::memcpy(p.data() + 34 + shift + 4 * i, &kSpawn[i], 4);
    std::copy_n(c.name.begin(), std::min<std::size_t>(c.name.size(), 24), p.begin() + 62 + shift);
    return p;
}

} // namespace

// The raw character record: id, 17 appearance bytes (the class at offset 9), two display
// values stored interleaved, four unused bytes and the equipment list: one entry per dyed
// slot, its three colours as the 64-bit value's halves and the 32-bit value.
std::vector<std::uint8_t> CharacterRecord(const RealmCharacter& c)
{
    // The first 30 bytes are fixed and byte 29 counts the dye entries appended behind them. An
    // entry takes 13 bytes, the slot and three words, so a character with one dyed slot has a
    // record of 43 bytes.
    std::vector<std::uint8_t> p(30, 0);
    for (std::size_t slot = 0; slot < c.dyes.size(); ++slot)
    {
        const std::array<std::uint32_t, 3>& colours = c.dyes[slot];
        // A slot whose three words are all zero is not dyed and gets no entry. One nonzero word is
        // enough to send all three.
        if ((colours[0] | colours[1] | colours[2]) == 0)
            continue;
        ++p[29];
        p.push_back(static_cast<std::uint8_t>(slot));
        for (const std::uint32_t word : colours)
            for (int i = 0; i < 4; ++i)
                p.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    }
    PutU32(p, 0, c.id);
    p[4] = c.family;
    p[9] = c.classId;
    // The two values are interleaved byte by byte. Slot 0 on map 51 gives a = 100 and b = 51,
    // stored as 64 33 00 00 in hexadecimal.
    const std::uint16_t a = static_cast<std::uint16_t>(100 + c.slot);
    const std::uint16_t b = c.mapId;
    p[21] = static_cast<std::uint8_t>(a);
    p[22] = static_cast<std::uint8_t>(b);
    p[23] = static_cast<std::uint8_t>(a >> 8);
    p[24] = static_cast<std::uint8_t>(b >> 8);
    return p;
}

std::vector<native::WorldPacket> GuildWorldScene(std::uint32_t ownId, bool invitation)
{
    // The frames are sent in the order they are pushed: the guild is joined before its members
    // arrive, and the member list comes before the one who then comes online.
    std::vector<native::WorldPacket> frames;
    const auto text = [](std::vector<std::uint8_t>& p, const std::string& t, std::size_t size)
    {
        // Writes a field of exactly size bytes, cut if the text is longer and padded with zeros if
        // it is shorter. The fields after it depend on that fixed length.
        for (std::size_t i = 0; i < size; ++i)
            p.push_back(i < t.size() ? static_cast<std::uint8_t>(t[i]) : 0);
    };
    const auto u32 = [](std::vector<std::uint8_t>& p, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            p.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    // Accepted into the guild.
    std::vector<std::uint8_t> accepted{1};
    // 77 is the number of the player's own guild in this scene. The profile and the ranking below
    // use the same number, so the client can connect them with the membership.
    u32(accepted, 77);
    accepted.push_back(0);
    text(accepted, "Dawnguard", 25);
    frames.push_back({0x0D08, accepted});
    // The member list: levels 40 and 55; the player is the master. The third member, Cael (9002,
    // level 40), comes online after it within sight: the guild's name stands over that character.
    std::vector<std::uint8_t> members{2};
    const std::pair<std::uint32_t, std::uint16_t> list[] = {{ownId, 40}, {9001, 55}};
    for (const auto& [id, level] : list)
    {
        u32(members, id);
        // The player gets rank 1, the other member 3. When a member is promoted or demoted later,
        // serveCharacter starts from 3 for anyone it has not ranked yet, which agrees with this
        // list.
        members.push_back(id == ownId ? 1 : 3);
        members.push_back(static_cast<std::uint8_t>(level));
        members.push_back(static_cast<std::uint8_t>(level >> 8));
        members.push_back(2);
        text(members, id == ownId ? "Aria" : id == 9001 ? "Brin" : "Cael", 21);
    }
    frames.push_back({0x0D12, members});
    std::vector<std::uint8_t> online{1};
    u32(online, 9002);
    // One member in the same layout as the list, after a count of 1: id, rank 3, level 40 in two
    // bytes, then 2 and the name.
    online.insert(online.end(), {3, 40, 0, 2});
    text(online, "Cael", 21);
    frames.push_back({0x0D14, online});
    // One applicant waiting for an answer (the community window's Applicants page).
    std::vector<std::uint8_t> applicant;
    u32(applicant, 9003);
    applicant.push_back(30);
    applicant.push_back(0);
    applicant.push_back(1);
    text(applicant, "Dara", 21);
    frames.push_back({0x0D17, applicant});
    // Two profiles and a ranking of one.
    std::vector<std::uint8_t> profiles{2};
    for (std::uint32_t number : {77u, 78u})
    {
        // Each profile is the guild's number, its name in 25 bytes, a leader's name in 21 and a
        // text of 65, followed by one byte and a four-byte number.
        u32(profiles, number);
        text(profiles, number == 77 ? "Dawnguard" : "Emberhold", 25);
        text(profiles, number == 77 ? "Aria" : "Dorn", 21);
        text(profiles, "", 65);
        profiles.push_back(31);
        u32(profiles, 0);
    }
    frames.push_back({0x0D2F, profiles});
    std::vector<std::uint8_t> ranking{1};
    u32(ranking, 77);
    u32(ranking, 1200);
    ranking.push_back(1);
    frames.push_back({0x0D37, ranking});
    // Two storage records: cells 0 and 41, each a demo sword.
    std::vector<std::uint8_t> storage{2};
    for (std::uint8_t cell : {std::uint8_t{0}, std::uint8_t{41}})
    {
        // Each record takes 33 bytes: 12 of cell and item, then 21 of text that stays empty here.
        storage.insert(storage.end(), {cell, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1});
        text(storage, "", 21);
    }
    frames.push_back({0x0D29, storage});
    // An invitation: the player answers it with 0x0D22.
    if (invitation)
    {
        std::vector<std::uint8_t> invite;
        u32(invite, 78);
        text(invite, "Emberhold", 25);
        frames.push_back({0x0D02, invite});
    }
    // Friends: two, one of them online, and one blocked player.
    std::vector<std::uint8_t> friends{2};
    for (const auto& [id, name, online] : {std::tuple{7101u, "Fenn", 1}, std::tuple{7102u, "Gale", 0}})
    {
        u32(friends, id);
        friends.push_back(1);
        friends.push_back(static_cast<std::uint8_t>(online));
        text(friends, name, 21);
        friends.push_back(0);
    }
    frames.push_back({0x2201, friends});
    std::vector<std::uint8_t> blocked;
    u32(blocked, 7201);
    text(blocked, "Hask", 21);
    frames.push_back({0x2209, blocked});
    // The server's features: fast movement (0x100; the realm sets every scene's bits).
    frames.push_back({0xFE12, {255, 0x00, 0x01, 0, 0, 0, 0}});
    // Rain, told twice: its loop starts once.
    frames.push_back({0x0451, {0, 1, 2}});
    frames.push_back({0x0451, {0, 1, 2}});
    // The notices: the game clock at one hour, a countdown, a party member's gain.
    std::vector<std::uint8_t> clock;
    u32(clock, 3600);
    frames.push_back({0x0404, clock});
    std::vector<std::uint8_t> countdown;
    u32(countdown, 95);
    frames.push_back({0xB105, countdown});
    std::vector<std::uint8_t> gain;
    u32(gain, ownId);
    u32(gain, 250);
    frames.push_back({0x0229, gain});
    // The warehouse: items in cells 3 and 4, then the one in cell 3 taken out to bag slot 20.
    std::vector<std::uint8_t> warehouse;
    // A warehouse frame starts with four bytes that are 0 here and a count, then entries of 41
    // bytes. Both cells get the same item, so only the cell number tells them apart.
    u32(warehouse, 0);
    warehouse.push_back(2);
    for (std::uint8_t cell : {std::uint8_t{3}, std::uint8_t{4}})
    {
        std::vector<std::uint8_t> entry(41, 0);
        entry[0] = cell;
        entry[1] = 1; // the demo sword
        entry[2] = 1;
        entry[11] = 1;
        warehouse.insert(warehouse.end(), entry.begin(), entry.end());
    }
    frames.push_back({0x0711, warehouse});
    // The two halves of a move have 34 bytes each: the place, then the item there, all zeros for
    // the source that is now empty. Four bytes of money bring the frame to 72, as in
    // RealmInventory::storeMove. serveCharacter writes the realm's real count over those last four
    // before sending.
    std::vector<std::uint8_t> move{100, 3};
    move.insert(move.end(), 32, 0);
    move.insert(move.end(), {1, 20, 1, 1, 1});
    move.insert(move.end(), 29, 0);
    u32(move, 0);
    frames.push_back({0x0204, move});
    return frames;
}

// Each neighbour comes as three frames: first its place in view, then looks and hit points that
// refer to the same id. The shoulder companion and the stall sign also name an id already
// introduced, so they follow the loop.
std::vector<native::WorldPacket> NeighbourWorldScene(float x, float z)
{
    std::vector<native::WorldPacket> frames;
    const auto putFloat = [](std::vector<std::uint8_t>& p, std::size_t at, float v) { std::memcpy(p.data() + at, &v, 4); };
    struct Neighbour
    {
        std::uint32_t id;
        float dx, dz;
        std::uint8_t race, classIndex, sex;
        const char* name;
    };
    const Neighbour neighbours[] = {{kRealmNeighbourId, 1.2f, -2.2f, 0, 1, 1, "Dara"},
                                    {kRealmStallHolderId, -2.6f, -4.5f, 1, 3, 0, "Oren"}};
    for (const Neighbour& n : neighbours)
    {
        // 27 bytes: the id at 0, a two-byte 180 at 5, and floats from 7 on. Only x at 7 and z at
        // 15 are set; the height at 11 stays 0.
        std::vector<std::uint8_t> seen(27, 0);
        PutU32(seen, 0, n.id);
        PutU16(seen, 5, 180);
        putFloat(seen, 7, x + n.dx);
        putFloat(seen, 15, z + n.dz);
        frames.push_back({0x0201, std::move(seen)});
        // Looks: race, mode, hair, face, body size, class and sex, then the demo armour and sword.
        std::vector<std::uint8_t> looks(19 + 3 * 17 + 21 + 6, 0);
        // The looks take 97 bytes: 19 of head, 17 equipment places of three bytes, 21 of name and
        // 6 more. The name therefore starts at 19 + 51 = 70, and the equipment of place e at 19 +
        // 3e.
        PutU32(looks, 0, n.id);
        const std::array<std::uint8_t, 7> appearance{n.race, 0, 0, 0, 2, n.classIndex, n.sex};
        std::copy(appearance.begin(), appearance.end(), looks.begin() + 7);
        const std::array<std::pair<std::uint8_t, std::uint8_t>, 6> worn{
            {{16, 1}, {17, 1}, {18, 1}, {20, 1}, {21, 1}, {1, 1}}};
        for (std::size_t e = 0; e < worn.size(); ++e)
        {
            looks[19 + 3 * e] = worn[e].first;
            looks[20 + 3 * e] = worn[e].second;
        }
        // snprintf cuts the name to 20 characters and ends it with a zero, so the name field
        // cannot run into the six bytes behind it.
        std::snprintf(reinterpret_cast<char*>(looks.data() + 19 + 3 * 17), 21, "%s", n.name);
        frames.push_back({0x0303, std::move(looks)});
        std::vector<std::uint8_t> health(8, 0);
        PutU32(health, 0, n.id);
        PutU32(health, 4, 300);
        frames.push_back({0x0505, std::move(health)});
    }
    // Dara carries the night owl (the demo folder's shoulder companion) on her shoulder.
    frames.push_back(AppearanceShortsFrame(kRealmNeighbourId, 0, 0, 0, 4002));
    // Oren's stall sign.
    const std::string title = "Oren's Fine Blades";
    std::vector<std::uint8_t> sign(4, 0);
    PutU32(sign, 0, kRealmStallHolderId);
    sign.push_back(1);
    // The length leaves out the zero that follows the text: 18 for this title. Chat lines count
    // the zero in, so the two forms must not be mixed up.
    sign.push_back(static_cast<std::uint8_t>(title.size()));
    sign.insert(sign.end(), title.begin(), title.end());
    sign.push_back(0);
    frames.push_back({0x0523, std::move(sign)});
    return frames;
}

native::WorldPacket PlayerCardAnswer(std::uint32_t characterId)
{
    // What a player near the spawn wears: the demo armour's helm, robe and boots, and the demo
    // sword with its maker's name.
    struct Worn
    {
        std::uint8_t slot, type, typeId;
        const char* name;
    };
    const Worn worn[] = {{0, 16, 1, ""}, {1, 17, 1, ""}, {4, 21, 1, ""}, {5, 1, 1, "Brin's blade"}};
    // A count and then 32 bytes per item: slot, type, id, two bytes of durability, six zeros and
    // 21 of name. An empty name leaves the field all zeros.
    std::vector<std::uint8_t> card{static_cast<std::uint8_t>(std::size(worn))};
    for (const Worn& item : worn)
    {
        card.insert(card.end(), {item.slot, item.type, item.typeId, 0, 0});
        // Writes over the last two bytes just appended. The durability depends on the character
        // asked about, 902 for 9002, so cards of different characters can be told apart.
        PutU16(card, card.size() - 2, static_cast<std::uint16_t>(900 + characterId % 100));
        card.insert(card.end(), 6, 0);
        const std::string_view name = item.name;
        for (std::size_t i = 0; i < 21; ++i)
            card.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    }
    return {0x0307, card};
}

// All items lie in one array indexed by group * 24 + slot. Group 0 is what the character wears,
// groups 1 to 5 are the bags, and a count of 0 means that the cell is empty whatever else it
// holds. Without demo items every cell stays empty.
RealmInventory::RealmInventory(bool demoItems)
{
    if (!demoItems)
        return;
    // The fields are type, id, count, durability and the craft code, whose last two digits are the
    // enhancement step that enhance reads.
    const auto put = [&](std::size_t group, std::size_t slot, RealmInventoryItem item) { slots_[group * 24 + slot] = item; };
    // The armour's option texts end in its grades: four of 70 and one of 64 make it glow.
    put(0, 0, {16, 1, 1, 900, "DEMOARMOURGRADE00070"});
    put(0, 1, {17, 1, 1, 900, "DEMOARMOURGRADE00070"});
    put(0, 2, {18, 1, 1, 900, "DEMOARMOURGRADE00070"});
    put(0, 3, {20, 1, 1, 900, "DEMOARMOURGRADE00070"});
    put(0, 4, {21, 1, 1, 900, "DEMOARMOURGRADE00064"});
    put(0, 5, {1, 1, 1, 1200, {}});
    // The store holds a demo sword in cell 4: the guild scene's warehouse, once its cell 3 is out.
    store_[4] = {1, 1, 1, 1200, {}};
    put(1, 0, {25, 1, 5, 0, {}});
    put(1, 1, {16, 2, 1, 700, {}});
    put(1, 2, {37, 1, 1, 300, {}});
    put(1, 3, {150, 1, 1, 0, {}});
    put(1, 5, {25, 2, 1, 0, {}});
    put(0, 13, {42, 1, 1, 0, {}});
    // A sword to enhance, with its Varudez and stones.
    put(2, 0, {1, 1, 1, 1200, "00000000000000000003"});
    put(2, 1, {95, 1, 3, 0, {}});
    put(2, 2, {25, 3, 4, 0, {}});
    // The satchel scroll, read to carry the store along.
    put(1, 22, {80, 1, 1, 0, {}});
    // Tessera to link into the sword's sockets or to make a new one from, and a catalyst.
    put(2, 3, {30, 1, 3, 0, {}});
    // Together with the cell before it this makes three cells of the same Tessera, which a random
    // creation needs, as it takes one piece from each of three named cells.
    put(2, 4, {30, 1, 1, 0, {}});
    put(2, 5, {30, 1, 1, 0, {}});
    put(2, 6, {25, 4, 5, 0, {}});
    // Recreation Runes for the sword's bonus stats.
    put(2, 7, {25, 5, 3, 0, {}});
    // A Varudez Cube to make the next Varudez from two.
    put(2, 8, {100, 5, 1, 0, {}});
    // A Rizudiv Adaduv to craft with, and Tessera for its recipe.
    put(2, 9, {100, 6, 1, 0, {}});
    put(2, 10, {30, 1, 3, 0, {}});
    // A second ring the player marked junk: Sell junk takes it.
    put(1, 12, {37, 1, 1, 300, {}});
    // Cell 3 of bag 1 is locked and cell 0 carries mark 1, so neither goes with the junk. Cell 12
    // carries mark 2 and no lock, which makes it the one item a junk sale finds.
    locked_[1 * 24 + 3] = true;
    marks_[1 * 24 + 0] = 1;
    marks_[1 * 24 + 12] = 2;
}

// Lists all locked and all marked cells, two bytes for a lock and three for a mark, behind a count
// in the first byte. The demo items give one lock, {1, 3}, and two marks, {1, 0, 1} and {1, 12,
// 2}. The third frame is a feature announcement whose mask serveCharacter fills in before sending.
std::vector<native::WorldPacket> RealmInventory::markFrames() const
{
    native::WorldPacket locks{0xFE09, {0, 0}};
    native::WorldPacket marks{0xFE0E, {0, 0}};
    for (std::size_t i = 0; i < slots_.size(); ++i)
    {
        const std::uint8_t group = static_cast<std::uint8_t>(i / 24), slot = static_cast<std::uint8_t>(i % 24);
        if (locked_[i])
        {
            locks.payload.insert(locks.payload.end(), {group, slot});
            ++locks.payload[0];
        }
        if (marks_[i] != 0)
        {
            marks.payload.insert(marks.payload.end(), {group, slot, marks_[i]});
            ++marks.payload[0];
        }
    }
    return {locks, marks, {0xFE12, {255, 0, 0, 0, 0, 0, 0}}};
}

// Answers the four item-mark requests. Nothing is returned for a malformed request or another
// opcode, and the client then gets no reply at all. The lock and the mark stay where they are set,
// in the cells that markFrames reads.
std::optional<native::WorldPacket> RealmInventory::answer(const native::WorldPacket& request)
{
    const std::vector<std::uint8_t>& p = request.payload;
    // A slot request is exactly group, slot and value with the first two in range. For any other
    // shape index falls back to 0, which is a real cell, so each case has to test slotRequest
    // before it uses index.
    const bool slotRequest = p.size() == 3 && p[0] < 6 && p[1] < 24;
    const std::size_t index = slotRequest ? p[0] * 24u + p[1] : 0;
    switch (request.opcode)
    {
    case 0xFE07:
        if (!slotRequest)
            return std::nullopt;
        // Locking an empty cell is refused with result 1 and changes nothing. The answer always
        // carries the state that holds afterwards, not the one asked for.
        if (slots_[index].count == 0)
            return native::WorldPacket{0xFE08, {1, p[0], p[1], 0}};
        locked_[index] = p[2] != 0;
        return native::WorldPacket{0xFE08, {0, p[0], p[1], static_cast<std::uint8_t>(locked_[index] ? 1 : 0)}};
    case 0xFE0C:
        if (!slotRequest || p[2] > 3)
            return std::nullopt;
        marks_[index] = p[2];
        return native::WorldPacket{0xFE0D, {0, p[0], p[1], p[2]}};
    case 0xFE0F:
        // An organize request is confirmed without moving anything; the cells keep their order.
        return native::WorldPacket{0xFE10, {0, 0, 0, 0, 0, 0, 0}};
    case 0xFE11:
    {
        // The junk-marked items (unlocked, not favorite) fetch 25 gold each: a preview (1)
        // names them, a sale (0) empties their cells. None gives result 4.
        if (p.size() != 1 || p[0] > 1)
            return std::nullopt;
        // Counts cells, not pieces: a stack of five marked as junk fetches the same 25 as a single
        // item. Preview and sale run through the same loop, so a sale right after a preview
        // reports the same numbers.
        std::uint16_t count = 0;
        for (std::size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].count != 0 && i >= 24 && marks_[i] == 2 && !locked_[i])
            {
                ++count;
                if (p[0] == 0)
                {
                    // The mark is cleared along with the item. Otherwise the next item put into
                    // this cell would count as junk.
                    slots_[i] = RealmInventoryItem{};
                    marks_[i] = 0;
                }
            }
        if (count == 0)
            return native::WorldPacket{0xFE12, {4, 0, 0, 0, 0, 0, 0}};
        // With the demo items one cell is junk, so the answer is count 1 and 25 gold, the count in
        // two bytes and the gold in four.
        const std::uint32_t gold = 25u * count;
        return native::WorldPacket{0xFE12,
                                   {0, static_cast<std::uint8_t>(count & 0xFF), static_cast<std::uint8_t>(count >> 8),
                                    static_cast<std::uint8_t>(gold & 0xFF), static_cast<std::uint8_t>((gold >> 8) & 0xFF),
                                    static_cast<std::uint8_t>((gold >> 16) & 0xFF),
                                    static_cast<std::uint8_t>(gold >> 24)}};
    }
    default:
        return std::nullopt;
    }
}

// Sets the durability of one item and quietly ignores a place out of range or an empty cell, so a
// caller may name a worn item without knowing whether the demo items were given.
void RealmInventory::wearDown(std::size_t group, std::size_t slot, std::uint16_t durability)
{
    if (group < 6 && slot < 24 && slots_[group * 24 + slot].count != 0)
        slots_[group * 24 + slot].durability = durability;
}

// The whole inventory as one frame: a count and 34 bytes for each occupied cell. Empty cells are
// left out, so the frame describes a complete state and not a change. It is sent at the entry and
// again after a junk sale.
native::WorldPacket RealmInventory::frame() const
{
    native::WorldPacket packet{0x0106, {0}};
    for (std::size_t i = 0; i < slots_.size(); ++i)
    {
        const RealmInventoryItem& item = slots_[i];
        if (item.count == 0)
            continue;
        std::vector<std::uint8_t> entry(34, 0);
        // The entry holds group, slot, type and id, then durability at 4, the gem sockets at 6,
        // the count at 12 and up to 20 characters of craft code at 13. The last byte stays zero,
        // so a full code is still terminated.
        entry[0] = static_cast<std::uint8_t>(i / 24);
        entry[1] = static_cast<std::uint8_t>(i % 24);
        entry[2] = item.type;
        entry[3] = item.typeId;
        PutU16(entry, 4, item.durability);
        std::copy(item.gems.begin(), item.gems.end(), entry.begin() + 6);
        entry[12] = item.count;
        std::copy_n(item.craftCode.begin(), std::min<std::size_t>(item.craftCode.size(), 20), entry.begin() + 13);
        packet.payload.insert(packet.payload.end(), entry.begin(), entry.end());
        ++packet.payload[0];
    }
    return packet;
}

std::vector<native::WorldPacket> RealmInventory::periodFrames() const
{
    // The ring runs from 2026-12-01 00:00 to 2026-12-31 12:00 (packed server times).
    const auto packed = [](unsigned year, unsigned month, unsigned day, unsigned hour)
    { return static_cast<std::uint32_t>((year - 2000) << 26 | month << 22 | day << 17 | hour << 12); };
    std::vector<std::uint8_t> p(14, 0);
    // Names cell 2 of bag 1, where the demo items put the ring. If that item is moved in the
    // constructor, these two bytes have to follow.
    p[0] = 1;
    p[1] = 2;
    // packed keeps the years since 2000 from bit 26 up, the month from 22, the day from 17 and the
    // hour from 12; the twelve bits below stay 0. For 2026 the year part is 26.
    PutU32(p, 2, packed(2026, 12, 1, 0));
    PutU32(p, 6, packed(2026, 12, 31, 12));
    return {{0x022E, std::move(p)}};
}

// Exchanges two cells, so a move onto an occupied cell swaps the items and a move to an empty one
// clears the source. The reply describes both cells as they are after the swap, the source from
// byte 0 and the target from byte 34. No reply means that nothing was moved.
std::optional<native::WorldPacket> RealmInventory::move(const std::vector<std::uint8_t>& request)
{
    if (request.size() < 4 || request[0] > 5 || request[1] > 23 || request[2] > 5 || request[3] > 23)
        return std::nullopt;
    const std::size_t from = request[0] * 24u + request[1], to = request[2] * 24u + request[3];
    // Moving a cell onto itself or out of an empty cell is refused. An empty target is fine: its
    // empty item goes to the source.
    if (from == to || slots_[from].count == 0)
        return std::nullopt;
    std::swap(slots_[from], slots_[to]);
    std::vector<std::uint8_t> reply(72, 0);
    const auto item = [&](std::size_t at, const RealmInventoryItem& it)
    {
        reply[at] = it.type;
        reply[at + 1] = it.typeId;
        reply[at + 2] = it.count;
        PutU16(reply, at + 3, it.durability);
    };
    reply[0] = request[0];
    reply[1] = request[1];
    item(2, slots_[from]);
    reply[34] = request[2];
    reply[35] = request[3];
    item(36, slots_[to]);
    return native::WorldPacket{0x0204, std::move(reply)};
}

// Moves a whole item between the store and a bag. It reports with the same 72-byte frame as move,
// but the source half stays zero behind its place, and the last four bytes carry the money, which
// this function does not change.
std::optional<native::WorldPacket> RealmInventory::storeMove(const std::vector<std::uint8_t>& request,
                                                           std::uint32_t money)
{
    constexpr std::uint8_t kStore = 100;
    // The two sides must differ: when both or neither are the store, the comparison is true and
    // the request is refused. Moves between bags belong to move.
    if (request.size() < 4 || (request[0] == kStore) == (request[2] == kStore))
        return std::nullopt;
    // Turns a place into a pointer, null if it does not exist. Group 0 is left out on purpose of
    // the test for group 1 and up, so worn equipment cannot go into the store directly.
    const auto place = [&](std::uint8_t group, std::uint8_t slot) -> RealmInventoryItem*
    {
        if (group == kStore)
            return slot < store_.size() ? &store_[slot] : nullptr;
        return group >= 1 ? cell(group, slot) : nullptr;
    };
    RealmInventoryItem* from = place(request[0], request[1]);
    RealmInventoryItem* to = place(request[2], request[3]);
    // Only whole items into empty cells: the store neither swaps nor stacks here.
    if (!from || !to || from->count == 0 || to->count != 0)
        return std::nullopt;
    *to = *from;
    *from = RealmInventoryItem{};
    // Filled from the target, since the source cell has been cleared by now. The zeros behind the
    // source's place tell the client that it is empty.
    std::vector<std::uint8_t> reply(72, 0);
    reply[0] = request[0];
    reply[1] = request[1];
    reply[34] = request[2];
    reply[35] = request[3];
    reply[36] = to->type;
    reply[37] = to->typeId;
    reply[38] = to->count;
    PutU16(reply, 39, to->durability);
    PutU32(reply, 68, money);
    return native::WorldPacket{0x0204, std::move(reply)};
}

// The request is group, slot and number of pieces. Dropping more than there is empties the cell: 5
// from a stack of 3 leaves 0. The reply names the item with what is left, and the item's type
// stays readable in the cell because only the count is changed.
std::optional<native::WorldPacket> RealmInventory::drop(const std::vector<std::uint8_t>& request)
{
    if (request.size() < 3 || request[0] > 5 || request[1] > 23 || request[2] == 0)
        return std::nullopt;
    RealmInventoryItem& item = slots_[request[0] * 24u + request[1]];
    if (item.count == 0)
        return std::nullopt;
    item.count = static_cast<std::uint8_t>(item.count - std::min(item.count, request[2]));
    return native::WorldPacket{0x0206, {request[0], request[1], item.type, item.typeId, item.count}};
}

// Answers each use with 0x050A, telling what is left of the stack. The scroll adds an effect
// frame, the potion a second 0x050A, and anything else is refused with bag 0. serveCharacter reads
// these shapes to start its follow-ups, so their order and number matter.
std::vector<native::WorldPacket> RealmInventory::use(const std::vector<std::uint8_t>& request, std::uint32_t ownId,
                                                     std::uint32_t otherId)
{
    const auto reply = [](std::uint32_t id, std::uint8_t bag, std::uint8_t slot, std::uint8_t type,
                          std::uint8_t typeId, std::uint8_t count)
    {
        std::vector<std::uint8_t> p(9, 0);
        PutU32(p, 0, id);
        p[4] = bag;
        p[5] = slot;
        p[6] = type;
        p[7] = typeId;
        p[8] = count;
        return native::WorldPacket{0x050A, std::move(p)};
    };
    // Only bags 1 to 5 can be used from. A worn item or a place out of range leaves item null, and
    // the refusal then carries zeros for type and id.
    const bool named = request.size() >= 2 && request[0] >= 1 && request[0] <= 5 && request[1] <= 23;
    RealmInventoryItem* item = named ? &slots_[request[0] * 24u + request[1]] : nullptr;
    if (item != nullptr && item->count != 0 && item->type == 80 && item->typeId == 1)
    {
        // The scroll stays; its skill's effect comes on (effect key, skill 27, level 1).
        std::vector<std::uint8_t> effect(7, 0);
        PutU32(effect, 0, kSatchelEffectKey);
        PutU16(effect, 4, 27);
        effect[6] = 1;
        return {reply(ownId, request[0], request[1], 80, 1, item->count), {0x050D, effect}};
    }
    // The refusal has bag 0, which no successful answer has. serveCharacter tests that byte to
    // tell a drunk potion from a refused one.
    if (item == nullptr || item->count == 0 || item->type != 25 || item->typeId != 1)
        return {reply(ownId, 0, named ? request[1] : 0, item ? item->type : 0, item ? item->typeId : 0, 0)};
    // Takes one piece, then reports two uses: first one by the other character with fixed values,
    // then the player's own. From the demo's stack of 5 the own answer says 4.
    --item->count;
    return {reply(otherId, 1, 0, 25, 1, 3), reply(ownId, request[0], request[1], 25, 1, item->count)};
}

// Item codes hold the type in the high byte and the id in the low one: 0x1901 is type 25, id 1, at
// 20 each. A purchase names an entry by its position, so reordering the list changes what an index
// buys.
const std::vector<RealmShopEntry>& RealmShopList()
{
    static const std::vector<RealmShopEntry> list{{0x0101, 500}, {0x1901, 20}, {0x2A01, 900}};
    return list;
}

native::WorldPacket RealmShopReply(std::uint16_t opcode, std::uint8_t status, std::uint8_t bag, std::uint8_t slot,
                                   std::uint8_t type, std::uint8_t typeId, std::uint8_t count, std::uint32_t money)
{
    // Ten bytes shared by buying and selling: status, place, item, the count left in the cell and
    // the money afterwards. A refusal sends the money too, unchanged.
    std::vector<std::uint8_t> p{status, bag, slot, type, typeId, count, 0, 0, 0, 0};
    PutU32(p, 6, money);
    return {opcode, std::move(p)};
}

// The request has the list index at byte 4 and the number of pieces at 5. Status 0 is a purchase,
// 1 too little money, 2 an unknown entry, no pieces or no room. money is changed only together
// with the cell, right before the successful return.
native::WorldPacket RealmInventory::shopBuy(const std::vector<std::uint8_t>& request, std::uint32_t& money)
{
    // A missing index reads as 255 and a missing count as 0; both lead to status 2 below, as the
    // list is far shorter than 255 entries.
    const std::size_t index = request.size() > 4 ? request[4] : 255;
    const std::uint8_t count = request.size() > 5 ? request[5] : 0;
    if (index >= RealmShopList().size() || count == 0)
        return RealmShopReply(0x0702, 2, 0, 0, 0, 0, 0, money);
    const RealmShopEntry& entry = RealmShopList()[index];
    const auto type = static_cast<std::uint8_t>(entry.item >> 8), typeId = static_cast<std::uint8_t>(entry.item);
    // Widened before the multiplication, so the comparison with the money is made on the full
    // product and cannot be fooled by a wrapped one.
    const std::uint64_t cost = static_cast<std::uint64_t>(entry.price) * count;
    if (cost > money)
        return RealmShopReply(0x0702, 1, 0, 0, type, typeId, 0, money);
    // Pass 0 looks for a stack in bag 1 with room for the purchase, pass 1 for an empty cell.
    // Buying 3 potions with the demo's stack of 5 in cell 0 makes 8 for 60 gold. A single piece is
    // not stacked, because of the count > 1 test, and goes to a free cell.
    for (std::size_t pass = 0; pass < 2; ++pass)
    {
        // A stack of the same item takes the purchase first, then the first free cell.
        for (std::uint8_t slot = 0; slot < 24; ++slot)
        {
            RealmInventoryItem& cell = slots_[24 + slot];
            const bool fits = pass == 0 ? cell.count != 0 && cell.type == type && cell.typeId == typeId &&
                                              cell.count + count <= 255 && count > 1
                                        : cell.count == 0;
            if (!fits)
                continue;
            // Writes the cell as a whole: a stack that is added to also gets durability 500 and
            // loses any craft code and gems. For an empty cell the old count is 0, so the sum is
            // the purchase.
            cell = {type, typeId, static_cast<std::uint8_t>(cell.count + count), 500, {}, {}};
            money -= static_cast<std::uint32_t>(cost);
            return RealmShopReply(0x0702, 0, 1, slot, type, typeId, cell.count, money);
        }
    }
    return RealmShopReply(0x0702, 2, 0, 0, type, typeId, 0, money);
}

// Raises the target's step by one, without any chance of failing. The request names the Varudez at
// bytes 0 and 1, the material at 2 and 3 with its number at 4, and the target at 5 and 6. All
// tests come before the first change, so a refusal leaves items and money as they were.
std::optional<native::WorldPacket> RealmInventory::enhance(const std::vector<std::uint8_t>& request,
                                                           std::uint32_t& money, std::uint32_t cost)
{
    if (request.size() < 12)
        return std::nullopt;
    RealmInventoryItem* varudez = cell(request[0], request[1]);
    // 255 as the group means that no material is used. The reply then repeats the 255 and gives 0
    // as the material left.
    RealmInventoryItem* material = request[2] == 255 ? nullptr : cell(request[2], request[3]);
    RealmInventoryItem* target = cell(request[5], request[6]);
    if (varudez == nullptr || target == nullptr || varudez->count == 0 || target->count == 0 || money < cost)
        return std::nullopt;
    // The step is the code's last two digits; a code of another length starts from step 0.
    std::string code = target->craftCode.size() == 20 ? target->craftCode : std::string(20, '0');
    // Reads the last two digits as a number, adds one and stops at 20. The demo sword's code ends
    // in 03, so its first enhancement writes 04. The other 18 digits, which recreate rolls, are
    // kept.
    const int step = std::min(20, (code[18] - '0') * 10 + (code[19] - '0') + 1);
    code[18] = static_cast<char>('0' + step / 10);
    code[19] = static_cast<char>('0' + step % 10);
    target->craftCode = code;
    varudez->count = static_cast<std::uint8_t>(varudez->count - 1);
    // At least one piece is used even if the request says 0. Asking for more than the stack holds
    // empties it.
    const std::uint8_t used = std::max<std::uint8_t>(request[4], 1);
    if (material != nullptr)
        material->count = material->count > used ? static_cast<std::uint8_t>(material->count - used) : 0;
    money -= cost;
    std::vector<std::uint8_t> reply{1,        request[0], request[1], varudez->count,
                                    request[2], request[3], material != nullptr ? material->count : std::uint8_t{0},
                                    request[5], request[6]};
    // The list above gives nine bytes; growing it to 13 makes room for the money at 9. The 20
    // digits of the code and a zero follow, 34 bytes in all.
    reply.resize(13);
    PutU32(reply, 9, money);
    reply.insert(reply.end(), code.begin(), code.end());
    reply.push_back(0);
    return native::WorldPacket{0x0805, reply};
}

// Only quotes a rate and a price and changes nothing. The two requests keep the target in
// different places: for a link it comes second, behind the Tessera, for an extraction it comes
// first.
std::optional<native::WorldPacket> RealmInventory::linkRate(std::uint16_t opcode, const std::vector<std::uint8_t>& request,
                                                            std::uint32_t cost)
{
    if (request.size() < 6)
        return std::nullopt;
    const RealmInventoryItem* target =
        opcode == 0x0809 ? cell(request[2], request[3]) : cell(request[0], request[1]);
    if (target == nullptr || target->count == 0)
        return std::nullopt;
    std::vector<std::uint8_t> reply(13, 0);
    // The rate is the same for each item and is sent as an eight-byte double from byte 1, the cost
    // behind it at 9. It is for display only: link and extract succeed whenever their tests pass.
    const double rate = 37.9;
    std::memcpy(reply.data() + 1, &rate, sizeof rate);
    PutU32(reply, 9, cost);
    return native::WorldPacket{opcode, reply};
}

// Puts the Tessera's id into the first free socket of the target. The tests, including the one for
// a free socket, all come before the first change, so a refused link costs neither the Tessera nor
// money.
std::optional<native::WorldPacket> RealmInventory::link(const std::vector<std::uint8_t>& request, std::uint32_t& money,
                                                        std::uint32_t cost)
{
    if (request.size() < 10)
        return std::nullopt;
    RealmInventoryItem* tessera = cell(request[0], request[1]);
    RealmInventoryItem* target = cell(request[2], request[3]);
    if (tessera == nullptr || target == nullptr || tessera->count == 0 || target->count == 0 || tessera->type != 30 ||
        money < cost)
        return std::nullopt;
    // Socket value 0 means empty. Sockets are filled from the front, and the index found here goes
    // back to the client in byte 6.
    const auto socket = std::find(target->gems.begin(), target->gems.end(), 0);
    if (socket == target->gems.end())
        return std::nullopt;
    *socket = tessera->typeId;
    const std::uint8_t typeId = tessera->typeId;
    tessera->count = static_cast<std::uint8_t>(tessera->count - 1);
    money -= cost;
    // Success, the Tessera's place with what is left of its stack, the target's place, the socket
    // and the id. Growing to 16 bytes makes room for the money at 12.
    std::vector<std::uint8_t> reply{1, request[0], request[1], tessera->count, request[2], request[3],
                                    static_cast<std::uint8_t>(socket - target->gems.begin()), typeId, 0, 0, 0, 0};
    reply.resize(16);
    PutU32(reply, 12, money);
    return native::WorldPacket{0x0801, reply};
}

// Empties all sockets of the target at once and gives each Tessera back as a single piece in a bag
// cell of its own. The price is taken once, however many sockets were filled.
std::optional<native::WorldPacket> RealmInventory::extract(const std::vector<std::uint8_t>& request,
                                                           std::uint32_t& money, std::uint32_t cost)
{
    if (request.size() < 10)
        return std::nullopt;
    RealmInventoryItem* target = cell(request[0], request[1]);
    if (target == nullptr || target->count == 0 || money < cost)
        return std::nullopt;
    // Four runs of six follow the head, one element per Tessera returned: groups from 4, slots
    // from 10, ids from 16 and counts from 22. The money stands at 28.
    std::vector<std::uint8_t> reply(32, 0);
    reply[0] = 1;
    reply[1] = request[0];
    reply[2] = request[1];
    reply[3] = 255;
    // Advances only when a Tessera was placed, so the runs have no gaps even if empty sockets lie
    // between filled ones.
    std::size_t entry = 0;
    for (std::uint8_t& gem : target->gems)
    {
        if (gem == 0)
            continue;
        // The first free cell of the bags takes the Tessera back.
        for (std::size_t i = 24; i < slots_.size(); ++i)
            if (slots_[i].count == 0)
            {
                // Filling the cell here makes it occupied for the next socket's search, so two
                // Tessera cannot land in the same cell. The search starts at 24 to leave the worn
                // equipment alone.
                slots_[i] = {30, gem, 1, 0, {}};
                reply[4 + entry] = static_cast<std::uint8_t>(i / 24);
                reply[10 + entry] = static_cast<std::uint8_t>(i % 24);
                reply[16 + entry] = gem;
                reply[22 + entry] = 1;
                ++entry;
                break;
            }
        gem = 0;
    }
    money -= cost;
    PutU32(reply, 28, money);
    return native::WorldPacket{0x0802, reply};
}

// Uses one piece from each of three cells and makes a Tessera of id 2. The request lists the three
// groups first and then the three slots, the catalyst's place at 6 and 7 and its number at 8. A
// refusal is the single byte 1, a success 35 bytes starting with 0.
native::WorldPacket RealmInventory::randomCreation(std::uint16_t opcode, const std::vector<std::uint8_t>& request)
{
    std::vector<std::uint8_t> reply(35, 0);
    reply[0] = 1;
    if (request.size() < 13)
        return {opcode, {1}};
    std::array<RealmInventoryItem*, 3> materials{};
    for (std::size_t i = 0; i < 3; ++i)
    {
        materials[i] = cell(request[i], request[3 + i]);
        if (materials[i] == nullptr || materials[i]->count == 0)
            return {opcode, {1}};
    }
    // Group 0xFF stands for no catalyst. A place that does not exist also gives null and is
    // treated the same, as the catalyst is not required.
    RealmInventoryItem* catalyst = request[6] == 0xFF ? nullptr : cell(request[6], request[7]);
    // The free cell is looked for before anything is taken, so full bags refuse the creation with
    // all materials still in place.
    std::size_t free = slots_.size();
    for (std::size_t i = 24; i < slots_.size() && free == slots_.size(); ++i)
        if (slots_[i].count == 0)
            free = i;
    if (free == slots_.size())
        return {opcode, {1}};
    for (RealmInventoryItem* material : materials)
        material->count = static_cast<std::uint8_t>(material->count - 1);
    if (catalyst != nullptr)
        catalyst->count = catalyst->count > request[8] ? static_cast<std::uint8_t>(catalyst->count - request[8]) : 0;
    // The first free cell once the materials are used takes the new Tessera.
    for (std::size_t i = 24; i < free; ++i)
        if (slots_[i].count == 0)
        {
            // A material whose stack ran out may have left an empty cell ahead of the one found
            // before. The search ends at free, so the earlier result stands if there is none.
            free = i;
            break;
        }
    slots_[free] = {30, 2, 1, 0, {}};
    // The reply gives the new item's place, type and id at 1 to 4 and its count at 13; the bytes
    // between stay 0.
    reply[0] = 0;
    reply[1] = static_cast<std::uint8_t>(free / 24);
    reply[2] = static_cast<std::uint8_t>(free % 24);
    reply[3] = 30;
    reply[4] = 2;
    reply[13] = 1;
    return {opcode, reply};
}

// Turns two Varudez of one id into one of the next. With the demo's three of id 1 in bag 2 one
// stays there, and a Varudez of id 2 goes to cell 4 of bag 1, the first free one. The cube has to
// be present but is not used up.
native::WorldPacket RealmInventory::varudezCube(const std::vector<std::uint8_t>& request)
{
    constexpr std::uint8_t kTaken = 2;
    RealmInventoryItem* cube = request.size() < 4 ? nullptr : cell(request[0], request[1]);
    // Besides a missing cube this refuses another type than 95, and id 255, whose next id would
    // not fit the byte.
    if (cube == nullptr || cube->count == 0 || request[2] != 95 || request[3] == 255)
        return {0x080E, {1}};
    // Counts the pieces over all stacks in the bags, so two single ones will do, and notes the
    // first empty cell on the way.
    std::uint32_t held = 0;
    std::size_t free = slots_.size();
    for (std::size_t i = 24; i < slots_.size(); ++i)
    {
        if (slots_[i].count != 0 && slots_[i].type == 95 && slots_[i].typeId == request[3])
            held += slots_[i].count;
        if (slots_[i].count == 0 && free == slots_.size())
            free = i;
    }
    if (held < kTaken)
        return {0x080E, {1}};
    std::uint8_t left = kTaken;
    for (std::size_t i = 24; i < slots_.size() && left != 0; ++i)
        if (slots_[i].count != 0 && slots_[i].type == 95 && slots_[i].typeId == request[3])
        {
            // Takes what the stack has, at most what is still wanted, and goes on with the next
            // one. A stack emptied here may come before the free cell found earlier and then takes
            // the new item.
            const std::uint8_t used = std::min(left, slots_[i].count);
            slots_[i].count = static_cast<std::uint8_t>(slots_[i].count - used);
            left = static_cast<std::uint8_t>(left - used);
            if (slots_[i].count == 0 && i < free)
                free = i;
        }
    if (free == slots_.size())
        return {0x080E, {1}};
    slots_[free] = {95, static_cast<std::uint8_t>(request[3] + 1), 1, 0, {}};
    std::vector<std::uint8_t> reply(35, 0);
    reply[1] = static_cast<std::uint8_t>(free / 24);
    reply[2] = static_cast<std::uint8_t>(free % 24);
    reply[3] = 95;
    reply[4] = static_cast<std::uint8_t>(request[3] + 1);
    reply[13] = 1;
    return {0x080E, reply};
}

// Serves the list, the details, the creation and, for any other opcode, a refusal with 2. List and
// details are fixed data; only the creation looks at the bags, and it needs the items that the
// details name, so the two have to be kept in step.
native::WorldPacket RealmInventory::chaoticSquare(std::uint16_t opcode, const std::vector<std::uint8_t>& request)
{
    if (opcode == 0x0830)
    {
        // One recipe: type 30 in the first run and id 2 in the second, ten bytes further on. That
        // is the item the creation below puts into the bag.
        std::vector<std::uint8_t> list(24, 0);
        list[0] = 30;
        list[10] = 2;
        PutU32(list, 20, 1000);
        return {opcode, list};
    }
    if (opcode == 0x0831)
    {
        std::vector<std::uint8_t> detail(79, 0);
        PutU32(detail, 0, 5000);
        // Three runs of 25 bytes, types from 4, ids from 29 and counts from 54. The first two
        // columns are the ingredients, two of type 30 id 1 and one of type 25 id 4; the last
        // column is the product, one of type 30 id 2.
        detail[4] = 30, detail[29] = 1, detail[54] = 2;
        detail[5] = 25, detail[30] = 4, detail[55] = 1;
        detail[28] = 30, detail[53] = 2, detail[78] = 1;
        return {opcode, detail};
    }
    if (opcode != 0x0832)
        return {opcode, {2}};
    // Two Demo Tessera and a catalyst, from any stacks of the bags.
    const auto held = [&](std::uint8_t type, std::uint8_t id)
    {
        std::uint32_t count = 0;
        for (std::size_t i = 24; i < slots_.size(); ++i)
            if (slots_[i].count != 0 && slots_[i].type == type && slots_[i].typeId == id)
                count += slots_[i].count;
        return count;
    };
    // Takes pieces from as many stacks as needed, from the first bag cell on. It does not report a
    // shortage, so held has to confirm the number before.
    const auto take = [&](std::uint8_t type, std::uint8_t id, std::uint8_t count)
    {
        for (std::size_t i = 24; i < slots_.size() && count != 0; ++i)
            if (slots_[i].count != 0 && slots_[i].type == type && slots_[i].typeId == id)
            {
                const std::uint8_t used = std::min(count, slots_[i].count);
                slots_[i].count = static_cast<std::uint8_t>(slots_[i].count - used);
                count = static_cast<std::uint8_t>(count - used);
            }
    };
    // Both ingredients are tested before either is taken, so a refusal with 3 leaves the bags as
    // they were.
    if (request.size() < 12 || held(30, 1) < 2 || held(25, 4) < 1)
        return {opcode, {3}};
    take(30, 1, 2);
    take(25, 4, 1);
    // The search runs after the ingredients are gone, so a cell they emptied can take the product.
    for (std::size_t i = 24; i < slots_.size(); ++i)
        if (slots_[i].count == 0)
        {
            slots_[i] = {30, 2, 1, 0, {}};
            break;
        }
    return {opcode, {1}};
}

// Rolls new bonus digits for an item. Opcode 0x0806 names a rune stack first and the item second,
// and uses up a rune; the other form names just the item and costs nothing. The reply gives result
// 0, the item's place and its whole new code.
native::WorldPacket RealmInventory::recreate(std::uint16_t opcode, const std::vector<std::uint8_t>& request)
{
    const bool rune = opcode == 0x0806;
    if (request.size() < (rune ? 8u : 2u))
        return {opcode, {1}};
    RealmInventoryItem* item = rune ? cell(request[2], request[3]) : cell(request[0], request[1]);
    RealmInventoryItem* runes = rune ? cell(request[0], request[1]) : nullptr;
    if (item == nullptr || item->count == 0 || (rune && (runes == nullptr || runes->count == 0)))
        return {opcode, {1}};
    if (runes != nullptr)
        runes->count = static_cast<std::uint8_t>(runes->count - 1);
    // Counts 1 to 98 and starts over, so each roll gives other digits than the one before, in the
    // same order in each run. A test can therefore predict the code.
    rolls_ = static_cast<std::uint8_t>(rolls_ % 98 + 1);
    std::string code = item->craftCode.size() == 20 ? item->craftCode : std::string(20, '0');
    // Writes the same two digits for each of the nine stats, 18 digits in all. The last two are
    // the enhancement step and stay: the first roll on the demo sword gives 01 nine times and then
    // its 03.
    for (std::size_t stat = 0; stat < 9; ++stat)
    {
        code[2 * stat] = static_cast<char>('0' + rolls_ / 10);
        code[2 * stat + 1] = static_cast<char>('0' + rolls_ % 10);
    }
    item->craftCode = code;
    std::vector<std::uint8_t> reply{0, rune ? request[2] : request[0], rune ? request[3] : request[1]};
    reply.insert(reply.end(), code.begin(), code.end());
    reply.push_back(0);
    return {opcode, reply};
}

// Sells pieces from a bag for 10 gold each, whatever the item is. Worn equipment in group 0 cannot
// be sold. Status 0 means sold, and serveCharacter also waits for it before it sends a late trade
// invitation.
native::WorldPacket RealmInventory::shopSell(const std::vector<std::uint8_t>& request, std::uint32_t& money)
{
    if (request.size() < 3 || request[0] == 0 || request[0] > 5 || request[1] > 23 || request[2] == 0)
        return RealmShopReply(0x0703, 1, 0, 0, 0, 0, 0, money);
    RealmInventoryItem& cell = slots_[request[0] * 24u + request[1]];
    // Asking for more than the cell holds sells nothing, unlike a drop, which takes what is there.
    // The reply then tells the real count, so the client can correct itself.
    if (cell.count < request[2])
        return RealmShopReply(0x0703, 1, request[0], request[1], cell.type, cell.typeId, cell.count, money);
    cell.count = static_cast<std::uint8_t>(cell.count - request[2]);
    money += 10u * request[2];
    return RealmShopReply(0x0703, 0, request[0], request[1], cell.type, cell.typeId, cell.count, money);
}

native::WorldPacket RealmQuestCompletion(std::uint32_t npc, std::uint16_t quest)
{
    // Done with the first result; the second demo quest pays 100 gold.
    std::vector<std::uint8_t> reply(31, 0);
    // Repeats the NPC and the quest of the request, then a result of 1. The gold at 12 is set for
    // quest 2 alone.
    PutU32(reply, 0, npc);
    PutU16(reply, 4, quest);
    reply[6] = 1;
    PutU32(reply, 12, quest == 2 ? 100 : 0);
    return {kQuestComplete, std::move(reply)};
}

// Builds the 21-byte frame that puts an NPC into view: id, type, its number within that type, the
// position from byte 7 and a fixed 180 at the end. An id that is to appear elsewhere is removed
// with 0x0E02 first, as NextNpcService does.
native::WorldPacket RealmNpcFrame(std::uint32_t id, std::uint8_t type, std::uint16_t number, float x, float y, float z)
{
    std::vector<std::uint8_t> npc(21, 0);
    PutU32(npc, 0, id);
    npc[4] = type;
    PutU16(npc, 5, number);
    const float at[3] = {x, y, z};
    std::memcpy(npc.data() + 7, at, 12);
    PutU16(npc, 19, 180);
    return {0x0E01, std::move(npc)};
}

// Places two NPCs either side of the given point. In both forms the second is 8101, which is why
// the last step of the service chain has to take it away before it puts it in the first one's
// place.
std::vector<native::WorldPacket> NpcShopWorldScene(float x, float y, float z, bool services)
{
    // With the services the store keeper takes the merchant's place; the others follow it there
    // one after another (NextNpcService).
    return {services ? RealmNpcFrame(8105, 6, 1, x + 1.6f, y, z - 1.0f) : RealmNpcFrame(8100, 1, 1, x + 1.6f, y, z - 1.0f),
            RealmNpcFrame(8101, 2, 1, x - 2.5f, y, z - 1.0f)};
}

// The guild grounds' keepers: the store keeper serves the guild storage there, the registrar the
// service manager. The field map's NPCs are gone first (the client keeps NPCs until told).
constexpr std::uint16_t kGuildGroundsMap = 51;

std::vector<native::WorldPacket> GuildGroundsScene(float x, float y, float z)
{
    // The removals come first, then the two keepers of the new map at the places where NPCs stood
    // before, so nobody stands doubled.
    std::vector<native::WorldPacket> frames;
    const auto gone = [&](std::uint32_t id)
    {
        std::vector<std::uint8_t> payload(4, 0);
        PutU32(payload, 0, id);
        frames.push_back({0x0E02, std::move(payload)});
    };
    // Both id ranges are sent whole, whether or not a scene has spawned each of them. That spares
    // this function from knowing which scenes are on. An NPC with an id outside these ranges and
    // the list below has to be added here.
    for (std::uint32_t id = 8000; id < 8010; ++id)
        gone(id);
    for (std::uint32_t id = 8100; id <= kRealmTinkererId; ++id)
        gone(id);
    for (std::uint32_t id : {8130u, 8131u, 8140u, 8141u})
        gone(id);
    frames.push_back(RealmNpcFrame(8150, 6, 1, x + 1.6f, y, z - 1.0f));
    frames.push_back(RealmNpcFrame(8151, 11, 1, x - 2.5f, y, z - 1.0f));
    return frames;
}

std::vector<native::WorldPacket> NextNpcService(std::uint32_t done, float x, float y, float z, bool banker,
                                                bool remaker)
{
    struct Step
    {
        std::uint32_t done, next;
        std::uint8_t type;
        std::uint16_t number;
    };
    // Each row says who has served, who comes next, and the next one's type and number. When 8105
    // has served, 8104 takes its place, and so on to 8101, which has no row of its own and ends
    // the chain.
    static constexpr Step kChain[] = {{8105, 8104, 3, 1}, {8104, 8106, 13, 3}, {8106, 8107, 13, 1}, {8107, 8101, 2, 1}};
    // With the bank the banker serves between the skill sage and the ferryman.
    static constexpr Step kBankChain[] = {{8105, 8104, 3, 1},  {8104, 8106, 13, 3}, {8106, 8107, 13, 1},
                                          {8107, 8130, 1, 5}, {8130, 8101, 2, 1}};
    // With the remaker it serves between the skill sage and the ferryman.
    static constexpr Step kRemakerChain[] = {{8105, 8104, 3, 1},
                                             {8104, 8106, 13, 3},
                                             {8106, 8107, 13, 1},
                                             {8107, kRealmRemakerId, 1, 2},
                                             {kRealmRemakerId, kRealmTinkererId, 1, 3},
                                             {kRealmTinkererId, 8101, 2, 1}};
    // The bank goes before the remaker: with both on, the bank's chain is used and the remaker
    // does not appear.
    const std::span<const Step> chain = banker    ? std::span<const Step>(kBankChain)
                                        : remaker ? std::span<const Step>(kRemakerChain)
                                                  : std::span<const Step>(kChain);
    // Looks for the row of the NPC that has served. One that is not in the chain, or the last of
    // it, gives no frames, so callers can report each service without asking whether a chain is
    // running.
    for (const auto& step : chain)
        if (step.done == done)
        {
            std::vector<std::uint8_t> gone(4, 0), moved(4, 0);
            PutU32(gone, 0, done);
            PutU32(moved, 0, step.next);
            std::vector<native::WorldPacket> frames{{0x0E02, gone}};
            if (step.next == 8101)
                frames.push_back({0x0E02, moved}); // the ferryman leaves its own place for this one
            frames.push_back(RealmNpcFrame(step.next, step.type, step.number, x + 1.6f, y, z - 1.0f));
            return frames;
        }
    return {};
}

std::vector<native::WorldPacket> CraftersWorldScene(float x, float y, float z)
{
    std::vector<native::WorldPacket> frames;
    // Both crafters share type 1 and differ in their number, so the number alone decides which
    // service the client opens. They stand to the left and right of the given point.
    const auto spawn = [&](std::uint32_t id, std::uint16_t number, float dx, float dz)
    {
        std::vector<std::uint8_t> npc(21, 0);
        PutU32(npc, 0, id);
        npc[4] = 1;
        PutU16(npc, 5, number);
        const float at[3] = {x + dx, y, z + dz};
        std::memcpy(npc.data() + 7, at, 12);
        PutU16(npc, 19, 180);
        frames.push_back({0x0E01, std::move(npc)});
    };
    spawn(8102, 2, 1.4f, 1.2f);
    spawn(8103, 3, -1.4f, 1.2f);
    return frames;
}

// Sends the dye words of a character: its id, a count and 13 bytes for each place, the words low
// byte first. The entry has the same form as a dyed slot in CharacterRecord.
native::WorldPacket PlayerLooksFrame(std::uint32_t id,
                                     const std::vector<std::pair<std::uint8_t, std::array<std::uint32_t, 3>>>& places)
{
    std::vector<std::uint8_t> payload(5, 0);
    PutU32(payload, 0, id);
    payload[4] = static_cast<std::uint8_t>(places.size());
    for (const auto& [place, words] : places)
    {
        payload.push_back(place);
        for (const std::uint32_t word : words)
            for (int i = 0; i < 4; ++i)
                payload.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    }
    return {0xFE18, std::move(payload)};
}

native::WorldPacket PlayerTagFrame(std::uint32_t id, std::string_view text, std::uint32_t colour)
{
    std::vector<std::uint8_t> payload(10, 0);
    PutU32(payload, 0, id);
    payload[4] = 1;
    PutU32(payload, 5, colour);
    // The text is cut at 32 bytes and its length goes in front; no zero follows it.
    payload[9] = static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), 32));
    payload.insert(payload.end(), text.begin(), text.begin() + payload[9]);
    return {0xFE01, std::move(payload)};
}

native::WorldPacket AppearanceShortsFrame(std::uint32_t id, std::uint16_t title, std::uint16_t groundAura,
                                          std::uint16_t skillSkin, std::uint16_t companion)
{
    // The four numbers always travel together, so a change to one has to repeat the others: a 0
    // sent here replaces what the character had.
    std::vector<std::uint8_t> payload(12, 0);
    PutU32(payload, 0, id);
    PutU16(payload, 4, title);
    PutU16(payload, 6, groundAura);
    PutU16(payload, 8, skillSkin);
    PutU16(payload, 10, companion);
    return {0xFE02, std::move(payload)};
}

std::vector<native::WorldPacket> ChatWorldScene(std::uint32_t count)
{
    std::vector<native::WorldPacket> frames;
    // Several lines come from players 9001 and 9002 of ActorWorldScene, which exist only with at
    // least three actors. Id 9999 belongs to nobody and is there for lines from out of view.
    if (count < 3)
    {
        return frames;
    }
    auto text = [](std::vector<std::uint8_t>& payload, std::string_view line)
    {
        // The length counts the closing zero: "Party up?" has 9 characters and is sent as 10. It
        // takes one byte, so a line may have up to 254 characters.
        payload.push_back(static_cast<std::uint8_t>(line.size() + 1));
        payload.insert(payload.end(), line.begin(), line.end());
        payload.push_back(0);
    };
    auto byId = [&](std::uint16_t opcode, std::uint32_t id, std::string_view line)
    {
        std::vector<std::uint8_t> payload(4, 0);
        PutU32(payload, 0, id);
        text(payload, line);
        frames.push_back({opcode, std::move(payload)});
    };
    // For the kinds of chat that give the speaker's name instead of an id. The name takes 21 bytes
    // behind an optional prefix and is padded with zeros.
    auto byName = [&](std::uint16_t opcode, std::string_view prefix, std::string_view name, std::string_view line)
    {
        std::vector<std::uint8_t> payload(prefix.begin(), prefix.end());
        payload.resize(prefix.size() + 21, 0);
        std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 21), payload.begin() + prefix.size());
        text(payload, line);
        frames.push_back({opcode, std::move(payload)});
    };
    byId(0x1101, 9002, "Hello from Player2");
    byId(0x1101, 9999, "Nobody sees me");
    byId(0xF101, 9002, "Welcome, traveller");
    // The length is given explicitly because the prefix is a zero byte; built from the literal
    // alone the view would be empty and the whole frame one byte too short.
    byName(0x1102, std::string_view("\0", 1), "Player1", "A word in your ear");
    byName(0x1103, {}, "Player3", "Selling apples");
    byName(0x1108, {}, "Realm", "The market opens at dusk");
    byId(0x1112, 0, "Double rewards today");
    frames.push_back({0x1106, {}});
    // The notices: Player2 refuses an invitation, the game clock, a countdown and two events.
    frames.push_back({0x0224, {0x2A, 0x23, 0, 0, 1}});
    // Reads low byte first, like the id in the frame above, where 2A 23 is 9002. This one is
    // 0x2710, or 10000.
    frames.push_back({0x0404, {0x10, 0x27, 0, 0}});
    frames.push_back({0xB105, {0x41, 0, 0, 0}});
    // This kind counts its text in two bytes and, unlike the chat lines, without a closing zero.
    // The high byte is fixed at 0, so a line must stay below 256 bytes.
    auto event = [&](std::string_view line)
    {
        std::vector<std::uint8_t> payload{static_cast<std::uint8_t>(line.size()), 0};
        payload.insert(payload.end(), line.begin(), line.end());
        frames.push_back({0xF106, std::move(payload)});
    };
    event("EVENTMSG-1-250");
    event("Harvest festival-tonight");
    // GM frames: a result of success, a GM notice and a position answer.
    frames.push_back({0xF501, {0, 0}});
    const std::string_view notice = "Server restarts soon";
    std::vector<std::uint8_t> gmNotice{static_cast<std::uint8_t>(notice.size() + 1)};
    gmNotice.insert(gmNotice.end(), notice.begin(), notice.end());
    gmNotice.push_back(0);
    frames.push_back({0xF906, std::move(gmNotice)});
    std::vector<std::uint8_t> where(14, 0);
    where[0] = 3;
    const float x = 100.7f, z = -5.2f;
    // x goes to byte 2 and z to byte 10; the four bytes between them are the height and stay 0.
    std::memcpy(where.data() + 2, &x, 4);
    std::memcpy(where.data() + 10, &z, 4);
    frames.push_back({0xFA08, std::move(where)});
    // Every other kind of chat: a party line, a yell, a guild and an area line, a monster's words,
    // and a yell from out of view; two more refusals (three in all).
    byId(0x1105, 9002, "Party up?");
    byId(0x1107, 9001, "Over here!");
    byId(0x1107, 9999, "Nobody hears me");
    byName(0x1104, {}, "Player2", "Guild meeting at noon");
    byName(0x1111, {}, "Player1", "Wolves in the east");
    frames.push_back({0x1109, {0, 0x59, 0x1B, 0, 0, 6, 'G', 'r', 'r', 'r', '!', 0}}); // monster 7001
    // Player1 wears the tag "Warden" (PlayerTagFrame, sent before the scene) on its GM-form line.
    byId(0xF101, 9001, "Mind the gate");
    frames.push_back({0x1106, {}});
    frames.push_back({0x1106, {}});
    // Two failed GM requests (a request the server names, and one it does not), the authority
    // confirmed and a count of users.
    frames.push_back({0xF501, {0x05, 0xFA}});
    // Low byte first, this payload names 0x1234 and the one before it 0xFA05. Zeros, as in the
    // first 0xF501 of this scene, mean success.
    frames.push_back({0xF501, {0x34, 0x12}});
    frames.push_back({0xF601, {0}});
    frames.push_back({0xF70A, {30, 0}});
    return frames;
}

namespace
{

std::string RealmGmRequestEvent(const native::WorldPacket& request)
{
    // Writes the opcode in upper case and the whole payload in lower-case hexadecimal, so a test
    // can compare each byte: 0xF701 with the bytes 01 AB gives "gm-request F701 01ab".
    static constexpr char kHexDigits[] = "0123456789abcdef";
    char head[32];
    std::snprintf(head, sizeof head, "gm-request %04X ", request.opcode);
    std::string event = head;
    for (const std::uint8_t byte : request.payload)
    {
        event.push_back(kHexDigits[byte >> 4]);
        event.push_back(kHexDigits[byte & 0x0F]);
    }
    return event;
}

// The character query reply: Bob of level 10 on NORMAL with 70000 experience and 5 money,
// values 1 to 10 at the given width, and one item (kind 1, number 1, durability 500, craft "AB").
native::WorldPacket RealmGmCharacterReply(bool wide)
{
    // Ten values of width w from byte 11, then the item count at 10w + 14 and the item. The wide
    // form has 55 bytes in front of the item, the narrow one 35. Only the low byte of each value
    // is written, which is enough for 1 to 10.
    const std::size_t w = wide ? 4 : 2;
    std::vector<std::uint8_t> p(10 * w + 15, 0);
    p[0] = 1;
    p[1] = 10;
    PutU32(p, 3, 70000);
    PutU32(p, 7, 5);
    for (std::size_t i = 0; i < 10; ++i)
        p[11 + i * w] = static_cast<std::uint8_t>(i + 1);
    p[10 * w + 14] = 1;
    std::vector<std::uint8_t> item(32, 0);
    item[1] = 1;
    item[2] = 1;
    item[3] = 0xF4;
    item[4] = 0x01;
    item[11] = 'A';
    item[12] = 'B';
    p.insert(p.end(), item.begin(), item.end());
    return {0xF901, std::move(p)};
}

} // namespace

// The first answer is always the result. A request with the word "Nobody" anywhere in its payload
// is refused with 5 and gets no more; otherwise some opcodes add a second frame. The compare with
// "Aria" includes the closing zero, so a longer name that starts the same does not match.
std::vector<native::WorldPacket> RealmGmAnswers(const native::WorldPacket& request, bool wide)
{
    const std::string_view bytes(reinterpret_cast<const char*>(request.payload.data()), request.payload.size());
    const bool refused = bytes.find("Nobody") != std::string_view::npos;
    std::vector<native::WorldPacket> answers{{0xF501, {static_cast<std::uint8_t>(refused ? 5 : 0), 0}}};
    if (refused)
        return answers;
    if (request.opcode == 0xF901)
        answers.push_back(RealmGmCharacterReply(wide));
    else if (request.opcode == 0xFA0B)
    {
        // A chat watch: the watched character's next line is relayed at once.
        std::vector<std::uint8_t> listen(22, 0);
        // The watched name fills 21 bytes, the length follows at 21 without counting a zero, and
        // the words come behind it.
        std::memcpy(listen.data(), "Bob", 3);
        const std::string_view said = "meet me by the well";
        listen[21] = static_cast<std::uint8_t>(said.size());
        listen.insert(listen.end(), said.begin(), said.end());
        answers.push_back({0xF502, std::move(listen)});
    }
    else if (request.opcode == 0xF802 || request.opcode == 0xF803)
        answers.push_back({request.opcode, {}}); // the bags or the equipment are emptied
    else if (request.opcode == 0xF701 && request.payload.size() >= 5 &&
             bytes.substr(5).starts_with(std::string_view("Aria\0", 5)))
        // A value set on the realm's own GM character (its first) comes back as the stat field.
        answers.push_back({0xF701, {request.payload.begin(), request.payload.begin() + 5}});
    return answers;
}

// The effect scene: revenge levels 1, 3 and 0 for players 9001 to 9003 (the actor scene's
// players that stay; the last clears nothing: none was stored), a server effect (the portal's,
// effect 5) on monster 7001 (one that stays) and one on the character itself (the level-up's,
// effect 3).
std::vector<native::WorldPacket> EffectWorldScene(std::uint32_t ownId, std::uint16_t ownTitle, std::uint8_t ownFaction,
                                                  std::optional<std::array<float, 3>> scout)
{
    std::vector<native::WorldPacket> out;
    const std::uint32_t levels[3] = {1, 3, 0};
    // Walks three players and three levels side by side. Each gets its own frame, also the last
    // with level 0.
    for (std::uint32_t i = 0; i < 3; ++i)
    {
        std::vector<std::uint8_t> p(8, 0);
        PutU32(p, 0, 9001 + i);
        PutU32(p, 4, levels[i]);
        out.push_back({0x0229, p});
    }
    std::vector<std::uint8_t> onMonster(9, 0);
    // The first byte tells what the id stands for: 1 for a monster here, 0 for a character in the
    // next frame, where it is left as it starts.
    onMonster[0] = 1;
    PutU32(onMonster, 1, 7001);
    PutU32(onMonster, 5, 5);
    out.push_back({0x3402, onMonster});
    std::vector<std::uint8_t> onSelf(9, 0);
    PutU32(onSelf, 1, ownId);
    PutU32(onSelf, 5, 3);
    out.push_back({0x3402, onSelf});
    out.push_back(AppearanceShortsFrame(ownId, ownTitle, 1001, 2002));
    out.push_back(AppearanceShortsFrame(9002, 0, 1001));
    // The third player carries the night owl on its shoulder.
    out.push_back(AppearanceShortsFrame(9003, 0, 0, 0, 4001));
    if (scout)
    {
        // Added only when a place for it is given. Its position and its looks come in two frames
        // that share this id, the position first.
        constexpr std::uint32_t kScout = 9010;
        const auto putFloat = [](std::vector<std::uint8_t>& p, std::size_t at, float v)
        { std::memcpy(p.data() + at, &v, 4); };
        std::vector<std::uint8_t> seen(27, 0);
        PutU32(seen, 0, kScout);
        putFloat(seen, 7, (*scout)[0]);
        putFloat(seen, 11, (*scout)[1]);
        putFloat(seen, 15, (*scout)[2]);
        out.push_back({0x0201, seen});
        // Race 0 (faction 0) against faction 1, else race 2 (faction 1); the demo's armour.
        std::vector<std::uint8_t> looks(19 + 3 * 17 + 21 + 6, 0);
        PutU32(looks, 0, kScout);
        // Chosen from the player's faction so that the scout is always of the other one.
        looks[7] = ownFaction != 0 ? 0 : 2;
        looks[11] = 2;
        const std::array<std::uint8_t, 5> worn{17, 18, 20, 21, 1};
        for (std::size_t e = 0; e < worn.size(); ++e)
        {
            // The pieces go to places 1 to 5. Place 0, where other scenes put type 16, stays
            // empty, so the face can be seen.
            looks[19 + 3 * (e + 1)] = worn[e];
            looks[20 + 3 * (e + 1)] = 1;
        }
        std::memcpy(looks.data() + 19 + 3 * 17, "Scout", 5);
        out.push_back({0x0303, looks});
    }
    return out;
}

// Three frames for one character: its place, its looks and its speed classes. ShooterThrowFrame
// names the same id later, so this scene has to be sent before the first throw.
std::vector<native::WorldPacket> ShooterWorldScene(const std::array<float, 3>& at)
{
    std::vector<std::uint8_t> seen(27, 0);
    PutU32(seen, 0, kShooterId);
    std::memcpy(seen.data() + 7, &at[0], 4);
    std::memcpy(seen.data() + 11, &at[1], 4);
    std::memcpy(seen.data() + 15, &at[2], 4);
    // Race 0 in the demo's armour, the javelin (type 59, id 1) in the main hand.
    std::vector<std::uint8_t> looks(19 + 3 * 17 + 21 + 6, 0);
    PutU32(looks, 0, kShooterId);
    looks[11] = 2;
    const std::array<std::uint8_t, 5> worn{17, 18, 20, 21, 59};
    for (std::size_t e = 0; e < worn.size(); ++e)
    {
        looks[19 + 3 * (e + 1)] = worn[e];
        looks[20 + 3 * (e + 1)] = 1;
    }
    std::memcpy(looks.data() + 19 + 3 * 17, "Hunter", 6);
    // Its speed classes: attack speed 6 (with the javelin's speed 4 its throws play at 38 frames
    // a second), the running gait 2.
    std::vector<std::uint8_t> speeds(6, 0);
    PutU32(speeds, 0, kShooterId);
    speeds[4] = 6;
    speeds[5] = 2;
    return {{0x0201, seen}, {0x0303, looks}, {0x051C, speeds}};
}

native::WorldPacket ShooterThrowFrame(std::uint32_t monster, bool wide)
{
    // Nine bytes of head and three values of two or four bytes give 15 or 21. Only the first value
    // is set; width has to match the client's form, as the frame does not tell which one it is.
    std::vector<std::uint8_t> p(wide ? 21 : 15, 0);
    p[0] = 0; // a hit
    PutU32(p, 1, kShooterId);
    PutU32(p, 5, monster);
    if (wide)
        PutU32(p, 9, 3);
    else
        PutU16(p, 9, 3);
    return {0x0503, p};
}

// One result of each of the four skill opcodes, a further result against a second monster, a blow
// by that monster on the player and the start of a cast. All lengths depend on the value width: a
// narrow 0x0511 has 12 + 6 + 1 = 19 bytes, a wide drain 12 + 24 = 36.
std::vector<native::WorldPacket> SkillWorldScene(std::uint32_t ownId, std::uint32_t monsterId, bool wide)
{
    const std::size_t width = wide ? 4 : 2;
    // Writes three values side by side with only the first one set. In the narrow form they are
    // cut to 16 bits.
    const auto values = [&](std::vector<std::uint8_t>& p, std::size_t at, std::uint32_t first)
    {
        for (std::size_t i = 0; i < 3; ++i)
        {
            const std::uint32_t v = i == 0 ? first : 0;
            if (wide)
                PutU32(p, at + i * width, v);
            else
                PutU16(p, at + i * width, static_cast<std::uint16_t>(v));
        }
    };
    const auto result = [&](std::uint16_t opcode, std::uint32_t target, bool draining, std::uint16_t skill = 1)
    {
        // status, caster, target, skill id, level, three values; a drain adds what the caster gains.
        std::vector<std::uint8_t> p(12 + 3 * width * (draining ? 2 : 1) + (opcode == 0x0511 ? 1 : 0), 0);
        // Status byte, caster, target, skill and level in 12 bytes, then the values. A drain has a
        // second group of three behind the first for what the caster gains.
        p[0] = 1;
        PutU32(p, 1, ownId);
        PutU32(p, 5, target);
        PutU16(p, 9, skill);
        p[11] = 1;
        values(p, 12, 25);
        if (draining)
            values(p, 12 + 3 * width, 5);
        return native::WorldPacket{opcode, std::move(p)};
    };
    std::vector<native::WorldPacket> frames{result(0x0511, ownId, false), result(0x0512, ownId, true),
                                            result(0x0517, monsterId, false), result(0x0518, monsterId, true),
                                            result(0x0517, monsterId + 1, false, 29)};
    // result, source, target, slot, skill id, level 100, three values
    std::vector<std::uint8_t> hit(13 + 3 * width, 0);
    PutU32(hit, 1, monsterId + 1);
    PutU32(hit, 5, ownId);
    PutU16(hit, 10, 1);
    hit[12] = 100;
    values(hit, 13, 12);
    frames.push_back({0x060B, std::move(hit)});
    // The own character starts casting the spell 29 (caster, target, skill, level).
    std::vector<std::uint8_t> cast(11, 0);
    PutU32(cast, 0, ownId);
    PutU32(cast, 4, monsterId + 1);
    PutU16(cast, 8, 29);
    cast[10] = 1;
    frames.push_back({0x0510, std::move(cast)});
    return frames;
}

std::vector<native::WorldPacket> SkillsEntryFrames()
{
    // Learned: Demo Strike (slot 0), Demo Guard (slot 1, ready), Demo Bolt (slot 2, 3 s left),
    // Demo Quake (slot 4; slot 3 is Demo Focus's once learned).
    std::vector<std::uint8_t> learned(1 + 4 * 8, 0);
    // Four skills of eight bytes each: id, level 1, the slot, and the seconds of cooldown left.
    // SkillUseReply turns the same slots back into the same ids, so a change to the table below
    // needs one there.
    learned[0] = 4;
    const std::array<std::array<std::uint16_t, 3>, 4> skills{{{1, 0, 0}, {2, 1, 0}, {29, 2, 3}, {53, 4, 0}}};
    for (std::size_t i = 0; i < skills.size(); ++i)
    {
        PutU16(learned, 1 + i * 8, skills[i][0]);
        learned[1 + i * 8 + 2] = 1;
        learned[1 + i * 8 + 3] = static_cast<std::uint8_t>(skills[i][1]);
        PutU32(learned, 1 + i * 8 + 4, skills[i][2]);
    }
    // The first bar: Demo Guard on key 1, Demo Bolt on key 2, Demo Strike on key 3, Demo Quake
    // on key 8; the bars show pages 0, 1 and 5.
    std::vector<std::uint8_t> slots{5};
    for (const auto& [cell, id] :
         std::array<std::pair<std::uint8_t, std::uint16_t>, 4>{{{0, 2}, {1, 29}, {2, 1}, {7, 53}}})
    {
        // An entry takes five bytes: bar, cell, the kind 100 for a skill and the id low byte
        // first. Cells are counted from 0, so cell 0 is key 1.
        slots.insert(slots.end(), {0, cell, 100, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8)});
    }
    // The second potion cell (X) holds the potion stack of bag 1, cell 0 (Z, the first cell's
    // key, stays the pick-up key while its cell is empty).
    slots.insert(slots.end(), {100, 1, 1, 0, 0});
    // The count began at 5 for the four skills and the page entry that follows. The potion cell
    // makes it 6; an entry added here needs the count raised as well.
    ++slots[0];
    slots.insert(slots.end(), {21, 1, 255, 0, 0});
    return {{0x0108, learned}, {kList010B, slots}};
}

// Brings the shover into view two units beside the character, puts the effect on and then tells
// the result of its skill. The place comes first so that the result names a caster the client
// already knows.
std::vector<native::WorldPacket> ShoveScene(std::uint32_t ownId, const std::array<float, 3>& ownAt, bool wide)
{
    std::vector<native::WorldPacket> out;
    std::vector<std::uint8_t> seen(27, 0);
    PutU32(seen, 0, kShoverId);
    const float shover[3] = {ownAt[0] - 2.0f, ownAt[1], ownAt[2]};
    std::memcpy(seen.data() + 7, shover, sizeof shover);
    out.push_back({0x0201, seen});
    std::vector<std::uint8_t> effect(7, 0);
    PutU32(effect, 0, kShoveEffectKey);
    PutU16(effect, 4, 30);
    effect[6] = 1;
    out.push_back({0x050D, effect});
    // status 0, caster, target, skill, level, three values and the caster's three.
    std::vector<std::uint8_t> result(12 + 3 * (wide ? 4 : 2) * 2, 0);
    PutU32(result, 1, kShoverId);
    PutU32(result, 5, ownId);
    PutU16(result, 9, 30);
    result[11] = 1;
    out.push_back({0x0512, result});
    return out;
}

std::vector<native::WorldPacket> SkillUseReply(std::uint32_t ownId, std::uint16_t opcode, std::uint8_t slot,
                                               std::uint32_t target, bool ready, bool wide)
{
    // Finds the skill by its slot, with the same pairs as the learned list; a slot that is not in
    // it counts as skill 1.
    const std::uint16_t skill = slot == 1 ? 2 : slot == 2 ? 29 : slot == 4 ? 53 : 1;
    std::vector<native::WorldPacket> out;
    // The cast is the first frame whenever the skill is ready. serveCharacter relies on this: for
    // the guard it sends frame 0 at once and holds back the ones after it.
    if (ready)
    {
        std::vector<std::uint8_t> cast(11, 0);
        PutU32(cast, 0, ownId);
        PutU32(cast, 4, target);
        PutU16(cast, 8, skill);
        cast[10] = 1;
        out.push_back({0x0510, cast});
    }
    // The result: status 0, or 9 (still cooling down); three values and, for 0x0511, the extra byte.
    std::vector<std::uint8_t> result(12 + 3 * (wide ? 4 : 2) + (opcode == 0x0511 ? 1 : 0), 0);
    result[0] = ready ? 0 : 9;
    PutU32(result, 1, ownId);
    PutU32(result, 5, target);
    PutU16(result, 9, skill);
    result[11] = 1;
    out.push_back({opcode, result});
    if (ready && skill == 2)
    {
        // The guard's effect on the character (effect key, skill, level).
        std::vector<std::uint8_t> effect(7, 0);
        PutU32(effect, 0, kGuardEffectKey);
        PutU16(effect, 4, skill);
        effect[6] = 1;
        out.push_back({0x050D, effect});
    }
    return out;
}

// Sets up count monsters, NPCs and players in rows and then moves, hurts, kills and removes some
// of them. Monsters are 7000 + i, NPCs 8000 + i and players 9000 + i. Even monsters die and each
// third one leaves, so with a count of 6 monsters 7001 and 7005 are present and alive at the end;
// other scenes aim at these two. With a count of 0 nothing is built, not even the player's own
// values.
std::vector<native::WorldPacket> ActorWorldScene(std::uint32_t ownId, std::uint32_t count, bool wide, float originX,
                                                 float originY, float originZ, std::uint8_t ownSpeed, bool mixedKinds)
{
    std::vector<native::WorldPacket> frames;
    if (count == 0)
        return frames;
    const std::size_t w = wide ? 4 : 2;
    auto putFloat = [](std::vector<std::uint8_t>& p, std::size_t at, float v) { std::memcpy(p.data() + at, &v, 4); };
    // The extended client reads these values with four bytes and the other with two. Each frame
    // that holds some is sized with w as well, so the two must not be mixed.
    auto putValue = [&](std::vector<std::uint8_t>& p, std::size_t at, std::uint32_t v)
    {
        if (wide)
            PutU32(p, at, v);
        else
            PutU16(p, at, static_cast<std::uint16_t>(v));
    };
    auto add = [&](std::uint16_t opcode, std::vector<std::uint8_t> p) { frames.push_back({opcode, std::move(p)}); };
    auto damage = [&](std::uint32_t target, std::uint32_t amount)
    {
        std::vector<std::uint8_t> p(8 + 3 * w, 0);
        PutU32(p, 0, ownId);
        PutU32(p, 4, target);
        putValue(p, 8, amount);
        add(0x051B, std::move(p));
    };
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const float x = originX + 20.0f + static_cast<float>(i), z = originZ + 30.0f;
        std::vector<std::uint8_t> monster(15, 0);
        PutU32(monster, 0, 7000 + i);
        // With mixed kinds, numbers 1, 9, 17 and so on become monsters of kind 2; without them all
        // are of kind 1.
        PutU16(monster, 5, mixedKinds && i % 8 == 1 ? 2 : 1);
        putFloat(monster, 7, x);
        putFloat(monster, 11, z);
        add(0x0601, monster);
        std::vector<std::uint8_t> npc(21, 0);
        PutU32(npc, 0, 8000 + i);
        npc[4] = 8;
        PutU16(npc, 5, 2);
        putFloat(npc, 7, x);
        putFloat(npc, 11, originY + 1.0f);
        // Mixed, the NPCs stand behind the monsters and stroll toward them, facing the viewer.
        putFloat(npc, 15, z + (mixedKinds ? -5.0f : 5.0f));
        PutU16(npc, 19, static_cast<std::uint16_t>(90 * i));
        add(0x0E01, npc);
    }
    for (std::uint32_t i = 0; i < count; ++i)
    {
        std::vector<std::uint8_t> move(13, 0);
        PutU32(move, 0, 7000 + i);
        move[4] = static_cast<std::uint8_t>(i % 2);
        putFloat(move, 5, originX + 25.0f + static_cast<float>(i));
        putFloat(move, 9, originZ + 35.0f);
        add(0x0603, move);
        std::vector<std::uint8_t> npcMove(17, 0);
        PutU32(npcMove, 0, 8000 + i);
        // Mixed, they end their stroll past the row's far end: standing among the monsters, a
        // keeper in the line of a monster takes the click meant for it (a click chooses NPCs first).
        putFloat(npcMove, 5, originX + (mixedKinds ? 32.0f : 22.0f) + static_cast<float>(i));
        putFloat(npcMove, 9, originY + 1.0f);
        putFloat(npcMove, 13, originZ + 36.0f);
        add(0x0E03, npcMove);
        std::vector<std::uint8_t> report(12, 0);
        PutU32(report, 0, 7000 + i);
        PutU32(report, 4, 100);
        PutU32(report, 8, 100);
        add(0x0608, report);
        // The report just above gives the monster 100 of 100 hit points, so this leaves 60.
        damage(7000 + i, 40);
    }
    for (std::uint32_t i = 0; i < count; i += 2)
    {
        std::vector<std::uint8_t> death(9, 0);
        PutU32(death, 0, 7000 + i);
        death[4] = 1;
        PutU32(death, 5, ownId);
        add(0x0606, death);
        // The 60 points left from the round before. The death frame has already gone out, so this
        // blow reaches a monster that is dying.
        damage(7000 + i, 60);
    }
    for (std::uint32_t i = 0; i < count; ++i)
    {
        std::vector<std::uint8_t> id(4, 0);
        // The removals come after the moves, blows and deaths, so each frame names an actor that
        // is still there. Monsters go by thirds and NPCs by fourths, which leaves different gaps
        // in the two rows.
        if (i % 3 == 0)
        {
            PutU32(id, 0, 7000 + i);
            add(0x0602, id);
        }
        if (i % 4 == 0)
        {
            PutU32(id, 0, 8000 + i);
            add(0x0E02, id);
        }
    }
    // Players (ids 9000 on), beside the NPCs: in view, their looks (17 slots, a name), a walk,
    // hit points; the odd ones die, every fourth one leaves.
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const std::uint32_t id = 9000 + i;
        // The same layout as in NeighbourWorldScene. Player i stands one unit further along x and
        // is turned 45 degrees more than the one before.
        std::vector<std::uint8_t> seen(27, 0);
        PutU32(seen, 0, id);
        PutU16(seen, 5, static_cast<std::uint16_t>(45 * i));
        putFloat(seen, 7, originX + 26.0f + static_cast<float>(i));
        putFloat(seen, 15, originZ + 38.0f);
        add(0x0201, seen);
        std::vector<std::uint8_t> looks(19 + 3 * 17 + 21 + 6, 0);
        PutU32(looks, 0, id);
        // Race, mode, hair, face, body size, class and sex, then the demo's armour and sword
        // (plain for the even players, dark with a helmet for the odd ones).
        const std::array<std::uint8_t, 7> appearance{static_cast<std::uint8_t>(i % 4), 0, 0, 0, 2,
                                                     static_cast<std::uint8_t>(i % 6),
                                                     static_cast<std::uint8_t>(i % 2)};
        std::copy(appearance.begin(), appearance.end(), looks.begin() + 7);
        // Even players get armour pieces of id 1, odd ones of id 2, so neighbours in the row look
        // different.
        const std::uint8_t piece = static_cast<std::uint8_t>(1 + i % 2);
        const std::array<std::pair<std::uint8_t, std::uint8_t>, 6> worn{
            {{static_cast<std::uint8_t>(i % 2 == 1 ? 16 : 0), piece}, {17, piece}, {18, piece}, {20, piece},
             {21, piece}, {1, 1}}};
        for (std::size_t e = 0; e < worn.size(); ++e)
        {
            looks[19 + 3 * e] = worn[e].first;
            // An empty place must have id 0 along with type 0; for the even players that is the
            // helmet's place.
            looks[20 + 3 * e] = worn[e].first != 0 ? worn[e].second : 0;
        }
        // The even players wear the demo's wings (type 121, id 1) at their wing place (16).
        if (i % 2 == 0)
        {
            looks[19 + 3 * 16] = 121;
            looks[20 + 3 * 16] = 1;
        }
        std::snprintf(reinterpret_cast<char*>(looks.data() + 19 + 3 * 17), 21, "Player%u", i);
        add(0x0303, looks);
        std::vector<std::uint8_t> walk(19, 0);
        PutU32(walk, 0, id);
        putFloat(walk, 7, originX + 27.0f + static_cast<float>(i));
        putFloat(walk, 15, originZ + 40.0f);
        add(0x0501, walk);
        std::vector<std::uint8_t> health(8, 0);
        PutU32(health, 0, id);
        PutU32(health, 4, 300);
        add(0x0505, health);
        // With the rule below, player 9002 is neither killed nor removed as soon as there are
        // three, which is why the riding state is given to it and several later scenes speak
        // through it.
        if (i % 2 == 1)
        {
            // Defeated by the player: a kill report of kind 1 naming the player as the other.
            std::vector<std::uint8_t> death(9, 0);
            PutU32(death, 0, id);
            death[4] = 1;
            PutU32(death, 5, ownId);
            add(0x0504, death);
        }
        if (i % 4 == 0)
        {
            std::vector<std::uint8_t> gone(4, 0);
            PutU32(gone, 0, id);
            add(0x0202, gone);
        }
    }
    // The third player rides: transformation state 14, the mount of its race's first record.
    if (count > 2)
    {
        std::vector<std::uint8_t> rider(13, 0);
        PutU32(rider, 0, 9002);
        rider[4] = 14;
        add(0x051D, rider);
    }
    // The player's own frames come last: the full values, then the current ones, a blow against
    // the character and its level. The later ones refine what the first has set.
    std::vector<std::uint8_t> own(14, 0);
    PutU32(own, 0, ownId);
    PutU32(own, 4, 500);
    PutU32(own, 8, 500);
    own[13] = ownSpeed; // the move speed the first frame of the world announced
    add(0x0301, own);
    std::vector<std::uint8_t> current(16, 0);
    PutU32(current, 0, ownId);
    PutU32(current, 4, 450);
    PutU32(current, 8, 40);
    PutU32(current, 12, 30);
    add(0x0505, current);
    std::vector<std::uint8_t> hit(11 + 3 * w, 0);
    PutU32(hit, 4, ownId);
    putValue(hit, 11, 50);
    add(0x0514, hit);
    // Level at 4, two values of width w from 6, then two four-byte numbers behind them: 18 bytes
    // in the narrow form and 22 in the wide one.
    std::vector<std::uint8_t> level(14 + 2 * w, 0);
    PutU32(level, 0, ownId);
    PutU16(level, 4, 2);
    putValue(level, 6, 5);
    putValue(level, 6 + w, 1);
    PutU32(level, 6 + 2 * w, 100);
    PutU32(level, 10 + 2 * w, 400);
    add(0x051E, level);
    return frames;
}

constexpr std::uint16_t kCompanionRequest = 0xFE40;
constexpr std::uint16_t kCompanionKindOfRealm = 4002; // the night owl circles above its owner

// Fifteen bytes: the result, the companion's kind, then the rest time still left at 7 and the
// whole of it at 11. The reader expects the first not to exceed the second, which
// CompanionWorldScene breaks on purpose.
std::vector<std::uint8_t> CompanionResultFrame(std::uint8_t result, std::uint32_t remaining, std::uint32_t total)
{
    std::vector<std::uint8_t> p(15, 0);
    p[0] = result;
    PutU16(p, 1, kCompanionKindOfRealm); // the companion the character has
    PutU32(p, 7, remaining);
    PutU32(p, 11, total);
    return p;
}

// Ability 2 (the bosses nearby) flies to no item: its target id is 0.
std::vector<std::uint8_t> CompanionFlightFrame(std::uint32_t ownerId, std::uint32_t reportId, std::uint8_t ability,
                                               const std::array<float, 3>& point)
{
    // The report number at 6 joins this flight to the marks frame with the same number. Bytes 11
    // to 14 are the target id and stay 0, the point follows at 15.
    std::vector<std::uint8_t> p(27, 0);
    PutU32(p, 0, ownerId);
    PutU16(p, 4, kCompanionKindOfRealm);
    PutU32(p, 6, reportId);
    p[10] = ability;
    for (std::size_t i = 0; i < 3; ++i)
        std::memcpy(p.data() + 15 + 4 * i, &point[i], 4);
    return p;
}

// The monsters a report marks for durationMs: the realm's actors that stay (the odd ones of
// the actor scene).
std::vector<std::uint8_t> CompanionMarksFrame(std::uint32_t reportId, std::uint32_t durationMs,
                                              const std::vector<std::uint32_t>& ids)
{
    // Nine bytes of head and four for each id. The count has one byte, so a report can mark up to
    // 255 monsters.
    std::vector<std::uint8_t> p(9 + 4 * ids.size(), 0);
    PutU32(p, 0, reportId);
    PutU32(p, 4, durationMs);
    p[8] = static_cast<std::uint8_t>(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        PutU32(p, 9 + 4 * i, ids[i]);
    return p;
}

// The companion messages of a world, each well formed and then broken by one rule its reader
// checks, after the feature announcement that says the server offers companions.
std::vector<native::WorldPacket> CompanionWorldScene(std::uint32_t ownId, const std::array<float, 3>& near)
{
    std::vector<native::WorldPacket> frames;
    frames.push_back({0xFE12, {255, 0x40, 0x00, 0, 0, 0, 0}});
    frames.push_back({0xFE41, CompanionResultFrame(0, 0, 300000)});
    frames.push_back({0xFE41, CompanionResultFrame(2, 5000, 4000)}); // more rest left than in all
    frames.push_back({0xFE42, CompanionFlightFrame(ownId, 1, 2, near)});
    frames.push_back({0xFE42, CompanionFlightFrame(ownId, 2, 9, near)}); // no ability 9
    const std::vector<std::uint8_t> marks = CompanionMarksFrame(1, 20000, {7001});
    // Kept in a variable so that the broken copy below can differ in the count alone.
    frames.push_back({0xFE43, marks});
    std::vector<std::uint8_t> shortMarks = marks;
    shortMarks[8] = 2; // two ids announced, one sent
    frames.push_back({0xFE43, shortMarks});
    std::vector<std::uint8_t> appraisal(22, 0);
    PutU32(appraisal, 0, 31);
    appraisal[4] = 1;
    appraisal[5] = 3;
    appraisal[6] = 1;
    appraisal[7] = 2;
    PutU32(appraisal, 8, 120);
    PutU32(appraisal, 12, 480);
    PutU16(appraisal, 16, 10);
    frames.push_back({0xFE44, appraisal});
    // The same appraisal again with just its slot changed, so a refusal can have no other cause.
    // Slots run from 0 to 23.
    appraisal[5] = 24; // past the bag's 24 slots
    frames.push_back({0xFE44, appraisal});
    frames.push_back({0xFE45, {5, 0, 0, 0, 0}});
    frames.push_back({0xFE45, {0, 0, 0, 0, 3}}); // no item id
    return frames;
}

// Frame i is of kind i modulo 14, so the burst is the same in each run and 28 frames hold each
// kind twice. Most payloads carry i somewhere, which keeps frames of one kind apart.
std::vector<native::WorldPacket> MixedWorldBurst(std::uint32_t ownId, std::uint32_t count)
{
    std::vector<native::WorldPacket> frames;
    frames.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        std::vector<std::uint8_t> p;
        std::uint16_t opcode = 0;
        switch (i % 14)
        {
        case 0: // chat line: sender id, a text
            opcode = 0x1101;
            p.assign(24, 0);
            PutU32(p, 0, 500 + i);
            std::snprintf(reinterpret_cast<char*>(p.data() + 4), 20, "line %u", i);
            break;
        case 1: // a ground drop gone
            opcode = 0x0402;
            p.assign(4, 0);
            PutU32(p, 0, i);
            break;
        case 2: // a level change
            opcode = 0x0508;
            p.assign(6, 0);
            PutU32(p, 0, ownId);
            PutU16(p, 4, static_cast<std::uint16_t>(i));
            break;
        case 3: // weather
            opcode = 0x0451;
            p = {static_cast<std::uint8_t>(i), 0, 2};
            break;
        case 4: // a skill frame
            opcode = 0x0510;
            p.assign(12, 0);
            PutU32(p, 0, ownId);
            PutU32(p, 4, i);
            break;
        case 5: // an NPC service answer
            opcode = 0x0801;
            p.assign(16, static_cast<std::uint8_t>(i));
            break;
        case 6: // an auction answer
            opcode = 0x1C02;
            p.assign(40, static_cast<std::uint8_t>(i));
            break;
        case 7: // a HUD notice
            opcode = 0x0223;
            p.assign(8, 1);
            break;
        case 8: // a teleport answer
            opcode = 0x020C;
            p.assign(5, 0);
            p[0] = 2;
            PutU32(p, 1, i);
            break;
        case 9: // another character moved by a position set
            opcode = 0x020B;
            p.assign(18, 0);
            PutU32(p, 0, 700 + i);
            break;
        case 10: // a notice prompt
            opcode = 0x2201;
            p.assign(12, 3);
            break;
        case 11: // a game hub frame
            opcode = 0xC501;
            p.assign(20, 4);
            break;
        case 12: // a raid check, which the client answers
            opcode = 0x0B1B;
            p.assign(5, 0);
            PutU32(p, 0, 900 + i);
            p[4] = 1;
            break;
        default: // a chat notice
            opcode = 0x1106;
            break;
        }
        frames.push_back({opcode, std::move(p)});
    }
    return frames;
}

namespace
{

// How the realm's own frames leave after the admission: enciphered, bare or covered by the mask.
// The client's frames are not affected; they are deciphered with receive in each mode.
enum class SendMode
{
    Aes,
    Plain,
    Mask,
};

} // namespace

// The character conversation: one admission frame, the roster, and then a loop that sends what has
// come due and answers one request at a time. Nearly all state is local to this call, so a client
// that connects anew finds the configured characters again and loses what it created, bought or
// was given.
void TestRealm::serveCharacter(platform::Socket& socket)
{
    Connection connection(socket, stopping_, end_, std::chrono::milliseconds(config_.idleMs));
    auto fault = [&](FaultStage stage, FaultAction action)
    {
        return std::any_of(config_.faults.begin(), config_.faults.end(),
                           [&](const RealmFault& f) { return f.stage == stage && f.action == action; });
    };

    native::WorldPacket packet;
    // The short form has 20 bytes, account id and ticket. The long form has 60: the same, then 8
    // bytes of tag and the 32-byte key from the login reply.
    if (!connection.readFrame(packet, nullptr) || packet.opcode != kAdmission ||
        (packet.payload.size() != 20 && packet.payload.size() != 60))
    {
        return;
    }
    std::uint32_t accountId = GetU32(packet.payload, 0);
    std::optional<Admission> admission;
    {
        std::lock_guard lock(mutex_);
        // Copies the match so that the lock can be released at once. The loop does not stop at the
        // first one, so of two equal matches the newer counts. The entry stays in the list, and
        // the same ticket can open another connection while it is there.
        for (const Admission& a : admissions_)
        {
            if (a.accountId == accountId &&
                std::equal(a.ticket.begin(), a.ticket.end(), packet.payload.begin() + 4))
                admission = a;
        }
    }
    if (!admission)
    {
        return; // an unknown ticket is never admitted
    }
    bool ticketForm = packet.payload.size() == 60;
    if (ticketForm)
    {
        static const std::uint8_t kTag[] = {'K', 'O', 'R', 'V', 'A', 'N', 2, 0};
        if (!std::equal(kTag, kTag + 8, packet.payload.begin() + 20) ||
            !std::equal(admission->key.begin(), admission->key.end(), packet.payload.begin() + 28))
        {
            return;
        }
    }
    record("admission " + std::to_string(accountId) + (ticketForm ? " ticket" : " original"));

    // Built from the same material as the login connection's secrets but for other streams, so the
    // two connections share no cipher state. Again the client's receiving side is the realm's
    // sending side.
    std::array<std::uint8_t, 32> sendSecret = native::DeriveStreamSecret(
        admission->material, admission->modeOne, native::SessionStream::CharacterReceive);
    std::array<std::uint8_t, 32> receiveSecret = native::DeriveStreamSecret(
        admission->material, admission->modeOne, native::SessionStream::CharacterSend);
    native::LoginCipher send(sendSecret);
    native::LoginCipher receive(receiveSecret);

    std::array<std::uint8_t, 16> seed{};
    platform::RandomBytes(seed);
    // No frame passes through this reassembler. It is here because setReceiveMode turns the seed
    // into the same mask that the client makes from it. mask refers into it, so it has to live as
    // long as the conversation.
    native::FrameReassembler maskSource(nullptr);
    maskSource.setReceiveMode(2, seed);
    const std::array<std::uint8_t, native::kWorldMaskSize>& mask = maskSource.worldMask();

    SendMode mode = SendMode::Aes;
    auto frame = [&](std::uint16_t opcode, const std::vector<std::uint8_t>& payload)
    {
        // Only the enciphered mode passes the cipher in. Building a frame moves send on at once,
        // so frames have to be sent in the order in which they were built.
        std::vector<std::uint8_t> bytes =
            Connection::Frame(opcode, payload, mode == SendMode::Aes ? &send : nullptr);
        if (mode == SendMode::Mask)
        {
            std::size_t n = bytes.size() - 2;
            // The mask covers frames up to its extent; a longer one would be masked with bytes
            // past its end.
            if (n > native::kWorldMaskFrameExtent)
                throw std::length_error("Test realm world frame exceeds the mask extent");
            // The length bytes stay bare. The mask is read from position n, the frame's own size
            // without them, up to 2n - 1, so a frame's length decides which stretch covers it. A
            // frame of 10 bytes has n = 8 and uses mask bytes 8 to 15.
            for (std::size_t i = 0; i < n; ++i)
                bytes[2 + i] ^= mask[n + i];
        }
        return bytes;
    };
    auto write = [&](std::uint16_t opcode, const std::vector<std::uint8_t>& payload)
    {
        std::vector<std::uint8_t> bytes = frame(opcode, payload);
        return connection.writeAll(bytes, bytes.size());
    };

    std::array<std::optional<RealmCharacter>, 5> slots;
    // Two configured characters with the same slot do not clash: the later one replaces the
    // earlier. The copies here are what create, rename and delete change.
    for (const RealmCharacter& c : config_.characters)
        slots[c.slot] = c;
    std::uint8_t faction = config_.faction;
    // Ids for characters created on this connection. They count up and are not reused, also after
    // a deletion.
    std::uint32_t nextId = 9000;
    auto writeSlot = [&](std::uint8_t i)
    { return write(kSlot, SlotRecord(i, slots[i] ? &*slots[i] : nullptr, config_.shortSlotLists)); };
    auto writeRoster = [&](bool withFaction)
    {
        // All five slots are sent each time, free ones as short records, so the client's list is
        // replaced as a whole.
        for (std::uint8_t i = 0; i < 5; ++i)
            writeSlot(i);
        if (withFaction)
            write(kFaction, {faction, config_.maxCreationMode});
    };
    auto findSlot = [&](std::uint32_t id) -> std::optional<std::uint8_t>
    {
        for (std::uint8_t i = 0; i < 5; ++i)
            if (slots[i] && slots[i]->id == id)
                return i;
        return std::nullopt;
    };
    // Compares exactly, upper and lower case included, with the configured names and with the
    // characters of this connection, those marked for deletion among them.
    auto nameTaken = [&](const std::string& name)
    {
        return std::find(config_.takenNames.begin(), config_.takenNames.end(), name) !=
                   config_.takenNames.end() ||
               std::any_of(slots.begin(), slots.end(), [&](const auto& s) { return s && s->name == name; });
    };

    // Admission, then the roster with the per-character extras.
    if (fault(FaultStage::Admission, FaultAction::Silence))
    {
        connection.drain();
        return;
    }
    if (fault(FaultStage::Admission, FaultAction::ExtraFrame))
        write(kUnrelatedOpcode, {0x55});
    // The refusal does not end anything: the regular acceptance still follows, so the client sees
    // a refusal and then an acceptance.
    if (fault(FaultStage::Admission, FaultAction::Refuse))
        write(kAdmission, {5});
    // Status 0, the mode and the 16 bytes of seed from which the client makes its mask.
    std::vector<std::uint8_t> reply = {0, config_.admissionMode};
    reply.insert(reply.end(), seed.begin(), seed.end());
    write(kAdmission, reply);
    // Changed only after the reply is out. That reply is still enciphered, and it is what tells
    // the client that bare frames follow. The other modes keep the cipher for the roster and
    // change when a character enters the world.
    if (config_.admissionMode == 0)
        mode = SendMode::Plain;
    std::vector<std::uint8_t> extras = {0};
    for (const auto& s : slots)
    {
        if (!s)
            continue;
        // Six bytes for each character, id and level, behind a count. The longer record of the
        // same character goes out inside this loop, so all records arrive before the list.
        std::vector<std::uint8_t> entry(6);
        PutU32(entry, 0, s->id);
        PutU16(entry, 4, s->level);
        extras.insert(extras.end(), entry.begin(), entry.end());
        ++extras[0];
        write(kRecord, CharacterRecord(*s));
    }
    write(kExtras, extras);
    // Silence at this stage withholds only the faction frame that closes the roster; the five
    // slots are sent in any case.
    writeRoster(!fault(FaultStage::Roster, FaultAction::Silence));

    // 0 means that the client is on the character screen. The timed sends test it, so none of the
    // scenes runs before a character has entered.
    std::uint32_t inWorldId = 0; // the character in the world
    std::map<std::uint32_t, std::uint8_t> guildRanks; // members' ranks after the player's changes
    std::uint32_t entryNumber = 0; // of the realm's world entries, from 1
    std::string inWorldName;
    std::uint16_t inWorldMap = 0;
    bool guildGroundsPending = false; // the ferry to the guild grounds awaits the new map's ready
    std::uint16_t inWorldLevel = 1;
    // The quests under way, in the order they were accepted.
    std::vector<std::uint16_t> questsUnderWay;
    std::uint32_t companionReports = 100; // the flights the realm has reported
    // Replaced at each entry into the world. Until then it is empty, and requests that reach it
    // find no item.
    RealmInventory inventory(false);
    // The character's money as the merchant counts it.
    std::uint32_t shopMoney = 100000;
    RealmTradeSession tradeSession;
    RealmBank bank;
    std::uint32_t guildMerit = 0;
    RealmMall mall;
    RealmMarket market;
    RealmRewards gambling;
    bool tradeInvited = false;
    // Set by the first world-ready after an entry and cleared by the next entry. It separates the
    // ready that starts the world burst from one that only follows a change of map.
    bool worldReadySeen = false;
    // Not reset when a character enters again, so the stream of frames is sent once for each
    // connection.
    std::uint32_t streamSent = 0;
    auto nextStream = std::chrono::steady_clock::now();
    auto nextLevelUp = std::chrono::steady_clock::now();
    auto nextChatLine = std::chrono::steady_clock::now();
    auto nextActorHit = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> nextMonsterBlow;
    std::uint32_t monsterBlowsSent = 0;
    std::uint32_t attackRequests = 0; // basic attack requests on attackTarget, for the pace of the answers
    std::uint32_t attackTarget = 0;
    auto nextShot = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> rainStopsAt;
    std::optional<std::chrono::steady_clock::time_point> ownDeathAt;
    bool ownDied = false;
    bool rainStopped = false;
    std::uint32_t actorHitsSent = 0;
    std::uint32_t chatLinesSaid = 0;
    std::uint16_t effectSceneLevel = 2;
    // The character's unspent stat points: what it entered with, less what it spent.
    std::uint32_t freeStatPoints = 0;
    // Its unspent skill points: what it entered with, less a point per skill level learned.
    std::uint32_t freeSkillPoints = 0;
    // True from the configured entry on. The entries are counted by the realm and not by the
    // connection, so a client that connects again goes on counting.
    const auto servicesEntry = [&]
    { return config_.worldNpcServicesEntry != 0 && entryNumber >= config_.worldNpcServicesEntry; };
    // In the entries with the NPC services, the next one comes when one has served.
    const auto nextService = [&](std::uint32_t done)
    {
        // Called after each served request, whatever the configuration. Outside the entries with
        // services it does nothing.
        if (!config_.worldNpcShop || !servicesEntry())
            return;
        for (const native::WorldPacket& frame :
             NextNpcService(done, kSpawn[0], 2.9f, kSpawn[2], config_.worldBank, config_.worldRemakerService))
            write(frame.opcode, frame.payload);
    };
    const auto streaming = [&]
    {
        return inWorldId != 0 && worldReadySeen && !config_.worldStreamFrames.empty() &&
               streamSent < config_.worldStreamCount;
    };
    // The drops lying ahead of the spawn: id to (item type, item index).
    std::map<std::uint32_t, std::array<std::uint8_t, 2>> drops;
    // Back to the character screen: the world's receive mode ends, the roster comes again.
    std::optional<std::chrono::steady_clock::time_point> returnDue;
    std::map<std::uint8_t, std::chrono::steady_clock::time_point> skillUsedAt; // slot to last use
    std::array<float, 3> ownAt{}; // where the last movement record put the character
    bool running = true;          // the gait the walk/run toggle switches
    const auto returnToCharacters = [&]
    {
        // Cleared first, so that a return which was waiting cannot come due a second time.
        returnDue.reset();
        // Written while the world's send mode still holds, as the client is still reading in it.
        // Only then is the mode put back to the roster's and the roster sent.
        if (config_.worldLeaveReplies)
            write(kReturnRequest, {});
        inWorldId = 0;
        mode = config_.admissionMode == 0 ? SendMode::Plain : SendMode::Aes;
        writeRoster(true);
    };
    // The party member's leave, a second after the roster so that a player sees the roster first.
    bool partyLeavePending = false;
    std::chrono::steady_clock::time_point partyLeaveDue{};
    // The union party's end, two seconds after it formed.
    bool unionEndPending = false;
    std::chrono::steady_clock::time_point unionEndDue{};
    // The duel match's fight and result, in that order.
    std::deque<std::pair<std::chrono::steady_clock::time_point, native::WorldPacket>> duelDue;
    // The character-state item's cast ends 1.5 s after it starts, at the first saved place.
    bool castEndPending = false;
    std::chrono::steady_clock::time_point castEndDue{};
    // The satchel's effect ends eight seconds after the scroll's reading put it on.
    std::optional<std::chrono::steady_clock::time_point> satchelEndDue;
    // The travel cast's end and the flight's segments, each at its time.
    std::deque<std::pair<std::chrono::steady_clock::time_point, native::WorldPacket>> travelDue;
    // What follows the guard's one-second cast: its result and its effect, at the cast's end.
    std::deque<std::pair<std::chrono::steady_clock::time_point, native::WorldPacket>> skillResultDue;
    // Lives as long as the connection and sees each packet before the switch below when the reward
    // scene is on.
    RewardScene rewards;
    // One round sends all that has come due, then waits at most one slice for the client and
    // handles a single request. A timed frame can therefore be late by a slice, or by the time a
    // request takes, but it is not early.
    while (connection.alive())
    {
        // Only the front is looked at, here and in the other queues of timed frames, so whoever
        // adds an entry has to keep the queue in order of time.
        while (!skillResultDue.empty() && std::chrono::steady_clock::now() >= skillResultDue.front().first)
        {
            // Copied out before the pop, which destroys the queue's element.
            const native::WorldPacket frame = skillResultDue.front().second;
            skillResultDue.pop_front();
            write(frame.opcode, frame.payload);
        }
        while (!travelDue.empty() && std::chrono::steady_clock::now() >= travelDue.front().first)
        {
            const native::WorldPacket frame = travelDue.front().second;
            travelDue.pop_front();
            write(frame.opcode, frame.payload);
            // The queue mixes three kinds of frames, and the opcode tells which event to record: a
            // flight segment, a change of map or, for the rest, the end of the travel cast.
            if (frame.opcode == 0xFE2F)
                record("flight-update " + std::to_string(frame.payload[0]) + " " + std::to_string(frame.payload[5]));
            else if (frame.opcode == kPositionSet)
                record("flight-transfer " + std::to_string(frame.payload[4] | frame.payload[5] << 8));
            else
                record("travel-cast-end");
        }
        if (config_.worldRewards)
            for (const native::WorldPacket& frame : rewards.due(std::chrono::steady_clock::now()))
                write(frame.opcode, frame.payload);
        if (satchelEndDue && std::chrono::steady_clock::now() >= *satchelEndDue)
        {
            satchelEndDue.reset();
            std::vector<std::uint8_t> end(4, 0);
            PutU32(end, 0, kSatchelEffectKey);
            write(0x050E, end);
        }
        if (castEndPending && std::chrono::steady_clock::now() >= castEndDue)
        {
            castEndPending = false;
            std::vector<std::uint8_t> end(5, 0);
            PutU32(end, 0, inWorldId);
            // 1 is the place where the cast ends, the first of the saved places sent when it
            // began. The hunter's frame below leaves this at 0.
            end[4] = 1;
            write(0x0222, end);
            // The changed state ends with the cast (not kept).
            std::vector<std::uint8_t> ended(9, 0);
            PutU32(ended, 0, inWorldId);
            write(0x0524, ended);
            // The hunter's cast ends with it, where it stands (destination 0).
            if (config_.worldShooter && config_.worldHunterCasts)
            {
                std::vector<std::uint8_t> hunter(5, 0);
                PutU32(hunter, 0, kShooterId);
                write(0x0222, hunter);
            }
        }
        if (returnDue && std::chrono::steady_clock::now() >= *returnDue)
        {
            // The delayed return does the same as an immediate one. It was set by the return
            // request and is dropped if the client stands up in the meantime.
            returnToCharacters();
        }
        while (!duelDue.empty() && std::chrono::steady_clock::now() >= duelDue.front().first)
        {
            const native::WorldPacket frame = duelDue.front().second;
            duelDue.pop_front();
            write(frame.opcode, frame.payload);
            record(frame.opcode == 0x2504 ? "duel-fight" : "duel-result");
        }
        if (unionEndPending && std::chrono::steady_clock::now() >= unionEndDue)
        {
            unionEndPending = false;
            // Reached once, two seconds after the burst, and only if the union was not configured
            // to stay.
            for (const native::WorldPacket& frame : UnionPartyEndScene())
                write(frame.opcode, frame.payload);
        }
        if (partyLeavePending && std::chrono::steady_clock::now() >= partyLeaveDue)
        {
            partyLeavePending = false;
            // The leave is the last frame of PartyJoinScene. The answer to the invitation sends
            // the scene without it, and this sends it alone.
            const native::WorldPacket leave = PartyJoinScene().back();
            write(leave.opcode, leave.payload);
        }
        if (streaming() && std::chrono::steady_clock::now() >= nextStream)
        {
            // At least one frame, at most what is left: a count of 100 in batches of 30 goes out
            // as 30, 30, 30 and 10. streaming() has made sure that something is left.
            const std::uint32_t n =
                std::min(std::max(config_.worldStreamBatch, 1u), config_.worldStreamCount - streamSent);
            std::vector<std::uint8_t> batch;
            for (std::uint32_t i = 0; i < n; ++i)
            {
                // Goes round the configured list as often as needed, so a short list can feed a
                // long stream.
                const native::WorldPacket& f =
                    config_.worldStreamFrames[(streamSent + i) % config_.worldStreamFrames.size()];
                // The frames are joined into one write. They are built in the order in which they
                // stand in the batch, as the cipher requires.
                std::vector<std::uint8_t> bytes = frame(f.opcode, f.payload);
                batch.insert(batch.end(), bytes.begin(), bytes.end());
            }
            if (!connection.writeAll(batch, batch.size()))
                break;
            streamSent += n;
            // Counted from the end of the send, so a slow client stretches the stream instead of
            // building up a backlog of batches.
            nextStream = std::chrono::steady_clock::now() + std::chrono::milliseconds(config_.worldStreamIntervalMs);
            if (streamSent == config_.worldStreamCount)
                record("world-stream " + std::to_string(streamSent));
        }
        // An interval of 0 switches the level-ups off while the rest of the effect scene stays.
        const bool levelUps = config_.worldEffectScene && config_.worldLevelUpIntervalMs != 0;
        if (levelUps && inWorldId != 0 && worldReadySeen && std::chrono::steady_clock::now() >= nextLevelUp)
        {
            // The new level with the points the character still has (no experience bounds in
            // this scene).
            const std::size_t pointWidth = config_.extendedPlayerState ? 4 : 2;
            std::vector<std::uint8_t> level(6 + 2 * pointWidth + 8, 0);
            PutU32(level, 0, inWorldId);
            // Announces the level and then raises it, so the tests below see the next level: after
            // the first round, which told level 2, the value is 3.
            PutU16(level, 4, effectSceneLevel++);
            if (pointWidth == 4)
            {
                // The points still to be spent are sent as the realm counts them, in the width of
                // the player state. Sending 0 here would take away the points the client shows.
                PutU32(level, 6, freeStatPoints);
                PutU32(level, 10, freeSkillPoints);
            }
            else
            {
                PutU16(level, 6, static_cast<std::uint16_t>(freeStatPoints));
                PutU16(level, 8, static_cast<std::uint16_t>(freeSkillPoints));
            }
            // Announced (0x051E): the level-up rises around the character, and the first time
            // around player 9001 beside it too.
            if (!write(0x051E, level))
                break;
            if (effectSceneLevel == 3)
            {
                std::vector<std::uint8_t> other(6, 0);
                PutU32(other, 0, 9001);
                PutU16(other, 4, 2);
                if (!write(0x051E, other))
                    break;
            }
            // Some seconds in, when the creatures' models have loaded, the actor scene's last
            // creature dies (its death cue sounds and puffs), and two level-ups later it is
            // gone and back where it first stood.
            if (effectSceneLevel == 6 && config_.worldActorCount >= 6)
            {
                // The value is 6 after level 5 has been told, the fourth round. Monster 7005
                // exists only with at least six actors, hence the test of the count.
                std::vector<std::uint8_t> death(9, 0);
                PutU32(death, 0, 7005);
                death[4] = 1;
                PutU32(death, 5, inWorldId);
                if (!write(0x0606, death))
                    break;
            }
            // Two rounds later. Until this point the timed hits on the same monster are held back,
            // see actorHitTargetDead.
            if (effectSceneLevel == 8 && config_.worldActorCount >= 6)
            {
                std::vector<std::uint8_t> gone(4, 0);
                PutU32(gone, 0, 7005);
                std::vector<std::uint8_t> back(15, 0);
                PutU32(back, 0, 7005);
                PutU16(back, 5, 1);
                // The place where ActorWorldScene first put monster 7005: its origin plus 20 plus
                // 5 along x and plus 30 along z. The origin has to be chosen the same way as in
                // that call.
                const float x = (config_.worldActorsNearSpawn ? kSpawn[0] - 24.0f : 0.0f) + 25.0f;
                const float z = (config_.worldActorsNearSpawn ? kSpawn[2] - 48.0f : 0.0f) + 30.0f;
                std::memcpy(back.data() + 7, &x, 4);
                std::memcpy(back.data() + 11, &z, 4);
                if (!write(0x0602, gone) || !write(0x0601, back))
                    break;
            }
            nextLevelUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(config_.worldLevelUpIntervalMs);
        }
        if (config_.worldRainStopsMs != 0 && inWorldId != 0 && worldReadySeen && !rainStopped)
        {
            const auto now = std::chrono::steady_clock::now();
            // The first round in the world only sets the time, the later ones compare with it. So
            // the delay counts from the world being ready and not from the connection.
            if (!rainStopsAt)
                rainStopsAt = now + std::chrono::milliseconds(config_.worldRainStopsMs);
            else if (now >= *rainStopsAt)
            {
                // Rain at level 0: every rain list hidden.
                if (!write(0x0451, {0, 1, 0}))
                    break;
                rainStopped = true;
            }
        }
        if (config_.worldOwnDeathMs != 0 && inWorldId != 0 && worldReadySeen && !ownDied)
        {
            const auto now = std::chrono::steady_clock::now();
            // Works like the rain: set once, then waited for. ownDied is not cleared at another
            // entry, so the character dies once for each connection.
            if (!ownDeathAt)
                ownDeathAt = now + std::chrono::milliseconds(config_.worldOwnDeathMs);
            else if (now >= *ownDeathAt)
            {
                // The kill report of the own character: subject, kind 1, no killer.
                std::vector<std::uint8_t> death(9, 0);
                PutU32(death, 0, inWorldId);
                death[4] = 1;
                if (!write(0x0504, death))
                    break;
                record("own-death");
                ownDied = true;
            }
        }
        if (config_.worldShooter && config_.worldActorCount >= 2 && inWorldId != 0 && worldReadySeen &&
            std::chrono::steady_clock::now() >= nextShot)
        {
            // The shots go at monster 7001, which the actor scene leaves alive; it takes two
            // actors for that monster to exist.
            const native::WorldPacket shot = ShooterThrowFrame(7001, config_.extendedPlayerState);
            if (!write(shot.opcode, shot.payload))
                break;
            nextShot = std::chrono::steady_clock::now() + std::chrono::milliseconds(config_.worldShooterIntervalMs);
        }
        // The monster lies dead between the level-ups that kill it and bring it back.
        const bool actorHitTargetDead = levelUps && config_.worldActorCount >= 6 && effectSceneLevel >= 6 &&
                                        effectSceneLevel < 8;
        if (config_.worldActorHitIntervalMs != 0 && config_.worldActorCount >= 6 && inWorldId != 0 &&
            worldReadySeen && !actorHitTargetDead && std::chrono::steady_clock::now() >= nextActorHit)
        {
            // Three turns make a cycle: two hits and then a report of full health.
            const std::uint32_t turn = actorHitsSent++;
            const std::uint32_t monster = 7005;
            const bool wide = config_.extendedPlayerState;
            std::vector<std::uint8_t> p;
            std::uint16_t opcode = 0x051B;
            if (turn % 3 == 2)
            {
                // Two hits of at most 29 each, then whole again: the monster never dies of them.
                opcode = 0x0608;
                p.assign(12, 0);
                PutU32(p, 0, monster);
                PutU32(p, 4, 100);
                PutU32(p, 8, 100);
            }
            else
            {
                p.assign(8 + 3 * (wide ? 4 : 2), 0);
                PutU32(p, 0, inWorldId);
                PutU32(p, 4, monster);
                // Gives 12 for turn 0, 19 for turn 1 and 15 for turn 3. The remainder is at most
                // 17, so no hit is above 29, and two of them take at most 58 of the monster's 100
                // points.
                const std::uint32_t amount = 12 + (turn * 7) % 18;
                if (wide)
                    PutU32(p, 8, amount);
                else
                    PutU16(p, 8, static_cast<std::uint16_t>(amount));
            }
            if (!write(opcode, p))
                break;
            nextActorHit = std::chrono::steady_clock::now() + std::chrono::milliseconds(config_.worldActorHitIntervalMs);
        }
        // The blows begin a while after the entry, once the monster's model is drawn, and
        // come five seconds apart, each after the monster's last swing has ended.
        if (monsterBlowsSent < config_.worldMonsterBlows && config_.worldActorCount >= 6 && inWorldId != 0 &&
            worldReadySeen && !nextMonsterBlow)
            nextMonsterBlow = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
        // Sends one blow at a time until the configured number is reached. The first is due five
        // seconds after the world was ready, as nextMonsterBlow is set only then.
        if (monsterBlowsSent < config_.worldMonsterBlows && nextMonsterBlow &&
            std::chrono::steady_clock::now() >= *nextMonsterBlow)
        {
            // Nine bytes of head with attacker and target, then the values, all left at 0.
            std::vector<std::uint8_t> blow(config_.extendedPlayerState ? 21 : 15, 0);
            PutU32(blow, 1, 7005);
            PutU32(blow, 5, inWorldId);
            if (!write(0x0605, blow))
                break;
            record("monster-blow");
            ++monsterBlowsSent;
            nextMonsterBlow = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
        }
        // Two of the actor scene's players chat in turn every two seconds, so their words always
        // stand over them in speech bubbles (a bubble lasts five seconds after the last line).
        if (config_.worldEffectScene && config_.worldActorCount >= 4 && inWorldId != 0 && worldReadySeen &&
            std::chrono::steady_clock::now() >= nextChatLine)
        {
            // For the showcase the first player shows a potion of the demo's item table as a
            // link, and every fifth turn (ten seconds, as long as an announcement stands over
            // the world) the realm also announces.
            const bool first = chatLinesSaid % 2 == 0;
            // True for the first line and each fifth after it. Lines come two seconds apart, so
            // announcements are ten seconds apart.
            const bool announce = config_.worldChatShowcase && chatLinesSaid % 5 == 0;
            ++chatLinesSaid;
            const std::string_view words = !first                     ? "Fine weather"
                                           : config_.worldChatShowcase ? "Well met! [Demo Potion]{25.1.0.0.0.0.0.0.0.}"
                                                                       : "Well met!";
            std::vector<std::uint8_t> say(4, 0);
            // Apart enough for their bubbles not to cover each other in the demo's picture.
            PutU32(say, 0, first ? 9002u : (config_.worldActorCount >= 6 ? 9005u : 9003u));
            say.push_back(static_cast<std::uint8_t>(words.size() + 1));
            say.insert(say.end(), words.begin(), words.end());
            say.push_back(0);
            if (!write(0x1101, say))
                break;
            if (announce)
            {
                const std::string_view news = "Double rewards today";
                // The announcement has a sender id of 0 in front, then the text as in any chat
                // line with the closing zero counted.
                std::vector<std::uint8_t> line(4, 0);
                line.push_back(static_cast<std::uint8_t>(news.size() + 1));
                line.insert(line.end(), news.begin(), news.end());
                line.push_back(0);
                if (!write(0x1112, line))
                    break;
            }
            nextChatLine = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        }
        if (inWorldId == 0)
        {
            // Pushed characters are taken only while the client is on the character screen; those
            // that come during play wait in the queue until it returns.
            std::vector<RealmCharacter> pushes;
            {
                std::lock_guard lock(mutex_);
                // Swapped out under the lock, so that the frames are written without holding it.
                // record locks the same mutex and could not be called otherwise.
                pushes.swap(pushes_);
            }
            for (const RealmCharacter& c : pushes)
            {
                slots[c.slot] = c;
                write(kRecord, CharacterRecord(c));
                writeSlot(c.slot);
                record("push " + std::to_string(c.slot) + " " + c.name);
            }
        }
        platform::SocketReadiness readiness;
        std::uint32_t waitCode = 0;
        int slice = kSliceMs;
        if (streaming())
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                nextStream - std::chrono::steady_clock::now()).count();
            // Waits no longer than until the next batch, so a stream with an interval of 5 ms is
            // not slowed down to the 50 ms slice. An overdue batch gives 0, which only looks
            // whether a request is there.
            slice = static_cast<int>(std::clamp<std::int64_t>(left, 0, kSliceMs));
        }
        if (levelUps && inWorldId != 0 && worldReadySeen)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                nextLevelUp - std::chrono::steady_clock::now()).count();
            // The earlier of the two times counts, hence the smaller of both slices.
            slice = std::min(slice, static_cast<int>(std::clamp<std::int64_t>(left, 0, kSliceMs)));
        }
        const int ready = platform::WaitSocket(socket, false, slice, readiness, waitCode);
        if (ready < 0 && waitCode != platform::kWsaEintr)
        {
            break;
        }
        if (ready <= 0)
        {
            continue;
        }
        // A readable socket may hold just part of a frame. This call then waits for the rest, and
        // the timed sends wait with it.
        if (!connection.readFrame(packet, &receive))
        {
            break;
        }
        const std::vector<std::uint8_t>& p = packet.payload;
        // Looked at by the requests that can be silenced. They record their event first, so a test
        // still sees that the request arrived.
        bool silent = fault(FaultStage::Request, FaultAction::Silence);
        if (config_.worldRewards)
        {
            std::vector<native::WorldPacket> replies;
            // Tells whether the packet belonged to the reward scene. If it did, the switch below
            // does not see it, even for an opcode that has a case there.
            if (rewards.answer(packet, std::chrono::steady_clock::now(), replies,
                               [&](const std::string& event) { record(event); }))
            {
                for (const native::WorldPacket& reply : replies)
                    write(reply.opcode, reply.payload);
                continue;
            }
        }
        if (config_.worldCape && RealmCape::Handles(packet.opcode))
        {
            std::vector<std::string> said;
            // A new RealmCape for each request, so nothing is remembered between them except the
            // money, which is changed through the reference.
            const std::vector<native::WorldPacket> replies = RealmCape().answer(packet, shopMoney, said);
            for (std::string& event : said)
                record(std::move(event));
            for (const native::WorldPacket& reply : replies)
                write(reply.opcode, reply.payload);
            continue;
        }
        if (config_.worldMarket && RealmMarket::Handles(packet.opcode))
        {
            std::vector<std::string> said;
            // The market object lives as long as the connection and keeps its state from request
            // to request. It works on the same money as the merchant and the crafters.
            const std::vector<native::WorldPacket> replies = market.answer(packet, shopMoney, said);
            for (std::string& event : said)
                record(std::move(event));
            for (const native::WorldPacket& reply : replies)
                write(reply.opcode, reply.payload);
            continue;
        }
        if (config_.worldGambling && RealmRewards::Handles(packet.opcode))
        {
            std::vector<std::string> said;
            const std::vector<native::WorldPacket> replies = gambling.answer(packet, shopMoney, said);
            for (std::string& event : said)
                record(std::move(event));
            for (const native::WorldPacket& reply : replies)
                write(reply.opcode, reply.payload);
            continue;
        }
        switch (packet.opcode)
        {
        case kNameCheck:
        {
            std::string name = CString(p, 0, p.size());
            record("name-check " + name);
            // 1 tells that the name is free, 0 that it is taken. The check reserves nothing, so
            // kCreate tests the name again.
            if (!silent)
                write(kNameCheck, {static_cast<std::uint8_t>(nameTaken(name) ? 0 : 1)});
            break;
        }
        case kCreate:
        {
            std::uint8_t slot = p.size() > 0 ? p[0] : 0;
            std::string name = CString(p, 8, 20);
            record("create " + std::to_string(slot) + " " + name);
            if (silent)
                break;
            // An interim status 3 goes ahead of the real one, which follows as usual.
            if (fault(FaultStage::Request, FaultAction::Interim))
                write(kCreate, {3});
            // The slot is tested before the name: a slot that is out of range or occupied gives 2
            // even if the name is taken too, which alone would give 1.
            std::uint8_t status = slot > 4 || slots[slot] ? 2 : nameTaken(name) ? 1 : 0;
            if (status == 0)
            {
                RealmCharacter c;
                c.slot = slot;
                c.id = nextId++;
                c.name = name;
                c.family = p[1];
                c.classId = p.size() > 6 ? p[6] : 0;
                slots[slot] = c;
                // Record and slot are sent before the status, so the character is already in the
                // client's list when it reads that the creation worked.
                write(kRecord, CharacterRecord(c));
                writeSlot(slot);
            }
            write(kCreate, {status});
            break;
        }
        case kDelete:
        case kRestore:
        {
            // Deletion and restoring only set and clear a mark. The character keeps its slot and
            // its name, and can be restored at any time on this connection.
            bool deletion = packet.opcode == kDelete;
            std::uint32_t id = GetU32(p, 0);
            record((deletion ? "delete " : "restore ") + std::to_string(id));
            if (silent)
                break;
            std::optional<std::uint8_t> slot = findSlot(id);
            std::vector<std::uint8_t> answer(5, 0);
            PutU32(answer, 1, id);
            // An unknown id and the configured refusal give the same answer: status 1 with the id
            // asked for, and no change to the slot.
            if (!slot || fault(FaultStage::Request, FaultAction::Refuse))
            {
                answer[0] = 1;
                write(packet.opcode, answer);
                break;
            }
            slots[*slot]->pendingDeletion = deletion;
            writeSlot(*slot);
            write(packet.opcode, answer);
            break;
        }
        case kRename:
        {
            std::uint32_t id = GetU32(p, 0);
            std::string name = CString(p, 4, 21);
            record("rename " + std::to_string(id) + " " + name);
            if (silent)
                break;
            std::optional<std::uint8_t> slot = findSlot(id);
            // The right to rename is tested before the name, and an unknown id counts as not
            // allowed. Both give status 2.
            if (!slot || !slots[*slot]->renameAllowed)
            {
                write(kRename, {2});
                break;
            }
            if (nameTaken(name))
            {
                write(kRename, {config_.takenRenameStatus});
                break;
            }
            // The field in the request has 21 bytes but the roster only shows 19, so the name is
            // cut here to what both sides can keep.
            slots[*slot]->name = name.substr(0, 19);
            // One permission is good for one rename; after it a second attempt gets status 2. The
            // slot that is sent next carries the cleared flag.
            slots[*slot]->renameAllowed = false;
            writeSlot(*slot);
            write(kRename, {1});
            break;
        }
        case kFaction:
            faction = p.empty() ? 0 : p[0];
            record("faction " + std::to_string(faction));
            // The roster goes out again without the faction frame, since the client has just named
            // the faction itself.
            writeRoster(false);
            break;
        case kEnter:
        {
            std::uint32_t id = GetU32(p, 0);
            record("enter " + std::to_string(id));
            if (fault(FaultStage::Enter, FaultAction::Silence))
                break;
            std::optional<std::uint8_t> slot = findSlot(id);
            std::vector<std::uint8_t> answer(5, 0);
            PutU32(answer, 1, id);
            // A character marked for deletion cannot enter the world. The client stays on the
            // character screen, as inWorldId remains 0.
            if (!slot || slots[*slot]->pendingDeletion)
            {
                answer[0] = 1;
                write(kEnter, answer);
                break;
            }
            write(kEnter, answer);
            // The first burst: an own speed before the player state, the state, a frame the
            // burst does not use, a bag level, the two lists.
            std::vector<std::uint8_t> speed(6, 0);
            PutU32(speed, 0, id);
            speed[5] = 7;
            write(kActorSpeedShort, speed);
            {
                std::vector<std::uint8_t> state = PlayerState(*slots[*slot], config_.extendedPlayerState);
                // The realm counts the points itself from here on, as the level-up frames have to
                // tell what is still unspent.
                freeStatPoints = config_.worldStatPoints;
                freeSkillPoints = config_.worldSkillPoints;
                if (config_.extendedPlayerState)
                {
                    // Written over the two zero counts that PlayerState left at its start, four
                    // bytes each in the extended form and two in the other.
                    PutU32(state, 0, config_.worldStatPoints);
                    PutU32(state, 4, config_.worldSkillPoints);
                }
                else
                {
                    PutU16(state, 0, config_.worldStatPoints);
                    PutU16(state, 2, config_.worldSkillPoints);
                }
                write(kPlayerState, state);
            }
            write(kUnusedWorldFrame, {1, 2, 3});
            write(kBagLevel, {4});
            // Made new at each entry, so things bought, used or sold are undone by a return to the
            // character screen. The money starts anew in the next line too.
            inventory = RealmInventory(config_.worldInventory);
            shopMoney = 100000;
            if (config_.worldRemakeItems)
                PutRemakeItems(inventory);
            // With the NPC services the worn boots come worn down, for the blacksmith to mend. The
            // entry is counted further down: this one is the next number.
            if (config_.worldNpcShop && config_.worldNpcServicesEntry != 0 &&
                worldEntries_ + 1 >= config_.worldNpcServicesEntry)
                inventory.wearDown(0, 4, 300);
            if (config_.worldInventory || config_.worldRemakeItems)
            {
                // The frame with all items goes out when either the demo items or the swords for
                // the remake are present.
                const native::WorldPacket complete = inventory.frame();
                write(complete.opcode, complete.payload);
            }
            // The debuffs the character brings: Demo Guard's with 20 s left, then one of a skill
            // the tables do not know (it and all after it stay unapplied).
            {
                // Eleven bytes for each debuff: an effect key of four, the skill, its level and
                // four bytes of seconds left, behind a count.
                std::vector<std::uint8_t> debuffs(1 + 2 * 11, 0);
                debuffs[0] = 2;
                PutU32(debuffs, 1, 0x00A10001);
                PutU16(debuffs, 5, 2);
                debuffs[7] = 1;
                PutU32(debuffs, 8, 20);
                PutU32(debuffs, 12, 0x00A10002);
                PutU16(debuffs, 16, 999);
                debuffs[18] = 1;
                PutU32(debuffs, 19, 60);
                write(kList010A, debuffs);
            }
            if (config_.worldSkillFrames)
            {
                for (const native::WorldPacket& skills : SkillsEntryFrames())
                    write(skills.opcode, skills.payload);
            }
            else
            {
                // Two cells of skills the character has not learned, and the bars' pages.
                write(kList010B, {3, 0, 8, 100, 1, 0, 0, 9, 100, 2, 0, 21, 1, 255, 0, 0});
            }
            // Changed only here: the enter answer and the whole first burst above went out in the
            // roster's mode, and the next frame is the first in the world's. Mode 2 uses the mask,
            // 3 keeps the cipher, and the others send bare frames.
            mode = config_.admissionMode == 2   ? SendMode::Mask
                   : config_.admissionMode == 3 ? SendMode::Aes
                                                : SendMode::Plain;
            inWorldId = id;
            // Counts for the whole realm. The entry that was prepared above with worldEntries_ + 1
            // gets its number here.
            entryNumber = ++worldEntries_;
            inWorldName = slots[*slot]->name;
            inWorldMap = slots[*slot]->mapId;
            inWorldLevel = slots[*slot]->level;
            // Makes the next world-ready count as the first again, so another entry gets the
            // complete burst.
            worldReadySeen = false;
            guildGroundsPending = false;
            break;
        }
        case kWorldReady:
        {
            record("world-ready");
            if (fault(FaultStage::World, FaultAction::Silence))
                break;
            // The ready of a new map after a transfer: the world goes on.
            if (worldReadySeen)
            {
                // Sent after the new map is ready and not along with the transfer, so the keepers
                // appear on the map they belong to.
                if (guildGroundsPending)
                {
                    guildGroundsPending = false;
                    for (const native::WorldPacket& npc : GuildGroundsScene(kSpawn[0], 2.9f, kSpawn[2]))
                        write(npc.opcode, npc.payload);
                }
                break;
            }
            worldReadySeen = true;
            // The world's first frame: the id at 0 and the speed at 13. ActorWorldScene repeats
            // the same speed in its own frame of this kind.
            std::vector<std::uint8_t> speed(14, 0);
            PutU32(speed, 0, inWorldId);
            speed[13] = config_.worldOwnSpeed;
            // A stall holds half a frame in place of the world's first frame.
            std::vector<std::uint8_t> burst;
            if (!fault(FaultStage::World, FaultAction::Stall))
                burst = frame(kActorSpeed, speed);
            // The configured frames go first, in front of all scenes. Each scene below appends to
            // this list, and the order of the blocks is the order in which the client gets them.
            std::vector<native::WorldPacket> frames = config_.worldFrames;
            if (config_.worldNpcShop || config_.worldInventory)
            {
                // The character's gold as the realm counts it for purchases, from the world entry
                // on: the bag and the shop show it before anything is bought.
                std::vector<std::uint8_t> gold(4, 0);
                PutU32(gold, 0, shopMoney);
                frames.push_back({0x0213, std::move(gold)});
            }
            std::vector<native::WorldPacket> mixed = MixedWorldBurst(inWorldId, config_.worldBurstCount);
            frames.insert(frames.end(), mixed.begin(), mixed.end());
            for (std::uint32_t i = 0; i < config_.worldChatBurstCount; ++i)
            {
                std::vector<std::uint8_t> line(24, 0);
                // Ids from 600000 on, far from those of any scene, so none of these lines belongs
                // to a character in view.
                PutU32(line, 0, 600000 + i);
                std::snprintf(reinterpret_cast<char*>(line.data() + 4), 20, "burst %u", i);
                frames.push_back({0x1101, std::move(line)});
            }
            std::vector<native::WorldPacket> actors =
                ActorWorldScene(inWorldId, config_.worldActorCount, config_.extendedPlayerState,
                                config_.worldActorsNearSpawn ? kSpawn[0] - 24.0f : 0.0f,
                                config_.worldActorsNearSpawn ? kSpawn[1] : 0.0f,
                                config_.worldActorsNearSpawn ? kSpawn[2] - 48.0f : 0.0f, config_.worldOwnSpeed,
                                config_.worldActorsNearSpawn);
            frames.insert(frames.end(), actors.begin(), actors.end());
            if (config_.worldServerTime)
            {
                std::vector<std::uint8_t> time(4, 0);
                PutU32(time, 0, *config_.worldServerTime);
                frames.push_back({0x0114, std::move(time)});
            }
            if (config_.worldItemMall)
            {
                // A new mall for each entry, so purchases and gifts start over together with the
                // inventory.
                mall = RealmMall{};
                std::vector<native::WorldPacket> shop = mall.entryFrames(inWorldId);
                frames.insert(frames.end(), shop.begin(), shop.end());
            }
            if (config_.worldBlessingFull)
                frames.push_back({0x020F, {0, 100, 0, 0, 0}});
            if (config_.worldOwnMount != 0)
            {
                std::vector<std::uint8_t> mount(13, 0);
                PutU32(mount, 0, inWorldId);
                mount[4] = config_.worldOwnMount;
                frames.push_back({0x051D, std::move(mount)});
            }
            if (config_.worldActorCount >= 2)
            {
                // The tag names player 9001, which exists with two actors or more. It has to come
                // before ChatWorldScene, whose last line by that player is to show it.
                frames.push_back(PlayerTagFrame(9001, "Warden", 0x0040C0FF));
                frames.push_back(PlayerLooksFrame(9001, {{1, {0x01283CB4u, 0, 0}}}));
            }
            if (config_.worldChatShowcase && config_.worldActorCount >= 2)
            {
                // The showcase's titles over the heads: "The Quillmere" on the own character,
                // "Reborn" on the first player.
                frames.push_back(AppearanceShortsFrame(inWorldId, 1));
                frames.push_back(AppearanceShortsFrame(9001, 2));
            }
            std::vector<native::WorldPacket> chat = ChatWorldScene(config_.worldActorCount);
            frames.insert(frames.end(), chat.begin(), chat.end());
            if (config_.worldGuildScene)
            {
                std::vector<native::WorldPacket> guild = GuildWorldScene(inWorldId, config_.worldGuildInvitation);
                // The warehouse take-out ends with the character's gold after it, which the game
                // shows: the realm's own count, not 0.
                for (native::WorldPacket& f : guild)
                    if (f.opcode == kInventoryMove && f.payload.size() >= 4 && f.payload[0] == 100)
                        PutU32(f.payload, f.payload.size() - 4, shopMoney);
                frames.insert(frames.end(), guild.begin(), guild.end());
            }
            if (config_.worldGuildScene && config_.worldGuildRegistrar)
            {
                // The guild registrar (NPC type 11, number 1) beside the spawn.
                std::vector<std::uint8_t> registrar(21, 0);
                PutU32(registrar, 0, kRegistrarId);
                registrar[4] = 11;
                PutU16(registrar, 5, 1);
                const float at[3] = {kSpawn[0], 2.9f, kSpawn[2] - 1.6f};
                std::memcpy(registrar.data() + 7, at, 12);
                PutU16(registrar, 19, 0);
                frames.push_back({0x0E01, std::move(registrar)});
                // The registrar calls out with a sound of the demo folder.
                const std::string_view call = "amb_bird01.wav";
                std::vector<std::uint8_t> sound(4, 0);
                PutU32(sound, 0, kRegistrarId);
                sound.insert(sound.end(), call.begin(), call.end());
                sound.push_back(0);
                frames.push_back({0x110B, std::move(sound)});
            }
            if (config_.worldGuildScene && config_.worldGuildHouse)
            {
                std::vector<native::WorldPacket> house = GuildHouseWorldScene(kSpawn[0] - 1.6f, 2.9f, kSpawn[2] + 2.2f);
                frames.insert(frames.end(), house.begin(), house.end());
                // The Merit starts again at each entry with the guild house; the service purchases
                // take it down from here.
                guildMerit = kRealmGuildMerit;
            }
            if (config_.worldPartyStanding)
            {
                // The roster of two and Brin's gauge; the loot line and the leave stay out.
                const std::vector<native::WorldPacket> party = PartyJoinScene();
                // Takes the first two frames of the scene and leaves out the rest.
                frames.insert(frames.end(), party.begin(), party.begin() + 2);
            }
            if (config_.worldPartyScene)
            {
                std::vector<native::WorldPacket> party = PartyInvitationScene();
                frames.insert(frames.end(), party.begin(), party.end());
            }
            if (config_.worldUnionScene)
            {
                std::vector<native::WorldPacket> union_ = UnionPartyScene(config_.worldUnionStays, kSpawn[0] + 3.0f, kSpawn[2] + 2.0f);
                frames.insert(frames.end(), union_.begin(), union_.end());
                // Set here and not when the burst has been sent; the main loop looks at the time
                // once this request is finished.
                unionEndDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
                unionEndPending = !config_.worldUnionStays;
            }
            if (config_.worldDuelMatch)
            {
                frames.push_back(DuelMatchArea(kSpawn[0], kSpawn[2], kRealmPartyMemberId));
                const auto now = std::chrono::steady_clock::now();
                // Replaces the queue, so a match left over from an earlier entry is dropped. The
                // fight is placed before the result, as the queue needs.
                duelDue = {{now + std::chrono::milliseconds(7000), DuelMatchFight()},
                           {now + std::chrono::milliseconds(9000), DuelMatchResult(1)}};
            }
            // With the option for after a sale the invitation is not part of the burst; the first
            // successful sale sends it.
            if (config_.worldTradeScene && !config_.worldTradeAfterSale)
            {
                std::vector<native::WorldPacket> trade = TradeInvitationScene();
                frames.insert(frames.end(), trade.begin(), trade.end());
            }
            if (config_.worldInventory)
            {
                std::vector<native::WorldPacket> periods = inventory.periodFrames();
                frames.insert(frames.end(), periods.begin(), periods.end());
                std::vector<native::WorldPacket> marks = inventory.markFrames();
                frames.insert(frames.end(), marks.begin(), marks.end());
            }
            if (config_.worldRewards)
            {
                std::vector<native::WorldPacket> scene = rewards.entryFrames(std::chrono::steady_clock::now());
                // Carries no bits yet. The loop near the end of this block writes the mask into
                // each announcement.
                frames.push_back({kFeatureAnnouncement, {255, 0, 0, 0, 0, 0, 0}});
                frames.insert(frames.end(), scene.begin(), scene.end());
            }
            if (config_.worldNeighbours)
            {
                std::vector<native::WorldPacket> neighbours = NeighbourWorldScene(kSpawn[0], kSpawn[2]);
                frames.insert(frames.end(), neighbours.begin(), neighbours.end());
            }
            if (config_.worldRelics)
            {
                frames.push_back(RelicListFrame(kSpawn[0], kSpawn[2]));
                // The demo's obelisk (monster 6) passes from the Ruruvivu za Revav to the Rovov ez
                // Ozur, and the Ruruvivu za Revav's invasion portal opens (map code 0x0424, 'e').
                frames.push_back({0x2103, {6, 0, 1, 2}});
                frames.push_back({0x2104, {0x24, 0x04, 0, 'e'}});
            }
            if (config_.worldBattlefield)
            {
                // 1..level-1 on map 4, then the character's own level and every one above it (the
                // scene's level-ups raise it) on the map after its own.
                const std::uint16_t level = std::max<std::uint16_t>(inWorldLevel, 2);
                // The level used here is at least 2, so the lower bracket is not empty: a
                // character of level 1 gets 1 to 1 and then 2 to 65535. Each bracket takes six
                // bytes, the two bounds and the map.
                std::vector<std::uint8_t> brackets{2};
                const auto bracket = [&](std::uint16_t low, std::uint16_t high, std::uint16_t map)
                {
                    for (std::uint16_t v : {low, high, map})
                    {
                        brackets.push_back(static_cast<std::uint8_t>(v));
                        brackets.push_back(static_cast<std::uint8_t>(v >> 8));
                    }
                };
                bracket(1, static_cast<std::uint16_t>(level - 1), 4);
                bracket(level, 0xFFFF, static_cast<std::uint16_t>(inWorldMap + 1));
                frames.push_back({0xFE1B, brackets});
            }
            if (config_.worldSkillFrames)
            {
                std::vector<native::WorldPacket> skills =
                    SkillWorldScene(inWorldId, 7000, config_.extendedPlayerState);
                frames.insert(frames.end(), skills.begin(), skills.end());
            }
            if (config_.worldGmConsole)
                frames.push_back({0xF601, {2}});
            if (config_.friendRequestFrom)
            {
                // The requester's name in its 21-byte field.
                std::vector<std::uint8_t> name(21, 0);
                // Copies at most 20 characters, so the last byte of the field stays a closing
                // zero.
                std::memcpy(name.data(), config_.friendRequestFrom->data(),
                            std::min<std::size_t>(config_.friendRequestFrom->size(), 20));
                frames.push_back({kFriendRequest, std::move(name)});
            }
            if (config_.worldShooter)
            {
                // The hunter stands a few steps to the side of the spawn, facing the monsters.
                std::vector<native::WorldPacket> hunter =
                    ShooterWorldScene({kSpawn[0] + 3.0f, kSpawn[1], kSpawn[2] + 1.0f});
                frames.insert(frames.end(), hunter.begin(), hunter.end());
                // Set to one interval from now, so the first throw comes after the burst that
                // introduces the hunter and its target.
                nextShot = std::chrono::steady_clock::now() + std::chrono::milliseconds(config_.worldShooterIntervalMs);
            }
            if (config_.worldEffectScene)
            {
                // The scout stands 40 units behind the spawn, out of the camera's view.
                std::vector<native::WorldPacket> effects =
                    EffectWorldScene(inWorldId, config_.worldChatShowcase && config_.worldActorCount >= 2 ? 1 : 0,
                                     config_.faction,
                                     std::array<float, 3>{kSpawn[0], kSpawn[1], kSpawn[2] + 40.0f});
                frames.insert(frames.end(), effects.begin(), effects.end());
                nextLevelUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(config_.worldLevelUpIntervalMs);
            }
            if (config_.worldMarket)
            {
                // The auctioneer stands a few steps behind the spawn, out of the other NPCs' way.
                std::vector<native::WorldPacket> scene =
                    MarketWorldScene(kSpawn[0] - 1.0f, 2.9f, kSpawn[2] + 2.2f, config_.worldActorCount >= 1);
                frames.insert(frames.end(), scene.begin(), scene.end());
                bool announced = false;
                // Looks whether an earlier scene has already added an announcement. The market
                // adds its own only if not, so the client does not get a needless second one from
                // here.
                for (const native::WorldPacket& f : frames)
                    announced = announced || (f.opcode == kFeatureAnnouncement && f.payload.size() == 7 && f.payload[0] == 255);
                if (!announced)
                    frames.push_back({kFeatureAnnouncement, {255, 0, 0, 0, 0, 0, 0}});
                // The character's gold as the realm counts it for purchases and bids.
                std::vector<std::uint8_t> gold(4, 0);
                PutU32(gold, 0, shopMoney);
                frames.push_back({0x0213, std::move(gold)});
            }
            if (config_.worldCape)
            {
                // The weaver stands beside the spawn, to the other side of the auctioneer.
                std::vector<native::WorldPacket> scene =
                    CapeWorldScene(inWorldId, kSpawn[0] + 1.0f, 2.9f, kSpawn[2] + 2.2f);
                frames.insert(frames.end(), scene.begin(), scene.end());
                shopMoney = kRealmCapeGold;
            }
            if (config_.worldBank)
            {
                // The banker stands behind the spawn, unless it comes with the NPC services'
                // chain; the stored items come in pages.
                bank = RealmBank();
                // In the entries with the services the banker comes later through NextNpcService,
                // so it must not stand here already.
                if (!(config_.worldNpcShop && servicesEntry()))
                {
                    std::vector<native::WorldPacket> banker = BankerWorldScene(kSpawn[0], 2.9f, kSpawn[2] + 2.2f);
                    frames.insert(frames.end(), banker.begin(), banker.end());
                }
                std::vector<native::WorldPacket> pages = bank.listFrames();
                frames.insert(frames.end(), pages.begin(), pages.end());
            }
            if (config_.worldGambling)
            {
                // The drillmaster and the croupier stand ahead of the spawn, right of the way the
                // character first looks, where the camera behind it sees them (a place behind the
                // spawn is out of its view); Ascension is among the features every announcement
                // names (featureMask).
                std::uint8_t features = 0;
                for (const native::WorldPacket& f : frames)
                    if (f.opcode == kFeatureAnnouncement && f.payload.size() == 7 && f.payload[0] == 255)
                        features = f.payload[1];
                std::vector<native::WorldPacket> scene =
                    RewardsWorldScene(inWorldId, kSpawn[0] - 1.0f, 2.9f, kSpawn[2] - 3.5f, features);
                frames.insert(frames.end(), scene.begin(), scene.end());
                std::vector<std::uint8_t> gold(4, 0);
                PutU32(gold, 0, shopMoney);
                frames.push_back({0x0213, std::move(gold)});
            }
            if (config_.worldCrafters)
            {
                std::vector<native::WorldPacket> crafters = CraftersWorldScene(kSpawn[0], 2.9f, kSpawn[2]);
                frames.insert(frames.end(), crafters.begin(), crafters.end());
                // The character's gold as the crafters and the merchant count it.
                std::vector<std::uint8_t> gold(4, 0);
                PutU32(gold, 0, shopMoney);
                frames.push_back({0x0213, std::move(gold)});
            }
            if (config_.worldNpcShop)
            {
                // On the demo map's ground by the spawn, where the character comes to stand.
                std::vector<native::WorldPacket> npcs =
                    NpcShopWorldScene(kSpawn[0], 2.9f, kSpawn[2], servicesEntry());
                frames.insert(frames.end(), npcs.begin(), npcs.end());
                // The quests under way (7 bytes each: quest, timer, three counters) and the
                // resets left (two stat resets, one skill reset).
                std::vector<std::uint8_t> quests{static_cast<std::uint8_t>(questsUnderWay.size())};
                for (const std::uint16_t quest : questsUnderWay)
                    quests.insert(quests.end(), {static_cast<std::uint8_t>(quest), static_cast<std::uint8_t>(quest >> 8),
                                                 0, 0, 0, 0, 0});
                frames.push_back({kQuestList, std::move(quests)});
                frames.push_back({kResetTickets, {2, 1}});
            }
            if (config_.worldCompanions)
            {
                std::vector<native::WorldPacket> companions =
                    CompanionWorldScene(inWorldId, {kSpawn[0] + 4.0f, kSpawn[1], kSpawn[2] + 4.0f});
                frames.insert(frames.end(), companions.begin(), companions.end());
            }
            // Every feature announcement names all the features of the scenes that are on.
            for (native::WorldPacket& f : frames)
            {
                // Runs after all scenes have added their frames, so an announcement from any of
                // them gets the same mask. The first byte has to be tested as well: 0xFE12 is also
                // the answer to a junk sale, which starts with 0 or 4 where an announcement has
                // 255.
                if (f.opcode == kFeatureAnnouncement && f.payload.size() == 7 && f.payload[0] == 255)
                {
                    f.payload[1] = static_cast<std::uint8_t>(featureMask());
                    f.payload[2] = static_cast<std::uint8_t>(featureMask() >> 8);
                }
            }
            for (const native::WorldPacket& f : frames)
            {
                // The frames are built in the order of the list and behind the speed frame already
                // in the burst, then all go out in one write.
                std::vector<std::uint8_t> bytes = frame(f.opcode, f.payload);
                burst.insert(burst.end(), bytes.begin(), bytes.end());
            }
            if (config_.worldDrops)
            {
                // Gold, a common item, a top-grade item, and one that lands a second later.
                struct RealmDrop
                {
                    std::uint32_t id;
                    std::uint8_t style, type, index;
                    float dx, dz;
                };
                // The gold lies alone nearest the walk ahead of the spawn, the others farther on.
                const RealmDrop placed[] = {{6001, 0, 26, 0, 0.0f, -9.0f},
                                            {6002, 0, 1, 1, -2.0f, -14.0f},
                                            {6003, 0, 5, 7, 2.0f, -15.0f},
                                            {6004, 2, 25, 3, 0.0f, -16.0f}};
                // Starts the list of drops anew, so items left lying before an earlier return
                // cannot be picked up.
                drops.clear();
                for (const RealmDrop& d : placed)
                {
                    std::vector<std::uint8_t> p(20, 0);
                    // Twenty bytes: id, style, type and index, one byte that stays 0, then the
                    // position from 8 on.
                    PutU32(p, 0, d.id);
                    p[4] = d.style;
                    p[5] = d.type;
                    p[6] = d.index;
                    const float x = kSpawn[0] + d.dx, y = 0.0f, z = kSpawn[2] + d.dz;
                    std::memcpy(p.data() + 8, &x, 4);
                    std::memcpy(p.data() + 12, &y, 4);
                    std::memcpy(p.data() + 16, &z, 4);
                    std::vector<std::uint8_t> bytes = frame(kDropAppeared, p);
                    burst.insert(burst.end(), bytes.begin(), bytes.end());
                    // Remembered by id, since the pick-up request names only the id and the reply
                    // has to give the item.
                    drops[d.id] = {d.type, d.index};
                }
            }
            if (config_.transferMap)
            {
                // Eighteen bytes: the character, the map and the position from byte 6. The same
                // layout serves the ferryman, the flight and the resurrection.
                std::vector<std::uint8_t> set(18, 0);
                PutU32(set, 0, inWorldId);
                PutU16(set, 4, *config_.transferMap);
                for (std::size_t i = 0; i < 3; ++i)
                    std::memcpy(set.data() + 6 + 4 * i, &config_.transferPosition[i], 4);
                if (config_.transferDelayMs != 0)
                {
                    const auto due = std::chrono::steady_clock::now() +
                                     std::chrono::milliseconds(config_.transferDelayMs);
                    // Finds the first entry that is due later and inserts in front of it. The
                    // queue is emptied from the front by time, so appending at the end could hold
                    // this frame back behind a later one.
                    const auto later = std::find_if(travelDue.begin(), travelDue.end(),
                                                    [&](const auto& entry) { return entry.first > due; });
                    travelDue.emplace(later, due, native::WorldPacket{kPositionSet, set});
                }
                else
                {
                    // Without a delay the transfer is the last frame of the burst, so the client
                    // hears of everything on the first map before it changes over.
                    std::vector<std::uint8_t> bytes = frame(kPositionSet, set);
                    burst.insert(burst.end(), bytes.begin(), bytes.end());
                }
            }
            connection.writeAll(burst, burst.size());
            if (!frames.empty())
                record("world-burst " + std::to_string(frames.size()));
            // The closes end only the sending side and read on until the client goes: a close
            // with the client's last requests unread would reach it as a reset instead.
            if (fault(FaultStage::World, FaultAction::Close))
            {
                platform::ShutdownSend(socket);
                connection.drain();
                return;
            }
            if (fault(FaultStage::World, FaultAction::CloseMidFrame) ||
                fault(FaultStage::World, FaultAction::Stall))
            {
                // A frame of 44 bytes of which 22 are sent. For a close the sending side is then
                // shut, for a stall it stays open, and in both cases the realm only reads on until
                // the client goes.
                std::vector<std::uint8_t> bytes = frame(kUnusedWorldFrame, std::vector<std::uint8_t>(40, 1));
                connection.writeAll(bytes, bytes.size() / 2);
                if (fault(FaultStage::World, FaultAction::CloseMidFrame))
                    platform::ShutdownSend(socket);
                connection.drain();
                return;
            }
            if (fault(FaultStage::World, FaultAction::BadLength))
            {
                connection.writeAll({0x03, 0x00}, 2);
                connection.drain();
                return;
            }
            break;
        }
        case kMovement:
        {
            float xyz[3] = {};
            if (p.size() == 15)
            {
                // A movement record has 15 bytes: a state byte, a two-byte number and three
                // floats. One of another length is recorded with a position of 0 and leaves ownAt
                // as it was.
                std::memcpy(xyz, p.data() + 3, 12);
                ownAt = {xyz[0], xyz[1], xyz[2]};
            }
            char text[128];
            std::snprintf(text, sizeof text, "move %02X %u %g %g %g", p.empty() ? 0 : p[0],
                          p.size() > 2 ? static_cast<unsigned>(p[1] | (p[2] << 8)) : 0u, xyz[0], xyz[1],
                          xyz[2]);
            record(text);
            // A climbing record (131, with or without the airborne bit 64) on a ladder.
            if (!p.empty() && (p[0] & 0xBF) == 0x83)
            {
                // 131 is 0x83, and 64 is the bit that the mask 0xBF takes out, so 0x83 and 0xC3
                // both count as climbing.
                std::snprintf(text, sizeof text, "climb %g %g %g", xyz[0], xyz[1], xyz[2]);
                record(text);
            }
            break;
        }
        case kSitStand:
            record("sit-stand " + std::to_string(p.empty() ? -1 : p[0]));
            // State 0 is standing up. While a delayed return is running it calls that off, and the
            // character stays in the world.
            if (returnDue && !p.empty() && p[0] == 0)
            {
                returnDue.reset();
                record("return called off");
            }
            // States 0, 1 and 116 to 125 are sent back with the character's id; any other is
            // recorded and gets no answer.
            if (config_.worldSitReplies && !p.empty() && (p[0] <= 1 || (p[0] >= 116 && p[0] <= 125)))
            {
                std::vector<std::uint8_t> state(5, 0);
                PutU32(state, 0, inWorldId);
                state[4] = p[0];
                write(kSitStand, state);
            }
            break;
        case kBasicAttack:
        {
            const std::uint32_t monster = GetU32(p, 0);
            record("attack " + std::to_string(monster));
            if (config_.worldAttackDamage)
            {
                const bool wide = config_.extendedPlayerState;
                const auto result = [&](std::uint16_t opcode, std::uint8_t kind, std::uint32_t attacker,
                                        std::uint32_t target)
                {
                    // Nine bytes of head and three values, as in ShooterThrowFrame. Only the first
                    // value is set, with the configured damage.
                    std::vector<std::uint8_t> r(wide ? 21 : 15, 0);
                    r[0] = kind;
                    PutU32(r, 1, attacker);
                    PutU32(r, 5, target);
                    if (wide)
                        PutU32(r, 9, *config_.worldAttackDamage);
                    else
                        PutU16(r, 9, static_cast<std::uint16_t>(*config_.worldAttackDamage));
                    write(opcode, r);
                };
                const std::uint32_t pace = std::max<std::uint32_t>(config_.worldAttackPace, 1);
                // Counted from the first request on each target, which the own blow answers.
                if (monster != attackTarget)
                    attackRequests = 0;
                attackTarget = monster;
                // Runs from 0 to pace - 1 and over again. With a pace of 4 the own blow answers
                // requests 0, 4, 8 and the monster's blow requests 2, 6, 10. With a pace of 1 both
                // answer each request.
                const std::uint32_t turn = attackRequests++ % pace;
                if (turn == 0)
                    result(0x0503, 0, inWorldId, monster);
                if (turn == pace / 2)
                    result(0x0605, 1, monster, inWorldId);
            }
            break;
        }
        case kCharacterAttack:
        {
            // A basic attack on another character: recorded, and with attack damage set the
            // hit comes back as that character's result.
            const std::uint32_t character = GetU32(p, 0);
            // Recorded in any case; the blow comes back only when a damage is configured. There is
            // no pace here and no blow in return.
            record("character attack " + std::to_string(character));
            if (config_.worldAttackDamage)
            {
                const bool wide = config_.extendedPlayerState;
                std::vector<std::uint8_t> r(wide ? 21 : 15, 0);
                PutU32(r, 1, inWorldId);
                PutU32(r, 5, character);
                if (wide)
                    PutU32(r, 9, *config_.worldAttackDamage);
                else
                    PutU16(r, 9, static_cast<std::uint16_t>(*config_.worldAttackDamage));
                write(kCharacterAttack, r);
            }
            break;
        }
        case kPickupRequest:
        {
            const std::uint32_t id = GetU32(p, 0);
            record("pickup " + std::to_string(id));
            const auto found = drops.find(id);
            if (found == drops.end())
            {
                // An id that is unknown or already picked up fails with {0, 1}. Nothing is
                // removed.
                write(kPickupRequest, {0, 1});
                break;
            }
            std::vector<std::uint8_t> reply{1, 0, found->second[0], found->second[1], 0};
            if (found->second[0] == 26)
            {
                // Type 26 is gold. Its reply is longer by the amount in four bytes, other items
                // end after the fifth byte.
                reply.resize(9, 0);
                PutU32(reply, 5, kRealmGoldDrop);
            }
            write(kPickupRequest, reply);
            // The reply goes first, then the frame that removes the drop from the ground. Erasing
            // it here makes a second pick-up of the same id fail.
            std::vector<std::uint8_t> gone(4, 0);
            PutU32(gone, 0, id);
            write(kDropRemoved, gone);
            drops.erase(found);
            break;
        }
        case kPortalRequest:
            record("portal " + std::to_string(p.empty() ? -1 : p[0]));
            if (config_.portalAnswerCode && !p.empty())
                write(kPortalRequest, {p[0], *config_.portalAnswerCode});
            break;
        case kPortalConfirm:
            record("portal-confirm " + std::to_string(p.empty() ? -1 : p[0]));
            break;
        case 0x1101: // chat requests: recorded, and said back from the own character
        case 0x1102:
        case 0x1103:
        case 0x1104:
        case 0x1105:
        case 0x1107:
        case 0x1111:
        case 0x1112:
        case 0xF101:
        case 0xF102:
        case 0xF103:
        case 0xF104:
        case 0xF105:
        {
            // A whisper has the name of its target in 21 bytes before the text, so its length byte
            // comes later. The test on the low byte covers 0x1102 and 0xF102 alike.
            const std::size_t at = (packet.opcode & 0xFF) == 0x02 ? 21 : 0;
            // The length includes the closing zero, which is why the text below ends at at +
            // length: a length of 6 gives five characters. A length beyond the payload gives an
            // empty text, and the event is still recorded.
            const std::size_t length = p.size() > at ? p[at] : 0;
            const std::string said(p.size() >= at + 1 + length && length > 0
                                       ? std::string(p.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                                                     p.begin() + static_cast<std::ptrdiff_t>(at + length))
                                       : std::string());
            char head[16];
            std::snprintf(head, sizeof head, "chat %04X ", packet.opcode);
            record(head + said);
            if (config_.worldSkillFrames && packet.opcode == 0xF101 && said == "shove me")
            {
                record("shove");
                for (const native::WorldPacket& frame : ShoveScene(inWorldId, ownAt, config_.extendedPlayerState))
                    write(frame.opcode, frame.payload);
            }
            if (config_.worldSkillFrames && packet.opcode == 0xF101 &&
                (said == "duel me" || said == "duel over"))
            {
                record(said == "duel me" ? "duel agreed" : "duel over");
                std::vector<native::WorldPacket> frames{DuelOverFrame()};
                if (said == "duel me")
                {
                    // The character is moved to the duel ground, and ownAt has to follow at once,
                    // as the duel frames are built around it and no movement record has come from
                    // there yet.
                    ownAt = {kDuelGroundX, ownAt[1], kDuelGroundZ};
                    frames = DuelAgreedFrames(ownAt);
                    // Put in front, so that the client has moved the character before the duel
                    // begins around it.
                    frames.insert(frames.begin(), DuelGroundPlacement(inWorldId, inWorldMap, ownAt));
                }
                for (const native::WorldPacket& frame : frames)
                    write(frame.opcode, frame.payload);
            }
            if (!config_.worldChatEcho)
                break;
            std::vector<std::uint8_t> echo;
            // Only the low byte decides, so the 0xF1 opcodes are echoed in the same form as their
            // 0x11 partners.
            switch (packet.opcode & 0xFF)
            {
            case 0x02: // the whisper comes back marked as the own outgoing line
                echo.push_back(1);
                echo.insert(echo.end(), p.begin(), p.end());
                break;
            case 0x03:
            case 0x04:
            case 0x11: // these name the speaker
                echo.resize(21, 0);
                // The realm puts the speaker's name in place of what the request could not know,
                // then adds the request's own length and text unchanged.
                std::copy_n(inWorldName.begin(), std::min<std::size_t>(inWorldName.size(), 21), echo.begin());
                echo.insert(echo.end(), p.begin(), p.end());
                break;
            default:
                // The remaining kinds name the speaker by id, in four bytes before the text.
                echo.resize(4, 0);
                PutU32(echo, 0, inWorldId);
                echo.insert(echo.end(), p.begin(), p.end());
                break;
            }
            write(packet.opcode, echo);
            break;
        }
        case 0x0B0D: // the player leaves the union party: its end
        case 0x0B0F: // the union's loot mode
        case 0x0B10: // the union's automatic invitation
        case 0x0B12: // a slot move
        {
            if (!config_.worldUnionScene || !config_.worldUnionStays)
                break;
            if (packet.opcode == 0x0B0D)
            {
                record("union-leave");
                // The leave is answered with the id of the character that left, which is the
                // player's own.
                write(0x0B0D, std::vector<std::uint8_t>{static_cast<std::uint8_t>(inWorldId),
                                                        static_cast<std::uint8_t>(inWorldId >> 8),
                                                        static_cast<std::uint8_t>(inWorldId >> 16),
                                                        static_cast<std::uint8_t>(inWorldId >> 24)});
                break;
            }
            if (packet.opcode == 0x0B12)
            {
                record("union-swap " + std::to_string(GetU32(p, 0)) + " " + std::to_string(GetU32(p, 4)));
                std::vector<std::uint8_t> swap(p.begin(), p.end());
                // The request is sent back as it came but brought to 16 bytes, padded with zeros
                // when it is shorter.
                swap.resize(16, 0);
                write(0x0B12, swap);
                break;
            }
            // The loot mode comes in four bytes, the automatic invitation in one. Both are
            // confirmed with the unchanged payload.
            const std::uint32_t value = packet.opcode == 0x0B0F ? GetU32(p, 0) : (p.empty() ? 0u : p[0]);
            record((packet.opcode == 0x0B0F ? "union-loot " : "union-option ") + std::to_string(value));
            write(packet.opcode, packet.payload);
            break;
        }
        case 0xFE60: // fast movement: granted at 12 units per second, or taken back
        {
            const bool on = !p.empty() && p[0] == 1;
            record(std::string("fast-move ") + (on ? "on" : "off"));
            // A server without the feature leaves the request unanswered.
            if ((featureMask() & kFastMoveFeature) == 0)
                break;
            // The result comes first, then the speed for the character, as id, switch and a float.
            write(0xFE61, {0, static_cast<std::uint8_t>(on ? 1 : 0)});
            std::vector<std::uint8_t> speed(10, 0);
            PutU32(speed, 0, inWorldId);
            speed[4] = on ? 1 : 0;
            const float fast = 12.0f;
            std::memcpy(speed.data() + 5, &fast, 4);
            write(0xFE62, speed);
            break;
        }
        case kFriendAnswer:
            record("friend-answer " + std::to_string(p.empty() ? -1 : p[0]));
            break;
        case 0x2602: // the item mall: purchases, gifts, the balance, the gift box and the loadout
        case 0x2603:
        case 0x2605:
        case 0x2607:
        case 0x2612:
        case 0xFE03:
        {
            std::vector<std::string> said;
            // The mall works on the inventory of the connection, so what is bought can be used and
            // moved like any other item. It runs and records even if the mall scene is off; just
            // the replies are then withheld.
            const std::optional<std::vector<native::WorldPacket>> replies =
                mall.answer(packet, inventory, inWorldId, said);
            for (std::string& event : said)
                record(std::move(event));
            if (config_.worldItemMall && replies)
                for (const native::WorldPacket& reply : *replies)
                    write(reply.opcode, reply.payload);
            break;
        }
        case 0x0A02: // the exchange: the invitation's answer and the player's side of it
        case 0x0A05:
        case 0x0A06:
        case 0x0A07:
        case 0x0A08:
        case 0x0A0A:
        {
            std::vector<std::string> said;
            // The session keeps its state between requests, and a completed trade changes
            // inventory and money by itself. As with the mall, the events are recorded whether or
            // not the scene is on.
            const std::vector<native::WorldPacket> replies = tradeSession.answer(packet, inventory, shopMoney, said);
            for (std::string& event : said)
                record(std::move(event));
            if (config_.worldTradeScene)
                for (const native::WorldPacket& reply : replies)
                    write(reply.opcode, reply.payload);
            break;
        }
        case 0xB102: // a bank withdrawal: the place and the NPC
        {
            std::string event;
            const native::WorldPacket reply = bank.withdraw(p, inventory, event);
            record(event);
            if (config_.worldBank)
            {
                write(reply.opcode, reply.payload);
                // The second byte of the reply is not 0 when something was handed out. Only then
                // has the banker served, and the next NPC takes its place.
                if (reply.payload[1] != 0)
                    nextService(kRealmBankerId);
            }
            break;
        }
        case 0x0807: // the remake: three cells and the NPC
        {
            // A full request has ten bytes, and the slots of the three cells stand at 3 to 5. For
            // another length 255 is recorded three times, and RealmRemakeReply decides about the
            // answer.
            record("remake " + std::to_string(p.size() == 10 ? p[3] : 255) + " " +
                   std::to_string(p.size() == 10 ? p[4] : 255) + " " + std::to_string(p.size() == 10 ? p[5] : 255));
            if (config_.worldRemakeItems)
                for (const native::WorldPacket& reply : RealmRemakeReply(p, inventory))
                    write(reply.opcode, reply.payload);
            break;
        }
        case 0x0806:
        case 0x0808:
        {
            // The rune cell and what is left of its stack, for the runs that count runes.
            const bool rune = packet.opcode == 0x0806 && p.size() >= 2;
            // The pointer is taken before the roll and read after it, so the event shows the runes
            // that are left and not those there were. That works because recreate changes the cell
            // in place.
            const realm::RealmInventoryItem* runes = rune ? inventory.cell(p[0], p[1]) : nullptr;
            const native::WorldPacket reply = inventory.recreate(packet.opcode, p);
            std::string event = "recreate " + std::to_string(reply.payload[0]);
            if (runes != nullptr)
                event += " rune " + std::to_string(p[0]) + "." + std::to_string(p[1]) + " left " +
                         std::to_string(runes->count);
            record(event);
            write(reply.opcode, reply.payload);
            // The remaker of the NPC services has served with its first roll.
            if (config_.worldRemakerService && packet.opcode == 0x0806 && p.size() >= 8 &&
                reply.payload[0] == 0 && GetU32(p, 4) == kRealmRemakerId)
                nextService(kRealmRemakerId);
            break;
        }
        case 0x080B:
        case 0x080C:
        {
            const native::WorldPacket reply = inventory.randomCreation(packet.opcode, p);
            record("random-creation " + std::to_string(reply.payload.empty() ? 255 : reply.payload[0]));
            write(reply.opcode, reply.payload);
            // The tinkerer of the NPC services has served with its first creation.
            if (config_.worldRemakerService && p.size() >= 13 && !reply.payload.empty() &&
                reply.payload[0] == 0 && GetU32(p, 9) == kRealmTinkererId)
                nextService(kRealmTinkererId);
            break;
        }
        case 0x0830:
        case 0x0831:
        case 0x0832:
        case 0x0833:
        {
            const native::WorldPacket reply = inventory.chaoticSquare(packet.opcode, p);
            // The last digit of the opcode tells the requests apart. The list and the details
            // carry no status, so the first byte of the reply is recorded only from 0x0832 on.
            record("chaotic-square " + std::to_string(packet.opcode & 0xF) +
                   (packet.opcode >= 0x0832 ? " " + std::to_string(reply.payload[0]) : std::string()));
            write(reply.opcode, reply.payload);
            break;
        }
        case 0x080E:
        {
            const native::WorldPacket reply = inventory.varudezCube(p);
            // The id asked for is added to the event, or 255 if the request was too short to have
            // one.
            record("varudez-cube " + std::to_string(reply.payload[0]) + " " +
                   std::to_string(p.size() >= 4 ? p[3] : 255));
            write(reply.opcode, reply.payload);
            break;
        }
        case 0x080D:
            record("creation");
            if (config_.worldRemakeItems)
                write(0x080D, {2});
            break;
        case 0x0B03: // the party invitation's answer: reply code, the answering character
            record("party-answer " + std::to_string(p.empty() ? -1 : p[0]) + " " + std::to_string(GetU32(p, 1)));
            if (config_.worldPartyScene && !p.empty() && p[0] == 0)
            {
                // Brin answers from behind the character on its map: the screen's edge points at him.
                std::vector<native::WorldPacket> scene = PartyJoinScene(kPartyMemberBehindSpawn, inWorldMap);
                // Takes off the leave at the end of the scene. It is sent later by the main loop,
                // or at a ping if the party stays.
                scene.pop_back();
                for (const native::WorldPacket& frame : scene)
                    write(frame.opcode, frame.payload);
                // Brin leaves three seconds later: a loaded client draws few frames, and the
                // roster of two should stand for at least one of them. A party that stays ends
                // at the player's ping instead.
                partyLeaveDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
                partyLeavePending = !config_.worldPartyStays;
            }
            break;
        case 0x0B1C: // a ping on the party map: x, y, kind
            if (p.size() >= 12)
            {
                record("party-ping " + std::to_string(GetU32(p, 0)) + " " + std::to_string(GetU32(p, 4)) + " " +
                       std::to_string(GetU32(p, 8)));
                if (!silent)
                {
                    // The ping is sent back unchanged, so the player sees it as the party does. In
                    // a party that stays it is also the signal for Brin to leave.
                    write(0x0B1C, p);
                    if (config_.worldPartyScene && config_.worldPartyStays)
                    {
                        const native::WorldPacket leave = PartyJoinScene().back();
                        write(leave.opcode, leave.payload);
                    }
                }
            }
            break;
        case kWalkRun:
            // The toggle is answered with the gait it gives: 1 running, 0 walking.
            running = !running;
            // The state is kept by the realm and not sent by the client, so both have to start
            // with running. It is kept over another entry, too.
            record(running ? "walk-run running" : "walk-run walking");
            write(kWalkRun, {static_cast<std::uint8_t>(running ? 1 : 0)});
            break;
        case kInventoryMove:
        {
            char text[48];
            std::snprintf(text, sizeof text, "inventory-move %u %u %u %u", p.size() > 0 ? p[0] : 0u,
                          p.size() > 1 ? p[1] : 0u, p.size() > 2 ? p[2] : 0u, p.size() > 3 ? p[3] : 0u);
            record(text);
            // A move naming the store (group 100) is a deposit or a withdrawal; the demo's items
            // cost nothing to take out (their price is 0), so the money stays as it is.
            const bool deposit = p.size() >= 4 && p[2] == 100 && p[0] != 100;
            // Both methods give no reply when they refuse, and the client is then left without an
            // answer. A request shorter than four bytes goes to move, which refuses it.
            std::optional<native::WorldPacket> reply =
                p.size() >= 4 && (p[0] == 100 || p[2] == 100) ? inventory.storeMove(p, shopMoney) : inventory.move(p);
            if (reply)
                write(reply->opcode, reply->payload);
            // The store keeper, 8105, has served once something has really been put into the
            // store; a withdrawal or a refused deposit does not count.
            if (reply && deposit)
                nextService(8105);
            break;
        }
        case 0xFE07:
        case 0xFE0C:
        case 0xFE0F:
        case 0xFE11:
        {
            char text[96];
            std::snprintf(text, sizeof text, "item-mark %04X %u %u %u", packet.opcode, p.size() > 0 ? p[0] : 0u,
                          p.size() > 1 ? p[1] : 0u, p.size() > 2 ? p[2] : 0u);
            std::string line = text;
            // An organize names the reserved slots of bags 1 to 5 (24 bits each).
            if (packet.opcode == 0xFE0F && p.size() == 23)
            {
                line += " reserved";
                for (std::size_t bag = 0; bag < 5; ++bag)
                {
                    // Three bytes make the 24 bits of a bag, low byte first, from byte 3 on. Bit 0
                    // is slot 0, so a bag with slots 0 and 4 reserved is recorded as 11 in
                    // hexadecimal.
                    std::snprintf(text, sizeof text, " %X",
                                  static_cast<unsigned>(p[3 + 3 * bag] | (p[4 + 3 * bag] << 8) | (p[5 + 3 * bag] << 16)));
                    line += text;
                }
            }
            record(line);
            if (std::optional<native::WorldPacket> reply = inventory.answer(packet))
            {
                write(reply->opcode, reply->payload);
                // A sale took the junk away: the whole inventory follows.
                if (packet.opcode == 0xFE11 && p.size() == 1 && p[0] == 0 && reply->payload[0] == 0)
                {
                    // The sale's answer gives only a number and the gold, not the cells. Without
                    // the full list the client would go on showing the items that were sold.
                    const native::WorldPacket items = inventory.frame();
                    write(items.opcode, items.payload);
                }
            }
            break;
        }
        case kInventoryDrop:
        {
            char text[48];
            std::snprintf(text, sizeof text, "inventory-drop %u %u %u", p.size() > 0 ? p[0] : 0u,
                          p.size() > 1 ? p[1] : 0u, p.size() > 2 ? p[2] : 0u);
            record(text);
            if (std::optional<native::WorldPacket> reply = inventory.drop(p))
                write(reply->opcode, reply->payload);
            break;
        }
        case 0x050A:
        {
            char text[48];
            std::snprintf(text, sizeof text, "item-use %u %u", p.size() > 0 ? p[0] : 0u, p.size() > 1 ? p[1] : 0u);
            record(text);
            // 9000 is the other character of the two uses that a potion reports.
            const std::vector<native::WorldPacket> replies = inventory.use(p, inWorldId, 9000);
            for (const native::WorldPacket& reply : replies)
            {
                write(reply.opcode, reply.payload);
                // Found by the effect's key in the reply. A scroll read again while the effect
                // lasts sets the end anew, eight seconds from now.
                if (reply.opcode == 0x050D && reply.payload.size() >= 4 && GetU32(reply.payload, 0) == kSatchelEffectKey)
                    satchelEndDue = std::chrono::steady_clock::now() + std::chrono::seconds(8);
            }
            // A potion drunk beside Brin: Brin sets off a firework (an item of use kind 46,
            // whose effect every character in view shows).
            if (replies.size() == 2 && replies[1].opcode == 0x050A && replies[1].payload.size() >= 8 &&
                replies[1].payload[6] == 25 && replies[1].payload[4] != 0)
            {
                // Sent only after a potion was really drunk: two replies, the second for type 25
                // with a bag that is not 0. A refused use gives one reply and no firework.
                std::vector<std::uint8_t> firework{0, 0, 0, 0, 1, 6, 0x51, 1, 2};
                PutU32(firework, 0, 9001);
                write(0x050A, firework);
                record("item-use firework 9001");
            }
            break;
        }
        case 0x0208:
        {
            // The points spent, confirmed as asked.
            std::string line = "stat-points";
            // The width is told by the length alone: 24 bytes are six values of four bytes,
            // anything else is read two bytes at a time.
            const std::size_t width = p.size() == 24 ? 4 : 2;
            for (std::size_t i = 0; i + width <= p.size(); i += width)
            {
                const std::uint32_t spent =
                    width == 4 ? GetU32(p, i) : static_cast<std::uint32_t>(p[i] | (p[i + 1] << 8));
                line += " " + std::to_string(spent);
                // Taken off at most down to 0, so a request for more points than are left cannot
                // wrap the count. The next level-up sends what remains.
                freeStatPoints -= std::min(freeStatPoints, spent);
            }
            record(line);
            write(0x0208, p);
            break;
        }
        case 0xFE29:
            record("stat-point-report");
            if (config_.worldItemPanels)
            {
                const native::WorldPacket reply = realm::StatBreakdownReply();
                write(reply.opcode, reply.payload);
            }
            break;
        case 0x0D21:
        {
            // The guild registry's founding form: the name (25 bytes) and description (65).
            const auto field = [&](std::size_t at, std::size_t size)
            {
                // Ends at a zero byte, at the field's end or at the payload's, so a short form
                // gives empty texts.
                std::string text;
                for (std::size_t i = at; i < std::min(p.size(), at + size) && p[i] != 0; ++i)
                    text.push_back(static_cast<char>(p[i]));
                return text;
            };
            // The bar between them separates the name from the description in the event.
            record("guild-found " + field(0, 25) + "|" + field(25, 65));
            break;
        }
        case 0x0D23: // the guild's Merit
            record("guild-merit-request");
            if (config_.worldGuildScene && config_.worldGuildHouse)
            {
                std::vector<std::uint8_t> merit(4, 0);
                // The current value, which service purchases have lowered since the entry.
                PutU32(merit, 0, guildMerit);
                write(0x0D23, merit);
            }
            break;
        case 0x0D25: // a service level bought: key, level
        {
            const std::uint16_t key = p.size() >= 2 ? static_cast<std::uint16_t>(p[0] | p[1] << 8) : 0;
            const std::uint8_t level = p.size() >= 3 ? p[2] : 0;
            record("guild-service-buy " + std::to_string(key) + " " + std::to_string(level));
            if (config_.worldGuildScene && config_.worldGuildHouse)
            {
                // Bought for a flat 500 Merit: the level, then the Merit left.
                guildMerit = guildMerit >= 500 ? guildMerit - 500 : 0;
                // Result 0 with key and level as they were asked for. The Merit left follows in a
                // frame of its own, in the form that the Merit request gets.
                write(0x0D25, {0, static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(key >> 8), level, 0});
                std::vector<std::uint8_t> merit(4, 0);
                PutU32(merit, 0, guildMerit);
                write(0x0D23, merit);
            }
            break;
        }
        case 0x0D34:
        case 0x0D35:
            // Both requests start with a four-byte number, which is recorded. Neither gets an
            // answer here.
            record(std::string(packet.opcode == 0x0D34 ? "guild-house-buy " : "guild-house-merit ") +
                   std::to_string(p.size() >= 4 ? GetU32(p, 0) : 0));
            break;
        case 0x0D07:
            record("guild-join " + std::to_string(p.size() >= 4 ? GetU32(p, 0) : 0));
            if (config_.worldGuildScene)
                write(0x0D07, {1});
            break;
        case 0x0D0C: // a member promoted (0) or demoted (1): ranks 2..9, the new rank told back
        {
            if (p.size() < 5)
                break;
            const std::uint32_t member = GetU32(p, 1);
            // Looking the member up creates an entry of 0 if there is none, and 0 is then taken as
            // rank 3, the one the member list has told. Later changes go on from the stored rank.
            std::uint8_t& rank = guildRanks[member];
            if (rank == 0)
                rank = 3;
            // A smaller number is a higher rank. Promotions stop at 2, so nobody reaches the
            // master's 1, and demotions stop at 9.
            rank = static_cast<std::uint8_t>(p[0] == 0 ? std::max(2, rank - 1) : std::min(9, rank + 1));
            record("guild-rank " + std::to_string(p[0]) + " " + std::to_string(member) + " " + std::to_string(rank));
            std::vector<std::uint8_t> told(5, 0);
            // The new rank is sent with 200 added, so rank 3 promoted to 2 is told as 202.
            told[0] = static_cast<std::uint8_t>(200 + rank);
            PutU32(told, 1, member);
            write(0x0D0C, told);
            break;
        }
        case 0x0D03:
        case 0x0D09:
            record(packet.opcode == 0x0D03 ? "guild-disband" : "guild-leave");
            break;
        case 0x0307:
        {
            // A player card asked for: the character's worn equipment.
            const std::uint32_t id = p.size() >= 4 ? GetU32(p, 0) : 0;
            record("player-card " + std::to_string(id));
            if (!silent)
            {
                // Any id gets a card; the realm does not test whether that player is in view.
                const native::WorldPacket card = PlayerCardAnswer(id);
                write(card.opcode, card.payload);
            }
            break;
        }
        case 0x0233:
            record("battlefield-enter");
            if (config_.worldBattlefield)
                write(0xFE1C, {0});
            break;
        case 0x0216:
        {
            // The character-state item: the saved places, then a cast on the character.
            record("state-item-use");
            // A list of one saved place. It has to be there before the cast ends, as the end names
            // place 1.
            std::vector<std::uint8_t> places{1, 1};
            places.resize(16, 0);
            PutU16(places, 2, 1);
            write(0x0225, places);
            std::vector<std::uint8_t> start(4, 0);
            PutU32(start, 0, inWorldId);
            write(0x0217, start);
            if (config_.worldShooter && config_.worldHunterCasts)
            {
                std::vector<std::uint8_t> hunter(4, 0);
                PutU32(hunter, 0, kShooterId);
                write(0x0217, hunter);
            }
            // The character's record changes with the cast (four bytes of it).
            std::vector<std::uint8_t> changed{0, 0, 0, 0, 1, 0, 0, 0};
            PutU32(changed, 0, inWorldId);
            write(0x0226, changed);
            // The main loop sends the end of the cast when this time has come. Using the item
            // again before that moves the end back by another 1.5 seconds.
            castEndDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
            castEndPending = true;
            break;
        }
        case kKeepAlive:
            record("keep-alive");
            break;
        case kNpcTalk:
            record("npc-talk " + std::to_string(GetU32(p, 0)));
            break;
        case kQuestAccept:
        case kQuestComplete:
        {
            const std::uint32_t npc = GetU32(p, 0);
            const std::uint16_t quest = static_cast<std::uint16_t>(p.size() >= 6 ? p[4] | p[5] << 8 : 0);
            const bool accept = packet.opcode == kQuestAccept;
            record(std::string(accept ? "quest-accept " : "quest-complete ") + std::to_string(quest));
            if (!config_.worldNpcShop)
                break;
            // Taken out in both cases. For an accepted quest this keeps a second acceptance from
            // listing it twice, and moves it to the end of the list.
            std::erase(questsUnderWay, quest);
            if (accept)
            {
                questsUnderWay.push_back(quest);
                std::vector<std::uint8_t> reply(6, 0);
                PutU32(reply, 0, npc);
                PutU16(reply, 4, quest);
                write(kQuestAccept, reply);
                break;
            }
            write(kQuestComplete, RealmQuestCompletion(npc, quest).payload);
            break;
        }
        case kQuestAbandon:
        {
            const std::uint16_t quest = static_cast<std::uint16_t>(p.size() >= 2 ? p[0] | p[1] << 8 : 0);
            record("quest-abandon " + std::to_string(quest));
            // Nothing is answered. The quest is missing from the list that the next entry sends.
            std::erase(questsUnderWay, quest);
            break;
        }
        case 0x0553:
        {
            // The resurrection choice: the character comes back at the spawn.
            record("resurrection-choice " + std::to_string(p.empty() ? 0u : unsigned{p[0]}));
            if (config_.worldOwnDeathMs == 0)
                break;
            // The revival goes first and the position after it, so the character that is put at
            // the spawn is alive again. It stays on the map it is on.
            std::vector<std::uint8_t> revival(9, 0);
            PutU32(revival, 0, inWorldId);
            std::vector<std::uint8_t> set(18, 0);
            PutU32(set, 0, inWorldId);
            PutU16(set, 4, inWorldMap);
            std::memcpy(set.data() + 6, kSpawn, 12);
            write(0x0551, revival);
            write(kPositionSet, set);
            break;
        }
        case kGatekeeperRequest:
        {
            // A missing destination reads as 255 and is refused with the ones above 2. It is
            // recorded all the same.
            const unsigned destination = p.size() > 4 ? p[4] : 255u;
            record("gatekeeper " + std::to_string(GetU32(p, 0)) + " destination " + std::to_string(destination));
            if (!config_.worldNpcShop || destination > 2)
                break;
            // Every destination of the demo's ferryman lies on the character's own map, a few
            // steps apart; in the entries with the NPC services its first landing is the guild
            // grounds (map 51), whose keepers come once the character stands there.
            const bool grounds = servicesEntry() && destination == 0 && inWorldMap != kGuildGroundsMap;
            std::vector<std::uint8_t> set(18, 0);
            PutU32(set, 0, inWorldId);
            PutU16(set, 4, grounds ? kGuildGroundsMap : inWorldMap);
            // The landings lie 4, 8 and 12 units along x from the spawn for destinations 0, 1 and
            // 2, and 4 along z. On the guild grounds the character lands at the spawn's own
            // coordinates.
            const float at[3] = {kSpawn[0] + (grounds ? 0.0f : 4.0f * static_cast<float>(destination + 1)), kSpawn[1],
                                 kSpawn[2] + (grounds ? 0.0f : 4.0f)};
            std::memcpy(set.data() + 6, at, 12);
            write(kPositionSet, set);
            if (grounds)
            {
                // Noted now, so that the realm's later frames name the right map. The keepers wait
                // until the client reports the new map as ready.
                inWorldMap = kGuildGroundsMap;
                guildGroundsPending = true;
            }
            break;
        }
        case kStatResetRequest:
        case kSkillResetRequest:
        {
            const bool stat = packet.opcode == kStatResetRequest;
            record(stat ? "stat-reset" : "skill-reset");
            if (!config_.worldNpcShop)
                break;
            // Done: 100 points back (two-byte values), the six stats at 10; the skill reset uses a ticket.
            std::vector<std::uint8_t> reply{1, 100, 0};
            // The stat reset adds six two-byte values of 10 behind the points, the skill reset a
            // single 1. That makes 15 bytes against 4.
            if (stat)
                for (int i = 0; i < 6; ++i)
                    reply.insert(reply.end(), {10, 0});
            else
                reply.push_back(1);
            write(packet.opcode, reply);
            // A stat reset was done by 8106 and a skill reset by 8107, and each gives its place to
            // the next in the chain.
            nextService(stat ? 8106 : 8107);
            break;
        }
        case kRepairRequest:
        {
            const unsigned group = p.size() > 0 ? p[0] : 0u, slot = p.size() > 1 ? p[1] : 0u;
            record("repair " + std::to_string(group) + " " + std::to_string(slot));
            if (!config_.worldNpcShop)
                break;
            // The realm's blacksmith asks 200 whatever is worn.
            shopMoney = shopMoney >= 200 ? shopMoney - 200 : 0;
            // Repeats the place that was repaired and adds the money left. The price was taken
            // before this line, so the number is the new one.
            std::vector<std::uint8_t> reply{static_cast<std::uint8_t>(group), static_cast<std::uint8_t>(slot), 0, 0, 0, 0};
            PutU32(reply, 2, shopMoney);
            write(kRepairRequest, reply);
            nextService(8104);
            break;
        }
        case kBlacksmithValue:
            record("blacksmith-value");
            if (config_.worldNpcShop)
                write(kBlacksmithValue, {0xE8, 0x03}); // 1000
            break;
        case kLinkRateRequest:
        case kExtractRateRequest:
        {
            // Only a question about rate and price, so nothing is changed. A refusal is recorded
            // but not sent.
            const std::optional<native::WorldPacket> reply = inventory.linkRate(packet.opcode, p, kLinkCost);
            record(reply ? "link-rate" : "link-rate refused");
            if (reply)
                write(reply->opcode, reply->payload);
            break;
        }
        case kLinkRequest:
        case kExtractRequest:
        {
            // Both take the price out of the same money and leave it alone when they refuse. The
            // client gets no answer to a refusal, the event alone tells of it.
            const std::optional<native::WorldPacket> reply = packet.opcode == kLinkRequest
                                                                 ? inventory.link(p, shopMoney, kLinkCost)
                                                                 : inventory.extract(p, shopMoney, kLinkCost);
            record(packet.opcode == kLinkRequest ? (reply ? "link" : "link refused")
                                                 : (reply ? "extract" : "extract refused"));
            if (reply)
                write(reply->opcode, reply->payload);
            break;
        }
        case kEnhanceRequest:
        {
            // Without a reply nothing was changed; with one, the item, the materials and the money
            // have already been updated.
            const std::optional<native::WorldPacket> reply = inventory.enhance(p, shopMoney, kEnhanceCost);
            record(reply ? "enhance" : "enhance refused");
            if (reply)
                write(reply->opcode, reply->payload);
            break;
        }
        case kShopBuy:
        case kShopSell:
        {
            const native::WorldPacket reply =
                packet.opcode == kShopBuy ? inventory.shopBuy(p, shopMoney) : inventory.shopSell(p, shopMoney);
            // Reads a missing byte as 0, so the event can be written for a request of any length.
            const auto byte = [&](std::size_t at) { return at < p.size() ? static_cast<unsigned>(p[at]) : 0u; };
            char text[64];
            if (packet.opcode == kShopBuy)
                std::snprintf(text, sizeof text, "shop-buy %u %u status %u", byte(4), byte(5), reply.payload[0]);
            else
                std::snprintf(text, sizeof text, "shop-sell %u %u %u status %u", byte(0), byte(1), byte(2),
                              reply.payload[0]);
            record(text);
            // The purchase or sale has happened by now even if the shop is off; in that case only
            // the answer is missing.
            if (config_.worldNpcShop)
                write(reply.opcode, reply.payload);
            if (config_.worldTradeScene && config_.worldTradeAfterSale && packet.opcode == kShopSell &&
                reply.payload[0] == 0 && !tradeInvited)
            {
                // Kept for the whole connection, so further sales bring no second invitation.
                tradeInvited = true;
                for (const native::WorldPacket& frame : TradeInvitationScene())
                    write(frame.opcode, frame.payload);
            }
            break;
        }
        case 0xFE2B:
        case 0xFE2E:
        {
            // 255 stands for a request without any byte, which none of the branches below accepts.
            const unsigned action = p.empty() ? 255u : p[0];
            const unsigned destination = p.size() >= 3 ? static_cast<unsigned>(p[1] | p[2] << 8) : 0u;
            record(std::string(packet.opcode == 0xFE2B ? "travel-request " : "flight-request ") +
                   std::to_string(action) + " " + std::to_string(destination));
            if (!config_.worldItemPanels)
                break;
            const auto now = std::chrono::steady_clock::now();
            // The action and the exact length together select the branch: one byte 0 asks for the
            // list, 1 with a destination starts the cast, one byte 2 ends it. Another combination
            // is recorded and not answered.
            if (packet.opcode == 0xFE2B && p.size() == 1 && action == 0)
            {
                const native::WorldPacket list = realm::TravelDestinations();
                write(list.opcode, list.payload);
            }
            else if (packet.opcode == 0xFE2B && p.size() == 3 && action == 1)
            {
                const native::WorldPacket cast = realm::QuickTravelCast(1, 0, 1500);
                write(cast.opcode, cast.payload);
                // The end of the cast is queued for the moment that its start has announced, 1500
                // ms from now.
                travelDue.emplace_back(now + std::chrono::milliseconds(1500), realm::QuickTravelCast(0, 0, 0));
            }
            else if (packet.opcode == 0xFE2B && p.size() == 1 && action == 2)
            {
                // Takes the waiting end out of the queue before the end is sent at once. Otherwise
                // the client would get it a second time.
                std::erase_if(travelDue, [](const auto& due) { return due.second.opcode == 0xFE2D; });
                const native::WorldPacket end = realm::QuickTravelCast(0, 0, 0);
                write(end.opcode, end.payload);
            }
            else if (packet.opcode == 0xFE2E && p.size() == 4 && action == 1)
            {
                const std::optional<std::uint16_t> map = TravelDestinationMap(static_cast<std::uint16_t>(destination));
                int step = 0;
                for (native::WorldPacket& frame : realm::FlightSegments({kSpawn[0], kSpawn[1], kSpawn[2]}))
                {
                    // The segments follow 700 ms apart: at 0, 700, 1400 and so on. step has been
                    // raised when the next line tests it, so 2 means that the second segment was
                    // just queued.
                    travelDue.emplace_back(now + std::chrono::milliseconds(700 * step++), std::move(frame));
                    if (step == 2 && map && *map != inWorldMap)
                    {
                        // A destination on another map: the flight goes on there, the position
                        // set coming between two segments.
                        std::vector<std::uint8_t> set(18, 0);
                        PutU32(set, 0, inWorldId);
                        PutU16(set, 4, *map);
                        for (std::size_t i = 0; i < 3; ++i)
                            std::memcpy(set.data() + 6 + 4 * i, &config_.transferPosition[i], 4);
                        // 1050 lies between the segments at 700 and 1400, and it is added between
                        // them, so the queue stays in order of time.
                        travelDue.emplace_back(now + std::chrono::milliseconds(1050),
                                               native::WorldPacket{kPositionSet, std::move(set)});
                    }
                }
            }
            else if (packet.opcode == 0xFE2E && p.size() == 1 && action == 2)
            {
                // Stopping a flight also drops a change of map that was still to come, so the
                // character stays on the map it is over.
                std::erase_if(travelDue, [](const auto& due)
                              { return due.second.opcode == 0xFE2F || due.second.opcode == kPositionSet; });
                const native::WorldPacket end = realm::FlightUpdate(0, 0, 3, 3, 100, {kSpawn[0], kSpawn[1], kSpawn[2]}, 90);
                write(end.opcode, end.payload);
            }
            break;
        }
        case 0xFE19:
        {
            if (p.size() != 13)
            {
                record("dye-apply malformed");
                break;
            }
            std::array<std::uint32_t, 3> words{};
            std::string line = "dye-apply " + std::to_string(p[0]);
            for (std::size_t k = 0; k < 3; ++k)
            {
                // The highest byte is widened to unsigned before its shift, since shifting an int
                // by 24 could reach the sign bit. The others are small enough to be put together
                // as int.
                words[k] = static_cast<std::uint32_t>(p[1 + 4 * k] | p[2 + 4 * k] << 8 | p[3 + 4 * k] << 16) |
                           static_cast<std::uint32_t>(p[4 + 4 * k]) << 24;
                char word[12];
                std::snprintf(word, sizeof word, " %08X", words[k]);
                line += word;
            }
            record(line);
            if (!config_.worldDye)
                break;
            // Success is told first; the new looks of the character follow in a frame of their
            // own.
            write(0xFE1A, {0, 0});
            // The own character wears the new colours.
            const native::WorldPacket looks = PlayerLooksFrame(inWorldId, {{p[0] == 17 ? 5 : p[0], words}});
            write(looks.opcode, looks.payload);
            break;
        }
        case 0x055B:
        case 0x055C:
        case 0x055D:
        case 0x055E:
        {
            // The opcode is recorded as a decimal number, so 0x055C appears as 1372, followed by
            // the length of the request.
            record("dye-item-request " + std::to_string(packet.opcode) + " " + std::to_string(p.size()));
            if (!config_.worldDye)
                break;
            if (packet.opcode == 0x055C)
            {
                const native::WorldPacket choices = realm::DyeItemChoices();
                write(choices.opcode, choices.payload);
            }
            else if (packet.opcode == 0x055B)
                write(0x055B, {1, 0, 0, 0, 0, 0});
            else
                write(packet.opcode, {1});
            break;
        }
        case 0xFE26:
        {
            // A skin preview of an item's place: the appearance pair it would show.
            record("appearance-override " + std::to_string(p.size() > 0 ? p[0] : 0) + " " +
                   std::to_string(p.size() > 1 ? p[1] : 0));
            if (config_.worldRewards && p.size() == 2)
                write(0xFE27, {0x97, 0x01, 0x02, 0x00});
            break;
        }
        case 0xFE23:
        {
            record("item-source-request " + std::to_string(p.size() > 0 ? p[0] : 0) + " " +
                   std::to_string(p.size() > 1 ? p[1] : 0));
            if (!config_.worldItemPanels || p.size() != 2)
                break;
            // Answered for any item of exactly two bytes, type and id; what is known about it is
            // decided in ItemSources.
            const native::WorldPacket reply = realm::ItemSources(p[0], p[1]);
            write(reply.opcode, reply.payload);
            break;
        }
        case kCompanionRequest:
        {
            // Action 0 asks for the status; any other uses the ability: the owl rests and flies.
            const bool known = p.size() == 1 || (p.size() == 5 && !p.empty() && p[0] != 0);
            // A request is known if it has one byte, or five with an action other than 0. Anything
            // else is recorded as -1 and not answered.
            record("companion-request " + std::to_string(known ? p[0] : -1));
            if (!config_.worldCompanions || !known)
                break;
            if (p[0] == 0)
            {
                write(0xFE41, CompanionResultFrame(0, 0, 300000));
                break;
            }
            // The owl spots the bosses nearby: it circles and marks the monsters that stay.
            write(0xFE41, CompanionResultFrame(0, 300000, 300000));
            // The number is raised here and used again for the marks in the next frame, so the
            // client can match the two. The first report of a connection is 101.
            write(0xFE42, CompanionFlightFrame(inWorldId, ++companionReports, 2,
                                               {kSpawn[0] - 3.0f, kSpawn[1], kSpawn[2] + 5.0f}));
            write(0xFE43, CompanionMarksFrame(companionReports, 20000, {7001, 7003, 7005}));
            break;
        }
        case kMonsterSelect:
            record("select-monster " + std::to_string(GetU32(p, 0)));
            break;
        case 0x0511:
        case 0x0517:
        {
            // A skill used from a slot: cast and result, or status 9 while the world service
            // still counts the skill's 5 s cooldown.
            const std::uint8_t slot = p.empty() ? 255 : p[0];
            const std::uint32_t target = GetU32(p, 1);
            char text[64];
            std::snprintf(text, sizeof text, "skill-use %04X slot %u target %u", packet.opcode, slot, target);
            record(text);
            const auto now = std::chrono::steady_clock::now();
            const auto last = skillUsedAt.find(slot);
            // The five seconds are counted for each slot on its own, from the last use that was
            // accepted. A refused try does not start them again, because the time is stored only
            // when the skill was ready.
            const bool ready = last == skillUsedAt.end() || now - last->second >= std::chrono::seconds(5);
            if (ready)
                skillUsedAt[slot] = now;
            const std::vector<native::WorldPacket> replies =
                SkillUseReply(inWorldId, packet.opcode, slot, target, ready, config_.extendedPlayerState);
            // The guard (slot 1) casts for a second before its result; the others act at once.
            const bool casts = ready && slot == 1;
            for (std::size_t i = 0; i < replies.size(); ++i)
            {
                // The first reply of the guard is its cast and goes out at once. Its result and
                // effect wait in the queue for a second; being added with the same time they keep
                // their order.
                if (casts && i > 0)
                    skillResultDue.push_back({now + std::chrono::milliseconds(1000), replies[i]});
                else
                    write(replies[i].opcode, replies[i].payload);
            }
            if (!ready)
            {
                // A refused use leaves nothing running: the client may ask again at once.
                write(0x0527, {});
                record("combat-reset");
            }
            break;
        }
        case kList010B:
            record("quick-slot-save " + std::to_string(p.empty() ? -1 : p[0]));
            break;
        case kBagLevel:
        {
            // A skill to learn: the demo's skills (Strike, Guard, Bolt, Focus) are learned into
            // their slots (result 0), any other is refused (result 3).
            const std::uint16_t skill = static_cast<std::uint16_t>(GetU32(p, 0) & 0xFFFF);
            const std::uint8_t level = p.size() > 2 ? p[2] : 0;
            const std::uint8_t slot = skill == 1 ? 0 : skill == 2 ? 1 : skill == 29 ? 2 : skill == 3 ? 3 : 255;
            // Levels 1 to 15 of a listed skill are accepted, whether or not a point is left. The
            // answer gives slot 255 for a skill that is not listed.
            const std::uint8_t result = slot != 255 && level >= 1 && level <= 15 ? 0 : 3;
            // One point for each accepted request, not going below 0. The next level-up tells the
            // client what is left.
            if (result == 0 && freeSkillPoints > 0)
                --freeSkillPoints;
            record("skill-learn " + std::to_string(skill) + " level " + std::to_string(level) + " result " +
                   std::to_string(result));
            std::vector<std::uint8_t> answer(5, 0);
            answer[0] = result;
            answer[1] = slot;
            PutU16(answer, 2, skill);
            answer[4] = level;
            // The answer repeats skill and level, so a refusal can be matched to its request too.
            write(kBagLevel, answer);
            break;
        }
        case kAppearance:
            record("appearance " + std::to_string(GetU32(p, 0)));
            break;
        case kLeaveGame:
            record("leave");
            if (config_.worldLeaveReplies)
                write(kLeaveGame, {});
            break;
        case kReturnRequest:
            record("return");
            // With a delay the main loop ends the stay when the time has come, and standing up
            // before that calls it off. Without one the roster follows at once.
            if (config_.worldLeaveDelayMs != 0)
            {
                // The world service counts down as the client does; standing up calls it off.
                returnDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(config_.worldLeaveDelayMs);
                break;
            }
            returnToCharacters();
            break;
        default:
        {
            // The opcodes from 0xF600 to 0xFAFF are GM requests when the console is on. They are
            // recorded with their whole payload, unlike the unknown requests below, of which only
            // the opcode is kept.
            if (config_.worldGmConsole && packet.opcode >= 0xF600 && packet.opcode < 0xFB00)
            {
                record(RealmGmRequestEvent(packet));
                for (const native::WorldPacket& answer : RealmGmAnswers(packet, config_.extendedPlayerState))
                    write(answer.opcode, answer.payload);
                break;
            }
            char text[32];
            std::snprintf(text, sizeof text, "request %04X", packet.opcode);
            record(text);
            break;
        }
        }
    }
}

} // namespace realm
