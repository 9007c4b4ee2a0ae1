#pragma once
// Frames of the login and world protocol (u16 total length, u16 opcode, payload; all
// little-endian), the AES-CTR stream of one direction, the world receive mask and the
// receive side that cuts a byte stream back into packets.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace platform
{
class LittleEndianAesCtr;
}

namespace native
{

inline constexpr std::size_t kMinFrameLength = 4;
inline constexpr std::size_t kMaxFrameLength = 16384;
inline constexpr std::size_t kMaxFramePayload = kMaxFrameLength - 4;
inline constexpr std::size_t kMaxStreamChunk = 65536;
inline constexpr std::size_t kWorldMaskSize = 4096;
inline constexpr std::size_t kWorldMaskFrameExtent = 2048;

// One message as the rest of the client sees it.
struct WorldPacket
{
    std::uint16_t opcode = 0;
    std::vector<std::uint8_t> payload;

    // Request fields appended to the payload: a little-endian u32; a text cut to width bytes and
    // NUL-padded to it (a text of width bytes keeps no NUL); u8 (length + 1) then the text and a
    // NUL (the length byte wraps for texts of 255 bytes or more).
    void appendU32(std::uint32_t value);
    void appendFixedText(std::string_view text, std::size_t width);
    void appendShortText(std::string_view text);
};

// Overwrites a byte vector with zeros (kept allocated).
void WipeBytes(std::vector<std::uint8_t>& bytes);
void WipeBytes(std::span<std::uint8_t> bytes);

// One direction of an AES-128-CTR stream: the counter is one 128-bit little-endian number,
// the keystream position persists across calls, so a direction is one continuous stream.
class LoginCipher
{
  public:
    // secret: bytes 0-15 the key, bytes 16-31 the initial counter.
    explicit LoginCipher(std::span<const std::uint8_t> secret);
    ~LoginCipher();
    LoginCipher(const LoginCipher&) = delete;
    LoginCipher& operator=(const LoginCipher&) = delete;

    // Enciphers or deciphers (the same operation) at most 65536 bytes in place.
    void apply(std::uint8_t* bytes, std::size_t count);
    // The same, writing in ^ keystream to out (which may be in).
    void applyTo(std::uint8_t* out, const std::uint8_t* in, std::size_t count);

  private:
    void refill(std::size_t blocks);

    std::unique_ptr<platform::LittleEndianAesCtr> stream_;
    bool fused_ = false; // the stream runs the processor's loop
    std::array<std::uint8_t, 16> counter_{};
    // Keystream made ahead in whole blocks for the bytes that do not fill a block of their own;
    // bytes [position_, available_) are unused.
    std::array<std::uint8_t, 4096> keystream_{};
    std::size_t position_ = 0;
    std::size_t available_ = 0;
};

using LoginCipherHandle = std::unique_ptr<LoginCipher>;

// Throws "Invalid login cipher input extent" unless the secret holds 32 bytes.
LoginCipherHandle MakeLoginCipher(std::span<const std::uint8_t> secret);
void DestroyLoginCipher(LoginCipherHandle& handle);

// Builds one complete frame; with a cipher, bytes 2 to the end are enciphered. The caller
// sends it and then wipes both the frame and its plain packet.
std::vector<std::uint8_t> SendFrame(const WorldPacket& packet, LoginCipher* cipher);

// The receive side of one connection. The receive cipher is lent by the session.
class FrameReassembler
{
  public:
    explicit FrameReassembler(LoginCipher* receiveCipher = nullptr);
    ~FrameReassembler();
    FrameReassembler(const FrameReassembler&) = delete;
    FrameReassembler& operator=(const FrameReassembler&) = delete;

    // Takes one chunk (at most 65536 bytes) and returns every packet it completed, in order.
    std::vector<WorldPacket> feed(const std::uint8_t* bytes, std::size_t count);

    // How many more bytes complete the current step (length field, then the frame).
    std::size_t bytesWanted() const;
    bool atFrameBoundary() const { return collected_.empty(); }
    void assertFrameBoundary() const;

    void setReceiveMode(std::uint8_t mode, std::span<const std::uint8_t> seed);
    void leaveReceiveMode();
    bool modeActive() const { return modeActive_; }
    std::uint8_t receiveMode() const { return mode_; }
    const std::array<std::uint8_t, kWorldMaskSize>& worldMask() const { return mask_; }

    void wipe();

  private:
    void completeFrame(std::vector<WorldPacket>& out);
    // Decodes one frame body (opcode and payload, n bytes) into a packet appended to out.
    void decodeFrame(const std::uint8_t* body, std::size_t n, std::vector<WorldPacket>& out);

    LoginCipher* cipher_ = nullptr;
    std::vector<std::uint8_t> collected_;
    std::size_t expected_ = 0;
    std::array<std::uint8_t, kWorldMaskSize> mask_{};
    std::uint8_t mode_ = 0;
    bool modeActive_ = false;
};

// Throws "<step> failed; NTSTATUS=<the unsuccessful status>", the failure text of the
// cipher and key-exchange steps.
[[noreturn]] void ThrowUnsuccessfulStatus(const char* step);

} // namespace native
